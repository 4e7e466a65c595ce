#include "workbench/shell/CMainFrame.h"

#include <cstring>
#include <unistd.h>

#include <QCoreApplication>

#include "common/vqProgressSteps.h"
#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "platform/ui/StatusProgress.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace {

const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_1, ID_INDICATOR_MEMORY, ID_INDICATOR_RUN, ID_INDICATOR_MODE};

}  // namespace

CMainFrame::CMainFrame() : session_(std::make_unique<CSessionManager>())
{
    session = session_.get();
    session->frame = this;
    session->statusBar = &m_wndStatusBar;
    session->monitoring = 0;
    session->path[0] = '\0';
    // The file dialogs start in the folder the program was started in.
    if (!getcwd(session->directory, sizeof session->directory)) session->directory[0] = '\0';

    // The editor commands whose windows exist open them; the others stay disabled
    // until their window is written (a command without a handler is unavailable).
    if (CSessionManager::liveValueManager) CSessionManager::liveValueManager->setChangedFlag(&liveValuesChanged);
    registerCommands();
    OnCommandId(ID_LIST_EDITOR, [this] { openListEditor(); });
    OnUpdateCommandUI(ID_LIST_EDITOR, [this](CCmdUI* ui) {
        ui->Enable(session->openCount != 0 && !session->monitoring && !listEditorOpen && !rungFrame);
    });
    OnCommandId(ID_LADDER_EDITOR, [this] { openLadderEditor(); });
    OnUpdateCommandUI(ID_LADDER_EDITOR, [this](CCmdUI* ui) {
        ui->Enable(session->openCount != 0 && !session->monitoring && !ladderViewOpen && !rungFrame);
    });
}

CMainFrame::~CMainFrame()
{
    releaseProgressBars();
    // The modules' data in the frame goes before the session that its tables use.
    shell::releaseModuleData(*this, true);
    if (CSessionManager::liveValueManager) CSessionManager::liveValueManager->forgetChangedFlag(&liveValuesChanged);
}

BOOL CMainFrame::PreCreateWindow(DWORD& style)
{
    // The session writes the title itself.
    style &= ~static_cast<DWORD>(FWS_ADDTOTITLE);
    return TRUE;
}

int CMainFrame::OnCreate()
{
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE, AFX_IDW_STATUS_BAR)) return -1;
    if (!m_wndStatusBar.SetIndicators(indicators, static_cast<int>(sizeof indicators / sizeof indicators[0])))
        return -1;
    session->updateTitle(-1);
    session->setModePane(3);
    createProgressBars();
    timerId = SetTimer(MAINFRAME_POLL_TIMER, MAINFRAME_POLL_PERIOD);
    return timerId ? 0 : -1;
}

namespace {

// The bars stand in the message pane after its text, over half of the width left.
constexpr int kProgressPane = 0;
constexpr int kProgressSize = 50;
// A whole image is 69 segments: two units each fill the load bar, whose run to its end
// (130) is then never waited for.
constexpr int kTransferUnits = 138;
constexpr int kOpenUnits = 500;

std::unique_ptr<ui::StatusProgressBar> makeBar(CStatusBar& bar, int units, int step)
{
    auto b = std::make_unique<ui::StatusProgressBar>(&bar, kProgressPane, kProgressSize);
    b->SetRange(0, units);
    b->SetStep(step);
    return b;
}

}  // namespace

void CMainFrame::createProgressBars()
{
    transferBar_ = makeBar(m_wndStatusBar, kTransferUnits, 2);
    openBar_ = makeBar(m_wndStatusBar, kOpenUnits, 5);
    eepromBar_ = makeBar(m_wndStatusBar, kOpenUnits, 1);
    // No wait in these steps: registered for good, so that every transfer, comparison and
    // opening keeps the windows painted.
    SetProgressBar(transferBar_.get(), ProgressLoad);
    SetProgressBar(transferBar_.get(), ProgressCompare);
    SetProgressBar(openBar_.get(), ProgressOpenComm);
}

void CMainFrame::releaseProgressBars()
{
    if (!transferBar_) return;
    // At their ends, so that taking them away waits for nothing.
    transferBar_->SetPos(kTransferUnits);
    openBar_->SetPos(kOpenUnits);
    SetProgressBar(nullptr, ProgressLoad);
    SetProgressBar(nullptr, ProgressCompare);
    SetProgressBar(nullptr, ProgressOpenComm);
    transferBar_.reset();
    openBar_.reset();
    eepromBar_.reset();
}

CMainFrame::EepromProgress::EepromProgress(CMainFrame* frame) : frame_(frame && frame->eepromBar_ ? frame : nullptr)
{
    if (frame_) SetProgressBar(frame_->eepromBar_.get(), ProgressEeprom);
}

CMainFrame::EepromProgress::~EepromProgress()
{
    if (!frame_) return;
    // The bar runs to its end, then goes.
    SetProgressBar(nullptr, ProgressEeprom);
    frame_->eepromBar_->Clear();
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    if (id == timerId) session->pollPlcState();
    CMDIFrameWnd::OnTimer(id);
}

void CMainFrame::OnClose()
{
    session->pendingAction = 1;
    session->closeApplication();
    if (session->openCount != 0) return;  // the user kept the application
    KillTimer(timerId);
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy()
{
    releaseProgressBars();
    // The editor windows go before the session whose application and live values they use.
    const auto open = children();
    for (CMDIChildWnd* child : open)
        if (child && child->IsWindow()) child->DestroyWindow();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        // Once this window is gone: quitting closes every window still shown, and would close
        // this one a second time while it is being destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::PostNcDestroy() { delete this; }

CDocument* CMainFrame::openEditor(const char* docName, long titleMessage, bool* openFlag)
{
    editorApplication = session->currentApplication();
    CWinApp* app = AfxGetApp();
    if (!app) return nullptr;
    for (const auto& t : app->templates()) {
        std::string name;
        t->GetDocString(name, CDocTemplate::docName);
        if (name != docName) continue;
        CDocument* doc = t->OpenDocumentFile(nullptr);
        if (!doc) return nullptr;
        vqStatus title(titleMessage);
        doc->SetTitle(title.error(0));
        if (openFlag) *openFlag = true;
        return doc;
    }
    return nullptr;
}

void CMainFrame::openListEditor()
{
    if (!openEditor("List", 5153, &listEditorOpen)) return;
    session->profile().setInteger("EditWithList", 1);
}

void CMainFrame::openLadderEditor()
{
    if (!openEditor("Ladder", 5161, &ladderViewOpen)) return;
    session->profile().setInteger("EditWithList", 0);
}

void CMainFrame::openDefaultEditor()
{
    if (session->profile().getInteger("AutoOpenEditor", 1) == 0) return;
    if (session->profile().getInteger("EditWithList", 1) != 0) openListEditor();
    else openLadderEditor();
}

void CMainFrame::notifyEditors(WPARAM code, LPARAM extra)
{
    if (listFrame) listFrame->SendMessage(WM_SESSION_NOTIFY, code, extra);
    if (ladderFrame) ladderFrame->SendMessage(WM_SESSION_NOTIFY, code, extra);
}
