// CMainFrame: the one top-level window, an MDI frame with menu 128, its
// accelerators and five status-bar panes. It owns the session, drives its
// state poll, opens the editor windows through their document templates and
// keeps which of them are open. Other windows read and write the fields below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/vqStatus.h"
#include "platform/ui/DocView.h"

class CSessionManager;
class CXrefTable;
namespace ui {
class StatusProgressBar;
}
class CDocument;
class vqApplication;

// Cross-reference criteria kept for the cross-reference window and the print job;
// their fields belong to the cross-reference window, all zero at start.
struct CXrefOptions;

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(DWORD& style) override;

    // The editor commands' operation: opens the template whose document name is
    // docName and titles the document with message titleMessage; null when none.
    CDocument* openEditor(const char* docName, long titleMessage, bool* openFlag);
    void openListEditor();
    void openLadderEditor();
    // After a new or opened application: the editor the settings name.
    void openDefaultEditor();
    // Sends WM_SESSION_NOTIFY (code, extra) to the registered list and ladder frames.
    void notifyEditors(WPARAM code, LPARAM extra = 0);
    // Notifies the editors that the program changed and brings the errors window forward.
    void refreshEditors();

    // Menu 128's commands.
    void OnFileNew();
    void OnFileOpen();
    void OnValidateProgram();
    void OnConnect();
    void OnDisconnect();
    void OnPcToPlc();
    void OnPlcToPc();
    void OnEepromToPlc();
    void OnSupervisionLevel();
    // 1 run, 2 stop, any other init; opens communication around it when it is closed.
    void plcCommand(int which);

    // The EEPROM bar registered while it lives, around an EEPROM backup: its steps wait
    // 100 ms, which every other request would pay for.
    class EepromProgress {
    public:
        explicit EepromProgress(CMainFrame* frame);
        ~EepromProgress();
        EepromProgress(const EepromProgress&) = delete;
        EepromProgress& operator=(const EepromProgress&) = delete;

    private:
        CMainFrame* frame_;
    };

    CSessionManager* session;
    vqApplication* editorApplication = nullptr;
    bool listEditorOpen = false;
    bool ladderViewOpen = false;
    bool rungEditorOpen = false;
    bool dataEditorOpen = false;
    bool symbolEditorOpen = false;
    bool configEditorOpen = false;
    bool crossRefOpen = false;
    bool errorsOpen = false;
    bool configWindowMarker = false;
    CMDIChildWnd* listFrame = nullptr;
    CMDIChildWnd* ladderFrame = nullptr;
    CMDIChildWnd* rungFrame = nullptr;
    CMDIChildWnd* errorsFrame = nullptr;
    CMDIChildWnd* configFrame = nullptr;
    CMDIChildWnd* symbolFrame = nullptr;
    CMDIChildWnd* dataFrame = nullptr;
    CMDIChildWnd* crossRefFrame = nullptr;
    std::int32_t liveValuesChanged = 0;
    std::int32_t rungPaletteElement = 2;
    CXrefTable* crossRefTable = nullptr;
    CXrefOptions* crossRefCriteria = nullptr;
    CStatusBar m_wndStatusBar;
    UINT_PTR timerId = 0;

protected:
    int OnCreate() override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;

private:
    void registerCommands();
    // Validated and built before a transfer; false ends the command (the reason was shown).
    bool makeProgramReady(bool forConnect);
    // Opens communication when it is closed (commOpenedHere) and checks the controller.
    vqStatus openCommunicationHere();
    void closeCommunicationHere();
    vqStatus prepareController();
    // The status bar's progress of loading, comparing and opening communication, registered
    // while the frame stands; the EEPROM bar is registered by EepromProgress only.
    void createProgressBars();
    void releaseProgressBars();
    std::unique_ptr<CSessionManager> session_;
    std::unique_ptr<ui::StatusProgressBar> transferBar_;
    std::unique_ptr<ui::StatusProgressBar> openBar_;
    std::unique_ptr<ui::StatusProgressBar> eepromBar_;
};
