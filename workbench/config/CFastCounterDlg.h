// The fast counter dialog (170) over CFastCounterFrame.
#pragma once

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CFastCounterDialog.h"

// The ids do not follow the order of the choices: IDC_FC_READ_NONE is 1169 while IDC_FC_READ_I04
// is 1168. A choice therefore has to be matched id by id and cannot be computed as an offset from
// the first button of its group.
enum : int {
    IDD_CONFIG_FASTCOUNTER = 170,
    IDC_FC_NONE = 1148,
    IDC_FC_UP = 1150,
    IDC_FC_FREQUENCY = 1149,
    IDC_FC_UPDOWN = 1147,
    IDC_FC_READ_NONE = 1169,
    IDC_FC_READ_I04 = 1168,
    IDC_FC_THRESHOLD0 = 1155,
    IDC_FC_THRESHOLD1 = 1154,
    IDC_FC_PRESET = 1156,
    IDC_FC_PRESET_NONE = 1160,
    IDC_FC_PRESET_I01 = 1159,
    IDC_FC_5KHZ = 1161,
    IDC_FC_10KHZ = 1167,
    IDC_FC_VALID_NONE = 1162,
    IDC_FC_VALID_I02 = 1146,
    IDC_FC_ADJUST_NO = 1171,
    IDC_FC_ADJUST_YES = 1170,
    IDC_FC_REFLEX_NONE = 1158,
    IDC_FC_REFLEX_Q = 1157,
    IDC_FC_INF_Q1 = 1166,
    IDC_FC_MID_Q1 = 1164,
    IDC_FC_SUP_Q1 = 1153,
    IDC_FC_INF_Q2 = 1165,
    IDC_FC_MID_Q2 = 1163,
    IDC_FC_SUP_Q2 = 1152,
    IDC_FC_SYMBOL = 1151,
};

class CFastCounterDlg : public CConfigDialog {
public:
    CFastCounterDlg();
    static bool open(const CConfigDialogRequest& request);

protected:
    BOOL OnInitDialog() override;
    void showValues() override;

private:
    // The static_cast is unchecked: the frame handed to the base has to be a CFastCounterFrame, or
    // each use of counter() is undefined behaviour.
    CFastCounterFrame& counter() const { return static_cast<CFastCounterFrame&>(frame()); }
    void enableForKind();
    void enableStateBoxes();
};
