#include "workbench/shell/CSessionManager.h"

#include <cstdio>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "platform/ui/DocView.h"
#include "workbench/shell/CMainFrame.h"

namespace {

vqString messageText(long number)
{
    vqStatus s(number);
    return s.error(0);
}

}  // namespace

CSessionManager::CSessionManager() : profile_(std::make_unique<vqUserProfile>("AppDefaults", "mz462.ini", "PATH"))
{
    for (int i = 0; i < 3; ++i) runTexts_[i] = messageText(7007 + i);
    for (int i = 0; i < 5; ++i) modeTexts_[i] = messageText(7020 + i);
    memoryText_ = messageText(7010);
}

CSessionManager::~CSessionManager() = default;

void CSessionManager::closeApplication()
{
    if (openCount == 0) {
        clearPendingAction();
        return;
    }
    // An open application is left by the session's own close; until it can be
    // opened, nothing is, so the action is dropped as on every way out.
    clearPendingAction();
}

void CSessionManager::runPendingAction() { pendingAction = 0; }

void CSessionManager::updateTitle(int index)
{
    if (!frame) return;
    if (index == -1) index = currentIndex;
    // With no application the title is the product's name.
    frame->SetWindowText("MZ4-62");
}

void CSessionManager::setPane(int pane, const char* text)
{
    if (statusBar) statusBar->SetPaneText(pane, text);
}

void CSessionManager::showMessage(long number) { setPane(0, messageText(number)); }

void CSessionManager::showStatus(const vqStatus& status) { setPane(0, status.error(0)); }

void CSessionManager::clearMessage() { setPane(0, ""); }

void CSessionManager::setModePane(int mode)
{
    if (mode == modePane || mode < 0 || mode > 4) return;
    setPane(4, modeTexts_[mode]);
    modePane = mode;
    if (mode != 1 && mode != 4) {
        setRunPane(0);
        setMemoryPane(0, 0);
    }
}

void CSessionManager::setRunPane(int state)
{
    if (state == runPane || state < 0 || state > 2) return;
    setPane(3, runTexts_[state]);
    runPane = state;
}

void CSessionManager::setMemoryPane(int shown, int value)
{
    if (shown == memoryShown && value == memoryValue) return;
    if (shown) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %d", static_cast<const char*>(memoryText_), value);
        setPane(2, text);
    } else {
        setPane(2, "");
    }
    memoryShown = shown;
    memoryValue = value;
}

void CSessionManager::pollPlcState()
{
    if (polling_) return;
    polling_ = true;
    ++polls_;
    // Only online (1) and monitor (4) modes talk to the controller.
    polling_ = false;
}
