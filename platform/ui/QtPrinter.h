// The printer behind the print manager, over Qt: the system's default printer,
// or a PDF file when one is named (the choice of a machine without printers and
// of the tests). Pages are drawn through a device context in printer pixels.
#pragma once

#include <memory>
#include <string>

#include "common/vqPrinter.h"

class QPrinter;
class QPainter;
class QDialog;
class QLabel;
class CDC;
class CFont;

namespace ui {

class QtPrinter : public vqPrinter {
public:
    QtPrinter();
    ~QtPrinter() override;
    QtPrinter(const QtPrinter&) = delete;
    QtPrinter& operator=(const QtPrinter&) = delete;

    // Jobs go to this PDF file instead of the printer; empty: the printer.
    void setPdfOutput(const std::string& path) { pdfPath_ = path; }
    // Dots per inch of the device context (300 unless set).
    void setResolution(int dpi) { dpi_ = dpi; }
    int pagesPrinted() const { return pages_; }
    QDialog* progressDialog() const { return progress_; }

    bool defaultSettings(vqPaperSettings& paper) override;
    bool createContext(const vqPaperSettings& paper) override;
    int pixelsPerInchY() override;
    int verticalResolution() override;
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
    std::string outputFile() override { return pdfPath_; }
    std::string printerName() override;

private:
    std::string pdfPath_;
    int dpi_ = 300;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<CDC> dc_;
    std::unique_ptr<CFont> font_;
    bool docOpen_ = false;
    bool pageOpen_ = false;
    int pages_ = 0;
    QDialog* progress_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

}  // namespace ui
