/*
 * Checks the pure functions with fixed numbers, TermiosPort against pseudo-terminals and
 * FakeSerialPort against a clock that the test controls. In the pty tests the master side plays
 * the peer: what it writes must come out of readLine(), and what writeLine() sends must arrive
 * there. Those tests run in real time, so their limits leave room for a slow machine, while the
 * fake port's tests compare exact times. Tests that read set the time-outs first, because with the
 * default of 0 a read that falls short returns at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/serial/FakeSerialPort.h"
#include "platform/serial/TermiosPort.h"
#include "tests/support/PtyPair.h"

using namespace serial;

TEST(ComConf, CharacterFormat)
{
    struct Case {
        uint32_t conf;
        uint8_t data;
        Parity parity;
        uint8_t stop;
        const char* why;
    };
    // 11 is binary 01011: bits 0-1 are 3, so 8 data bits; bit 2 is clear, so one stop bit; bits
    // 3-4 give 0x08, odd. 10 differs only in bits 0-1, which are 2 and give 7 data bits. 0x14 sets
    // bit 2 for two stop bits and 0x10 for even parity.
    const Case cases[] = {
        {11, 8, Parity::Odd, 1, "default"},
        {10, 7, Parity::Odd, 1, "bits 0-1 = 2"},
        {0x14, 8, Parity::Even, 2, "even, two stop bits"},
        {0x18, 8, Parity::Even, 1, "0x18 is even too"},
        {0x03, 8, Parity::None, 1, "no parity"},
    };
    for (const auto& c : cases) {
        LineSettings s = settingsFromComConf(c.conf, 4800);
        EXPECT_EQ(s.dataBits, c.data) << c.why;
        EXPECT_EQ(s.parity, c.parity) << c.why;
        EXPECT_EQ(s.stopBits, c.stop) << c.why;
        EXPECT_EQ(s.baud, 4800u);
    }
}

TEST(PortDevice, PathOfPortName)
{
    // Relies on no COM name table being installed: index 0 then falls through to ttyS0.
    EXPECT_EQ(devicePathFor(0, ""), "/dev/ttyS0");
    EXPECT_EQ(devicePathFor(3, ""), "/dev/ttyS3");
    EXPECT_EQ(devicePathFor(0, "/dev/pts/7"), "/dev/pts/7");
}

TEST(Timeouts, Arithmetic)
{
    Timeouts t{0, 35, 5000, 35, 5000};
    EXPECT_EQ(readTimeoutMs(1, 0, t), 5035u);
    // Four of the ten bytes are already there, so only six are charged: 6 * 35 + 5000 = 5210 ms.
    EXPECT_EQ(readTimeoutMs(10, 4, t), 6u * 35 + 5000);
    // The missing count stops at 0; 3 - 5 in an unsigned type would otherwise give an enormous
    // wait.
    EXPECT_EQ(readTimeoutMs(3, 5, t), 5000u) << "enough queued: the constant alone";
    // Writes use their own pair of values, the last two: 600 * 100 + 100.
    EXPECT_EQ(writeTimeoutMs(600, Timeouts{0, 100, 1000, 100, 100}), 60100u);
}

TEST(TermiosPort, RefusesWhatIsNotATerminal)
{
    char path[] = "/tmp/serialXXXXXX";
    // mkstemp() makes a plain file that opens without trouble, so the refusal has to come from the
    // terminal check and not from the open itself.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    TermiosPort p;
    std::string why;
    EXPECT_FALSE(p.open(path, LineSettings{}, &why));
    EXPECT_NE(why.find("not a terminal"), std::string::npos);
    EXPECT_FALSE(p.isOpen());
    // This path fails one step earlier, in the system's open call.
    EXPECT_FALSE(p.open("/nonexistent/tty", LineSettings{}, &why));
    unlink(path);
}

TEST(TermiosPort, ReadsWritesAndTimesOutOnAPty)
{
    mztest::PtyPair pty;
    TermiosPort p;
    std::string why;
    ASSERT_TRUE(p.open(pty.slavePath(), settingsFromComConf(11, 300), &why)) << why;
    EXPECT_EQ(pty.slaveBaud(), 300u);
    ASSERT_TRUE(p.apply(settingsFromComConf(11, 9600), &why)) << why;
    EXPECT_EQ(pty.slaveBaud(), 9600u);
    // 1 ms for each missing byte plus 50, short enough for the time-out below to be waited out in
    // full.
    p.setTimeouts(Timeouts{0, 1, 50, 1, 50});

    const uint8_t out[] = {0x10, 0x05, 0x01};
    EXPECT_EQ(p.writeLine(out, 3), 3u);
    EXPECT_EQ(pty.readExactly(3, 1000), std::vector<uint8_t>({0x10, 0x05, 0x01}));

    // Two bytes of three: the read times out and keeps them for the next read.
    pty.write({0xAA, 0xBB});
    uint8_t in[8] = {};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.readLine(in, 3), 0u);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // With two bytes buffered the wait is 1 * 1 + 50 = 51 ms; the limit is a little lower to allow
    // for rounding to whole milliseconds.
    EXPECT_GE(ms, 45);
    pty.write({0xCC});
    // Only one new byte was sent, so this succeeds only if the first two were kept, and in order.
    ASSERT_EQ(p.readLine(in, 3), 3u);
    EXPECT_EQ(in[0], 0xAA);
    EXPECT_EQ(in[2], 0xCC);

    uint8_t big[700];
    // The length is checked before the buffer is touched, so its uninitialised content does not
    // matter here or in the write below.
    EXPECT_EQ(p.readLine(big, 601), 0u) << "more than the line buffer";
    EXPECT_EQ(p.writeLine(big, 601), 0u);

    // A pty has no modem lines: setting them reports failure, reading them gives false.
    EXPECT_FALSE(p.setLine(ModemLine::RTS, true));
    EXPECT_FALSE(p.line(ModemLine::DCD));
    EXPECT_TRUE(p.transmitterEmpty());
    // 12345 has no termios constant, so apply() stops before it asks the device for anything.
    EXPECT_FALSE(p.apply(LineSettings{12345, 8, Parity::None, 1, false}, &why));
}

// A pseudo-terminal keeps neither parity nor 7 data bits. With the default character format
// (odd parity) it used to refuse a second setting at a speed it already had, so a reopen or a
// speed trial at the same speed failed.
TEST(TermiosPort, APtyWorksWithTheFormatItCanKeep)
{
    struct Case {
        uint32_t comConf;
        std::vector<uint32_t> bauds;
        const char* why;
    };
    const Case cases[] = {
        {11, {9600, 9600}, "default format, the same speed again"},
        {11, {300, 300, 9600}, "300 baud twice, then the link speed"},
        {10, {4800, 4800}, "7 data bits and odd parity"},
        {0x14, {19200, 19200}, "even parity, two stop bits"},
        {0x03, {1200, 1200}, "no parity"},
    };
    for (const auto& c : cases) {
        mztest::PtyPair pty;
        TermiosPort p;
        std::string why;
        // Even steps reopen and odd steps apply: {300, 300, 9600} runs as open, apply, open. The
        // repeated speed is what tests a request that changes nothing the pty can keep.
        for (std::size_t i = 0; i < c.bauds.size(); ++i) {
            const LineSettings want = settingsFromComConf(c.comConf, c.bauds[i]);
            // Reopen and apply on the open port take the same road; try both.
            if (i % 2 == 0) {
                p.close();
                ASSERT_TRUE(p.open(pty.slavePath(), want, &why)) << c.why << " #" << i << ": " << why;
            } else {
                ASSERT_TRUE(p.apply(want, &why)) << c.why << " #" << i << ": " << why;
            }
            EXPECT_EQ(pty.slaveBaud(), c.bauds[i]) << c.why;
            const LineSettings got = p.settings();
            EXPECT_EQ(got.baud, c.bauds[i]) << c.why;
            // Holds for odd and even requests alike, because settings() comes from the read-back
            // and not from the request.
            EXPECT_EQ(got.parity, Parity::None) << c.why << ": settings() says what is in force";
            EXPECT_EQ(got.dataBits, 8) << c.why;
            EXPECT_EQ(got.stopBits, want.stopBits) << c.why << ": stop bits are kept";
        }
        // The line still carries bytes both ways.
        p.setTimeouts(Timeouts{0, 1, 200, 1, 200});
        const uint8_t out[] = {0x10, 0x02};
        EXPECT_EQ(p.writeLine(out, 2), 2u) << c.why;
        EXPECT_EQ(pty.readExactly(2, 1000), std::vector<uint8_t>({0x10, 0x02})) << c.why;
        pty.write({0x06});
        uint8_t b = 0;
        EXPECT_EQ(p.readLine(&b, 1), 1u) << c.why;
        EXPECT_EQ(b, 0x06) << c.why;
    }
}

TEST(TermiosPort, BufferedBytesAreReadWithoutAskingTheDevice)
{
    mztest::PtyPair pty;
    TermiosPort p;
    ASSERT_TRUE(p.open(pty.slavePath(), settingsFromComConf(11, 9600), nullptr));
    p.setTimeouts(Timeouts{0, 1, 500, 1, 500});
    pty.write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    uint8_t b = 0;
    ASSERT_EQ(p.readLine(&b, 1), 1u);
    EXPECT_EQ(b, 1);
    // Give the rest time to arrive in case the first read came early.
    while (p.queued() < 9) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Taken after the loop above, since queued() itself reads the device and raises the count. By
    // now all nine remaining bytes are in rx_.
    const uint64_t before = p.deviceReads();
    for (uint8_t want = 2; want <= 10; ++want) {
        ASSERT_EQ(p.readLine(&b, 1), 1u);
        EXPECT_EQ(b, want);
    }
    EXPECT_EQ(p.deviceReads(), before) << "every byte was in the buffer already";
    // An empty line reads as 0 bytes on a non-blocking pty: the next byte still comes.
    EXPECT_EQ(p.readLine(&b, 1), 0u);
    // Sent after a read that found nothing, to show that an empty line was not mistaken for a
    // hang-up.
    pty.write({11});
    ASSERT_EQ(p.readLine(&b, 1), 1u);
    EXPECT_EQ(b, 11);
}

TEST(TermiosPort, APtyCannotTellItsTransmitterIsEmpty)
{
    mztest::PtyPair pty;
    TermiosPort p;
    ASSERT_TRUE(p.open(pty.slavePath(), LineSettings{}, nullptr));
    // The answer comes from the probe in open(): a pty does not report a line status, so the port
    // never reaches that state.
    EXPECT_FALSE(p.tellsTransmitterEmpty());
    EXPECT_TRUE(p.transmitterEmpty()) << "its output queue has drained";
}

TEST(TermiosPort, PurgeDropsReceivedBytes)
{
    mztest::PtyPair pty;
    TermiosPort p;
    ASSERT_TRUE(p.open(pty.slavePath(), LineSettings{}, nullptr));
    p.setTimeouts(Timeouts{0, 1, 20, 1, 20});
    pty.write({1, 2, 3});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Besides counting, queued() moves the three bytes from the tty into the port's own buffer.
    // The purge below therefore has to empty that buffer too; flushing the tty alone would leave
    // them readable.
    EXPECT_EQ(p.queued(), 3u);
    p.purge(true, true);
    uint8_t b;
    EXPECT_EQ(p.readLine(&b, 1), 0u);
}

TEST(FakeSerialPort, ManualClockTakesTheWholeTimeoutAtOnce)
{
    kern::SelfAdvancingClock clock;
    FakeSerialPort p(clock);
    ASSERT_TRUE(p.open("fake", LineSettings{}, nullptr));
    p.setTimeouts(Timeouts{0, 100, 1000, 100, 100});
    uint8_t b[2];
    EXPECT_EQ(p.readLine(b, 2), 0u);
    // Two missing bytes give 2 * 100 + 1000 = 1200. The clock starts at 0 and jumps there, with no
    // real waiting.
    EXPECT_EQ(clock.nowMs(), 1200);
    p.feed({7, 8});
    EXPECT_EQ(p.readLine(b, 2), 2u);
    EXPECT_EQ(clock.nowMs(), 1200) << "bytes there: no waiting";
}

TEST(FakeSerialPort, StarveHookAnswersAndWritesAreRecorded)
{
    kern::SelfAdvancingClock clock;
    FakeSerialPort p(clock);
    ASSERT_TRUE(p.open("fake", LineSettings{}, nullptr));
    p.setTimeouts(Timeouts{0, 1, 50, 1, 50});
    // Plays the peer: the answer is queued in response to the write, so the read that follows has
    // its byte at once.
    p.setWriteHook([&](const std::vector<uint8_t>& w) {
        if (w == std::vector<uint8_t>{0x05}) p.feed({0x06});
    });
    const uint8_t enq = 0x05;
    EXPECT_EQ(p.writeLine(&enq, 1), 1u);
    uint8_t b = 0;
    EXPECT_EQ(p.readLine(&b, 1), 1u);
    EXPECT_EQ(b, 0x06);
    int starved = 0;
    // Called when a read lacks bytes. The counter lets only the first call feed one, so a read
    // that starved again would have to run into its time-out.
    p.setStarveHook([&](int64_t) {
        if (starved++ == 0) {
            clock.advance(std::chrono::milliseconds(10));
            p.feed({0x04});
        }
    });
    EXPECT_EQ(p.readLine(&b, 1), 1u);
    EXPECT_EQ(b, 0x04);
    // The read ended when the byte came, 10 ms in, and not at its limit of 51 ms. The reads and
    // writes before it took no time on this clock.
    EXPECT_EQ(clock.nowMs(), 10);
    EXPECT_TRUE(p.setLine(ModemLine::RTS, true));
    EXPECT_FALSE(p.setLine(ModemLine::CTS, true)) << "an input line cannot be set";
    auto ev = p.events();
    ASSERT_FALSE(ev.empty());
    // The refused CTS request came after the RTS one, and the latest event is still a line event.
    EXPECT_EQ(ev.back().kind, FakeSerialPort::Event::Kind::Line);
    // Holds the single byte written so far; the bytes fed to the receive side are not part of it.
    EXPECT_EQ(p.takeWritten(), std::vector<uint8_t>({0x05}));
    p.failWrites(true);
    EXPECT_EQ(p.writeLine(&enq, 1), 0u);
}

TEST(TermiosPort, AStopEndsABlockedReadEarly)
{
    mztest::PtyPair pty;
    TermiosPort p;
    ASSERT_TRUE(p.open(pty.slavePath(), LineSettings{}, nullptr));
    p.setTimeouts(Timeouts{0, 1, 5000, 1, 5000});
    // Atomic because the helper thread sets it while the read in this thread keeps asking for it.
    std::atomic<bool> stop{false};
    p.setAbortCheck([&] { return stop.load(); });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    uint8_t b;
    auto t0 = std::chrono::steady_clock::now();
    // The stop comes after 30 ms and the read looks for it at least every 50 ms while it polls, so
    // it should end within about 80 ms.
    EXPECT_EQ(p.readLine(&b, 1), 0u);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Joined before any check on the time, so the thread has ended before the variables it refers
    // to go away.
    stopper.join();
    EXPECT_LT(ms, 1000) << "not the 5-second time-out";
}

// The other side gone (a cable pulled, the peer's end closed): the line reads as ready with
// nothing in it. A read waits out its time-out without asking the device in a tight loop.
TEST(TermiosPort, AHungUpLineIsWaitedOutWithoutSpinning)
{
    // Opened by hand and not through PtyPair, because the test has to close the master while the
    // port is still open.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave cannot be opened until access is granted and the pair is unlocked, in this order.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied into a string because ptsname() may reuse its buffer on a later call.
    const std::string slave = ::ptsname(master);
    TermiosPort p;
    std::string why;
    ASSERT_TRUE(p.open(slave, settingsFromComConf(11, 9600), &why)) << why;
    p.setTimeouts(Timeouts{0, 1, 300, 1, 300});
    ::close(master);

    const uint64_t before = p.deviceReads();
    uint8_t b = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.readLine(&b, 1), 0u);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // The full wait is 1 + 300 ms; a hang-up must not cut it short.
    EXPECT_GE(ms, 250) << "the time-out is waited out";
    // A sleep of 10 ms each round makes about 30 looks at the device in 301 ms, well under the
    // limit, where a tight loop would make thousands.
    EXPECT_LT(p.deviceReads() - before, 100u) << "one look at the device every few milliseconds at most";
}
