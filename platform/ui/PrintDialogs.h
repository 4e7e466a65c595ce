// The print, print-setup and page-setup dialogs, on records as the platform's,
// and the application's printer settings they share. The test hook answers
// them without showing (TestHooks.h, PrintDialogHook).
#pragma once

#include <string>

#include "platform/ui/uiTypes.h"

class CWnd;

enum : DWORD { PD_PRINTSETUP = 0x40, PD_PAGENUMS = 0x2, PD_PRINTTOFILE = 0x20, PD_RETURNDEFAULT = 0x400 };

struct PRINTDLG {
    DWORD lStructSize = 66;
    CWnd* hwndOwner = nullptr;
    DWORD Flags = 0;
    int nFromPage = 1, nToPage = 1, nMinPage = 1, nMaxPage = 9999;
    int nCopies = 1;
    // The device settings: printer, paper in tenths of a millimetre, orientation.
    std::string printerName;
    int paperLength = 2970, paperWidth = 2100;
    int landscape = 0;
};

struct PAGESETUPDLG {
    DWORD lStructSize = 84;
    CWnd* hwndOwner = nullptr;
    int paperLength = 2970, paperWidth = 2100;
    int landscape = 0;
    // Margins in tenths of a millimetre.
    int marginLeft = 100, marginTop = 100, marginRight = 100, marginBottom = 100;
};

// With PD_RETURNDEFAULT: fills the default printer's settings without a dialog.
BOOL PrintDlg(PRINTDLG* pd);
BOOL PageSetupDlg(PAGESETUPDLG* psd);

namespace ui {
// The default printer's name and paper; false when the machine has no printer.
bool defaultPrinterSettings(PRINTDLG& pd);
}  // namespace ui
