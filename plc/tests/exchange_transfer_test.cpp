// Whole-application transfers end to end: the client's download and upload over the network
// library, dfrrlkd on a pty and the simulated controller holding its own image.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "common/vqProgressRecorder.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcRequests.h"
#include "plc/vqPlcTransfer.h"
#include "plc/tests/RoadSuite.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"

using namespace mztest;
using namespace plcx;

namespace {

class TransferRoad : public RoadSuite {
protected:
    // Random bytes with the ones a text-mode file treats apart, and a valid identification
    // block and checksum, so that the image also reads as an application.
    static plcimage::Image sampleImage(unsigned seed)
    {
        plcimage::Image image{};
        std::mt19937 random(seed);
        for (auto& b : image) b = uint8_t(random());
        for (size_t i = 100; i < 8000; i += 97) image[i] = (i / 97) % 3 == 0 ? 0x0A : (i / 97) % 3 == 1 ? 0x0D : 0x1A;
        image[0] = 1;
        image[plcimage::ident::kProtected] = 0;
        plcimage::seal(image);
        return image;
    }

    static Bytes bytesOf(const plcimage::Image& image) { return Bytes(image.begin(), image.end()); }
};

TEST_F(TransferRoad, DownloadThenUploadGivesBackTheImage)
{
    const plcimage::Image sent = sampleImage(7);
    vqProgressRecorder bar;
    bar.recordSleeps();
    SetProgressBar(&bar, ProgressLoad);

    ASSERT_EQ(DownloadImage(sent.data()), 0);
    EXPECT_EQ(plc_->image(), bytesOf(sent));
    EXPECT_EQ(plc_->seenSub(35), 1);
    EXPECT_EQ(plc_->seenSub(39), 69);
    EXPECT_EQ(plc_->seenSub(36), 1);
    EXPECT_FALSE(plc_->transferOpen());
    EXPECT_EQ(bar.steps, 69);

    plcimage::Image back{};
    bar.steps = 0;
    ASSERT_EQ(UploadImage(back.data(), false), 0);
    EXPECT_EQ(back, sent);
    EXPECT_EQ(plc_->seenSub(22), 69);
    EXPECT_EQ(bar.steps, 68);  // no step after the last segment
    SetProgressBar(nullptr, ProgressLoad);

    unsigned checksum = 0;
    ASSERT_EQ(VqReadAppCks(&checksum), 0);
    EXPECT_EQ(checksum, plcimage::storedChecksum(sent));
}

TEST_F(TransferRoad, CompareFindsAByteChangedOnTheController)
{
    const plcimage::Image image = sampleImage(11);
    plc_->setImage(bytesOf(image));
    plcimage::Image copy = image;
    EXPECT_EQ(UploadImage(copy.data(), true), 0);

    // In each window, the last segment included.
    for (uint16_t address : {uint16_t(0xC000), uint16_t(0xDC7F), uint16_t(0xFB80), uint16_t(0xFEFF)}) {
        plc_->setImage(bytesOf(image));
        plc_->poke(address, {uint8_t(plc_->peek(address, 1)[0] ^ 0x40)});
        EXPECT_EQ(UploadImage(copy.data(), true), kDifferent) << std::hex << address;
        EXPECT_EQ(copy, image) << "a compare leaves its buffer as it was";
    }
}

TEST_F(TransferRoad, DownloadRefusedWhileRunningSendsNoSegment)
{
    plc_->setRunning(true);
    const plcimage::Image image = sampleImage(3);
    EXPECT_EQ(DownloadImage(image.data()), 8);
    EXPECT_EQ(plc_->seenSub(39), 0);
    EXPECT_EQ(TranslateTransfer(8), 37);
}

TEST_F(TransferRoad, ShortOrRefusedSegmentEndsTheTransfer)
{
    const plcimage::Image image = sampleImage(5);
    plc_->setImage(bytesOf(image));
    struct Case {
        SimController::Misbehaviour::Kind kind;
        std::size_t keep;
        uint8_t reason;
        uint8_t expected;
    } cases[] = {
        // The reply stops inside the echoed address: its bytes cannot be the ones asked for.
        {SimController::Misbehaviour::Kind::Short, 5, 0, RequestUnexpected},
        // Echo whole, memory bytes missing.
        {SimController::Misbehaviour::Kind::Short, 40, 0, RequestUnexpected},
        {SimController::Misbehaviour::Kind::Refuse, 0, 11, 11},
        // A refusal without data whose reason reads as a success.
        {SimController::Misbehaviour::Kind::Refuse, 0, 1, RequestRefused},
    };
    for (const Case& c : cases) {
        SimController::Misbehaviour m;
        m.kind = c.kind;
        m.keep = c.keep;
        m.reason = c.reason;
        m.code = 0x90;
        plc_->misbehave(m);
        plcimage::Image back{};
        EXPECT_EQ(UploadImage(back.data(), false), c.expected);
        EXPECT_EQ(back, plcimage::Image{}) << "nothing of a failed first segment is kept";
    }

    SimController::Misbehaviour refuse;
    refuse.reason = 2;
    refuse.code = 0x90;
    refuse.count = 2;  // the start (its status is ignored) and the first segment
    plc_->misbehave(refuse);
    EXPECT_EQ(DownloadImage(image.data()), 2);
    EXPECT_EQ(plc_->seenSub(36), 0);
}

TEST_F(TransferRoad, IdentificationRecordOfTheController)
{
    plcimage::Image image = sampleImage(9);
    plcimage::putBE16(image.data() + plcimage::ident::kLastLine, 41);
    plcimage::seal(image);
    plc_->setImage(bytesOf(image));

    plcimage::IdentRecord record;
    ASSERT_EQ(ReadIdentRecord(record), 0);
    EXPECT_EQ(record.lines, 42);
    EXPECT_EQ(record.checksum, plcimage::storedChecksum(image));

    // The controller says its RAM holds no executable application.
    image[0] = 0;
    plc_->setImage(bytesOf(image));
    EXPECT_EQ(ReadIdentRecord(record), plcimage::kNoApplication);
    EXPECT_EQ(ReadIdentApp(record), 38);
}

}  // namespace
