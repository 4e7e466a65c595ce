/*
 * Defines the timer dialog: its layout, the attributes it edits and the link between each control
 * and an attribute value. makeFrame describes the timers and their value ranges, and the
 * constructor hands that frame to CConfigDialog and binds the controls to it. After that the base
 * class does the loading, checking and storing; this class only adds the rule for the 1 ms button
 * when an instance is shown.
 */
#include "workbench/config/CTimerDlg.h"

namespace {

// Positions in the attribute list of makeFrame, which has to keep this order: SP is 2 and stands
// for ".SP". Reordering one without the other would bind controls to the wrong attribute.
enum : size_t { TYP, TB, SP, ADJ };

// WS_GROUP on TON, 1 ms and Non starts a new radio group at each of them. Without it, choosing a
// time base could clear the timer type, as the buttons would count as one group.
const DlgTemplate timerTemplate = {
    IDD_CONFIG_TIMER,
    "TEMPORISATEURS",
    WS_POPUP | WS_CAPTION,
    256,
    142,
    {
        {-1, CtlKind::Static, "&Temporisateur:", 8, 9, 56, 10},
        {IDC_TIMER_INSTANCE, CtlKind::Edit, "", 66, 7, 30, 12, ES_NUMBER},
        {-1, CtlKind::Static, "Symbole:", 106, 9, 34, 10},
        {IDC_TIMER_SYMBOL, CtlKind::Edit, "", 142, 7, 106, 12, ES_READONLY},
        {1007, CtlKind::GroupBox, "T&ype temporisateur", 8, 26, 72, 62},
        {IDC_TIMER_TON, CtlKind::Radio, "TON", 16, 40, 56, 10, WS_GROUP | WS_TABSTOP},
        {IDC_TIMER_TOF, CtlKind::Radio, "TOF", 16, 54, 56, 10},
        {IDC_TIMER_TP, CtlKind::Radio, "TP", 16, 68, 56, 10},
        {1031, CtlKind::GroupBox, "&Base de temps", 88, 26, 78, 88},
        {IDC_TIMER_1MS, CtlKind::Radio, "1 ms", 96, 40, 62, 10, WS_GROUP | WS_TABSTOP},
        {IDC_TIMER_10MS, CtlKind::Radio, "10 ms", 96, 54, 62, 10},
        {IDC_TIMER_100MS, CtlKind::Radio, "100 ms", 96, 68, 62, 10},
        {IDC_TIMER_1S, CtlKind::Radio, "1 s", 96, 82, 62, 10},
        {IDC_TIMER_1MIN, CtlKind::Radio, "1 min", 96, 96, 62, 10},
        {1363, CtlKind::GroupBox, "&Réglage", 174, 26, 74, 48},
        {IDC_TIMER_ADJUST_NO, CtlKind::Radio, "Non", 182, 40, 56, 10, WS_GROUP | WS_TABSTOP},
        {IDC_TIMER_ADJUST_YES, CtlKind::Radio, "Oui", 182, 54, 56, 10},
        {-1, CtlKind::Static, "Pré&sélection:", 174, 82, 74, 10},
        {IDC_TIMER_PRESET, CtlKind::Edit, "", 174, 94, 50, 12, ES_NUMBER},
        {IDC_TIMER_PREVIOUS, CtlKind::Button, "&Précédent", 8, 122, 56, 14, WS_TABSTOP},
        {IDC_TIMER_NEXT, CtlKind::Button, "S&uivant", 68, 122, 56, 14, WS_TABSTOP},
        {IDOK, CtlKind::DefButton, "&OK", 136, 122, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 194, 122, 54, 14, WS_TABSTOP},
    },
};

const ui::DialogTemplateRegistration registration(timerTemplate);

}  // namespace

std::unique_ptr<CConfigDialogFrame> CTimerDlg::makeFrame()
{
    // 31 is the highest instance, and the two numbers after each attribute name are its lowest and
    // highest value, so a preset of 10000 is outside the range.
    return std::make_unique<CConfigDialogFrame>(
        "%TM", 31, std::vector<CConfigAttribute>{{".TYP", 0, 2}, {".TB", 0, 4}, {".SP", 0, 9999}, {".ADJ", 0, 1}});
}

// The braces give the base the controls it handles for every such dialog, in the order instance,
// symbol, previous, next.
CTimerDlg::CTimerDlg()
    : CConfigDialog(timerTemplate, makeFrame(),
                    {IDC_TIMER_INSTANCE, IDC_TIMER_SYMBOL, IDC_TIMER_PREVIOUS, IDC_TIMER_NEXT})
{
    bindRadio(IDC_TIMER_TON, TYP, 0);
    bindRadio(IDC_TIMER_TOF, TYP, 1);
    bindRadio(IDC_TIMER_TP, TYP, 2);
    // The stored time base does not follow the screen order: 10 ms is 0 and 1 min is 3, while 1 ms
    // is shown first but stored as 4. The value passed here is what links a button to the
    // attribute, not its place in the template.
    bindRadio(IDC_TIMER_10MS, TB, 0);
    bindRadio(IDC_TIMER_100MS, TB, 1);
    bindRadio(IDC_TIMER_1S, TB, 2);
    bindRadio(IDC_TIMER_1MIN, TB, 3);
    bindRadio(IDC_TIMER_1MS, TB, 4);
    bindNumber(IDC_TIMER_PRESET, SP);
    bindRadio(IDC_TIMER_ADJUST_NO, ADJ, 0);
    bindRadio(IDC_TIMER_ADJUST_YES, ADJ, 1);
}

void CTimerDlg::instanceShown(int instance)
{
    // Only the first two timers count in milliseconds.
    if (CWnd* w = GetDlgItem(IDC_TIMER_1MS)) w->EnableWindow(instance == 0 || instance == 1);
}

bool CTimerDlg::open(const CConfigDialogRequest& request)
{
    // The dialog lives only for this call; its result is what run returns.
    CTimerDlg dialog;
    return dialog.run(request);
}
