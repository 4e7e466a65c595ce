// The simulated controller for a person, outside the tests: it polls the PC's link on the
// master side of a pty, as the road tests' controller does (range 11, "SIMPLC"), and prints
// the pty's slave device for the driver's "PortDevice" value. With --registry it writes that
// value and the slave link's parameters into the user's registry file itself. Runs until
// Ctrl+C.
//
//   sim_controller_pty [--registry]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry/Registry.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimController.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters";

// The daemon's parameters for this line: the device, the PC as the slave of the link, a fixed
// speed (a pty has none to detect).
bool writeParameters(const std::string& device)
{
    std::shared_ptr<reg::Registry> r = reg::Registry::standard();
    reg::Key k;
    if (r->status() != reg::ERROR_SUCCESS ||
        r->createKey(reg::HKEY_LOCAL_MACHINE, kParametersKey, reg::KEY_ALL_ACCESS, k) != reg::ERROR_SUCCESS)
        return false;
    return k.setString("PortDevice", device) == reg::ERROR_SUCCESS && k.setDword("LinkType", 0) == reg::ERROR_SUCCESS &&
           k.setDword("AutoSpeed", 0) == reg::ERROR_SUCCESS && k.setDword("Speed", 9600) == reg::ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool registry = argc > 1 && std::strcmp(argv[1], "--registry") == 0;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the runner's thread starts, so that only the wait below takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    SimLinkMaster master({1, 2, 3});
    SimController plc;
    plc.setIdentification({0x00, 11, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 17});
    // So that its inputs and outputs can be forced.
    plc.setTwelveChannels();
    plc.attach(master);
    PtyPair pty;
    PtyPeerRunner runner(pty, master);
    runner.start();

    std::printf("%s\n", pty.slavePath().c_str());
    std::fflush(stdout);
    if (registry) {
        if (!writeParameters(pty.slavePath())) {
            std::fprintf(stderr, "sim_controller_pty: the registry file %s cannot be written\n",
                         reg::Registry::defaultPath().c_str());
            return 1;
        }
        std::fprintf(stderr, "written to %s; restart the driver (dfrrlkctl stop, start) to use it\n",
                     reg::Registry::defaultPath().c_str());
    } else {
        std::fprintf(stderr, "driver parameters: PortDevice=%s LinkType=0 AutoSpeed=0 Speed=9600\n",
                     pty.slavePath().c_str());
    }
    int signal = 0;
    sigwait(&stop, &signal);
    runner.stop();
    return 0;
}
