/*
 * Prints text through a QPrinter, to the default printer or a PDF file. A job runs createContext,
 * createFont, startDoc, then startPage, textOut and endPage for each page, then endDoc and
 * releaseContext; docOpen_ and pageOpen_ make calls out of order return false. The device context
 * draws through the painter, which draws on the printer, so they are torn down in that order. A
 * reusable progress window offers cancelling, and its clicks get through when pumpMessages runs.
 */
#include "platform/ui/QtPrinter.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/CDC.h"
#include "platform/ui/DocView.h"
#include "platform/ui/uiText.h"

namespace ui {

QtPrinter::QtPrinter() = default;

QtPrinter::~QtPrinter()
{
    releaseContext();
    // The window has no Qt parent to delete it; its label and button go with it.
    delete progress_;
}

bool QtPrinter::defaultSettings(vqPaperSettings& paper)
{
    QPageLayout layout;
    if (pdfPath_.empty()) {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) return false;
        QPrinter p(info);
        layout = p.pageLayout();
    } else {
        // A PDF needs no installed printer, so the paper is fixed at A4 upright.
        layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    }
    QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    // Tenths of a millimetre, rounded: A4 gives length 2970 and width 2100. The page size is the
    // upright one even for landscape, which is reported separately.
    paper.length = static_cast<int>(mm.height() * 10 + 0.5);
    paper.width = static_cast<int>(mm.width() * 10 + 0.5);
    paper.landscape = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    return true;
}

bool QtPrinter::createContext(const vqPaperSettings& paper)
{
    // Drops an earlier job first, so a failure below leaves no old context in use.
    releaseContext();
    if (pdfPath_.empty()) {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) return false;
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(QString::fromStdString(pdfPath_));
    }
    printer_->setResolution(dpi_);
    // Puts the origin at the paper's edge rather than inside the printer's margins.
    printer_->setFullPage(true);
    QPageSize size(QSizeF(paper.width / 10.0, paper.length / 10.0), QPageSize::Millimeter);
    printer_->setPageLayout(
        QPageLayout(size, paper.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    return printer_->isValid();
}

std::string QtPrinter::printerName()
{
    const QString name = printer_ ? printer_->printerName() : QPrinterInfo::defaultPrinterName();
    return ui::toCp936(name);
}

int QtPrinter::pixelsPerInchY() { return printer_ ? printer_->resolution() : dpi_; }

int QtPrinter::verticalResolution()
{
    return printer_ ? static_cast<int>(printer_->pageRect(QPrinter::DevicePixel).height()) : 0;
}

// Call this before startDoc, which is where the font is selected into the device context.
bool QtPrinter::createFont(const char* face, int height, int weight, bool fixedPitch)
{
    font_ = std::make_unique<CFont>();
    return font_->CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, fixedPitch ? FIXED_PITCH : VARIABLE_PITCH,
                             face ? face : "Courier") != 0;
}

void QtPrinter::textMetrics(int& height, int& averageWidth)
{
    // Both results stay 0 until there is a font and startDoc has made a device context.
    height = averageWidth = 0;
    if (!dc_ || !font_) return;
    TEXTMETRIC tm;
    dc_->GetTextMetrics(&tm);
    height = tm.tmHeight;
    averageWidth = tm.tmAveCharWidth;
}

bool QtPrinter::startDoc(const char* name)
{
    if (!printer_ || docOpen_) return false;
    printer_->setDocName(QString::fromLatin1(name ? name : ""));
    painter_ = std::make_unique<QPainter>();
    // This can fail, for instance when the PDF file can't be written; the painter is dropped so
    // that no half-open document remains.
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        return false;
    }
    dc_ = std::make_unique<CDC>(painter_.get());
    if (font_) dc_->SelectObject(font_.get());
    dc_->SetBkMode(TRANSPARENT);
    docOpen_ = true;
    // Counts afresh for each document and stays readable after endDoc.
    pages_ = 0;
    return true;
}

bool QtPrinter::startPage()
{
    if (!docOpen_ || pageOpen_) return false;
    // The document starts on its first page; every later one is a new sheet.
    if (pages_ > 0 && !printer_->newPage()) return false;
    // Set after newPage has succeeded, so a sheet that could not be started isn't counted.
    pageOpen_ = true;
    ++pages_;
    return true;
}

bool QtPrinter::textOut(int x, int y, const char* text, int length)
{
    if (!pageOpen_ || !dc_) return false;
    return dc_->TextOut(x, y, text, length) != 0;
}

bool QtPrinter::endPage()
{
    if (!pageOpen_) return false;
    // No sheet is ejected here: the next startPage or endDoc finishes it, which avoids a blank
    // sheet at the end.
    pageOpen_ = false;
    return true;
}

bool QtPrinter::endDoc()
{
    if (!docOpen_) return false;
    docOpen_ = false;
    pageOpen_ = false;
    // The device context goes before its painter ends; a page still open is closed along with the
    // document.
    dc_.reset();
    return painter_->end();
}

// Also ends a document left open, and does nothing when there is no context, so createContext and
// the destructor can call it at any time.
void QtPrinter::releaseContext()
{
    dc_.reset();
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    font_.reset();
    printer_.reset();
    docOpen_ = pageOpen_ = false;
}

void QtPrinter::enableMainWindow(bool enable)
{
    if (CWnd* main = AfxGetMainWnd()) main->EnableWindow(enable ? TRUE : FALSE);
}

void QtPrinter::showProgress()
{
    if (!progress_) {
        // These window flags leave a title bar without a close button, so the user stops a job
        // with the Cancel button.
        progress_ = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        progress_->setWindowTitle(QStringLiteral("MZ462Win"));
        auto* layout = new QVBoxLayout(progress_);
        pageLabel_ = new QLabel(progress_);
        auto* cancel = new QPushButton(QStringLiteral("&Annuler"), progress_);
        cancel->setObjectName(QStringLiteral("cancel"));
        layout->addWidget(pageLabel_);
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, [] { vqPrinter::cancelJob(); });
    }
    // The window is reused, so the last job's page number has to be cleared.
    pageLabel_->setText(QString());
    progress_->show();
}

void QtPrinter::setProgressPage(int page)
{
    if (pageLabel_) pageLabel_->setText(QStringLiteral("Page %1").arg(page));
}

void QtPrinter::hideProgress()
{
    if (progress_) progress_->hide();
}

// Does nothing without an application object or once the job is aborted.
void QtPrinter::pumpMessages()
{
    // Lets the Cancel button be pressed between pages and lines.
    if (QApplication::instance() && !vqPrinter::userAborted()) QApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ui
