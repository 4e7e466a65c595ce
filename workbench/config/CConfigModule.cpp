/*
 * Connects the configuration editor to the shell: the window's document template, the main frame's
 * commands and four of the dialogs. Each command of the configuration range is bound to one kind,
 * and choosing it leads through openFromFrame, which describes the session and window in a request
 * and has the kind's registered dialog opened. The commands are enabled only while an application
 * is open and none is connected.
 */
#include "workbench/config/CConfigModule.h"

#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CConfigWindow.h"
#include "workbench/config/CConstantsDlg.h"
#include "workbench/config/CCounterDlg.h"
#include "workbench/config/CSessionConfigAccess.h"
#include "workbench/config/CTimerDlg.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace {

constexpr long kConfigTitle = 3346;

std::unique_ptr<CDocTemplate> makeConfig(UINT id, const char* docString)
{
    return makeDocTemplate<CConfig_Doc, CConfig_Frm, CConfig_View>(id, docString);
}

bool offline(const CMainFrame* f) { return f->session->openCount != 0 && f->session->connectedIndex == -1; }

// A configuration command outside the configuration window opens the kind's dialog: inside the
// window's transaction while the window is open, else with a transaction of its own.
void openFromFrame(CMainFrame* f, CConfigViewModel::Kind kind)
{
    // Without an open window view stays null, and with it r.window and r.inWindow, which is how
    // the request tells the dialog that no window transaction exists.
    CConfig_View* view = f->configEditorOpen ? config::openConfigView(*f) : nullptr;
    // The request merely points at this local object, so it must not be used after this function
    // returns.
    CSessionConfigAccess access(*f->session);
    CConfigDialogRequest r;
    r.kind = kind;
    r.instance = 0;
    r.window = view ? view->model() : nullptr;
    r.inWindow = r.window != nullptr;
    r.application = f->session->currentApplication();
    r.access = &access;
    // The window's table shows the pending values of its kind.
    if (openConfigDialog(r) && view && view->kind() == kind) view->showKind(kind);
}

void addFrameCommands(CMainFrame& frame)
{
    // The handlers copy this pointer and run long after this function has ended, so they depend on
    // the frame itself staying alive.
    CMainFrame* f = &frame;
    // An existing window is brought to the front; a second one is not opened.
    f->OnCommandId(ID_CONFIG_EDITOR, [f] {
        if (f->configFrame) {
            f->configFrame->MDIActivate();
            return;
        }
        f->openEditor("Config", kConfigTitle, &f->configEditorOpen);
    });
    f->OnUpdateCommandUI(ID_CONFIG_EDITOR, [f](CCmdUI* ui) { ui->Enable(offline(f) && !f->configEditorOpen); });
    // The kind is worked out once and captured by value, but hasConfigDialog is asked at each
    // update, so a dialog registered after this loop still makes its command available. The
    // command ids must be contiguous from ID_CONFIG_TIMERS to ID_CONFIG_LAST.
    for (long command = ID_CONFIG_TIMERS; command <= ID_CONFIG_LAST; ++command) {
        const CConfigViewModel::Kind kind = CConfigViewModel::kindOfCommand(command);
        f->OnCommandId(UINT(command), [f, kind] { openFromFrame(f, kind); });
        // A kind whose dialog is not registered stays unavailable.
        f->OnUpdateCommandUI(UINT(command), [f, kind](CCmdUI* ui) { ui->Enable(offline(f) && hasConfigDialog(kind)); });
    }
}

}  // namespace

namespace config {

void registerModule()
{
    registerConfigDialog(CConfigViewModel::Timers, &CTimerDlg::open);
    registerConfigDialog(CConfigViewModel::Counters, &CCounterDlg::open);
    registerConfigDialog(CConfigViewModel::Registers, &CLifoFifoDlg::open);
    registerConfigDialog(CConfigViewModel::Constants, &CConstantsDlg::open);
    shell::registerTemplate(IDR_CONFIG, makeConfig);
    shell::registerFrameCommands(addFrameCommands);
}

}  // namespace config
