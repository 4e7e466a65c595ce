// CListRungDlg: one rung of the program edited as instruction-list text. The rung's lines sit
// in the program's special insertion block while the dialog is open: each check puts the
// text's lines into the block, OK commits it (to the controller too while connected) and
// Cancel gives the rung back as it was. The dialog never closes with the block still open.
#pragma once

#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"

class vqLadderInfo;
class vqLineArray;

enum : UINT {
    IDD_LIST_RUNG = 246,
    IDC_LIST_RUNG_LOG = 1409,
    IDC_LIST_RUNG_TEXT = 1582,
    IDC_LIST_RUNG_VALIDATE = 1583,
};

class CListRungDlg : public CDialog {
public:
    explicit CListRungDlg(CWnd* parent = nullptr);
    ~CListRungDlg() override;

    // Set by the opener. A last line below the first one writes a new rung at the first.
    vqLineArray* program = nullptr;
    int firstLine = 0;
    int lastLine = -1;
    vqLadderInfo* displayContext = nullptr;

    // The lines the block takes from a text: cut at each CR, the piece after the last CR LF
    // only when not empty, a text without CR as one line even when empty.
    static std::vector<std::string> splitLines(const std::string& text);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnValidate();

    vqStatus parseText(bool reformat);
    vqStatus checkRung(bool showLog, bool checkConversion);
    vqStatus commitRung();

private:
    bool showSymbols() const;
    std::string blockText();
    void showLog();

    CEdit* textEdit_ = nullptr;
    CEdit* logEdit_ = nullptr;
    CFont font_;
    // The program's special block is open over the rung.
    bool blockOpen_ = false;
};
