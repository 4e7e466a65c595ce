// CScheduleDlg: dialog 163, the schedule blocks %SCH0 to %SCH15: configured or not, the output
// bit, the start and end dates, the daily start and stop times and the days of the week.
#pragma once

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CConfigSchedule.h"

enum : int {
    IDD_CONFIG_SCHEDULE = 163,
    IDC_SCHEDULE_INSTANCE = 1054,
    IDC_SCHEDULE_CONFIGURED = 1057,
    IDC_SCHEDULE_OUTPUT = 1044,
    IDC_SCHEDULE_START_MONTH = 1043,
    IDC_SCHEDULE_END_MONTH = 1056,
    IDC_SCHEDULE_START_DAY = 1049,
    IDC_SCHEDULE_END_DAY = 1053,
    IDC_SCHEDULE_DAYS = 1324,
    IDC_SCHEDULE_MONDAY = 1051,
    IDC_SCHEDULE_TUESDAY = 1046,
    IDC_SCHEDULE_WEDNESDAY = 1045,
    IDC_SCHEDULE_THURSDAY = 1047,
    IDC_SCHEDULE_FRIDAY = 1052,
    IDC_SCHEDULE_SATURDAY = 1050,
    IDC_SCHEDULE_SUNDAY = 1048,
    IDC_SCHEDULE_START_TIME = 1042,
    IDC_SCHEDULE_STOP_TIME = 1055,
    IDC_SCHEDULE_PREVIOUS = 1378,
    IDC_SCHEDULE_NEXT = 1379,
};

class CScheduleDlg : public CConfigDialog {
public:
    CScheduleDlg();
    static bool open(const CConfigDialogRequest& request);

protected:
    BOOL OnInitDialog() override;
    void showValues() override;
    bool readFields() override;

private:
    CConfigScheduleFrame& block() const { return static_cast<CConfigScheduleFrame&>(frame()); }
    void enableFields();
    void dayLeft(int id);
    void timeLeft(int id);
    void focusOn(CConfigScheduleFrame::Field field);

    // A refusal's message box takes the focus: its own focus loss is not checked again.
    bool checking_ = false;
};
