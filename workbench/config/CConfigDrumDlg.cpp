/*
 * Builds the drum dialog's template while statics are initialized, then moves values between its
 * controls and the CConfigDrumFrame behind them. showValues fills the controls from that frame.
 * The step count goes back to it on each change of the field, through stepCountEdited, because the
 * count decides which step rows are enabled. The boxes and output texts go back in readFields,
 * which ends with the frame's prepareStore and passes on its refusal.
 */
#include "workbench/config/CConfigDrumDlg.h"

#include <string>

#include "platform/ui/Controls.h"

namespace {

constexpr int gridX = 40, gridY = 36, column = 12, row = 12;
// The blocks are stacked, each origin derived from the one above: outputsY is 36 + 8 * 12 + 6 =
// 138, outputRowsY 152, buttonsY 152 + 8 * 14 + 6 = 270, and the dialog height buttonsY + 22 =
// 292. The two factors 8 stand for the step rows and for the output rows of one column, so a
// change of steps or bits must be followed here.
constexpr int outputsY = gridY + 8 * row + 6;
constexpr int outputRowsY = outputsY + 14, outputRow = 14;
constexpr int buttonsY = outputRowsY + 8 * outputRow + 6;

DlgTemplate makeDrumTemplate()
{
    DlgTemplate t;
    t.id = IDD_CONFIG_DRUM;
    t.caption = "PROGRAMMATEURS CYCLIQUES";
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 318;
    t.cy = buttonsY + 22;
    auto add = [&t](int id, CtlKind kind, std::string text, int x, int y, int cx, int cy, DWORD style = 0) {
        t.items.push_back({id, kind, std::move(text), x, y, cx, cy, style});
    };
    add(-1, CtlKind::Static, "P&rog. %DR", 8, 10, 40, 10);
    add(IDC_DRUM_INSTANCE, CtlKind::Edit, "", 50, 8, 20, 12, ES_NUMBER | ES_RIGHT);
    add(-1, CtlKind::Static, "&Nombre de pas:", 80, 10, 56, 10);
    add(IDC_DRUM_STEPS, CtlKind::Edit, "", 138, 8, 20, 12, ES_NUMBER | ES_RIGHT);
    add(-1, CtlKind::Static, "Symbole:", 170, 10, 32, 10);
    add(IDC_DRUM_SYMBOL, CtlKind::Edit, "", 204, 8, 106, 12, ES_READONLY);
    for (int b = 0; b < CConfigDrumFrame::bits; ++b)
        add(-1, CtlKind::Static, std::to_string(b), gridX + column * b, gridY - 10, 11, 9);
    for (int s = 0; s < CConfigDrumFrame::steps; ++s) {
        const int y = gridY + row * s;
        add(-1, CtlKind::Static, "Pas " + std::to_string(s) + ":", 8, y + 1, 30, 10);
        for (int b = 0; b < CConfigDrumFrame::bits; ++b)
            add(CConfigDrumFrame::stepBoxId(s, b), CtlKind::CheckBox, "", gridX + column * b, y, 10, 10, WS_TABSTOP);
    }
    add(-1, CtlKind::Static, "Sorties:", 8, outputsY, 40, 10);
    add(-1, CtlKind::Static, "%Q0.?, ou %Q1.?, ou %M?", 120, outputsY, 120, 10);
    // Bits 0 to 7 fill the left column and bits 8 to 15 the right one: bit 10 stands at x 120 in
    // row 2, y 152 + 28 = 180. The first bit of each column carries a mnemonic.
    for (int b = 0; b < CConfigDrumFrame::bits; ++b) {
        const int x = b < 8 ? 8 : 120;
        const int y = outputRowsY + outputRow * (b % 8);
        const std::string label = b == 0 ? "Bit &0:" : b == 8 ? "Bit &8:" : "Bit " + std::to_string(b) + ":";
        add(-1, CtlKind::Static, label, x, y + 2, 30, 10);
        add(CConfigDrumFrame::outputEditId(b), CtlKind::Edit, "", x + 32, y, 60, 12, ES_UPPERCASE);
    }
    add(IDC_DRUM_PREVIOUS, CtlKind::Button, "&Précédent", 8, buttonsY, 56, 14, WS_TABSTOP);
    add(IDC_DRUM_NEXT, CtlKind::Button, "S&uivant", 68, buttonsY, 56, 14, WS_TABSTOP);
    add(IDOK, CtlKind::DefButton, "&OK", 198, buttonsY, 54, 14, WS_TABSTOP);
    add(IDCANCEL, CtlKind::Button, "&Annuler", 256, buttonsY, 54, 14, WS_TABSTOP);
    return t;
}

// Must stay above registration: statics of one source file are initialized in the order they are
// written, and registration takes the finished template.
const DlgTemplate drumTemplate = makeDrumTemplate();
const ui::DialogTemplateRegistration registration(drumTemplate);

}  // namespace

// The frame object created here is what drum() casts frame() to, so another frame type passed to
// the base would make that cast invalid.
CDrumDlg::CDrumDlg()
    : CConfigDialog(drumTemplate, std::make_unique<CConfigDrumFrame>(),
                    {IDC_DRUM_INSTANCE, IDC_DRUM_SYMBOL, IDC_DRUM_PREVIOUS, IDC_DRUM_NEXT})
{
    OnNotify(IDC_DRUM_STEPS, EN_CHANGE, [this] { stepCountEdited(); });
}

bool CDrumDlg::open(const CConfigDialogRequest& request)
{
    CDrumDlg dialog;
    return dialog.run(request);
}

BOOL CDrumDlg::OnInitDialog()
{
    const BOOL result = CConfigDialog::OnInitDialog();
    // Disabled after the base has initialized the dialog, in addition to the template's
    // ES_READONLY, so the symbol field cannot take the focus either.
    if (CWnd* symbol = GetDlgItem(IDC_DRUM_SYMBOL)) symbol->EnableWindow(FALSE);
    return result;
}

void CDrumDlg::showValues()
{
    CConfigDialog::showValues();
    const CConfigDrumFrame& d = drum();
    // A negative count stands for an empty field and is shown as one, not as a number.
    setFieldText(IDC_DRUM_STEPS, d.stepCount() < 0 ? std::string() : std::to_string(d.stepCount()));
    for (int s = 0; s < CConfigDrumFrame::steps; ++s)
        for (int b = 0; b < CConfigDrumFrame::bits; ++b)
            if (CButton* box = button(CConfigDrumFrame::stepBoxId(s, b))) box->SetCheck(d.isChecked(s, b) ? 1 : 0);
    for (int b = 0; b < CConfigDrumFrame::bits; ++b) setFieldText(CConfigDrumFrame::outputEditId(b), d.outputText(b));
    enableStepRows();
}

void CDrumDlg::stepCountEdited()
{
    // Setting the field's text from code raises EN_CHANGE as typing does; while the dialog fills
    // its fields, such a change must not go back to the frame as an entry.
    if (filling()) return;
    CEdit* field = edit(IDC_DRUM_STEPS);
    if (!field) return;
    const std::string text = field->GetWindowText();
    const std::string shown = drum().stepCountChanged(text);
    // The field is rewritten only when the frame wants another text shown, so an accepted entry is
    // left as typed.
    if (shown != text) resetField(IDC_DRUM_STEPS, shown);
    enableStepRows();
}

// With a step count of 3 the boxes of steps 0 to 2 are enabled and those of steps 3 to 7 disabled.
// It has to run after each change of the count, as the rows do not follow it by themselves.
void CDrumDlg::enableStepRows()
{
    for (int s = 0; s < CConfigDrumFrame::steps; ++s)
        for (int b = 0; b < CConfigDrumFrame::bits; ++b)
            if (CWnd* box = GetDlgItem(CConfigDrumFrame::stepBoxId(s, b))) box->EnableWindow(drum().stepEnabled(s));
}

// The step count is not read here, since stepCountEdited has already handed it over. The boxes and
// output texts must be copied before prepareStore, which judges what the frame holds.
bool CDrumDlg::readFields()
{
    CConfigDrumFrame& d = drum();
    // Every box counts, enabled or not: rows beyond the count are simply not stored.
    for (int s = 0; s < CConfigDrumFrame::steps; ++s)
        for (int b = 0; b < CConfigDrumFrame::bits; ++b)
            if (CButton* box = button(CConfigDrumFrame::stepBoxId(s, b))) d.setChecked(s, b, box->GetCheck() == 1);
    for (int b = 0; b < CConfigDrumFrame::bits; ++b)
        if (CWnd* field = GetDlgItem(CConfigDrumFrame::outputEditId(b))) d.setOutputText(b, field->GetWindowText());
    // Taken before prepareStore, because the count is read again after a refusal and the field is
    // then filled with what the frame holds by that time.
    const bool emptyCount = d.stepCount() == -1;
    if (d.prepareStore()) return true;
    if (emptyCount) {
        resetField(IDC_DRUM_STEPS, std::to_string(d.stepCount()));
        enableStepRows();
    }
    return false;
}
