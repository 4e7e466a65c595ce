// dfrrlkctl start|stop|status: starts, stops and queries the driver daemon through its pid
// file, as the service control manager would.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "driver/daemon/ServiceControl.h"
#include "platform/kernel/DeviceProtocol.h"

namespace {

using namespace std::chrono_literals;

std::string daemonPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "dfrrlkd";
  self[n] = 0;
  std::string s(self);
  return s.substr(0, s.rfind('/') + 1) + "dfrrlkd";
}

bool deviceReady(const std::string& dir) {
  struct stat st{};
  return ::stat((dir + "/FRRLK01").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

int start() {
  const std::string dir = devproto::deviceDir();
  std::string why;
  if (!devproto::ensureDeviceDir(dir, &why)) {
    std::fprintf(stderr, "dfrrlkctl: %s\n", why.c_str());
    return 1;
  }
  if (pid_t p = dfrrlk::runningDaemon(dfrrlk::pidFilePath())) {
    std::printf("dfrrlkd is already running (pid %d)\n", int(p));
    return 0;
  }
  const std::string exe = daemonPath();
  pid_t child = fork();
  if (child < 0) {
    std::perror("dfrrlkctl: fork");
    return 1;
  }
  if (child == 0) {
    setsid();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (!std::getenv("DFRRLK_TRACE")) dup2(null, 2);
    }
    execl(exe.c_str(), "dfrrlkd", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "dfrrlkctl: dfrrlkd did not start (exit %d)\n",
                   WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return 1;
    }
    if (dfrrlk::runningDaemon(dfrrlk::pidFilePath()) == child && deviceReady(dir)) {
      std::printf("dfrrlkd started (pid %d)\n", int(child));
      return 0;
    }
    std::this_thread::sleep_for(20ms);
  }
  std::fprintf(stderr, "dfrrlkctl: dfrrlkd did not come up in time\n");
  return 1;
}

int stop() {
  const std::string pidFile = dfrrlk::pidFilePath();
  pid_t p = dfrrlk::runningDaemon(pidFile);
  if (!p) {
    std::printf("dfrrlkd is not running\n");
    return 0;
  }
  if (kill(p, SIGTERM) != 0 && errno != ESRCH) {
    std::perror("dfrrlkctl: kill");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!dfrrlk::runningDaemon(pidFile)) {
      std::printf("dfrrlkd stopped\n");
      return 0;
    }
    std::this_thread::sleep_for(20ms);
  }
  std::fprintf(stderr, "dfrrlkctl: dfrrlkd (pid %d) did not stop\n", int(p));
  return 1;
}

int status() {
  if (pid_t p = dfrrlk::runningDaemon(dfrrlk::pidFilePath())) {
    std::printf("dfrrlkd is running (pid %d)\n", int(p));
    return 0;
  }
  std::printf("dfrrlkd is stopped\n");
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc == 2 ? argv[1] : "";
  if (cmd == "start") return start();
  if (cmd == "stop") return stop();
  if (cmd == "status") return status();
  std::fprintf(stderr, "usage: %s start|stop|status\n", argv[0]);
  return 2;
}
