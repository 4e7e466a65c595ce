/*
 * Shows the %PLS/%PWM dialog and links its controls to a CPlsPwmFrame, which holds the values and
 * the rules. A type click makes the frame load another set of values, so the whole dialog is shown
 * again; a base click changes just what is enabled. Preset text is checked by the frame at each
 * change. Before the values are accepted, readFields tests the preset once more against the base
 * now checked.
 */
#include "workbench/config/CConfigPulseDlg.h"

namespace {

using F = CPlsPwmFrame;
constexpr DWORD first = WS_GROUP | WS_TABSTOP;

// The radios for base, adjust and counting and the preset field start disabled; enableForType
// turns on those the type uses. The symbol field is read-only as it shows a value of the object.
// WS_DISABLED has to be combined with first where a group begins.
const DlgTemplate pulseTemplate = {
    IDD_CONFIG_PLSPWM,
    "%PLS/%PWM",
    WS_POPUP | WS_CAPTION,
    232,
    150,
    {
        {1084, CtlKind::GroupBox, "%&PLS/%PWM configuré", 8, 8, 104, 52},
        {IDC_PULSE_NONE, CtlKind::Radio, "Non configuré", 16, 20, 88, 10, first},
        {IDC_PULSE_PWM, CtlKind::Radio, "%PWM configuré", 16, 32, 88, 10},
        {IDC_PULSE_PLS, CtlKind::Radio, "%PLS configuré", 16, 44, 88, 10},
        {1031, CtlKind::GroupBox, "&Base de temps", 120, 8, 104, 52},
        {IDC_PULSE_TENTH_MS, CtlKind::Radio, ".1 ms", 128, 20, 60, 10, first | WS_DISABLED},
        {IDC_PULSE_10MS, CtlKind::Radio, "10 ms", 128, 32, 60, 10, WS_DISABLED},
        {IDC_PULSE_1S, CtlKind::Radio, "1 s", 128, 44, 60, 10, WS_DISABLED},
        {-1, CtlKind::Static, "Pré&sélection:", 8, 68, 56, 10},
        {IDC_PULSE_PRESET, CtlKind::Edit, "", 66, 66, 46, 12, WS_TABSTOP | WS_DISABLED},
        {-1, CtlKind::Static, "Sortie:", 120, 68, 30, 10},
        {-1, CtlKind::Static, "%Q0.0", 152, 68, 40, 10},
        {1363, CtlKind::GroupBox, "&Réglage", 8, 84, 104, 40},
        {IDC_PULSE_ADJUST_YES, CtlKind::Radio, "Oui", 16, 96, 40, 10, first | WS_DISABLED},
        {IDC_PULSE_ADJUST_NO, CtlKind::Radio, "Non", 16, 108, 40, 10, WS_DISABLED},
        {1087, CtlKind::GroupBox, "&Comptage %PLS", 120, 84, 104, 40},
        {IDC_PULSE_COUNT_I00, CtlKind::Radio, "%I0.0", 128, 96, 40, 10, first | WS_DISABLED},
        {IDC_PULSE_COUNT_NO, CtlKind::Radio, "Non", 128, 108, 40, 10, WS_DISABLED},
        {-1, CtlKind::Static, "Symbole:", 8, 132, 36, 10},
        {IDC_PULSE_SYMBOL, CtlKind::Edit, "", 46, 130, 66, 12, ES_READONLY},
        {IDOK, CtlKind::DefButton, "&OK", 120, 130, 50, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 174, 130, 50, 14, WS_TABSTOP},
    },
};

// Must follow pulseTemplate, which has to be initialised before it is registered.
const ui::DialogTemplateRegistration registration(pulseTemplate);

}  // namespace

CPlsPwmDlg::CPlsPwmDlg() : CConfigDialog(pulseTemplate, std::make_unique<F>(), {})
{
    const struct {
        int id;
        long type;
    } types[] = {{IDC_PULSE_NONE, F::typeNone}, {IDC_PULSE_PWM, F::typePwm}, {IDC_PULSE_PLS, F::typePls}};
    for (const auto& t : types) {
        bindRadio(t.id, F::TYPE, t.type);
        const long type = t.type;
        // type is copied into the handler since the loop variable is gone when a click arrives.
        // The values are loaded for the new type before showValues displays them.
        OnCommandId(t.id, [this, type] {
            if (filling()) return;
            pulse().chooseType(type);
            showValues();
        });
    }
    const struct {
        int id;
        long base;
    } bases[] = {{IDC_PULSE_TENTH_MS, F::baseTenthMs}, {IDC_PULSE_10MS, F::base10ms}, {IDC_PULSE_1S, F::base1s}};
    for (const auto& b : bases) {
        bindRadio(b.id, F::BASE, b.base);
        const long base = b.base;
        OnCommandId(b.id, [this, base] {
            if (filling()) return;
            pulse().chooseBase(base);
            // The values need no reload here, but the counting buttons depend on the base: with
            // %PLS they are enabled at .1 ms and disabled at 10 ms or 1 s.
            enableForType();
        });
    }
    bindRadio(IDC_PULSE_ADJUST_YES, F::ADJUST, 1);
    bindRadio(IDC_PULSE_ADJUST_NO, F::ADJUST, 0);
    // Choosing %I0.0 is the Yes of the counting loop, stored as 1.
    bindRadio(IDC_PULSE_COUNT_I00, F::LOOP, 1);
    bindRadio(IDC_PULSE_COUNT_NO, F::LOOP, 0);
    OnNotify(IDC_PULSE_PRESET, EN_CHANGE, [this] {
        // Text set by the dialog itself raises EN_CHANGE as well and must not be checked as
        // typing.
        if (filling()) return;
        CEdit* field = edit(IDC_PULSE_PRESET);
        const std::string text = field->GetWindowText();
        const std::string shown = pulse().presetChanged(text);
        // The field is rewritten only if the frame answered with other text, so accepted typing
        // keeps its caret.
        if (shown != text) resetField(IDC_PULSE_PRESET, shown);
    });
}

// Applies the frame's enabling to the controls. With %PWM the preset and bases are on while adjust
// and counting are off; with no output configured all four sets are off.
void CPlsPwmDlg::enableForType()
{
    const F::Enabling e = pulse().enabling();
    const long type = pulse().value(F::TYPE);
    // With no type checked the controls stay as they are.
    if (type != F::typeNone && type != F::typePwm && type != F::typePls) return;
    for (int id : {IDC_PULSE_PRESET}) GetDlgItem(id)->EnableWindow(e.preset);
    for (int id : {IDC_PULSE_TENTH_MS, IDC_PULSE_10MS, IDC_PULSE_1S}) GetDlgItem(id)->EnableWindow(e.bases);
    for (int id : {IDC_PULSE_ADJUST_YES, IDC_PULSE_ADJUST_NO}) GetDlgItem(id)->EnableWindow(e.adjust);
    for (int id : {IDC_PULSE_COUNT_I00, IDC_PULSE_COUNT_NO}) GetDlgItem(id)->EnableWindow(e.counting);
}

// The base class goes first, then the symbol and preset, which have no binding, and last the
// enabling, which depends on the type and base just shown.
void CPlsPwmDlg::showValues()
{
    CConfigDialog::showValues();
    setFieldText(IDC_PULSE_SYMBOL, pulse().shownSymbol().charText());
    const long preset = pulse().value(F::PRESET);
    // The blank preset is held as -1 and shown as empty text.
    setFieldText(IDC_PULSE_PRESET, preset < 0 ? "" : std::to_string(preset));
    enableForType();
}

bool CPlsPwmDlg::readFields()
{
    if (pulse().value(F::PRESET) == -1) {
        // The space raises EN_CHANGE; presetChanged refuses it with the range message and answers
        // "0", which the handler puts in the field. False is still returned, so the user sees the
        // 0 before accepting it.
        edit(IDC_PULSE_PRESET)->SetWindowText(" ");
        return false;
    }
    // The base can change after the preset was typed: 300 is valid at 10 ms but too high once .1
    // ms is checked, where the limit is 255. The test at each keystroke cannot catch that.
    if (pulse().presetAcceptable()) return true;
    GotoDlgCtrl(GetDlgItem(IDC_PULSE_PRESET));
    return false;
}

// The dialog and its frame last for this one call; run's result goes back to the caller.
bool CPlsPwmDlg::open(const CConfigDialogRequest& request)
{
    CPlsPwmDlg dialog;
    return dialog.run(request);
}
