/*
 * Holds the values of one schedule block and moves them between typed text and the PLC object
 * list. loadValues reads each attribute as a pair of unsigned words and turns it into text. The
 * focus checks handle single fields, while prepareStore checks a configured block as a whole and
 * leaves the parsed numbers in private members. writeValues stores those members without checking
 * them again, so prepareStore has to run, and return true, before it.
 */
#include "workbench/config/CConfigSchedule.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"

namespace {

enum : long {
    msgOutOfRange = 1750,
    msgBadOutput = 2404,
    msgBadDate = 2407,
};

enum : unsigned { kindBit = 0, kindQ0 = 16, kindQ1 = 17 };

// Digits only, at most 9 of them (longer is out of every range here).
bool readUnsigned(const std::string& text, long& out)
{
    // Nine digits keep v below 1,000,000,000, which fits even a 32-bit long, so the sum below
    // cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// day is set only on success; after a refusal it keeps its earlier value.
bool readDay(const std::string& text, int& day)
{
    long v = 0;
    if (!readUnsigned(text, v) || v < 1 || v > 31) return false;
    day = static_cast<int>(v);
    return true;
}

std::string twoDigits(int hours, int minutes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2d:%.2d", hours, minutes);
    return text;
}

// The leading digits of p as a number, -1 when there are more than 4 of them; none: false.
bool leadingNumber(const char*& p, long& out)
{
    // Without a digit neither p nor out changes, so callers preset out to the value a missing
    // number stands for.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long v = 0;
    int n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++n) v = v * 10 + (*p - '0');
    // The length counts, not the value: "00007" has five digits and gives -1, which fails the
    // lower bound each caller tests. p has moved past all the digits either way.
    out = n > 4 ? -1 : v;
    return true;
}

}  // namespace

CConfigScheduleFrame::CConfigScheduleFrame() : CConfigDialogFrame("%SCH", 15, {}) {}

vqStatus CConfigScheduleFrame::parseTimeText(const std::string& in, int defaultHours, int defaultMinutes,
                                             std::string& text)
{
    // Only the leading run of digits and colons is used, and what follows it is ignored: "7:5 abc"
    // is cut to "7:5" and gives "07:05".
    size_t n = 0;
    int colons = 0;
    while (n < in.size() && (std::isdigit(static_cast<unsigned char>(in[n])) || in[n] == ':')) {
        if (in[n] == ':') ++colons;
        ++n;
    }
    const std::string run = in.substr(0, n);
    long hours = -1, minutes = 0;
    bool ok = !run.empty() && colons <= 1;
    if (ok) {
        const char* p = run.c_str();
        // The hours are required: a run such as ":30" has no leading digit and is refused.
        ok = leadingNumber(p, hours) && hours >= 0 && hours <= 23;
        if (ok && *p == ':') {
            ++p;
            // A colon without digits after it means zero minutes, so "7:" gives "07:00".
            if (leadingNumber(p, minutes)) ok = minutes >= 0 && minutes <= 59;
            else minutes = 0;
        }
    }
    if (!ok) {
        text = twoDigits(defaultHours, defaultMinutes);
        return vqStatus(msgOutOfRange);
    }
    text = twoDigits(static_cast<int>(hours), static_cast<int>(minutes));
    return vqStatus();
}

vqStatus CConfigScheduleFrame::checkDayOfMonth(int month, int day)
{
    // Entry 0 lets the month index the table directly. A month outside 1 to 12 gets a limit of 0,
    // which refuses every day. February has 29 because no year is passed in.
    static const int days[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int most = month >= 1 && month <= 12 ? days[month] : 0;
    if (day < 1 || day > most) return vqStatus(msgBadDate);
    return vqStatus();
}

vqStatus CConfigScheduleFrame::checkOutput(vqPLCObjectList* objects, const std::string& text, unsigned& kind,
                                           unsigned& bit)
{
    // The scan takes '%' and capital letters, at most 15 so that the terminator fits. The text
    // must therefore be upper-cased already, and the prefix must match exactly: "%MW3" scans as
    // "%MW" and is refused.
    char prefix[16] = {};
    if (text.empty() || std::sscanf(text.c_str(), "%15[%A-Z]", prefix) != 1 ||
        (std::strcmp(prefix, "%Q") != 0 && std::strcmp(prefix, "%M") != 0))
        return vqStatus(msgBadOutput);
    vqReference ref;
    // The object list judges the address first and its refusal is returned as it is; only an
    // accepted text is split into numbers below.
    vqStatus st = objects ? objects->getReference(vqString(text.c_str()), ref, 1, 0) : vqStatus(msgBadOutput);
    if (!st) return st;
    // A part that is not given stays 0. "%Q1.3" gives first 1 and second 3, hence kind 17 and bit
    // 3; "%M12" gives kind 0 and bit 12.
    long first = 0, second = 0;
    const char* p = text.c_str() + 2;
    while (*p == ' ') ++p;
    leadingNumber(p, first);
    while (*p == ' ') ++p;
    if (*p == '.') {
        while (*p == '.') ++p;
        while (*p == ' ') ++p;
        leadingNumber(p, second);
    }
    if (first < 0 || second < 0) return vqStatus(msgBadOutput);
    if (prefix[1] == 'M') {
        kind = kindBit;
        bit = static_cast<unsigned>(first);
        return st;
    }
    // The block's output kind holds only %Q0 and %Q1: another module would read back as %Q1.
    if (first > 1) return vqStatus(msgBadOutput);
    kind = first == 0 ? kindQ0 : kindQ1;
    bit = static_cast<unsigned>(second);
    return st;
}

vqString CConfigScheduleFrame::attribute(const char* suffix) const
{
    vqString name = objectName();
    name += suffix;
    return name;
}

// first and second are left untouched when there is no object list, the name is refused or the
// read fails.
bool CConfigScheduleFrame::readPair(const char* suffix, unsigned& first, unsigned& second)
{
    vqReference ref;
    if (!objects() || !objects()->getReference(attribute(suffix), ref, 2, 0)) return false;
    vqValue v;
    if (!ref.read(v)) return false;
    v.get(first, second);
    return true;
}

void CConfigScheduleFrame::loadValues()
{
    loadSymbol();
    focus_ = Field::None;
    unsigned a = 0, b = 0;
    // The reads follow a fixed order and the first failure ends the load, so the fields after it
    // keep what they held.
    if (!readPair(".CONF", a, b)) return;
    configured = (a & 0xFFFFu) != 0;
    if (!readPair(".OUT", a, b)) return;
    if (a == kindBit) output = "%M" + std::to_string(b);
    else if (a == kindQ0) output = "%Q0." + std::to_string(b);
    else if (a == kindQ1) output = "%Q1." + std::to_string(b);
    else return;  // an unknown kind (2406, never shown) ends the load; the rest keeps what it showed
    if (!readPair(".SDATE", a, b)) return;
    startMonth = static_cast<int>(a);
    startDay = std::to_string(b);
    if (!readPair(".EDATE", a, b)) return;
    endMonth = static_cast<int>(a);
    endDay = std::to_string(b);
    if (!readPair(".STIME", a, b)) return;
    // The shown text and the last valid one are set together, so that a time refused later goes
    // back to the stored one.
    startTime = startTimeMember_ = twoDigits(static_cast<int>(a), static_cast<int>(b));
    if (!readPair(".ETIME", a, b)) return;
    stopTime = stopTimeMember_ = twoDigits(static_cast<int>(a), static_cast<int>(b));
    if (!readPair(".WEEK", a, b)) return;
    // Only the seven day bits are kept.
    week = a & 0x7Fu;
}

bool CConfigScheduleFrame::startTimeLeft()
{
    std::string text;
    // The 0, 0 defaults reach text only on a refusal, and text is then dropped in favour of
    // startTimeMember_.
    vqStatus st = parseTimeText(startTime, 0, 0, text);
    if (!st) {
        show(st);
        startTime = startTimeMember_;
        focus_ = Field::StartTime;
        return false;
    }
    startTime = startTimeMember_ = text;
    return true;
}

bool CConfigScheduleFrame::stopTimeLeft()
{
    std::string text;
    vqStatus st = parseTimeText(stopTime, 0, 0, text);
    if (!st) {
        show(st);
        stopTime = stopTimeMember_;
        focus_ = Field::StopTime;
        return false;
    }
    stopTime = stopTimeMember_ = text;
    return true;
}

bool CConfigScheduleFrame::dayLeft(const std::string& text)
{
    int day = 0;
    if (readDay(text, day)) return true;
    vqStatus st(msgOutOfRange);
    show(st);
    return false;
}

bool CConfigScheduleFrame::prepareStore()
{
    focus_ = Field::None;
    // An unconfigured block passes with its fields unchecked, since writeValues then stores
    // nothing but .CONF.
    if (instance == -1 || !configured) return true;
    auto refuse = [this](vqStatus st, Field field) {
        show(st);
        focus_ = field;
        return false;
    };
    if (!readDay(startDay, startDayValue_)) {
        startDay = "1";
        return refuse(vqStatus(msgOutOfRange), Field::StartDay);
    }
    // Unlike an unreadable day, a day too large for its month stays as typed: 31 with month 4 is
    // refused with 2407 and startDay still holds "31".
    if (vqStatus st = checkDayOfMonth(startMonth, startDayValue_); !st) return refuse(st, Field::StartDay);
    if (!readDay(endDay, endDayValue_)) {
        endDay = "31";
        return refuse(vqStatus(msgOutOfRange), Field::EndDay);
    }
    if (vqStatus st = checkDayOfMonth(endMonth, endDayValue_); !st) return refuse(st, Field::EndDay);
    // Works on a copy, so the output keeps the case the user typed. The cast to unsigned char is
    // needed because toupper is undefined for negative values.
    std::string upper = output;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (vqStatus st = checkOutput(objects(), upper, kind_, bit_); !st) return refuse(st, Field::Output);
    std::string text;
    if (!parseTimeText(startTime, 0, 0, text)) {
        startTime = startTimeMember_;
        return refuse(vqStatus(msgOutOfRange), Field::StartTime);
    }
    startTime = startTimeMember_ = text;
    // text comes from twoDigits here, so both numbers are present; %d reads decimal, and "08"
    // gives 8.
    std::sscanf(text.c_str(), "%d:%d", &startHours_, &startMinutes_);
    if (!parseTimeText(stopTime, 0, 0, text)) {
        stopTime = stopTimeMember_;
        return refuse(vqStatus(msgOutOfRange), Field::StopTime);
    }
    stopTime = stopTimeMember_ = text;
    std::sscanf(text.c_str(), "%d:%d", &stopHours_, &stopMinutes_);
    return true;
}

// An unreadable .CONF counts as a difference. A block shows none only when it is unconfigured both
// here and in the object list.
bool CConfigScheduleFrame::differs()
{
    unsigned conf = 0, unused = 0;
    if (!readPair(".CONF", conf, unused)) return true;
    // A configured block is written every time: its .CONF is stored again.
    return configured || conf != 0;
}

// Writes one attribute if its stored pair differs, or in any case when always is set. The new pair
// goes into the reference first, is validated there and only then reaches the object list; each
// step runs only if the one before succeeded, and the failure is shown here.
bool CConfigScheduleFrame::store(const char* suffix, unsigned first, unsigned second, bool always)
{
    vqReference ref;
    vqStatus st = objects()->getReference(attribute(suffix), ref, 2, 0);
    vqValue stored;
    if (st) st = ref.read(stored);
    unsigned a = 0, b = 0;
    stored.get(a, b);
    if (st && (always || a != first || b != second)) {
        st = ref.write(vqValue(first, second));
        if (st) st = objects()->validateConfig(&ref, 1);
        if (st) st = objects()->write(ref);
    }
    if (!st) {
        show(st);
        return false;
    }
    return true;
}

bool CConfigScheduleFrame::writeValues()
{
    // Clearing a block changes .CONF alone; its other attributes keep their values in the object
    // list.
    if (!configured) return store(".CONF", 0, 0, false);
    // The chain stops at the first refusal, and the attributes before it stay written. .CONF
    // passes true, so it is written even when it already holds 1.
    return store(".OUT", kind_, bit_, false) && store(".CONF", 1, 0, true) &&
           store(".SDATE", static_cast<unsigned>(startMonth), static_cast<unsigned>(startDayValue_), false) &&
           store(".EDATE", static_cast<unsigned>(endMonth), static_cast<unsigned>(endDayValue_), false) &&
           store(".STIME", static_cast<unsigned>(startHours_), static_cast<unsigned>(startMinutes_), false) &&
           store(".ETIME", static_cast<unsigned>(stopHours_), static_cast<unsigned>(stopMinutes_), false) &&
           store(".WEEK", week, 0, false);
}
