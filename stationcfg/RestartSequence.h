// The driver restart's steps, one per tick of the restart window: the reset on the first tick,
// then the running test on each tick with the bar 5 further, success reported on the tick after
// the driver is seen running, failure once the bar reached 100 without it.
#pragma once

#include "drvparams/IDrvregparam.h"

namespace station {

// Names the server is given for the protocol driver.
inline constexpr const char* kDriverOpenName = "FRRLK01";
inline constexpr const char* kDriverServiceName = "Dfrrlk";

class RestartSequence {
public:
    enum class Outcome { Waiting, Succeeded, ResetRefused, NeverRan };

    Outcome tick(drvparams::IDrvregparam& server);
    int progress() const { return progress_; }
    bool resetSent() const { return resetSent_; }
    int ticks() const { return ticks_; }

private:
    bool resetSent_ = false;
    int progress_ = 0;
    int ticks_ = 0;
};

}  // namespace station
