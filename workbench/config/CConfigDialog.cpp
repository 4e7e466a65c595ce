/*
 * Keeps the controls of a configuration dialog in step with the frame that holds its values. run
 * copies the request into the frame before DoModal, because OnInitDialog has the frame load from
 * it; afterwards typed edits go to the frame, which answers with the text the field must show. OK,
 * Previous and Next first ask readFields, then let the frame store, then show the frame's state
 * again if the dialog stays open. filling_ is set while the code itself writes to controls, so the
 * handlers ignore those changes.
 */
#include "workbench/config/CConfigDialog.h"

#include "platform/ui/Controls.h"

// frame must not be null: frame_ is bound to the object that frameOwned_ holds, which relies on
// frameOwned_ being declared, and so initialised, first.
CConfigDialog::CConfigDialog(const DlgTemplate& t, std::unique_ptr<CConfigDialogFrame> frame,
                             CConfigDialogControls controls)
    : CDialog(t), frameOwned_(std::move(frame)), frame_(*frameOwned_), controls_(controls)
{
    if (controls_.instance) OnNotify(controls_.instance, EN_CHANGE, [this] { instanceEdited(); });
    if (controls_.previous) OnCommandId(controls_.previous, [this] { move(false); });
    if (controls_.next) OnCommandId(controls_.next, [this] { move(true); });
}

void CConfigDialog::setRequest(const CConfigDialogRequest& request)
{
    frame_.instance = request.instance;
    frame_.inWindow = request.inWindow;
    frame_.navigation = request.inWindow;
    frame_.application = request.application;
    frame_.access = request.access;
}

bool CConfigDialog::run(const CConfigDialogRequest& request)
{
    setRequest(request);
    const int answer = DoModal();
    if (request.result) {
        request.result->modified = frame_.modified();
        request.result->closedWithOk = answer == IDOK;
        // This is -1 when the dialog was cancelled with the instance field empty.
        request.result->instance = frame_.instance;
    }
    return frame_.modified();
}

void CConfigDialog::bindNumber(int id, size_t attribute)
{
    numbers_.push_back({id, attribute});
    // The handler keeps its own copy: a reference into numbers_ would dangle once a later
    // push_back reallocates.
    const Number n = numbers_.back();
    OnNotify(id, EN_CHANGE, [this, n] { numberEdited(n); });
}

void CConfigDialog::bindRadio(int id, size_t attribute, long code)
{
    radios_.push_back({id, attribute, code});
    OnCommandId(id, [this, attribute, code] {
        if (!filling_) frame_.choose(attribute, code);
    });
}

void CConfigDialog::setFieldText(int id, const std::string& cp936)
{
    CWnd* w = GetDlgItem(id);
    if (!w) return;
    // The earlier state is put back, not false, so a call made while showValues is filling does
    // not end its guard early.
    const bool was = filling_;
    filling_ = true;
    w->SetWindowText(cp936.c_str());
    filling_ = was;
}

void CConfigDialog::resetField(int id, const std::string& cp936)
{
    setFieldText(id, cp936);
    if (CWnd* w = GetDlgItem(id)) GotoDlgCtrl(w);
}

BOOL CConfigDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    frame_.init();
    refresh();
    if (!frame_.navigation) {
        // Neither shown nor usable.
        for (int id : {controls_.previous, controls_.next})
            if (CWnd* w = id ? GetDlgItem(id) : nullptr) {
                w->EnableWindow(FALSE);
                w->ShowWindow(SW_HIDE);
            }
    }
    return TRUE;
}

void CConfigDialog::refresh()
{
    if (controls_.instance && frame_.instance >= 0) {
        instanceShown(frame_.instance);
        setFieldText(controls_.instance, std::to_string(frame_.instance));
    }
    showValues();
}

void CConfigDialog::showValues()
{
    const bool was = filling_;
    filling_ = true;
    if (controls_.symbol)
        if (CWnd* w = GetDlgItem(controls_.symbol)) w->SetWindowText(frame_.symbol().charText());
    for (const Number& n : numbers_) {
        const long v = frame_.value(n.attribute);
        if (CWnd* w = GetDlgItem(n.id)) w->SetWindowText(v < 0 ? "" : std::to_string(v).c_str());
    }
    for (const Radio& r : radios_)
        if (CButton* b = button(r.id)) b->SetCheck(frame_.value(r.attribute) == r.code ? 1 : 0);
    filling_ = was;
}

void CConfigDialog::instanceEdited()
{
    if (filling_) return;
    CEdit* field = edit(controls_.instance);
    if (!field) return;
    const std::string text = field->GetWindowText();
    const int before = frame_.instance;
    const std::string shown = frame_.instanceChanged(text);
    if (frame_.instance >= 0) instanceShown(frame_.instance);
    // Typing 128 where 127 is the highest loads 1, then 12, then is refused, and the field goes
    // back to 12.
    if (shown != text) resetField(controls_.instance, shown);
    // Clearing the field sets the instance to -1 and leaves the old values on show until a number
    // is typed.
    if (frame_.instance != before && frame_.instance >= 0) showValues();
}

void CConfigDialog::numberEdited(const Number& n)
{
    if (filling_) return;
    CEdit* field = edit(n.id);
    if (!field) return;
    const std::string text = field->GetWindowText();
    const std::string shown = frame_.valueChanged(n.attribute, text);
    if (shown != text) resetField(n.id, shown);
}

void CConfigDialog::move(bool forward)
{
    if (!readFields()) return;
    if (forward) frame_.next();
    else frame_.previous();
    refresh();
}

void CConfigDialog::OnOK()
{
    if (!readFields()) return;
    if (frame_.ok() == CConfigDialogFrame::Outcome::Close) {
        EndDialog(IDOK);
        return;
    }
    refresh();
}

void CConfigDialog::OnCancel()
{
    // Ends only a transaction of the frame's own; what Previous or Next stored in the window's
    // transaction stays there.
    frame_.cancel();
    EndDialog(IDCANCEL);
}
