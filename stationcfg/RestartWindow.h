// The driver restart window: a line of text and a progress bar while the restart's ticks run,
// one a second; the outcome is told in a message box once the window is gone.
#pragma once

#include "platform/ui/CDialog.h"
#include "stationcfg/RestartSequence.h"
#include "stationcfg/StationTexts.h"

namespace station {

class RestartWindow : public CDialog {
public:
    RestartWindow(const Texts& texts, drvparams::IDrvregparam& server, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    RestartSequence::Outcome outcome() const { return outcome_; }
    const RestartSequence& sequence() const { return sequence_; }

protected:
    void OnTimer(UINT_PTR id) override;

private:
    const Texts& texts_;
    drvparams::IDrvregparam& server_;
    RestartSequence sequence_;
    RestartSequence::Outcome outcome_ = RestartSequence::Outcome::Waiting;
};

// Shows the window modally, then the message of its outcome over owner. True when the driver
// runs again.
bool restartDriver(const Texts& texts, drvparams::IDrvregparam& server, CWnd* owner);

}  // namespace station
