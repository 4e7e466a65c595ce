// Dialog 239: the cross-reference options (by line or rung, the range, the sort order and the
// element kinds), filled from and kept in section "CrossRef" of the settings file.
#pragma once

#include "common/vqStatus.h"
#include "platform/ui/CDialog.h"

struct CXrefOptions;

enum : UINT {
    IDD_XREF_OPTIONS = 239,
    IDC_XREF_BY_RUNG = 1560,
    IDC_XREF_BY_LINE = 1561,
    IDC_XREF_ALL_LINES = 1025,
    IDC_XREF_FROM = 1026,
    IDC_XREF_START = 1562,
    IDC_XREF_END = 1563,
    IDC_XREF_SORT = 1564,
    IDC_XREF_ALL_ELEMENTS = 1566,
};

class CXrefOptionsDlg : public CDialog {
public:
    explicit CXrefOptionsDlg(CWnd* parent = nullptr);

    // The record OK fills; a null one gives 2503 and the dialog is not to be run.
    vqStatus setOptions(CXrefOptions* options);
    // The 24 element boxes, in the order of the options' flags.
    static const int kElementIds[24];

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void allElementsClicked();
    void elementClicked(int id);
    void enableRange(bool on);

    CXrefOptions* options_ = nullptr;
    bool allElements_ = false;
};
