// The PLC object offline: its result codes and messages, the address check, the operations on
// the controller while no link is open, and the image-file transfers of the local image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "tests/support/TempFolder.h"

namespace {

// Exercises the controller object without an open link, checking the status each call returns,
// what it leaves in the local image and that nothing goes out. The tests share one image through
// plcimage::localImage(), so SetUp keeps a copy and TearDown puts it back. SetUp also installs a
// trace that appends the name of each link call to calls_; a test clears that list after building
// its objects and then expects it to stay empty. application() builds the images that the file
// tests write, compare and load.
class PlcObject : public ::testing::Test, public mztest::TempFolder {
protected:
    PlcObject() : TempFolder("plcobject") {}
    void SetUp() override
    {
        saved_ = plcimage::localImage();
        plcx::SetTargetPlc(false);
        plcx::SetLinkTrace([this](const char* call) { calls_.push_back(call); });
    }
    void TearDown() override
    {
        // The trace captures this, so it has to go before the fixture does; a later link call
        // would otherwise append to a destroyed calls_.
        plcx::SetLinkTrace(nullptr);
        plcimage::localImage() = saved_;
    }

    // An image with the leading bytes of an application and bytes a text-mode file must keep.
    static plcimage::Image application(uint8_t fill)
    {
        plcimage::Image image{};
        image.fill(fill);
        const uint8_t lead[5] = {1, 1, 0x00, 0x10, 1};
        std::memcpy(image.data(), lead, sizeof lead);
        // Line feed, Ctrl-Z and carriage return: a Windows text-mode stream would translate them
        // or stop reading there, and the round trip would no longer match.
        image[200] = 0x0A;
        image[201] = 0x1A;
        image[202] = 0x0D;
        // These fields are set after the fill, which would otherwise leave them holding the fill
        // byte, and before sealing, so that the seal is made over the final contents.
        image[plcimage::ident::kProtected] = 0;
        image[plcimage::ident::kCheckState] = 0;  // an application that was not checked
        image[plcimage::ident::kAppState] = 1;
        plcimage::seal(image);
        return image;
    }

    std::vector<std::string> calls_;
    plcimage::Image saved_{};
};

TEST_F(PlcObject, ResultCodesBecomeTheirMessages)
{
    const struct {
        int code;
        long id;
    } cases[] = {
        {1, 3000},   {21, 3002},  {26, 3002},  {30, 3003},  {37, 3010},  {38, 3011},  {39, 3011},  {40, 3025},
        {50, 3013},  {68, 3013},  {69, 3022},  {72, 3032},  {74, 3014},  {75, 3022},  {80, 3015},  {81, 3016},
        {85, 3016},  {101, 3016}, {102, 3016}, {100, 3019}, {200, 1008}, {201, 1003}, {202, 1011}, {203, 1008},
        {204, 3022}, {205, 3020}, {206, 3021}, {209, 1004}, {212, 3027}, {999, 3022},
    };
    for (const auto& c : cases) {
        const vqStatus s = vqPlc::FormatError(c.code, 7);
        EXPECT_FALSE(s) << c.code;
        EXPECT_EQ(s.code(), c.id) << c.code;
        EXPECT_EQ(s.numErrors(), 1) << "one message for code " << c.code;
    }
    EXPECT_TRUE(vqPlc::FormatError(0));

    // The instruction codes name the line.
    for (int code : {10, 20, 27, 28}) {
        const vqStatus s = vqPlc::FormatError(code, 12);
        EXPECT_EQ(s.code(), 3001);
        EXPECT_NE(std::string(s.error(0)).find("12"), std::string::npos) << std::string(s.error(0));
    }
}

TEST_F(PlcObject, AddressCheckWritesTheAddressBack)
{
    vqPlc plc;
    const struct {
        const char* text;
        uint8_t valid;
        const char* written;
    } cases[] = {
        {"LOC", 1, "0.254.5.254.4"}, {"SYS", 1, "0.254.0"},   {"REM", 1, "0.254.5.0.104"},
        {"0.5.0", 1, "0.5.0"},       {"0.254.x", 0, nullptr}, {"", 0, nullptr},
    };
    const std::string before = plc.ReadAdrFrlk();
    for (const auto& c : cases) {
        // The check writes its result into the caller's buffer, which may need far more room than
        // the input: "LOC" has 3 characters, "0.254.5.254.4" has 13 plus the terminator.
        char buffer[vqPlc::kAddressTextSize] = {};
        std::strcpy(buffer, c.text);
        EXPECT_EQ(plc.IsAdrFrlkCorrect(buffer), c.valid) << c.text;
        if (c.written) {
            EXPECT_STREQ(buffer, c.written);
        }
    }
    EXPECT_EQ(plc.ReadAdrFrlk(), before) << "the link's address stays";

    // A buffer that the written address would overrun is left alone.
    char small[6] = "SYS";
    // "SYS" passed above, so only the size can fail it here: "0.254.0" needs 8 bytes with its
    // terminator and the buffer has 6.
    EXPECT_EQ(plc.IsAdrFrlkCorrect(small, sizeof small), 0);
    EXPECT_STREQ(small, "SYS");
}

TEST_F(PlcObject, ControllerOperationsNeedTheLink)
{
    vqPlc plc;
    calls_.clear();
    // 9 is neither 0 nor 1, so an output that was written by a failed call would show.
    unsigned char same = 9, running = 9;
    vqPlcState state;
    vqPlcIdent ident;
    char name[9] = "x";
    const vqStatus results[] = {
        plc.CdRun(),
        plc.CdStop(),
        plc.CdInit(),
        plc.CdProtectApp(),
        plc.CdSetAutoload(),
        plc.CdResetAutoload(),
        plc.CdBackupRamtoEEP(),
        plc.CdBackupEEPtoRam(),
        plc.PlcState(state),
        plc.PlcType(ident),
        plc.IsPlcRunning(running),
        plc.PlcAppName(name),
        plc.CompLocalAppToPlc(same),
        plc.WriteLocalAppToPlc(),
        plc.WritePlcToLocalApp(),
        plc.PlcDeleteApp(),
    };
    // The same message that FormatError gives for codes 81, 85, 101 and 102.
    for (const vqStatus& s : results) EXPECT_EQ(s.code(), 3016);
    EXPECT_TRUE(calls_.empty()) << "nothing is sent without a link";
    EXPECT_FALSE(plcx::IsTargetPlc());
    // The name is emptied even though the call fails, while the running flag below keeps its old
    // value.
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(running, 9);
}

TEST_F(PlcObject, ReferenceListOverTwentyIsRefused)
{
    vqPlc plc;
    calls_.clear();
    // One entry over the limit, and all of them null: the count has to be refused before an entry
    // is used.
    vqReference* refs[21] = {};
    EXPECT_EQ(plc.ReadReferenceList(refs, 21).code(), 3032);
    EXPECT_EQ(plc.SendAsyncReadReferenceList(refs, 21).code(), 3032);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(PlcObject, ImageFilesOfTheLocalImage)
{
    vqPlc plc;
    const plcimage::Image first = application(0x11);
    plcimage::localImage() = first;
    ASSERT_TRUE(plc.WriteLocalAppToFile(path("a.app").c_str()));

    unsigned char same = 0;
    ASSERT_TRUE(plc.CompFileToLocalApp(path("a.app").c_str(), same));
    EXPECT_EQ(same, 1);
    // A single flipped bit must be noticed. The comparison itself still succeeds; the difference
    // is reported only through same.
    plcimage::localImage()[5000] ^= 1;
    ASSERT_TRUE(plc.CompFileToLocalApp(path("a.app").c_str(), same));
    EXPECT_EQ(same, 0);

    ASSERT_TRUE(plc.WriteFileToLocalApp(path("a.app").c_str()));
    EXPECT_EQ(plcimage::localImage(), first);

    // Refused files leave the image as it was.
    {
        std::ofstream(path("short.app"), std::ios::binary) << std::string(8000, '\x01');
        plcimage::Image wrongLead = first;
        // Full size and otherwise equal to the accepted image, so the refusal can only come from
        // the leading bytes, where byte 4 is normally 1.
        wrongLead[4] = 2;
        ASSERT_EQ(plcimage::writeImageFile(path("lead.app"), wrongLead.data(), wrongLead.size()), 0);
    }
    const struct {
        std::string file;
        long id;
    } refused[] = {{path("missing.app"), 1003}, {path("short.app"), 1011}, {path("lead.app"), 1004}};
    // A fill that differs from the files' contents, so that even a partly loaded file would show
    // in the image comparison.
    plcimage::localImage() = application(0x22);
    for (const auto& r : refused) {
        EXPECT_EQ(plc.WriteFileToLocalApp(r.file.c_str()).code(), r.id) << r.file;
        EXPECT_EQ(plc.CompFileToLocalApp(r.file.c_str(), same).code(), r.id) << r.file;
        EXPECT_EQ(plcimage::localImage(), application(0x22));
    }
    // The folder does not exist, so the file cannot be created.
    EXPECT_EQ(plc.WriteLocalAppToFile(path("no/such/folder/x.app").c_str()).code(), 1008);
}

TEST_F(PlcObject, CopiesDoNotOwnTheLink)
{
    vqPlc plc;
    vqPlc copy(plc);
    EXPECT_EQ(copy.IsOpenCommunication(), 0);
    vqPlc assigned;
    assigned = plc;
    EXPECT_EQ(assigned.IsOpenCommunication(), 0);
    calls_.clear();
    EXPECT_TRUE(copy.CloseCommunication());
    EXPECT_TRUE(calls_.empty()) << "a copy closes nothing";
}

}  // namespace

namespace {

// Runs without the fixture, so it sets the target flag itself and has no trace or saved image.
// Each version is read back twice, once after setting it and once after reloading it from the
// image; 0, 1 and 2 are kept as asked, while 7 becomes 2.
TEST(PlcVersion, AnyOtherVersionIsTheNewest)
{
    plcx::SetTargetPlc(false);
    vqPlc plc;
    const struct {
        unsigned asked, kept;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}};
    for (const auto& c : cases) {
        ASSERT_TRUE(plc.SetAppVers(c.asked)) << c.asked;
        EXPECT_EQ(plc.ReadAppVers(), c.kept) << c.asked;
        // The version lives in the image: it comes back from the identification block.
        ASSERT_TRUE(plc.MemoAppVersFromBinary());
        EXPECT_EQ(plc.ReadAppVers(), c.kept) << c.asked;
    }
    // Not while a configuration transaction is open.
    ASSERT_TRUE(plc.AttachConfiguration());
    EXPECT_EQ(plc.SetAppVers(1).code(), 3023);
    EXPECT_TRUE(plc.FlushConfiguration());
    // The same call that was refused before the flush now succeeds, which shows that the open
    // transaction was the only obstacle.
    EXPECT_TRUE(plc.SetAppVers(1));
}

}  // namespace
