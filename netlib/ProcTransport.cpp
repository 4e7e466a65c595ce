#include "netlib/ProcTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>

extern char** environ;

namespace netlib {
namespace {


struct Index {
  int shmFd = -1;
  uint8_t* view = nullptr;
  pid_t pid = 0;
  int pidFd = -1;
  sem_t* mutex = SEM_FAILED;
  sem_t* in = SEM_FAILED;
  sem_t* out = SEM_FAILED;
  sem_t* async = SEM_FAILED;
  sem_t* mutexAsync = SEM_FAILED;
  int openCount = 0;
};

std::recursive_mutex g_mu;  // guards connect and disconnect of an index
Index g_index[10];
std::atomic<uint32_t> g_token{1};

bool processAlive(const Index& x) {
  if (x.pidFd >= 0) {
    pollfd p{x.pidFd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }
  return x.pid > 0 && (::kill(x.pid, 0) == 0 || errno == EPERM);
}

void closeSem(sem_t*& s) {
  if (s != SEM_FAILED) sem_close(s);
  s = SEM_FAILED;
}

void disconnect(int n) {
  std::lock_guard lk(g_mu);
  Index& x = g_index[n];
  if (x.view) munmap(x.view, kProcMappingSize);
  if (x.shmFd >= 0) ::close(x.shmFd);
  if (x.pidFd >= 0) ::close(x.pidFd);
  closeSem(x.mutex);
  closeSem(x.in);
  closeSem(x.out);
  closeSem(x.async);
  closeSem(x.mutexAsync);
  x = Index{};
}

timespec deadlineIn(std::chrono::milliseconds d) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  long long ns = ts.tv_nsec + (long long)(d.count() % 1000) * 1000000LL;
  ts.tv_sec += d.count() / 1000 + ns / 1000000000LL;
  ts.tv_nsec = long(ns % 1000000000LL);
  return ts;
}

enum class Wait { Signalled, TimedOut, ProcessEnded, Failed };

// Waits for a semaphore, or for the end of the driver process, whichever comes first.
Wait waitFor(sem_t* s, const Index& x, std::optional<std::chrono::milliseconds> limit) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    timespec ts = deadlineIn(std::chrono::milliseconds(10));
    if (sem_timedwait(s, &ts) == 0) return Wait::Signalled;
    if (errno != ETIMEDOUT && errno != EINTR) return Wait::Failed;
    if (!processAlive(x)) return Wait::ProcessEnded;
    if (limit && std::chrono::steady_clock::now() - start >= *limit) return Wait::TimedOut;
  }
}

int shmOpen(int n) {
  return shm_open(procObjectName("QUB_MAPFILE_0", n).c_str(), O_RDWR | O_CLOEXEC, 0);
}

bool autostart(int n, int* shmFd) {
  const char* v = std::getenv("QUBAUTOSTART");
  if (!v || std::strlen(v) > 128 || strcasecmp(v, "NO") == 0 || !*v) return false;
  std::string arg = "-I" + std::to_string(n);
  char a0[] = "RADOZU.EXE";
  char a1[] = "-S";
  char* argv[] = {a0, a1, arg.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  // The program is started directly, never through a shell.
  int rc = posix_spawn(&child, v, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int st = 0;
    if (waitpid(child, &st, WNOHANG) == child) return false;
    int fd = shmOpen(n);
    if (fd >= 0) {
      *shmFd = fd;
      std::thread([child] { waitpid(child, nullptr, 0); }).detach();
      return true;
    }
  }
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return false;
}

bool connect(int n) {
  std::lock_guard lk(g_mu);
  disconnect(n);
  Index& x = g_index[n];
  x.shmFd = shmOpen(n);
  if (x.shmFd < 0 && !autostart(n, &x.shmFd)) {
    disconnect(n);
    return false;
  }
  struct stat st{};
  if (fstat(x.shmFd, &st) != 0 || std::size_t(st.st_size) < kProcMappingSize) {
    disconnect(n);
    return false;
  }
  void* v = mmap(nullptr, kProcMappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, x.shmFd, 0);
  if (v == MAP_FAILED) {
    disconnect(n);
    return false;
  }
  x.view = static_cast<uint8_t*>(v);
  x.pid = pid_t(getU32(x.view));
  if (x.pid <= 0) {
    disconnect(n);
    return false;
  }
  x.pidFd = int(syscall(SYS_pidfd_open, x.pid, 0));
  if (x.pidFd < 0 && !processAlive(x)) {
    disconnect(n);
    return false;
  }
  x.mutex = sem_open(procObjectName("QUB_MUTEX_0", n).c_str(), 0);
  x.in = sem_open(procObjectName("QUB_EVENTIN_0", n).c_str(), 0);
  x.out = sem_open(procObjectName("QUB_EVENTOUT_0", n).c_str(), 0);
  x.async = sem_open(procObjectName("QUB_EVENTASYNC_0", n).c_str(), 0);
  if (x.mutex == SEM_FAILED || x.in == SEM_FAILED || x.out == SEM_FAILED || x.async == SEM_FAILED) {
    disconnect(n);
    return false;
  }
  x.mutexAsync = sem_open(procObjectName("QUB_MUTEXASYNC_0", n).c_str(), 0);  // optional
  return true;
}

int indexOf(const NET_CTL_BLOCK* ctl) { return ctl->flags & 0x0F; }

// One synchronous exchange through the first area of the shared memory.
bool exchange(int n, uint32_t code, bool queued, const Request& r) {
  Index& x = g_index[n];
  if (!x.view) {
    fail(r.ctl, NET_E_OPEN);
    return false;
  }
  if (waitFor(x.mutex, x, std::nullopt) != Wait::Signalled) {
    fail(r.ctl, NET_E_OPEN);
    disconnect(n);
    return false;
  }
  putU32(x.view + kProcCodeAt, code);
  r.ctl->clientPid = uint32_t(getpid());
  encodeBlock(*r.ctl, x.view + kProcBlockAt);
  if (r.send && r.sendLength) std::memcpy(x.view + kProcDataAt, r.send, r.sendLength);
  sem_post(x.in);
  sched_yield();
  Wait w = waitFor(x.out, x, std::nullopt);
  if (w != Wait::Signalled) {
    sem_post(x.mutex);
    fail(r.ctl, NET_E_OPEN);
    disconnect(n);
    return false;
  }
  NET_CTL_BLOCK reply;
  decodeBlock(x.view + kProcBlockAt, reply);
  if (!queued && r.receive) {
    std::size_t len = std::min({std::size_t(reply.rcvLength), r.receiveCapacity,
                                std::size_t(NET_DATA_MAX)});
    std::memcpy(r.receive, x.view + kProcDataAt, len);
  }
  *r.ctl = reply;
  sem_post(x.mutex);
  sched_yield();
  return true;
}

class ProcRequest : public Completion {
 public:
  ProcRequest(int n, const Request& r, uint32_t token, sem_t* done)
      : n_(n), req_(r), token_(token), done_(done) {}

  void complete() override {
    NET_CTL_BLOCK* ctl = req_.ctl;
    Index& x = g_index[n_];
    if (ctl->pendingRef != 0) {
      // The wait is bounded by the request's time-out even when the driver process offers the
      // asynchronous mutex: a request must not outlive its time-out.
      std::optional<std::chrono::milliseconds> limit;
      if (ctl->timeout != 0xFFFFFFFFu) limit = std::chrono::milliseconds(ctl->timeout);
      Wait w = x.view ? waitFor(done_, x, limit) : Wait::ProcessEnded;
      if (w == Wait::ProcessEnded) {
        fail(ctl, NET_E_OPEN);
        disconnect(n_);
      } else if (w != Wait::Signalled) {
        cancel();
      }
      if (readStatus(ctl) != -1 && x.view) {
        NET_CTL_BLOCK reply;
        decodeBlock(x.view + kProcAsyncBlockAt, reply);
        if (!(reply.status == -1 && reply.error == NET_E_DROPPED)) {
          int16_t kept = reply.status;
          if (kept != -1 && req_.receive) {
            std::size_t len = std::min({std::size_t(reply.rcvLength), req_.receiveCapacity,
                                        std::size_t(NET_DATA_MAX)});
            std::memcpy(req_.receive, x.view + kProcAsyncDataAt, len);
          }
          reply.status = -2;
          *ctl = reply;
          publishStatus(ctl, kept);
        }
        sem_post(x.async);
        sched_yield();
      }
    } else {
      publishStatus(ctl, ctl->error != 0 ? -1 : 0);
    }
    notify(*ctl);
    closeDone();
  }

  void closeDone() {
    if (done_ != SEM_FAILED) {
      sem_close(done_);
      sem_unlink(procDoneName(uint32_t(getpid()), token_).c_str());
      done_ = SEM_FAILED;
    }
  }

 private:
  void cancel() {
    Index& x = g_index[n_];
    Request c = req_;
    NET_CTL_BLOCK copy = *req_.ctl;
    c.ctl = &copy;
    c.send = nullptr;
    c.sendLength = 0;
    c.receive = nullptr;
    if (x.mutexAsync == SEM_FAILED) {
      exchange(n_, NET_IOCTL_CANCEL, false, c);
      return;
    }
    if (waitFor(x.mutexAsync, x, std::nullopt) != Wait::Signalled) return;
    int value = 0;
    sem_getvalue(done_, &value);
    if (value > 0) {  // the reply came meanwhile
      sem_post(x.mutexAsync);
      return;
    }
    sem_post(done_);
    sem_post(x.mutexAsync);
    exchange(n_, NET_IOCTL_CANCEL, false, c);
    req_.ctl->error = NET_E_CANCELLED;
    publishStatus(req_.ctl, -1);
    sched_yield();
  }

  int n_;
  Request req_;
  uint32_t token_;
  sem_t* done_;
};

}  // namespace

int32_t procOpen(int n, NET_CTL_BLOCK* ctl) {
  std::memset(ctl, 0, sizeof *ctl);
  ctl->flags = uint8_t(0x10 + n);
  auto refuse = [&] {
    ctl->error = NET_E_OPEN;
    ctl->handle = -1;
    publishStatus(ctl, -1);
    return -1;
  };
  std::lock_guard lk(g_mu);
  if (!g_index[n].view && !connect(n)) return refuse();
  Request r;
  r.ctl = ctl;
  if (!exchange(n, kProcOpen, false, r)) return refuse();
  if (ctl->handle == 0) return refuse();
  ctl->flags = uint8_t(0x10 + n);
  ++g_index[n].openCount;
  return ctl->handle;
}

int16_t procClose(int32_t handle, NET_CTL_BLOCK* ctl) {
  int n = indexOf(ctl);
  if (n >= 10) {
    fail(ctl, NET_E_WAIT);
    return -1;
  }
  if (handle == 0 || handle == -1) {
    fail(ctl, NET_E_DEVICE);
    return -1;
  }
  std::lock_guard lk(g_mu);
  ctl->handle = handle;
  Request r;
  r.ctl = ctl;
  if (!exchange(n, kProcClose, false, r)) return readStatus(ctl);
  if (ctl->status == 0 && --g_index[n].openCount <= 0) disconnect(n);
  return ctl->status;
}

std::shared_ptr<Completion> procIssue(const Request& r) {
  int n = indexOf(r.ctl);
  if (n >= 10) {
    fail(r.ctl, NET_E_WAIT);
    return nullptr;
  }
  if (r.sendLength > NET_DATA_MAX || r.receiveCapacity > NET_DATA_MAX) {
    fail(r.ctl, NET_E_LENGTH);
    return nullptr;
  }
  if (!r.queued) {
    exchange(n, r.code, false, r);
    return nullptr;
  }
  std::memset(r.ctl->overlapped, 0, sizeof r.ctl->overlapped);
  uint32_t token = g_token.fetch_add(1);
  std::string doneName = procDoneName(uint32_t(getpid()), token);
  sem_t* done = sem_open(doneName.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (done == SEM_FAILED) {
    fail(r.ctl, NET_E_NOMEMORY);
    return nullptr;
  }
  // The driver process opens the same semaphore by the client's process id and this token.
  putU32(r.ctl->overlapped, token);
  putU32(r.ctl->overlapped + 16, token);
  r.ctl->pendingRef = 0;
  auto q = std::make_shared<ProcRequest>(n, r, token, done);
  if (!exchange(n, r.code, true, r) || r.ctl->status == -1) {
    q->closeDone();
    return nullptr;
  }
  if (r.ctl->pendingRef == 0) r.ctl->status = -2;
  if (r.ctl->mode == 2 || r.ctl->mode == 4) {
    r.ctl->thread = token;
    Completion::startThread(q);
    return q;
  }
  r.ctl->thread = 0;
  q->complete();
  return nullptr;
}

void procUnloadAll() {
  for (int n = 0; n < 10; ++n) {
    std::lock_guard lk(g_mu);
    if (!g_index[n].view) continue;
    NET_CTL_BLOCK zero{};
    zero.flags = uint8_t(0x10 + n);
    Request r;
    r.ctl = &zero;
    exchange(n, kProcClose, false, r);
    disconnect(n);
  }
}

}  // namespace netlib
