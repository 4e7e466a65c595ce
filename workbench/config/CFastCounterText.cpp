/*
 * Builds the text table of the fast counter %FC from its configuration words. formatFastCounter
 * reads the kind word and then the other attributes before it appends anything, so a failed read
 * or an unknown kind leaves the caller's string as it was. After that the bits of the kind word
 * decide which rows follow and where the table ends early. Rows with an input go through inputRow,
 * which adds the input's symbol and closes the row; the fixed wording comes from numbered
 * messages.
 */
#include "workbench/config/CFastCounterText.h"

#include <cstdio>
#include <iterator>

#include "workbench/config/CConfigSystemText.h"

namespace {

enum : long {
    msgOutOfRange = 1750,
    msgTypeFirst = 3528,
    msgHead = 3534,
    msgSymbol = 3535,
    msgIoHead = 3536,
    msgPresetInput = 3538,
    msgNoEnable = 3539,
    msgPresetInputHead = 3540,
    msgPresetInputNone = 3541,
    msgNoRead = 3544,
    msgBorder = 3545,
    msgPreset = 3546,
    msgAdjust = 3547,
    msgThreshold = 3548,
    msgThresholdOutputs = 3549,
    msgMatrixHead = 3550,
    msgMatrixBorder = 3551,
    msgFoot = 3552,
    msgCountInput = 3611,
    msgEnableInput = 3612,
    msgDownInput = 3613,
    msgReadInput = 3614,
};

// Kind words in the order of their positions, and the type text of each position.
constexpr unsigned functionCodes[] = {0, 128, 129, 130, 131, 32, 33, 34, 35, 64, 66};
// Indexed by the position functionOf returns, so both arrays need the same length and order. Kind
// word 131 is at position 4, which gives type text 2, message 3530. Words that differ only in
// bitEnable, such as 129 and 131, share a text because the enable input has its own row.
constexpr int typeTextOf[] = {0, 1, 2, 1, 2, 3, 4, 3, 4, 5, 5};
constexpr int typeTexts = 6;
constexpr size_t typeWidth = 16;

// Flags inside the kind word: 34 (0x22) is bitFrequency with bitEnable, 66 (0x42) is bitUpDown
// with bitEnable, and 128 has none of the three.
enum : unsigned { bitEnable = 0x02, bitFrequency = 0x20, bitUpDown = 0x40 };

}  // namespace

CFastCounterText::CFastCounterText(vqPLCObjectList* objects) : text_(objects) {}

int CFastCounterText::functionOf(unsigned kindWord)
{
    // The whole word has to match: 65 has bitUpDown set but is not in the table, so it gives -1.
    for (size_t i = 0; i < std::size(functionCodes); ++i)
        if (functionCodes[i] == kindWord) return static_cast<int>(i);
    return -1;
}

vqStatus CFastCounterText::inputRow(std::string& out, const std::string& head, const char* input,
                                    const std::string& border)
{
    // The offset where this row begins, since out already holds the rows before it; closeRow needs
    // it to tell this row from the earlier text.
    const size_t row = out.size();
    out += head;
    vqString symbol;
    vqStatus st = text_.getPaddedSymbol(vqString(input), symbol);
    out += symbol.charText();
    // The row is closed whatever the symbol lookup returned, so the table keeps its shape; the
    // lookup's status goes back to the caller.
    cfgtext::closeRow(out, row, border);
    return st;
}

vqStatus CFastCounterText::formatFastCounter(std::string& out)
{
    const CConfigWords& w = text_.words();
    std::string types[typeTexts];
    for (int i = 0; i < typeTexts; ++i) {
        types[i] = cfgtext::message(msgTypeFirst + i);
        // Short type texts are filled with blanks to 16 characters; a longer one is kept whole.
        if (types[i].size() < typeWidth) types[i].append(typeWidth - types[i].size(), ' ');
    }
    vqString symbol;
    text_.getPaddedSymbol(vqString("%FC"), symbol);

    unsigned code = 0;
    vqStatus st = text_.readUInt(vqString("%FC.TYP"), code);
    if (!st) return st;
    const int function = functionOf(code);
    // This has to come before typeTextOf is indexed, because -1 would read in front of the array.
    if (function < 0) {
        st.log(msgOutOfRange);
        return st;
    }
    unsigned prs = 0, capt = 0, preset = 0, adjust = 0, ss0 = 0, ss1 = 0, rfx = 0, inf = 0, mid = 0, sup = 0;
    // Each entry pairs an attribute name with a reference to its local variable, so the loop below
    // fills prs, capt and the others directly. The first failed read ends the method while out is
    // still untouched.
    const struct {
        const char* name;
        unsigned& value;
    } reads[] = {
        {"%FC.PRS", prs}, {"%FC.CAPT", capt}, {"%FC.SP", preset}, {"%FC.ADJ", adjust}, {"%FC.SS0", ss0},
        {"%FC.SS1", ss1}, {"%FC.RFX", rfx},   {"%FC.INF", inf},   {"%FC.MID", mid},    {"%FC.SUP", sup},
    };
    for (const auto& r : reads)
        if (!(st = text_.readUInt(vqString(r.name), r.value))) return st;

    const std::string border = cfgtext::message(msgBorder);
    out += cfgtext::message(msgHead);
    size_t row = out.size();
    out += "| %FC    : " + types[typeTextOf[function]];
    cfgtext::closeRow(out, row, border);
    row = out.size();
    out += cfgtext::message(msgSymbol, symbol);
    cfgtext::closeRow(out, row, border);
    // Kind word 0 has no inputs or settings to list: the table is the head, the type, the symbol
    // and the foot.
    if (code == 0) {
        out += cfgtext::message(msgFoot);
        return st;
    }
    out += cfgtext::message(msgIoHead);
    inputRow(out, cfgtext::message(msgCountInput, '%'), "%I0.0", border);
    if (code & bitEnable) inputRow(out, cfgtext::message(msgEnableInput, '%'), "%I0.2", border);
    else out += cfgtext::message(msgNoEnable);
    // The frequency kinds, 32 to 35, end after the count and enable inputs; preset input,
    // thresholds and reflex outputs are left out for them.
    if (code & bitFrequency) {
        out += cfgtext::message(msgFoot);
        return st;
    }
    if (prs == 1) {
        inputRow(out, cfgtext::message(msgPresetInput, '%'), "%I0.1", border);
    } else {
        out += cfgtext::message(msgPresetInputHead);
        out += cfgtext::message(msgPresetInputNone);
    }
    // Only 64 and 66 take this branch. The kinds 128 to 131 go straight to the border and the
    // thresholds, without the down and read inputs, the preset and the adjust row.
    if (code & bitUpDown) {
        inputRow(out, cfgtext::message(msgDownInput, '%'), "%I0.3", border);
        if (capt == 1) inputRow(out, cfgtext::message(msgReadInput, '%'), "%I0.4", border);
        else out += cfgtext::message(msgNoRead);
        out += border;
        out += cfgtext::message(msgPreset, preset);
        row = out.size();
        out += cfgtext::message(msgAdjust, CConfigWords::word(w.adjustNoYes, adjust));
        cfgtext::closeRow(out, row, border);
    } else {
        out += border;
    }
    out += cfgtext::message(msgThreshold, "0", ss0);
    out += cfgtext::message(msgThreshold, "1", ss1);
    out += border;
    out += "\n";
    out += cfgtext::message(msgThresholdOutputs, CConfigWords::word(w.thresholdOutputs, rfx));
    out += "\n";
    // The matrix below belongs to reflex value 1; with another value the table ends after the
    // threshold outputs row.
    if (rfx != 1) return st;
    out += cfgtext::message(msgMatrixHead);
    char line[96];
    // One matrix row per output: the bit number tested is the output's number, 1 for %Q0.1 and 2
    // for %Q0.2, and the columns are the words inf, mid and sup in that order.
    std::snprintf(line, sizeof line, " %%Q0.1  |    %d     |    %d     |    %d     |\n", CConfigText::isBitSet(inf, 1),
                  CConfigText::isBitSet(mid, 1), CConfigText::isBitSet(sup, 1));
    out += line;
    out += cfgtext::message(msgMatrixBorder);
    std::snprintf(line, sizeof line, " %%Q0.2  |    %d     |    %d     |    %d     |\n", CConfigText::isBitSet(inf, 2),
                  CConfigText::isBitSet(mid, 2), CConfigText::isBitSet(sup, 2));
    out += line;
    out += cfgtext::message(msgMatrixBorder);
    return st;
}
