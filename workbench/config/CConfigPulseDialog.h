// The logic of the %PLS/%PWM dialog without a window: the output's type chooses the object
// whose values the controls show, the time base bounds the preset, and a store validates the
// changed values against the other users of discrete I/O and writes only what changed.
#pragma once

#include <string>

#include "workbench/config/CConfigDialogFrame.h"

class CPlsPwmFrame : public CConfigDialogFrame {
public:
    enum Attribute { TYPE, BASE, PRESET, ADJUST, LOOP };
    enum : long { typeNone = 0, typePwm = 1, typePls = 2, baseTenthMs = 5, base10ms = 0, base1s = 2 };
    // A radio group with no button checked.
    static constexpr long unchecked = -2;

    CPlsPwmFrame();

    // "%PLS" or "%PWM": the object whose values the controls show.
    const vqString& objectShown() const { return object_; }
    // The symbol field: the shown object's symbol, ten blanks while not configured.
    const vqString& shownSymbol() const { return shownSymbol_; }

    // A click on a type button: the controls are loaded again from that type's object.
    void chooseType(long type);
    void chooseBase(long base) { choose(BASE, base); }

    struct Enabling {
        bool preset = false, bases = false, adjust = false, counting = false;
    };
    Enabling enabling() const;

    // The preset field, bounded by the checked time base (0-255 with 0.1 ms, else 0-32767);
    // a refusal shows message 2409. The text the field must show is returned.
    std::string presetChanged(const std::string& text);
    // Before a store: false when the preset is outside the checked base's range (2409 shown).
    bool presetAcceptable();
    long presetHigh() const { return value(BASE) == baseTenthMs ? 255 : 32767; }

protected:
    void loadValues() override;
    bool differs() override;
    bool writeValues() override;

private:
    struct Plan;
    vqStatus plan(Plan& p);
    void loadControls();

    vqString object_ = "%PLS";
    vqString shownSymbol_;
};
