// CConfigDrumFrame: the drum controller dialog's logic without a window, drums %DR0 to %DR3:
// the step count, the drum bits of each step and the output of each drum bit. It goes through
// the dialog frame's OK, Previous and Next, so the administrator level and the running check
// are asked as for every other dialog; each attribute that differs is written and validated by
// itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "workbench/config/CConfigDialogFrame.h"

class CConfigDrumFrame : public CConfigDialogFrame {
public:
    static constexpr int steps = 8;
    static constexpr int bits = 16;

    CConfigDrumFrame();

    void loadValues() override;

    // The step count typed (1 to 8); the text the field must show afterwards is returned.
    std::string stepCountChanged(const std::string& text);
    int stepCount() const { return stepCount_; }
    // Rows from the step count on are disabled; their checks stay as they are.
    bool stepEnabled(int step) const { return step < stepCount_; }

    bool isChecked(int step, int bit) const { return (masks_[static_cast<size_t>(step)] >> bit) & 1u; }
    void setChecked(int step, int bit, bool on);
    const std::string& outputText(int bit) const { return outputs_[static_cast<size_t>(bit)]; }
    void setOutputText(int bit, const std::string& text) { outputs_[static_cast<size_t>(bit)] = text; }

    // Before OK, Previous and Next: an empty step count is refused as a blank, a step count
    // out of range with 2405 and an output text that names no allowed output with 2404 (or the
    // list's refusal of it). The refusal is shown; false keeps the dialog where it is.
    bool prepareStore();

    // The output word of an upper-cased output text: %Q0.0 to %Q0.9, %Q1.0 to %Q1.9 or %M0 to
    // %M127, and known to the object list.
    static vqStatus checkOutputText(vqPLCObjectList* objects, const std::string& text, uint16_t& word);

    // Dialog control ids by position.
    static int stepBoxId(int step, int bit);
    static int outputEditId(int bit);

protected:
    bool differs() override;
    bool writeValues() override;

private:
    vqString attribute(const char* suffix, int n = -1) const;
    bool readWord(const vqString& name, unsigned& value);
    // Compares and writes one attribute; false when a write or its validation failed (shown).
    bool store(const vqString& name, unsigned value, bool& wrote);

    int stepCount_ = 1;
    std::array<uint16_t, steps> masks_{};
    std::array<std::string, bits> outputs_{};
    // The words loaded, so that a word that names no output is kept as it was.
    std::array<unsigned, bits> loadedWords_{};
    std::array<unsigned, bits> words_{};
};
