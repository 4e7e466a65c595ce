// CPasswordDlg: dialog 193, the application password. OK stores what was
// typed as the session password and ends only when it matches the
// application's; Cancel clears the session password.
#pragma once

#include "platform/ui/CDialog.h"

class CSessionManager;

enum : UINT { IDD_PASSWORD = 193, IDC_PASSWORD_EDIT = 1431 };

class CPasswordDlg : public CDialog {
public:
    CPasswordDlg();
    // The application's password, at most 8 characters.
    void setApplicationPassword(const char* text);

    CSessionManager* session = nullptr;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    char applicationPassword_[9] = {};
};
