/*
 * Drives a driver restart through a server interface, with progress_ serving both as the bar's
 * position and as the state that ends the run.
 */
#include "stationcfg/RestartSequence.h"

namespace station {

RestartSequence::Outcome RestartSequence::tick(drvparams::IDrvregparam& server)
{
    ++ticks_;
    int32_t rc = 1;
    if (!resetSent_) {
        if (server.ResetDriver(kDriverOpenName, kDriverServiceName, &rc) != com::S_OK) rc = 1;
        if (rc != 0) return Outcome::ResetRefused;
        resetSent_ = true;
        progress_ = 5;
        return Outcome::Waiting;
    }
    // Callers must stop ticking at NeverRan, which leaves progress_ at 100 as well.
    if (progress_ >= 100) return Outcome::Succeeded;
    progress_ += 5;
    if (server.DriverIsRunning(kDriverOpenName, kDriverServiceName, &rc) != com::S_OK) rc = 1;
    if (rc == 0) {
        progress_ = 100;
        return Outcome::Waiting;
    }
    // Tick n leaves 5n here, so tick 20 makes the last of 19 running tests.
    return progress_ >= 100 ? Outcome::NeverRan : Outcome::Waiting;
}

}  // namespace station
