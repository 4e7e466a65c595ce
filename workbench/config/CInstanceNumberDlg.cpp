/*
 * Runs the two small modal dialogs that ask for the number of a step counter or a bit shift
 * register. Both use one template layout and one class, and differ only in dialog id and wording.
 * Each edit of the field goes through numberEdited to CInstanceNumber, which decides on the number
 * and on the text to show. askInstanceNumber picks the dialog for the kind and copies the result
 * out after OK.
 */
#include "workbench/config/CInstanceNumberDlg.h"

#include <string>

#include "platform/ui/Controls.h"

namespace {

// Both dialogs get the same control ids, which is what lets CInstanceNumberDlg serve either of
// them.
DlgTemplate numberTemplate(int id, const char* caption, const char* label)
{
    return DlgTemplate{
        id,
        caption,
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        170,
        52,
        {
            {-1, CtlKind::Static, label, 8, 10, 96, 10},
            {IDC_INSTANCE_NUMBER, CtlKind::Edit, "", 106, 8, 24, 12, ES_NUMBER},
            {IDOK, CtlKind::DefButton, "&OK", 30, 30, 50, 14},
            {IDCANCEL, CtlKind::Button, "&Annuler", 90, 30, 50, 14},
        },
    };
}

const DlgTemplate stepCounterTemplate = numberTemplate(IDD_STEP_COUNTER, "Compteur pas à pas", "&Compteur pas à pas:");
const DlgTemplate shiftRegisterTemplate =
    numberTemplate(IDD_SHIFT_REGISTER, "Registre à décalage bit", "&Registre à décalage bit :");
// The registrations stand after the templates because statics of one source file are initialised
// in order; each template is complete when it is registered.
const ui::DialogTemplateRegistration stepCounterRegistration(stepCounterTemplate);
const ui::DialogTemplateRegistration shiftRegisterRegistration(shiftRegisterTemplate);

}  // namespace

CInstanceNumberDlg::CInstanceNumberDlg(const DlgTemplate& t, int number) : CDialog(t), number_(number)
{
    OnNotify(IDC_INSTANCE_NUMBER, EN_CHANGE, [this] { numberEdited(); });
}

BOOL CInstanceNumberDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Setting the text can raise EN_CHANGE just as typing does. The flag makes numberEdited ignore
    // it; otherwise a starting number above 7 would bring up message 1750 and turn into 0 as the
    // dialog opens.
    filling_ = true;
    SetDlgItemText(IDC_INSTANCE_NUMBER, std::to_string(number_.number()).c_str());
    filling_ = false;
    // Opened on the element's own number: nothing is modified yet.
    number_ = CInstanceNumber(number_.number());
    return TRUE;
}

void CInstanceNumberDlg::numberEdited()
{
    if (filling_) return;
    CEdit* field = edit(IDC_INSTANCE_NUMBER);
    if (!field) return;
    const std::string text = field->GetWindowText();
    const std::string shown = number_.changed(text);
    // An accepted text comes back as typed, so the field is left alone while the user writes.
    // After a refusal, "9" for example, "0" comes back: it is written under the flag, so that it
    // is not handled as a new edit, and the field gets the focus again.
    if (shown == text) return;
    filling_ = true;
    field->SetWindowText(shown.c_str());
    filling_ = false;
    GotoDlgCtrl(field);
}

CStepCounterDlg::CStepCounterDlg(int number) : CInstanceNumberDlg(stepCounterTemplate, number) {}

CShiftRegisterDlg::CShiftRegisterDlg(int number) : CInstanceNumberDlg(shiftRegisterTemplate, number) {}

namespace config {

bool askInstanceNumber(InstanceKind kind, int& instance, bool& modified)
{
    // Takes the dialog by reference to the base, so one body serves both kinds without slicing.
    auto run = [&](CInstanceNumberDlg& dialog) {
        if (dialog.DoModal() != IDOK) return false;
        instance = dialog.number();
        modified = dialog.modified();
        return true;
    };
    if (kind == InstanceKind::StepCounter) {
        CStepCounterDlg dialog(instance);
        return run(dialog);
    }
    CShiftRegisterDlg dialog(instance);
    return run(dialog);
}

}  // namespace config
