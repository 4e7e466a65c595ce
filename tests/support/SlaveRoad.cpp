/*
 * Sets up a daemon on one end of a pty and a simulated master on the other; ControllerRoad swaps
 * controllers behind that master while the link stays up.
 */
#include "tests/support/SlaveRoad.h"

#include <cstdlib>

namespace mztest {

SlaveRoad::SlaveRoad(SimLinkMaster& plc) : plc_(plc)
{
    daemon_.setString("PortDevice", pty_.slavePath());
    daemon_.setDword("LinkType", 0);
    daemon_.setDword("AutoSpeed", 0);
    daemon_.setDword("Speed", 9600);
    daemon_.setDword("MaxTimeout", 1000);
}

SlaveRoad::~SlaveRoad() { stop(); }

bool SlaveRoad::startDaemon(std::string* why)
{
    if (!daemon_.start(why)) return false;
    // The folder is the device path up to its last slash. The variable holds for the whole
    // process, so the road started last decides it.
    const std::string path = daemon_.devicePath();
    ::setenv("DFRRLK_DIR", path.substr(0, path.rfind('/')).c_str(), 1);
    return true;
}

void SlaveRoad::startPeer()
{
    runner_ = std::make_unique<PtyPeerRunner>(pty_, plc_);
    runner_->start();
}

void SlaveRoad::stop()
{
    daemon_.stop();
    // The peer is still there while the daemon stops; runner_ is null if startPeer was never
    // called.
    if (runner_) runner_->stop();
}

bool ControllerRoad::start(std::string* why)
{
    if (!road_.startDaemon(why)) return false;
    road_.startPeer();
    return true;
}

void ControllerRoad::renewController(std::unique_ptr<SimController>& plc)
{
    plc.reset();
    plc = std::make_unique<SimController>();
    plc->attach(master_);
}

}  // namespace mztest
