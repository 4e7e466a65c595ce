// The logic of the fast counter dialog without a window: the counter's kind, its inputs,
// preset, thresholds and reflex outputs as the controls hold them, the controls each kind
// offers, and a store that writes the eleven attributes with the values the kind gives them,
// validated together.
#pragma once

#include <string>

#include "workbench/config/CConfigDialogFrame.h"

class CFastCounterFrame : public CConfigDialogFrame {
public:
    // What the controls hold: codes of the radio groups, the typed numbers, the state boxes.
    enum Control {
        KIND,        // 0 none, 0x80 up counter, 0x20 frequency meter, 0x40 up/down counter
        FREQUENCY,   // 1 10 kHz, 0 5 kHz
        VALIDATION,  // 1 input %I0.2, 0 none
        ADJ,
        CAPT,
        PRS,
        RFX,
        PRESET,
        SS0,
        SS1,
        INF1,
        INF2,
        MID1,
        MID2,
        SUP1,
        SUP2,  // %Q0.1 and %Q0.2 on in each zone (0 or 1)
        Controls
    };
    enum : long { kindNone = 0x00, kindFrequency = 0x20, kindUpDown = 0x40, kindUp = 0x80 };
    static constexpr long unchecked = -2;

    CFastCounterFrame();

    // The status of the last load; a failure leaves the controls as the dialog made them.
    const vqStatus& loadStatus() const { return loadStatus_; }
    const vqString& counterSymbol() const { return counterSymbol_; }

    struct Enabling {
        bool preset = false, thresholds = false, readInput = false, presetInput = false, validation = false,
             reflex = false, frequency = false, adjust = false, states = false;
    };
    // What the checked kind offers; false with no kind checked (nothing changes then).
    bool enabling(Enabling& out) const;

    // The eleven attributes in the order they are stored, and the values the controls give them.
    static const char* attributeName(int i);
    static constexpr int attributes = 11;
    // False, with message 1750, when a number the kind uses lies outside its attribute's range.
    vqStatus newValues(unsigned (&out)[attributes]) const;

protected:
    void loadValues() override;
    bool differs() override;
    bool writeValues() override;

private:
    vqStatus load();

    vqStatus loadStatus_;
    vqString counterSymbol_;
    long low_[3] = {0, 0, 0}, high_[3] = {65535, 65535, 65535};  // preset, threshold 0, threshold 1
};
