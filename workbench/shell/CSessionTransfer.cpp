// The session's transfers between the PC and the controller, and the run,
// stop and initialise commands, with their checks and questions.
#include <cstring>

#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"
#include "platform/ui/DocView.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

namespace {

// Both transfer directions compare the controller's product range with this value and end with
// status 3253 when it differs.
constexpr unsigned kSupportedRange = 11;

// Puts message id to the user; true for OK.
bool confirmed(long id) { return vqStatus(id).question(0, 0, 0) != 0; }

}  // namespace

// Each step runs only while s is good and cancelled is false. The questions all come before the
// delete and the download, so a refusal leaves the controller's application in place. A session
// that was on the controller's application works on the local one meanwhile and is switched back
// at the end.
vqStatus CSessionManager::downloadToPlc(unsigned char offerProtection)
{
    vqStatus s;
    if (!slot_) return s;
    const bool wasOnController = plc_->IsPlcApp() != 0;
    if (wasOnController) plc_->SetLocalApp();
    bool openedHere = false;
    bool cancelled = false;
    bool deleteProtected = false;

    showMessage(7015);
    if (!plc_->IsOpenCommunication()) {
        showMessage(7002);
        s = plc_->OpenCommunication();
        // Only a connection opened by this call is closed at the end; one that the caller already
        // had stays open.
        openedHere = static_cast<int>(s) != 0;
        showMessage(7015);
    }
    vqPlcIdent ident;
    vqPlcState state;
    unsigned version = 0;
    if (s) {
        s = plc_->PlcType(ident);
        if (s && ident.ProductRange() != kSupportedRange) s = vqStatus(3253);
    }
    if (s) {
        version = plc_->ReadAppVers();
        s = plc_->PlcState(state);
    }
    if (s && state.IsAppRamWithCksOk()) {
        // Asks when the controller's version and the application version it reports do not fit
        // together. Product version 0x1F with application version 3 asks, and so does 0x20 with 0;
        // 0x1F with 0 passes. A refusal is returned as error 3259, not as a cancellation.
        const bool newSystem = ident.ProductVersion() >= 0x20;
        if ((!newSystem && version != 0) || (newSystem && version == 0)) {
            if (!confirmed(3258)) s = vqStatus(3259);
        }
    }
    if (s) {
        if (state.IsAppRamProtected()) {
            if (confirmed(3250)) {
                // Only noted here. The deletion waits until just before the download, because the
                // question about stopping the controller can still cancel.
                deleteProtected = true;
            } else {
                clearMessage();
                cancelled = true;
            }
        } else {
            char kept[9];
            // checkPassword must see the controller's application, so that one is selected for the
            // call. The session password is put back afterwards, so whatever is entered for the
            // old application does not replace it.
            std::memcpy(kept, password_, sizeof kept);
            plc_->SetPlcApp();
            s = checkPassword(2360);
            plc_->SetLocalApp();
            std::memcpy(password_, kept, sizeof kept);
            if (s.code() == 2351) {
                s = vqStatus(2361);
                cancelled = true;
            }
        }
    }
    if (s && !cancelled && state.IsRun()) {
        if (confirmed(3251)) {
            // The transfer goes on whatever the stop says.
            plc_->CdStop();
        } else {
            clearMessage();
            cancelled = true;
        }
    }
    // With a protected application the user has already agreed to its deletion, so this second
    // question is left out.
    if (s && !cancelled && !state.IsAppRamProtected()) {
        if (!confirmed(3260)) {
            clearMessage();
            cancelled = true;
        }
    }
    if (s && !cancelled) {
        CWaitCursor wait;
        if (deleteProtected) s = plc_->PlcDeleteApp();
        if (s) s = slot_->download();
        if (s) showMessage(7019);
    }
    if (s && !cancelled && offerProtection) {
        // Yes/No with No the default: 0 is Yes.
        if (vqStatus(3252).question(0, 3502, 3501) == 0) s = plc_->CdProtectApp();
    }
    if (openedHere) {
        vqStatus c = plc_->CloseCommunication();
        // A failed close is reported only after a completed transfer; otherwise it would hide the
        // earlier error or the cancellation.
        if (s && !cancelled) s = c;
    }
    if (wasOnController) plc_->SetPlcApp();
    if (cancelled) {
        // A refused password keeps its own code 2361, and the other cancellations are logged as
        // 7015, so the caller can tell them from failures.
        if (s.code() != 2361) s.log(7015);
        return s;
    }
    if (!s) clearMessage();
    return s;
}

vqStatus CSessionManager::uploadFromPlc()
{
    vqStatus s;
    appMadeHere = 0;
    if (!slot_) {
        // Stays 1 when a later step fails, which lets the caller's releaseMadeHere drop the empty
        // application.
        appMadeHere = 1;
        // Without the application to read into there is nothing to transfer: the
        // command that asked for it stops here.
        if (!newApplication(&s)) {
            appMadeHere = 0;
            return s;
        }
        setModePane(2);
    }
    showMessage(7016);
    bool openedHere = false;
    if (!plc_->IsOpenCommunication()) {
        showMessage(7002);
        s = plc_->OpenCommunication();
        clearMessage();
        if (!s) return s;
        openedHere = true;
        showMessage(7016);
    }
    vqPlcIdent ident;
    s = plc_->PlcType(ident);
    if (s && ident.ProductRange() != kSupportedRange) s = vqStatus(3253);
    const bool wasOnController = plc_->IsPlcApp() != 0;
    if (wasOnController) plc_->SetLocalApp();
    if (s) {
        vqPlcState state;
        s = plc_->PlcState(state);
        if (s && state.IsAppRamProtected()) {
            s = vqStatus(3256);
            clearMessage();
        }
        if (s && !state.IsAppRamWithCksOk()) s = vqStatus(3255);
    }
    if (s) slot_->plcType(ident.CatalogueReference());
    if (s) {
        CWaitCursor wait;
        s = slot_->upload();
    }
    if (openedHere) plc_->CloseCommunication();
    if (!s) return s;

    plc_->StartOptimizeUpload();
    s = slot_->GetLA()->upload();
    // Ended before the status is tested, so a failed upload of the lines does not leave the
    // optimised mode on.
    plc_->EndOptimizeUpload();
    if (!s) return s;
    if (wasOnController) plc_->SetPlcApp();
    clearMessage();
    showMessage(7019);

    // Runs after the controller's application has been selected again, so a connected session is
    // checked against that one. A failure is shown, but the upload still counts as successful.
    if (vqStatus p = checkPassword(2355); !p) {
        p.show(2);
        p.flush();
    }
    updateTitle(currentIndex);
    if (frame && profile_->getInteger("AutoOpenEditor", 1) != 0) {
        if (profile_->getInteger("EditWithList", 1) != 0) {
            if (!frame->listEditorOpen) frame->openListEditor();
        } else if (!frame->ladderViewOpen) {
            frame->openLadderEditor();
        }
    }
    notifyEditors(1, 0);
    return vqStatus();
}

// RUN is sent only when the program is executable and the watchdog has not tripped; otherwise STOP
// is sent. If the state cannot be read, neither command goes out and that error is shown.
void CSessionManager::runPlc(vqPlc& plc)
{
    if (!confirmed(2265)) return;
    CWaitCursor wait;
    vqPlcState state;
    vqStatus s = plc.PlcState(state);
    const bool runnable = s && state.IsAppRamExecutable() && !state.IsWatchDogDone();
    if (s) s = runnable ? plc.CdRun() : plc.CdStop();
    if (!s) s.show(2);
    // The controller was stopped instead: the user asked for RUN and is told why not.
    else if (!runnable) vqStatus(3000).show(2);
}

void CSessionManager::stopPlc(vqPlc& plc)
{
    if (!confirmed(2264)) return;
    CWaitCursor wait;
    if (vqStatus s = plc.CdStop(); !s) s.show(2);
}

// The question comes before the wait cursor, and a refusal sends nothing to the controller.
void CSessionManager::initPlc(vqPlc& plc)
{
    if (!confirmed(2266)) return;
    CWaitCursor wait;
    if (vqStatus s = plc.CdInit(); !s) s.show(2);
}
