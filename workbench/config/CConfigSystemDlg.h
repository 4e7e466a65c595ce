// The single-object configuration dialogs: latching inputs (173), input filtering (169), the
// RUN/STOP input (164), the safety output (162), the scan mode (161) and the application name
// (174), over the logic of CConfigSystemDialogs.h.
#pragma once

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CConfigSystemDialogs.h"

enum : int {
    IDD_CONFIG_SCANMODE = 161,
    IDD_CONFIG_SAFETY = 162,
    IDD_CONFIG_RUNSTOP = 164,
    IDD_CONFIG_FILTER = 169,
    IDD_CONFIG_LATCH = 173,
    IDD_CONFIG_APPNAME = 174,

    // Latching inputs: "Oui" and "Non" of %I0.0 to %I0.5.
    IDC_LATCH_YES0 = 1360,
    IDC_LATCH_NO0 = 1361,
    IDC_LATCH_YES1 = 1358,
    IDC_LATCH_NO1 = 1359,
    IDC_LATCH_YES2 = 1356,
    IDC_LATCH_NO2 = 1357,
    IDC_LATCH_YES3 = 1354,
    IDC_LATCH_NO3 = 1355,
    IDC_LATCH_YES4 = 1352,
    IDC_LATCH_NO4 = 1353,
    IDC_LATCH_YES5 = 1350,
    IDC_LATCH_NO5 = 1351,

    // Input filtering: none, 3 ms, 12 ms of each block.
    IDC_FILTER0_NONE = 1145,
    IDC_FILTER0_3MS = 1144,
    IDC_FILTER0_12MS = 1143,
    IDC_FILTER1_NONE = 1142,
    IDC_FILTER1_3MS = 1141,
    IDC_FILTER1_12MS = 1140,
    IDC_FILTER2_NONE = 1139,
    IDC_FILTER2_3MS = 1138,
    IDC_FILTER2_12MS = 1137,

    // RUN/STOP input: none, %I0.0 to %I0.5.
    IDC_RUNSTOP_NONE = 1066,
    IDC_RUNSTOP_I0 = 1065,
    IDC_RUNSTOP_I1 = 1064,
    IDC_RUNSTOP_I2 = 1063,
    IDC_RUNSTOP_I3 = 1062,
    IDC_RUNSTOP_I4 = 1061,
    IDC_RUNSTOP_I5 = 1060,

    // Safety output: none, %Q0.0 to %Q0.3.
    IDC_SAFETY_NONE = 1041,
    IDC_SAFETY_Q0 = 1040,
    IDC_SAFETY_Q1 = 1039,
    IDC_SAFETY_Q2 = 1038,
    IDC_SAFETY_Q3 = 1037,

    IDC_SCAN_NORMAL = 1034,
    IDC_SCAN_PERIODIC = 1033,
    IDC_SCAN_PERIOD = 1032,

    IDC_APPNAME_NAME = 1362,
    IDS_APPNAME_MAX = 5052,  // "Caractères max."
};

class CLatchInputDlg : public CConfigDialog {
public:
    CLatchInputDlg();
    static bool open(const CConfigDialogRequest& request);
};

class CInputFilterDlg : public CConfigDialog {
public:
    CInputFilterDlg();
    static bool open(const CConfigDialogRequest& request);
};

class CRunStopInputDlg : public CConfigDialog {
public:
    CRunStopInputDlg();
    static bool open(const CConfigDialogRequest& request);
};

class CSafetyOutputDlg : public CConfigDialog {
public:
    CSafetyOutputDlg();
    static bool open(const CConfigDialogRequest& request);
};

class CScanModeDlg : public CConfigDialog {
public:
    CScanModeDlg();
    static bool open(const CConfigDialogRequest& request);

protected:
    void showValues() override;
    bool readFields() override;

private:
    CScanModeFrame& scan() const { return static_cast<CScanModeFrame&>(frame()); }
};

class CAppNameDlg : public CConfigDialog {
public:
    CAppNameDlg();
    static bool open(const CConfigDialogRequest& request);

protected:
    BOOL OnInitDialog() override;
    void showValues() override;

private:
    void nameEdited();
    CAppNameFrame& name() const { return static_cast<CAppNameFrame&>(frame()); }
};
