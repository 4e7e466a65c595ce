// The rung header dialog (title, comments, head kind and number of one rung's grid, checked
// against the program before the grid is written) and the extended palette of the rung
// editor (the elements its palette bar has no button for).
#pragma once

#include <string>

#include "common/vqString.h"
#include "platform/ui/CDialog.h"

class CSessionManager;
class vqLadderGrid;
class vqLineArray;

enum : UINT {
    IDD_RUNG_HEADER = 234,
    IDC_HEAD_STANDARD = 1533,
    IDC_HEAD_INITIAL_STEP = 1534,
    IDC_HEAD_LABEL = 1535,
    IDC_HEAD_STEP = 1536,
    IDC_HEAD_SUBROUTINE = 1537,
    IDC_HEAD_POST = 1538,
    IDC_HEAD_NUMBER = 1539,
    IDC_HEAD_TITLE = 1540,
    IDC_HEAD_COMMENT1 = 1541,
    IDD_EXT_PALETTE = 227,
    IDC_EXT_FIRST = 1381,
    IDC_EXT_LAST = 1402,
};

class CRungHeaderDlg : public CDialog {
public:
    static constexpr int kTextLimit = 122;
    explicit CRungHeaderDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Set by the caller before the dialog runs.
    vqLadderGrid* grid = nullptr;
    vqLineArray* program = nullptr;
    // Where an offline duplicate warning goes (the status bar); none: a beep only.
    CSessionManager* session = nullptr;

    int headKind = 0;
    int initialKind = 0;
    std::string texts[5];  // title, then the four comments
    int initialNumber = -1;
    int number = 0;

    // Lives across runs of the dialog.
    static int stepDuplicate;

private:
    void onKind(int kind);
};

class CExtPaletteDlg : public CDialog {
public:
    struct Element {
        UINT button;
        unsigned code;
        long message;
    };
    static const Element kElements[20];
    // The entry of a code, null for a code the dialog does not offer.
    static const Element* find(unsigned code);

    explicit CExtPaletteDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    unsigned chosen = 0;
};
