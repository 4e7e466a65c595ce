// The print dialog (what to print) and the five selection dialogs that refine its parts. All
// of them edit the session's print choices; Cancel leaves them as they were.
#pragma once

#include <string>

#include "platform/ui/CDialog.h"

class CSessionManager;
struct CPrintOptions;

enum : UINT {
    IDD_PRINT_JOB = 196,
    IDD_PRINT_SEL_CONFIG = 197,
    IDD_PRINT_SEL_SYMBOLS = 198,
    IDD_PRINT_SEL_XREF = 219,
    IDD_PRINT_SEL_LIST = 220,
    IDD_PRINT_SEL_LADDER = 223,

    IDC_PRINT_SELECT_CONFIG = 1381,
    IDC_PRINT_SELECT_SYMBOLS = 1382,
    IDC_PRINT_SELECT_XREF = 1383,
    IDC_PRINT_SELECT_LIST = 1384,
    IDC_PRINT_SELECT_LADDER = 1385,
    IDC_PRINT_COVER = 1432,
    IDC_PRINT_CONFIG = 1433,
    IDC_PRINT_SYMBOLS = 1434,
    IDC_PRINT_XREF = 1435,
    IDC_PRINT_LIST = 1436,
    IDC_PRINT_LADDER = 1437,
    IDC_PRINT_SUMMARY = 1438,
    IDC_PRINT_ALL = 1439,

    IDC_SEL_TIMERS = 1440,
    IDC_SEL_ALL_SECTIONS = 1452,
    IDC_SEL_BY_ADDRESS = 1454,
    IDC_SEL_BY_SYMBOL = 1455,
    IDC_SEL_XREF_ALL = 1498,
    IDC_SEL_XREF_SELECTION = 1499,
    IDC_SEL_LIST_ALL = 1500,
    IDC_SEL_LIST_LINES = 1501,
    IDC_SEL_LIST_FROM = 1503,
    IDC_SEL_LIST_TO = 1504,
    IDC_SEL_LIST_ONE_ADDRESSES = 1506,
    IDC_SEL_LIST_ONE_SYMBOLS = 1507,
    IDC_SEL_LIST_TWO_ADDRESSES = 1508,
    IDC_SEL_LADDER_ALL = 1518,
    IDC_SEL_LADDER_RUNGS = 1519,
    IDC_SEL_LADDER_FROM = 1520,
    IDC_SEL_LADDER_TO = 1521,
    IDC_SEL_LADDER_FOUR = 1522,
    IDC_SEL_LADDER_ONE_ADDRESSES = 1523,
    IDC_SEL_LADDER_ONE_SYMBOLS = 1524,
};

namespace printing {
// A field of the print dialogs read as an unsigned decimal: any other text, or a number beyond
// what an int holds, gives 0.
int unsignedField(const std::string& text);
}  // namespace printing

// The base of the six: the session is set by the caller before the dialog runs.
class CPrintChoiceDlg : public CDialog {
public:
    CPrintChoiceDlg(const DlgTemplate& t, CWnd* parent) : CDialog(t, parent) {}
    CSessionManager* session = nullptr;

protected:
    CPrintOptions& options() const;
    bool checked(int id) const { return IsDlgButtonChecked(id) != 0; }
    void check(int id, bool on) { CheckDlgButton(id, on ? 1 : 0); }
    void enable(int id, bool on);
    // An edit read as an unsigned decimal; any other text gives 0.
    int number(int id) const;
};

class CPrintJobDlg : public CPrintChoiceDlg {
public:
    explicit CPrintJobDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void partClicked(int box, int selection);
    void allClicked();
    void runSelection(int which);
};

class CConfigPrintSelDlg : public CPrintChoiceDlg {
public:
    explicit CConfigPrintSelDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CSymbolPrintSelDlg : public CPrintChoiceDlg {
public:
    explicit CSymbolPrintSelDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CXrefPrintSelDlg : public CPrintChoiceDlg {
public:
    explicit CXrefPrintSelDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The list's and the ladder's range and layout: one class over two templates.
class CRangePrintSelDlg : public CPrintChoiceDlg {
public:
    struct Fields {
        int* range;
        int* from;
        int* to;
        unsigned char* layout[3];
    };

protected:
    CRangePrintSelDlg(const DlgTemplate& t, CWnd* parent, const int (&ids)[7]);
    virtual Fields fields() const = 0;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void rangeClicked(bool all);
    // All, the second range button, from, to and the three layout buttons.
    int ids_[7];
};

class CListPrintSelDlg : public CRangePrintSelDlg {
public:
    explicit CListPrintSelDlg(CWnd* parent = nullptr);

protected:
    Fields fields() const override;
};

class CLadderPrintSelDlg : public CRangePrintSelDlg {
public:
    explicit CLadderPrintSelDlg(CWnd* parent = nullptr);

protected:
    Fields fields() const override;
};
