// The configuration blocks: records decoded from and encoded into the raw area, the default
// configuration, the configuration objects and the transaction, against two small answerers
// that stand in for the controller and for the local image.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "plc/vqPlcCodec.h"
#include "plc/vqPlcConfig.h"
#include "plc/vqPlcEmulate.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcTransfer.h"
#include "plc/tests/ReferenceRecords.h"

using namespace plcconfig;
using plcimage::Image;

namespace {

using Area = std::array<uint8_t, kAreaSize>;

// Records fill the area downward from this address: a top record of 14 bytes starts at 0xDC70. The
// word at offset 60 of the image holds the address of the lowest record, so a value equal to
// kRecordsTop there means that there are none.
constexpr uint16_t kRecordsTop = 0xDC7E;

// Does no range check. offsetOf gives a negative number for an address outside the image, and
// adding that would point in front of the data, so a caller with an address from a request must
// test offsetOf first, as handle() does.
uint8_t* at(Image& image, uint16_t address) { return image.data() + plcimage::offsetOf(address); }

// Answers memory reads and writes, scheduler blocks, the identification write, INIT and the
// memory probe from an image, as the controller's application manager would, and notes each
// request. refuse, when set, may turn a request down with a reason.
class Answerer {
public:
    // One request as it came in. address and length stay 0 for requests that have neither; for
    // memory requests length is the number of data bytes, not the size of the whole request.
    struct Seen {
        uint8_t code = 0;
        uint8_t sub = 0;
        uint16_t address = 0;  // memory requests; the block number for scheduler requests
        int length = 0;
    };

    explicit Answerer(Image& image) : image_(image) {}

    std::vector<Seen> seen;
    // The byte given back for a one-byte read at 0x7FFB. Tests set it before Attach to play
    // controllers of different age.
    uint8_t probe = 20;
    // Asked before a request is carried out. 0 lets it through; a value above 1 becomes the reason
    // in a refusal reply and leaves the image as it was. 1 must not be used, because answer()
    // takes it for success.
    std::function<uint8_t(const Seen&)> refuse;

    // sub matters for code 0x90 alone. For another code it is ignored, so count(0x33) finds INIT
    // whatever its third byte was.
    int count(uint8_t code, uint8_t sub = 0) const
    {
        int n = 0;
        for (const Seen& s : seen) n += s.code == code && (code != 0x90 || s.sub == sub);
        return n;
    }
    // The writing requests, in order (memory writes, scheduler changes, identification, INIT).
    std::vector<Seen> writes() const
    {
        // Leaves out the two reading sub-codes, 22 for memory and 16 for a scheduler block;
        // everything else counts as a write, including INIT, which has a code of its own.
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.code != 0x90 || (s.sub != 22 && s.sub != 16)) out.push_back(s);
        return out;
    }

    // Turns the request into its reply inside the same buffer. The request is noted first, so
    // refused ones show up in seen too. The return value tells whether there is a reply at all;
    // the outcome of the request itself travels in byte 3 of the reply.
    uint8_t answer(uint8_t* q, int length, int* replyLength)
    {
        Seen s{q[0], q[2], 0, 0};
        if (q[0] == 0x90 && (q[2] == 22 || q[2] == 23)) {
            // The address comes low byte first, unlike the words in the image: 0xC544 arrives as
            // 0x44, 0xC5.
            s.address = uint16_t(q[4] | q[5] << 8);
            s.length = q[6];
        } else if (q[0] == 0x90 && q[2] >= 16 && q[2] <= 19) {
            s.address = q[4];
        }
        seen.push_back(s);
        if (q[0] == 0x33) {
            q[0] = 0x63;
            q[1] = 0;
            *replyLength = 2;
            return 0;
        }
        if (q[0] != 0x90) return 80;
        // A refusal replaces handle() altogether, so no half of a write can reach the image.
        const uint8_t reason = refuse ? refuse(s) : 0;
        const uint8_t status = reason ? reason : handle(q, length, replyLength);
        // 0 and 1 both mean success. Anything higher is a reason, sent back in a four-byte reply
        // with code 0xFD, whatever length handle() may have set.
        if (status > 1) {
            q[0] = 0xFD;
            q[3] = status;
            *replyLength = 4;
        } else {
            q[0] = 0xC0;
            q[3] = status;
        }
        q[1] = 0;
        return 0;
    }

private:
    uint16_t low() { return plcimage::getBE16(at(image_, 0xC000 + 60)); }
    void setLow(uint16_t a) { plcimage::putBE16(at(image_, 0xC000 + 60), a); }
    // Scans the records by number from the lowest address up to kRecordsTop, since removal does
    // not keep them in order. Gives -1 when the number is not there or the low word lies outside
    // the record range; the result is a long so that -1 cannot be mistaken for an address.
    long find(uint8_t number)
    {
        if (low() < plcimage::kLowFirst || low() > kRecordsTop) return -1;
        for (uint16_t a = low(); a + kSchedulerSize <= kRecordsTop; a = uint16_t(a + kSchedulerSize))
            if (*at(image_, a) == number) return a;
        return -1;
    }

    // Carries out one 0x90 request on the image. Gives 0 or 1 when done and otherwise a reason: 3
    // for a bad length, address or block, 9 for a block that exists already, 80 for an unknown
    // sub-code. Every length is checked before data is copied.
    uint8_t handle(uint8_t* q, int length, int* replyLength)
    {
        uint8_t* data = q + 4;
        switch (q[2]) {
        case 22: {
            const uint16_t address = uint16_t(q[4] | q[5] << 8);
            const int n = q[6];
            // The probe address is answered from the field before the address is looked up in the
            // image; any other address must lie in the image for all n bytes.
            if (address == 0x7FFB && n == 1) q[7] = probe;
            else if (plcimage::offsetOf(address, size_t(n)) < 0) return 3;
            else std::memcpy(q + 7, at(image_, address), size_t(n));
            *replyLength = 7 + n;
            return 0;
        }
        case 23: {
            const uint16_t address = uint16_t(q[4] | q[5] << 8);
            const int n = q[6];
            // The request must be exactly its seven leading bytes plus the data it announces, so a
            // write of 120 bytes is 127 long. Without this check a wrong count would copy bytes
            // that were not sent.
            if (length != 7 + n || plcimage::offsetOf(address, size_t(n)) < 0) return 3;
            std::memcpy(at(image_, address), q + 7, size_t(n));
            *replyLength = 4;
            return 1;
        }
        case 20: {
            if (length != 4 + 46) return 3;
            uint8_t* block = at(image_, 0xC000);
            // The 46 bytes of the request spread over 50 in the block: 0 to 24 stay in place, 25
            // to 39 go to 29 to 43, and 40 to 45 go to 44 to 49. Bytes 25 to 28 of the block are
            // not part of the request and keep their value. The word at 2 and the three words from
            // 44 are turned from low byte first to high byte first.
            std::memcpy(block, data, 25);
            plcimage::putBE16(block + 2, uint16_t(data[2] | data[3] << 8));
            std::memcpy(block + 29, data + 25, 15);
            for (int k = 0; k < 3; ++k)
                plcimage::putBE16(block + 44 + 2 * k, uint16_t(data[40 + 2 * k] | data[41 + 2 * k] << 8));
            *replyLength = 4;
            return 1;
        }
        case 16:
        case 17:
        case 18:
        case 19: {
            // All four scheduler requests carry a whole record, even the read and the removal,
            // which use only its first byte, the block number.
            if (length != 4 + kSchedulerSize) return 3;
            *replyLength = 4 + kSchedulerSize;
            const long where = find(data[0]);
            if (q[2] == 18) {
                if (where >= 0) return 9;
                // The low word moves down first and the record is then copied to where it points.
                // With no records it goes from 0xDC7E to 0xDC70.
                setLow(uint16_t(low() - kSchedulerSize));
                std::memcpy(at(image_, low()), data, kSchedulerSize);
                return 1;
            }
            if (where < 0) return 3;
            uint8_t* record = at(image_, uint16_t(where));
            if (q[2] == 16) std::memcpy(data, record, kSchedulerSize);
            if (q[2] == 17) std::memcpy(record, data, kSchedulerSize);
            if (q[2] == 19) {
                // The order matters: the record goes into the reply before it is overwritten, the
                // lowest record then fills the gap, and only after that is the lowest place
                // cleared and the low word raised by 14. The records stay without gaps, though not
                // in their former order.
                std::memcpy(data, record, kSchedulerSize);
                std::memcpy(record, at(image_, low()), kSchedulerSize);
                std::memset(at(image_, low()), 0, kSchedulerSize);
                setLow(uint16_t(low() + kSchedulerSize));
            }
            return 1;
        }
        default: return 80;
        }
    }

    Image& image_;
};

// The exchange sees one emulation; the route says whether a request is meant for the
// controller or for the local image, and the one it names answers.
class Places : public plcx::vqPlcEmulation, public Route {
public:
    Places(Answerer& controller, Answerer& local) : controller_(controller), local_(local) {}
    // Read afresh for each request, so when the tested code switches the target through the route,
    // the next request goes to the other image.
    bool plc = false;
    // Every request in the order sent: 'P' for the controller, 'L' for the local image, then
    // the sub-code (or the code when it is not 0x90).
    std::vector<std::pair<char, uint8_t>> order;
    bool TargetPlc() const override { return plc; }
    void SetTargetPlc(bool p) override { plc = p; }
    uint8_t Answer(uint8_t* request, int length, int* replyLength) override
    {
        // Noted before the answer, because answer() overwrites the request in the same buffer and
        // would change the code byte.
        order.push_back({plc ? 'P' : 'L', request[0] == 0x90 ? request[2] : request[0]});
        return (plc ? controller_ : local_).answer(request, length, replyLength);
    }

private:
    Answerer& controller_;
    Answerer& local_;
};

// An image with no program and no scheduler record; its free memory is ample.
void blankImage(Image& image)
{
    image.fill(0);
    uint8_t* block = image.data();
    block[0] = 1;
    plcimage::putBE16(block + 56, 0xFB80);
    // No records: a scan that starts at kRecordsTop finds no room for even one.
    plcimage::putBE16(block + 60, kRecordsTop);
}

// Puts a record into the image directly, without a request, so seen stays empty. It goes below the
// ones already there and its number is not compared with theirs; the caller must pass a new one.
// Bytes 1 to 13 all take the fill value.
void addRecord(Image& image, uint8_t number, uint8_t fill)
{
    uint8_t* block = image.data();
    const uint16_t low = uint16_t(plcimage::getBE16(block + 60) - kSchedulerSize);
    plcimage::putBE16(block + 60, low);
    uint8_t* record = at(image, low);
    std::memset(record, fill, kSchedulerSize);
    record[0] = number;
}

// Gives a copy of the record, or an empty vector when the image has no block of that number. Test
// for that before indexing the result.
std::vector<uint8_t> recordOf(Image& image, uint8_t number)
{
    for (uint16_t a = plcimage::getBE16(image.data() + 60); a + kSchedulerSize <= kRecordsTop; a += kSchedulerSize)
        if (*at(image, a) == number) return {at(image, a), at(image, a) + kSchedulerSize};
    return {};
}

// The area as an image stores it. While a transaction is open it may differ from snapshotArea(),
// which shows the working copy that the objects and records change.
Area areaOf(Image& image)
{
    Area a;
    std::memcpy(a.data(), at(image, kAreaAddress), kAreaSize);
    return a;
}

Area snapshotArea()
{
    Area a;
    std::memcpy(a.data(), Snapshot().area, kAreaSize);
    return a;
}

// Runs the configuration code against two separate images. A test changes objects with write(),
// looks at the working copy through Snapshot(), and after Detach looks at the images and at the
// requests each answerer noted. The local image and the snapshot outlive a test, so SetUp and
// TearDown both put them in order.
class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        plcx::SetTargetPlc(false);
        previousEmulation_ = plcx::SetPlcEmulation(&places_);
        previousRoute_ = SetRoute(&places_);
        // Both images are blanked before Flush and the notes are cleared after it, so anything
        // Flush may read is blank and anything it may send does not count as a request of the
        // test.
        blankImage(plcimage::localImage());
        blankImage(controllerImage_);
        Flush();
        local_.seen.clear();
        controller_.seen.clear();
    }
    void TearDown() override
    {
        // The local image becomes the target again and the open transaction is dropped while
        // places_ still answers. The former route and emulation must be back before the fixture
        // goes, or the pointers to places_ would dangle.
        places_.plc = false;
        Flush();
        SetRoute(previousRoute_);
        plcx::SetPlcEmulation(previousEmulation_);
    }

    // Both images hold the same application, as after a download.
    void sameOnBoth(const std::function<void(Image&)>& build)
    {
        build(plcimage::localImage());
        build(controllerImage_);
    }
    void online() { places_.plc = true; }
    void clearSeen()
    {
        local_.seen.clear();
        controller_.seen.clear();
    }

    // y stands before the second value because few objects need it. Objects with two values
    // therefore pass a 0 for it, as in write(130, 2, 12, 0, 34).
    uint8_t write(int kind, int x, uint32_t value, int y = 0, uint32_t second = 0)
    {
        return WriteObject(rec(kind, x, y, 0, value, second));
    }
    // Both values start as 0xDEADBEEF, so a successful read that leaves one unset shows up as a
    // wrong number instead of a plausible 0. The second value is handed out only when asked for.
    uint32_t read(int kind, int x = 0, int y = 0, uint32_t* second = nullptr)
    {
        plcx::ReferenceRecord r = rec(kind, x, y, 0, 0xDEADBEEF, 0xDEADBEEF);
        EXPECT_EQ(ReadObject(r), 0) << "kind " << kind;
        if (second) *second = r.value[1];
        return r.value[0];
    }

    // The image, the answerers and places_ are declared in this order because each refers to the
    // ones before it; built first and destroyed last, they outlive what points to them.
    Image controllerImage_{};
    Answerer controller_{controllerImage_};
    Answerer local_{plcimage::localImage()};
    Places places_{controller_, local_};
    plcx::vqPlcEmulation* previousEmulation_ = nullptr;
    Route* previousRoute_ = nullptr;
};

// The default configuration as the area holds it, built field by field.
Area expectedDefaultArea()
{
    // Starts with all bytes 0, so only the others are set below. It is written out by offset on
    // purpose, without the record functions, so that an error in those cannot hide in the expected
    // value too.
    Area a{};
    a[0] = 152;
    a[4] = 0x3F, a[5] = 0xFF;  // word at 4, big-endian
    a[6] = 255;
    a[9] = 1;
    a[10] = a[11] = a[12] = 2;
    a[16] = 4;
    a[17] = 5;
    a[18] = a[19] = 1;
    a[24] = 3;
    a[26] = a[29] = 1;
    a[42] = a[43] = a[44] = a[45] = 0xFF;  // fast-counter words at 2 and 4
    a[186] = 0x01;                         // fast-counter flag set, pulse flag clear
    a[224] = 2;                            // pulse byte 4
    // One round for each timer: the preset word from 80 and a byte from 192. 9999 is 0x270F, high
    // byte first.
    for (int i = 0; i < 32; ++i) {
        a[80 + 2 * i] = 0x27, a[81 + 2 * i] = 0x0F;  // 9999
        a[192 + i] = 3;
    }
    for (int i = 0; i < 16; ++i) a[144 + 2 * i] = 0x27, a[145 + 2 * i] = 0x0F;
    // Bits kept one per element: 32 timers fill bytes 180 to 183, 16 counters fill 184 and 185,
    // and the four drums take the low half of 187.
    a[180] = a[181] = a[182] = a[183] = 0xFF;
    a[184] = a[185] = 0xFF;
    a[187] = 0x0F;
    for (int d = 0; d < 4; ++d) {
        // Byte 272 + d belongs to drum d and byte 484 + d to register d. The high byte of the
        // register, at 480 + d, stays 0.
        a[272 + d] = 7;
        a[484 + d] = 16;
    }
    return a;
}

TEST_F(Config, DefaultConfigurationIsWrittenByteForByte)
{
    Image& image = plcimage::localImage();
    // Both ranges are filled with other values first, so that the zeros of the default must really
    // be written and cannot simply be left over from the blank image.
    std::memset(at(image, kTableAddress), 0xAA, 2 * kTableWords);
    std::memset(at(image, kAreaAddress), 0x55, kAreaSize);
    ASSERT_EQ(WriteDefaultConfiguration(), 0);

    EXPECT_EQ(areaOf(image), expectedDefaultArea());
    for (int i = 0; i < 2 * kTableWords; ++i) ASSERT_EQ(at(image, kTableAddress)[i], 0) << i;
    // The bytes around the area are not touched.
    EXPECT_EQ(*at(image, kAreaAddress + kAreaSize), 0);

    struct Write {
        uint16_t address;
        int length;
    };
    // The table comes first, 128 bytes in two writes of 64, and ends at 0xC5C4, where the area
    // begins. The area's 506 bytes go in four writes of 120 and a rest of 26.
    const Write plan[] = {{0xC544, 64},  {0xC584, 64},  {0xC5C4, 120}, {0xC63C, 120},
                          {0xC6B4, 120}, {0xC72C, 120}, {0xC7A4, 26}};
    ASSERT_EQ(local_.seen.size(), std::size(plan));
    for (size_t i = 0; i < std::size(plan); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(local_.seen[i].sub, 23);
        EXPECT_EQ(local_.seen[i].address, plan[i].address);
        EXPECT_EQ(local_.seen[i].length, plan[i].length);
    }
}

TEST_F(Config, DefaultConfigurationReadsBackThroughTheRecords)
{
    ASSERT_EQ(WriteDefaultConfiguration(), 0);
    // Fetches the area back from the image, so the values below have gone through both the write
    // and the read.
    ASSERT_EQ(Reload(), 0);
    EXPECT_EQ(read(12), 0u);
    for (int group : {13, 14, 15}) EXPECT_EQ(read(group), 2u) << group;  // all in the word at 4
    EXPECT_EQ(read(25), 0xFFFFu);
    EXPECT_EQ(read(26), 0xFFFFu);
    EXPECT_EQ(read(27), 1u);
    EXPECT_EQ(read(42), 2u);
    EXPECT_EQ(read(50, 31), 9999u);
    // Timer 31 has the last of the 32 bits: 31 / 8 is byte 3 and 31 % 8 is bit 7, so bit 7 of byte
    // 183.
    EXPECT_EQ(read(51, 31), 1u);
    EXPECT_EQ(read(52, 0), 3u);
    EXPECT_EQ(read(57, 15), 9999u);
    EXPECT_EQ(read(67, 3), 7u);
    EXPECT_EQ(read(68, 3), 1u);
    EXPECT_EQ(read(71, 2), 0u) << "a FIFO";
    EXPECT_EQ(read(72, 2), 16u) << "of 16 words";
}

// Every record read and written back unchanged leaves every byte of the area as it was.
void roundTrip()
{
    // The checks here end only this helper when they fail; the caller still goes on to compare the
    // area. Each record is written back before the next is read, so a write that disturbs another
    // record's bytes is carried on into that comparison.
    uint8_t a[kAppliSize], f[kFastCounterSize], p[kPulseSize];
    ASSERT_EQ(ReadAppliConf(a), 0u);
    ASSERT_EQ(WriteAppliConf(a), 0u);
    ASSERT_EQ(ReadFastCounterConf(f), 0u);
    ASSERT_EQ(WriteFastCounterConf(f), 0u);
    ASSERT_EQ(ReadPulseConf(p), 0u);
    ASSERT_EQ(WritePulseConf(p), 0u);
    for (unsigned i = 0; i < kTimers; ++i) {
        TimerConf t;
        ASSERT_EQ(ReadTimerConf(&t, i), 0u);
        ASSERT_EQ(WriteTimerConf(&t, i), 0u);
    }
    for (unsigned i = 0; i < kCounters; ++i) {
        CounterConf c;
        ASSERT_EQ(ReadCounterConf(&c, i), 0u);
        ASSERT_EQ(WriteCounterConf(&c, i), 0u);
    }
    for (unsigned i = 0; i < kDrums; ++i) {
        DrumConf d;
        ASSERT_EQ(ReadDrumConf(&d, i), 0u);
        ASSERT_EQ(WriteDrumConf(&d, i), 0u);
        uint16_t r;
        ASSERT_EQ(ReadRegisterConf(&r, i), 0u);
        ASSERT_EQ(WriteRegisterConf(&r, i), 0u);
    }
    for (unsigned i = 0; i < kExtensions; ++i) {
        ExtConf e;
        ASSERT_EQ(ReadExtConf(&e, i), 0u);
        ASSERT_EQ(WriteExtConf(&e, i), 0u);
    }
}

TEST_F(Config, RecordsRoundTripTheDefaultArea)
{
    ASSERT_EQ(WriteDefaultConfiguration(), 0);
    // Here the fast counter and the pulse output are off, and writing such a record resets it. The
    // area still stays the same because the default holds just the reset values: 0xFFFF in the
    // counter words, its flag at 1 and 2 in pulse byte 4.
    const Area before = snapshotArea();
    roundTrip();
    EXPECT_EQ(snapshotArea(), before);
}

TEST_F(Config, RecordsRoundTripAFilledArea)
{
    Area filled;
    // 73 is odd, so any 256 bytes in a row are all different and a byte that lands in a
    // neighbour's place shows. The pattern repeats after 256 bytes.
    for (int i = 0; i < kAreaSize; ++i) filled[i] = uint8_t(i * 73 + 29);
    // Settings that the checks accept: the counter and the pulse output on, selections that
    // claim nothing they use, a pulse loop its time base keeps.
    filled[13] = 0x20;  // position 5
    filled[15] = 0x08;  // position 3
    filled[32] = 0x81;  // fast-counter mode
    filled[46] = 0x07;  // fast-counter byte 17
    filled[66] = 0x02;  // pulse byte 6
    filled[67] = 0x03;  // pulse byte 7
    filled[224] = 5;    // pulse byte 4
    // Goes straight into the working copy: the record functions need no open transaction, unlike
    // WriteObject.
    std::memcpy(Snapshot().area, filled.data(), kAreaSize);
    roundTrip();
    EXPECT_EQ(snapshotArea(), filled);
}

TEST_F(Config, RecordFieldsLieWhereTheAreaKeepsThem)
{
    Area filled;
    for (int i = 0; i < kAreaSize; ++i) filled[i] = uint8_t(i * 37 + 5);
    std::memcpy(Snapshot().area, filled.data(), kAreaSize);
    // Reads a word the way the area stores it, high byte first. The byte records hold the same
    // word low byte first, which is why the checks below shift the second byte.
    auto word = [&](int i) { return uint16_t(filled[i] << 8 | filled[i + 1]); };
    auto bit = [&](int i, int b) { return uint8_t((filled[i] >> b) & 1); };

    uint8_t a[kAppliSize];
    ReadAppliConf(a);
    EXPECT_EQ(a[0], filled[0]);
    // With this filling, bytes 2 and 3 of the area are 0x4F and 0x74. The word is 0x4F74, and the
    // record holds 0x74 and then 0x4F.
    EXPECT_EQ(a[2] | a[3] << 8, word(2));
    EXPECT_EQ(a[4] | a[5] << 8, word(4));
    EXPECT_EQ(a[31], filled[31]);

    uint8_t f[kFastCounterSize];
    ReadFastCounterConf(f);
    // The record is gathered from scattered places: words at 176, 42 and 44, a bit of 186, then
    // bytes 7 to 16 from 32 to 41 and bytes 17 to 31 from 46 to 60. A record byte n thus lies at
    // 25 + n in the first run and at 29 + n in the second.
    EXPECT_EQ(f[0] | f[1] << 8, word(176));
    EXPECT_EQ(f[2] | f[3] << 8, word(42));
    EXPECT_EQ(f[4] | f[5] << 8, word(44));
    EXPECT_EQ(f[6], bit(186, 0));
    EXPECT_EQ(f[7], filled[32]);
    EXPECT_EQ(f[16], filled[41]);
    EXPECT_EQ(f[17], filled[46]);
    EXPECT_EQ(f[31], filled[60]);
    EXPECT_EQ(f[32] | f[33] << 8, word(61));
    EXPECT_EQ(f[34], filled[63]);

    uint8_t p[kPulseSize];
    ReadPulseConf(p);
    // Likewise in pieces: words at 178 and 64, byte 224, bit 1 of 186, which it shares with the
    // fast counter's flag in bit 0, and bytes 6 to 19 from 66 to 79, that is at 60 + n.
    EXPECT_EQ(p[0] | p[1] << 8, word(178));
    EXPECT_EQ(p[2] | p[3] << 8, word(64));
    EXPECT_EQ(p[4], filled[224]);
    EXPECT_EQ(p[5], bit(186, 1));
    EXPECT_EQ(p[6], filled[66]);
    EXPECT_EQ(p[19], filled[79]);

    // The first timer, the last, and one whose bit is outside the first byte. Timer 9 has its
    // preset at 98, bit 1 of byte 181, and its two bytes at 201 and 249.
    for (unsigned i : {0u, 9u, 31u}) {
        SCOPED_TRACE(i);
        TimerConf t;
        ASSERT_EQ(ReadTimerConf(&t, i), 0u);
        EXPECT_EQ(t.preset, word(80 + 2 * int(i)));
        EXPECT_EQ(t.bit, bit(180 + int(i) / 8, int(i) % 8));
        EXPECT_EQ(t.first, filled[192 + i]);
        EXPECT_EQ(t.second, filled[240 + i]);
    }
    TimerConf t;
    EXPECT_EQ(ReadTimerConf(&t, 32), 52u);
    for (unsigned i : {0u, 11u, 15u}) {
        CounterConf c;
        ASSERT_EQ(ReadCounterConf(&c, i), 0u);
        EXPECT_EQ(c.preset, word(144 + 2 * int(i)));
        EXPECT_EQ(c.bit, bit(184 + int(i) / 8, int(i) % 8));
    }
    for (unsigned d : {0u, 3u}) {
        SCOPED_TRACE(d);
        DrumConf r;
        ASSERT_EQ(ReadDrumConf(&r, d), 0u);
        // Each drum has eight words in a block of 16 bytes from 288 and sixteen in a block of 32
        // bytes from 352. For drum 3 the last word lies at 352 + 96 + 30 = 478, right before the
        // registers at 480.
        EXPECT_EQ(r.words8[0], word(288 + 16 * int(d)));
        EXPECT_EQ(r.words8[7], word(288 + 16 * int(d) + 14));
        EXPECT_EQ(r.words16[15], word(352 + 32 * int(d) + 30));
        // The low byte takes only the three lowest bits of the area byte; the high byte carries
        // the drum's bit from 187.
        EXPECT_EQ(r.stepsAndBit & 0xFF, filled[272 + d] & 7);
        EXPECT_EQ(r.stepsAndBit >> 8, bit(187, int(d)));
        uint16_t reg;
        ASSERT_EQ(ReadRegisterConf(&reg, d), 0u);
        EXPECT_EQ(reg, filled[480 + d] << 8 | filled[484 + d]);
    }
    ExtConf e;
    ASSERT_EQ(ReadExtConf(&e, 2), 0u);
    // Six bytes for each extension from 488, so the third one, index 2, starts at 488 + 12 = 500.
    EXPECT_EQ(e.byte0, filled[500]);
    EXPECT_EQ(e.byte1, filled[501]);
    EXPECT_EQ(e.word2, word(502));
    EXPECT_EQ(e.word4, word(504));
}

TEST_F(Config, IndexBeyondATableIsRefusedAndChangesNothing)
{
    const Area before = snapshotArea();
    TimerConf t;
    CounterConf c;
    DrumConf d;
    ExtConf e;
    uint16_t r = 0x1234;
    // Each index is the first one past its table: 32 timers, 16 counters, 4 drums and registers, 3
    // extensions. The answer is 52 both for reading and for writing.
    EXPECT_EQ(WriteTimerConf(&t, 32), 52u);
    EXPECT_EQ(WriteCounterConf(&c, 16), 52u);
    EXPECT_EQ(WriteDrumConf(&d, 4), 52u);
    EXPECT_EQ(WriteRegisterConf(&r, 4), 52u);
    EXPECT_EQ(WriteExtConf(&e, 3), 52u);
    EXPECT_EQ(ReadCounterConf(&c, 16), 52u);
    EXPECT_EQ(ReadDrumConf(&d, 4), 52u);
    EXPECT_EQ(ReadRegisterConf(&r, 4), 52u);
    EXPECT_EQ(ReadExtConf(&e, 3), 52u);
    EXPECT_EQ(snapshotArea(), before);
}

TEST_F(Config, RegisterBytesGoHighThenLow)
{
    const uint16_t value = 0x1234;
    ASSERT_EQ(WriteRegisterConf(&value, 2), 0u);
    EXPECT_EQ(Snapshot().area[482], 0x12);
    EXPECT_EQ(Snapshot().area[486], 0x34);
}

TEST_F(Config, BitFieldsKeepTheirNeighbours)
{
    // The bits around each field are set to 1 and the field itself to 0, so a write that stores
    // the whole byte would wipe them.
    Snapshot().area[274] = 0xF8;
    Snapshot().area[187] = 0xF0;
    Snapshot().area[186] = 0xFC;
    DrumConf d;
    // Five in the low byte and the drum's bit in the high one. For drum 2, 0xF8 becomes 0xFD in
    // byte 274, and bit 2 turns 0xF0 into 0xF4 in byte 187.
    d.stepsAndBit = 0x0105;
    ASSERT_EQ(WriteDrumConf(&d, 2), 0u);
    EXPECT_EQ(Snapshot().area[274], 0xFD);
    EXPECT_EQ(Snapshot().area[187], 0xF4);
    uint8_t f[kFastCounterSize] = {};
    ASSERT_EQ(WriteFastCounterConf(f), 0u);  // reset: flag 1
    EXPECT_EQ(Snapshot().area[186], 0xFD);
}

TEST(ConfigTables, Translations)
{
    // From -11 to -17 the result is 46 minus the input, which gives 57 to 63, the codes that
    // refused settings return further down. Numbers with no entry of their own, such as 2, -5 or
    // -18, give 51.
    const std::pair<int, int> config[] = {{1, 0},    {3, 50},   {-1, 53},  {-2, 54},  {-3, 55},  {-4, 56},
                                          {-11, 57}, {-12, 58}, {-13, 59}, {-14, 60}, {-15, 61}, {-16, 62},
                                          {-17, 63}, {0, 51},   {2, 51},   {-5, 51},  {-10, 51}, {-18, 51}};
    for (const auto& [in, out] : config) EXPECT_EQ(TranslateConfig(in), out) << in;
    // Turns the reason in a refusal into the result the caller sees. The tests below rely on it:
    // reason 8 comes out as 37, 10 as 38 and 11 as 30. 0 and 1 are both success.
    const std::pair<int, int> area[] = {{0, 0},   {1, 0},   {3, 50},   {8, 37},   {10, 38},  {11, 30}, {80, 81},
                                        {82, 82}, {83, 80}, {253, 80}, {100, 83}, {103, 84}, {2, 51},  {255, 51}};
    for (const auto& [in, out] : area) EXPECT_EQ(TranslateArea(uint8_t(in)), out) << in;
}

// Objects of the configuration area: where each lands, and that it reads back.
TEST_F(Config, AreaObjectsLandInTheirBytes)
{
    ASSERT_EQ(Attach(), 0);
    // The fast counter and the pulse output keep their fields only while they are on.
    ASSERT_EQ(write(28, 0, 0x01), 0);
    // The time base must be 5 or 6 for a pulse loop to hold, so it is set ahead of the cases. Kind
    // 98 later writes 6 into the same byte, 224.
    ASSERT_EQ(write(44, 0, 1), 0);
    ASSERT_EQ(write(42, 0, 5), 0);
    struct Case {
        int kind, x, y;
        uint32_t value;
        int offset;
        std::vector<uint8_t> bytes;  // expected at the offset (a bit case gives the whole byte)
    };
    // Most values are stored as given, words high byte first: 1234 for timer 31 is 0x04, 0xD2 at
    // 80 + 62. Kinds 120 and 121 store a code instead, 8 and 6 for the value 1, and still read
    // back as 1. The extensions of kinds 153 to 156 count from 1, so extension 3 has its second
    // byte at 488 + 12 + 1 = 501.
    const Case cases[] = {
        {12, 0, 0, 100, 1, {100}},
        {122, 0, 0, 0x11, 7, {0x11}},
        {127, 0, 0, 0x16, 12, {0x16}},
        {140, 0, 0, 0x21, 18, {0x21}},
        {152, 0, 0, 0x2E, 30, {0x2E}},
        {24, 0, 0, 0x1234, 176, {0x12, 0x34}},
        {25, 0, 0, 0x5678, 42, {0x56, 0x78}},
        {26, 0, 0, 0x9ABC, 44, {0x9A, 0xBC}},
        {29, 0, 0, 2, 46, {2}},
        {32, 0, 0, 9, 49, {9}},
        {120, 0, 0, 1, 34, {8}},
        {121, 0, 0, 1, 37, {6}},
        {40, 0, 0, 0x0102, 178, {0x01, 0x02}},
        {97, 0, 0, 0x0304, 64, {0x03, 0x04}},
        {98, 0, 0, 6, 224, {6}},
        {45, 0, 0, 2, 67, {2}},
        {95, 0, 0, 2, 66, {2}},
        {50, 31, 0, 1234, 142, {0x04, 0xD2}},
        {52, 5, 0, 4, 197, {4}},
        {53, 5, 0, 2, 245, {2}},
        {51, 9, 0, 1, 181, {0x02}},
        {57, 15, 0, 0x0BB8, 174, {0x0B, 0xB8}},
        {58, 12, 0, 1, 185, {0x10}},
        {64, 3, 7, 0xBEEF, 350, {0xBE, 0xEF}},
        {65, 1, 15, 0xCAFE, 414, {0xCA, 0xFE}},
        {67, 2, 0, 5, 274, {5}},
        {68, 2, 0, 1, 187, {0x04}},
        {71, 1, 0, 0x01, 481, {0x01}},
        {72, 1, 0, 0x12, 485, {0x12}},
        {153, 1, 0, 0x77, 488, {0x77}},
        {154, 3, 0, 0x66, 501, {0x66}},
        {155, 2, 0, 0xA1B2, 496, {0xA1, 0xB2}},
        {156, 3, 0, 0xC3D4, 504, {0xC3, 0xD4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(write(c.kind, c.x, c.value, c.y), 0);
        for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(Snapshot().area[c.offset + i], c.bytes[i]) << i;
        EXPECT_EQ(read(c.kind, c.x, c.y), c.value);
    }
    // What a later case wrote did not overwrite an earlier one.
    EXPECT_EQ(read(24), 0x1234u);
    EXPECT_EQ(read(50, 31), 1234u);
    EXPECT_EQ(read(98), 6u);
    // The drum rewritten unchanged is as it was.
    const Area before = snapshotArea();
    ASSERT_EQ(write(66, 3, 0), 0);
    EXPECT_EQ(snapshotArea(), before);
}

TEST_F(Config, InputGroupsAreBitsOfTwoWords)
{
    // Group 1 starts as 1 (its bits in the word at 2), group 2 as 2.
    uint8_t* a = at(plcimage::localImage(), kAreaAddress);
    // The word at 2 is 0x00F0, the bits of kind 14, and the word at 4 is 0x3F00, those of kind 15.
    // Kind 13 has its bits, 0x000F, in neither word and reads 0.
    a[2] = 0x00, a[3] = 0xF0;
    a[4] = 0x3F, a[5] = 0x00;
    ASSERT_EQ(Attach(), 0);
    EXPECT_EQ(read(13), 0u);
    EXPECT_EQ(read(14), 1u);
    EXPECT_EQ(read(15), 2u);

    // Changing a group clears its bits in one word and sets them in the other, without touching
    // the other groups: 0x00F0 leaves the word at 2, and 0x3F00 at 4 becomes 0x3FF0.
    ASSERT_EQ(write(14, 0, 2), 0);
    EXPECT_EQ(Snapshot().area[2] << 8 | Snapshot().area[3], 0x0000);
    EXPECT_EQ(Snapshot().area[4] << 8 | Snapshot().area[5], 0x3FF0);
    EXPECT_EQ(read(14), 2u);
    ASSERT_EQ(write(13, 0, 1), 0);
    EXPECT_EQ(Snapshot().area[2] << 8 | Snapshot().area[3], 0x000F);
    EXPECT_EQ(read(13), 1u);
    ASSERT_EQ(write(15, 0, 0), 0);
    EXPECT_EQ(Snapshot().area[4] << 8 | Snapshot().area[5], 0x00F0);
    EXPECT_EQ(read(15), 0u);
    // A group that reads 1 wins over its bits in the word at 4.
    Snapshot().area[5] |= 0x0F;
    EXPECT_EQ(read(13), 1u);
}

TEST_F(Config, SelectionsAreOnePositionOrASet)
{
    ASSERT_EQ(Attach(), 0);
    // The object counts positions from 1 and the byte holds one bit: 6 is position 5, stored as 1
    // << 5 = 0x20. 0 selects nothing, and 7 is past the six positions and gives 75. Kind 17 works
    // alike with four.
    ASSERT_EQ(write(16, 0, 6), 0);
    EXPECT_EQ(Snapshot().area[13], 0x20);
    EXPECT_EQ(read(16), 6u);
    ASSERT_EQ(write(17, 0, 4), 0);
    EXPECT_EQ(Snapshot().area[15], 0x08);
    EXPECT_EQ(read(17), 4u);
    // Kinds from 18 on are single bits of one byte, so several can be on at once: 18 is bit 0 and
    // 21 is bit 3, together 0x09. Clearing one leaves the other.
    ASSERT_EQ(write(18, 0, 1), 0);
    ASSERT_EQ(write(21, 0, 1), 0);
    EXPECT_EQ(Snapshot().area[14], 0x09);
    EXPECT_EQ(read(21), 1u);
    EXPECT_EQ(read(19), 0u);
    ASSERT_EQ(write(18, 0, 0), 0);
    EXPECT_EQ(Snapshot().area[14], 0x08);
    ASSERT_EQ(write(16, 0, 0), 0);
    EXPECT_EQ(Snapshot().area[13], 0);
    EXPECT_EQ(read(16), 0u);
    EXPECT_EQ(write(16, 0, 7), 75);
    EXPECT_EQ(write(17, 0, 5), 75);
}

TEST_F(Config, CycleTimeRange)
{
    ASSERT_EQ(Attach(), 0);
    // 0 and 2 to 150 are taken, 1 and 151 are not. 0x10002 would pass as 2 if the value were cut
    // to 16 bits before the check.
    const std::pair<uint32_t, uint8_t> cases[] = {{0, 0}, {1, 75}, {2, 0}, {150, 0}, {151, 75}, {0x10002, 75}};
    for (const auto& [value, code] : cases) {
        SCOPED_TRACE(value);
        const uint8_t before = Snapshot().area[1];
        EXPECT_EQ(write(12, 0, value), code);
        EXPECT_EQ(Snapshot().area[1], code ? before : uint8_t(value));
    }
}

TEST_F(Config, FastCounterModeSetsItsCompanions)
{
    ASSERT_EQ(Attach(), 0);
    for (uint32_t mode : {0x40u, 0x42u}) {
        ASSERT_EQ(write(28, 0, mode), 0);
        EXPECT_EQ(Snapshot().area[32 + 4], 4) << mode;  // byte 11
        EXPECT_EQ(Snapshot().area[32 + 1], 2) << mode;  // byte 8
    }
    // The modes before left 4 and 2 in these bytes, so the zeros show that mode 0x41 clears them
    // and does not merely leave them alone.
    ASSERT_EQ(write(28, 0, 0x41), 0);
    EXPECT_EQ(Snapshot().area[36], 0);
    EXPECT_EQ(Snapshot().area[33], 0);
    EXPECT_EQ(read(28), 0x41u);
}

TEST_F(Config, RecordsWithoutTheirModeAreReset)
{
    uint8_t* area = at(plcimage::localImage(), kAreaAddress);
    // Written into the image before Attach, so that the snapshot starts with both records on and
    // with contents that differ from their reset values.
    for (int i = 32; i < 80; ++i) area[i] = uint8_t(0xA0 + i % 16);  // fast-counter and pulse bytes
    for (int i = 176; i < 180; ++i) area[i] = 0x5A;
    area[186] = 0x03;
    area[224] = 5;
    ASSERT_EQ(Attach(), 0);
    uint8_t pulseBefore[kPulseSize];
    ASSERT_EQ(ReadPulseConf(pulseBefore), 0u);

    ASSERT_EQ(write(28, 0, 0), 0);
    uint8_t f[kFastCounterSize];
    ASSERT_EQ(ReadFastCounterConf(f), 0u);
    uint8_t reset[kFastCounterSize] = {};
    // What a fast counter that is off holds: its two words at 0xFFFF, its flag at 1 and all else
    // 0.
    reset[2] = reset[3] = reset[4] = reset[5] = 0xFF;
    reset[6] = 1;
    EXPECT_EQ(std::memcmp(f, reset, sizeof f), 0);

    ASSERT_EQ(write(44, 0, 0), 0);
    uint8_t p[kPulseSize];
    ASSERT_EQ(ReadPulseConf(p), 0u);
    for (int i = 0; i < kPulseSize; ++i) {
        // Turning the pulse output off resets only bytes 0 to 10, with 2 in byte 4. Bytes 11 to 19
        // keep their contents; byte 11, for example, lies at 71 in the area and stays 0xA7.
        const uint8_t expected = i == 4 ? 2 : i <= 10 ? 0 : pulseBefore[i];
        EXPECT_EQ(p[i], expected) << i;
    }
    // Fields written while a record is off do not stay.
    ASSERT_EQ(write(24, 0, 500), 0);
    // The write above answered 0 although the value was dropped, so success does not prove that a
    // field was kept. The mode has to be on before its fields are set.
    EXPECT_EQ(read(24), 0u);
    ASSERT_EQ(write(40, 0, 300), 0);
    EXPECT_EQ(read(40), 0u);
}

TEST_F(Config, PulseLoopNeedsItsTimeBase)
{
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(44, 0, 1), 0);
    ASSERT_EQ(write(40, 0, 300), 0);
    ASSERT_EQ(write(42, 0, 5), 0);
    ASSERT_EQ(write(45, 0, 1), 0);
    EXPECT_EQ(read(45), 1u);
    ASSERT_EQ(write(42, 0, 6), 0);
    EXPECT_EQ(read(45), 1u);
    // Only 5 and 6 keep the loop. Any value written here that does not, such as 3, switches it off
    // as a side effect, while the other pulse fields, like the 300 in kind 40, stay.
    ASSERT_EQ(write(42, 0, 3), 0);
    EXPECT_EQ(read(45), 0u);
    EXPECT_EQ(read(40), 300u);
    // Without its time base the loop cannot be set at all.
    ASSERT_EQ(write(45, 0, 1), 0);
    EXPECT_EQ(read(45), 0u);
}

// Settings that would claim one input twice: the write is refused and the area keeps what it
// held.
TEST_F(Config, ConflictingSettingsAreRefused)
{
    struct Write {
        int kind;
        uint32_t value;
    };
    struct Case {
        const char* name;
        std::vector<Write> before;
        Write refused;
        uint8_t code;
    };
    // Each case prepares settings that are accepted and then one that collides. {18, 1} puts
    // position 0 into the set, so {16, 1}, which selects position 0, is refused with 57; the other
    // way round the same pair gives 62. The code therefore depends on which setting is written
    // last.
    const Case cases[] = {
        {"selection in the set", {{18, 1}}, {16, 1}, 57},
        {"position 0 used by the fast counter", {{28, 1}}, {16, 1}, 58},
        {"position 0 used by the pulse loop", {{44, 2}, {42, 5}, {45, 1}}, {16, 1}, 59},
        {"position 2 used by the counter mode", {{28, 0x02}}, {16, 3}, 61},
        {"position 1 used by the counter's byte 9", {{28, 0x01}, {120, 1}}, {16, 2}, 58},
        {"position 3 used by the counter's byte 11", {{28, 0x40}}, {16, 4}, 58},
        {"position 4 used by the counter's byte 12", {{28, 0x01}, {121, 1}}, {16, 5}, 58},
        {"set takes the selected position", {{16, 1}}, {18, 1}, 62},
        {"output 0 while the pulse runs", {{44, 1}}, {17, 1}, 59},
        {"output 1 on the counter's input", {{28, 1}, {29, 1}}, {17, 2}, 60},
        {"output 2 on the counter's input", {{28, 1}, {29, 1}}, {17, 3}, 60},
        {"counter on the selected position", {{16, 1}}, {28, 1}, 62},
        {"counter while the pulse loops", {{44, 1}, {42, 6}, {45, 1}}, {28, 1}, 59},
        {"counter input under an output", {{28, 1}, {17, 2}}, {29, 1}, 63},
        {"pulse on output 0", {{17, 1}}, {44, 1}, 63},
        {"pulse loop beside the counter", {{28, 1}, {44, 1}, {42, 5}}, {45, 1}, 61},
        {"pulse loop on the selected position", {{16, 1}, {44, 1}, {42, 6}}, {45, 1}, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves its transaction open, and Attach would then answer 65.
        Flush();
        ASSERT_EQ(WriteDefaultConfiguration(), 0);
        ASSERT_EQ(Reload(), 0);
        ASSERT_EQ(Attach(), 0);
        for (const Write& w : c.before) ASSERT_EQ(write(w.kind, 0, w.value), 0) << w.kind;
        // Taken after the preparing writes, so the comparison covers the refused write alone.
        const Area before = snapshotArea();
        EXPECT_EQ(write(c.refused.kind, 0, c.refused.value), c.code);
        EXPECT_EQ(snapshotArea(), before);
    }
}

TEST_F(Config, SettingsThatClaimNothingTwiceAreTaken)
{
    ASSERT_EQ(WriteDefaultConfiguration(), 0);
    ASSERT_EQ(Reload(), 0);
    ASSERT_EQ(Attach(), 0);
    EXPECT_EQ(write(16, 0, 6), 0);  // position 5 is nobody's
    EXPECT_EQ(write(28, 0, 0x01), 0);
    // The fast counter uses position 0 by now, and selecting it with kind 16 would give 58. The
    // set may still take it; what it must not take is the selected position.
    EXPECT_EQ(write(18, 0, 1), 0);  // position 0 into the set: byte 13 selects 5
    EXPECT_EQ(write(17, 0, 4), 0);  // output 3
    EXPECT_EQ(write(29, 0, 1), 0);  // input 1 while no output 1 or 2 is chosen
    EXPECT_EQ(write(44, 0, 1), 0);  // pulse on: output 0 is not chosen
    EXPECT_EQ(write(16, 0, 6), 0);  // unchanged selection is not checked again
}

TEST_F(Config, IdentificationObjectsAndTheirOffsets)
{
    ASSERT_EQ(Attach(), 0);
    // Texts are packed four characters to a value, the first in the lowest byte, so they come out
    // in reading order in the block.
    const uint32_t pw0 = 'S' | 'E' << 8 | 'C' << 16 | 'R' << 24, pw1 = 'E' | 'T' << 8 | '1' << 16 | '2' << 24;
    ASSERT_EQ(write(0, 0, pw0, 0, pw1), 0);
    ASSERT_EQ(write(1, 0, 0x44434241, 0, 0x48474645), 0);
    ASSERT_EQ(write(2, 0, 0x21), 0);
    ASSERT_EQ(write(3, 0, 0x22), 0);
    // The first identification byte past the gap: the block's bytes 25 to 28 are not part of the
    // settings, and this one comes from byte 25 of the 46 and lands at 29.
    ASSERT_EQ(write(4, 0, 0x1234), 0);
    ASSERT_EQ(write(5, 0, 0x29), 0);
    ASSERT_EQ(write(6, 0, 0x30), 0);
    ASSERT_EQ(write(7, 0, 0x34353637, 0, 0x38), 0);
    ASSERT_EQ(write(8, 0, 0x31), 0);
    ASSERT_EQ(write(9, 0, 0x32), 0);
    ASSERT_EQ(write(11, 0, 0x33), 0);
    uint32_t second = 0;
    EXPECT_EQ(read(0, 0, 0, &second), pw0);
    EXPECT_EQ(second, pw1);
    EXPECT_EQ(read(7, 0, 0, &second), 0x34353637u);
    EXPECT_EQ(second, 0x38u);
    EXPECT_EQ(read(4), 0x1234u);
    // The identification reaches the block only now, in a single write of all 46 bytes.
    ASSERT_EQ(Detach(), 0);

    const uint8_t* block = plcimage::localImage().data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 5), 8), "SECRET12");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 13), 8), "ABCDEFGH");
    const std::pair<int, uint8_t> bytes[] = {{21, 0x21}, {22, 0x22}, {23, 0x34}, {24, 0x12}, {29, 0x29}, {30, 0x30},
                                             {31, 0x31}, {32, 0x32}, {33, 0x33}, {34, 0x37}, {37, 0x34}, {38, 0x38}};
    for (const auto& [offset, value] : bytes) EXPECT_EQ(block[offset], value) << offset;
    EXPECT_EQ(block[0], 1);  // the rest of the block went back as it was read
    EXPECT_EQ(plcimage::getBE16(block + 56), 0xFB80);
    EXPECT_EQ(plcimage::getBE16(block + 60), kRecordsTop);
}

TEST_F(Config, IdentificationSettingsTakeTheWriteLayout)
{
    uint8_t* block = plcimage::localImage().data();
    // Each byte names its own offset, so a setting shows directly where it was read from: 0x80 +
    // 29 at s[25] means byte 29 of the block.
    for (int i = 0; i < 50; ++i) block[i] = uint8_t(0x80 + i);
    ASSERT_EQ(Reload(), 0);
    const uint8_t* s = Snapshot().ident;
    EXPECT_EQ(s[0], 0x80);
    EXPECT_EQ(s[2], 0x83);  // the word at 2, low byte first
    EXPECT_EQ(s[3], 0x82);
    EXPECT_EQ(s[24], 0x80 + 24);
    EXPECT_EQ(s[25], 0x80 + 29);
    EXPECT_EQ(s[39], 0x80 + 43);
    for (int k = 0; k < 3; ++k) {
        // The words at 44, 46 and 48 are turned to low byte first, the reverse of what the
        // identification write does. If only one direction did it, each save would swap them
        // again.
        EXPECT_EQ(s[40 + 2 * k], 0x80 + 45 + 2 * k) << k;
        EXPECT_EQ(s[41 + 2 * k], 0x80 + 44 + 2 * k) << k;
    }
}

TEST_F(Config, KindsOutsideTheConfigurationOrBeyondTheirTables)
{
    ASSERT_EQ(Attach(), 0);
    struct Case {
        int kind, x, y;
        uint8_t code;
    };
    // 64 means that the kind is not part of the configuration, 52 that the kind is known but its
    // index is not. Extension 0 is refused because those kinds count from 1, although the record
    // functions count from 0.
    const Case cases[] = {
        {90, 0, 0, 64},   {54, 0, 0, 64},   {999, 0, 0, 64}, {-1, 0, 0, 64},  {50, 32, 0, 52},
        {50, -1, 0, 52},  {57, 16, 0, 52},  {64, 4, 0, 52},  {64, 0, 8, 52},  {65, 0, 16, 52},
        {65, 0, -1, 52},  {66, 4, 0, 52},   {71, 4, 0, 52},  {89, 64, 0, 52}, {89, -1, 0, 52},
        {128, 16, 0, 52}, {130, -1, 0, 52}, {153, 0, 0, 52}, {156, 4, 0, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.x << " " << c.y);
        const Area before = snapshotArea();
        plcx::ReferenceRecord r = rec(c.kind, c.x, c.y);
        // Both directions must give the same code. A transaction is open, so the write cannot be
        // turned away with 66 before the index is looked at.
        EXPECT_EQ(ReadObject(r), c.code);
        EXPECT_EQ(WriteObject(rec(c.kind, c.x, c.y, 0, 1)), c.code);
        EXPECT_EQ(snapshotArea(), before);
    }
    EXPECT_TRUE(IsConfigKind(89));
    EXPECT_TRUE(IsConfigKind(128));
    EXPECT_TRUE(IsConfigKind(0));
    EXPECT_TRUE(IsConfigKind(156));
    EXPECT_FALSE(IsConfigKind(54));
    EXPECT_FALSE(IsConfigKind(999));
}

TEST_F(Config, WritingNeedsATransaction)
{
    // One object from each of the four parts: area, identification, table and scheduler blocks.
    EXPECT_EQ(write(50, 0, 1), 66);
    EXPECT_EQ(write(0, 0, 1), 66);
    EXPECT_EQ(write(89, 0, 1), 66);
    EXPECT_EQ(write(129, 0, 1), 66);
    // Reading does not.
    EXPECT_EQ(read(50, 0), 0u);
    EXPECT_EQ(Detach(), 66);
    ASSERT_EQ(Attach(), 0);
    EXPECT_EQ(Attach(), 65);
}

TEST_F(Config, AttachReadsTheLocalImage)
{
    Image& image = plcimage::localImage();
    plcimage::putBE16(at(image, kTableAddress + 2 * 63), 0xBEEF);
    plcimage::putBE16(at(image, kAreaAddress + 80), 4321);
    addRecord(image, 4, 0x11);
    ASSERT_EQ(Attach(), 0);
    EXPECT_EQ(read(89, 63), 0xBEEFu);
    EXPECT_EQ(read(50, 0), 4321u);
    EXPECT_EQ(read(128, 4), 1u);
    EXPECT_EQ(read(128, 5), 0u);
    EXPECT_EQ(local_.count(0x90, 23), 0);
    // The area in five reads, the table in two, and every block asked for.
    std::vector<std::pair<uint16_t, int>> reads;
    for (const auto& s : local_.seen)
        if (s.sub == 22) reads.push_back({s.address, s.length});
    // The area is read first, then the identification and last the table. The failure tests below
    // depend on this order.
    const std::vector<std::pair<uint16_t, int>> expected = {{0xC5C4, 120}, {0xC63C, 120}, {0xC6B4, 120}, {0xC72C, 120},
                                                            {0xC7A4, 26},  {0xC000, 64},  {0xC544, 64},  {0xC584, 64}};
    EXPECT_EQ(reads, expected);
    // All sixteen are requested although only block 4 exists. The refusals for the other fifteen
    // count as blocks that do not exist and do not make Attach fail.
    EXPECT_EQ(local_.count(0x90, 16), kSchedulerBlocks);
}

TEST_F(Config, ReloadKeepsTheSnapshotWhenAReadFails)
{
    ASSERT_EQ(WriteDefaultConfiguration(), 0);
    ASSERT_EQ(Reload(), 0);
    const Area before = snapshotArea();
    std::memset(at(plcimage::localImage(), kAreaAddress), 0x77, kAreaSize);
    // Refuses the first read of the table, when the area has already arrived in full. The snapshot
    // must still show the old area and not the 0x77 bytes, so new data may be taken over only once
    // everything has been read.
    local_.refuse = [](const Answerer::Seen& s) -> uint8_t { return s.sub == 22 && s.address == 0xC544 ? 10 : 0; };
    EXPECT_EQ(Attach(), 38);
    EXPECT_FALSE(Snapshot().open);
    EXPECT_EQ(snapshotArea(), before);
    // Now the third part of the area itself fails, after two parts have come in.
    local_.refuse = [](const Answerer::Seen& s) -> uint8_t { return s.sub == 22 && s.address == 0xC6B4 ? 8 : 0; };
    EXPECT_EQ(Attach(), 37);
    EXPECT_EQ(snapshotArea(), before);
}

TEST_F(Config, NothingIsWrittenBeforeDetachAndOnlyWhatChanged)
{
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(50, 3, 777), 0);
    ASSERT_EQ(write(50, 4, 778), 0);
    EXPECT_TRUE(local_.writes().empty());
    EXPECT_EQ(plcimage::getBE16(at(plcimage::localImage(), kAreaAddress + 86)), 0);
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    const auto w = local_.writes();
    // Two changed words are enough to send all 506 bytes of the area again; changes are tracked
    // for each part as a whole and not for single bytes.
    ASSERT_EQ(w.size(), 5u);  // the area alone; no identification, table, blocks or INIT
    for (const auto& s : w) EXPECT_EQ(s.sub, 23);
    EXPECT_EQ(plcimage::getBE16(at(plcimage::localImage(), kAreaAddress + 86)), 777);
    EXPECT_EQ(plcimage::getBE16(at(plcimage::localImage(), kAreaAddress + 88)), 778);
    EXPECT_FALSE(Snapshot().open);
    EXPECT_TRUE(controller_.seen.empty());

    // A transaction without changes writes nothing.
    ASSERT_EQ(Attach(), 0);
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    EXPECT_TRUE(local_.writes().empty());
}

TEST_F(Config, TableWordsAreWrittenOneByOne)
{
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(89, 63, 0xBEEF), 0);
    ASSERT_EQ(write(89, 0, 0x0102), 0);
    EXPECT_EQ(read(89, 63), 0xBEEFu);
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    const auto w = local_.writes();
    // Two changed words cause all 64 to be written, in rising order and in two-byte requests.
    ASSERT_EQ(w.size(), size_t(kTableWords));
    for (int i = 0; i < kTableWords; ++i) {
        EXPECT_EQ(w[i].address, kTableAddress + 2 * i);
        EXPECT_EQ(w[i].length, 2);
    }
    EXPECT_EQ(plcimage::getBE16(at(plcimage::localImage(), kTableAddress + 126)), 0xBEEF);
    EXPECT_EQ(plcimage::getBE16(at(plcimage::localImage(), kTableAddress)), 0x0102);
}

TEST_F(Config, FlushDropsTheChanges)
{
    ASSERT_EQ(Attach(), 0);
    // One change in each of the four parts, so that Flush has to undo all of them.
    ASSERT_EQ(write(50, 0, 1), 0);
    ASSERT_EQ(write(0, 0, 0x41414141), 0);
    ASSERT_EQ(write(89, 1, 5), 0);
    ASSERT_EQ(write(128, 2, 1), 0);
    Flush();
    EXPECT_FALSE(Snapshot().open);
    EXPECT_TRUE(local_.writes().empty());
    EXPECT_EQ(read(50, 0), 0u);
    EXPECT_EQ(read(0), 0u);
    EXPECT_EQ(read(89, 1), 0u);
    EXPECT_EQ(read(128, 2), 0u);
    ASSERT_EQ(Attach(), 0);
    clearSeen();
    // A second transaction finds nothing to write, so Flush has dropped the marks that something
    // changed as well as the values.
    ASSERT_EQ(Detach(), 0);
    EXPECT_TRUE(local_.writes().empty());
}

TEST_F(Config, OnlineIdentificationGoesToBothAndNeedsNoInit)
{
    online();
    ASSERT_EQ(Attach(), 0);
    EXPECT_EQ(controller_.count(0x90, 22), 1);  // the probe; the snapshot is the local image's
    // The lowest byte comes first: 0x44434241 is stored as 0x41, 0x42, 0x43, 0x44, the letters A
    // to D.
    ASSERT_EQ(write(1, 0, 0x44434241, 0, 0x48474645), 0);
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    EXPECT_EQ(controller_.writes().size(), 1u);
    EXPECT_EQ(controller_.count(0x90, 20), 1);
    EXPECT_EQ(local_.writes().size(), 1u);
    EXPECT_EQ(local_.count(0x90, 20), 1);
    EXPECT_EQ(controller_.count(0x33), 0);
    EXPECT_EQ(local_.count(0x33), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(controllerImage_.data() + 13), 8), "ABCDEFGH");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plcimage::localImage().data() + 13), 8), "ABCDEFGH");
    EXPECT_TRUE(places_.plc);  // the target is the controller again
}

TEST_F(Config, OnlineAreaChangeGoesToBothThenInit)
{
    online();
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(57, 2, 42), 0);
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    const auto w = controller_.writes();
    // Five writes for the area and then INIT, which has to come last so that the controller starts
    // with the complete configuration.
    ASSERT_EQ(w.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w[i].sub, 23);
    EXPECT_EQ(w[5].code, 0x33);
    EXPECT_EQ(local_.writes().size(), 5u);
    EXPECT_EQ(local_.count(0x33), 0);
    EXPECT_EQ(plcimage::getBE16(at(controllerImage_, kAreaAddress + 148)), 42);
    EXPECT_EQ(plcimage::getBE16(at(plcimage::localImage(), kAreaAddress + 148)), 42);
}

TEST_F(Config, OnlineTableChangeNeedsNoInit)
{
    online();
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(89, 7, 0x0707), 0);
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    // Each place gets all 64 words. Unlike the area, the table leaves the controller without an
    // INIT.
    EXPECT_EQ(controller_.count(0x90, 23), kTableWords);
    EXPECT_EQ(local_.count(0x90, 23), kTableWords);
    EXPECT_EQ(controller_.count(0x33), 0);
}

TEST_F(Config, AFailingStepKeepsTheTransactionOpen)
{
    online();
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(1, 0, 0x44434241, 0, 0x48474645), 0);
    ASSERT_EQ(write(50, 1, 9), 0);
    // The controller runs: it refuses the area.
    controller_.refuse = [](const Answerer::Seen& s) -> uint8_t { return s.sub == 23 ? 8 : 0; };
    // Reason 8 comes out as 37. The area stops the transaction after the identification, so no
    // INIT is sent to a controller that has only part of the changes.
    EXPECT_EQ(Detach(), 37);
    EXPECT_TRUE(Snapshot().open);
    EXPECT_EQ(controller_.count(0x33), 0);
    EXPECT_EQ(read(50, 1), 9u);
    // Once it takes it, everything goes again.
    controller_.refuse = nullptr;
    clearSeen();
    ASSERT_EQ(Detach(), 0);
    // The identification is sent a second time: a part stays marked as changed until the whole
    // Detach succeeds, so repeating Detach is enough to recover.
    EXPECT_EQ(controller_.count(0x90, 20), 1);
    EXPECT_EQ(controller_.count(0x90, 23), 5);
    EXPECT_EQ(controller_.count(0x33), 1);
    EXPECT_FALSE(Snapshot().open);
}

TEST_F(Config, OnlineAttachFailsWithTheProbe)
{
    online();
    controller_.refuse = [](const Answerer::Seen& s) -> uint8_t { return s.address == 0x7FFB ? 11 : 0; };
    EXPECT_EQ(Attach(), 30);
    EXPECT_FALSE(Snapshot().open);
    // The probe comes before any read of the local image, so a controller that does not answer it
    // stops Attach at once.
    EXPECT_TRUE(local_.seen.empty());
}

TEST_F(Config, SchedulerValues)
{
    addRecord(plcimage::localImage(), 2, 0);
    ASSERT_EQ(Attach(), 0);
    // Values are cut to their field: 0x1FF keeps its low byte 0xFF, and the 0xFF given to kind 134
    // below keeps seven bits, 0x7F.
    ASSERT_EQ(write(129, 2, 0x1FF, 0, 0x02), 0);
    ASSERT_EQ(write(130, 2, 12, 0, 34), 0);
    ASSERT_EQ(write(133, 2, 59, 0, 7), 0);
    ASSERT_EQ(write(134, 2, 0xFF), 0);
    const uint8_t* b = Snapshot().blocks[2].bytes;
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 0x7F);
    EXPECT_EQ(b[4], 0xFF);
    EXPECT_EQ(b[5], 0x02);
    // Pairs of numbers are stored with one decimal digit in each half byte, so 12 becomes 0x12 and
    // 59 becomes 0x59; reading turns them back.
    EXPECT_EQ(b[6], 0x12);
    EXPECT_EQ(b[7], 0x34);
    EXPECT_EQ(b[12], 0x59);
    EXPECT_EQ(b[13], 0x07);
    uint32_t second = 0;
    EXPECT_EQ(read(130, 2, 0, &second), 12u);
    EXPECT_EQ(second, 34u);
    EXPECT_EQ(read(129, 2, 0, &second), 0xFFu);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(read(134, 2), 0x7Fu);
    ASSERT_EQ(Detach(), 0);
    const std::vector<uint8_t> stored = recordOf(plcimage::localImage(), 2);
    ASSERT_EQ(stored.size(), size_t(kSchedulerSize));
    EXPECT_EQ(stored[6], 0x12);
    EXPECT_EQ(stored[1], 0x7F);
}

TEST_F(Config, MissingBlocksShowTheirDefaults)
{
    ASSERT_EQ(Attach(), 0);
    // Written in decimal here; 18, 49, 35 and 89 are 0x12, 0x31, 0x23 and 0x59. The first byte is
    // the block's own number, which the scheduler requests use to find it.
    const uint8_t expected[kSchedulerSize] = {5, 127, 37, 114, 16, 0, 1, 1, 18, 49, 0, 0, 35, 89};
    EXPECT_EQ(std::memcmp(Snapshot().blocks[5].bytes, expected, kSchedulerSize), 0);
    EXPECT_EQ(read(128, 5), 0u);
    EXPECT_EQ(read(134, 5), 127u);
    uint32_t second = 0;
    EXPECT_EQ(read(131, 5, 0, &second), 12u);  // 0x12
    EXPECT_EQ(second, 31u);                    // 0x31
    // A block that comes into being goes as it shows.
    ASSERT_EQ(write(128, 5, 1), 0);
    ASSERT_EQ(Detach(), 0);
    EXPECT_EQ(recordOf(plcimage::localImage(), 5), std::vector<uint8_t>(expected, expected + kSchedulerSize));
}

// The order of the scheduler requests, by how many blocks existed before.
TEST_F(Config, SchedulerChangesInOrder)
{
    struct Case {
        int existing;  // blocks 0..existing-1 exist
        std::vector<uint8_t> order;
    };
    // Block 0 goes, block 12 comes, and each old block that remains is written again, changed or
    // not: two for three blocks, eight for nine. Normally removal is first. With ten blocks the
    // addition is first, so the count runs 10, 11, 10 and does not touch 9; with nine it runs 9,
    // 8, 9 and does not reach 10.
    const Case cases[] = {{3, {19, 18, 17, 17}},
                          {9, {19, 18, 17, 17, 17, 17, 17, 17, 17, 17}},
                          {10, {18, 19, 17, 17, 17, 17, 17, 17, 17, 17, 17}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existing);
        Flush();
        blankImage(plcimage::localImage());
        // A different filling for each block, so that a record moved to another place by the
        // removal can still be told apart.
        for (int n = 0; n < c.existing; ++n) addRecord(plcimage::localImage(), uint8_t(n), uint8_t(0x40 + n));
        ASSERT_EQ(Attach(), 0);
        ASSERT_EQ(write(128, 0, 0), 0);   // vanishes
        ASSERT_EQ(write(128, 12, 1), 0);  // new
        ASSERT_EQ(write(134, 1, 0x55), 0);
        clearSeen();
        ASSERT_EQ(Detach(), 0);
        std::vector<uint8_t> order;
        for (const auto& s : local_.writes()) order.push_back(s.sub);
        EXPECT_EQ(order, c.order);
        EXPECT_TRUE(recordOf(plcimage::localImage(), 0).empty());
        EXPECT_EQ(recordOf(plcimage::localImage(), 12).size(), size_t(kSchedulerSize));
        EXPECT_EQ(recordOf(plcimage::localImage(), 1)[1], 0x55);
        // Removals and additions name their block.
        for (const auto& s : local_.writes()) {
            if (s.sub == 19) {
                EXPECT_EQ(s.address, 0);
            }
            if (s.sub == 18) {
                EXPECT_EQ(s.address, 12);
            }
        }
    }
}

TEST_F(Config, OnlineSchedulerRequestsGoToBothInTurn)
{
    // Both sides must start with the same block, or the controller would refuse the change to
    // block 1 with reason 3.
    sameOnBoth([](Image& image) { addRecord(image, 1, 0x10); });
    online();
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(128, 3, 1), 0);
    places_.order.clear();
    ASSERT_EQ(Detach(), 0);
    // Each request to the controller first and then to the local image; INIT to the controller
    // alone; then the snapshot is read again from the local image.
    const std::vector<std::pair<char, uint8_t>> expected = {{'P', 18}, {'L', 18}, {'P', 17}, {'L', 17}, {'P', 0x33}};
    ASSERT_GE(places_.order.size(), expected.size());
    EXPECT_EQ(std::vector(places_.order.begin(), places_.order.begin() + long(expected.size())), expected);
    for (size_t i = expected.size(); i < places_.order.size(); ++i) EXPECT_EQ(places_.order[i].first, 'L') << i;
    EXPECT_FALSE(recordOf(controllerImage_, 3).empty());
    EXPECT_FALSE(recordOf(plcimage::localImage(), 3).empty());
}

TEST_F(Config, NewBlocksNeedRoomInTheLocalImage)
{
    // A program ending 24 bytes below the records: room for one block of 14 and the 4 the
    // program needs, not for two.
    plcimage::putBE16(plcimage::localImage().data() + 56, kRecordsTop - 24);
    ASSERT_EQ(plcimage::freeMemory(plcimage::identOfImage(plcimage::localImage())), 20u);
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(128, 1, 1), 0);
    ASSERT_EQ(write(128, 2, 1), 0);
    ASSERT_EQ(write(50, 0, 5), 0);
    clearSeen();
    // The room is checked before the first request, so even the change to the area, which needs
    // none, is held back.
    EXPECT_EQ(Detach(), 212);
    EXPECT_TRUE(local_.writes().empty());
    EXPECT_TRUE(Snapshot().open);
    // Withdrawing the second block inside the same transaction is enough; the area change and the
    // first block then go through.
    ASSERT_EQ(write(128, 2, 0), 0);
    ASSERT_EQ(Detach(), 0);
    EXPECT_FALSE(recordOf(plcimage::localImage(), 1).empty());
}

TEST_F(Config, OlderControllersKeepTheirBlockCountAcrossNineAndTen)
{
    struct Case {
        uint8_t probe;
        int existing;
        int block;
        uint32_t value;
        uint8_t code;
    };
    // With probe 13 or 255 a change from nine blocks to ten or from ten to nine gives 210. Changes
    // that stay on one side pass, such as 8 to 9, 9 to 8 or 10 to 11, and so do writes that change
    // nothing, like creating a block that exists. From 14 on there is no such limit.
    const Case cases[] = {
        {13, 9, 12, 1, 210}, {255, 9, 12, 1, 210}, {14, 9, 12, 1, 0}, {13, 10, 0, 0, 210}, {13, 10, 12, 1, 0},
        {13, 8, 12, 1, 0},   {13, 9, 0, 0, 0},     {13, 9, 0, 1, 0},  {13, 9, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.probe) << " " << c.existing << " " << c.block << " " << c.value);
        Flush();
        places_.plc = false;
        blankImage(plcimage::localImage());
        for (int n = 0; n < c.existing; ++n) addRecord(plcimage::localImage(), uint8_t(n), 0);
        // Must be set before Attach, which is when the controller is probed.
        controller_.probe = c.probe;
        online();
        ASSERT_EQ(Attach(), 0);
        EXPECT_EQ(write(128, c.block, c.value), c.code);
        // After a refusal the block is as it was, present if its number is below the starting
        // count. Otherwise it has the value written.
        EXPECT_EQ(read(128, c.block), c.code ? uint32_t(c.block < c.existing) : c.value);
    }
    // Offline the count is free.
    Flush();
    places_.plc = false;
    blankImage(plcimage::localImage());
    for (int n = 0; n < 9; ++n) addRecord(plcimage::localImage(), uint8_t(n), 0);
    controller_.probe = 13;
    ASSERT_EQ(Attach(), 0);
    EXPECT_EQ(write(128, 12, 1), 0);
}

TEST_F(Config, ApplicationVersion)
{
    struct Case {
        unsigned version;
        uint8_t code, compat, mode;
        bool extended, second;
    };
    const Case cases[] = {
        {1, 1, 1, 32, true, false}, {0, 0, 0, 16, false, false}, {2, 2, 1, 32, true, true}, {7, 2, 1, 32, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Both flags are first set to the opposite of what is expected, so the checks below pass
        // only if SetAppVersion really sets them. Version 7 behaves like 2.
        codec::setCapabilities(!c.extended, !c.second);
        ASSERT_EQ(SetAppVersion(c.version), 0);
        const uint8_t* block = plcimage::localImage().data();
        EXPECT_EQ(block[38], c.code);
        EXPECT_EQ(block[29], c.compat);
        EXPECT_EQ(block[32], c.mode);
        EXPECT_EQ(block[33], c.mode);
        EXPECT_EQ(codec::extendedFlag(), c.extended);
        EXPECT_EQ(codec::secondFlag(), c.second);
        EXPECT_FALSE(Snapshot().open);
    }
    // The flags belong to the codec and outlive this test, so they are put back for the ones that
    // follow.
    codec::setCapabilities(true, true);
}

TEST_F(Config, ApplicationVersionRefusals)
{
    ASSERT_EQ(Attach(), 0);
    // SetAppVersion opens a transaction of its own and cannot share one: 207 when one is open, 208
    // when the controller is the target. In neither case is anything sent.
    EXPECT_EQ(SetAppVersion(1), 207);
    EXPECT_TRUE(Snapshot().open);  // the transaction it found is left alone
    Flush();
    online();
    EXPECT_EQ(SetAppVersion(1), 208);
    EXPECT_FALSE(Snapshot().open);
    EXPECT_TRUE(controller_.seen.empty());
    places_.plc = false;
    // A failing detach flushes its own transaction.
    local_.refuse = [](const Answerer::Seen& s) -> uint8_t { return s.sub == 20 ? 11 : 0; };
    // The identification write fails with reason 11, which comes out as 30. A plain Detach would
    // stay open for another try, but here the caller did not open the transaction and could not
    // know to close it.
    EXPECT_EQ(SetAppVersion(1), 30);
    EXPECT_FALSE(Snapshot().open);
    codec::setCapabilities(true, true);
}

// The same requests answered by the offline emulation, on the local image and on a second
// image that stands for the controller; INIT and the memory probe, which the emulation does not
// answer, are answered here.
class Emulated : public plcx::vqPlcEmulation, public Route {
public:
    bool plc = false;
    Image controller{};
    // Counts INIT requests, so a test can tell that several changes led to just one.
    int inits = 0;
    bool TargetPlc() const override { return plc; }
    void SetTargetPlc(bool p) override { plc = p; }
    uint8_t Answer(uint8_t* request, int length, int* replyLength) override
    {
        if (request[0] == 0x33) {
            ++inits;
            request[0] = 0x63;
            *replyLength = 2;
            return 0;
        }
        // The probe of one byte at 0x7FFB, with its address low byte first. The reply is the seven
        // leading bytes plus that one.
        if (request[0] == 0x90 && request[2] == 22 && request[4] == 0xFB && request[5] == 0x7F) {
            request[0] = 0xC0;
            request[3] = 0;
            request[7] = 20;
            *replyLength = 8;
            return 0;
        }
        uint8_t asked[plcx::kRequestMax];
        // The emulation writes its reply over the request, while CheckReply needs both to compare
        // them, so the request is kept here first. It must not be longer than kRequestMax.
        std::memcpy(asked, request, size_t(length));
        int n = 0;
        if (plcemu::EmulateRequest(plc ? controller : plcimage::localImage(), request, length, &n) != 0)
            return plcx::RequestUnexpected;
        *replyLength = n;
        return plcx::CheckReply(asked, length, request, n);
    }
};

bool validImage(const Image& image)
{
    // Valid means that an application is recognised and that the stored checksum equals one worked
    // out anew, so a write that changes the image without renewing the checksum is found out.
    return plcimage::localAppState(image) != plcimage::kNoApplication &&
           plcimage::storedChecksum(image) == plcimage::appChecksum(image);
}

class ConfigOnEmulation : public ::testing::Test {
protected:
    void SetUp() override
    {
        plcx::SetTargetPlc(false);
        previousEmulation_ = plcx::SetPlcEmulation(&emulated_);
        previousRoute_ = SetRoute(&emulated_);
        Flush();
        // The default application, as the PLC object builds it.
        plcimage::localImage().fill(0);
        // The steps depend on each other: the application is removed first, then identification,
        // configuration and program are laid down, the program is checked, and the version goes in
        // last through a transaction of its own. Where 1 is allowed as a result, it counts as
        // success just like 0.
        ASSERT_LE(plcx::DeleteApplication(), 1);
        uint8_t ident[plcx::kIdentWriteSize];
        plcx::DefaultIdentification(ident);
        ASSERT_LE(plcx::WriteIdentification(ident), 1);
        ASSERT_EQ(WriteDefaultConfiguration(), 0);
        ASSERT_LE(plcx::ClearProgram(), 1);
        uint8_t check[4];
        ASSERT_EQ(plcx::CheckProgram(check), 0);
        ASSERT_EQ(SetAppVersion(1), 0);
        // SetAppVersion changes the codec flags along with the image, so they are set back after
        // it.
        codec::setCapabilities(true, true);
    }
    void TearDown() override
    {
        emulated_.plc = false;
        Flush();
        SetRoute(previousRoute_);
        plcx::SetPlcEmulation(previousEmulation_);
    }
    // Unlike write() in Config this takes no y, so the second value follows the first directly.
    uint8_t write(int kind, int x, uint32_t value, uint32_t second = 0)
    {
        return WriteObject(rec(kind, x, 0, 0, value, second));
    }

    Emulated emulated_;
    plcx::vqPlcEmulation* previousEmulation_ = nullptr;
    Route* previousRoute_ = nullptr;
};

TEST_F(ConfigOnEmulation, DefaultApplicationIsAValidImage)
{
    Image& image = plcimage::localImage();
    EXPECT_TRUE(validImage(image));
    EXPECT_EQ(areaOf(image), expectedDefaultArea());
    EXPECT_EQ(image[plcimage::ident::kVersion], 1);
    // The version went through the identification settings: their words came back in place.
    EXPECT_TRUE(plcimage::hasImageLead(image));
    // The last of the three words that travel low byte first. Were it turned round in only one
    // direction, it would now read 0x80FB.
    EXPECT_EQ(plcimage::getBE16(image.data() + 48), 0xFB80);
    for (int i = 0; i < 2 * kTableWords; ++i) ASSERT_EQ(at(image, kTableAddress)[i], 0) << i;
    ASSERT_EQ(Attach(), 0);
    for (int n = 0; n < kSchedulerBlocks; ++n) EXPECT_FALSE(Snapshot().blocks[n].exists) << n;
}

TEST_F(ConfigOnEmulation, TransactionsKeepTheImageValid)
{
    Image& image = plcimage::localImage();
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(50, 4, 1500), 0);
    ASSERT_EQ(write(1, 0, 0x44434241, 0x48474645), 0);
    ASSERT_EQ(write(89, 10, 0x1234), 0);
    ASSERT_EQ(write(128, 2, 1), 0);
    ASSERT_EQ(write(128, 7, 1), 0);
    ASSERT_EQ(write(130, 7, 24, 12), 0);
    ASSERT_EQ(Detach(), 0);
    EXPECT_TRUE(validImage(image));
    EXPECT_EQ(plcimage::getBE16(at(image, kAreaAddress + 88)), 1500);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 13), 8), "ABCDEFGH");
    EXPECT_EQ(plcimage::getBE16(at(image, kTableAddress + 20)), 0x1234);
    // Two new records of 14 bytes put the low word at 0xDC7E - 28 = 0xDC62.
    EXPECT_EQ(plcimage::getBE16(image.data() + 60), kRecordsTop - 2 * kSchedulerSize);
    ASSERT_EQ(recordOf(image, 7).size(), size_t(kSchedulerSize));
    EXPECT_EQ(recordOf(image, 7)[6], 0x24);
    EXPECT_EQ(recordOf(image, 7)[7], 0x12);
    // Detach has read the snapshot again: block 2, new in this transaction, now also counts as one
    // that existed, so the next transaction can remove it.
    EXPECT_TRUE(Snapshot().blocks[2].exists && Snapshot().blocks[2].existed);

    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(128, 2, 0), 0);
    ASSERT_EQ(write(134, 7, 0x15), 0);
    ASSERT_EQ(Detach(), 0);
    EXPECT_TRUE(validImage(image));
    EXPECT_TRUE(recordOf(image, 2).empty());
    EXPECT_EQ(recordOf(image, 7)[1], 0x15);
    // One record is left, so the low word is back up at 0xDC70. Block 7 keeps its contents
    // whichever place it now has.
    EXPECT_EQ(plcimage::getBE16(image.data() + 60), kRecordsTop - kSchedulerSize);
}

TEST_F(ConfigOnEmulation, OnlineChangesReachBothImages)
{
    // The controller starts as an exact copy, as after a download; only then can the two images be
    // compared as a whole at the end.
    emulated_.controller = plcimage::localImage();
    emulated_.plc = true;
    ASSERT_EQ(Attach(), 0);
    ASSERT_EQ(write(57, 3, 77), 0);
    ASSERT_EQ(write(128, 5, 1), 0);
    ASSERT_EQ(write(0, 0, 0x31313131, 0x32323232), 0);
    ASSERT_EQ(Detach(), 0);
    // Area, scheduler block and identification change together, yet the controller gets a single
    // INIT.
    EXPECT_EQ(emulated_.inits, 1);
    EXPECT_TRUE(emulated_.plc);
    EXPECT_TRUE(validImage(emulated_.controller));
    EXPECT_TRUE(validImage(plcimage::localImage()));
    EXPECT_EQ(emulated_.controller, plcimage::localImage());
    EXPECT_EQ(plcimage::getBE16(at(emulated_.controller, kAreaAddress + 150)), 77);
    EXPECT_FALSE(recordOf(emulated_.controller, 5).empty());
}

}  // namespace
