// CCounterDlg: dialog 171, the preset and adjust of the counters %C0 to %C15.
// CLifoFifoDlg: dialog 165, whether each register %R0 to %R3 works as a LIFO or a FIFO.
#pragma once

#include "workbench/config/CConfigDialog.h"

enum : int {
    IDD_CONFIG_COUNTER = 171,
    IDC_COUNTER_SYMBOL = 1327,
    IDC_COUNTER_PRESET = 1328,
    IDC_COUNTER_INSTANCE = 1329,
    IDC_COUNTER_ADJUST_YES = 1331,
    IDC_COUNTER_ADJUST_NO = 1332,
    IDC_COUNTER_PREVIOUS = 1372,
    IDC_COUNTER_NEXT = 1373,

    IDD_CONFIG_REGISTER = 165,
    IDC_REGISTER_SYMBOL = 1067,
    IDC_REGISTER_INSTANCE = 1068,
    IDC_REGISTER_LIFO = 1069,
    IDC_REGISTER_FIFO = 1070,
    IDC_REGISTER_PREVIOUS = 1376,
    IDC_REGISTER_NEXT = 1377,
};

class CCounterDlg : public CConfigDialog {
public:
    CCounterDlg();
    static std::unique_ptr<CConfigDialogFrame> makeFrame();
    static bool open(const CConfigDialogRequest& request);
};

class CLifoFifoDlg : public CConfigDialog {
public:
    CLifoFifoDlg();
    static std::unique_ptr<CConfigDialogFrame> makeFrame();
    static bool open(const CConfigDialogRequest& request);
};
