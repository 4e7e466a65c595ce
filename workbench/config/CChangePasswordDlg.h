// CChangePasswordDlg: dialog 191, the application password changed: the old one, the new one and
// its confirmation, all hidden as typed. The main frame's change-password command opens it.
#pragma once

#include "platform/ui/CDialog.h"

class CMainFrame;
class CSessionManager;

enum : int {
    IDD_CHANGE_PASSWORD = 191,
    IDC_CHANGE_PASSWORD_OLD = 1429,
    IDC_CHANGE_PASSWORD_NEW = 1430,
    IDC_CHANGE_PASSWORD_CONFIRM = 1431,
};

class CChangePasswordDlg : public CDialog {
public:
    CChangePasswordDlg();
    // The application's password as the opener read it, at most 8 characters.
    void setCurrentPassword(const char* text);

    CSessionManager* session = nullptr;

protected:
    void OnOK() override;

private:
    char current_[9] = {};
};

namespace config {

// The main frame's change-password command: enabled while an application is open and the session
// is not monitoring; reads the application's password and runs the dialog.
void addChangePasswordCommand(CMainFrame& frame);
void changePassword(CSessionManager& session);

}  // namespace config
