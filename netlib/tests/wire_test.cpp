// The device wire module that the library, the daemon and the test client share: the open-name
// rule and whole-frame reads and writes over a stream socket.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/DeviceProtocol.h"

namespace {

// Checks the shared device protocol helpers without a daemon, using a plain table for the
// open-name rule and connected local socket pairs for the transfers. The frame test sends one
// large frame while a second thread keeps interrupting the writer and a third drains the other end
// slowly, then compares every byte. The last test covers a stream that ends early, a closed peer
// and an empty write.
TEST(DeviceWire, OpenNameRule)
{
    struct Case {
        std::string name;
        bool ok;
    };
    // The name with an embedded zero byte is built with an explicit length; from the bare literal
    // it would end at "A", which is valid. The last two entries sit exactly on the length limit
    // and one above it.
    const Case cases[] = {
        {"FRRLK01", true},
        {"A_9", true},
        {"_", true},
        {"", false},
        {"frrlk01", false},
        {"FR RLK", false},
        {"../X", false},
        {"A.B", false},
        {std::string("A\0B", 3), false},
        {"\xC4\xE3", false},
        {std::string(devproto::kMaxOpenName, 'Z'), true},
        {std::string(devproto::kMaxOpenName + 1, 'Z'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(devproto::isValidOpenName(c.name), c.ok) << c.name;
}

// Owns both ends. A test that closes one itself must set it to -1, or the destructor would close
// that number a second time.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

// Has to be a real handler, because an ignored signal does not interrupt a blocked call.
void onSignal(int) {}

TEST(DeviceWire, FrameArrivesWholeThroughInterruptedWrites)
{
    // A blocking stream socket takes a piece in parts only when a signal interrupts the call:
    // signals without SA_RESTART, while a slow reader keeps the writer waiting.
    struct sigaction sa {
    }, old{};
    sa.sa_handler = onSignal;
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    SocketPair p;
    std::vector<uint8_t> block(256 * 1024);
    // The second term breaks the 256-byte period of i * 7: byte 0 is 0 but byte 256 is 1. A lost
    // or repeated piece therefore shows up in the comparison.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + i / 251);
    const devproto::Header h{devproto::kRequestMagic, 0x8000201D, 42, uint32_t(block.size())};
    std::vector<uint8_t> got;
    std::thread reader([&] {
        uint8_t chunk[4096];
        for (;;) {
            ssize_t n = ::read(p.fd[1], chunk, sizeof chunk);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
            // With at most 4 KiB per read, the 256 KiB block needs at least 64 reads, so the
            // writer stays busy for many signals.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::atomic<bool> sent{false};
    const pthread_t writer = pthread_self();
    std::thread signaller([&] {
        while (!sent) {
            // Aimed at the writing thread, since a signal sent to the whole process could land on
            // another one.
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    EXPECT_TRUE(devproto::sendFrame(p.fd[0], h, block.data(), block.size()));
    sent = true;
    // Must end before the old action is restored, as the default action of SIGUSR1 would kill the
    // process.
    signaller.join();
    ::shutdown(p.fd[0], SHUT_WR);
    // The shutdown above ends the reader's loop, and only after this join may got be read here.
    reader.join();
    sigaction(SIGUSR1, &old, nullptr);
    ASSERT_EQ(got.size(), devproto::kHeaderSize + block.size());
    devproto::Header back = devproto::decodeHeader(got.data());
    EXPECT_EQ(back.magic, h.magic);
    EXPECT_EQ(back.a, h.a);
    EXPECT_EQ(back.b, h.b);
    EXPECT_EQ(back.c, h.c);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), got.begin() + devproto::kHeaderSize));
}

TEST(DeviceWire, ShortStreamAndGonePeerFail)
{
    {
        SocketPair p;
        const uint8_t part[10] = {1, 2, 3};
        ASSERT_EQ(::write(p.fd[0], part, sizeof part), ssize_t(sizeof part));
        ::shutdown(p.fd[0], SHUT_WR);
        uint8_t frame[devproto::kHeaderSize];
        EXPECT_FALSE(devproto::readAll(p.fd[1], frame, sizeof frame)) << "the stream ended early";
    }
    {
        SocketPair p;
        ::close(p.fd[1]);
        p.fd[1] = -1;
        const uint8_t b[4] = {};
        // No SIGPIPE: the call fails and the process goes on.
        EXPECT_FALSE(devproto::writeAll(p.fd[0], b, sizeof b));
    }
    {
        SocketPair p;
        EXPECT_TRUE(devproto::writeAll(p.fd[0], nullptr, 0)) << "nothing to send is sent";
    }
}

}  // namespace
