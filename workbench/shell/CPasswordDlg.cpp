/*
 * Builds the password dialog and lets the session compare the typed text. The owner sets session
 * and the application's password before the dialog runs; without a session no entry is accepted.
 */
#include "workbench/shell/CPasswordDlg.h"

#include <string>

#include "common/vqStatus.h"
#include "platform/ui/Controls.h"
#include "workbench/shell/CSessionManager.h"

namespace {

const DlgTemplate passwordTemplate = {
    IDD_PASSWORD,
    "Sécurité",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    160,
    62,
    {
        {-1, CtlKind::Static, "Saisir &mot de passe:", 10, 10, 140, 10},
        {IDC_PASSWORD_EDIT, CtlKind::Edit, "", 10, 22, 140, 12, ES_PASSWORD | ES_UPPERCASE | ES_AUTOHSCROLL},
        {IDOK, CtlKind::DefButton, "&OK", 30, 42, 45, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 85, 42, 45, 14},
    },
};

}  // namespace

CPasswordDlg::CPasswordDlg() : CDialog(passwordTemplate) {}

void CPasswordDlg::setApplicationPassword(const char* text)
{
    int i = 0;
    // Stops at 8 characters, so the terminator lands at index 8 at most, the last of the 9 bytes:
    // "ABCDEFGHIJ" is kept as "ABCDEFGH".
    for (; i < 8 && text[i]; ++i) applicationPassword_[i] = text[i];
    applicationPassword_[i] = '\0';
}

BOOL CPasswordDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

void CPasswordDlg::OnOK()
{
    CEdit* box = edit(IDC_PASSWORD_EDIT);
    const std::string typed = box ? box->GetWindowText() : std::string();
    if (session) {
        // Stored before the comparison, because isPasswordEqual is given only the application's
        // password.
        session->setPassword(typed.c_str());
        if (session->isPasswordEqual(applicationPassword_)) {
            session->updateTitle(session->currentIndex);
            EndDialog(IDOK);
            return;
        }
    }
    vqStatus(2350).show(0);
    if (box) GotoDlgCtrl(box);
}

void CPasswordDlg::OnCancel()
{
    if (session) session->setPassword("");
    EndDialog(IDCANCEL);
}
