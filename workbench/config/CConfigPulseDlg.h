// The %PLS/%PWM dialog (166) over CPlsPwmFrame.
#pragma once

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CConfigPulseDialog.h"

// Ids do not follow the screen order: the 1 s button is 1075 and the 10 ms button above it 1076.
enum : int {
    IDD_CONFIG_PLSPWM = 166,
    IDC_PULSE_NONE = 1081,
    IDC_PULSE_PWM = 1079,
    IDC_PULSE_PLS = 1080,
    IDC_PULSE_TENTH_MS = 1074,
    IDC_PULSE_10MS = 1076,
    IDC_PULSE_1S = 1075,
    IDC_PULSE_PRESET = 1078,
    IDC_PULSE_ADJUST_YES = 1085,
    IDC_PULSE_ADJUST_NO = 1086,
    IDC_PULSE_COUNT_I00 = 1082,
    IDC_PULSE_COUNT_NO = 1083,
    IDC_PULSE_SYMBOL = 1077,
};

class CPlsPwmDlg : public CConfigDialog {
public:
    CPlsPwmDlg();
    static bool open(const CConfigDialogRequest& request);

protected:
    void showValues() override;
    bool readFields() override;

private:
    // The cast is unchecked and relies on the constructor having given the base class a
    // CPlsPwmFrame.
    CPlsPwmFrame& pulse() const { return static_cast<CPlsPwmFrame&>(frame()); }
    // Needed after a change of type or base, since both decide what is enabled.
    void enableForType();
};
