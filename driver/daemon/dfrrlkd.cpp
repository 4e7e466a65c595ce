// dfrrlkd: hosts the protocol driver. One process owns the serial port and the socket table;
// the devices "FRRLK01" and "DIVAD01" are stream sockets in the device folder. SIGTERM (or
// SIGINT) stops the link, closes the port and removes the sockets and the pid file.
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

#include "driver/DfrrlkDevice.h"
#include "driver/daemon/DfrrlkServer.h"
#include "driver/daemon/ServiceControl.h"
#include "driver/link/FrrlkLinkProvider.h"
#include "platform/kernel/DeviceProtocol.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPorts.h"

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: %s\n(the device folder is $DFRRLK_DIR, the registry $MZ_REGISTRY, the "
                     "devices given COM names are looked for in $MZ_DEV_ROOT, else /dev)\n",
                     argv[0]);
        return 2;
    }
    const std::string dir = devproto::deviceDir();
    std::string why;
    if (!devproto::ensureDeviceDir(dir, &why)) {
        std::fprintf(stderr, "dfrrlkd: %s\n", why.c_str());
        return 1;
    }
    dfrrlk::PidLock pid;
    pid_t holder = 0;
    if (!pid.acquire(dfrrlk::pidFilePath(), &holder, &why)) {
        if (holder) std::fprintf(stderr, "dfrrlkd: already running (pid %d)\n", int(holder));
        else std::fprintf(stderr, "dfrrlkd: %s\n", why.c_str());
        return 1;
    }

    // COM names nobody gave yet go to the devices of this machine; the link reads the table
    // each time it opens the port, so a name changed by hand counts from the next attach.
    std::shared_ptr<reg::Registry> registry = reg::Registry::standard();
    std::vector<serial::ComEntry> added;
    if (!serial::fillComTable(*registry, serial::deviceRoot(), &added, &why))
        std::fprintf(stderr, "dfrrlkd: %s\n", why.c_str());
    for (const serial::ComEntry& e : added)
        std::fprintf(stderr, "dfrrlkd: %s is %s\n", e.name.c_str(), e.device.c_str());
    serial::useComTable(registry);

    // Signals are taken by one thread of ours; every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    dfrrlk::DfrrlkDriver driver;
    std::unique_ptr<dfrrlk::LinkProvider> links = dfrrlk::makeFrrlkLinkProvider();
    std::unique_ptr<dfrrlk::DfrrlkExtension> dev = driver.addDevice(*links);
    if (!dev) {
        std::fprintf(stderr, "dfrrlkd: the device cannot be created\n");
        return 1;
    }
    dev->setStarted(true);

    int rc = 0;
    {
        dfrrlk::DfrrlkServer server(*dev);
        if (!server.listen(dir, {std::string(dfrrlk::kDeviceName), std::string(dfrrlk::kDeviceAlias)}, &why)) {
            std::fprintf(stderr, "dfrrlkd: %s\n", why.c_str());
            rc = 1;
        } else {
            std::thread signals([&] {
                int sig = 0;
                sigwait(&stopSignals, &sig);
                server.stop();
            });
            std::fprintf(stderr, "dfrrlkd: serving in %s\n", dir.c_str());
            server.serve();
            // serve() may also end by itself: release the signal thread.
            pthread_kill(signals.native_handle(), SIGTERM);
            signals.join();
        }
    }
    dev->remove();
    dev.reset();
    pid.release();
    return rc;
}
