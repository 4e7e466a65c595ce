/*
 * Hands the shell one function that binds three command ids of a main frame (page setup, print,
 * source export) to their handlers and gives all three the same enabling rule: something is open
 * and monitoring is off. The handlers look up the frame's session when they run, but the rule
 * keeps the session pointer taken at binding, so the frame must have its session before its
 * commands are added and keep that same one afterwards.
 */
#include "workbench/printing/CPrintingModule.h"

#include <memory>

#include "platform/ui/DocView.h"
#include "workbench/printing/CPrintDialogs.h"
#include "workbench/printing/CPrintJob.h"
#include "workbench/printing/CPrintSetup.h"
#include "workbench/printing/CSourceExportCommand.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace {

void showPrintSetup(CMainFrame& frame)
{
    // One page setup for the run, refreshed before each showing.
    static std::unique_ptr<CPrintsetup> setup;
    if (!setup) setup = std::make_unique<CPrintsetup>();
    CWinApp* app = AfxGetApp();
    setup->application = app;
    setup->session = frame.session;
    // With no application object the && skips the call and hasPrinter becomes false, so the
    // printer data of an earlier showing is not taken as current.
    setup->hasPrinter = app && app->GetPrinterDeviceDefaults(&setup->printer);
    setup->DoModal();
}

void print(CMainFrame& frame)
{
    CPrintJobDlg dlg(&frame);
    dlg.session = frame.session;
    if (dlg.DoModal() != IDOK) return;
    // Whatever stopped the job was said already.
    printing::printApplication(frame);
}

void addCommands(CMainFrame& frame)
{
    CSessionManager* s = frame.session;
    CMainFrame* f = &frame;
    auto offline = [s](CCmdUI* ui) { ui->Enable(s->openCount != 0 && !s->monitoring); };
    frame.OnCommandId(ID_FILE_PRINT_SETUP, [f] { showPrintSetup(*f); });
    frame.OnUpdateCommandUI(ID_FILE_PRINT_SETUP, offline);
    frame.OnCommandId(ID_FILE_PRINT, [f] { print(*f); });
    frame.OnUpdateCommandUI(ID_FILE_PRINT, offline);
    frame.OnCommandId(ID_EXPORT_SOURCE, [f] { printing::exportSource(*f); });
    frame.OnUpdateCommandUI(ID_EXPORT_SOURCE, offline);
}

}  // namespace

namespace printing {

void registerModule() { shell::registerFrameCommands(addCommands); }

}  // namespace printing
