/*
 * Formats the system settings and discrete-input functions as text tables appended to the caller's
 * string. Values come through the CConfigText member, fixed lines come from numbered messages, and
 * stored codes become words from its word lists. A failing read returns its status at once, and
 * text appended before it stays in the string.
 */
#include "workbench/config/CConfigSystemText.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

enum : long {
    msgLatchHead = 3553,
    msgLatchFoot = 3554,
    msgFilterHead = 3555,
    msgFilterBorder = 3556,
    msgAppName = 3577,
    msgScanMode = 3578,
    msgScanNormal = 3579,
    msgScanPeriodic = 3580,
    msgRunStopWith = 3581,
    msgRunStop = 3582,
    msgSafetyWith = 3583,
    msgSafety = 3584,
    msgSystemBorder = 3585,
};

constexpr int latchInputs = 6;

}  // namespace

CConfigSystemText::CConfigSystemText(vqPLCObjectList* objects) : text_(objects) {}

// Reads before appending, so a failure leaves out unchanged. There is no opening border here,
// unlike in formatScanMode.
vqStatus CConfigSystemText::formatAppName(std::string& out)
{
    unsigned char bytes[8] = {};
    vqStatus st = text_.readBytes(vqString("%APP.NAME"), bytes);
    if (!st) return st;
    // A name of 8 characters has no zero byte of its own.
    const std::string name(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), 8));
    out += cfgtext::message(msgAppName, name);
    out += cfgtext::message(msgSystemBorder);
    return st;
}

vqStatus CConfigSystemText::formatScanMode(std::string& out)
{
    unsigned period = 0;
    vqStatus st = text_.readUInt(vqString("%CYCLE.TIME"), period);
    if (!st) return st;
    out += cfgtext::message(msgSystemBorder);
    out += cfgtext::message(msgScanMode);
    // Zero means the normal scan. A period is padded to three characters, 20 becoming "20 ", so
    // the row keeps its width from 2 to 150.
    if (period) out += cfgtext::message(msgScanPeriodic, CConfigText::formatPaddedNumber(period, 3));
    else out += cfgtext::message(msgScanNormal);
    out += cfgtext::message(msgSystemBorder);
    return st;
}

// Shared by the RUN/STOP input and the safety output. Code 0 prints words[0] without a symbol; a
// code below count prints its word and that object's symbol; any other code prints "?" instead of
// reading past the array.
vqStatus CConfigSystemText::formatOneChoice(std::string& out, const char* attribute, const vqString* words,
                                            size_t count, long withSymbol, long without)
{
    unsigned value = 0;
    vqStatus st = text_.readUInt(vqString(attribute), value);
    if (!st) return st;
    const std::string border = cfgtext::message(msgSystemBorder);
    out += border;
    const size_t row = out.size();
    if (value != 0 && value < count) {
        vqString symbol;
        text_.getPaddedSymbol(words[value], symbol);
        out += cfgtext::message(withSymbol, words[value], symbol);
    } else if (value == 0) {
        out += cfgtext::message(without, words[0]);
    } else {
        out += cfgtext::message(without, "?");
    }
    // The row's length depends on the word and symbol, so it is filled up to the border's width,
    // measured from row.
    cfgtext::closeRow(out, row, border);
    out += border;
    return st;
}

vqStatus CConfigSystemText::formatRunStopInput(std::string& out)
{
    const CConfigWords& w = text_.words();
    return formatOneChoice(out, "%RS.IN", w.runStopInputs, std::size(w.runStopInputs), msgRunStopWith, msgRunStop);
}

vqStatus CConfigSystemText::formatSafetyOutput(std::string& out)
{
    const CConfigWords& w = text_.words();
    return formatOneChoice(out, "%SEC.OUT", w.safetyOutputs, std::size(w.safetyOutputs), msgSafetyWith, msgSafety);
}

// The heading goes out before the first read, so a failure leaves at least that line in out. The
// border is fetched early because its length sets the row width.
vqStatus CConfigSystemText::formatInputFilter(std::string& out)
{
    static const struct {
        const char* attribute;
        const char* row;
    } blocks[] = {
        {"%FILT.BLK0", "| %I0.0-%I0.3  | "},
        {"%FILT.BLK1", "| %I0.4-%I0.7  | "},
        {"%FILT.BLK2", "| %I0.8-%I0.13 | "},
    };
    const std::string border = cfgtext::message(msgFilterBorder);
    out += cfgtext::message(msgFilterHead);
    vqStatus st;
    for (const auto& b : blocks) {
        unsigned value = 0;
        if (!(st = text_.readUInt(vqString(b.attribute), value))) return st;
        const size_t row = out.size();
        out += b.row;
        out += CConfigWords::word(text_.words().filterTimes, value);
        cfgtext::closeRow(out, row, border);
    }
    out += border;
    return st;
}

// Input 0 is read ahead of the heading, so if that read fails nothing is appended; a later failure
// leaves the rows already written.
vqStatus CConfigSystemText::formatLatchInputs(std::string& out)
{
    unsigned value = 0;
    vqStatus st = text_.readUInt(vqString("%CAPT.IN0"), value);
    if (!st) return st;
    out += cfgtext::message(msgLatchHead);
    for (int i = 0; i < latchInputs; ++i) {
        if (i > 0) {
            vqString attribute("%CAPT.IN");
            attribute.addNum(i);
            if (!(st = text_.readUInt(attribute, value))) return st;
        }
        vqString input("%I0.");
        input.addNum(i);
        vqString symbol;
        text_.getPaddedSymbol(input, symbol);
        char row[160];
        // The symbol is appended separately, so its length is not limited by the row buffer.
        std::snprintf(row, sizeof row, "|  %%I0.%d  |  %s      | ", i,
                      CConfigWords::word(text_.words().adjustNoYes, value));
        out += row;
        out += symbol.charText();
        out += " |\n";
    }
    out += cfgtext::message(msgLatchFoot);
    return st;
}
