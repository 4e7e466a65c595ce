/*
 * Writes the schedule blocks' configuration as text tables. formatScheduleTables passes each block
 * number to formatSchedule, which reads all the attributes of that block before it appends a row.
 * Attributes made of two numbers arrive as eight raw bytes, and scheduleWords splits them into
 * pairs such as month and day or hour and minute.
 */
#include "workbench/config/CConfigScheduleTable.h"

namespace config {

namespace {

enum : long {
    msgBorder = 3587,
    msgBlock = 3588,
    msgNotConfigured = 3589,
    msgConfigured = 3590,
    msgParameters = 3591,
    msgFirstDay = 3592,
    msgDates = 3605,
    msgTimes = 3606,
    msgWeek = 3608,
};

enum : unsigned { outBit = 0, outQ0 = 0x10, outQ1 = 0x11 };

// Uses a status of its own to build the text: the id and arguments are logged into it and the last
// entry is read back, so the caller's status is not touched.
template <class... A> std::string message(long id, const A&... args)
{
    vqStatus st;
    st.log(id, args...);
    return st.error(vqStatus::last).charText();
}

vqString attribute(const vqString& object, const char* suffix)
{
    vqString name(object);
    name += suffix;
    return name;
}

}  // namespace

// Goes from the highest byte of each word down, which makes the result independent of the host's
// byte order: bytes 01 02 00 00 give 0x0201, or 513.
void scheduleWords(const unsigned char (&bytes)[8], unsigned& first, unsigned& second)
{
    first = second = 0;
    for (int i = 3; i >= 0; --i) {
        first = (first << 8) | bytes[i];
        second = (second << 8) | bytes[4 + i];
    }
}

vqStatus formatSchedule(CConfigText& text, std::string& out, int block)
{
    vqString name("%SCH");
    name.addNum(static_cast<long>(block));
    unsigned conf = 0, week = 0;
    unsigned char output[8] = {}, startDate[8] = {}, endDate[8] = {}, startTime[8] = {}, endTime[8] = {};
    vqStatus st;
    // The chain stops at the first failing read, and st then holds the status of that read.
    if (!(st = text.readUInt(attribute(name, ".CONF"), conf)) ||
        !(st = text.readBytes(attribute(name, ".OUT"), output)) ||
        !(st = text.readBytes(attribute(name, ".SDATE"), startDate)) ||
        !(st = text.readBytes(attribute(name, ".EDATE"), endDate)) ||
        !(st = text.readBytes(attribute(name, ".STIME"), startTime)) ||
        !(st = text.readBytes(attribute(name, ".ETIME"), endTime)) ||
        !(st = text.readUInt(attribute(name, ".WEEK"), week)))
        return st;

    out += message(msgBorder);
    out += message(msgBlock, CConfigText::formatPaddedNumber(block, 2));
    if (conf == 0) {
        out += message(msgNotConfigured);
        out += message(msgBorder);
        return st;
    }
    out += message(msgConfigured);
    out += message(msgParameters);

    unsigned kind = 0, bit = 0;
    scheduleWords(output, kind, bit);
    const std::string number = CConfigText::formatPaddedNumber(static_cast<long>(bit), 3);
    if (kind == outBit || kind == outQ0 || kind == outQ1) {
        // target is the plain name for the symbol lookup, such as "%Q0.5", while the row shows the
        // number padded to 3. "%M" is two characters shorter than "%Q0.", and the two extra blanks
        // make up for that.
        vqString target(kind == outBit ? "%M" : kind == outQ0 ? "%Q0." : "%Q1.");
        const std::string shownPrefix = target.charText();
        target.addNum(static_cast<long>(bit));
        vqString symbol;
        // A failed symbol lookup returns after the first rows were appended.
        if (!(st = text.getPaddedSymbol(target, symbol))) return st;
        out += " " + shownPrefix + number + (kind == outBit ? "  " : "") + symbol.charText() + " |\n";
    }
    // Any other kind writes nothing there: its row stays open.

    unsigned startMonth = 0, startDay = 0, endMonth = 0, endDay = 0;
    scheduleWords(startDate, startMonth, startDay);
    scheduleWords(endDate, endMonth, endDay);
    const CConfigWords& words = text.words();
    out += message(msgDates, startDay, CConfigWords::word(words.monthNames, startMonth), endDay,
                   CConfigWords::word(words.monthNames, endMonth));
    unsigned startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
    scheduleWords(startTime, startHour, startMinute);
    scheduleWords(endTime, endHour, endMinute);
    out += message(msgTimes, startHour, startMinute, endHour, endMinute);
    out += message(msgWeek);
    // The day messages must keep consecutive ids, 3592 for bit 0 to 3598 for bit 6. A clear bit
    // prints xxx instead, and the one for the last day also ends the row.
    for (int d = 0; d < 7; ++d) {
        if (CConfigText::isBitSet(week, d)) out += CConfigText::messageText(msgFirstDay + d).charText();
        else if (d == 0) out += " xxx";
        else if (d < 6) out += "-xxx";
        else out += "-xxx             |\n";
    }
    out += "+-------------------------+-----------------------------------------+\n";
    return st;
}

vqStatus formatScheduleTables(vqPLCObjectList* objects, std::string& out)
{
    CConfigText text(objects);
    vqStatus st;
    // A block that fails does not stop the loop; the blocks after it are still formatted.
    for (int n = 0; n < scheduleCount; ++n) st = formatSchedule(text, out, n);
    return st;
}

}  // namespace config
