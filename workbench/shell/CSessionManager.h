// CSessionManager: the session with the open application and the controller.
// It owns the PLC object, the settings profile, the table list and the
// clipboard, keeps the one open application, asks the save question when it is
// left, writes the title with the access level and the status-bar panes, and
// holds the session password that the editors' change gate checks.
#pragma once

#include <memory>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "common/vqTableList.h"
#include "platform/ui/MessageBox.h"

class CAnimationManager;
class CMainFrame;
struct CPrintOptions;
class CStatusBar;
class vqApplication;
class vqClipBoard;
class vqPlc;
class vqPrintManager;
class vqUserProfile;

class CSessionManager {
public:
    CSessionManager();
    ~CSessionManager();
    CSessionManager(const CSessionManager&) = delete;
    CSessionManager& operator=(const CSessionManager&) = delete;

    // The application slot. With none open, currentApplication is null.
    vqApplication* currentApplication() const { return slot_.get(); }
    // A new, empty application open afterwards. When failure is given the
    // reason goes there instead of to the user.
    bool newApplication(vqStatus* failure = nullptr);
    bool allocateSlot();
    bool createApplication();
    void addApplication();
    int releaseApplication();

    // Leaves the open application (asking to save it when modified) and runs the
    // pending action; every way out leaves the pending action at 0.
    void closeApplication();
    void runPendingAction();
    // Releases the application when the running operation made it (appMadeHere).
    void releaseMadeHere();
    void clearPendingAction() { pendingAction = 0; }
    void saveApplication();
    void saveApplicationAs();
    // Writes the project file, or the binary image when the extension is ".app"
    // (any case); 1 only for a project file written.
    unsigned char writeApplicationFile(const char* fileName);

    // Index -1: the current application. With none open the title is "MZ4-62".
    void updateTitle(int index);
    // 0 administrator, 1 operator, 98 no password, 99 unreadable.
    vqStatus getAccessLevel(int& level);
    // The gate before a change of the application or the controller; question 0 asks nothing.
    vqStatus checkPassword(long questionNumber);
    int isPasswordEqual(const char* text) const;
    void setPassword(const char* text);

    int closeEditorWindows();

    // The connect workflow: 0 when it has finished (whatever came of it), 1 when the user
    // chose PLC to PC while the application holds unsaved changes (communication still open).
    int connect();
    void connectOnline();
    void connectForMonitoring();
    void startMonitoring();
    // Disconnects the application and closes communication; the mode goes back to offline.
    void disconnect();
    // The question after a failed poll: OK disconnects, Cancel retries at the next tick.
    void pollFailed(vqStatus status);

    // PC to PLC; code 7015 means the user cancelled.
    vqStatus downloadToPlc(unsigned char offerProtection);
    // PLC to PC into the open application, or into a new one (appMadeHere) when none is open.
    vqStatus uploadFromPlc();
    void runPlc(vqPlc& plc);
    void stopPlc(vqPlc& plc);
    void initPlc(vqPlc& plc);

    void showMessage(long number);
    void showStatus(const vqStatus& status);
    void clearMessage();
    void setModePane(int mode);
    void setRunPane(int state);
    void setMemoryPane(int shown, int value);

    // The once-a-second state poll; it acts only in online and monitor mode and
    // never re-enters itself (the guards are program-wide).
    void pollPlcState();
    int pollCount() const { return polls_; }
    static int pollEnabled;
    static int pollBusy;
    // The program's single live-value manager, made by the first session.
    static CAnimationManager* liveValueManager;

    vqUserProfile& profile() { return *profile_; }
    vqPlc& plc() { return *plc_; }
    vqTableList& tableList() { return tableList_; }
    vqClipBoard& clipboard() { return *clipboard_; }
    // The print profile of an application without a file name: in the per-user
    // work folder, so that no file of the user's is ever taken for it.
    const std::string& defaultPrintProfile() const { return defaultPrintProfile_; }
    // The one print manager of every print job, set up from the settings when the session
    // starts, and the print choices, which last until the program ends.
    vqPrintManager& printManager() { return *printManager_; }
    CPrintOptions& printOptions() { return *printOptions_; }
    // The application's print profile: its file with "prt" for the last three characters, the
    // work folder's DEFAULT.prt for an application without a file.
    std::string printProfilePath() const;

    int openCount = 0;
    int currentIndex = -1;
    int connectedIndex = -1;
    int pendingAction = 0;
    int lastAccessLevel = -1;
    unsigned char appMadeHere = 0;
    unsigned char commOpenedHere = 0;
    unsigned char newAppForConnect = 0;
    unsigned char monitoring = 0;
    CMainFrame* frame = nullptr;
    CStatusBar* statusBar = nullptr;
    OPENFILENAME fileDialog;
    // The title of every file dialog: the program's string 5051, not the message of that number.
    static std::string fileDialogTitle();
    char path[260] = {};
    char directory[260] = {};
    int modePane = 0, runPane = 0, memoryShown = 0, memoryValue = 0;
    int returnRung = 0;
    unsigned char deleteReturnRung = 0;

private:
    friend class CPasswordDlg;
    void setPane(int pane, const char* text);
    // Pane 0's text, painted at once.
    void showNow(const char* text);
    void dropCrossReferences();
    vqStatus readApplicationPassword(char* buffer);
    void notifyEditors(unsigned code, long extra);
    void notifyListEditor(unsigned code);
    // Closes communication, showing a failure of the close.
    void closeCommunication();
    // The end of a connection that was not made: local application, communication closed.
    void abandonConnection();

    std::unique_ptr<vqApplication> slot_;
    std::unique_ptr<vqUserProfile> profile_;
    CODE4St context_;
    vqTableList tableList_{context_, 6};
    std::unique_ptr<vqClipBoard> clipboard_;
    std::unique_ptr<vqPlc> plc_;
    bool ownsLiveValues_ = false;
    char password_[9] = {};
    std::string defaultPrintProfile_;
    std::unique_ptr<vqPrintManager> printManager_;
    std::unique_ptr<CPrintOptions> printOptions_;
    vqString runTexts_[3];
    vqString modeTexts_[5];
    vqString memoryText_;
    int polls_ = 0;
};
