// CSessionConfigAccess: the configuration editor's questions, administrator-level gate and
// title update, given by the session.
#pragma once

#include "workbench/config/CConfigDialogFrame.h"

class CSessionManager;

class CSessionConfigAccess : public CConfigAccess {
public:
    explicit CSessionConfigAccess(CSessionManager& session) : session_(session) {}

    // The window's questions in "Exit Warning" boxes; 3333 as a status question.
    Answer ask(long message, bool yesNoCancel) override;
    vqStatus checkPassword(long questionNumber) override;
    void updateTitle(vqApplication* application) override;

    CSessionManager& session() const { return session_; }

private:
    CSessionManager& session_;
};
