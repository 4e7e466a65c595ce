// The PLC object end to end: its transfers, comparisons, checks and commands through the
// network library, dfrrlkd on a pty and the simulated controller.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <memory>
#include <random>
#include <string>

#include "common/vqProgressRecorder.h"
#include "common/vqDataFile.h"
#include "common/vqVersion.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "plc/vqPlc.h"
#include "plc/tests/SampleProgram.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SimController.h"
#include "tests/support/PlcRoadSuite.h"
#include "tests/support/SlaveRoad.h"
#include "tests/support/TempFolder.h"

using namespace mztest;

namespace {

class PlcRoad : public mztest::PlcRoadSuite {
protected:
    void SetUp() override
    {
        PlcRoadSuite::SetUp();
        if (HasFatalFailure()) return;
        saved_ = plcimage::localImage();
        plc_->SetLocalApp();
    }
    void TearDown() override
    {
        plc_->SetLocalApp();
        plcimage::localImage() = saved_;
        sim_.reset();
    }

    // An application image: random program bytes, a valid block and checksum.
    static plcimage::Image sample(unsigned seed)
    {
        plcimage::Image image{};
        std::mt19937 random(seed);
        for (auto& b : image) b = uint8_t(random());
        const uint8_t lead[5] = {1, 1, 0x00, 0x10, 1};
        std::memcpy(image.data(), lead, sizeof lead);
        for (size_t i = 25; i <= 43; ++i) image[i] = 0;  // unprotected, usable, version 0
        plcimage::seal(image);
        return image;
    }
    static Bytes bytesOf(const plcimage::Image& image) { return Bytes(image.begin(), image.end()); }
    // A change on the controller that keeps its application consistent.
    void changeOnController(uint16_t address)
    {
        Bytes image = sim_->image();
        image[size_t(plcimage::offsetOf(address))] ^= 0x5A;
        plcimage::Image sealed;
        std::copy(image.begin(), image.end(), sealed.begin());
        plcimage::putBE16(sealed.data() + plcimage::kChecksumOffset, plcimage::appChecksum(sealed));
        sim_->setImage(bytesOf(sealed));
    }

    plcimage::Image saved_{};
};

std::string squeezed(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

TEST_F(PlcRoad, ProgramBuiltOfflineComesBackFromTheController)
{
    vqPlc author;  // the default application in the local image
    author.StartOptimizeDownload();
    for (unsigned k = 0; k < 300; ++k) ASSERT_TRUE(author.InsertLine(programLine(k).c_str(), k)) << k;
    ASSERT_TRUE(author.EndOptimizeDownload());
    ASSERT_TRUE(plc_->WriteLocalAppToPlc());

    vqPlc reader;  // a fresh default image, then the controller's
    unsigned n = 0;
    ASSERT_TRUE(reader.NumberOfLine(n));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(reader.WritePlcToLocalApp());
    ASSERT_TRUE(reader.NumberOfLine(n));
    ASSERT_EQ(n, 300u);
    reader.StartOptimizeUpload();
    for (unsigned k = 0; k < 300; ++k) {
        char text[256];
        ASSERT_TRUE(reader.ReadLine(text, k)) << k;
        EXPECT_EQ(squeezed(text), squeezed(programLine(k))) << k;
    }
    ASSERT_TRUE(reader.EndOptimizeUpload());
    unsigned char same = 0;
    ASSERT_TRUE(reader.CompLocalAppToPlc(same));
    EXPECT_EQ(same, 1);

    // Online: each edit reaches the controller and the local image alike.
    reader.SetPlcApp();
    ASSERT_TRUE(reader.InsertLine("LD %I0.9", 300));
    ASSERT_TRUE(reader.ModifyLine("ST %Q0.7", 3));
    char removed[256];
    ASSERT_TRUE(reader.DeleteLine(removed, 0));
    EXPECT_EQ(squeezed(removed), squeezed(programLine(0)));
    EXPECT_EQ(sim_->seenSub(3), 1);
    EXPECT_EQ(sim_->seenSub(2), 1);
    EXPECT_EQ(sim_->seenSub(4), 1);
    EXPECT_EQ(bytesOf(plcimage::localImage()), sim_->image()) << "image and controller stay alike";

    // Changed behind the client's back: the next edit is refused and changes nothing.
    changeOnController(0xC900);
    const Bytes before = sim_->image();
    EXPECT_EQ(reader.InsertLine("LD %I0.1", 0).code(), 3020);
    EXPECT_EQ(sim_->image(), before);
    reader.SetLocalApp();
}

// A reference to an object of the catalogue at the given addresses.
vqReference reference(const char* text, long addresses, long x, long y, long objectType, int attributeType)
{
    const vqAttribute* attribute = nullptr;
    for (const vqAttribute& a : vqPLCObjectList::attributeTable)
        if (a.getAttribType() == attributeType) attribute = &a;
    EXPECT_NE(attribute, nullptr) << attributeType;
    const vqPLCObject object(text, "", "", addresses, 1, x, y, objectType, 1, -1, 0);
    return vqReference(&object, attribute);
}

TEST_F(PlcRoad, ReferencesReadWriteAndForceThroughThePlcObject)
{
    plc_->SetPlcApp();
    vqReference word = reference("%MW10", 1, 10, -1, 20, 83);
    ASSERT_TRUE(word.write(1234u, 0u));
    ASSERT_TRUE(plc_->WriteReference(word));
    EXPECT_EQ(sim_->seen(0x14), 1);

    vqReference again = reference("%MW10", 1, 10, -1, 20, 83);
    ASSERT_TRUE(plc_->ReadReference(again));
    EXPECT_EQ(again.getValueAsUInt(), 1234u);

    // Several at once, one of them changed on the controller's side meanwhile.
    sim_->setBit(5, 3, true);  // %M3
    vqReference bit = reference("%M3", 1, 3, -1, 16, 78);
    vqReference* list[] = {&again, &bit};
    ASSERT_TRUE(plc_->ReadReferenceList(list, 2));
    EXPECT_EQ(bit.getValueAsUInt(), 1u);

    // Forcing input 0.3 to 1 with order 1.
    vqReference input = reference("%I0.3", 2, 0, 3, 17, 79);
    ASSERT_TRUE(input.write(1u, 1u));
    ASSERT_TRUE(plc_->WriteReference(input));
    const auto writes = sim_->forcingWrites(0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::array<uint8_t, 3>{1, 3, 0x10}));
    ASSERT_TRUE(plc_->CdUnforcAllIO(0));
    EXPECT_EQ(sim_->forcingWrites(0).back(), (std::array<uint8_t, 3>{255, 0, 0}));

    // The live-value path: sent, then collected.
    ASSERT_TRUE(plc_->SendAsyncReadReferenceList(list, 2));
    unsigned char done = 0;
    vqPlcState state;
    for (int i = 0; i < 500 && !done; ++i) {
        vqStatus s = plc_->ReceiveAsyncReadReferenceList(done, list, 2, 1, &state);
        ASSERT_TRUE(s) << s.code();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(done, 1);
    EXPECT_EQ(again.getValueAsUInt(), 1234u);
    EXPECT_EQ(bit.getValueAsUInt(), 1u);
    plc_->SetLocalApp();
}

TEST_F(PlcRoad, DownloadCompareAndUploadTheLocalImage)
{
    const plcimage::Image image = sample(21);
    plcimage::localImage() = image;
    ASSERT_TRUE(plc_->WriteLocalAppToPlc());
    EXPECT_EQ(sim_->image(), bytesOf(image));
    EXPECT_EQ(sim_->seen(0x33), 1) << "INIT after the download";
    EXPECT_FALSE(plcx::IsTargetPlc()) << "back to the local image";
    EXPECT_EQ(vqPlc::RememberedChecksum(), 0u);

    unsigned char same = 0;
    ASSERT_TRUE(plc_->CompLocalAppToPlc(same));
    EXPECT_EQ(same, 1);
    changeOnController(0xFC10);
    ASSERT_TRUE(plc_->CompLocalAppToPlc(same));
    EXPECT_EQ(same, 0);

    ASSERT_TRUE(plc_->WritePlcToLocalApp());
    EXPECT_EQ(bytesOf(plcimage::localImage()), sim_->image());
    ASSERT_TRUE(plc_->CompLocalAppToPlc(same));
    EXPECT_EQ(same, 1);
}

TEST_F(PlcRoad, ChangeOnTheControllerIsFoundAtTheNextCheck)
{
    sim_->setImage(bytesOf(sample(4)));
    plc_->SetPlcApp();
    EXPECT_NE(vqPlc::RememberedChecksum(), 0u);
    EXPECT_TRUE(plc_->CheckAppCks());
    changeOnController(0xC900);
    EXPECT_EQ(plc_->CheckAppCks().code(), 3020);
    ASSERT_TRUE(plc_->MemoAppCks());
    EXPECT_TRUE(plc_->CheckAppCks());
}

TEST_F(PlcRoad, StopFromTheLocalTargetGoesToTheController)
{
    sim_->setImage(bytesOf(sample(5)));
    sim_->setRunning(true);
    ASSERT_TRUE(plc_->CdStop());
    EXPECT_FALSE(sim_->running());
    EXPECT_EQ(sim_->seen(0x25), 1);
    EXPECT_FALSE(plcx::IsTargetPlc());
    EXPECT_EQ(vqPlc::RememberedChecksum(), 0u);

    unsigned char running = 9;
    ASSERT_TRUE(plc_->CdRun());
    ASSERT_TRUE(plc_->IsPlcRunning(running));
    EXPECT_EQ(running, 1);
}

TEST_F(PlcRoad, RefusalsLeaveTheImageAsItWas)
{
    const plcimage::Image local = sample(6);
    plcimage::localImage() = local;

    // A download while the controller runs sends no segment.
    sim_->setImage(bytesOf(sample(7)));
    sim_->setRunning(true);
    EXPECT_EQ(plc_->WriteLocalAppToPlc().code(), 3010);
    EXPECT_EQ(sim_->seenSub(39), 0);
    EXPECT_EQ(sim_->seen(0x33), 0) << "no INIT after a failed download";
    sim_->setRunning(false);

    // An application the client cannot use.
    plcimage::Image unusable = sample(8);
    unusable[29] = 0xFF;
    plcimage::seal(unusable);
    sim_->setImage(bytesOf(unusable));
    const int reads = sim_->seenSub(22);
    EXPECT_EQ(plc_->WritePlcToLocalApp().code(), 3021);
    // The checksum on the way to the controller, then the identification block and its checksum.
    EXPECT_EQ(sim_->seenSub(22) - reads, 3) << "no upload";
    EXPECT_EQ(plcimage::localImage(), local);

    // A segment refused with reason 1 holds no bytes: the upload fails, the image stays.
    sim_->setImage(bytesOf(sample(10)));
    SimController::Misbehaviour refuse;
    refuse.code = 0x90;
    refuse.address = uint16_t(plcimage::kLowFirst + plcimage::kSegmentLength);
    refuse.reason = 1;
    sim_->misbehave(refuse);
    EXPECT_EQ(plc_->WritePlcToLocalApp().code(), 3015);
    EXPECT_EQ(plcimage::localImage(), local);

    // A protected application is not read.
    sim_->setImage(bytesOf(sample(9)));
    ASSERT_TRUE(plc_->CdProtectApp());
    EXPECT_EQ(sim_->image()[27], 1);
    EXPECT_EQ(plc_->WritePlcToLocalApp().code(), 3003);
    unsigned char same = 7;
    EXPECT_EQ(plc_->CompLocalAppToPlc(same).code(), 3003);
    EXPECT_EQ(plcimage::localImage(), local);
    // Saving the project while the controller is the target: the record is the controller's
    // application, so a failed upload saves nothing.
    {
        mztest::TempFolder folder("plcrecord");
        vqDataFile file;
        ASSERT_TRUE(file.openForWrite(folder.path("p.mz4").c_str(), vqVersion(1, 0), nullptr));
        plc_->SetPlcApp();
        EXPECT_EQ(plc_->writeOut(file).code(), 3003);
        plc_->SetLocalApp();
        ASSERT_TRUE(file.close());
        vqDataFile back;
        ASSERT_TRUE(back.openForRead(folder.path("p.mz4").c_str()));
        uint8_t record[8];
        int length = -1;
        ASSERT_TRUE(back.read(record, length, sizeof record));
        EXPECT_EQ(length, 0) << "no record written";
    }
    // Deleting lifts the protection.
    ASSERT_TRUE(plc_->PlcDeleteApp());
    EXPECT_EQ(sim_->image()[27], 0);
}

TEST_F(PlcRoad, AutoloadBackupAndName)
{
    plcimage::Image image = sample(10);
    std::memcpy(image.data() + plcimage::ident::kName, "PUMPS_01", 8);
    plcimage::seal(image);
    sim_->setImage(bytesOf(image));

    char name[9] = {};
    ASSERT_TRUE(plc_->PlcAppName(name));
    EXPECT_STREQ(name, "PUMPS_01");

    ASSERT_TRUE(plc_->CdSetAutoload());
    EXPECT_EQ(sim_->image()[28], 1);
    ASSERT_TRUE(plc_->CdResetAutoload());
    EXPECT_EQ(sim_->image()[28], 0);

    ASSERT_TRUE(plc_->CdBackupRamtoEEP());
    EXPECT_EQ(sim_->eeprom(), sim_->image());

    // Busy copying: the request times out, the state read after the wait decides.
    vqProgressRecorder recorder;
    recorder.recordSleeps();
    plcx::SetLinkTimes({400, 300});
    plc_->SetPlcApp();  // the silence is for the backup request alone
    SimController::Misbehaviour silent;
    silent.kind = SimController::Misbehaviour::Kind::Silent;
    silent.code = 0x90;
    silent.count = 3;
    sim_->misbehave(silent);
    const vqStatus s = plc_->CdBackupRamtoEEP();
    plcx::SetLinkTimes({2000, 1500});
    EXPECT_TRUE(s) << s.code();
    EXPECT_EQ(recorder.sleeps.size(), 100u);
    EXPECT_GE(sim_->seen(0x4F), 1);
}

}  // namespace
