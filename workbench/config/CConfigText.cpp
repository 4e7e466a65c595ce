/*
 * Formats the timer, counter, constant and register tables, and supplies the reading, padding and
 * symbol helpers that other configuration texts use. A table method appends a heading, then one
 * row per instance, then a footer. For a row it looks up the symbol, reads the attributes through
 * readUInt and turns codes into words. A failing read ends the table without its footer and
 * returns the status; a failing symbol lookup does not. rowsOnly works on a finished table and
 * strips its frame.
 */
#include "workbench/config/CConfigText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"

namespace {

enum : long {
    msgTimersHead = 3516,
    msgTimersFoot = 3517,
    msgCountersHead = 3518,
    msgCountersFoot = 3519,
    msgConstantsHead = 3557,
    msgConstantsFoot = 3558,
    msgRegistersHead = 3559,
    msgRegistersFoot = 3560,
};

// The counts fix the instance numbers visited: %TM0 to %TM31, %C0 to %C15, %KW0 to %KW63 and %R0
// to %R3.
constexpr int symbolWidth = 32;
constexpr int timerCount = 32;
constexpr int counterCount = 16;
constexpr int constantCount = 64;
constexpr int registerCount = 4;

// Formats twice: the first pass measures, the second writes into the grown string. The arguments
// are copied beforehand because the first pass uses them up. For a 3-character result the string
// grows by 4, since vsnprintf also writes a zero byte, and is then cut back by 1. An empty or
// failed format appends nothing.
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

// Passes the message through "%s" so that a percent sign in it is not read as a conversion.
void appendMessage(std::string& out, long id) { appendf(out, "%s", CConfigText::messageText(id).charText()); }

vqString objectName(const char* prefix, int instance)
{
    vqString name(prefix);
    name.addNum(instance);
    return name;
}

vqString attributeName(const vqString& object, const char* suffix)
{
    vqString name(object);
    name += suffix;
    return name;
}

bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

char shown(unsigned char c, bool dots) { return (dots && (c < 0x20 || c > 0x7E)) ? '.' : static_cast<char>(c); }

}  // namespace

CConfigText::CConfigText(vqPLCObjectList* objects) : objects_(objects) {}

vqString CConfigText::messageText(long id) { return CConfigWords::messageWord(id); }

// The remainder keeps the shift count within 0 to 31, so bit 33 tests bit 1.
int CConfigText::isBitSet(unsigned long value, int bit)
{
    return ((value >> (static_cast<unsigned>(bit) % 32u)) & 1ul) ? 1 : 0;
}

// Pads on the right and never cuts: 7 at width 2 gives "7 ", while 100 at width 2 stays "100".
std::string CConfigText::formatPaddedNumber(long number, int width)
{
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) text.append(static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

// The 2 stands for the closing "|\n". With a width of 80 and 50 characters written, 80 - 52 = 28
// blanks are added. A row that is already too long gets no blanks but is still closed.
std::string CConfigText::closeRow(size_t rowStart, int width, size_t position)
{
    const long blanks = static_cast<long>(width) - (static_cast<long>(position - rowStart) + 2);
    std::string tail(blanks > 0 ? static_cast<size_t>(blanks) : 0u, ' ');
    tail += "|\n";
    return tail;
}

// Clears symbol first, so a failed lookup does not leave an earlier name in it. The failure is
// reported here, which lets the table methods ignore the returned status and go on.
vqStatus CConfigText::getSymbol(const vqString& name, vqString& symbol)
{
    symbol = "";
    vqReference ref;
    vqStatus st = objects_->getReference(name, ref, 1, 1);
    if (!st) {
        st.show(vqStatus::last);
        st.flush();
        return st;
    }
    ref.getSymbolic(symbol);
    return st;
}

vqStatus CConfigText::getPaddedSymbol(const vqString& name, vqString& symbol)
{
    vqStatus st = getSymbol(name, symbol);
    if (st)
        while (symbol.length() < symbolWidth) symbol.addChar(' ');
    return st;
}

// On failure value is left as it was; the callers set it beforehand.
vqStatus CConfigText::readUInt(const vqString& name, unsigned& value)
{
    vqReference ref;
    vqStatus st = objects_->getReference(name, ref, 2, 0);
    if (st) value = ref.getValueAsUInt();
    return st;
}

// The array reference makes the compiler refuse a buffer of any size other than 8, the length
// copied below.
vqStatus CConfigText::readBytes(const vqString& name, unsigned char (&bytes)[8])
{
    vqReference ref;
    vqStatus st = objects_->getReference(name, ref, 2, 0);
    if (st) {
        vqValue v(0, 0);
        ref.read(v);
        v.get(bytes, 8);
    }
    return st;
}

// Both layouts hold the same data; the window layout puts the adjust column before the time base,
// the other one after the preset. The preset is filled with zeros, 50 printing as 0050.
vqStatus CConfigText::formatTimers(std::string& out, bool windowLayout)
{
    vqStatus st;
    appendMessage(out, msgTimersHead);
    for (int i = 0; i < timerCount; ++i) {
        const vqString name = objectName("%TM", i);
        vqString symbol;
        getPaddedSymbol(name, symbol);
        unsigned type = 0, base = 0, preset = 0, adjust = 0;
        // The chain stops at the first failing read, so st holds that failure when it is returned.
        if (!(st = readUInt(attributeName(name, ".TYP"), type)) || !(st = readUInt(attributeName(name, ".TB"), base)) ||
            !(st = readUInt(attributeName(name, ".SP"), preset)) ||
            !(st = readUInt(attributeName(name, ".ADJ"), adjust)))
            return st;
        const std::string number = formatPaddedNumber(i, 2);
        if (windowLayout)
            appendf(out, "| %%TM%s | %s |%s | %s| %.4d | %s|\n", number.c_str(),
                    CConfigWords::word(words_.timerTypes, type), CConfigWords::word(words_.adjustNoYes, adjust),
                    CConfigWords::word(words_.timeBases, base), static_cast<int>(preset), symbol.charText());
        else
            appendf(out, "| %%TM%s | %s | %s| %.4d | %s |%s|\n", number.c_str(),
                    CConfigWords::word(words_.timerTypes, type), CConfigWords::word(words_.timeBases, base),
                    static_cast<int>(preset), CConfigWords::word(words_.adjustNoYes, adjust), symbol.charText());
    }
    appendMessage(out, msgTimersFoot);
    return st;
}

vqStatus CConfigText::formatCounters(std::string& out)
{
    vqStatus st;
    appendMessage(out, msgCountersHead);
    for (int i = 0; i < counterCount; ++i) {
        const vqString name = objectName("%C", i);
        vqString symbol;
        getPaddedSymbol(name, symbol);
        unsigned preset = 0, adjust = 0;
        if (!(st = readUInt(attributeName(name, ".SP"), preset)) ||
            !(st = readUInt(attributeName(name, ".ADJ"), adjust)))
            return st;
        appendf(out, "| %%C%s   |   %4d    |   %s    |%s|\n", formatPaddedNumber(i, 2).c_str(),
                static_cast<int>(preset), CConfigWords::word(words_.adjustNoYes, adjust), symbol.charText());
    }
    appendMessage(out, msgCountersFoot);
    return st;
}

vqStatus CConfigText::formatConstants(std::string& out, bool dots, bool windowLayout)
{
    vqStatus st;
    appendMessage(out, msgConstantsHead);
    for (int i = 0; i < constantCount; ++i) {
        const vqString name = objectName("%KW", i);
        vqString symbol;
        getPaddedSymbol(name, symbol);
        unsigned value = 0;
        if (!(st = readUInt(name, value))) return st;
        const std::string number = formatPaddedNumber(i, 2);
        // Shows the 16-bit word as signed: 0xFFFE prints as -2. The blank flag in the formats
        // below reserves the sign's place for positive numbers, so digits line up.
        const int decimal = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
        if (windowLayout) appendf(out, "|%%KW%s|% -7d|     16#%.4X    |", number.c_str(), decimal, value);
        else appendf(out, "|%%KW%s|% -6d|%.4X|", number.c_str(), decimal, value);
        for (int b = 15; b >= 0; --b) appendf(out, "%d", isBitSet(value, b));
        appendf(out, "%s", "|");

        // The high byte comes first, so 0x4142 shows as 'AB'.
        const unsigned char high = static_cast<unsigned char>((value >> 8) & 0xFFu);
        const unsigned char low = static_cast<unsigned char>(value & 0xFFu);
        char cell[9] = {' ', ' ', '\'', shown(high, dots), shown(low, dots), '\'', ' ', ' ', '\0'};
        // Without dots a zero byte ends the text there; the cell keeps at least 5 characters.
        size_t len = std::strlen(cell);
        // For 0x4100 without dots the text ends after 'A' at length 4, and one blank brings it to
        // 5.
        for (; len < 5; ++len) cell[len] = ' ';
        cell[len] = '\0';
        appendf(out, "%s", cell);
        appendf(out, "|%s|\n", symbol.charText());
    }
    appendMessage(out, msgConstantsFoot);
    return st;
}

// The instance number needs no padding, as the four registers have one-digit numbers.
vqStatus CConfigText::formatRegisters(std::string& out)
{
    vqStatus st;
    appendMessage(out, msgRegistersHead);
    for (int i = 0; i < registerCount; ++i) {
        const vqString name = objectName("%R", i);
        vqString symbol;
        getPaddedSymbol(name, symbol);
        unsigned type = 0;
        if (!(st = readUInt(attributeName(name, ".TYP"), type))) return st;
        appendf(out, "| %%R%d  |   %s   |%s|\n", i, CConfigWords::word(words_.registerTypes, type), symbol.charText());
    }
    appendMessage(out, msgRegistersFoot);
    return st;
}

// Drops the first line and lines starting with '+', and turns separators into blanks: the row
// "|a|b|" becomes " a b ". A last line without a line feed is kept and gets one.
std::string CConfigText::rowsOnly(const std::string& table)
{
    std::string rows;
    size_t start = 0;
    bool title = true;
    while (start < table.size()) {
        size_t end = table.find('\n', start);
        // The next start has to be worked out before end is replaced, since it depends on whether
        // a line feed was found.
        const size_t next = end == std::string::npos ? table.size() : end + 1;
        if (end == std::string::npos) end = table.size();
        const bool border = table[start] == '+';
        if (!title && !border) {
            for (size_t k = start; k < end; ++k) {
                const unsigned char c = static_cast<unsigned char>(table[k]);
                // A lead byte at the very end of a line has no partner and is copied as a single
                // character, so the line feed is not swallowed.
                if (isLeadByte(c) && k + 1 < end) {
                    // The second byte of a double-byte character may be the separator's code.
                    rows += table[k];
                    rows += table[++k];
                } else {
                    rows += c == '|' ? ' ' : static_cast<char>(c);
                }
            }
            rows += '\n';
        }
        title = false;
        start = next;
    }
    return rows;
}
