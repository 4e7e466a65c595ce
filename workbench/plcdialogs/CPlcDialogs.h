// The controller's small dialogs and the user's preferences: the destination address (182),
// the clock (211), RAM to EEPROM (181), the application version (159), the details (210) and
// the preferences (179). The caller fills the members before DoModal.
#pragma once

#include <string>

#include "plc/vqPlcIdentity.h"
#include "platform/ui/CDialog.h"

class CSessionManager;
class vqLineArray;
class vqPlc;

// Ids need to be unique only within one dialog: 1401 is the EEPROM protection box and also a check
// box in the details. The preference radios must stay consecutive within their group for
// CheckRadioButton.
enum : UINT {
    IDD_PLC_ADDRESS = 182,
    IDC_ADDRESS_EDIT = 1404,
    IDD_PLC_CLOCK = 211,
    IDC_CLOCK_DATE = 1473,
    IDC_CLOCK_TIME = 1474,
    IDD_EEPROM = 181,
    IDC_EEPROM_PROTECT = 1401,
    IDC_EEPROM_MASTER = 1402,
    IDC_EEPROM_OK = 1403,
    IDD_APP_VERSION = 159,
    IDC_VERSION_MCR = 1000,
    IDC_VERSION_2X = 1001,
    IDC_VERSION_2B = 1002,
    IDC_VERSION_NOW = 1003,
    IDD_PLC_DETAILS = 210,
    IDC_DETAILS_STOP_TEXT = 1464,
    IDD_PREFERENCES = 179,
    IDC_PREF_LIST = 1382,
    IDC_PREF_LADDER = 1383,
    IDC_PREF_HEX = 1384,
    IDC_PREF_DECIMAL = 1385,
    IDC_PREF_INFO_1 = 1386,
    IDC_PREF_INFO_AND = 1387,
    IDC_PREF_INFO_OR = 1388,
    IDC_PREF_SYMBOLS = 1389,
    IDC_PREF_ADDRESSES = 1390,
    IDC_PREF_CLOSE_LADDER = 1391,
    IDC_PREF_BEHAVE_ONLINE = 1392,
    IDC_PREF_PALETTE = 1393,
};

class CPlcAddressDlg : public CDialog {
public:
    CPlcAddressDlg();
    // May be null: the box then stays empty and OK only closes the dialog.
    CSessionManager* session = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // The destination as last read from the controller object, not the text being typed.
    std::string address_;
};

class CPlcClockDlg : public CDialog {
public:
    CPlcClockDlg();
    // Sunday 6, Monday to Saturday 0 to 5: the controller's week day from the picker's 1 to 7.
    static unsigned controllerWeekDay(unsigned pickerDay);

    CSessionManager* session = nullptr;
    // Full year, month from 1. The caller sets the starting values, and OK replaces them with the
    // picked ones.
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CEepromDlg : public CDialog {
public:
    CEepromDlg();
    CSessionManager* session = nullptr;

protected:
    void onCopy();
};

class CAppVersionDlg : public CDialog {
public:
    CAppVersionDlg();
    vqPlc* plc = nullptr;
    // Optional; it receives the new version only after plc has accepted it.
    vqLineArray* program = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CPlcDetailsDlg : public CDialog {
public:
    CPlcDetailsDlg();
    // A copy made before DoModal, so the boxes show one moment and do not follow the controller.
    vqPlcState state;
    bool scheduleBlock = false;
    // Ready-made text, shown as it is; empty leaves the box blank.
    std::string lastStop;

protected:
    BOOL OnInitDialog() override;
};

class CPreferencesDlg : public CDialog {
public:
    CPreferencesDlg();
    CSessionManager* session = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void enableForEditor(bool list);
};
