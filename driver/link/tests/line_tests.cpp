/*
 * Checks the timing rules, then the serial line on a fake port: opening, RTS handling, speed
 * search and the modem dialogue. Pure functions are tested first with plain values. The line tests
 * build a rig, set the host's parameters, open the line and then read back the port's event list
 * or the host's records. Port and line share one clock, so delays are measured on it exactly and
 * long waits are compared with its readings.
 */
#include <gtest/gtest.h>

#include "driver/link/LineTiming.h"
#include "driver/link/SerialLine.h"
#include "driver/link/SlaveLink.h"
#include "driver/link/tests/FakeLinkHost.h"
#include "platform/serial/FakeSerialPort.h"

using namespace frrlk;
using dfrrlk::ModemState;
using linktest::FakeLinkHost;
using Ev = serial::FakeSerialPort::Event;

TEST(LineTiming, Delays)
{
    EXPECT_EQ(endOfTransmissionNs(-1, 5), 0) << "RtsDelay -1: none";
    // The second argument is an index into the speed table, where 5 is 9600 baud and 0 is 300. The
    // table matters only for a delay of 0; a positive delay is taken as microseconds and a
    // negative one means none.
    EXPECT_EQ(endOfTransmissionNs(0, 5), 200000) << "RtsDelay 0 at 9600: the table's 200 us";
    EXPECT_EQ(endOfTransmissionNs(150, 0), 150000) << "RtsDelay 150 whatever the speed";
    EXPECT_EQ(endOfTransmissionNs(150, 9), 150000);
    EXPECT_EQ(turnaroundNs(-1), 0);
    EXPECT_EQ(turnaroundNs(2), 2000000);
    // A value out of range is replaced by 5000, not moved to the nearest limit: 500 becomes 5000,
    // not 1000.
    EXPECT_EQ(effectiveMaxTimeout(500), 5000u);
    EXPECT_EQ(effectiveMaxTimeout(20000), 5000u);
    EXPECT_EQ(effectiveMaxTimeout(1000), 1000u);
    serial::Timeouts t = slaveTimeouts(0, 3000);
    EXPECT_EQ(t.readMultiplier, 35u);
    EXPECT_EQ(t.readConstant, 3000u);
    EXPECT_EQ(t.writeConstant, 3000u);
}

TEST(LineTiming, NegotiatedSpeed)
{
    struct Case {
        uint8_t mask;
        uint32_t speed;
        int index;
        const char* why;
    };
    // The result is the lower of the highest bit set in the mask and the index of the configured
    // speed. Mask 0x3F reaches bit 5, so 19200 drops to index 5, while a configured 4800 holds it
    // at 4. An empty mask falls back to index 0.
    const Case cases[] = {
        {0x3F, 19200, 5, "up to 9600, configured 19200"},
        {0x3F, 4800, 4, "configured 4800"},
        {0x00, 9600, 0, "no bit: 300 baud"},
        {0x7F, 115200, 6, "19200 is the highest negotiated"},
        {0x01, 9600, 0, "bit 0 alone is 300"},
    };
    for (const auto& c : cases) EXPECT_EQ(negotiatedIndex(c.mask, c.speed), c.index) << c.why;
}

TEST(LineTiming, ModemTexts)
{
    auto f = modemLoginFrame("secret", 1, 3);
    // The login frame has a fixed size of 32 bytes whatever the password's length; a shorter
    // password is followed by zeros.
    ASSERT_EQ(f.size(), 32u);
    EXPECT_EQ(f[0], 0x1B);
    EXPECT_EQ(f[1], 'S');
    EXPECT_EQ(std::string(f.begin() + 2, f.begin() + 8), "secret");
    EXPECT_EQ(f[8], 0);
    EXPECT_EQ(f[11], 1);
    EXPECT_EQ(f[12], 1);
    EXPECT_EQ(f[13], 3);
    uint8_t sum = 0;
    // The sum covers bytes 2 to 28 modulo 256, leaving out the two opening bytes, its own place at
    // 29 and the two closing bytes.
    for (int i = 2; i <= 28; ++i) sum = uint8_t(sum + f[std::size_t(i)]);
    EXPECT_EQ(f[29], sum);
    EXPECT_EQ(f[30], 0x1B);
    EXPECT_EQ(f[31], 'E');
    EXPECT_EQ(modemLoginFrame("123456789", 1, 3)[9], '8') << "eight characters fit";

    auto s = hayesSteps("AT^MZ^W^");
    // The eight characters give six steps: A, T, a carriage return for ^M, Z, a wait for ^W and
    // the lone caret.
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[2].byte, '\r');
    EXPECT_TRUE(s[4].wait);
    EXPECT_EQ(s[5].byte, '^') << "a caret at the end goes as it is";
}

namespace {

// Declaration order matters here: the port is built on the clock, and the line on port, clock and
// host, so those must come first. The device name is preset, which keeps openForLink from deriving
// one from PortName.
struct LineRig {
    kern::SelfAdvancingClock clock;
    serial::FakeSerialPort port{clock};
    FakeLinkHost host;
    SerialLine line{port, clock, host};
    LineRig() { host.p.PortDevice = "fake"; }
};

}  // namespace

TEST(SerialLine, OpensWithTheCharacterFormatAndDefaultDevice)
{
    LineRig r;
    // An empty PortDevice makes the line build the path from PortName, so 2 gives /dev/ttyS2.
    r.host.p.PortDevice.clear();
    r.host.p.PortName = 2;
    r.host.p.ComConf = 0x14;
    r.host.p.Speed = 4800;
    ASSERT_TRUE(r.line.openForLink());
    EXPECT_EQ(r.port.device(), "/dev/ttyS2");
    auto s = r.port.settings();
    EXPECT_EQ(s.baud, 4800u);
    EXPECT_EQ(s.parity, serial::Parity::Even);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_FALSE(s.ctsFlowControl) << "flow control only on a reopen";
    EXPECT_EQ(r.host.localStation, 254);
    r.host.p.Speed = 1234;
    EXPECT_FALSE(r.line.openForLink()) << "a speed outside the table is refused";
    // A valid speed is put back first, so this refusal comes from the port and not from the speed
    // table.
    r.host.p.Speed = 9600;
    r.port.failNextOpen("busy");
    EXPECT_FALSE(r.line.openForLink());
}

TEST(SerialLine, TurnaroundAndEndOfTransmission)
{
    struct Case {
        int32_t rxTxTempo, rtsDelay;
        bool tells;  // the port can tell its transmitter is empty
        uint32_t speed;
        int64_t rtsAfterNs, releaseAfterNs;
        const char* why;
    };
    const Case cases[] = {
        {2, 150, true, 9600, 2000000, 150000, "RTS 2 ms late, released 150 us after the last byte"},
        {-1, -1, true, 9600, 0, 0, "RTS at once, released as soon as the byte has left"},
        {-1, 0, true, 9600, 0, 200000, "RtsDelay 0 at 9600: the table's 200 us"},
        {-1, -1, false, 300, 0, 0, "RtsDelay -1: no delay, even on a port that cannot tell"},
        {-1, 0, false, 300, 0, 6000000, "a port that cannot tell, RtsDelay 0: the table's 6 ms"},
        {-1, 150, false, 300, 0, 150000, "a port that cannot tell: RtsDelay still rules"},
    };
    for (const auto& c : cases) {
        LineRig r;
        r.host.p.RxTxTempo = c.rxTxTempo;
        r.host.p.RtsDelay = c.rtsDelay;
        r.host.p.Speed = int32_t(c.speed);
        r.port.setTellsTransmitterEmpty(c.tells);
        ASSERT_TRUE(r.line.openForLink());
        const int64_t t0 = r.clock.nowNs();
        // Raising RTS carries the turnaround delay, and sending the last byte carries the release
        // delay, so one exchange measures both.
        r.line.setResetRts(RtsCommand::SetRts);
        r.line.sendLastByte(0x04);
        int64_t rtsOn = -1, rtsOff = -1, wrote = -1;
        for (const Ev& e : r.port.events()) {
            // Opening the port may also record line changes; events before t0 are skipped so that
            // they are not taken for this exchange.
            if (e.timeNs < t0) continue;
            if (e.kind == Ev::Kind::Line && e.line == serial::ModemLine::RTS) (e.on ? rtsOn : rtsOff) = e.timeNs;
            if (e.kind == Ev::Kind::Write) wrote = e.timeNs;
        }
        // RTS is timed from the moment it was requested, its release from the write. If RTS never
        // rose, rtsOn is still -1 and the difference is negative, which matches no expected value.
        EXPECT_EQ(rtsOn - t0, c.rtsAfterNs) << c.why;
        EXPECT_EQ(rtsOff - wrote, c.releaseAfterNs) << c.why;
        EXPECT_FALSE(r.port.output(serial::ModemLine::RTS)) << c.why;
    }
}

TEST(SerialLine, ConverterIsCtsAndDcdWithoutDsr)
{
    struct Case {
        bool cts, dsr, dcd, converter;
    };
    // One row has the converter's pattern and the other three each change one signal of it, so
    // every input is shown to count.
    const Case cases[] = {
        {true, false, true, true}, {true, true, true, false}, {false, false, true, false}, {true, false, false, false}};
    for (const auto& c : cases) {
        LineRig r;
        r.port.setInput(serial::ModemLine::CTS, c.cts);
        r.port.setInput(serial::ModemLine::DSR, c.dsr);
        r.port.setInput(serial::ModemLine::DCD, c.dcd);
        ASSERT_TRUE(r.line.openForLink());
        EXPECT_EQ(r.line.converterPresent(), c.converter);
    }
}

TEST(SerialLine, ReadOf601BytesTouchesNothing)
{
    LineRig r;
    ASSERT_TRUE(r.line.openForLink());
    // The buffer is larger than the length asked for, so the refusal comes from the length limit
    // and not from the space available. The call count proves that the check comes before any
    // access to the port.
    uint8_t buf[700];
    const int before = r.port.readCalls();
    EXPECT_EQ(r.line.readLine(buf, 601), 0u);
    EXPECT_EQ(r.port.readCalls(), before);
    EXPECT_TRUE(r.host.traced("ReadLine Length argument too big"));
}

TEST(SpeedDetection, TriesEachSpeedForAutoSpeedPlusOneSecondsUpwards)
{
    LineRig r;
    r.host.p.Speed = 57600;
    r.host.p.AutoSpeed = 2;
    r.host.p.RtsCtsTempo = 1;
    // The controllers talk at 600 baud: only then does the line carry a poll.
    r.port.setStarveHook([&](int64_t) {
        if (r.port.settings().baud == 600) r.port.feed({0x10, 0x05, 0x02});
    });
    ASSERT_TRUE(r.line.openForLink());
    const int64_t t0 = r.clock.nowMs();
    ASSERT_TRUE(r.line.autoSpeedDetect());
    EXPECT_EQ(r.host.speedSet, 600);
    std::vector<uint32_t> tried;
    for (const Ev& e : r.port.events())
        if (e.kind == Ev::Kind::Open) tried.push_back(e.settings.baud);
    // The first entry is openForLink's own open: the search begins on the line as it stands and
    // reopens only to change speed. From 57600 it goes up to 115200, wraps to 300 and succeeds at
    // 600.
    EXPECT_EQ(tried, std::vector<uint32_t>({57600, 115200, 300, 600}));
    for (const Ev& e : r.port.events()) {
        if (e.kind == Ev::Kind::Open && e.settings.baud != 57600) {
            EXPECT_TRUE(e.settings.ctsFlowControl) << "RtsCtsTempo 1 on a reopen";
        }
    }
    // Three trials of 3 s failed (each ends with the read that passes its end).
    const int64_t spent = r.clock.nowMs() - t0;
    EXPECT_GE(spent, 9000);
    // The upper bound grants each failed trial 5.1 s beyond its 3 s for the read still running
    // when its time is up.
    EXPECT_LT(spent, 9000 + 3 * 5100);
}

TEST(SpeedDetection, AutoSpeedZeroKeepsTheSpeedAndAStopEndsTheTrials)
{
    LineRig r;
    r.host.p.AutoSpeed = 0;
    ASSERT_TRUE(r.line.openForLink());
    ASSERT_TRUE(r.line.autoSpeedDetect());
    // Zero here means that no detected speed was reported to the host.
    EXPECT_EQ(r.host.speedSet, 0);
    EXPECT_EQ(r.port.settings().baud, 9600u);

    LineRig s;
    s.host.p.AutoSpeed = 1;
    int reads = 0;
    s.port.setStarveHook([&](int64_t) {
        // The stop arrives on the third empty read, in the middle of a trial, so the search has to
        // notice it between reads and return false.
        if (++reads == 3) s.host.stop = true;
    });
    ASSERT_TRUE(s.line.openForLink());
    EXPECT_FALSE(s.line.autoSpeedDetect());
}

namespace {

// A modem that answers the dial with "CONNECT" and then lets a controller poll address 1.
struct ModemRig : LineRig {
    bool answerC = true;
    bool carrier = true;
    std::vector<uint8_t> sent;
    ModemRig()
    {
        host.p.ConnMode = 1;
        host.p.ModemHayes = "ATZ^M^W";
        host.p.ModemNumber = "0123";
        host.p.ModemPass = "pw";
        port.setWriteHook([this](const std::vector<uint8_t>& w) {
            sent.insert(sent.end(), w.begin(), w.end());
            if (w.size() == 1 && w[0] == '\r' && answerC) port.feed({'C', 'O', 'N', '\r'});
            if (w.size() == 32) {
                port.setInput(serial::ModemLine::DCD, carrier);
                port.feed({0x10, 0x05, 0x01});
            }
        });
    }
};

}  // namespace

TEST(Modem, DialsLogsInAndWaitsForThePoll)
{
    ModemRig r;
    ASSERT_TRUE(r.line.openForLink());
    SlaveLink link(r.line, r.host);
    // A single step covers the whole dialogue, from the Hayes commands to the first poll.
    ASSERT_TRUE(link.step());
    EXPECT_EQ(r.host.modem, ModemState::Connected);
    EXPECT_EQ(link.state(), SlaveLink::State::Idle);
    std::string text(r.sent.begin(), r.sent.begin() + 9);
    // The ^W sends nothing, so the two commands make 4 + 5 = 9 bytes and the login frame follows
    // directly. Its first password character is at 9 + 2, after the two opening bytes.
    EXPECT_EQ(text, "ATZ\r0123\r");
    ASSERT_EQ(r.sent.size(), 9u + 32);
    EXPECT_EQ(r.sent[9 + 2], 'p');
    EXPECT_GE(r.clock.nowMs(), 1000 + 2000 + 5000) << "^W, then 2 s before and 5 s after login";
    // Neither the password nor the number dialled may show up in a trace.
    for (auto& t : r.host.traces) {
        EXPECT_EQ(t.find("pw"), std::string::npos) << t;
        EXPECT_EQ(t.find("0123"), std::string::npos) << t;
    }
}

TEST(Modem, FailsWithoutCarrierOrWithoutAnswer)
{
    {
        ModemRig r;
        // The modem still answers the dial, so the failure comes after login, from DCD staying
        // off.
        r.carrier = false;
        ASSERT_TRUE(r.line.openForLink());
        SlaveLink link(r.line, r.host);
        EXPECT_FALSE(link.step());
        EXPECT_EQ(r.host.modem, ModemState::Failed);
    }
    {
        ModemRig r;
        r.answerC = false;
        ASSERT_TRUE(r.line.openForLink());
        SlaveLink link(r.line, r.host);
        const int64_t t0 = r.clock.nowMs();
        EXPECT_FALSE(link.step());
        EXPECT_EQ(r.host.modem, ModemState::Failed);
        const int64_t spent = r.clock.nowMs() - t0;
        EXPECT_GE(spent, 30000) << "gives up after 30 s";
        // The margin above 30 s leaves room for one last read that starts before the limit and
        // ends after it.
        EXPECT_LT(spent, 30000 + 5100);
    }
}
