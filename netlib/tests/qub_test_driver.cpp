// A stand-in for the outside driver process of the names "QUB00" to "QUB09", for the tests.
// Started as "RADOZU.EXE -S -I<n>". The first byte of a queued request's data says what to do:
//   'E' finish within the exchange, 'A' answer later through the asynchronous area (the second
//   byte times 10 ms later) echoing the data, 'H' hold until cancelled, 'D' drop it (error 26),
//   'X' end the process while the request waits.
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netlib/ProcMapping.h"

using namespace netlib;

namespace {
// Serves one exchange at a time through a shared mapping: the client posts the "in" semaphore, the
// main loop reads the code and control block, writes the result in place and posts "out". A
// request to be answered later is copied to a worker thread, which fills the separate asynchronous
// area and posts a semaphore named after the client's process id and token. Main and workers share
// one Objects, so the workers are joined before it goes away. The stop flag is set by signals and
// looked at between waits.
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Offsets inside a control block.
constexpr int kSocket = 4, kStatus = 8, kError = 10, kRcvLength = 16, kSndLength = 18, kPendingRef = 48,
              kClientPid = 66, kHandle = 70, kOverlapped = 78;

// Lives in main, and workers keep a pointer to it. The names list holds what has to be unlinked at
// the end.
struct Objects {
    int index = 0;
    uint8_t* view = nullptr;
    sem_t *mutex, *in, *out, *async, *mutexAsync;
    std::vector<std::string> names;
};

sem_t* makeSem(Objects& o, const char* base, unsigned value)
{
    std::string n = procObjectName(base, o.index);
    // A name left behind by a killed driver would make the O_EXCL open below fail.
    sem_unlink(n.c_str());
    o.names.push_back(n);
    sem_t* s = sem_open(n.c_str(), O_CREAT | O_EXCL, 0600, value);
    if (s == SEM_FAILED) {
        std::perror("sem_open");
        std::exit(2);
    }
    return s;
}

// Takes the block and data as copies, because the mapping is reused by further exchanges while
// this thread sleeps.
void answerLater(Objects* o, std::vector<uint8_t> block, std::vector<uint8_t> data, int delayMs, bool drop)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    uint32_t pid = u32(block.data() + kClientPid);
    uint32_t token = u32(block.data() + kOverlapped);
    sem_t* done = sem_open(procDoneName(pid, token).c_str(), 0);
    if (done == SEM_FAILED) return;
    // Held over both the check and the writing, so that two workers cannot fill the one
    // asynchronous area at the same time.
    sem_wait(o->mutexAsync);
    int value = 0;
    sem_getvalue(done, &value);
    if (value == 0) {  // not cancelled meanwhile
        put16(block.data() + kStatus, drop ? uint16_t(-1) : 0);
        put16(block.data() + kError, drop ? 26 : 0);
        put16(block.data() + kRcvLength, uint16_t(data.size()));
        // Clears the 1 that the main loop set when it reported the request as pending.
        put32(block.data() + kPendingRef, 0);
        std::memcpy(o->view + kProcAsyncBlockAt, block.data(), 98);
        std::memcpy(o->view + kProcAsyncDataAt, data.data(), data.size());
        // Posted only after block and data are in place, since the client may read the area as
        // soon as it wakes.
        sem_post(done);
        sem_post(o->mutexAsync);
        sem_close(done);
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        // sem_timedwait takes an absolute time. The five-second limit keeps a client that has gone
        // away from blocking the final join for good.
        ts.tv_sec += 5;
        sem_timedwait(o->async, &ts);  // the client has read the area
        return;
    }
    sem_post(o->mutexAsync);
    sem_close(done);
}
}  // namespace

int main(int argc, char** argv)
{
    Objects o;
    // "-I4" gives index 4. Other arguments such as "-S" are ignored, and without "-I" the index
    // stays 0.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "-I", 2) == 0) o.index = std::atoi(argv[i] + 2);
    // Ending through the flag instead of the default action lets main reach the unlinking at its
    // end.
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);

    // The mutexes start at 1, free, and the events at 0, nothing signalled. All five exist before
    // the mapping gets its final name, so a client that finds the mapping can open them.
    o.mutex = makeSem(o, "QUB_MUTEX_0", 1);
    o.in = makeSem(o, "QUB_EVENTIN_0", 0);
    o.out = makeSem(o, "QUB_EVENTOUT_0", 0);
    o.async = makeSem(o, "QUB_EVENTASYNC_0", 0);
    o.mutexAsync = makeSem(o, "QUB_MUTEXASYNC_0", 1);

    // The mapping appears under its name only once it holds our process id.
    std::string name = procObjectName("QUB_MAPFILE_0", o.index);
    std::string temp = name + "_" + std::to_string(getpid());
    int fd = shm_open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // A new shared memory object has length zero and must get its size before it is mapped and
    // written.
    if (fd < 0 || ftruncate(fd, kProcMappingSize) != 0) return 2;
    void* v = mmap(nullptr, kProcMappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED) return 2;
    o.view = static_cast<uint8_t*>(v);
    put32(o.view + kProcPidAt, uint32_t(getpid()));
    // On Linux these objects are files under /dev/shm, so a rename publishes the filled mapping in
    // one step.
    if (std::rename(("/dev/shm" + temp).c_str(), ("/dev/shm" + name).c_str()) != 0) return 2;
    o.names.push_back(name);

    std::vector<std::thread> workers;
    bool exitAfterReply = false;
    while (!g_stop) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        ts.tv_nsec += 50 * 1000000L;
        // Nanoseconds must stay below one billion: 980000000 plus 50 ms is 1030000000, which
        // becomes one more second and 30000000.
        if (ts.tv_nsec >= 1000000000L) {
            ts.tv_sec += 1;
            ts.tv_nsec -= 1000000000L;
        }
        // A time-out or an interrupting signal leads back to the g_stop check, so a stop is
        // noticed within about 50 ms.
        if (sem_timedwait(o.in, &ts) != 0) continue;
        uint8_t* blk = o.view + kProcBlockAt;
        uint8_t* data = o.view + kProcDataAt;
        uint32_t code = u32(o.view + kProcCodeAt);
        put16(blk + kStatus, 0);
        put16(blk + kError, 0);
        switch (code) {
        case kProcOpen: put32(blk + kHandle, 0x51); break;
        case kProcClose: break;
        case 0x80002005: put16(blk + kSocket, 5); break;  // attach
        case 0x8000200D:                                  // local information
            for (int i = 0; i < 40; ++i) data[i] = uint8_t(0xA0 + i);
            put16(blk + kRcvLength, 40);
            break;
        case 0x80002015:
        case 0x80002019:
        case 0x8000201D: {  // queued
            uint16_t len = u16(blk + kSndLength);
            // An empty request counts as 'E', because data[0] would then be a leftover of an
            // earlier exchange.
            char what = len ? char(data[0]) : 'E';
            if (what == 'E') break;
            // The reference and the status -2 together mark the request as pending; 'A', 'D', 'H'
            // and 'X' all get this first reply.
            put32(blk + kPendingRef, 1);
            put16(blk + kStatus, uint16_t(-2));
            if (what == 'X') {
                exitAfterReply = true;
                break;
            }
            if (what == 'H') break;
            // Copied before "out" is posted, as the client may overwrite the area from then on.
            std::vector<uint8_t> b(blk, blk + 98), d(data, data + len);
            int delay = len > 1 ? data[1] * 10 : 0;
            workers.emplace_back(answerLater, &o, b, d, delay, what == 'D');
            break;
        }
        // Held requests leave no record here, so a cancel has nothing to look up and just reports
        // status -1 with error 13.
        case 0x8000202D:  // cancel
            put16(blk + kStatus, uint16_t(-1));
            put16(blk + kError, 13);
            break;
        default: put16(blk + kStatus, uint16_t(-1)); put16(blk + kError, 25);
        }
        sem_post(o.out);
        if (exitAfterReply) {
            // Gives the client time to take the pending reply and begin waiting before the process
            // ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            break;
        }
    }
    // Workers still use the view and the semaphores, and one may take its delay plus five seconds
    // to finish.
    for (auto& t : workers) t.join();
    for (const auto& n : o.names) {
        if (n == name) shm_unlink(n.c_str());
        else sem_unlink(n.c_str());
    }
    return 0;
}
