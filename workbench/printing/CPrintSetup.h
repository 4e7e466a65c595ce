// Page setup (margins, output to the printer or a file, saved to and restored from the
// settings' "PrnDefaults") and the three dialogs of the application's print profile: header
// and footer with the title block, cover page, comments.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/PrintDialogs.h"

class CSessionManager;
class CWinApp;
class vqPrintManager;

enum : UINT {
    IDD_PRINT_SETUP = 235,
    IDD_PRINT_HEADER = 243,
    IDD_PRINT_COVER = 244,
    IDD_PRINT_COMMENTS = 245,

    IDC_SETUP_CONFIGURE = 1381,
    IDC_SETUP_SAVE = 1382,
    IDC_SETUP_RESTORE = 1383,
    IDC_SETUP_HEADER = 1384,
    IDC_SETUP_COVER = 1385,
    IDC_SETUP_COMMENTS = 1386,
    IDC_SETUP_TOP = 1542,
    IDC_SETUP_BOTTOM = 1543,
    IDC_SETUP_LEFT = 1544,
    IDC_SETUP_RIGHT = 1545,
    IDC_SETUP_TOP_ADJUST = 1546,
    IDC_SETUP_LEFT_ADJUST = 1547,
    IDC_SETUP_PRINTER = 1549,
    IDC_SETUP_FILE = 1551,
    IDC_SETUP_FILE_NAME = 1552,
    IDC_SETUP_COMBO = 1556,
    IDC_SETUP_PRINTER_NAME = 1557,
    IDC_SETUP_PAPER = 1558,

    IDC_HEADER_TOP1 = 1565,      // to 1567
    IDC_HEADER_BOTTOM1 = 1568,   // to 1570
    IDC_HEADER_DESIGNER = 1571,  // company, program, revision, date, PLC to 1576
    IDC_COVER_TITLE = 1579,
    IDC_COVER_DATE = 1580,
    IDC_COMMENTS_TEXT = 1581,
    IDC_COVER_AUTHOR = 1583,
    IDC_COVER_VERSION = 1584,
    IDC_COVER_COMMENTS = 1585,
};

class CPrintsetup : public CDialog {
public:
    explicit CPrintsetup(CWnd* parent = nullptr);

    // Set before each showing.
    CWinApp* application = nullptr;
    CSessionManager* session = nullptr;
    PRINTDLG printer;
    bool hasPrinter = false;

    BOOL OnInitDialog() override;
    void DisplaySettings();
    vqStatus SaveSettings();
    void saveDefault();
    void RestoreDefaults();
    void OnOK() override;

private:
    vqPrintManager& manager() const;
    void showPrinter();
    void OnPrnSetupCfg();
    void runProfileDialog(int which);
};

// The three profile dialogs keep the profile's path as a string of their own.
class CProfileDlg : public CDialog {
public:
    CProfileDlg(const DlgTemplate& t, CWnd* parent) : CDialog(t, parent) {}
    CSessionManager* session = nullptr;

protected:
    std::string profilePath;
};

class CHeaderFooterDlg : public CProfileDlg {
public:
    explicit CHeaderFooterDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CCoverPageDlg : public CProfileDlg {
public:
    explicit CCoverPageDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CCommentsDlg : public CProfileDlg {
public:
    explicit CCommentsDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};
