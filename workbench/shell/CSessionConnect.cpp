// The session's connection with the controller: the connect workflow with its
// choice dialog, online and monitoring, disconnecting and the state poll.
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"
#include "workbench/shell/CConnectDlg.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

int CSessionManager::pollEnabled = 1;
int CSessionManager::pollBusy = 0;

namespace {

// The controller family this package programs.
constexpr unsigned kSupportedRange = 11;

// A failed transfer inside the workflow says that the link is in question, unless the
// user refused the password.
void showTransferFailure(vqStatus s)
{
    if (s.code() != 2361) s.log(3016);
    s.show(2);
}

}  // namespace

void CSessionManager::closeCommunication()
{
    if (vqStatus c = plc_->CloseCommunication(); !c) c.show(2);
}

void CSessionManager::abandonConnection()
{
    // The local application is selected again before the link goes, as on the other failure paths.
    plc_->SetLocalApp();
    clearMessage();
    closeCommunication();
}

// Returns 1 only when an upload would overwrite a modified application; the link then stays open
// for the caller to deal with. Every other way out returns 0, with failures already shown.
int CSessionManager::connect()
{
    if (!slot_) return 0;
    if (vqStatus s = plc_->OpenCommunication(); !s) {
        s.show(2);
        clearMessage();
        return 0;
    }
    plc_->SetLocalApp();
    vqPlcIdent ident;
    if (vqStatus s = plc_->PlcType(ident); !s) {
        vqStatus(3016).show(0);
        clearMessage();
        closeCommunication();
        return 0;
    }
    if (ident.ProductRange() != kSupportedRange) {
        vqStatus(2805).show(0);
        clearMessage();
        closeCommunication();
        return 0;
    }
    vqPlcState state;
    if (vqStatus s = plc_->PlcState(state); !s) {
        vqStatus(3016).show(0);
        clearMessage();
        closeCommunication();
        return 0;
    }

    if (!state.IsAppRamWithCksOk()) {
        // No valid application in the controller: the PC's goes there without asking.
        if (newAppForConnect) {
            // A version of 0x1F gives 0, and 0x20 or higher gives 2.
            plc_->SetAppVers(ident.ProductVersion() < 0x20 ? 0 : 2);
            newAppForConnect = 0;
        }
        vqStatus s = downloadToPlc(0);
        if (!s) {
            if (s.code() == 7015) {
                // Cancelled by the user: nothing of the connection stays open.
                abandonConnection();
                return 0;
            }
            showTransferFailure(s);
            closeCommunication();
            return 0;
        }
        if (vqStatus c = slot_->connect(); !c) {
            c.log(3016);
            c.show(2);
            plc_->SetLocalApp();
            closeCommunication();
            return 0;
        }
        connectedIndex = currentIndex;
        setModePane(1);
        return 0;
    }

    // A protected application is neither compared nor transferred: the user may only monitor it or
    // give up.
    if (state.IsAppRamProtected()) {
        if (vqStatus(2800).question(0, 0, 0)) {
            startMonitoring();
            clearMessage();
        } else {
            closeCommunication();
            clearMessage();
        }
        return 0;
    }

    unsigned char same = 0;
    vqLineArray& la = *slot_->GetLA();
    // The comparison needs an up-to-date binary. Without one the connect is refused, except for a
    // new application, where same stays 0 and the upload below follows.
    if (la.binaryUpToDate()) {
        if (vqStatus s = plc_->CompLocalAppToPlc(same); !s) {
            s.log(3016);
            s.show(2);
            abandonConnection();
            return 0;
        }
    } else if (!newAppForConnect) {
        vqStatus(2804).show(0);
        abandonConnection();
        return 0;
    }
    if (same) {
        connectOnline();
        return 0;
    }

    vqStatus s;
    if (!newAppForConnect) {
        CConnectDlg choice(frame);
        switch (choice.DoModal()) {
        case CConnectDlg::PlcToPc:
            // Tested before the upload, which would replace the changes.
            if (slot_->Modified()) return 1;
            s = uploadFromPlc();
            break;
        case CConnectDlg::PcToPlc: s = downloadToPlc(0); break;
        case CConnectDlg::Monitor:
            startMonitoring();
            clearMessage();
            return 0;
        default: abandonConnection(); return 0;
        }
    } else {
        if (slot_->Modified()) return 1;
        s = uploadFromPlc();
    }
    newAppForConnect = 0;
    if (s) {
        connectOnline();
    } else if (s.code() == 7015) {
        abandonConnection();
    } else {
        showTransferFailure(s);
        abandonConnection();
    }
    return 0;
}

void CSessionManager::connectOnline()
{
    if (!slot_) return;
    vqStatus s = slot_->connect();
    if (!s) {
        s.log(3016);
        s.show(2);
        plc_->SetLocalApp();
        closeCommunication();
        return;
    }
    connectedIndex = currentIndex;
    setModePane(1);
    showMessage(7003);
}

// Differs from connectOnline in pane 4 and in the monitoring flag, which is set before the editor
// windows are closed.
void CSessionManager::connectForMonitoring()
{
    if (!slot_) return;
    vqStatus s = slot_->connect();
    if (!s) {
        s.log(3016);
        s.show(2);
        plc_->SetLocalApp();
        closeCommunication();
        return;
    }
    connectedIndex = currentIndex;
    setModePane(4);
    monitoring = 1;
    closeEditorWindows();
}

void CSessionManager::startMonitoring()
{
    if (!slot_) {
        connectForMonitoring();
        return;
    }
    // Action 5 is stored before the windows are closed and runs at once if all agree; otherwise it
    // is cleared and the link closed.
    pendingAction = 5;
    if (closeEditorWindows()) {
        runPendingAction();
        return;
    }
    clearPendingAction();
    plc_->SetLocalApp();
    closeCommunication();
}

// The editors are told first, while the link still stands. A failed step is shown but does not
// stop the rest, so the session ends as not connected whatever the controller answers.
void CSessionManager::disconnect()
{
    notifyEditors(4, 1);
    showMessage(7001);
    if (slot_) {
        if (vqStatus s = slot_->disconnect(); !s) {
            s.log(2802);
            s.show(2);
        }
    }
    plc_->SetLocalApp();
    if (vqStatus c = plc_->CloseCommunication(); !c) {
        c.log(2803);
        c.show(2);
    }
    connectedIndex = -1;
    monitoring = 0;
    setModePane(2);
}

void CSessionManager::pollPlcState()
{
    if (pollBusy > 0 || pollEnabled == 0) return;
    pollBusy = 1;
    ++polls_;
    struct Leave {
        // Frees the poll on every return below; without it one early return would block all later
        // polls.
        ~Leave() { CSessionManager::pollBusy = 0; }
    } leave;
    // Only online (1) and monitor (4) modes talk to the controller.
    if (modePane != 1 && modePane != 4) return;
    if (!plc_->IsOpenCommunication()) {
        setRunPane(0);
        return;
    }
    vqPlcState state;
    if (vqStatus s = plc_->PlcState(state); !s) {
        pollFailed(s);
        return;
    }
    setRunPane(state.IsRun() ? 1 : 2);
    // Checksum and free memory are asked only online and for an unprotected application;
    // monitoring stops at the run state.
    if (modePane != 1 || state.IsAppRamProtected()) return;
    vqStatus s = plc_->CheckAppCks();
    unsigned free = 0;
    // Asked only after a good checksum, so s keeps the first failure.
    if (s) s = plc_->AppFreeMemory(&free);
    if (!s) {
        pollFailed(s);
        return;
    }
    setMemoryPane(1, static_cast<int>(free));
}

void CSessionManager::pollFailed(vqStatus status)
{
    setRunPane(0);
    setMemoryPane(0, 0);
    // Polling is off while the question waits for its answer, so a timer tick handled meanwhile
    // returns at once instead of asking again.
    pollEnabled = 0;
    if (status.question(0, 2369, 2370)) {
        // The main frame's disconnect entry.
        if (connectedIndex != -1) disconnect();
        showMessage(7001);
    } else {
        status.flush();
    }
    // Switched on again after either answer; after a disconnect the pane is 2, and later polls
    // return before they reach the controller.
    pollEnabled = 1;
}
