/*
 * Builds six small modal dialogs from in-memory templates and carries out what they ask for. Each
 * OnInitDialog fills the controls from the controller, from members the caller set before DoModal
 * or from the settings file; OnOK, or onCopy for the EEPROM, sends the choice back and ends the
 * dialog. Address and clock ask passGate before they write. Controller calls answer with a
 * vqStatus that tests false on failure, and showAndFlush reports it. These handlers end with IDOK
 * after a failure too, so DoModal's result does not tell whether a write succeeded.
 */
#include "workbench/plcdialogs/CPlcDialogs.h"

#include <cstdio>
#include <cstring>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/Controls.h"
#include "plc/vqPlc.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

namespace {

// The operations dialog defines the same number for its own gate, so change both together to keep
// one question for all changes.
constexpr long kGateQuestion = 5210;

// The gate of every change to the application or the controller; without an application
// there is no password to ask for.
bool passGate(CSessionManager* s) { return !s || s->openCount == 0 || s->checkPassword(kGateQuestion); }

// Takes the caller's status by reference, as both calls act on that object, and shows it before
// flushing it.
void showAndFlush(vqStatus& s)
{
    s.show(1);
    s.flush();
}

// Items read id, kind, text, x, y, width, height and an optional style. A label stands directly
// before its edit box, so its Alt key leads to that box.
const DlgTemplate addressTemplate = {
    IDD_PLC_ADDRESS,
    "Adresse Automate",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    170,
    56,
    {
        {-1, CtlKind::Static, "&Adresse:", 10, 12, 40, 10},
        {IDC_ADDRESS_EDIT, CtlKind::Edit, "", 52, 10, 108, 12, ES_AUTOHSCROLL, 131},
        {IDOK, CtlKind::DefButton, "OK", 30, 34, 50, 14},
        {IDCANCEL, CtlKind::Button, "Annuler", 90, 34, 50, 14},
    },
};

// Two pickers of the same kind differ only in format, one for the date and one for the time. Each
// holds a full SYSTEMTIME, so OnOK has to know which half to take from which.
const DlgTemplate clockTemplate = {
    IDD_PLC_CLOCK,
    "Mise à l'heure",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    170,
    72,
    {
        {-1, CtlKind::Static, "&Date AP:", 10, 12, 50, 10},
        {IDC_CLOCK_DATE, CtlKind::DateTimePicker, "", 64, 10, 96, 13, DTS_SHORTDATEFORMAT},
        {-1, CtlKind::Static, "&Heure AP:", 10, 30, 50, 10},
        {IDC_CLOCK_TIME, CtlKind::DateTimePicker, "", 64, 28, 96, 13, DTS_TIMEFORMAT},
        {IDOK, CtlKind::DefButton, "OK", 30, 52, 50, 14},
        {IDCANCEL, CtlKind::Button, "Annuler", 90, 52, 50, 14},
    },
};

// The OK button carries its own id instead of IDOK, so a click reaches onCopy through the handler
// registered in the constructor. The explanation is one text cut into four labels of one line
// each.
const DlgTemplate eepromTemplate = {
    IDD_EEPROM,
    "AP -> EEPROM",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    240,
    118,
    {
        {-1, CtlKind::Static, "Vous pouvez définir la protection et les options maîtres pour", 10, 8, 224, 10},
        {-1, CtlKind::Static, "l'EEPROM. Si l'EEPROM est protégée, la RAM le sera. OK pour", 10, 18, 224, 10},
        {-1, CtlKind::Static, "copier le programme de la RAM vers l'EEPROM et définir les", 10, 28, 224, 10},
        {-1, CtlKind::Static, "options.", 10, 38, 224, 10},
        {-1, CtlKind::GroupBox, "Options", 10, 52, 220, 36},
        {IDC_EEPROM_PROTECT, CtlKind::CheckBox, "&Protégé", 20, 66, 80, 12},
        {IDC_EEPROM_MASTER, CtlKind::CheckBox, "&Maître", 110, 66, 80, 12},
        {IDC_EEPROM_OK, CtlKind::DefButton, "&OK", 60, 96, 50, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 130, 96, 50, 14},
    },
};

// From top to bottom the radios mean versions 0, 1 and 2, while their ids run downwards from 1002
// to 1000. That is why OnInitDialog goes through a table of ids instead of adding the version to a
// base id.
const DlgTemplate versionTemplate = {
    IDD_APP_VERSION,
    "GESTION VERSION AP",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    200,
    110,
    {
        {-1, CtlKind::GroupBox, "Version", 10, 6, 180, 54},
        {IDC_VERSION_2B, CtlKind::Radio, "KQV 2A/2&B", 20, 18, 160, 12},
        {IDC_VERSION_2X, CtlKind::Radio, "KQV 2&x ou 3x sans MCR/MCS", 20, 30, 160, 12},
        {IDC_VERSION_MCR, CtlKind::Radio, "KQV &2x ou 3x avec MCR/MCS", 20, 42, 160, 12},
        {-1, CtlKind::Static, "Version actuelle:", 10, 68, 64, 10},
        {IDC_VERSION_NOW, CtlKind::Edit, "", 76, 66, 114, 12, ES_READONLY},
        {IDOK, CtlKind::DefButton, "OK", 40, 90, 50, 14},
        {IDCANCEL, CtlKind::Button, "Annuler", 110, 90, 50, 14},
    },
};

// The check boxes use literal ids that OnInitDialog repeats in its own table; a box whose id is
// changed here alone would no longer be filled or greyed.
const DlgTemplate detailsTemplate = {
    IDD_PLC_DETAILS,
    "Détails",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    276,
    176,
    {
        {-1, CtlKind::GroupBox, "RAM", 8, 6, 126, 80},
        {1465, CtlKind::CheckBox, "Valide", 16, 18, 110, 11},
        {1466, CtlKind::CheckBox, "Exécutable", 16, 30, 110, 11},
        {1467, CtlKind::CheckBox, "Protégée", 16, 42, 110, 11},
        {1417, CtlKind::CheckBox, "Compatible avec l'OS", 16, 54, 110, 11},
        {1418, CtlKind::CheckBox, "Différente de l'EEPROM", 16, 66, 110, 11},
        {-1, CtlKind::GroupBox, "EEPROM", 142, 6, 126, 80},
        {1419, CtlKind::CheckBox, "Valide", 150, 18, 110, 11},
        {1420, CtlKind::CheckBox, "Exécutable", 150, 30, 110, 11},
        {1401, CtlKind::CheckBox, "Protégée", 150, 42, 110, 11},
        {1422, CtlKind::CheckBox, "Compatible avec l'OS", 150, 54, 110, 11},
        {1423, CtlKind::CheckBox, "Maître (Autochargé)", 150, 66, 110, 11},
        {-1, CtlKind::GroupBox, "AP", 8, 90, 126, 62},
        {1424, CtlKind::CheckBox, "Débordement GRAFCET", 16, 102, 110, 11},
        {1425, CtlKind::CheckBox, "Débordement chien de garde", 16, 114, 114, 11},
        {1426, CtlKind::CheckBox, "Horodateur", 16, 126, 110, 11},
        {1427, CtlKind::CheckBox, "Quelques E/S sont forcées", 16, 138, 114, 11},
        {-1, CtlKind::GroupBox, "Dernier arrêt AP", 142, 90, 126, 34},
        {IDC_DETAILS_STOP_TEXT, CtlKind::Edit, "", 150, 104, 110, 12, ES_READONLY},
        {IDOK, CtlKind::DefButton, "OK", 180, 136, 50, 14},
    },
};

// The radios of a group have consecutive ids because CheckRadioButton clears a whole id range
// before it ticks one. WS_GROUP on the first radio of a later group separates it from the radios
// before it.
const DlgTemplate preferencesTemplate = {
    IDD_PREFERENCES,
    "Préférences",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    322,
    172,
    {
        {-1, CtlKind::GroupBox, "Edition", 8, 6, 166, 62},
        {IDC_PREF_LIST, CtlKind::Radio, "L&ist", 16, 18, 150, 11},
        {IDC_PREF_LADDER, CtlKind::Radio, "&Ladder", 16, 30, 150, 11},
        {IDC_PREF_BEHAVE_ONLINE, CtlKind::CheckBox, "&Validation par ligne", 16, 42, 150, 11},
        {IDC_PREF_CLOSE_LADDER, CtlKind::CheckBox, "Ferm&er vue Ladder avant édition réseau", 16, 54, 156, 11},
        {-1, CtlKind::GroupBox, "Animation List/Ladder", 180, 6, 134, 38},
        {IDC_PREF_HEX, CtlKind::Radio, "&Hex", 188, 18, 120, 11, WS_GROUP},
        {IDC_PREF_DECIMAL, CtlKind::Radio, "&Décimal", 188, 30, 120, 11},
        {-1, CtlKind::GroupBox, "Ladder Information ", 8, 74, 166, 50},
        {IDC_PREF_INFO_1, CtlKind::Radio, "&1 ligne", 16, 86, 150, 11, WS_GROUP},
        {IDC_PREF_INFO_AND, CtlKind::Radio, "&3 lignes (symboles ET repères)", 16, 98, 150, 11},
        {IDC_PREF_INFO_OR, CtlKind::Radio, "3 lignes (s&ymboles OU repères)", 16, 110, 150, 11},
        {-1, CtlKind::GroupBox, "Attributs d'affichage", 180, 50, 134, 38},
        {IDC_PREF_SYMBOLS, CtlKind::Radio, "&Symboles", 188, 62, 120, 11, WS_GROUP},
        {IDC_PREF_ADDRESSES, CtlKind::Radio, "&Repères", 188, 74, 120, 11},
        {IDC_PREF_PALETTE, CtlKind::CheckBox, "Afficher les barres d'&outils", 188, 98, 126, 11},
        {IDOK, CtlKind::DefButton, "OK", 98, 146, 56, 14},
        {IDCANCEL, CtlKind::Button, "Annuler", 168, 146, 56, 14},
    },
};

// Names the file and section once, so that reading in OnInitDialog and writing in OnOK cannot
// drift apart.
vqUserProfile openPreferences() { return vqUserProfile("AppDefaults", "mz462.ini", "PATH"); }

}  // namespace

// ---- Address ----

CPlcAddressDlg::CPlcAddressDlg() : CDialog(addressTemplate) {}

// Shows the destination the controller object holds now. Without a session address_ is still empty
// and so is the box.
BOOL CPlcAddressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (session) address_ = session->plc().ReadAdrFrlk();
    SetDlgItemText(IDC_ADDRESS_EDIT, address_.c_str());
    return TRUE;
}

// Checks the text before asking for the password, so a malformed address never brings up the
// question. If either check refuses, the old destination stays in force.
void CPlcAddressDlg::OnOK()
{
    if (!session) {
        EndDialog(IDOK);
        return;
    }
    vqPlc& plc = session->plc();
    // snprintf cuts a longer entry to this size and still terminates it. The check receives the
    // size of the buffer, not the length of the text.
    char text[vqPlc::kAddressTextSize] = {};
    std::snprintf(text, sizeof text, "%s", GetDlgItemText(IDC_ADDRESS_EDIT).c_str());
    // A new destination changes where every later request goes: the same gate as a change.
    if (plc.IsAdrFrlkCorrect(text, sizeof text) && passGate(session)) plc.WriteAdrFrlk(text);
    // Read back instead of copied from the entry, so address_ and the box hold the address in
    // force even when the new one was refused.
    address_ = plc.ReadAdrFrlk();
    SetDlgItemText(IDC_ADDRESS_EDIT, address_.c_str());
    EndDialog(IDOK);
}

// ---- Clock ----

CPlcClockDlg::CPlcClockDlg() : CDialog(clockTemplate) {}

// Monday, 2 for the picker, becomes 0 and Wednesday, 4, becomes 2; Sunday needs its own case
// because it moves from first to last. A value outside 1 to 7 comes back unchanged.
unsigned CPlcClockDlg::controllerWeekDay(unsigned pickerDay)
{
    if (pickerDay == 1) return 6;
    if (pickerDay >= 2 && pickerDay <= 7) return pickerDay - 2;
    return pickerDay;
}

// Puts the caller's date and time into both pickers, so each starts with a complete value although
// it shows only its half.
BOOL CPlcClockDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    if (CDateTimeCtrl* d = dateTime(IDC_CLOCK_DATE)) d->SetTime(t);
    if (CDateTimeCtrl* h = dateTime(IDC_CLOCK_TIME)) h->SetTime(t);
    return FALSE;
}

// Takes the date from one picker and the time from the other, then writes them to the controller
// in a single call.
void CPlcClockDlg::OnOK()
{
    SYSTEMTIME d, t;
    if (CDateTimeCtrl* c = dateTime(IDC_CLOCK_DATE)) c->GetTime(d);
    if (CDateTimeCtrl* c = dateTime(IDC_CLOCK_TIME)) c->GetTime(t);
    // The members change before the gate is asked, so after OK the caller finds the picked values
    // in them even if the write was refused.
    year = d.wYear;
    month = d.wMonth;
    day = d.wDay;
    hour = t.wHour;
    minute = t.wMinute;
    second = t.wSecond;
    // The picker counts Sunday 0 to Saturday 6; its dispatch property counts from 1.
    const unsigned weekDay = controllerWeekDay(static_cast<unsigned>(d.wDayOfWeek) + 1u);
    if (session && passGate(session)) {
        // The controller takes the century and the year within it separately: 1998 goes out as 19
        // and 98.
        vqStatus s = session->plc().CdWriteClock(static_cast<unsigned>(year / 100), static_cast<unsigned>(year % 100),
                                                 static_cast<unsigned>(month), static_cast<unsigned>(day), weekDay,
                                                 static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                                                 static_cast<unsigned>(second));
        if (!s) showAndFlush(s);
    }
    EndDialog(IDOK);
}

// ---- RAM to EEPROM ----

CEepromDlg::CEepromDlg() : CDialog(eepromTemplate)
{
    OnCommandId(IDC_EEPROM_OK, [this] { onCopy(); });
}

// Sets autoload, then protection if ticked, then copies RAM to EEPROM. Message 7018 stands while
// this runs and is either cleared for an error or replaced by 7019 on success.
void CEepromDlg::onCopy()
{
    if (!session) {
        EndDialog(IDOK);
        return;
    }
    CWaitCursor wait;
    vqPlc& plc = session->plc();
    session->showMessage(7018);
    // An unticked box actively resets autoload; it does not leave the controller's setting alone.
    vqStatus autoload = IsDlgButtonChecked(IDC_EEPROM_MASTER) ? plc.CdSetAutoload() : plc.CdResetAutoload();
    // step decides whether the backup runs. With protection unticked it keeps the autoload result,
    // so a refused autoload stops the copy; with protection ticked the protection result replaces
    // it and the copy can go on.
    vqStatus step = autoload;
    if (IsDlgButtonChecked(IDC_EEPROM_PROTECT)) step = plc.CdProtectApp();
    if (step) {
        // The progress object lives only inside this block, so it is gone before any error is
        // shown below.
        CMainFrame::EepromProgress progress(session->frame);
        step = plc.CdBackupRamtoEEP();
    }
    // The backup follows the protection, but a refused autoload is still the user's to see.
    vqStatus failure = !step ? step : autoload;
    // failure is the last step's status if that failed, else the autoload status. With autoload
    // refused but protection and backup accepted, the refusal is still what gets shown here.
    if (!failure) {
        session->clearMessage();
        showAndFlush(failure);
    } else {
        session->showMessage(7019);
    }
    EndDialog(IDOK);
}

// ---- Version ----

CAppVersionDlg::CAppVersionDlg() : CDialog(versionTemplate) {}

// Ticks the radio of the controller's version and repeats its caption in the read-only box. A
// version above 2 leaves the radios clear and the box empty.
BOOL CAppVersionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const int ids[] = {IDC_VERSION_2B, IDC_VERSION_2X, IDC_VERSION_MCR};
    for (int id : ids) CheckDlgButton(id, 0);
    // 99 lies outside 0 to 2, so a missing controller takes the same path as an unknown version
    // and never indexes ids.
    const unsigned v = plc ? plc->ReadAppVers() : 99;
    if (v <= 2) {
        CheckDlgButton(ids[v], 1);
        // The caption doubles as the version's name once its Alt-key mark is removed: "KQV 2A/2&B"
        // is shown as "KQV 2A/2B". Only the first ampersand goes, which is enough for captions
        // with one each.
        std::string t = button(ids[v]) ? button(ids[v])->GetWindowText() : std::string();
        if (const auto amp = t.find('&'); amp != std::string::npos) t.erase(amp, 1);
        SetDlgItemText(IDC_VERSION_NOW, t.c_str());
    }
    return TRUE;
}

// The controller is asked first and the program takes the version only once it has accepted, so a
// refusal leaves the program's version as it was. Without a controller nothing is changed; without
// a program only the controller is.
void CAppVersionDlg::OnOK()
{
    unsigned v = 0;
    if (IsDlgButtonChecked(IDC_VERSION_2B)) v = 0;
    else if (IsDlgButtonChecked(IDC_VERSION_2X)) v = 1;
    else if (IsDlgButtonChecked(IDC_VERSION_MCR)) v = 2;
    if (plc) {
        vqStatus s = plc->SetAppVers(v);
        if (s) {
            if (program) program->setVersion(static_cast<int>(v));
        } else {
            showAndFlush(s);
        }
    }
    EndDialog(IDOK);
}

// ---- Details ----

CPlcDetailsDlg::CPlcDetailsDlg() : CDialog(detailsTemplate) {}

BOOL CPlcDetailsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Pairs each box with its flag. Most come from the state record, but 1426 takes the caller's
    // scheduleBlock.
    const std::pair<int, bool> boxes[] = {
        {1465, state.IsAppRamWithCksOk() != 0},
        {1466, state.IsAppRamExecutable() != 0},
        {1467, state.IsAppRamProtected() != 0},
        {1417, state.IsAppRamCompatibleWithOS() != 0},
        {1418, state.IsAppRamDifferentWithEEP() != 0},
        {1419, state.IsAppEEPWithCksOk() != 0},
        {1420, state.IsAppEEPExecutable() != 0},
        {1401, state.IsAppEEPProtected() != 0},
        {1422, state.IsAppEEPCompatibleWithOS() != 0},
        {1423, state.IsAppEEPAutoload() != 0},
        {1424, state.IsOverRunGrafcet() != 0},
        {1425, state.IsWatchDogDone() != 0},
        {1426, scheduleBlock},
        {1427, state.IsForceIO() != 0},
    };
    for (const auto& [id, on] : boxes) {
        CheckDlgButton(id, on ? 1 : 0);
        // Shown, not chosen.
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    }
    // The operations dialog passes an empty text when the controller has no scheduler block, and
    // the box then stays blank.
    SetDlgItemText(IDC_DETAILS_STOP_TEXT, lastStop.c_str());
    return TRUE;
}

// ---- Preferences ----

CPreferencesDlg::CPreferencesDlg() : CDialog(preferencesTemplate)
{
    // Both radios adjust the dependent options at once, while the settings file is untouched until
    // OK.
    OnCommandId(IDC_PREF_LIST, [this] { enableForEditor(true); });
    OnCommandId(IDC_PREF_LADDER, [this] { enableForEditor(false); });
}

// The Ladder information radios and the close-Ladder box apply to the Ladder editor, line
// validation to the List editor. Greying a control keeps its tick, so OnOK still saves the values
// of the editor that is not chosen.
void CPreferencesDlg::enableForEditor(bool list)
{
    for (int id : {IDC_PREF_INFO_1, IDC_PREF_INFO_AND, IDC_PREF_INFO_OR, IDC_PREF_CLOSE_LADDER})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!list);
    if (CWnd* w = GetDlgItem(IDC_PREF_BEHAVE_ONLINE)) w->EnableWindow(list);
}

BOOL CPreferencesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    vqUserProfile p = openPreferences();
    // Without the section every key takes the value a new user starts with.
    const bool section = p.validSection() != 0;
    // The same fallback serves a missing section and is handed to getInteger for the key, so each
    // default is written once.
    auto get = [&](const char* key, int fallback) { return section ? p.getInteger(key, fallback) : fallback; };
    const bool list = get("EditWithList", 0) != 0;
    CheckRadioButton(IDC_PREF_LIST, IDC_PREF_LADDER, list ? IDC_PREF_LIST : IDC_PREF_LADDER);
    CheckDlgButton(IDC_PREF_CLOSE_LADDER, get("CloseLadderViewer", 1) != 0 ? 1 : 0);
    CheckDlgButton(IDC_PREF_BEHAVE_ONLINE, get("BehaveOnLine", 0) != 0 ? 1 : 0);
    CheckDlgButton(IDC_PREF_PALETTE, get("DisplayPalette", 1) != 0 ? 1 : 0);
    CheckRadioButton(IDC_PREF_HEX, IDC_PREF_DECIMAL, get("HexAnimation", 0) != 0 ? IDC_PREF_HEX : IDC_PREF_DECIMAL);
    CheckRadioButton(IDC_PREF_SYMBOLS, IDC_PREF_ADDRESSES,
                     get("DisplaySymbols", 1) != 0 ? IDC_PREF_SYMBOLS : IDC_PREF_ADDRESSES);
    // 0 is one line, 1 is symbols and addresses, 2 is symbols or addresses; any other number shows
    // as one line. OnOK encodes the radios the same way, so the two must change together.
    const int info = get("LadderInformation", 2);
    CheckRadioButton(IDC_PREF_INFO_1, IDC_PREF_INFO_OR,
                     info == 1   ? IDC_PREF_INFO_AND
                     : info == 2 ? IDC_PREF_INFO_OR
                                 : IDC_PREF_INFO_1);
    // Run here as well as on clicks, so the greyed options match the stored editor from the start.
    enableForEditor(list);
    return TRUE;
}

// Saves all seven keys first and tells the editors only if each write succeeded; otherwise it
// shows status 1008 and notifies nobody.
void CPreferencesDlg::OnOK()
{
    vqUserProfile p = openPreferences();
    auto checked = [this](int id) { return IsDlgButtonChecked(id) ? 1 : 0; };
    // The third radio is not tested: when neither of the first two is ticked, the value is 2.
    const int info = checked(IDC_PREF_INFO_1) ? 0 : checked(IDC_PREF_INFO_AND) ? 1 : 2;
    const std::pair<const char*, int> keys[] = {
        {"EditWithList", checked(IDC_PREF_LIST)},
        {"CloseLadderViewer", checked(IDC_PREF_CLOSE_LADDER)},
        {"BehaveOnLine", checked(IDC_PREF_BEHAVE_ONLINE)},
        {"HexAnimation", checked(IDC_PREF_HEX)},
        {"DisplaySymbols", checked(IDC_PREF_SYMBOLS)},
        {"DisplayPalette", checked(IDC_PREF_PALETTE)},
        {"LadderInformation", info},
    };
    bool written = true;
    // setInteger stands left of the && so that it is called for every key; the other way round,
    // one failure would skip all the keys after it.
    for (const auto& [key, value] : keys) written = p.setInteger(key, value) && written;
    if (written) {
        if (session && session->frame) session->frame->notifyEditors(2);
        // The program's error display depends on the editor choice too, so it is updated after the
        // write, with the value taken from the session's profile.
        if (session && session->currentApplication())
            session->currentApplication()->GetLA()->displayErrorsAsLines(
                session->profile().getInteger("EditWithList", 1));
    } else {
        // The settings file could not be replaced: it stays as it was.
        vqStatus s(1008);
        showAndFlush(s);
    }
    EndDialog(IDOK);
}
