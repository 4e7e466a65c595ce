/*
 * Runs a driver restart behind a modal window and reports how it ended. A timer feeds ticks to the
 * sequence, and the first outcome other than Waiting closes the dialog. restartDriver then reads
 * that outcome from the window object, which outlives its modal loop.
 */
#include "stationcfg/RestartWindow.h"

#include "platform/ui/MessageBox.h"
#include "stationcfg/StationIds.h"

namespace station {

using namespace ids;

namespace {

const DlgTemplate restartTemplate = {
    IDD_RESTART,
    "Ferrolink Configuration",
    WS_POPUP | WS_CAPTION,
    200,
    52,
    {
        {Label1, CtlKind::Static, "Reset Ferrolink Driver ...", 10, 10, 180, 10},
        {ProgressBar1, CtlKind::Progress, "", 10, 26, 180, 12},
    },
};
const ui::DialogTemplateRegistration registration(restartTemplate);

}  // namespace

// Keeps references to texts and server, so both must outlive the window.
RestartWindow::RestartWindow(const Texts& texts, drvparams::IDrvregparam& server, CWnd* parent)
    : CDialog(restartTemplate, parent), texts_(texts), server_(server)
{}

BOOL RestartWindow::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(ui::Utf8(texts_.resetCaption));
    if (texts_.french) SetDlgItemText(Label1, ui::Utf8(texts_.resetting));
    // The range matches RestartSequence::progress(), which moves in steps of 5 up to 100.
    progress(ProgressBar1)->SetRange(0, 100);
    progress(ProgressBar1)->SetPos(0);
    // The reset is sent by the first timer event, a second after the window opens, not from here.
    SetTimer(Timer1, 1000);
    return TRUE;
}

void RestartWindow::OnTimer(UINT_PTR id)
{
    // A timer message still waiting when the outcome is known must not tick the sequence again,
    // since a tick after NeverRan would report success.
    if (id != Timer1 || outcome_ != RestartSequence::Outcome::Waiting) return;
    outcome_ = sequence_.tick(server_);
    progress(ProgressBar1)->SetPos(sequence_.progress());
    if (outcome_ != RestartSequence::Outcome::Waiting) {
        KillTimer(Timer1);
        EndDialog(outcome_ == RestartSequence::Outcome::Succeeded ? IDOK : IDCANCEL);
    }
}

bool restartDriver(const Texts& texts, drvparams::IDrvregparam& server, CWnd* owner)
{
    RestartWindow window(texts, server, owner);
    window.DoModal();
    ui::MessageBoxRequest r;
    r.caption = ui::toCp936(ui::fromUtf8(texts.resetCaption));
    using O = RestartSequence::Outcome;
    const O o = window.outcome();
    const char* text = o == O::Succeeded      ? texts.resetOk
                       : o == O::ResetRefused ? texts.resetRefused
                                              : texts.resetFailed;
    r.text = ui::toCp936(ui::fromUtf8(text));
    r.type = MB_OK | (o == O::Succeeded ? MB_ICONINFORMATION : MB_ICONERROR);
    // A window closed before any outcome (the user ended it) still tells that nothing ran.
    ui::messageBox(r, owner);
    return o == O::Succeeded;
}

}  // namespace station
