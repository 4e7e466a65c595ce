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
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

extern char** environ;

namespace netlib {
namespace {

// The objects of one connected index. They are released when the last user lets go, so a
// completion that is still reading the mapping never finds it unmapped under it.
struct IndexState {
    int shmFd = -1;
    uint8_t* view = nullptr;
    pid_t pid = 0;
    int pidFd = -1;
    sem_t* mutex = SEM_FAILED;
    sem_t* in = SEM_FAILED;
    sem_t* out = SEM_FAILED;
    sem_t* async = SEM_FAILED;
    sem_t* mutexAsync = SEM_FAILED;

    // Completions of the library at work, by handle; a close waits for its handle's.
    std::mutex workMu;
    std::condition_variable workCv;
    std::map<int32_t, int> working;
    std::set<int32_t> closing;

    IndexState() = default;
    IndexState(const IndexState&) = delete;
    IndexState& operator=(const IndexState&) = delete;
    ~IndexState()
    {
        if (view) munmap(view, kProcMappingSize);
        if (shmFd >= 0) ::close(shmFd);
        if (pidFd >= 0) ::close(pidFd);
        for (sem_t* s : {mutex, in, out, async, mutexAsync})
            if (s != SEM_FAILED) sem_close(s);
    }

    bool isClosing(int32_t handle)
    {
        std::lock_guard lk(workMu);
        return closing.count(handle) != 0;
    }
};

using State = std::shared_ptr<IndexState>;

struct Index {
    State state;
    int openCount = 0;
};

std::recursive_mutex g_mu;  // guards the table: connect and disconnect of an index
Index g_index[10];
std::atomic<uint32_t> g_token{1};
// The handle whose completion runs on this thread, so that a close from its own notice does
// not wait for itself.
thread_local const IndexState* t_state = nullptr;
thread_local int32_t t_handle = 0;

State stateOf(int n)
{
    std::lock_guard lk(g_mu);
    return g_index[n].state;
}

bool processAlive(const IndexState& x)
{
    if (x.pidFd >= 0) {
        pollfd p{x.pidFd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    return x.pid > 0 && (::kill(x.pid, 0) == 0 || errno == EPERM);
}

// Forgets index n's objects (when they are still `only`, if given); users keep them alive.
void disconnect(int n, const IndexState* only = nullptr)
{
    std::lock_guard lk(g_mu);
    if (only && g_index[n].state.get() != only) return;
    g_index[n] = Index{};
}

timespec deadlineIn(std::chrono::milliseconds d)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long long ns = ts.tv_nsec + (long long)(d.count() % 1000) * 1000000LL;
    ts.tv_sec += d.count() / 1000 + ns / 1000000000LL;
    ts.tv_nsec = long(ns % 1000000000LL);
    return ts;
}

enum class Wait { Signalled, TimedOut, ProcessEnded, Closed, Failed };

// Waits for a semaphore, or for the end of the driver process, or (with a handle) for the
// close of that handle, whichever comes first.
Wait waitFor(sem_t* s, IndexState& x, std::optional<std::chrono::milliseconds> limit, int32_t handle = 0)
{
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        timespec ts = deadlineIn(std::chrono::milliseconds(10));
        if (sem_timedwait(s, &ts) == 0) return Wait::Signalled;
        if (errno != ETIMEDOUT && errno != EINTR) return Wait::Failed;
        if (!processAlive(x)) return Wait::ProcessEnded;
        if (handle && x.isClosing(handle)) return Wait::Closed;
        if (limit && std::chrono::steady_clock::now() - start >= *limit) return Wait::TimedOut;
    }
}

int shmOpen(int n) { return shm_open(procObjectName("QUB_MAPFILE_0", n).c_str(), O_RDWR | O_CLOEXEC, 0); }

bool autostart(int n, int* shmFd)
{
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

bool connect(int n)
{
    std::lock_guard lk(g_mu);
    g_index[n] = Index{};
    auto x = std::make_shared<IndexState>();
    x->shmFd = shmOpen(n);
    if (x->shmFd < 0 && !autostart(n, &x->shmFd)) return false;
    struct stat st {};
    if (fstat(x->shmFd, &st) != 0 || std::size_t(st.st_size) < kProcMappingSize) return false;
    void* v = mmap(nullptr, kProcMappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, x->shmFd, 0);
    if (v == MAP_FAILED) return false;
    x->view = static_cast<uint8_t*>(v);
    x->pid = pid_t(getU32(x->view));
    if (x->pid <= 0) return false;
    x->pidFd = int(syscall(SYS_pidfd_open, x->pid, 0));
    if (x->pidFd < 0 && !processAlive(*x)) return false;
    x->mutex = sem_open(procObjectName("QUB_MUTEX_0", n).c_str(), 0);
    x->in = sem_open(procObjectName("QUB_EVENTIN_0", n).c_str(), 0);
    x->out = sem_open(procObjectName("QUB_EVENTOUT_0", n).c_str(), 0);
    x->async = sem_open(procObjectName("QUB_EVENTASYNC_0", n).c_str(), 0);
    if (x->mutex == SEM_FAILED || x->in == SEM_FAILED || x->out == SEM_FAILED || x->async == SEM_FAILED) return false;
    x->mutexAsync = sem_open(procObjectName("QUB_MUTEXASYNC_0", n).c_str(), 0);  // optional
    g_index[n].state = std::move(x);
    return true;
}

int indexOf(const NET_CTL_BLOCK* ctl) { return ctl->flags & 0x0F; }

// One synchronous exchange through the first area of the shared memory of index n.
bool exchange(int n, const State& st, uint32_t code, bool queued, const Request& r)
{
    if (!st) {
        fail(r.ctl, NET_E_OPEN);
        return false;
    }
    IndexState& x = *st;
    if (waitFor(x.mutex, x, std::nullopt) != Wait::Signalled) {
        fail(r.ctl, NET_E_OPEN);
        disconnect(n, st.get());
        return false;
    }
    putU32(x.view + kProcCodeAt, code);
    r.ctl->clientPid = uint32_t(getpid());
    encodeBlock(*r.ctl, x.view + kProcBlockAt);
    if (r.send && r.sendLength) std::memcpy(x.view + kProcDataAt, r.send, r.sendLength);
    sem_post(x.in);
    Wait w = waitFor(x.out, x, std::nullopt);
    if (w != Wait::Signalled) {
        sem_post(x.mutex);
        fail(r.ctl, NET_E_OPEN);
        disconnect(n, st.get());
        return false;
    }
    NET_CTL_BLOCK reply;
    decodeBlock(x.view + kProcBlockAt, reply);
    // The fields an answer of the driver process carries; the rest of the block stays the
    // caller's. The data follows the block in the area.
    r.ctl->socket = reply.socket;
    if (r.answers & kAnswerSndLength) r.ctl->sndLength = reply.sndLength;
    r.ctl->pendingRef = reply.pendingRef;
    r.ctl->handle = reply.handle;
    Request into = r;
    if (queued) into.receive = nullptr;
    reportReply(into, reply, x.view + kProcBlockAt, reply.rcvLength);
    sem_post(x.mutex);
    return true;
}

class ProcRequest : public Completion {
public:
    ProcRequest(int n, State st, const Request& r, uint32_t token, sem_t* done)
        : n_(n), st_(std::move(st)), req_(r), handle_(r.ctl->handle), timeout_(r.ctl->timeout),
          notice_(noticeOf(*r.ctl)), token_(token), done_(done)
    {}
    ~ProcRequest() override { closeDone(); }

    // Takes what the exchange answered: whether the request is held, and the block as it stood
    // (a cancel sends it again; the caller's block may change meanwhile).
    void issued()
    {
        held_ = req_.ctl->pendingRef != 0;
        uint8_t raw[NET_CTL_BLOCK_SIZE];
        encodeBlock(*req_.ctl, raw);
        decodeBlock(raw, issued_);
    }

    // Mode 2 and 4: the completion runs on a thread of the library, counted for its handle.
    void onThread()
    {
        std::lock_guard lk(st_->workMu);
        ++st_->working[handle_];
        threaded_ = true;
    }

    void complete() override
    {
        if (threaded_) {
            t_state = st_.get();
            t_handle = handle_;
        }
        finish();
        notify(notice_);
        closeDone();
        if (threaded_) {
            t_state = nullptr;
            t_handle = 0;
            std::lock_guard lk(st_->workMu);
            if (--st_->working[handle_] == 0) st_->working.erase(handle_);
            st_->workCv.notify_all();
        }
    }

    void closeDone()
    {
        if (done_ != SEM_FAILED) {
            sem_close(done_);
            sem_unlink(procDoneName(uint32_t(getpid()), token_).c_str());
            done_ = SEM_FAILED;
        }
    }

private:
    void finish()
    {
        NET_CTL_BLOCK* ctl = req_.ctl;
        IndexState& x = *st_;
        if (!held_) {  // finished within the exchange
            publishStatus(ctl, loadError(ctl) != 0 ? -1 : 0);
            return;
        }
        // The wait is bounded by the request's time-out even when the driver process offers the
        // asynchronous mutex: a request must not outlive its time-out. A close of its handle
        // cancels it.
        std::optional<std::chrono::milliseconds> limit;
        if (timeout_ != 0xFFFFFFFFu) limit = std::chrono::milliseconds(timeout_);
        Wait w = waitFor(done_, x, limit, threaded_ ? handle_ : 0);
        bool failed = false;
        if (w == Wait::ProcessEnded) {
            fail(ctl, NET_E_OPEN);
            disconnect(n_, st_.get());
            return;
        }
        if (w != Wait::Signalled) failed = cancel();
        if (failed) return;
        NET_CTL_BLOCK reply;
        decodeBlock(x.view + kProcAsyncBlockAt, reply);
        if (!(reply.status == -1 && reply.error == NET_E_DROPPED))
            reportReply(req_, reply, x.view + kProcAsyncBlockAt, reply.rcvLength);
        sem_post(x.async);
    }

    // Cancels the held request at the driver process. True when the request has ended here
    // (cancelled); false when its reply came meanwhile and waits in the asynchronous area.
    bool cancel()
    {
        IndexState& x = *st_;
        Request c = req_;
        NET_CTL_BLOCK copy = issued_;
        c.ctl = &copy;
        c.send = nullptr;
        c.sendLength = 0;
        c.receive = nullptr;
        if (x.mutexAsync == SEM_FAILED) {
            exchange(n_, st_, NET_IOCTL_CANCEL, false, c);
            return false;
        }
        if (waitFor(x.mutexAsync, x, std::nullopt) != Wait::Signalled) {
            fail(req_.ctl, NET_E_OPEN);
            return true;
        }
        int value = 0;
        sem_getvalue(done_, &value);
        if (value > 0) {  // the reply came meanwhile
            sem_post(x.mutexAsync);
            return false;
        }
        sem_post(done_);
        sem_post(x.mutexAsync);
        exchange(n_, st_, NET_IOCTL_CANCEL, false, c);
        fail(req_.ctl, NET_E_CANCELLED);
        return true;
    }

    int n_;
    State st_;
    Request req_;
    int32_t handle_;
    uint32_t timeout_;
    Notice notice_;
    uint32_t token_;
    sem_t* done_;
    NET_CTL_BLOCK issued_{};
    bool held_ = false;
    bool threaded_ = false;
};

// Cancels the library's completions of that handle and waits until they have ended.
void endCompletions(IndexState& x, int32_t handle)
{
    std::unique_lock lk(x.workMu);
    if (x.working.count(handle) == 0) return;
    x.closing.insert(handle);
    const int self = (t_state == &x && t_handle == handle) ? 1 : 0;
    x.workCv.wait(lk, [&] {
        auto it = x.working.find(handle);
        return it == x.working.end() || it->second <= self;
    });
    x.closing.erase(handle);
}

}  // namespace

int32_t procOpen(int n, NET_CTL_BLOCK* ctl)
{
    std::memset(ctl, 0, sizeof *ctl);
    ctl->flags = uint8_t(0x10 + n);
    auto refuse = [&] {
        storeError(ctl, NET_E_OPEN);
        ctl->handle = -1;
        publishStatus(ctl, -1);
        return -1;
    };
    std::lock_guard lk(g_mu);
    if (!g_index[n].state && !connect(n)) return refuse();
    Request r;
    r.ctl = ctl;
    if (!exchange(n, g_index[n].state, kProcOpen, false, r)) return refuse();
    if (ctl->handle == 0) return refuse();
    ctl->flags = uint8_t(0x10 + n);
    ++g_index[n].openCount;
    return ctl->handle;
}

int16_t procClose(int32_t handle, NET_CTL_BLOCK* ctl)
{
    int n = indexOf(ctl);
    if (n >= 10) {
        fail(ctl, NET_E_WAIT);
        return -1;
    }
    if (handle == 0 || handle == -1) {
        fail(ctl, NET_E_DEVICE);
        return -1;
    }
    // The handle's completions end (cancelled) before it closes; outside the table lock, which
    // they may need.
    State st = stateOf(n);
    if (st) endCompletions(*st, handle);
    std::lock_guard lk(g_mu);
    ctl->handle = handle;
    Request r;
    r.ctl = ctl;
    if (!exchange(n, g_index[n].state, kProcClose, false, r)) return readStatus(ctl);
    int16_t status = readStatus(ctl);
    if (status == 0 && --g_index[n].openCount <= 0) disconnect(n);
    return status;
}

std::shared_ptr<Completion> procIssue(const Request& r)
{
    int n = indexOf(r.ctl);
    if (n >= 10) {
        fail(r.ctl, NET_E_WAIT);
        return nullptr;
    }
    if (r.sendLength > NET_DATA_MAX || r.receiveCapacity > NET_DATA_MAX) {
        fail(r.ctl, NET_E_LENGTH);
        return nullptr;
    }
    State st = stateOf(n);
    if (!r.queued) {
        exchange(n, st, r.code, false, r);
        return nullptr;
    }
    if (!st) {
        fail(r.ctl, NET_E_OPEN);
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
    auto q = std::make_shared<ProcRequest>(n, st, r, token, done);
    if (!exchange(n, st, r.code, true, r) || readStatus(r.ctl) == -1) return nullptr;
    q->issued();
    if (r.ctl->pendingRef == 0) publishStatus(r.ctl, -2);
    if (r.ctl->mode == 2 || r.ctl->mode == 4) {
        r.ctl->thread = token;
        q->onThread();
        Completion::startThread(q);
        return q;
    }
    r.ctl->thread = 0;
    q->complete();
    return nullptr;
}

void procUnloadAll()
{
    for (int n = 0; n < 10; ++n) {
        std::lock_guard lk(g_mu);
        if (!g_index[n].state) continue;
        NET_CTL_BLOCK zero{};
        zero.flags = uint8_t(0x10 + n);
        Request r;
        r.ctl = &zero;
        exchange(n, g_index[n].state, kProcClose, false, r);
        disconnect(n);
    }
}

}  // namespace netlib
