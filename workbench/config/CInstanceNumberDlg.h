// The instance-number dialogs of the ladder's step counters (dialog 247) and bit shift registers
// (dialog 248): the number, 0 to 7, that follows the element's operand prefix.
#pragma once

#include "platform/ui/CDialog.h"
#include "workbench/config/CInstanceNumber.h"

enum : int {
    IDD_STEP_COUNTER = 247,
    IDD_SHIFT_REGISTER = 248,
    IDC_INSTANCE_NUMBER = 1584,
};

class CInstanceNumberDlg : public CDialog {
public:
    CInstanceNumberDlg(const DlgTemplate& t, int number);
    int number() const { return number_.number(); }
    bool modified() const { return number_.modified(); }

protected:
    BOOL OnInitDialog() override;

private:
    void numberEdited();

    CInstanceNumber number_;
    bool filling_ = false;
};

class CStepCounterDlg : public CInstanceNumberDlg {
public:
    explicit CStepCounterDlg(int number);
};

class CShiftRegisterDlg : public CInstanceNumberDlg {
public:
    explicit CShiftRegisterDlg(int number);
};

namespace config {

enum class InstanceKind { StepCounter, ShiftRegister };

// For the ladder editors' double-click on a step counter (%SCi) or a bit shift register (%SBRi):
// runs the kind's dialog on instance. True when it closed with OK: instance then holds the number
// chosen and modified tells whether it differs; false (Cancel) leaves both as they were. The
// caller rebuilds the operand from its prefix and the number.
bool askInstanceNumber(InstanceKind kind, int& instance, bool& modified);

}  // namespace config
