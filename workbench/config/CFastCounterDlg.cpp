/*
 * Puts the fast counter's frame into a window. Radios and number fields are bound to the frame's
 * controls, while the six state boxes are handled here through one table. A change of kind or of
 * the reflex outputs goes into the frame first and then decides which controls are enabled. After
 * a load, showValues fills the window and applies the same enabling, unless the load failed.
 */
#include "workbench/config/CFastCounterDlg.h"

namespace {

using F = CFastCounterFrame;
// For the first radio of a group: it starts the group for the arrow keys and is where the Tab key
// enters it.
constexpr DWORD first = WS_GROUP | WS_TABSTOP;
// Controls that depend on the kind are created disabled, and enableForKind turns on what the kind
// offers. After a failed load they therefore stay off.
constexpr DWORD off = WS_DISABLED;

// The double ampersand in the reflex label shows as a single one, because one alone would mark the
// next character as the access key.
const DlgTemplate counterTemplate = {
    IDD_CONFIG_FASTCOUNTER,
    "COMPTEUR RAPIDE",
    WS_POPUP | WS_CAPTION,
    300,
    214,
    {
        {1172, CtlKind::GroupBox, "&Type compteur rapide", 8, 8, 100, 64},
        {IDC_FC_NONE, CtlKind::Radio, "Aucun", 16, 20, 90, 10, first},
        {IDC_FC_UP, CtlKind::Radio, "Compteur", 16, 32, 90, 10},
        {IDC_FC_FREQUENCY, CtlKind::Radio, "Fréquence", 16, 44, 90, 10},
        {IDC_FC_UPDOWN, CtlKind::Radio, "Compteur/décompteur", 16, 56, 90, 10},
        {-1, CtlKind::Static, "Entrée:", 116, 12, 30, 10},
        {-1, CtlKind::Static, "%I0.0", 150, 12, 30, 10},
        {-1, CtlKind::Static, "Entrée décomptage: %I0.3", 116, 24, 90, 10},
        {1071, CtlKind::GroupBox, "&Lire entrée compteur", 116, 38, 86, 34},
        {IDC_FC_READ_NONE, CtlKind::Radio, "Aucun", 124, 48, 36, 10, first | off},
        {IDC_FC_READ_I04, CtlKind::Radio, "%I0.4", 124, 58, 36, 10, off},
        {-1, CtlKind::Static, "Seuil &zéro:", 208, 12, 44, 10},
        {IDC_FC_THRESHOLD0, CtlKind::Edit, "", 254, 10, 38, 12, WS_TABSTOP | off},
        {-1, CtlKind::Static, "Seuil u&n:", 208, 28, 44, 10},
        {IDC_FC_THRESHOLD1, CtlKind::Edit, "", 254, 26, 38, 12, WS_TABSTOP | off},
        {-1, CtlKind::Static, "Pré&sélection:", 208, 44, 44, 10},
        {IDC_FC_PRESET, CtlKind::Edit, "", 254, 42, 38, 12, WS_TABSTOP | off},
        {1073, CtlKind::GroupBox, "Entrée &présélection", 8, 78, 96, 34},
        {IDC_FC_PRESET_NONE, CtlKind::Radio, "Aucun", 16, 88, 40, 10, first | off},
        {IDC_FC_PRESET_I01, CtlKind::Radio, "%I0.1", 16, 98, 40, 10, off},
        {1121, CtlKind::GroupBox, "&Fréquence max.", 112, 78, 88, 34},
        {IDC_FC_5KHZ, CtlKind::Radio, "5 kHz", 120, 88, 40, 10, first | off},
        {IDC_FC_10KHZ, CtlKind::Radio, "10 kHz", 120, 98, 40, 10, off},
        {1174, CtlKind::GroupBox, "Entrée &validation", 208, 78, 84, 34},
        {IDC_FC_VALID_NONE, CtlKind::Radio, "Aucun", 216, 88, 40, 10, first | off},
        {IDC_FC_VALID_I02, CtlKind::Radio, "%I0.2", 216, 98, 40, 10, off},
        {1363, CtlKind::GroupBox, "&Réglage", 8, 118, 96, 34},
        {IDC_FC_ADJUST_NO, CtlKind::Radio, "Non", 16, 128, 40, 10, first | off},
        {IDC_FC_ADJUST_YES, CtlKind::Radio, "Oui", 16, 138, 40, 10, off},
        {1035, CtlKind::GroupBox, "Sort&ies réflexes", 112, 118, 88, 34},
        {IDC_FC_REFLEX_NONE, CtlKind::Radio, "Aucun", 120, 128, 70, 10, first | off},
        {IDC_FC_REFLEX_Q, CtlKind::Radio, "%Q0.1 && %Q0.2", 120, 138, 70, 10, off},
        {1072, CtlKind::GroupBox, "&Etats %Q0.1-2", 8, 158, 192, 50},
        {-1, CtlKind::Static, "%FC.V", 16, 168, 40, 10},
        {-1, CtlKind::Static, "<S0", 76, 168, 30, 10},
        {-1, CtlKind::Static, ">S0", 116, 168, 30, 10},
        {-1, CtlKind::Static, ">S1", 156, 168, 30, 10},
        {-1, CtlKind::Static, "%Q0.1:", 16, 180, 40, 10},
        {IDC_FC_INF_Q1, CtlKind::CheckBox, "", 78, 180, 12, 10, WS_TABSTOP | off},
        {IDC_FC_MID_Q1, CtlKind::CheckBox, "", 118, 180, 12, 10, WS_TABSTOP | off},
        {IDC_FC_SUP_Q1, CtlKind::CheckBox, "", 158, 180, 12, 10, WS_TABSTOP | off},
        {-1, CtlKind::Static, "%Q0.2:", 16, 192, 40, 10},
        {IDC_FC_INF_Q2, CtlKind::CheckBox, "", 78, 192, 12, 10, WS_TABSTOP | off},
        {IDC_FC_MID_Q2, CtlKind::CheckBox, "", 118, 192, 12, 10, WS_TABSTOP | off},
        {IDC_FC_SUP_Q2, CtlKind::CheckBox, "", 158, 192, 12, 10, WS_TABSTOP | off},
        {-1, CtlKind::Static, "Symbole:", 208, 122, 40, 10},
        {IDC_FC_SYMBOL, CtlKind::Edit, "", 208, 134, 84, 12, off},
        {IDOK, CtlKind::DefButton, "&OK", 238, 172, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 238, 192, 54, 14, WS_TABSTOP},
    },
};

const ui::DialogTemplateRegistration registration(counterTemplate);

// The six boxes by output and then by zone. The constructor, showValues and the enabling all go
// through this table, so a box added here is handled in each of them.
const struct {
    int id;
    F::Control control;
} boxes[] = {
    {IDC_FC_INF_Q1, F::INF1}, {IDC_FC_MID_Q1, F::MID1}, {IDC_FC_SUP_Q1, F::SUP1},
    {IDC_FC_INF_Q2, F::INF2}, {IDC_FC_MID_Q2, F::MID2}, {IDC_FC_SUP_Q2, F::SUP2},
};

}  // namespace

// There is a single fast counter, so no ids are passed for instance, symbol, previous and next.
CFastCounterDlg::CFastCounterDlg() : CConfigDialog(counterTemplate, std::make_unique<F>(), {})
{
    // Each code must be one that the frame's load can give its control, or the stored value would
    // select no radio.
    const struct {
        int id;
        F::Control control;
        long code;
    } radios[] = {
        {IDC_FC_NONE, F::KIND, F::kindNone},
        {IDC_FC_UP, F::KIND, F::kindUp},
        {IDC_FC_FREQUENCY, F::KIND, F::kindFrequency},
        {IDC_FC_UPDOWN, F::KIND, F::kindUpDown},
        {IDC_FC_READ_NONE, F::CAPT, 0},
        {IDC_FC_READ_I04, F::CAPT, 1},
        {IDC_FC_PRESET_NONE, F::PRS, 0},
        {IDC_FC_PRESET_I01, F::PRS, 1},
        {IDC_FC_5KHZ, F::FREQUENCY, 0},
        {IDC_FC_10KHZ, F::FREQUENCY, 1},
        {IDC_FC_VALID_NONE, F::VALIDATION, 0},
        {IDC_FC_VALID_I02, F::VALIDATION, 1},
        {IDC_FC_ADJUST_NO, F::ADJ, 0},
        {IDC_FC_ADJUST_YES, F::ADJ, 1},
        {IDC_FC_REFLEX_NONE, F::RFX, 0},
        {IDC_FC_REFLEX_Q, F::RFX, 1},
    };
    for (const auto& r : radios) {
        bindRadio(r.id, r.control, r.code);
        // The kind and the reflex outputs decide what else is enabled, so they need a handler
        // beyond the binding; the other radios do not.
        if (r.control != F::KIND && r.control != F::RFX) continue;
        // The handler runs long after this table is gone, so it captures copies and not the loop's
        // reference.
        const F::Control control = r.control;
        const long code = r.code;
        OnCommandId(r.id, [this, control, code] {
            if (filling()) return;
            // The choice is stored before the enabling, because enableForKind reads the kind back
            // from the frame.
            counter().choose(control, code);
            if (control == F::KIND) enableForKind();
            else enableStateBoxes();
        });
    }
    bindNumber(IDC_FC_PRESET, F::PRESET);
    bindNumber(IDC_FC_THRESHOLD0, F::SS0);
    bindNumber(IDC_FC_THRESHOLD1, F::SS1);
    // The boxes have no binding, so their clicks are passed to the frame here and showValues sets
    // their marks.
    for (const auto& b : boxes) {
        const int id = b.id;
        const F::Control control = b.control;
        // A click while the dialog is filling is ignored; otherwise the box's mark becomes 1 or 0
        // in the frame.
        OnCommandId(id, [this, id, control] {
            if (!filling()) counter().choose(control, button(id)->GetCheck() == 1 ? 1 : 0);
        });
    }
}

BOOL CFastCounterDlg::OnInitDialog()
{
    // The base runs first because it loads the counter, and the load status is known only after
    // that.
    const BOOL r = CConfigDialog::OnInitDialog();
    // A copy is shown and flushed, since showValues still has to ask the frame for its own status.
    vqStatus st = counter().loadStatus();
    if (!st) {
        st.show(vqStatus::last);
        st.flush();
    }
    return r;
}

void CFastCounterDlg::showValues()
{
    CConfigDialog::showValues();
    // The symbol field was not handed to the base class, so it is filled here.
    setFieldText(IDC_FC_SYMBOL, counter().counterSymbol().charText());
    for (const auto& b : boxes)
        if (CButton* box = button(b.id)) box->SetCheck(counter().value(b.control) == 1 ? 1 : 0);
    // After a failed load the controls stay as the dialog made them.
    if (counter().loadStatus()) enableForKind();
}

// Example: choosing Compteur enables the thresholds, preset input, validation, reflex outputs and
// frequency, and disables the preset, the read input and the adjust radios. Disabled controls keep
// their values in the frame, where newValues leaves out what the kind does not use.
void CFastCounterDlg::enableForKind()
{
    F::Enabling e;
    // With no kind checked, the controls keep the state they are in.
    if (!counter().enabling(e)) return;
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    };
    enable({IDC_FC_PRESET}, e.preset);
    enable({IDC_FC_THRESHOLD0, IDC_FC_THRESHOLD1}, e.thresholds);
    enable({IDC_FC_READ_NONE, IDC_FC_READ_I04}, e.readInput);
    enable({IDC_FC_PRESET_NONE, IDC_FC_PRESET_I01}, e.presetInput);
    enable({IDC_FC_VALID_NONE, IDC_FC_VALID_I02}, e.validation);
    enable({IDC_FC_REFLEX_NONE, IDC_FC_REFLEX_Q}, e.reflex);
    enable({IDC_FC_5KHZ, IDC_FC_10KHZ}, e.frequency);
    enable({IDC_FC_ADJUST_NO, IDC_FC_ADJUST_YES}, e.adjust);
    // The boxes are switched off first and come back only for the two counting kinds, so the
    // frequency meter and no counter leave them off.
    for (const auto& b : boxes) GetDlgItem(b.id)->EnableWindow(FALSE);
    const long kind = counter().value(F::KIND);
    if (kind == F::kindUp || kind == F::kindUpDown) enableStateBoxes();
}

void CFastCounterDlg::enableStateBoxes()
{
    // This asks the radio itself and not the frame, so its mark must already be up to date;
    // showValues has the base set the radios before it gets here.
    const bool on = button(IDC_FC_REFLEX_Q) && button(IDC_FC_REFLEX_Q)->GetCheck() == 1;
    for (const auto& b : boxes) GetDlgItem(b.id)->EnableWindow(on);
}

bool CFastCounterDlg::open(const CConfigDialogRequest& request)
{
    // The dialog and its frame live just for this run; the result tells the caller how it ended.
    CFastCounterDlg dialog;
    return dialog.run(request);
}
