// The main frame's commands of menu 128 and their enable rules. A command whose
// window or dialog is not written yet has no handler, so it stays unavailable.
#include <string>
#include <unistd.h>

#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"
#include "workbench/shell/CHelp.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace {

constexpr unsigned kSupportedRange = 11;
// The question of the password gate before a change of the application or the controller.
constexpr long kGateQuestion = 5210;

// Only the text after the last dot counts, compared in lower case: "/x/PROG.APP" is an image,
// while "/a.app/prog" is not, because its last dot stands before the last slash and so belongs to
// a directory.
bool isImagePath(const std::string& p)
{
    const std::size_t slash = p.find_last_of('/');
    const std::size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = p.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "app";
}

}  // namespace

// Each rule ties a command's handler to a test that decides whether its menu entry is enabled. The
// lambdas copy the session pointer, so this has to run after session is set; they read the
// session's fields when called and so see its current state.
void CMainFrame::registerCommands()
{
    CSessionManager* s = session;
    auto open = [s] { return s->openCount != 0; };
    auto connected = [s] { return s->connectedIndex != -1; };
    auto connectedToCurrent = [s] { return s->connectedIndex != -1 && s->connectedIndex == s->currentIndex; };
    auto rule = [this](UINT id, std::function<bool()> enabled, std::function<void()> run) {
        OnCommandId(id, std::move(run));
        // The test is captured by copy because the parameter ends with this call, while the stored
        // lambda is used long after it.
        OnUpdateCommandUI(id, [enabled](CCmdUI* ui) { ui->Enable(enabled()); });
    };
    const auto N = [s] { return !s->monitoring; };
    const auto O = [s, open] { return open() && !s->monitoring; };
    // Off only when an application is open and a connection stands. With nothing open it stays on:
    // OnConnect then makes a new application itself, and OnPlcToPc uploads at once.
    const auto D = [open, connected] { return !(open() && connected()); };
    const auto X = [open, connectedToCurrent] { return open() && connectedToCurrent(); };
    const auto P = [open, connected] { return open() && !connected(); };
    // Like X, but also off while monitoring; only the animation entry uses it.
    const auto A = [s, open, connectedToCurrent] { return open() && connectedToCurrent() && !s->monitoring; };
    const auto Y = [] { return true; };

    rule(ID_FILE_NEW_APP, N, [this] { OnFileNew(); });
    rule(ID_FILE_OPEN_APP, N, [this] { OnFileOpen(); });
    rule(ID_FILE_SAVE_APP, O, [s] { s->saveApplication(); });
    rule(ID_FILE_SAVE_AS_APP, O, [s] { s->saveApplicationAs(); });
    rule(ID_FILE_CLOSE_APP, O, [s] {
        // The action is stored before the close begins, since closeApplication takes no argument
        // that could tell it what is to follow.
        s->pendingAction = 3;
        s->closeApplication();
    });
    rule(ID_SUPERVISION_LEVEL, O, [this] { OnSupervisionLevel(); });
    rule(ID_VALIDATE_PROGRAM, O, [this] { OnValidateProgram(); });
    rule(ID_PLC_TO_PC, D, [this] { OnPlcToPc(); });
    rule(ID_PC_TO_PLC, P, [this] { OnPcToPlc(); });
    rule(ID_EEPROM_TO_PLC, N, [this] { OnEepromToPlc(); });
    rule(ID_CONNECT, D, [this] { OnConnect(); });
    rule(ID_DISCONNECT, X, [this] { OnDisconnect(); });
    rule(ID_PLC_RUN, Y, [this] { plcCommand(1); });
    rule(ID_PLC_STOP, Y, [this] { plcCommand(2); });
    rule(ID_PLC_INIT, Y, [this] { plcCommand(3); });
    rule(ID_CLOSE_WINDOW, Y, [this] {
        if (CMDIChildWnd* child = MDIGetActive()) child->SendMessage(WM_CLOSE);
    });
    // Animation is the editor views' own command; the frame only says when it may run.
    OnUpdateCommandUI(ID_ANIMATION, [A](CCmdUI* ui) { ui->Enable(A()); });
    shell::registerHelpCommands(*this);
    shell::addModuleCommands(*this);
}

// errorsFrame is null while no errors window is registered; then only the notification goes out.
void CMainFrame::refreshEditors()
{
    notifyEditors(1);
    if (errorsFrame) {
        errorsFrame->UpdateWindow();
        errorsFrame->SetFocus();
    }
}

// Validates first and builds the binary second, skipping a step whose result still stands. An
// application must be open, as the pointer is not tested here: OnConnect makes sure of it by
// openCount, OnPcToPlc by its own null test.
bool CMainFrame::makeProgramReady(bool forConnect)
{
    vqApplication* app = session->currentApplication();
    vqLineArray& la = *app->GetLA();
    if (!la.validated()) {
        session->showMessage(7000);
        vqStatus v = la.validate(0);
        refreshEditors();
        // The line array's own flag decides, not the returned status: v is shown only when the
        // program is still not valid.
        if (!la.validated()) {
            v.show(2);
            session->clearMessage();
            return false;
        }
    }
    if (!la.binaryUpToDate()) {
        if (forConnect) session->showMessage(7000);
        vqStatus b = app->createBinary();
        // A connect goes by the flag, a download by the status of the build. If createBinary fails
        // but binaryUpToDate() is true, a connect goes on while a download stops and shows b.
        if (forConnect ? !la.binaryUpToDate() : !b) {
            b.show(forConnect ? 2 : 1);
            session->clearMessage();
            return false;
        }
    }
    return true;
}

void CMainFrame::OnFileNew()
{
    // The slot has to be there before the application is made; when either fails, the command ends
    // before anything is validated or titled.
    if (!session->allocateSlot()) return;
    CWaitCursor wait;
    if (!session->newApplication()) return;
    vqApplication* app = session->currentApplication();
    app->GetLA()->validate(0);
    app->createBinary();
    session->setPassword("");
    session->updateTitle(session->currentIndex);
    session->setModePane(2);
    openDefaultEditor();
}

void CMainFrame::OnFileOpen()
{
    if (!session->allocateSlot() || !session->createApplication()) return;
    vqApplication* app = session->currentApplication();
    bool loaded = false;
    // A failed load shows its reason and brings the dialog back, so the loop ends only with a
    // loaded file or a cancelled dialog.
    for (;;) {
        // When getcwd fails the buffer's content is not defined, so it is made an empty string
        // before the dialog reads it.
        if (!getcwd(session->directory, sizeof session->directory)) session->directory[0] = '\0';
        OPENFILENAME& ofn = session->fileDialog;
        // The structure lives in the session and keeps the values of the last dialog, so it is
        // reset on each pass before it is filled.
        ofn = OPENFILENAME();
        ofn.hwndOwner = this;
        ofn.filters = {{"Application (*.mz4)", "*.mz4"}, {"Binary (*.app)", "*.app"}, {"All (*.*)", "*.*"}};
        ofn.file = session->path;
        ofn.initialDir = session->directory;
        ofn.title = CSessionManager::fileDialogTitle();
        ofn.flags = 0;
        if (!GetOpenFileName(&ofn)) break;
        std::snprintf(session->path, sizeof session->path, "%s", ofn.file.c_str());
        // Declared inside the loop so that the wait cursor is gone before the dialog opens again.
        CWaitCursor wait;
        vqStatus s;
        // An image is told by its extension, not by ".app" anywhere in the path.
        if (isImagePath(session->path)) {
            s = session->plc().WriteFileToLocalApp(session->path);
            // An image is first written to the local application; the line array is filled from
            // there, and only when that write succeeded.
            if (s) app->GetLA()->upload();
        } else {
            session->showMessage(7026);
            s = app->open(session->path);
            session->clearMessage();
            if (s) app->Name(vqString(session->path));
        }
        if (s) {
            loaded = true;
            break;
        }
        s.show(1);
        s.flush();
    }
    // Both outcomes pass through here: a cancelled dialog also adds the application and then
    // releases it again below.
    session->addApplication();
    if (!loaded) {
        session->releaseApplication();
        session->clearPendingAction();
        return;
    }
    if (vqStatus p = session->checkPassword(2357); !p) {
        p.show(1);
        p.flush();
    }
    session->updateTitle(session->currentIndex);
    session->setModePane(2);
    openDefaultEditor();
}

void CMainFrame::OnValidateProgram()
{
    vqApplication* app = session->currentApplication();
    if (!app) return;
    vqLineArray& la = *app->GetLA();
    session->showMessage(7000);
    vqStatus s;
    {
        // The block ends the wait cursor before the result is shown.
        CWaitCursor wait;
        s = la.validate(0);
        refreshEditors();
        // The binary is built only for a valid program whose binary is out of date, and not while
        // the application is connected.
        if (la.validated() && !la.binaryUpToDate() && !app->isConnected()) {
            vqStatus b = app->createBinary();
            if (!b) {
                // A failed build is entered in the line array's log, and the status of a second
                // validation replaces s, so that one is what the user sees.
                la.LAlog(-1, b, 1);
                s = la.validate(1);
            }
        }
    }
    session->clearMessage();
    s.show(2);
    s.flush();
}

void CMainFrame::OnConnect()
{
    // Cleared first so that a value left by an earlier attempt cannot steer this one: connect()
    // reads 1 as a new application, uploads without the choice dialog and does not ask for an
    // up-to-date binary.
    session->newAppForConnect = 0;
    CWaitCursor wait;
    if (session->openCount == 0) {
        // Without the application there is nothing to connect: the command stops here.
        if (!session->newApplication()) return;
        session->currentApplication()->GetLA()->validate(0);
        refreshEditors();
        session->setModePane(2);
        session->newAppForConnect = 1;
    } else if (!makeProgramReady(true)) {
        return;
    }
    session->showMessage(7002);
    // 0 means that connect() has finished and shown any failure itself. Otherwise a modified
    // application stands in the way of an upload: it is closed first, and action 4 runs only if
    // openCount then is 0. If it stays open, the link that connect() left open is closed here.
    if (session->connect() == 0) return;
    session->pendingAction = 3;
    session->closeApplication();
    if (session->openCount == 0) {
        session->pendingAction = 4;
        session->runPendingAction();
        return;
    }
    if (vqStatus c = session->plc().CloseCommunication(); !c) c.show(1);
    session->clearMessage();
}

void CMainFrame::OnDisconnect()
{
    {
        CWaitCursor wait;
        session->disconnect();
    }
    // disconnect() sets this message before its steps; setting it again makes it the last one,
    // whatever they showed in between.
    session->showMessage(7001);
}

void CMainFrame::OnPcToPlc()
{
    CWaitCursor wait;
    if (!session->currentApplication()) return;
    // A download changes the controller's program: the same gate as any other change.
    if (vqStatus g = session->checkPassword(kGateQuestion); !g) return;
    if (!makeProgramReady(false)) return;
    vqStatus s = session->downloadToPlc(1);
    if (s) return;
    // 7015 is the user's own cancel, not an error, so only the message is cleared.
    if (s.code() == 7015) {
        session->clearMessage();
        return;
    }
    s.show(1);
    s.flush();
}

void CMainFrame::OnPlcToPc()
{
    // With an application open this call only starts the close, with action 2 stored, and returns
    // without uploading.
    if (session->openCount != 0) {
        session->pendingAction = 2;
        session->closeApplication();
        return;
    }
    vqStatus s = session->uploadFromPlc();
    if (s) return;
    s.show(1);
    session->clearMessage();
    session->releaseMadeHere();
}

// commOpenedHere becomes 1 only when this call opened the link, so closeCommunicationHere leaves
// alone a link that was open before. Such a link is accepted without asking the controller's type
// again.
vqStatus CMainFrame::openCommunicationHere()
{
    vqPlc& plc = session->plc();
    session->commOpenedHere = 0;
    if (plc.IsOpenCommunication()) return vqStatus();
    session->showMessage(7002);
    vqStatus s = plc.OpenCommunication();
    session->clearMessage();
    if (!s) return s;
    session->commOpenedHere = 1;
    vqPlcIdent ident;
    s = plc.PlcType(ident);
    if (!s) s.log(3016);
    else if (ident.ProductRange() != kSupportedRange) s.log(2805);
    if (!s) {
        // The close has its own status, so s still carries the reason to the caller.
        if (vqStatus c = plc.CloseCommunication(); !c) c.show(1);
        session->commOpenedHere = 0;
    }
    return s;
}

void CMainFrame::closeCommunicationHere()
{
    // The flag makes this harmless after a failed open or on a second call: with it at 0 nothing
    // is closed.
    if (!session->commOpenedHere) return;
    session->commOpenedHere = 0;
    if (session->plc().IsOpenCommunication()) session->plc().CloseCommunication();
}

void CMainFrame::plcCommand(int which)
{
    CWaitCursor wait;
    // Run, stop and init change what the controller does: the same gate as a program change.
    if (session->openCount != 0) {
        if (vqStatus g = session->checkPassword(kGateQuestion); !g) return;
    }
    if (vqStatus s = openCommunicationHere(); !s) {
        s.show(1);
        s.flush();
        return;
    }
    vqPlc& plc = session->plc();
    if (which == 1) session->runPlc(plc);
    else if (which == 2) session->stopPlc(plc);
    else session->initPlc(plc);
    // The flag is read before closeCommunicationHere clears it. The pane goes to 2 with an
    // application open and to 3 without; when the link was already open, neither it nor the pane
    // is touched here.
    if (session->commOpenedHere) {
        closeCommunicationHere();
        session->setModePane(session->openCount != 0 ? 2 : 3);
    }
}

// Opens the link and deals with a running controller. If the user refuses the stop, the question
// is flushed and 3010 logged in its place, which the caller takes as a failure. The link may then
// still be open, so the caller has to call closeCommunicationHere on every path.
vqStatus CMainFrame::prepareController()
{
    session->appMadeHere = 0;
    vqStatus s = openCommunicationHere();
    if (!s) return s;
    vqPlc& plc = session->plc();
    vqPlcState state;
    s = plc.PlcState(state);
    if (s && state.IsRun()) {
        s.log(3251);
        if (s.question(1, 0, 0)) {
            s.flush();
            plc.CdStop();
        } else {
            s.flush();
            s.log(3010);
        }
    }
    return s;
}

void CMainFrame::OnEepromToPlc()
{
    CWaitCursor wait;
    if (session->openCount != 0) {
        if (vqStatus g = session->checkPassword(kGateQuestion); !g) return;
    }
    vqStatus s = prepareController();
    session->showMessage(7017);
    // The controller's application is replaced: ask first, as before any overwrite.
    if (s && !vqStatus(3260).question(0, 0, 0)) {
        closeCommunicationHere();
        session->clearMessage();
        return;
    }
    if (s) {
        // The bar is registered for this block only and is gone before the link closes.
        EepromProgress progress(this);
        s = session->plc().CdBackupEEPtoRam();
    }
    closeCommunicationHere();
    if (!s) {
        session->clearMessage();
        s.show(1);
        s.flush();
        return;
    }
    session->showMessage(7019);
}

void CMainFrame::OnSupervisionLevel()
{
    if (vqStatus s = session->checkPassword(0); !s) {
        s.show(1);
        s.flush();
    }
    // The title is written again after either result of the password check.
    session->updateTitle(session->currentIndex);
}
