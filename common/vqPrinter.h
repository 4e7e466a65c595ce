// vqPrinter: the printer behind vqPrintManager — the default printer's paper, a device
// context for fixed-pitch text pages, the printing-progress dialog and the main window's
// enabling. The library does not link a window system: the program installs an
// implementation (platform/ui does it over Qt), tests install a vqPrinterRecorder. With
// none installed there is no printer: a printer job cannot be opened (file output works).
//
// Texts are code page 936 bytes; the implementation converts them at the window boundary.
// Coordinates are device units. Every operation that can fail says so, so that the print
// manager reports a printer error instead of dropping it.
#pragma once

#include <string>

// Paper of the default printer, in tenths of a millimetre.
struct vqPaperSettings {
    int length = 2970;
    int width = 2100;
    int landscape = 0;
};

class vqPrinter {
public:
    virtual ~vqPrinter() = default;

    // The default printer's paper; false when there is no printer.
    virtual bool defaultSettings(vqPaperSettings& paper) = 0;
    // Makes the device context for that paper (text mapping: one unit a device pixel).
    virtual bool createContext(const vqPaperSettings& paper) = 0;
    virtual int pixelsPerInchY() = 0;
    virtual int verticalResolution() = 0;  // printable height
    // Negative height: character height in device units.
    virtual bool createFont(const char* face, int height, int weight, bool fixedPitch) = 0;
    virtual void textMetrics(int& height, int& averageWidth) = 0;
    virtual bool startDoc(const char* name) = 0;
    virtual bool startPage() = 0;
    virtual bool textOut(int x, int y, const char* text, int length) = 0;
    virtual bool endPage() = 0;
    virtual bool endDoc() = 0;
    virtual void releaseContext() = 0;  // font and device context

    virtual void enableMainWindow(bool enable) = 0;
    // A modeless dialog titled with the program's name, with a page text and a Cancel
    // button that calls vqPrinter::cancelJob().
    virtual void showProgress() = 0;
    virtual void setProgressPage(int page) = 0;
    virtual void hideProgress() = 0;
    // Handles the interface's pending messages until none is left or the job was cancelled.
    virtual void pumpMessages() = 0;
    // Where the jobs go, to tell the user: the file that stands for the printer (empty when
    // it is a printer), and the printer's name.
    virtual std::string outputFile() { return {}; }
    virtual std::string printerName() { return {}; }

    // Installs printer (null: none) for the whole process; returns the one it replaces.
    // The caller keeps ownership and uninstalls it before destroying it.
    static vqPrinter* install(vqPrinter* printer);
    static vqPrinter* installed();

    // The Cancel button of the progress dialog: sets the process-wide user-abort flag.
    static void cancelJob();
    static void clearUserAbort();
    static bool userAborted();
};

// 1 once the user has cancelled the running printer job (after letting its progress
// dialog handle its pending messages).
unsigned char GetUserAbort();
