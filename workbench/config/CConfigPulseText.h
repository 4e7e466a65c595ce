// CConfigPulseText: the table of the pulse output on %Q0.0, a %PLS or a %PWM, read through the
// %PLS names that both share.
#pragma once

#include <string>

#include "common/vqStatus.h"
#include "workbench/config/CConfigText.h"

class vqPLCObjectList;

class CConfigPulseText {
public:
    explicit CConfigPulseText(vqPLCObjectList* objects);

    // Nothing is appended when one of the first five reads fails.
    vqStatus formatPlsPwm(std::string& out);

private:
    CConfigText text_;
};
