/*
 * Runs Qt's print and page setup dialogs on the platform's records. Each call copies the record
 * into a temporary QPrinter, shows the dialog on it and copies the settings back only when the
 * user accepts, so a cancel leaves the record unchanged. toPrinter and fromPrinter do the
 * conversion for both dialogs, between tenths of a millimetre and Qt's millimetres.
 */
#include "platform/ui/PrintDialogs.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/ui/CDialog.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/TestHooks.h"

namespace {

QWidget* owner(CWnd* w) { return w && w->widget() ? w->widget()->window() : QApplication::activeWindow(); }

void toPrinter(QPrinter& p, int length, int width, int landscape)
{
    // Length is the height of the upright sheet: 2970 by 2100 becomes 210 mm wide and 297 mm high.
    // Landscape is passed separately and does not swap the two.
    QPageSize size(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter);
    p.setPageSize(size);
    p.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void fromPrinter(const QPrinter& p, int& length, int& width, int& landscape)
{
    QSizeF mm = p.pageLayout().pageSize().size(QPageSize::Millimeter);
    // Adding 0.5 rounds to the nearest tenth, where the cast alone would cut 296.99 mm down to
    // 2969.
    length = static_cast<int>(mm.height() * 10 + 0.5);
    width = static_cast<int>(mm.width() * 10 + 0.5);
    landscape = p.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

}  // namespace

namespace ui {

// Without a default printer pd stays untouched. Otherwise only the name, paper and orientation
// change; pages and copies keep their values.
bool defaultPrinterSettings(PRINTDLG& pd)
{
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return false;
    QPrinter p(info);
    pd.printerName = info.printerName().toStdString();
    fromPrinter(p, pd.paperLength, pd.paperWidth, pd.landscape);
    return true;
}

}  // namespace ui

BOOL PrintDlg(PRINTDLG* pd)
{
    if (!pd) return FALSE;
    // Comes before the hook, as this request shows no dialog that a hook would have to answer.
    if (pd->Flags & PD_RETURNDEFAULT) return ui::defaultPrinterSettings(*pd) ? TRUE : FALSE;
    if (ui::test::PrintDialogHook* hook = ui::test::PrintDialogHook::installed()) return hook->answer(pd);
    const ui::ModalFocus focus;
    QPrinter printer(QPrinter::HighResolution);
    // An empty name leaves QPrinter the printer it chose itself.
    if (!pd->printerName.empty()) printer.setPrinterName(QString::fromStdString(pd->printerName));
    toPrinter(printer, pd->paperLength, pd->paperWidth, pd->landscape);
    printer.setFromTo(pd->nFromPage, pd->nToPage);
    QPrintDialog dlg(&printer, owner(pd->hwndOwner));
    dlg.setMinMax(pd->nMinPage, pd->nMaxPage);
    // Setup is the same dialog with all optional parts, such as the page range, switched off.
    if (pd->Flags & PD_PRINTSETUP) dlg.setOptions(QAbstractPrintDialog::PrintDialogOptions());
    if (dlg.exec() != QDialog::Accepted) return FALSE;
    pd->printerName = printer.printerName().toStdString();
    fromPrinter(printer, pd->paperLength, pd->paperWidth, pd->landscape);
    pd->nCopies = printer.copyCount();
    // The page numbers are taken over only when the user chose a range; otherwise the record keeps
    // those it came with.
    if (printer.printRange() == QPrinter::PageRange) {
        pd->Flags |= PD_PAGENUMS;
        pd->nFromPage = printer.fromPage();
        pd->nToPage = printer.toPage();
    }
    if (printer.outputFormat() == QPrinter::PdfFormat) pd->Flags |= PD_PRINTTOFILE;
    return TRUE;
}

BOOL PageSetupDlg(PAGESETUPDLG* psd)
{
    if (!psd) return FALSE;
    if (ui::test::PrintDialogHook* hook = ui::test::PrintDialogHook::installed()) return hook->answer(psd);
    const ui::ModalFocus focus;
    QPrinter printer(QPrinter::HighResolution);
    toPrinter(printer, psd->paperLength, psd->paperWidth, psd->landscape);
    // Qt takes the margins in the order left, top, right, bottom; 100 in the record is 10 mm.
    printer.setPageMargins(
        QMarginsF(psd->marginLeft / 10.0, psd->marginTop / 10.0, psd->marginRight / 10.0, psd->marginBottom / 10.0),
        QPageLayout::Millimeter);
    QPageSetupDialog dlg(&printer, owner(psd->hwndOwner));
    if (dlg.exec() != QDialog::Accepted) return FALSE;
    fromPrinter(printer, psd->paperLength, psd->paperWidth, psd->landscape);
    QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
    // Rounded as in fromPrinter: 12.7 mm gives 127.
    psd->marginLeft = static_cast<int>(m.left() * 10 + 0.5);
    psd->marginTop = static_cast<int>(m.top() * 10 + 0.5);
    psd->marginRight = static_cast<int>(m.right() * 10 + 0.5);
    psd->marginBottom = static_cast<int>(m.bottom() * 10 + 0.5);
    return TRUE;
}
