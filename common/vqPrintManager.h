// vqPrintManager: pages of fixed-pitch text to the default printer (common/vqPrinter.h)
// or to a text file. It counts lines and pages, prints top and bottom title lines with
// left, centred and right parts and page-number symbols, and keeps blocks of lines
// together on one page.
//
// Titles: "&l", "&c", "&r" switch to the left, centre and right part; "&" and another
// character stand for the title symbol with that tag ("&p" the page number); a symbol
// with an empty text leaves "&" and its character in the line.
//
// An output error (the printer, or writing the output file) is reported: the first of a
// job is logged into outputError() and shown, and the job's further output is dropped.
#pragma once

#include <cstdio>
#include <string>

#include "common/vqPrnQueue.h"
#include "common/vqStatus.h"
#include "common/vqString.h"
#include "platform/files/AsideFile.h"

class vqPrinter;

class vqPrintManager {
public:
    vqPrintManager();
    ~vqPrintManager();
    vqPrintManager(const vqPrintManager&) = delete;
    vqPrintManager& operator=(const vqPrintManager&) = delete;

    // 1 when the job started, 0 when the output file or the printer cannot be opened
    // (the reason is in outputError()).
    int open();
    void close();
    void SetAppliAbort();  // marks the job aborted and closes it

    void putstr(const char* text);
    void putch(int c);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));  // at most 511 characters
    void newLine() { putch('\n'); }
    void newPage() { putch('\f'); }
    void keepStart();
    void keepEnd();
    void flush();

    // Title line n (from 1; missing lines are added empty).
    void TopTitle(int n, const char* text);
    vqString TopTitle(int n) const { return top_.at(n); }
    void BottomTitle(int n, const char* text);
    vqString BottomTitle(int n) const { return bottom_.at(n); }
    void setSymbol(char tag, const char* text) { symbols_.set(tag, text); }

    long pageSize() const { return linesPerPage_; }
    int linesLeftOnPage() const;
    int charPerLine(unsigned char compressed) const;

    void TopMargin(int v) { topMargin_ = v; }
    int TopMargin() const { return topMargin_; }
    void BottomMargin(int v) { bottomMargin_ = v; }
    int BottomMargin() const { return bottomMargin_; }
    void LeftMargin(int v) { leftMargin_ = v; }
    int LeftMargin() const { return leftMargin_; }
    void RightMargin(int v) { rightMargin_ = v; }
    int RightMargin() const { return rightMargin_; }
    void TopAdjust(int v) { topAdjust_ = v; }
    int TopAdjust() const { return topAdjust_; }
    void LeftAdjust(int v) { leftAdjust_ = v; }
    int LeftAdjust() const { return leftAdjust_; }

    // Set a flag and return its previous value; open clears them.
    unsigned char Compress(unsigned char on);
    unsigned char Bold(unsigned char on);
    unsigned char Italic(unsigned char on);

    void PrinterOrFile(int output) { output_ = output; }
    int PrintOrF() const { return output_; }
    // A file output named "PRN" (any case; blanks around it, a colon after it) is the printer,
    // as that name was on the platform the package comes from: true only for a real file.
    bool printsToFile() const;
    // Where the last job that opened went: the file's absolute path (placeIsFile) or the
    // printer's name (the PDF file's path for a printer that writes one).
    const std::string& place() const { return place_; }
    bool placeIsFile() const { return placeIsFile_; }
    // The user cancelled a job that goes to the printer (a file job cannot be cancelled).
    bool userCancelled() const;
    void FileName(const char* name) { fileName_ = name ? name : ""; }
    vqString FileName() const { return vqString(fileName_.c_str()); }
    void Port(const vqString& port) { port_ = port; }
    char* Port() const { return port_.charText(); }
    // Kept for the caller (at most 31 characters), not sent to the printer.
    void Before(const char* text);
    const char* Before() const { return before_.c_str(); }
    void After(const char* text);
    const char* After() const { return after_.c_str(); }
    void SetFormat(const char* format) { format_ = format ? format : ""; }
    const char* GetFormat() const { return format_.c_str(); }

    void setPgNb(int n) { pgNb_ = n; }
    int pgNb() const { return pgNb_; }

    // The two title-block lines; line1 receives 75 characters and line2 77 (each with
    // its terminator: buffers of at least buildLine1Size and buildLine2Size bytes).
    static constexpr int buildLine1Size = 76;
    static constexpr int buildLine2Size = 78;
    void buildString(const char* designer, const char* company, const char* date, const char* program,
                     const char* version, const char* plc, char* line1, char* line2);
    // Bottom title 1 names the part (the text of messageId) and gives the page number.
    void addPgNum(int messageId);

    // The ladder printer marks each rung it draws (and clears the application-abort
    // flag); the session's print job clears the mark after its ladder part.
    void LadderDrawing(int on);
    int LadderDrawing() const { return ladderDrawing_; }

    // The first output error of the job (empty while there is none).
    const vqStatus& outputError() const { return error_; }

private:
    bool active() const { return jobOpen_ || file_ != nullptr; }
    bool printing() const { return jobOpen_ && !failed_; }
    void putRaw(const char* s, int n);  // characters of the line, no page logic
    void blanks(int n);
    void rawNewLine();
    void linePrefix();
    void topOfPage();
    void bottomOfPage();
    void titleLine(const vqString& title);
    void keptPutch(int c);
    bool openPrinter();
    void closePrinter();
    bool openFile();
    void closeFile();
    void printerFailed();
    void fileFailed();

    unsigned char jobOpen_ = 0;
    unsigned char appliAbort_ = 0;
    std::string format_ = "A4";
    std::string fileName_ = "PRN";
    std::FILE* file_ = nullptr;
    std::string filePath_;  // the file being written (a work file renamed at the end)
    std::string place_;
    bool placeIsFile_ = false;
    files::AsideFile aside_;
    vqString port_;
    std::string before_, after_;
    vqPrnQueue top_, bottom_, kept_, symbols_;
    unsigned char keeping_ = 0, bold_ = 0, compressed_ = 0, italic_ = 0, startOfLine_ = 1, keptPending_ = 1;
    int pageCount_ = 0;
    int linesOnPage_ = -1;
    int topMargin_ = 0, bottomMargin_ = 3, leftMargin_ = 0, rightMargin_ = 0, topAdjust_ = 1, leftAdjust_ = 1;
    int output_ = 0;
    int pgNb_ = 1;
    unsigned char charsPerLine_ = 75, charsPerLineCompressed_ = 75, linesPerPage_ = 60;
    int charHeight_ = 0, charWidth_ = 0, col_ = 0, row_ = 0;
    int ladderDrawing_ = 0;
    vqPrinter* printer_ = nullptr;
    bool failed_ = false;
    vqStatus error_;
};

// 1 once the user has cancelled the running printer job.
unsigned char GetUserAbort();
