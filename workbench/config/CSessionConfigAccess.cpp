/*
 * Connects the configuration editor to the session: password checks and title updates are passed
 * on, and questions are shown as message boxes whose button is turned into an Answer.
 */
#include "workbench/config/CSessionConfigAccess.h"

#include "common/vqStatus.h"
#include "platform/ui/MessageBox.h"
#include "workbench/shell/CSessionManager.h"

namespace {

constexpr long msgCloseAnyway = 3333;

}  // namespace

CConfigAccess::Answer CSessionConfigAccess::ask(long message, bool yesNoCancel)
{
    // Only the two-way form of 3333 goes this way; asked with yesNoCancel it gets the ordinary box
    // below.
    if (message == msgCloseAnyway && !yesNoCancel)
        return vqStatus(message).question(0, 0, 0) ? Answer::Ok : Answer::Cancel;
    ui::MessageBoxRequest box;
    box.text = vqStatus(message).error(0).charText();
    box.caption = "Exit Warning";
    box.type = (yesNoCancel ? MB_YESNOCANCEL : MB_OKCANCEL) | MB_ICONEXCLAMATION | MB_TASKMODAL;
    box.ids = {message};
    switch (ui::messageBox(box)) {
    case IDOK: return Answer::Ok;
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    // A result other than the three buttons counts as Cancel, including a box that could not be
    // shown.
    default: return Answer::Cancel;
    }
}

vqStatus CSessionConfigAccess::checkPassword(long questionNumber) { return session_.checkPassword(questionNumber); }

// The application passed in is not used; the session is asked to update its own title.
void CSessionConfigAccess::updateTitle(vqApplication*) { session_.updateTitle(-1); }
