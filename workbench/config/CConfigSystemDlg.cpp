/*
 * Builds the six single-object configuration dialogs from templates held in code and connects
 * their controls to frames that hold the logic. Templates are registered during static
 * initialisation; each open function then creates a fresh dialog, runs it on the caller's request
 * and returns the result. The four radio dialogs need nothing beyond their bindings, which tie a
 * control to an attribute index and a stored code. The scan mode and application name dialogs
 * override showValues to copy frame state into controls, and pass what the user types back to the
 * frame, which accepts or refuses it.
 */
#include "workbench/config/CConfigSystemDlg.h"

#include <cstdio>

#include "common/vqCodePage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"

namespace {

constexpr DWORD dialogStyle = WS_POPUP | WS_CAPTION;

// Lays out six group boxes in two rows of three. For i = 4, x is 8 + 1 * 62 = 70 and y is 8 + 1 *
// 46 = 54, under the box of input 1; its group box has the identifier 1132.
std::vector<DlgItem> latchItems()
{
    std::vector<DlgItem> items;
    const int yes[] = {IDC_LATCH_YES0, IDC_LATCH_YES1, IDC_LATCH_YES2, IDC_LATCH_YES3, IDC_LATCH_YES4, IDC_LATCH_YES5};
    const int no[] = {IDC_LATCH_NO0, IDC_LATCH_NO1, IDC_LATCH_NO2, IDC_LATCH_NO3, IDC_LATCH_NO4, IDC_LATCH_NO5};
    for (int i = 0; i < 6; ++i) {
        const int x = 8 + (i % 3) * 62, y = 8 + (i / 3) * 46;
        items.push_back({1136 - i, CtlKind::GroupBox, "%I0.&" + std::to_string(i), x, y, 56, 40});
        // WS_GROUP starts a new radio group at "Oui", so the pair of one input is exclusive
        // without clearing the choice made for another input.
        items.push_back({yes[i], CtlKind::Radio, "Oui", x + 8, y + 12, 40, 10, WS_GROUP | WS_TABSTOP});
        items.push_back({no[i], CtlKind::Radio, "Non", x + 8, y + 24, 40, 10});
    }
    items.push_back({IDOK, CtlKind::DefButton, "&OK", 50, 106, 54, 14, WS_TABSTOP});
    items.push_back({IDCANCEL, CtlKind::Button, "&Annuler", 114, 106, 54, 14, WS_TABSTOP});
    return items;
}

// Builds one column per filter block. The radio identifiers run downwards, three to a block, so
// block 2 starts at 1145 - 6 = 1139 and its 12 ms button is 1137; the constructor of
// CInputFilterDlg relies on the same arithmetic.
std::vector<DlgItem> filterItems()
{
    std::vector<DlgItem> items;
    const char* const titles[] = {"%I0.&0-3", "%I0.&4-7", "%I0.&8-13"};
    for (int b = 0; b < 3; ++b) {
        const int x = 8 + b * 70, first = IDC_FILTER0_NONE - 3 * b;
        items.push_back({1130 - b, CtlKind::GroupBox, titles[b], x, 8, 64, 54});
        items.push_back({first, CtlKind::Radio, "Sans filtrage", x + 6, 20, 56, 10, WS_GROUP | WS_TABSTOP});
        items.push_back({first - 1, CtlKind::Radio, "3 ms", x + 6, 32, 56, 10});
        items.push_back({first - 2, CtlKind::Radio, "12 ms", x + 6, 44, 56, 10});
    }
    items.push_back({IDOK, CtlKind::DefButton, "&OK", 48, 72, 54, 14, WS_TABSTOP});
    items.push_back({IDCANCEL, CtlKind::Button, "&Annuler", 118, 72, 54, 14, WS_TABSTOP});
    return items;
}

const DlgTemplate latchTemplate = {IDD_CONFIG_LATCH, "ENTREE MEMORISATION D'ETAT", dialogStyle, 202, 128, latchItems()};
const DlgTemplate filterTemplate = {IDD_CONFIG_FILTER, "FILTRAGE ENTREES", dialogStyle, 220, 94, filterItems()};

const DlgTemplate runStopTemplate = {
    IDD_CONFIG_RUNSTOP,
    "ENTREE RUN/STOP",
    dialogStyle,
    150,
    118,
    {
        {1059, CtlKind::GroupBox, "Entrée &Run/Stop", 8, 8, 134, 80},
        {IDC_RUNSTOP_NONE, CtlKind::Radio, "Aucun", 16, 22, 50, 10, WS_GROUP | WS_TABSTOP},
        {IDC_RUNSTOP_I0, CtlKind::Radio, "%I0.0", 16, 36, 50, 10},
        {IDC_RUNSTOP_I1, CtlKind::Radio, "%I0.1", 16, 50, 50, 10},
        {IDC_RUNSTOP_I2, CtlKind::Radio, "%I0.2", 16, 64, 50, 10},
        {IDC_RUNSTOP_I3, CtlKind::Radio, "%I0.3", 80, 36, 50, 10},
        {IDC_RUNSTOP_I4, CtlKind::Radio, "%I0.4", 80, 50, 50, 10},
        {IDC_RUNSTOP_I5, CtlKind::Radio, "%I0.5", 80, 64, 50, 10},
        {IDOK, CtlKind::DefButton, "&OK", 16, 96, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 80, 96, 54, 14, WS_TABSTOP},
    },
};

const DlgTemplate safetyTemplate = {
    IDD_CONFIG_SAFETY,
    "SORTIE SECURITE",
    dialogStyle,
    150,
    104,
    {
        {1088, CtlKind::GroupBox, "Sorti&e sécurité", 8, 8, 134, 66},
        {IDC_SAFETY_NONE, CtlKind::Radio, "Aucun", 16, 22, 50, 10, WS_GROUP | WS_TABSTOP},
        {IDC_SAFETY_Q0, CtlKind::Radio, "%Q0.0", 16, 36, 50, 10},
        {IDC_SAFETY_Q1, CtlKind::Radio, "%Q0.1", 16, 50, 50, 10},
        {IDC_SAFETY_Q2, CtlKind::Radio, "%Q0.2", 80, 36, 50, 10},
        {IDC_SAFETY_Q3, CtlKind::Radio, "%Q0.3", 80, 50, 50, 10},
        {IDOK, CtlKind::DefButton, "&OK", 16, 82, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 80, 82, 54, 14, WS_TABSTOP},
    },
};

const DlgTemplate scanTemplate = {
    IDD_CONFIG_SCANMODE,
    "MODE DE SCRUTATION",
    dialogStyle,
    176,
    98,
    {
        {1058, CtlKind::GroupBox, "Mo&de de scrutation", 8, 8, 160, 60},
        {IDC_SCAN_NORMAL, CtlKind::Radio, "Normal", 16, 22, 60, 10, WS_GROUP | WS_TABSTOP},
        {IDC_SCAN_PERIODIC, CtlKind::Radio, "Périodique", 16, 36, 60, 10},
        {-1, CtlKind::Static, "&Période: (2-150 ms)", 16, 52, 76, 10},
        {IDC_SCAN_PERIOD, CtlKind::Edit, "", 96, 50, 36, 12, WS_TABSTOP | WS_DISABLED},
        {-1, CtlKind::Static, "ms", 136, 52, 20, 10},
        {IDOK, CtlKind::DefButton, "&OK", 28, 76, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 94, 76, 54, 14, WS_TABSTOP},
    },
};

const DlgTemplate appNameTemplate = {
    IDD_CONFIG_APPNAME,
    "NOM DE L'APPLICATION",
    dialogStyle,
    176,
    54,
    {
        {-1, CtlKind::Static, "&Nom de l'appli. :", 8, 10, 66, 10},
        {IDC_APPNAME_NAME, CtlKind::Edit, "", 78, 8, 90, 12, WS_TABSTOP},
        {IDOK, CtlKind::DefButton, "&OK", 28, 32, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 94, 32, 54, 14, WS_TABSTOP},
    },
};

// Must stay below the templates: objects of one source file are initialised in order of
// definition, and these constructors take templates that have to be built already.
const ui::DialogTemplateRegistration registrations[] = {
    ui::DialogTemplateRegistration(latchTemplate),   ui::DialogTemplateRegistration(filterTemplate),
    ui::DialogTemplateRegistration(runStopTemplate), ui::DialogTemplateRegistration(safetyTemplate),
    ui::DialogTemplateRegistration(scanTemplate),    ui::DialogTemplateRegistration(appNameTemplate),
};

// The dialog lives for one run, so choices that were not stored do not carry over to the next
// opening.
template <class Dlg> bool runDialog(const CConfigDialogRequest& request)
{
    Dlg dialog;
    return dialog.run(request);
}

}  // namespace

CLatchInputDlg::CLatchInputDlg() : CConfigDialog(latchTemplate, std::make_unique<CLatchInputFrame>(), {})
{
    // Both arrays are indexed by input number and must keep the order used in latchItems, or a
    // button would change an input other than the one its box names.
    const int yes[] = {IDC_LATCH_YES0, IDC_LATCH_YES1, IDC_LATCH_YES2, IDC_LATCH_YES3, IDC_LATCH_YES4, IDC_LATCH_YES5};
    const int no[] = {IDC_LATCH_NO0, IDC_LATCH_NO1, IDC_LATCH_NO2, IDC_LATCH_NO3, IDC_LATCH_NO4, IDC_LATCH_NO5};
    for (size_t i = 0; i < 6; ++i) {
        bindRadio(yes[i], i, 1);
        bindRadio(no[i], i, 0);
    }
}

bool CLatchInputDlg::open(const CConfigDialogRequest& request) { return runDialog<CLatchInputDlg>(request); }

// Binds identifier 1145 - 3 * b - code to attribute b. For block 1 and code 2 this gives 1140, the
// 12 ms button of %I0.4 to %I0.7.
CInputFilterDlg::CInputFilterDlg() : CConfigDialog(filterTemplate, std::make_unique<CInputFilterFrame>(), {})
{
    for (size_t b = 0; b < 3; ++b)
        for (long code = 0; code < 3; ++code) bindRadio(IDC_FILTER0_NONE - 3 * static_cast<int>(b) - code, b, code);
}

bool CInputFilterDlg::open(const CConfigDialogRequest& request) { return runDialog<CInputFilterDlg>(request); }

// One attribute with seven codes. Identifiers fall as codes rise: code 3 is bound to 1066 - 3 =
// 1063, the %I0.2 button. Renumbering the controls out of sequence would break this loop.
CRunStopInputDlg::CRunStopInputDlg() : CConfigDialog(runStopTemplate, std::make_unique<CRunStopInputFrame>(), {})
{
    for (long code = 0; code <= 6; ++code) bindRadio(IDC_RUNSTOP_NONE - code, 0, code);
}

bool CRunStopInputDlg::open(const CConfigDialogRequest& request) { return runDialog<CRunStopInputDlg>(request); }

CSafetyOutputDlg::CSafetyOutputDlg() : CConfigDialog(safetyTemplate, std::make_unique<CSafetyOutputFrame>(), {})
{
    for (long code = 0; code <= 4; ++code) bindRadio(IDC_SAFETY_NONE - code, 0, code);
}

bool CSafetyOutputDlg::open(const CConfigDialogRequest& request) { return runDialog<CSafetyOutputDlg>(request); }

// The two radios are handled by hand instead of with bindRadio, because "periodic" stands for a
// range of periods and not for one stored code. A choice goes to the frame first, then showValues
// redraws both radios and the period from it. Commands that arrive while the dialog is filling its
// controls are ignored.
CScanModeDlg::CScanModeDlg() : CConfigDialog(scanTemplate, std::make_unique<CScanModeFrame>(), {})
{
    OnCommandId(IDC_SCAN_NORMAL, [this] {
        if (filling()) return;
        scan().chooseNormal();
        showValues();
    });
    OnCommandId(IDC_SCAN_PERIODIC, [this] {
        if (filling()) return;
        scan().choosePeriodic();
        showValues();
    });
}

// Redraws from the frame alone, so the radios, the period text and the enabled state agree after a
// choice. The period can be edited in periodic mode only, which matches the template, where the
// field starts disabled.
void CScanModeDlg::showValues()
{
    CConfigDialog::showValues();
    const bool periodic = scan().periodic();
    if (CButton* b = button(IDC_SCAN_NORMAL)) b->SetCheck(periodic ? 0 : 1);
    if (CButton* b = button(IDC_SCAN_PERIODIC)) b->SetCheck(periodic ? 1 : 0);
    setFieldText(IDC_SCAN_PERIOD, std::to_string(scan().period()));
    if (CWnd* w = GetDlgItem(IDC_SCAN_PERIOD)) w->EnableWindow(periodic);
}

// Hands the period text to the frame and returns false when it is refused. The frame has shown its
// message by then, so what remains is to put its replacement text in the field. A missing edit
// control also counts as a refusal.
bool CScanModeDlg::readFields()
{
    CEdit* field = edit(IDC_SCAN_PERIOD);
    std::string shown;
    if (field && scan().takePeriod(field->GetWindowText(), shown)) return true;
    resetField(IDC_SCAN_PERIOD, shown);
    return false;
}

bool CScanModeDlg::open(const CConfigDialogRequest& request) { return runDialog<CScanModeDlg>(request); }

CAppNameDlg::CAppNameDlg() : CConfigDialog(appNameTemplate, std::make_unique<CAppNameFrame>(), {})
{
    OnNotify(IDC_APPNAME_NAME, EN_CHANGE, [this] { nameEdited(); });
}

// Returning TRUE would let Windows choose the focus itself and override the call to GotoDlgCtrl.
BOOL CAppNameDlg::OnInitDialog()
{
    CConfigDialog::OnInitDialog();
    if (CWnd* w = GetDlgItem(IDC_APPNAME_NAME)) GotoDlgCtrl(w);
    // The focus is set here.
    return FALSE;
}

void CAppNameDlg::showValues()
{
    CConfigDialog::showValues();
    setFieldText(IDC_APPNAME_NAME, name().name());
}

// Runs on each change of the text. The filling check keeps the dialog's own writes to the field
// from being taken as typing. A name that fits is kept by the frame and nothing else happens; a
// ninth byte is refused, the limit is shown and the field returns to the last accepted name.
void CAppNameDlg::nameEdited()
{
    if (filling()) return;
    CEdit* field = edit(IDC_APPNAME_NAME);
    if (!field || name().nameChanged(field->GetWindowText())) return;
    char text[64];
    // Gives "8 Caractères max.", with the number taken from maxName so that message and check
    // cannot differ. The string is converted from UTF-8 to the code page before it is shown.
    std::snprintf(text, sizeof text, "%d %s", static_cast<int>(CAppNameFrame::maxName),
                  vqCodePage::fromUtf8(ui::loadString(IDS_APPNAME_MAX).c_str()).c_str());
    AfxMessageBox(text, MB_OK);
    resetField(IDC_APPNAME_NAME, name().name());
}

bool CAppNameDlg::open(const CConfigDialogRequest& request) { return runDialog<CAppNameDlg>(request); }
