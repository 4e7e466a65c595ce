// dfrrlkd: hosts the protocol driver. One process owns the serial port and the socket table;
// the devices "FRRLK01" and "DIVAD01" are stream sockets in the device folder. SIGTERM (or
// SIGINT) stops the link, closes the port and removes the sockets and the pid file.
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include "driver/DfrrlkDevice.h"
#include "driver/daemon/DfrrlkServer.h"
#include "driver/daemon/ServiceControl.h"
#include "driver/link/FrrlkLinkProvider.h"
#include "platform/kernel/DeviceProtocol.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s\n(the device folder is $DFRRLK_DIR, the registry $MZ_REGISTRY)\n",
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
    if (holder)
      std::fprintf(stderr, "dfrrlkd: already running (pid %d)\n", int(holder));
    else
      std::fprintf(stderr, "dfrrlkd: %s\n", why.c_str());
    return 1;
  }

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
    if (!server.listen(dir, {std::string(dfrrlk::kDeviceName), std::string(dfrrlk::kDeviceAlias)},
                       &why)) {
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
