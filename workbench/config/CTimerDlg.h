// CTimerDlg: dialog 160, the type, time base, preset and adjust of the timers %TM0 to %TM31.
#pragma once

#include "workbench/config/CConfigDialog.h"

// Within the type and time base groups the ids run against the screen order, and 1 ms has the
// lowest id of its group but the highest value. The constructor's bindings supply the values.
enum : int {
    IDD_CONFIG_TIMER = 160,
    IDC_TIMER_TON = 1010,
    IDC_TIMER_TOF = 1009,
    IDC_TIMER_TP = 1008,
    IDC_TIMER_1MS = 1014,
    IDC_TIMER_10MS = 1018,
    IDC_TIMER_100MS = 1017,
    IDC_TIMER_1S = 1016,
    IDC_TIMER_1MIN = 1015,
    IDC_TIMER_SYMBOL = 1019,
    IDC_TIMER_PRESET = 1020,
    IDC_TIMER_INSTANCE = 1021,
    IDC_TIMER_ADJUST_YES = 1023,
    IDC_TIMER_ADJUST_NO = 1024,
    IDC_TIMER_PREVIOUS = 1368,
    IDC_TIMER_NEXT = 1369,
};

class CTimerDlg : public CConfigDialog {
public:
    CTimerDlg();
    // Static because the constructor calls it for the base's arguments, before the object exists.
    // Each call gives a new frame that the caller owns.
    static std::unique_ptr<CConfigDialogFrame> makeFrame();
    static bool open(const CConfigDialogRequest& request);

protected:
    void instanceShown(int instance) override;
};
