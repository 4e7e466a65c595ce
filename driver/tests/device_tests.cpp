// The driver core hosted in-process: socket table, dispatch of every code, queued requests,
// attach/detach/flush/reset/cancel/cleanup, and the link start and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "driver/tests/DriverTestSupport.h"

namespace dfrrlk::test {
namespace {

// Drives the driver's device object directly, with the test in the place of both the clients and
// the link. Parameters go into a private registry first; the first use of device() then creates
// the device from them. Requests go in through deviceControl for a RecordingFile, which stands for
// one client: immediate answers come back in the block, later ones are recorded by the file. The
// link's thread does no work, so a test takes an InFlightLock and makes the link's calls itself,
// such as nextToTransmit, transmitAcknowledged and deliverFrame.
class DeviceTest : public ::testing::Test {
protected:
    // Creates the device from the registry as it stands.
    DfrrlkExtension& device()
    {
        // Created at first use, so a test must write its parameters before anything that calls
        // device(). After dev_.reset() the next call builds a new device and reads the registry
        // again.
        if (!dev_) {
            dev_ = driver_.addDevice(links_);
            EXPECT_NE(dev_, nullptr);
            dev_->setStarted(true);
        }
        return *dev_;
    }

    // The block is taken by value and deviceControl changes that copy; the caller sees the answer
    // in the returned block, not in the one it passed.
    IoctlBlock call(RecordingFile& f, uint32_t code, IoctlBlock b, IoctlResult* out = nullptr, uint32_t id = 0)
    {
        IoctlResult r = device().deviceControl(f, code, id, b);
        if (out) *out = r;
        return b;
    }
    // Returns the socket given, or -1 when refused, with the reason in error. On success the
    // driver writes the real number into the block, so asking for -1 can give 101.
    int attach(RecordingFile& f, int16_t socket, uint16_t* error = nullptr)
    {
        IoctlBlock b = call(f, NET_IOCTL_ATTACH, blockFor(socket));
        if (error) *error = b.error();
        return b.status() == 0 ? b.socket() : -1;
    }
    // 0 means detached; anything else is the error from the block.
    uint16_t detach(RecordingFile& f, int16_t socket)
    {
        IoctlBlock b = call(f, NET_IOCTL_DETACH, blockFor(socket));
        return b.status() == 0 ? 0 : b.error();
    }
    // A queued request; returns whether it is pending, and the block as answered at once.
    bool queue(RecordingFile& f, uint32_t code, int16_t socket, uint32_t id, const std::vector<uint8_t>& data = {},
               uint16_t capacity = 2048, IoctlBlock* answer = nullptr)
    {
        IoctlBlock b = blockFor(socket);
        b.setSndLength(uint16_t(data.size()));
        if (!data.empty()) std::memcpy(b.data(), data.data(), data.size());
        // A plain send expects nothing back, so its receive length is 0; for the other codes it is
        // the room for the reply.
        b.setRcvLength(code == NET_IOCTL_SEND ? 0 : capacity);
        IoctlResult r;
        b = call(f, code, b, &r, id);
        if (answer) *answer = b;
        // True means that the answer will come later through requestCompleted; false means that
        // the block already holds it.
        return r.pending;
    }

    // First member, so MZ_REGISTRY is set before the driver is constructed and stays set until the
    // device and driver are gone.
    TempRegistry registry_;
    // Declared before dev_ because the device and its link refer to this object; the running link
    // counts into runs.
    IdleLinks links_;
    DfrrlkDriver driver_;
    RecordingFile a_, b_;  // outlive the device, which may still answer them
    // Last member, so it is destroyed first, while the link provider, the driver and the files
    // still exist.
    std::unique_ptr<DfrrlkExtension> dev_;
};

// ---------------------------------------------------------------- parameters

TEST_F(DeviceTest, NoParametersKeyGivesTheDefaults)
{
    // TempRegistry creates the key on the first write. Nothing has been written in this test, so
    // the key itself is missing.
    ParametersRead r = driver_.readParameters();
    const DfrrlkParameters& p = r.params;
    EXPECT_EQ(p.PortName, 0);
    EXPECT_EQ(p.Speed, 9600);
    EXPECT_EQ(p.ComConf, 11);
    EXPECT_EQ(p.AdrBase, 1);
    EXPECT_EQ(p.AdrNb, 3);
    EXPECT_EQ(p.AutoSpeed, 10);
    EXPECT_EQ(p.AddrMode, 1);
    EXPECT_EQ(p.LinkTimeOut, -1);
    EXPECT_EQ(p.RxTxTempo, -1);
    EXPECT_EQ(p.RtsDelay, -1);
    EXPECT_EQ(p.LinkType, 0);
    EXPECT_EQ(p.ConnMode, 0);
    EXPECT_EQ(p.NumPlc, 0);
    EXPECT_EQ(p.RtsCtsTempo, 0);
    EXPECT_TRUE(p.ModemNumber.empty());
    EXPECT_EQ(r.maxTimeout, 5000);
    EXPECT_FALSE(r.addressesRefused);
    EXPECT_EQ(parametersKeyPath(kDriverRegistryPath),
              "SYSTEM\\CurrentControlSet\\Services\\Class\\FrrlkDevice\\Parameters");
}

TEST_F(DeviceTest, ParametersAreReadAndOddValuesKeepTheirDefaults)
{
    registry_.setNumber("PortName", 2);
    registry_.setNumber("Speed", 19200);
    registry_.setNumber("LinkTimeOut", -1);
    registry_.setNumber("StationID", 7);  // not the driver's
    registry_.setText("ModemHayes", "ATZ^M");
    // A text that does not fit is refused whole, not cut: the parameter stays empty below.
    registry_.setText("ModemNumber", std::string(64, '1'));  // past its 128-byte buffer
    registry_.setText("AutoSpeed", "3");                     // a text where a number belongs
    ParametersRead r = driver_.readParameters();
    EXPECT_EQ(r.params.PortName, 2);
    EXPECT_EQ(r.params.Speed, 19200);
    EXPECT_EQ(r.params.LinkTimeOut, -1);
    EXPECT_EQ(r.params.ModemHayes, "ATZ^M");
    EXPECT_TRUE(r.params.ModemNumber.empty());
    EXPECT_EQ(r.params.AutoSpeed, 10);
}

TEST_F(DeviceTest, ModemTextsAreNeverTraced)
{
    // Both texts are over the limit on purpose, since a refused value is where a trace message
    // might quote it. The bad AdrBase adds a further refusal to the same read.
    const std::string secret = "S3CRET-" + std::string(70, 'x');  // too long: refused
    const std::string number = std::string(70, '7');
    registry_.setText("ModemPass", secret);
    registry_.setText("ModemNumber", number);
    registry_.setNumber("AdrBase", 300);
    ::testing::internal::CaptureStderr();
    ParametersRead r = driver_.readParameters();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.params.ModemPass.empty());
    // Part of the text is searched for, so a shortened quotation would be caught as well.
    EXPECT_EQ(err.find("S3CRET"), std::string::npos);
    EXPECT_EQ(err.find("7777"), std::string::npos);
}

TEST_F(DeviceTest, MaxTimeoutOutsideItsRangeCountsAs5000)
{
    const struct {
        int32_t set, used;
    } cases[] = {{500, 5000}, {20000, 5000}, {999, 5000}, {1000, 1000}, {10000, 10000}, {10001, 5000}};
    // The limits themselves count as inside: 1000 and 10000 are used, 999 and 10001 are not. A
    // value outside becomes 5000 and is not moved to the nearer limit.
    for (const auto& c : cases) {
        registry_.setNumber("MaxTimeout", c.set);
        EXPECT_EQ(driver_.readParameters().maxTimeout, c.used) << c.set;
    }
}

TEST_F(DeviceTest, SlaveAddressesOutsideTheSocketTableAreRefused)
{
    const struct {
        int32_t base, nb;
        bool fits;
    } cases[] = {{1, 3, true},  {153, 3, true}, {154, 3, false}, {0, 3, false},
                 {1, 0, false}, {-1, 3, false}, {1, 155, true},  {1, 156, false}};
    // A pair fits when both numbers are at least 1 and their sum is at most 156. So 153 with 3
    // fits and 154 with 3 does not; 1 with 155 fits and 1 with 156 does not. With sockets numbered
    // from 100 plus the address, 153 with 3 ends exactly at 255.
    for (const auto& c : cases) {
        registry_.setNumber("AdrBase", c.base);
        registry_.setNumber("AdrNb", c.nb);
        ParametersRead r = driver_.readParameters();
        EXPECT_EQ(!r.addressesRefused, c.fits) << c.base << "/" << c.nb;
        // Both values go back to their defaults together, even if just one of them was out of
        // range.
        if (!c.fits) {
            EXPECT_EQ(r.params.AdrBase, 1);
            EXPECT_EQ(r.params.AdrNb, 3);
        }
    }
}

TEST_F(DeviceTest, ASecondDeviceIsRefusedAndTheFirstStays)
{
    DfrrlkExtension& first = device();
    EXPECT_EQ(attach(a_, -1), 101);
    // The refusal must not disturb the device in use: its attach and its running link are checked
    // afterwards.
    EXPECT_EQ(driver_.addDevice(links_), nullptr);
    EXPECT_EQ(first.attachCount(), 1u);
    EXPECT_TRUE(first.linkRunning());
}

// ---------------------------------------------------------------- attach and detach

TEST_F(DeviceTest, AttachAnySocketTakesTheLowestFreeOne)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_EQ(attach(a_, -1), 102);
    EXPECT_EQ(attach(b_, -1), 103);
    uint16_t e = 0;
    EXPECT_EQ(attach(b_, -1, &e), -1);
    EXPECT_EQ(e, NET_ERR_NO_SOCKET);
    // Three sockets are taken, so a table with none taken counts 229 free. The refused fourth
    // attach has not changed the count.
    EXPECT_EQ(device().freeSockets(), 226);
    EXPECT_EQ(links_.created, 1);  // one link for all attaches
}

TEST_F(DeviceTest, AttachByNumberChecksTheSocket)
{
    const struct {
        int16_t socket;
        int got;
        uint16_t error;
    } cases[] = {
        {2, 102, 0},
        {100, -1, NET_ERR_BAD_SOCKET},
        {102, -1, NET_ERR_ALREADY_ATTACHED},
        {-2, -1, NET_ERR_BAD_SOCKET},
        {256, -1, NET_ERR_BAD_SOCKET},
        {104, -1, NET_ERR_BAD_SOCKET},  // beyond AdrNb
        {101, 101, 0},
    };
    // The rows build on one another. Socket 2 gives 102, which is why 102 by its full number is
    // refused later, while 101 is still free for the last row. A small number is taken as an
    // address and comes back with 100 added.
    for (const auto& c : cases) {
        uint16_t e = 0;
        EXPECT_EQ(attach(a_, c.socket, &e), c.got) << c.socket;
        if (c.got < 0) {
            EXPECT_EQ(e, c.error) << c.socket;
        }
    }
}

TEST_F(DeviceTest, AttachRefusedForAnOptionOrBeforeTheStart)
{
    IoctlBlock b = blockFor(-1);
    b.setAttachOption(1);
    // The option is refused on a started device, so the error comes from the option and not from
    // the device's state.
    b = call(a_, NET_IOCTL_ATTACH, b);
    EXPECT_EQ(b.status(), -1);
    EXPECT_EQ(b.error(), NET_ERR_ATTACH_OPTION);
    // The device exists but is not started. Neither refusal got as far as creating a link, as the
    // count at the end shows.
    device().setStarted(false);
    uint16_t e = 0;
    EXPECT_EQ(attach(a_, -1, &e), -1);
    EXPECT_EQ(e, NET_ERR_STOPPED);
    EXPECT_EQ(links_.created, 0);
}

TEST_F(DeviceTest, MasterLinkAttachesSockets1To3)
{
    registry_.setNumber("LinkType", 1);
    // On a master link the socket numbers are used as they stand, without the 100 added on the
    // other link type.
    EXPECT_EQ(attach(a_, -1), 1);
    EXPECT_EQ(attach(a_, 3), 3);
    uint16_t e = 0;
    EXPECT_EQ(attach(a_, 4, &e), -1);
    EXPECT_EQ(e, NET_ERR_BAD_SOCKET);
    // Recorded by the link provider when the link was created, which shows that the parameters
    // reached it.
    EXPECT_TRUE(links_.lastMaster);
    std::array<uint8_t, kLocalInfoSize> info = device().localInfo();
    // The low byte is 0 on this link type; the other link type reports 0x0103 in the same word.
    EXPECT_EQ(getU16(&info[0]), 0x0100);
}

TEST_F(DeviceTest, NumPlcGivesSixteenSockets)
{
    registry_.setNumber("NumPlc", 1);
    // With NumPlc set, AdrNb no longer limits the range: 16 is accepted although AdrNb is 2, and
    // 17 is refused.
    registry_.setNumber("AdrNb", 2);
    EXPECT_EQ(attach(a_, 16), 116);
    uint16_t e = 0;
    EXPECT_EQ(attach(a_, 17, &e), -1);
}

TEST_F(DeviceTest, FailedLinkStartGivesBackTheSocketAndTheAttach)
{
    for (bool master : {false, true}) {
        registry_.setNumber("LinkType", master ? 1 : 0);
        // Drops the previous device so that the next call to device() reads the new LinkType.
        dev_.reset();
        // The flag is copied into the link when it is created, so it has to be set before the
        // attach that creates it.
        links_.opens = false;
        uint16_t e = 0;
        EXPECT_EQ(attach(a_, -1, &e), -1);
        EXPECT_EQ(e, NET_ERR_NO_SOCKET);
        // A failed start must undo the whole attach: the count, the socket and the link. A
        // leftover count would make the next attach believe that a link is already running.
        EXPECT_EQ(device().attachCount(), 0u);
        EXPECT_EQ(device().freeSockets(), kFreeSocketsAtSetUp);
        EXPECT_FALSE(device().linkRunning());
        links_.opens = true;
        EXPECT_EQ(attach(a_, -1), master ? 1 : 101) << "the socket is free again";
    }
}

TEST_F(DeviceTest, DetachOfASocketNotAttachedKeepsTheLinkForTheOthers)
{
    EXPECT_EQ(attach(a_, -1), 101);
    // 102 is a valid socket that nobody holds, while 300 is outside the table, hence the two
    // errors. Neither may lower the attach count, or the link would stop under the client that
    // holds 101.
    EXPECT_EQ(detach(a_, 102), NET_ERR_NOT_ATTACHED);
    EXPECT_EQ(detach(a_, 300), NET_ERR_BAD_SOCKET);
    EXPECT_TRUE(device().linkRunning());
    EXPECT_EQ(device().attachCount(), 1u);
}

TEST_F(DeviceTest, DetachReachesOnlyTheClientsOwnSockets)
{
    EXPECT_EQ(attach(a_, -1), 101);
    // A foreign socket is answered as not attached, the same as a free one, and its owner keeps
    // it.
    EXPECT_EQ(detach(b_, 101), NET_ERR_NOT_ATTACHED);
    EXPECT_EQ(device().attachCount(), 1u);
    uint16_t e = 0;
    EXPECT_EQ(attach(b_, 101, &e), -1);
    EXPECT_EQ(e, NET_ERR_ALREADY_ATTACHED);
}

TEST_F(DeviceTest, LastDetachStopsTheLink)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_EQ(attach(b_, -1), 102);
    EXPECT_EQ(detach(a_, 101), 0);
    // One attach is left, so the link goes on; it stops with the second detach.
    EXPECT_TRUE(device().linkRunning());
    EXPECT_EQ(detach(b_, 102), 0);
    EXPECT_FALSE(device().linkRunning());
    EXPECT_FALSE(device().portOpen());
    EXPECT_EQ(device().freeSockets(), kFreeSocketsAtSetUp);
    // One run for two attaches. The count is settled by now because the link has stopped.
    EXPECT_EQ(links_.runs, 1);
}

TEST_F(DeviceTest, DetachJoinsALinkThreadThatEndedLongBefore)
{
    // Makes run() return straight after counting itself, so the thread is over before the detach
    // asks it to stop.
    links_.endsAtOnce = true;
    EXPECT_EQ(attach(a_, -1), 101);
    while (links_.runs == 0) std::this_thread::yield();
    // The counter goes up before run() returns, so this pause gives the thread time to end
    // completely.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(detach(a_, 101), 0);  // would wait for ever on an event cleared after the end
    EXPECT_FALSE(device().linkRunning());
    EXPECT_EQ(attach(a_, -1), 101);  // and a new link starts
    // The count is raised on the new link's own thread and may lag behind the attach, so it is
    // polled for about a second.
    for (int i = 0; i < 1000 && links_.runs < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(links_.runs, 2);
}

// ---------------------------------------------------------------- immediate codes

TEST_F(DeviceTest, UnsupportedCodesFailWith25)
{
    for (uint32_t code : {uint32_t(NET_IOCTL_VERSIONINFO), uint32_t(NET_IOCTL_QUERY), 0x80002031u, 0x12345678u}) {
        IoctlResult r;
        IoctlBlock b = call(a_, code, blockFor(0), &r);
        // The call itself succeeds; the refusal is in the block. A caller that looks at the status
        // alone would miss it.
        EXPECT_EQ(r.status, STATUS_SUCCESS);
        EXPECT_EQ(b.status(), -1);
        EXPECT_EQ(b.error(), NET_ERR_NOT_SUPPORTED) << std::hex << code;
    }
}

TEST_F(DeviceTest, LocalInformationBeforeAndAfterTheFirstPoll)
{
    EXPECT_EQ(attach(a_, -1), 101);
    IoctlResult r;
    IoctlBlock b = call(a_, NET_IOCTL_LOCALINFO, blockFor(101), &r);
    EXPECT_EQ(b.status(), -1);
    EXPECT_EQ(b.error(), NET_ERR_NO_CONNECTION);
    // The record is filled in although the block reports an error, so the byte count includes it.
    EXPECT_EQ(r.bytesReturned, kCtlBlockSize + kLocalInfoSize);  // the record all the same
    const uint8_t* d = b.data();
    EXPECT_EQ(getU16(d), 0x0103);
    EXPECT_EQ(getU16(d + 2), 254);  // station 254 of network 0 once the link started
    EXPECT_EQ(getU16(d + 4), 262);
    EXPECT_EQ(d[6], 228);
    EXPECT_EQ(d[7], 101);
    EXPECT_EQ(d[8], 0);
    EXPECT_EQ(d[9], 5);  // 9600 baud
    const uint8_t tag[6] = {0x40, 0x56, 0x35, 0x4D, 0x40, 0x00};
    EXPECT_EQ(std::memcmp(d + 10, tag, 6), 0);
    // Network, station and socket as text, matching the numbers checked above: 0, 254 and 101.
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 16), "0.254.101");

    // Does what the link would do on its first poll; from here on the same request succeeds.
    device().setConnected(101, true);
    b = call(a_, NET_IOCTL_LOCALINFO, blockFor(101));
    EXPECT_EQ(b.status(), 0);
    // The socket is still connected, so this shows that a failed modem outweighs the connection.
    device().setModemState(ModemState::Failed);
    b = call(a_, NET_IOCTL_LOCALINFO, blockFor(101));
    EXPECT_EQ(b.error(), NET_ERR_STOPPED);
    b = call(a_, NET_IOCTL_LOCALINFO, blockFor(-1));
    EXPECT_EQ(b.status(), -1);
}

TEST_F(DeviceTest, CountersNeedExactly44Bytes)
{
    // Uneven counts, one and two, so that two counters in each other's place would be noticed.
    device().count(Counter::Acked);
    device().count(Counter::ReadFailed);
    device().count(Counter::ReadFailed);
    // A buffer that is too large is refused like one that is too small, and no counters are
    // returned with the error.
    for (uint16_t len : {uint16_t(40), uint16_t(45), uint16_t(0)}) {
        IoctlBlock b = blockFor(0);
        b.setRcvLength(len);
        IoctlResult r;
        b = call(a_, NET_IOCTL_SPY, b, &r);
        EXPECT_EQ(b.error(), NET_ERR_LENGTH) << len;
        EXPECT_EQ(r.bytesReturned, kCtlBlockSize);
    }
    IoctlBlock b = blockFor(0);
    b.setRcvLength(44);
    IoctlResult r;
    b = call(a_, NET_IOCTL_SPY, b, &r);
    EXPECT_EQ(b.status(), 0);
    EXPECT_EQ(r.bytesReturned, kCtlBlockSize + 44);
    EXPECT_EQ(getU32(b.data()), 1u);
    // The record is 44 bytes of four-byte counters, eleven in all: offset 36 is the tenth and
    // offset 40 the last.
    EXPECT_EQ(getU32(b.data() + 36), 2u);
    EXPECT_EQ(getU32(b.data() + 40), 0u);
}

TEST_F(DeviceTest, LinkTimeOut)
{
    const struct {
        int32_t linkTimeOut, connMode;
        uint16_t rcv;
        int16_t status;
        uint16_t word;
    } cases[] = {{-1, 0, 2, 0, 30}, {-1, 1, 2, 0, 60},          {12, 0, 2, 0, 12},
                 {12, 1, 8, 0, 12}, {0x12345, 0, 2, 0, 0x2345}, {-1, 0, 1, -1, 0}};
    // -1 stands for a value that depends on ConnMode, 30 for 0 and 60 for 1. Any other setting is
    // returned as its low 16 bits, so 0x12345 comes back as 0x2345. The buffer needs at least two
    // bytes; a larger one is accepted and the length is set to 2.
    for (const auto& c : cases) {
        registry_.setNumber("LinkTimeOut", c.linkTimeOut);
        registry_.setNumber("ConnMode", c.connMode);
        // The parameters are read when a device is created, so each row needs a new one.
        dev_.reset();
        IoctlBlock b = blockFor(0);
        b.setRcvLength(c.rcv);
        b = call(a_, NET_IOCTL_LINKTIMEOUT, b);
        EXPECT_EQ(b.status(), c.status) << c.linkTimeOut;
        if (c.status == 0) {
            EXPECT_EQ(getU16(b.data()), c.word);
            EXPECT_EQ(b.rcvLength(), 2);
        } else {
            EXPECT_EQ(b.error(), NET_ERR_LENGTH);
        }
    }
}

// A parameter sub-command: word, argument bytes; rcvLength is the caller's buffer.
IoctlBlock paramBlock(uint16_t sub, const std::vector<uint8_t>& arg, uint16_t bufferLen = 64)
{
    // The sub-command fills the first two bytes of the data and its argument starts at the third.
    // The one length field covers the word as well: three argument bytes make a length of 5.
    IoctlBlock b = blockFor(0);
    putU16(b.data(), sub);
    if (!arg.empty()) std::memcpy(b.data() + 2, arg.data(), arg.size());
    b.setRcvLength(bufferLen);
    return b;
}

TEST_F(DeviceTest, ParameterSubCommands)
{
    auto bytes = [](const std::string& s) {
        std::vector<uint8_t> v(s.begin(), s.end());
        // The terminator is part of what a set command sends; the read replies in the table come
        // back without it.
        v.push_back(0);
        return v;
    };
    std::vector<uint8_t> numberArg = {1};
    for (uint8_t c : bytes("0123456")) numberArg.push_back(c);
    std::vector<uint8_t> longNumber = {1};
    for (uint8_t c : bytes(std::string(64, '9'))) longNumber.push_back(c);
    // No terminator follows. Its row gives a length of 5, the word plus these three bytes, so
    // whatever lies beyond in the block must not be taken for the end of the text.
    std::vector<uint8_t> unterminated = {1, '1', '2'};

    const struct {
        const char* what;
        uint16_t sub;
        std::vector<uint8_t> arg;
        uint16_t buffer;
        int16_t status;
        uint16_t error;
        std::vector<uint8_t> reply;  // after the word
    } cases[] = {
        {"speed code", 0, {}, 64, 0, 0, {5}},
        {"speed 10 refused", 1, {10}, 64, -1, NET_ERR_BAD_VALUE, {}},
        {"speed unchanged", 0, {}, 64, 0, 0, {5}},
        {"speed 19200", 1, {6}, 64, 0, 0, {}},
        {"speed now 19200", 0, {}, 64, 0, 0, {6}},
        {"modem number set", 3, numberArg, 64, 0, 0, {}},
        {"modem number read", 2, {}, 64, 0, 0, {1, '0', '1', '2', '3', '4', '5', '6'}},
        {"modem number too long", 3, longNumber, 128, -1, NET_ERR_LENGTH, {}},
        {"modem number unterminated", 3, unterminated, 5, -1, NET_ERR_LENGTH, {}},
        {"modem number kept", 2, {}, 64, 0, 0, {1, '0', '1', '2', '3', '4', '5', '6'}},
        {"reply past the caller's buffer", 2, {}, 4, -1, NET_ERR_LENGTH, {}},
        {"hayes set", 5, bytes("AT^M"), 64, 0, 0, {}},
        {"hayes read", 4, {}, 64, 0, 0, {'A', 'T', '^', 'M'}},
        {"port name", 6, {}, 64, 0, 0, {0}},
        {"port name 5 refused", 7, {5}, 64, -1, NET_ERR_BAD_VALUE, {}},
        {"port name 4", 7, {4}, 64, 0, 0, {}},
        {"port name now 4", 6, {}, 64, 0, 0, {4}},
        {"sub-command 9", 9, {}, 64, -1, NET_ERR_NOT_SUPPORTED, {}},
        {"sub-command 8", 8, {}, 64, -1, NET_ERR_NOT_SUPPORTED, {}},
        {"addresses", 12, {}, 64, 0, 0, {1, 3}},
        {"addresses past the table", 13, {200, 3}, 64, -1, NET_ERR_BAD_VALUE, {}},
        {"addresses 2 and 4", 13, {2, 4}, 64, 0, 0, {}},
        {"addresses now", 12, {}, 64, 0, 0, {2, 4}},
        {"unknown", 14, {}, 64, -1, NET_ERR_BAD_VALUE, {}},
        {"no room for the word", 0, {}, 1, -1, NET_ERR_LENGTH, {}},
    };
    // The rows run in order on one device and depend on it: a refused set is followed by a read
    // that must still give the old value. The modem number takes 2 + 1 + 7 = 10 bytes as a reply,
    // so it fits the buffer of 64 and not the one of 4.
    for (const auto& c : cases) {
        IoctlResult r;
        IoctlBlock b = call(a_, NET_IOCTL_PARAMS, paramBlock(c.sub, c.arg, c.buffer), &r);
        EXPECT_EQ(b.status(), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(b.error(), c.error) << c.what;
            // After a refusal the data area is not checked; the error is the whole answer.
            continue;
        }
        EXPECT_EQ(getU16(b.data()), c.sub) << c.what;
        // The length of a good reply includes the two bytes of the sub-command word, which comes
        // back unchanged in front.
        EXPECT_EQ(b.rcvLength(), 2 + c.reply.size()) << c.what;
        EXPECT_EQ(r.bytesReturned, kCtlBlockSize + 2 + c.reply.size()) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(b.data() + 2, b.data() + 2 + c.reply.size()), c.reply) << c.what;
    }
    // Memory only: the registry keeps what it had.
    EXPECT_EQ(driver_.readParameters().params.Speed, 9600);
}

TEST_F(DeviceTest, ResetRefusedWhileAttachedThenAccepted)
{
    EXPECT_EQ(attach(a_, -1), 101);
    // Changed while the device runs, so the new base can take effect only through the reset.
    registry_.setNumber("AdrBase", 5);
    IoctlResult r;
    IoctlBlock b = call(a_, NET_IOCTL_RESET, blockFor(0), &r);
    // Unlike most refusals here, this one also fails the call itself.
    EXPECT_EQ(r.status, STATUS_UNSUCCESSFUL);
    EXPECT_EQ(b.status(), -1);
    EXPECT_EQ(b.error(), NET_ERR_OPEN);
    EXPECT_EQ(detach(a_, 101), 0);
    b = call(a_, NET_IOCTL_RESET, blockFor(0), &r);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(b.status(), 0);
    EXPECT_EQ(device().freeSockets(), kFreeSocketsAtSetUp);
    // Socket 105 is 100 plus the new base of 5; without the second read of the registry it would
    // be 101.
    EXPECT_EQ(attach(a_, -1), 105);  // the parameters were read again
}

TEST_F(DeviceTest, ResetWithAddressesPastTheTableKeepsTheParametersInForce)
{
    registry_.setNumber("AdrBase", 4);
    // Creates the device now, while the registry holds 4. Otherwise it would be created by the
    // reset below and read 250 at once.
    device();
    registry_.setNumber("AdrBase", 250);
    IoctlBlock b = call(a_, NET_IOCTL_RESET, blockFor(0));
    EXPECT_EQ(b.status(), -1);
    EXPECT_EQ(b.error(), NET_ERR_BAD_VALUE);
    // Still the old base. Creating a device with such values falls back to base 1, whereas a
    // refused reset leaves the running values alone.
    EXPECT_EQ(attach(a_, -1), 104);
}

// ---------------------------------------------------------------- queued requests

TEST_F(DeviceTest, QueuedRequestsNeedTheClientsOwnSocket)
{
    EXPECT_EQ(attach(a_, -1), 101);
    const struct {
        const char* what;
        RecordingFile* file;
        uint32_t code;
        int16_t socket;
    } cases[] = {
        {"socket -1 send", &a_, NET_IOCTL_SEND, -1},       {"socket -1 receive", &a_, NET_IOCTL_RECEIVE, -1},
        {"socket 256", &a_, NET_IOCTL_SENDRCV, 256},       {"not attached", &a_, NET_IOCTL_SEND, 102},
        {"another client's", &b_, NET_IOCTL_RECEIVE, 101},
    };
    // Socket 101 is held by the first client, so the last row fails on ownership alone. A socket
    // outside the table, a free one and another client's all give the same error.
    for (const auto& c : cases) {
        IoctlBlock answer;
        EXPECT_FALSE(queue(*c.file, c.code, c.socket, 1, {0, 1, 2, 3, 4}, 2048, &answer)) << c.what;
        EXPECT_EQ(answer.status(), -1) << c.what;
        EXPECT_EQ(answer.error(), NET_ERR_BAD_SOCKET) << c.what;
    }
    // A refusal is answered in the block of the call itself; the file must not be told of it a
    // second time.
    EXPECT_TRUE(a_.done().empty());
}

TEST_F(DeviceTest, OneClientHoldsABoundedNumberOfRequests)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_EQ(attach(b_, -1), 102);
    // The link takes nothing off the receives by itself, so they pile up until the limit is
    // reached.
    for (uint32_t id = 0; id < kMaxPendingPerFile; ++id) ASSERT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, id)) << id;
    IoctlBlock answer;
    EXPECT_FALSE(queue(a_, NET_IOCTL_RECEIVE, 101, 9999, {}, 2048, &answer));
    // The request over the limit is refused at once and is not held.
    EXPECT_EQ(answer.error(), NET_ERR_NO_MEMORY);
    EXPECT_TRUE(queue(b_, NET_IOCTL_RECEIVE, 102, 1)) << "another client is not held back";
    const uint8_t data[1] = {1};
    {
        InFlightLock l(device());
        // Ends the oldest receive and so makes room for exactly one more.
        EXPECT_TRUE(device().deliverFrame(l, 101, nullptr, 0, data, 1));
    }
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 10000)) << "room again once one ended";
    call(a_, NET_IOCTL_FLUSH, blockFor(101));
    // One receive ended with the frame; the others and the late one, as many as the limit allows,
    // were ended by the flush. The refused request 9999 is not among them.
    EXPECT_EQ(a_.done().size(), kMaxPendingPerFile + 1);
}

TEST_F(DeviceTest, SendPreparationRefusalsCompleteAtOnce)
{
    EXPECT_EQ(attach(a_, -1), 101);
    IoctlBlock answer;
    // The link provider of these tests refuses 255 bytes and more and accepts 254, which is the
    // last check of this test.
    EXPECT_FALSE(queue(a_, NET_IOCTL_SEND, 101, 1, std::vector<uint8_t>(255, 0x20), 0, &answer));
    EXPECT_EQ(answer.status(), -1);
    EXPECT_EQ(answer.error(), NET_ERR_TOO_LONG);
    // Nothing was queued, so there is no pending reference to cancel.
    EXPECT_EQ(answer.pendingRef(), 0u);
    IoctlBlock big = blockFor(101);
    big.setSndLength(2049);
    IoctlResult r;
    // The length is checked before the link provider is asked; it would have answered
    // NET_ERR_TOO_LONG for 2049 as well.
    big = call(a_, NET_IOCTL_SEND, big, &r, 2);
    EXPECT_FALSE(r.pending);
    EXPECT_EQ(big.error(), NET_ERR_LENGTH);
    EXPECT_TRUE(queue(a_, NET_IOCTL_SEND, 101, 3, std::vector<uint8_t>(254, 0x20)));
}

TEST_F(DeviceTest, SendCompletesOnItsAcknowledgement)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_SEND, 101, 7, {1, 2, 3, 4, 5}));
    {
        // The link's calls take the lock as an argument, as proof that it is held. The scope ends
        // before the completions are looked at.
        InFlightLock l(device());
        EXPECT_TRUE(device().hasTransmitWork(l, 101));
        DfrrlkRequest* r = device().nextToTransmit(l, 101);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->id, 7u);
        // While a request is pending its block shows status -2 and its own id as the reference a
        // cancel would name.
        EXPECT_EQ(r->block.status(), -2);
        EXPECT_EQ(r->block.pendingRef(), 7u);
        // Asking again gives the same request and not the next one, which is how a frame gets
        // repeated until it is acknowledged or given up.
        EXPECT_EQ(device().nextToTransmit(l, 101), r);  // stays in flight until answered
        device().transmitAcknowledged(l, 101);
        EXPECT_FALSE(device().hasTransmitWork(l, 101));
    }
    auto done = a_.done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].id, 7u);
    EXPECT_EQ(done[0].block.status(), 0);
    EXPECT_EQ(done[0].block.pendingRef(), 0u);
}

TEST_F(DeviceTest, SendAndReceiveEndsWithTheReplyFrame)
{
    EXPECT_EQ(attach(a_, -1), 101);
    // The capacity of 12 is exactly the five header bytes plus seven data bytes delivered below.
    EXPECT_TRUE(queue(a_, NET_IOCTL_SENDRCV, 101, 9, {1, 2, 3, 4, 5}, 12));
    const uint8_t header[5] = {0xF1, 1, 2, 0xFE, 0};
    const uint8_t data[7] = {10, 11, 12, 13, 14, 15, 16};
    {
        InFlightLock l(device());
        ASSERT_NE(device().nextToTransmit(l, 101), nullptr);
        // Ends the sending half; the request then waits for a frame as a receive does.
        device().transmitAcknowledged(l, 101);
    }
    EXPECT_TRUE(a_.done().empty()) << "the acknowledgement alone does not end it";
    {
        InFlightLock l(device());
        EXPECT_TRUE(device().deliverFrame(l, 101, header, 5, data, 7));
        // The same frame a second time finds no waiting request, and false tells the link so.
        EXPECT_FALSE(device().deliverFrame(l, 101, header, 5, data, 7)) << "nobody waits now";
    }
    auto done = a_.done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].block.status(), 0);
    EXPECT_EQ(done[0].block.rcvLength(), 12);
    // Header and data lie one after the other in the reply: the header's first byte at 0, the last
    // data byte at 11.
    EXPECT_EQ(done[0].block.data()[0], 0xF1);
    EXPECT_EQ(done[0].block.data()[11], 16);
}

TEST_F(DeviceTest, AReplyLongerThanTheReceiveCapacityIsRefused)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 1, {}, 4));
    const uint8_t data[8] = {};
    {
        InFlightLock l(device());
        // True although the eight bytes do not fit into four: the frame has found its request and
        // ended it, with an error instead of a shortened reply.
        EXPECT_TRUE(device().deliverFrame(l, 101, nullptr, 0, data, 8));
    }
    auto done = a_.done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].block.status(), -1);
    EXPECT_EQ(done[0].block.error(), NET_ERR_LENGTH);
}

TEST_F(DeviceTest, DeliveryCanPickTheReceiveThatExpectsTheSender)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 1));
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 2));
    const uint8_t data[1] = {42};
    {
        InFlightLock l(device());
        // The condition chooses among the waiting receives, so the older request 1 is passed over.
        auto second = [](const DfrrlkRequest& r) { return r.id == 2; };
        EXPECT_TRUE(device().deliverFrameTo(l, 101, second, nullptr, 0, data, 1));
        // Request 1 still waits, but it does not meet the condition and so must not get the frame.
        EXPECT_FALSE(device().deliverFrameTo(l, 101, second, nullptr, 0, data, 1));
    }
    ASSERT_EQ(a_.done().size(), 1u);
    EXPECT_EQ(a_.done()[0].id, 2u);
}

TEST_F(DeviceTest, SixthFailedTransmissionEndsTheRequestWith20)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_SEND, 101, 1, {1, 2, 3, 4, 5}));
    // Held to the end of the test, as the link would hold it. The recording file has its own lock,
    // so reading its completions underneath is no problem.
    InFlightLock l(device());
    ASSERT_NE(device().nextToTransmit(l, 101), nullptr);
    // Five failures keep the request in flight to be sent again; the sixth ends it. The count then
    // starts from 0 for the next request.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FALSE(device().transmitFailed(l, 101)) << i;
        EXPECT_EQ(device().failureCount(l, 101), uint32_t(i));
        EXPECT_NE(device().nextToTransmit(l, 101), nullptr) << "sent again";
    }
    EXPECT_TRUE(device().transmitFailed(l, 101));
    EXPECT_EQ(device().failureCount(l, 101), 0u);
    EXPECT_EQ(device().nextToTransmit(l, 101), nullptr);
    ASSERT_EQ(a_.done().size(), 1u);
    EXPECT_EQ(a_.done()[0].block.error(), NET_ERR_NO_ACK);
}

TEST_F(DeviceTest, FlushDropsTheQueuesAndTheInFlightRequestOnBothLinks)
{
    for (int linkType : {0, 1}) {
        registry_.setNumber("LinkType", linkType);
        dev_.reset();
        RecordingFile f;
        const int s = attach(f, -1);
        ASSERT_GT(s, 0);
        // Three requests in three different places: the first will be in flight, the second waits
        // to be sent and the third waits for a frame. The flush has to reach them all.
        EXPECT_TRUE(queue(f, NET_IOCTL_SEND, int16_t(s), 1, {1, 2, 3, 4, 5}));
        EXPECT_TRUE(queue(f, NET_IOCTL_SEND, int16_t(s), 2, {1, 2, 3, 4, 5}));
        EXPECT_TRUE(queue(f, NET_IOCTL_RECEIVE, int16_t(s), 3));
        {
            InFlightLock l(device());
            ASSERT_NE(device().nextToTransmit(l, s), nullptr);
        }
        IoctlBlock other = call(b_, NET_IOCTL_FLUSH, blockFor(int16_t(s)));
        // Checked first, while the requests are still there, so a foreign flush that dropped
        // something would show in the next line.
        EXPECT_EQ(other.error(), NET_ERR_BAD_SOCKET) << "not another client's socket";
        EXPECT_TRUE(f.done().empty());
        IoctlBlock b = call(f, NET_IOCTL_FLUSH, blockFor(int16_t(s)));
        EXPECT_EQ(b.status(), 0);
        auto done = f.done();
        ASSERT_EQ(done.size(), 3u) << "link type " << linkType;
        for (const auto& c : done) EXPECT_EQ(c.block.error(), NET_ERR_DROPPED);
        InFlightLock l(device());
        // Nothing may be left for the link to send, including the request that was already in
        // flight.
        EXPECT_FALSE(device().hasTransmitWork(l, s));
    }
}

TEST_F(DeviceTest, FlushWaitsForTheExchangeThatHoldsTheInFlightLock)
{
    const int s = attach(a_, -1);
    ASSERT_GT(s, 0);
    EXPECT_TRUE(queue(a_, NET_IOCTL_SEND, int16_t(s), 1, {1, 2, 3, 4, 5}));
    std::atomic<bool> flushed{false};
    std::thread client;
    {
        // The link is in the middle of an exchange with the request in flight.
        InFlightLock l(device());
        ASSERT_NE(device().nextToTransmit(l, s), nullptr);
        // The flush needs a thread of its own, because it is expected to block on the lock this
        // one holds.
        client = std::thread([&] {
            call(a_, NET_IOCTL_FLUSH, blockFor(int16_t(s)));
            flushed = true;
        });
        // Gives the flush time to run past the lock if it wrongly could; a correct one is still
        // waiting after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(flushed.load()) << "the flush went past the lock the link holds";
        EXPECT_TRUE(a_.done().empty());
    }
    // Joined after the lock is released. Inside the scope the two threads would wait for each
    // other for ever.
    client.join();
    EXPECT_TRUE(flushed.load());
    ASSERT_EQ(a_.done().size(), 1u);
    EXPECT_EQ(a_.done()[0].block.error(), NET_ERR_DROPPED);
}

TEST_F(DeviceTest, LinkEndDropsTheInFlightRequestOnBothLinks)
{
    for (int linkType : {0, 1}) {
        registry_.setNumber("LinkType", linkType);
        dev_.reset();
        RecordingFile f, other;
        const int s = attach(f, -1);
        // A second client keeps the link running, so the request has to be dropped by the detach
        // of its own socket and not by the link's stop.
        ASSERT_GT(attach(other, -1), 0);
        EXPECT_TRUE(queue(f, NET_IOCTL_SENDRCV, int16_t(s), 1, {1, 2, 3, 4, 5}));
        {
            InFlightLock l(device());
            ASSERT_NE(device().nextToTransmit(l, s), nullptr);
        }
        EXPECT_EQ(detach(f, int16_t(s)), 0);
        ASSERT_EQ(f.done().size(), 1u) << "link type " << linkType;
        EXPECT_EQ(f.done()[0].block.error(), NET_ERR_DROPPED);
        EXPECT_TRUE(device().linkRunning());
    }
}

TEST_F(DeviceTest, CancelOfAQueuedRequest)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 5));
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 6));
    IoctlBlock c = blockFor(101);
    // Names the second of two waiting receives, so a cancel that simply took the oldest would be
    // noticed.
    c.setPendingRef(6);
    c = call(b_, NET_IOCTL_CANCEL, c);  // another client's cancel reaches nothing
    EXPECT_EQ(c.error(), NET_ERR_CANCELLED);
    EXPECT_TRUE(a_.done().empty());
    c = blockFor(101);
    c.setPendingRef(6);
    IoctlResult r;
    c = call(a_, NET_IOCTL_CANCEL, c, &r);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    // A cancel that worked still answers with status -1 and the cancelled error; the proof that it
    // worked is the completion recorded for request 6.
    EXPECT_EQ(c.status(), -1);
    EXPECT_EQ(c.error(), NET_ERR_CANCELLED);
    auto done = a_.done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].id, 6u);
    EXPECT_EQ(done[0].block.error(), NET_ERR_CANCELLED);
    const uint8_t data[1] = {1};
    InFlightLock l(device());
    EXPECT_TRUE(device().deliverFrame(l, 101, nullptr, 0, data, 1));
    EXPECT_EQ(a_.done().back().id, 5u) << "the other request still waited";
}

TEST_F(DeviceTest, CancelOfTheRequestInFlightAnswers20)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_SEND, 101, 5, {1, 2, 3, 4, 5}));
    {
        InFlightLock l(device());
        // Puts the request in flight, which changes the answer: a request still waiting ends as
        // cancelled, this one as not acknowledged.
        ASSERT_NE(device().nextToTransmit(l, 101), nullptr);
    }
    IoctlBlock c = blockFor(101);
    c.setPendingRef(5);
    c = call(a_, NET_IOCTL_CANCEL, c);
    EXPECT_EQ(c.error(), NET_ERR_NO_ACK);
    ASSERT_EQ(a_.done().size(), 1u);
    EXPECT_EQ(a_.done()[0].block.error(), NET_ERR_NO_ACK);
    InFlightLock l(device());
    // The in-flight place is empty again, so the link will not repeat a frame whose request has
    // ended.
    EXPECT_FALSE(device().hasTransmitWork(l, 101));
}

TEST_F(DeviceTest, CancelJustAfterTheCompletionKeepsTheReply)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 5));
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 101, 6));
    const uint8_t data[3] = {7, 8, 9};
    {
        InFlightLock l(device());
        // The frame goes to the older receive, request 5, which is complete before its cancel
        // arrives.
        EXPECT_TRUE(device().deliverFrame(l, 101, nullptr, 0, data, 3));
    }
    IoctlBlock c = blockFor(101);
    c.setPendingRef(5);
    c = call(a_, NET_IOCTL_CANCEL, c);
    EXPECT_EQ(c.error(), NET_ERR_CANCELLED);
    auto done = a_.done();
    // Request 6 still waits on the same socket; a cancel that missed its target must not end it in
    // its place.
    ASSERT_EQ(done.size(), 1u) << "nothing else was completed";
    EXPECT_EQ(done[0].block.status(), 0);
    EXPECT_EQ(done[0].block.rcvLength(), 3);
    EXPECT_EQ(done[0].block.data()[2], 9);
}

TEST_F(DeviceTest, CleanupDropsTheClientsRequestsSilentlyAndFreesItsSockets)
{
    EXPECT_EQ(attach(a_, -1), 101);
    EXPECT_EQ(attach(a_, -1), 102);
    EXPECT_EQ(attach(b_, -1), 103);
    EXPECT_TRUE(queue(a_, NET_IOCTL_SEND, 101, 1, {1, 2, 3, 4, 5}));
    EXPECT_TRUE(queue(a_, NET_IOCTL_RECEIVE, 102, 2));
    EXPECT_TRUE(queue(b_, NET_IOCTL_RECEIVE, 103, 3));
    {
        InFlightLock l(device());
        // One request is in flight and another waits as a receive, so the cleanup must clear both
        // places, on two sockets.
        ASSERT_NE(device().nextToTransmit(l, 101), nullptr);
    }
    device().cleanup(a_);
    EXPECT_TRUE(a_.done().empty()) << "the client is gone: nothing is answered";
    EXPECT_EQ(device().attachCount(), 1u);
    // One socket of the 229 is still taken, the second client's.
    EXPECT_EQ(device().freeSockets(), 228);
    EXPECT_TRUE(device().linkRunning());
    {
        InFlightLock l(device());
        // A request left in flight here would be answered to a client that no longer exists.
        EXPECT_FALSE(device().hasTransmitWork(l, 101));
    }
    EXPECT_EQ(attach(b_, 101), 101) << "its socket is free again";
    const uint8_t data[1] = {1};
    {
        InFlightLock l(device());
        // The other client's receive has survived the cleanup and still gets its frame.
        EXPECT_TRUE(device().deliverFrame(l, 103, nullptr, 0, data, 1));
    }
    EXPECT_EQ(b_.done().size(), 1u);
    // This client holds 103 and the 101 it took over; the cleanup releases both, which makes it
    // the end of the last attach.
    device().cleanup(b_);
    EXPECT_FALSE(device().linkRunning()) << "it held the last attach";
    EXPECT_EQ(device().attachCount(), 0u);
}

TEST_F(DeviceTest, ClientsWorkAtOnceWhileTheLinkAnswers)
{
    // Several clients queue, cancel and flush while a thread plays the link.
    constexpr int kClients = 3, kRounds = 200;
    RecordingFile files[kClients];
    int sockets[kClients];
    // The attaches also create the device before any thread starts, so the creation at first use
    // in device() is not raced.
    for (int i = 0; i < kClients; ++i) sockets[i] = attach(files[i], -1);
    std::atomic<bool> done{false};
    std::thread link([&] {
        const uint8_t data[4] = {1, 2, 3, 4};
        while (!done) {
            for (int s : sockets) {
                // Taken anew for each socket, which lets the clients' cancels and flushes in
                // between the link's steps.
                InFlightLock l(device());
                if (device().nextToTransmit(l, s)) {
                    // Sends on the odd sockets are acknowledged and those on the even one fail, so
                    // both ways of ending a send run against the clients' calls.
                    if (s % 2) device().transmitAcknowledged(l, s);
                    else device().transmitFailed(l, s);
                }
                // The result is ignored: often no request is waiting for a frame at that moment.
                device().deliverFrame(l, s, nullptr, 0, data, 4);
            }
        }
    });
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            for (int n = 0; n < kRounds; ++n) {
                // The round number is the request's id, which lets the check at the end count
                // completions by id.
                queue(files[i], NET_IOCTL_SENDRCV, int16_t(sockets[i]), uint32_t(n), {1, 2, 3, 4, 5});
                IoctlBlock c = blockFor(int16_t(sockets[i]));
                c.setPendingRef(uint32_t(n));
                // The request may be waiting, in flight or already answered when the cancel comes;
                // whichever it is, it must end once.
                if (n % 3 == 0) call(files[i], NET_IOCTL_CANCEL, c);
                if (n % 50 == 0) call(files[i], NET_IOCTL_FLUSH, blockFor(int16_t(sockets[i])));
            }
            call(files[i], NET_IOCTL_FLUSH, blockFor(int16_t(sockets[i])));
        });
    }
    for (auto& t : clients) t.join();
    // The link plays on until the clients have finished, so their last calls still meet it.
    done = true;
    link.join();
    for (int i = 0; i < kClients; ++i) {
        {
            InFlightLock l(device());
            device().transmitFailed(l, sockets[i]);
        }
        call(files[i], NET_IOCTL_FLUSH, blockFor(int16_t(sockets[i])));
        // Every request ended exactly once.
        std::vector<int> seen(kRounds, 0);
        for (const auto& c : files[i].done()) {
            // Guards the index below: an id that was never handed out would write outside the
            // vector.
            ASSERT_LT(c.id, uint32_t(kRounds));
            ++seen[c.id];
        }
        // A 0 would be a request that was lost, a 2 one that was answered twice, for example by
        // the link and by a cancel.
        for (int n = 0; n < kRounds; ++n) EXPECT_EQ(seen[n], 1) << "client " << i << " request " << n;
    }
}

}  // namespace
}  // namespace dfrrlk::test
