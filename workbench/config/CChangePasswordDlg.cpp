/*
 * Changes the password of the open application from a modal dialog. changePassword first reads the
 * password in force through the controller, inside a configuration transaction that it cancels at
 * once, then hands it with the session to the dialog. On OK the dialog passes the three typed
 * texts to a CChangePassword, whose outcome closes the dialog or names the field that gets the
 * focus. The command handler and its enabling are bound to the session pointer that the frame
 * holds when the command is added.
 */
#include "workbench/config/CChangePasswordDlg.h"

#include <memory>
#include <string>

#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"
#include "workbench/config/CChangePassword.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"

namespace {

const DlgTemplate changePasswordTemplate = {
    IDD_CHANGE_PASSWORD,
    "Changer mot de passe",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    200,
    92,
    {
        {-1, CtlKind::Static, "Saisir ancien &mot de passe:", 8, 10, 110, 10},
        {IDC_CHANGE_PASSWORD_OLD, CtlKind::Edit, "", 120, 8, 72, 12, ES_PASSWORD | ES_UPPERCASE | ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "Saisir &nouveau mot de passe:", 8, 28, 110, 10},
        {IDC_CHANGE_PASSWORD_NEW, CtlKind::Edit, "", 120, 26, 72, 12, ES_PASSWORD | ES_UPPERCASE | ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "&Confirmer nouveau mot passe:", 8, 46, 110, 10},
        {IDC_CHANGE_PASSWORD_CONFIRM, CtlKind::Edit, "", 120, 44, 72, 12, ES_PASSWORD | ES_UPPERCASE | ES_AUTOHSCROLL},
        {IDOK, CtlKind::DefButton, "&OK", 46, 70, 50, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 104, 70, 50, 14},
    },
};

const ui::DialogTemplateRegistration registration(changePasswordTemplate);

// Gives the password checks a CPasswordSession view of the real session; it holds a reference, so
// the session must outlive it.
class SessionPassword : public CPasswordSession {
public:
    explicit SessionPassword(CSessionManager& session) : session_(session) {}
    void setPassword(const char* text) override { session_.setPassword(text); }
    void updateTitle() override { session_.updateTitle(-1); }

private:
    CSessionManager& session_;
};

}  // namespace

CChangePasswordDlg::CChangePasswordDlg() : CDialog(changePasswordTemplate) {}

void CChangePasswordDlg::setCurrentPassword(const char* text)
{
    // A null text gives an empty password; a longer one is cut at 8 characters, so the terminator
    // lands at index 8 at most.
    int i = 0;
    for (; text && i < 8 && text[i]; ++i) current_[i] = text[i];
    current_[i] = '\0';
}

void CChangePasswordDlg::OnOK()
{
    auto text = [this](int id) {
        CWnd* w = GetDlgItem(id);
        return w ? w->GetWindowText() : std::string();
    };
    // Both are declared outside the block so that the wait cursor has ended before the dialog
    // closes or moves the focus.
    CChangePassword::Outcome outcome;
    CChangePassword::Field focus;
    {
        CWaitCursor wait;
        // Declared before change, which gets the bare pointer, so the adapter is destroyed after
        // it.
        std::unique_ptr<SessionPassword> adapter = session ? std::make_unique<SessionPassword>(*session) : nullptr;
        CChangePassword change(session ? session->currentApplication() : nullptr, adapter.get(), current_);
        outcome =
            change.ok(text(IDC_CHANGE_PASSWORD_OLD), text(IDC_CHANGE_PASSWORD_NEW), text(IDC_CHANGE_PASSWORD_CONFIRM));
        focus = change.focus();
    }
    if (outcome == CChangePassword::Outcome::Close) {
        EndDialog(IDOK);
        return;
    }
    // An id of 0 leaves the focus where it is.
    const int id = focus == CChangePassword::Field::Old   ? IDC_CHANGE_PASSWORD_OLD
                   : focus == CChangePassword::Field::New ? IDC_CHANGE_PASSWORD_NEW
                                                          : 0;
    if (CWnd* w = id ? GetDlgItem(id) : nullptr) GotoDlgCtrl(w);
}

namespace config {

void changePassword(CSessionManager& session)
{
    vqApplication* application = session.currentApplication();
    vqPLCObjectList* objects = application ? application->GetObjList() : nullptr;
    if (!objects) return;
    char current[9] = {};
    vqStatus st;
    {
        CWaitCursor wait;
        st = objects->startConfigTransaction();
        if (st) {
            st = session.plc().AppPassword(current);
            // Nothing was changed: the transaction only gave the password.
            vqStatus cancelled = objects->cancelConfigTransaction();
            // The first failure is the one reported: a failed cancel counts only when the password
            // was read.
            if (st) st = cancelled;
        }
    }
    if (!st) {
        st.show(vqStatus::last);
        st.flush();
        return;
    }
    CChangePasswordDlg dialog;
    dialog.setCurrentPassword(current);
    // OnOK reads session, so it has to be set before DoModal.
    dialog.session = &session;
    dialog.DoModal();
}

void addChangePasswordCommand(CMainFrame& frame)
{
    CSessionManager* session = frame.session;
    frame.OnCommandId(ID_CHANGE_PASSWORD, [session] { changePassword(*session); });
    frame.OnUpdateCommandUI(ID_CHANGE_PASSWORD,
                            [session](CCmdUI* ui) { ui->Enable(session->openCount != 0 && !session->monitoring); });
}

}  // namespace config
