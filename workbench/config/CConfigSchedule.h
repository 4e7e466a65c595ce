// CConfigScheduleFrame: the schedule blocks dialog's logic without a window, blocks %SCH0 to
// %SCH15: whether the block is configured, its output bit, the start and end dates, the daily
// start and stop times and the week days. Everything typed is checked before anything is
// written; each attribute that differs is then written and validated by itself.
#pragma once

#include <string>

#include "workbench/config/CConfigDialogFrame.h"

class CConfigScheduleFrame : public CConfigDialogFrame {
public:
    // Which field a refusal gives the focus to.
    enum class Field { None, Output, StartDay, EndDay, StartTime, StopTime };

    CConfigScheduleFrame();

    void loadValues() override;

    // What the controls show and the user sets.
    bool configured = false;
    std::string output;  // "%Q1.3"
    int startMonth = 1;  // 1 to 12
    int endMonth = 1;
    std::string startDay = "1";  // as typed
    std::string endDay = "1";
    std::string startTime = "00:00";
    std::string stopTime = "00:00";
    unsigned week = 0;  // bit 0 Monday to bit 6 Sunday

    // The last valid times: a refused time goes back to them.
    const std::string& startTimeMember() const { return startTimeMember_; }
    const std::string& stopTimeMember() const { return stopTimeMember_; }

    // Focus leaving a field: the time is normalised ("7" gives "07:00") or refused with 1750 and
    // set back; a day outside 1 to 31 is refused with 1750 and left as typed. False when refused.
    bool startTimeLeft();
    bool stopTimeLeft();
    bool dayLeft(const std::string& text);

    // Before OK, Previous and Next, for a configured block: the days (an empty or bad one
    // becomes 1 or 31), the days of the months (2407), the output (2404, or the list's refusal)
    // and the times. The refusal is shown; false keeps the dialog where it is.
    bool prepareStore();
    Field focus() const { return focus_; }

    // "%d:%d" after the leading run of digits and colons: hours 0 to 23, minutes 0 to 59 (0
    // when not given). text gets "%.2d:%.2d" of the time, or of the defaults on failure (1750).
    static vqStatus parseTimeText(const std::string& in, int defaultHours, int defaultMinutes, std::string& text);
    // 1 to the month's days (29 in February); 2407 otherwise.
    static vqStatus checkDayOfMonth(int month, int day);
    // An upper-cased output text into the block's output kind (0 %M, 16 %Q0, 17 %Q1) and bit.
    static vqStatus checkOutput(vqPLCObjectList* objects, const std::string& text, unsigned& kind, unsigned& bit);

protected:
    bool differs() override;
    bool writeValues() override;

private:
    vqString attribute(const char* suffix) const;
    bool readPair(const char* suffix, unsigned& first, unsigned& second);
    bool store(const char* suffix, unsigned first, unsigned second, bool pair);

    std::string startTimeMember_ = "00:00";
    std::string stopTimeMember_ = "00:00";
    Field focus_ = Field::None;
    // Checked by prepareStore, written by writeValues.
    unsigned kind_ = 0, bit_ = 0;
    int startDayValue_ = 1, endDayValue_ = 1;
    int startHours_ = 0, startMinutes_ = 0, stopHours_ = 0, stopMinutes_ = 0;
};
