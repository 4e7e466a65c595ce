// The PC's slave link with a controller polling it: dfrrlkd on a pty (its own device folder
// and registry) and a simulated link master on the other side, in real time. What every test
// that reaches a controller through the daemon sets up first.
#pragma once

#include <memory>
#include <string>

#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimController.h"
#include "tests/support/SimPeer.h"

namespace mztest {

class SlaveRoad {
public:
    // The daemon's parameters: the pty, the slave link at 9600 baud without speed detection,
    // a one-second MaxTimeout. A test may change them before startDaemon().
    explicit SlaveRoad(SimLinkMaster& plc);
    ~SlaveRoad();
    SlaveRoad(const SlaveRoad&) = delete;
    SlaveRoad& operator=(const SlaveRoad&) = delete;

    DaemonRunner& daemon() { return daemon_; }
    PtyPair& pty() { return pty_; }

    // Starts the daemon and points DFRRLK_DIR of this process at its devices, so that the
    // network library of the test finds them.
    bool startDaemon(std::string* why);
    // The controller starts polling.
    void startPeer();
    void stop();

private:
    PtyPair pty_;
    DaemonRunner daemon_;
    SimLinkMaster& plc_;
    std::unique_ptr<PtyPeerRunner> runner_;
};

// A slave road with a link master of its own, answered by a simulated controller: a suite keeps
// one daemon and link, and each test attaches a fresh controller.
class ControllerRoad {
public:
    ControllerRoad() : road_(master_) {}

    // Starts the daemon, then the polling; false, with why, when the daemon does not start.
    bool start(std::string* why);
    // Puts a new controller in plc's place. The old one leaves the link master first: a
    // controller takes the master's responder away when it is destroyed.
    void renewController(std::unique_ptr<SimController>& plc);

    SimLinkMaster& master() { return master_; }
    SlaveRoad& road() { return road_; }

private:
    SimLinkMaster master_{{1, 2, 3}};  // polls every slave address of the PC
    SlaveRoad road_;
};

}  // namespace mztest
