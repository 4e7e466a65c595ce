// CSessionManager: the session with the open application and the controller.
// This is the part the main frame stands on: the fields it sets and reads, the
// title, the status-bar panes and the close of the application. Applications,
// the PLC object and the state poll join it with the session's own work.
#pragma once

#include <memory>
#include <string>

#include "common/vqString.h"

class CMainFrame;
class CStatusBar;
class vqApplication;
class vqStatus;
class vqUserProfile;

class CSessionManager {
public:
    CSessionManager();
    ~CSessionManager();
    CSessionManager(const CSessionManager&) = delete;
    CSessionManager& operator=(const CSessionManager&) = delete;

    // The application slot. With none open, currentApplication is null.
    vqApplication* currentApplication() const { return nullptr; }

    // Leaves the open application and runs the pending action; with none open
    // the pending action is cleared and nothing else happens.
    void closeApplication();
    void runPendingAction();
    void clearPendingAction() { pendingAction = 0; }

    // Index -1: the current application. With none open the title is "MZ4-62".
    void updateTitle(int index);

    void showMessage(long number);
    void showStatus(const vqStatus& status);
    void clearMessage();
    void setModePane(int mode);
    void setRunPane(int state);
    void setMemoryPane(int shown, int value);

    // The once-a-second state poll; it acts only in online and monitor mode and
    // never re-enters itself.
    void pollPlcState();
    int pollCount() const { return polls_; }

    vqUserProfile& profile() { return *profile_; }

    int openCount = 0;
    int currentIndex = -1;
    int connectedIndex = -1;
    int pendingAction = 0;
    unsigned char appMadeHere = 0;
    unsigned char commOpenedHere = 0;
    unsigned char newAppForConnect = 0;
    unsigned char monitoring = 0;
    CMainFrame* frame = nullptr;
    CStatusBar* statusBar = nullptr;
    char path[260] = {};
    char directory[260] = {};
    int modePane = 0, runPane = 0, memoryShown = 0, memoryValue = 0;
    int returnRung = 0;
    unsigned char deleteReturnRung = 0;

private:
    void setPane(int pane, const char* text);
    std::unique_ptr<vqUserProfile> profile_;
    vqString runTexts_[3];
    vqString modeTexts_[5];
    vqString memoryText_;
    bool polling_ = false;
    int polls_ = 0;
};
