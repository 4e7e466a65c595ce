// vqPrinterRecorder: a printer for tests. It installs itself while it lives, records
// every call as a line of text ("text 12 40 abc", "startPage", ...) and can be told to
// fail a call or to cancel the job when the interface is pumped.
#pragma once

#include <string>
#include <vector>

#include "common/vqPrinter.h"

class vqPrinterRecorder : public vqPrinter {
public:
    vqPrinterRecorder();
    ~vqPrinterRecorder() override;
    vqPrinterRecorder(const vqPrinterRecorder&) = delete;
    vqPrinterRecorder& operator=(const vqPrinterRecorder&) = delete;

    bool defaultSettings(vqPaperSettings& paper) override;
    bool createContext(const vqPaperSettings& paper) override;
    int pixelsPerInchY() override { return dpiY; }
    int verticalResolution() override { return resolutionY; }
    bool createFont(const char* face, int height, int weight, bool fixedPitch) override;
    void textMetrics(int& height, int& averageWidth) override;
    bool startDoc(const char* name) override;
    bool startPage() override;
    bool textOut(int x, int y, const char* text, int length) override;
    bool endPage() override;
    bool endDoc() override;
    void releaseContext() override;
    void enableMainWindow(bool enable) override;
    void showProgress() override;
    void setProgressPage(int page) override;
    void hideProgress() override;
    void pumpMessages() override;
    std::string printerName() override { return name; }

    // The device.
    bool hasPrinter = true;
    std::string name = "Recorder";
    vqPaperSettings paper;
    int dpiY = 300;
    int resolutionY = 3300;
    int charHeight = 50;
    int charWidth = 25;
    // The call whose name starts the recorded line ("textOut", "startPage", ...) fails
    // from its failAfter-th use on (0: the first).
    std::string failCall;
    int failAfter = 0;
    // Pumping the interface presses Cancel from the cancelAtPump-th pump on (-1: never).
    int cancelAtPump = -1;

    std::vector<std::string> calls;
    std::vector<std::string> texts() const;  // the texts drawn, in order

private:
    bool record(const std::string& name, const std::string& line);
    vqPrinter* previous_;
    int pumps_ = 0;
    int failCount_ = 0;
};
