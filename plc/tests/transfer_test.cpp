// The transfer routines offline: the identification record and the free memory of the local
// image, the default identification settings, and the backup's wait while the controller
// copies, against a small answerer of memory reads.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <numeric>
#include <vector>

#include "common/vqProgressRecorder.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcRequests.h"
#include "plc/vqPlcTransfer.h"

using namespace plcx;
using Bytes = std::vector<uint8_t>;

namespace {

// Answers memory reads (0x90/22) from the local image; other requests get the queued results.
class MemoryAnswerer : public vqPlcEmulation {
public:
    std::deque<uint8_t> results;  // for requests other than memory reads; 0 when empty
    std::vector<Bytes> sent;

    uint8_t Answer(uint8_t* request, int length, int* replyLength) override
    {
        sent.emplace_back(request, request + length);
        if (request[0] == kSubRequest && request[2] == 22) {
            const uint16_t address = uint16_t(request[4] | request[5] << 8);
            const int n = request[6];
            const long at = plcimage::offsetOf(address, size_t(n));
            request[0] = 0xC0;
            request[3] = at < 0 ? 10 : 0;
            if (at >= 0) std::memcpy(request + 7, plcimage::localImage().data() + at, size_t(n));
            *replyLength = 7 + n;
            return 0;
        }
        const uint8_t r = results.empty() ? 0 : results.front();
        if (!results.empty()) results.pop_front();
        if (r) return r;
        // A state reply: thirteen bytes, the application RAM executable.
        request[0] = uint8_t(request[0] + kReplyOffset);
        std::memset(request + 2, 0, 16);
        request[2 + 11] = 1;
        *replyLength = 2 + 16;
        return 0;
    }
};

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = plcimage::localImage();
        SetTargetPlc(false);
        previous_ = SetPlcEmulation(&answerer_);
    }
    void TearDown() override
    {
        SetPlcEmulation(previous_);
        SetTargetPlc(false);
        plcimage::localImage() = saved_;
    }

    // A valid application in the local image with these end and record words.
    static void application(uint16_t end, uint16_t recordsLow, uint8_t state = 1)
    {
        plcimage::Image& image = plcimage::localImage();
        image.fill(0);
        image[0] = 1;
        image[plcimage::ident::kAppState] = state;
        plcimage::putBE16(image.data() + plcimage::ident::kProgramEnd, end);
        plcimage::putBE16(image.data() + plcimage::ident::kRecordsLow, recordsLow);
        plcimage::putBE16(image.data() + plcimage::ident::kLastLine, plcimage::kNoLine);
        seal();
    }
    static void seal() { plcimage::seal(plcimage::localImage()); }

    MemoryAnswerer answerer_;
    vqPlcEmulation* previous_ = nullptr;
    plcimage::Image saved_{};
};

TEST_F(Transfer, FreeMemoryOfTheLocalImage)
{
    const struct {
        uint16_t end, recordsLow;
        unsigned expected;
    } cases[] = {
        {0xC800, 0xDC7E, 5242},                     // program in the lower window: e - s - 4
        {0xFC00, 0xDC7E, 0xDC7E + 14110 - 0xFC00},  // still in the upper window
        {0xC800, 0xDB00, 0xDB00 - 0xC800 - 4},      // scheduler records take the top
    };
    for (const auto& c : cases) {
        application(c.end, c.recordsLow);
        EXPECT_EQ(FreeMemory(), c.expected) << std::hex << c.end << " " << c.recordsLow;
    }

    // Read offline even while the target is the controller, which is not asked.
    SetTargetPlc(true);
    application(0xC800, 0xDC7E);
    EXPECT_EQ(FreeMemory(), 5242u);
    EXPECT_TRUE(IsTargetPlc());

    SetTargetPlc(false);
    plcimage::localImage()[0] = 0;  // no application
    seal();
    EXPECT_EQ(FreeMemory(), 0u);
}

TEST_F(Transfer, IdentificationRecordOfTheLocalImage)
{
    application(0xC800, 0xDC7E, 1);
    plcimage::IdentRecord record;
    // A valid image gives its application-state byte, which the transfer table reads as success.
    EXPECT_EQ(ReadIdentRecord(record), 1);
    EXPECT_EQ(ReadIdentApp(record), 0);
    EXPECT_EQ(record.programEnd, 0xC800);
    EXPECT_EQ(record.lines, 0);
    EXPECT_EQ(record.checksum, plcimage::storedChecksum(plcimage::localImage()));

    // Each of the three conditions on its own.
    const struct {
        const char* what;
        size_t offset;
    } broken[] = {{"block sum", plcimage::ident::kSum}, {"checksum", plcimage::kChecksumOffset}, {"valid byte", 0}};
    for (const auto& b : broken) {
        application(0xC800, 0xDC7E, 1);
        plcimage::localImage()[b.offset] ^= 0x01;
        if (b.offset == 0) seal();
        EXPECT_EQ(ReadIdentRecord(record), plcimage::kNoApplication) << b.what;
    }

    // The checksum read failing for the link is the result, not a verdict of the image.
    application(0xC800, 0xDC7E, 0);
    struct FailSecond : MemoryAnswerer {
        int reads = 0;
        uint8_t Answer(uint8_t* request, int length, int* replyLength) override
        {
            if (++reads == 2) return RequestTimeout;
            return MemoryAnswerer::Answer(request, length, replyLength);
        }
    } failing;
    SetPlcEmulation(&failing);
    EXPECT_EQ(ReadIdentRecord(record), RequestTimeout);
}

TEST_F(Transfer, DefaultIdentificationSettings)
{
    uint8_t data[kIdentWriteSize];
    std::memset(data, 0xEE, sizeof data);
    DefaultIdentification(data);
    const Bytes expected = {1,    1,    16,   0,    1,    0,  0, 0, 0, 0, 0, 0, 0,    0x2E, 0x2E, 0x2E,
                            0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 16, 1, 0, 0, 1, 1, 1, 0x20, 0x20, 11,   0x30,
                            9,    0,    1,    0,    0,    0,  0, 0, 0, 0, 0, 0, 0x80, 0xFB};
    EXPECT_EQ(Bytes(data, data + kIdentWriteSize), expected);

    ASSERT_EQ(WriteIdentification(data), 0);
    const Bytes& sent = answerer_.sent.back();
    ASSERT_EQ(sent.size(), 50u);
    EXPECT_EQ(sent[2], 20);
    EXPECT_EQ(Bytes(sent.begin() + 4, sent.end()), expected);
}

TEST_F(Transfer, BackupWaitsWhileTheControllerCopies)
{
    vqProgressRecorder recorder;
    recorder.recordSleeps();
    const struct {
        bool withBar;
        std::deque<uint8_t> results;  // the backup request, then the state read
        uint8_t expected;
        size_t sleeps;
    } cases[] = {
        {false, {0}, 0, 0},                    // done at once
        {false, {RequestTimeout, 0}, 0, 100},  // busy: ten seconds, then the state says done
        {true, {RequestTimeout, 0}, 0, 100},   // the bar's own steps wait
        {false, {RequestTimeout, RequestLinkFailed}, 83, 100},
        {false, {11}, 30, 0},  // refused: protected
    };
    for (const auto& c : cases) {
        recorder.sleeps.clear();
        recorder.steps = 0;
        if (c.withBar) SetProgressBar(&recorder, ProgressEeprom);
        answerer_.results = c.results;
        answerer_.sent.clear();
        // The refusal's reason is the status byte of an accepted reply in the local path.
        EXPECT_EQ(BackupCopy(true), c.expected);
        EXPECT_EQ(recorder.sleeps.size(), c.sleeps);
        EXPECT_EQ(std::accumulate(recorder.sleeps.begin(), recorder.sleeps.end(), 0), int(c.sleeps) * 100);
        ASSERT_FALSE(answerer_.sent.empty());
        EXPECT_EQ(answerer_.sent[0], (Bytes{kSubRequest, 0, 38, 0, 1}));
        if (c.withBar) {
            EXPECT_EQ(recorder.steps, 100);
            recorder.pos = 500;  // at its end: the bar goes without another run
            SetProgressBar(nullptr, ProgressEeprom);
        }
    }
}

}  // namespace
