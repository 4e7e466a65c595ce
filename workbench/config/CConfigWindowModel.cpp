/*
 * Starts a configuration transaction on the application's object list and holds it until
 * validate(), cancel(), close() or the destructor ends it. Dialogs report to dialogClosed(), which
 * sets changed_ and rebuilds the table. That flag decides whether the user is asked before an
 * ending, and commit() makes the pending values final. The endings meet in finish(), which cancels
 * whatever is still pending.
 */
#include "workbench/config/CConfigWindowModel.h"

#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "workbench/config/CConstantsDlg.h"
#include "workbench/config/CCounterDlg.h"
#include "workbench/config/CTimerDlg.h"

namespace {

enum : long {
    msgClosing = 2410,
    msgDiscard = 2411,
    msgAccept = 2414,
    msgAdministrator = 2366,
    msgAdministratorNeeded = 2367,
    msgCloseAnyway = 3333,
};

vqPLCObjectList* objectsOf(vqApplication* a) { return a ? a->GetObjList() : nullptr; }

}  // namespace

CConfigWindowModel::CConfigWindowModel(vqApplication* application, CConfigAccess* access)
    : application_(application), access_(access), view_(objectsOf(application))
{
    // The window opens even when the start fails.
    if (vqPLCObjectList* o = objectsOf(application_)) o->startConfigTransaction();
}

CConfigWindowModel::~CConfigWindowModel()
{
    // Covers a window destroyed without being closed: pending changes are dropped without a
    // question.
    if (open_) finish();
}

void CConfigWindowModel::finish()
{
    if (vqPLCObjectList* o = objectsOf(application_)) o->cancelConfigTransaction();
    changed_ = false;
    open_ = false;
}

std::unique_ptr<CConfigDialogFrame> CConfigWindowModel::dialogForEdit()
{
    std::unique_ptr<CConfigDialogFrame> d;
    // The frames of the window's own dialogs, so that their names and ranges are kept once.
    switch (view_.kind()) {
    case CConfigViewModel::Timers: d = CTimerDlg::makeFrame(); break;
    case CConfigViewModel::Counters: d = CCounterDlg::makeFrame(); break;
    case CConfigViewModel::Registers: d = CLifoFifoDlg::makeFrame(); break;
    case CConfigViewModel::Constants: d = CConstantsDlg::makeFrame(); break;
    default: return d;
    }
    d->instance = view_.currentInstance() < 0 ? 0 : view_.currentInstance();
    d->navigation = d->inWindow = true;
    d->application = application_;
    d->access = access_;
    // Called last, once the instance, application and access are set.
    d->init();
    return d;
}

void CConfigWindowModel::dialogClosed(const CConfigDialogFrame& dialog)
{
    if (!dialog.modified()) return;
    changed_ = true;
    // Showing the kind again puts a list's selection back on its first row; an unmodified dialog
    // leaves it where it was.
    view_.show(view_.kind());
}

// Completes the transaction; false leaves the window open with it.
bool CConfigWindowModel::commit()
{
    vqPLCObjectList* objects = objectsOf(application_);
    // Without an object list there is nothing to complete, which counts as success.
    if (!objects) return true;
    // The level is asked again here: a dialog may have stored before the level was lowered.
    vqStatus level = access_ ? access_->checkPassword(msgAdministrator) : vqStatus();
    if (!level) {
        level.log(msgAdministratorNeeded);
        level.show(vqStatus::last);
        return false;
    }
    vqStatus done = objects->completeConfigTransaction();
    if (done) {
        application_->Modified(true);
        return true;
    }
    done.show(vqStatus::last);
    done.flush();
    // Ok here also returns true although the completion failed: the caller goes on to finish(),
    // which cancels the transaction, and the window closes.
    if (access_ && access_->ask(msgCloseAnyway, false) == CConfigAccess::Answer::Ok) return true;
    return false;
}

bool CConfigWindowModel::validate()
{
    if (!changed_) return close();
    if (!(access_ ? access_->checkPlcNotRunning(application_) : CConfigAccess::configPlcNotRunning(application_)))
        return false;
    // Without an access object nobody can agree, so nothing is committed.
    if (!access_ || access_->ask(msgAccept, false) != CConfigAccess::Answer::Ok) return false;
    if (!commit()) return false;
    // Must precede close(), which would otherwise ask about changes that are already dealt with.
    changed_ = false;
    return close();
}

bool CConfigWindowModel::cancel()
{
    if (changed_ && (!access_ || access_->ask(msgDiscard, false) != CConfigAccess::Answer::Ok)) return false;
    finish();
    return true;
}

bool CConfigWindowModel::close()
{
    if (changed_) {
        // With nobody to ask, Cancel is assumed, so the changes stay pending. An answer other than
        // Cancel or Yes skips commit(), and finish() discards them.
        const CConfigAccess::Answer a = access_ ? access_->ask(msgClosing, true) : CConfigAccess::Answer::Cancel;
        if (a == CConfigAccess::Answer::Cancel) return false;
        if (a == CConfigAccess::Answer::Yes && !commit()) return false;
    }
    // After a completion nothing is left pending to cancel.
    finish();
    return true;
}
