// Data pages (the watched objects of the data editor) and the project file's PLC record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vqDataFile.h"
#include "common/vqVersion.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcCodec.h"
#include "plc/vqPlcDataPage.h"
#include "plc/vqPlcImage.h"
#include "tests/support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record starts zeroed and at most sizeof name - 1 characters are copied, so a name that is
// too long is cut but still ends in a zero byte.
OBJECT object(const char* name, uint32_t value, uint32_t format)
{
    OBJECT o{};
    std::strncpy(o.name, name, sizeof o.name - 1);
    o.value = value;
    o.format = format;
    return o;
}

// Gives the four operand bytes a page entry should hold, read by the codec itself. Both capability
// flags are switched on first, so the result does not depend on what a test left behind. A name
// that does not read is reported as a failure of the calling test.
Bytes operandOf(const char* text)
{
    codec::setCapabilities(true, true);
    uint8_t op[4] = {};
    EXPECT_EQ(codec::readOperand(codec::kFullCheck, text, op), codec::kOperandRead) << text;
    return Bytes(op, op + 4);
}

// Page words are little-endian: the bytes 0x0A, 0x1A read as 0x1A0A.
uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The codec's capability flags outlive a test, so they are switched on both before and after each
// one; the refusal test turns them off on purpose.
class DataPage : public ::testing::Test, public mztest::TempFolder {
protected:
    DataPage() : TempFolder("datapage") {}
    void SetUp() override { codec::setCapabilities(true, true); }
    void TearDown() override { codec::setCapabilities(true, true); }
    // A file that cannot be opened gives an empty vector, so an absent file and an empty one look
    // the same to the caller.
    Bytes fileBytes(const std::string& name)
    {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DataPage, SeventeenObjectsFillTheFirstBlockAndOneEntry)
{
    std::vector<OBJECT> objects;
    // Values from 0x10000 and the format 0x102 carry bits above what an entry stores, so the test
    // shows them being dropped: entry 0 must hold value 0 and format 2.
    for (int k = 0; k < 17; ++k)
        objects.push_back(object(("%MW" + std::to_string(k + 1)).c_str(), 0x10000u + k, 0x100u + 2));
    uint8_t page[plcpage::kPageSize];
    ASSERT_EQ(plcpage::buildPage(objects.data(), 17, page), 0);

    const Bytes lead = {3, 1, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, '.', '.', '.', '.', '.', '.', '.', '.', 16, 1};
    EXPECT_EQ(Bytes(page, page + lead.size()), lead);
    // The 23 leading bytes and these 41 zeros make up the 64 bytes in front of the first block.
    EXPECT_EQ(Bytes(page + 23, page + 64), Bytes(41, 0));
    for (int k = 0; k < 17; ++k) {
        // A block is 16 entries of 8 bytes plus a 2-byte sum, 130 in all. Object 16 therefore
        // starts at 64 + 130 = 194, not at 64 + 128.
        const uint8_t* e = page + 64 + (k / 16) * 130 + (k % 16) * 8;
        EXPECT_EQ(Bytes(e, e + 4), operandOf(objects[size_t(k)].name)) << k;
        EXPECT_EQ(e[4], 0);
        EXPECT_EQ(e[5], 2) << "the format's low byte";
        EXPECT_EQ(word(e + 6), k) << "the value's low 16 bits";
    }
    for (int b = 0; b < 4; ++b) {
        const uint8_t* block = page + 64 + b * 130;
        // The sum cannot wrap here: 128 bytes of 255 give 32640.
        uint16_t sum = 0;
        for (int i = 0; i < 128; ++i) sum = uint16_t(sum + block[i]);
        EXPECT_EQ(word(block + 128), sum) << b;
        if (b >= 2) {
            EXPECT_EQ(Bytes(block, block + 130), Bytes(130, 0)) << b;
        }
    }
    const uint8_t* second = page + 64 + 130;
    EXPECT_EQ(Bytes(second + 8, second + 128), Bytes(120, 0)) << "block 1 holds entry 0 only";
}

TEST_F(DataPage, FileRoundTripAndPacking)
{
    // A value with 0x0A and 0x1A bytes, which the text-mode form must carry.
    std::vector<OBJECT> objects = {object("%M3", 1, 0), object("%MW10", 0x1A0A, 1), object("%I0.3", 1, 0),
                                   object("%KW7", 0xFFFF, 3), object("%Q0.2", 0, 0)};
    ASSERT_EQ(plcpage::savePage(objects.data(), unsigned(objects.size()), path("p.dat")), 0);
    const Bytes file = fileBytes("p.dat");
    uint8_t page[plcpage::kPageSize];
    ASSERT_EQ(plcpage::buildPage(objects.data(), unsigned(objects.size()), page), 0);
    size_t lineFeeds = 0;
    // The whole page is counted, not just the 0x1A0A value, because operand and sum bytes may also
    // be 0x0A. Each one takes an extra byte in the file.
    for (uint8_t b : page) lineFeeds += b == 0x0A;
    EXPECT_EQ(file.size(), plcpage::kPageSize + lineFeeds);

    OBJECT back[64];
    // A wrong count to begin with, so restorePage has to set it.
    unsigned count = 99;
    ASSERT_EQ(plcpage::restorePage(back, &count, path("p.dat")), 0);
    ASSERT_EQ(count, objects.size());
    for (unsigned k = 0; k < count; ++k) {
        EXPECT_STREQ(back[k].name, objects[k].name);
        EXPECT_EQ(back[k].value, objects[k].value);
        EXPECT_EQ(back[k].format, objects[k].format);
    }

    // An empty entry 3: the objects after it close up.
    page[64 + 3 * 8] = page[64 + 3 * 8 + 1] = page[64 + 3 * 8 + 2] = page[64 + 3 * 8 + 3] = 0;
    // Four zero operand bytes mark an entry as empty even though its value and format are still
    // there. The block's sum word is not renewed after the edit, and readPage is still expected to
    // return 0.
    ASSERT_EQ(plcpage::readPage(page, back, &count), 0);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(back[2].name, "%I0.3");
    EXPECT_STREQ(back[3].name, "%Q0.2");

    // With a count of zero the object pointer may be null, and the page still gets written and
    // read back.
    ASSERT_EQ(plcpage::savePage(nullptr, 0, path("empty.dat")), 0);
    ASSERT_EQ(plcpage::restorePage(back, &count, path("empty.dat")), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(DataPage, RefusalsWriteNothingAndKeepTheFlags)
{
    vqPlc plc;
    // One more than the page's four blocks of 16 entries can take.
    std::vector<OBJECT> many(65, object("%MW1", 0, 0));
    EXPECT_EQ(plc.SaveKmbDataTable(many.data(), 65, path("a.dat").c_str()).code(), 3030);
    // The good name comes first, so the refusal happens after an object has already been readable.
    std::vector<OBJECT> bad = {object("%MW1", 0, 0), object("%XYZ", 0, 0)};
    // Both flags are off before the save, so the check below notices if the save leaves them
    // switched on.
    codec::setCapabilities(false, false);
    EXPECT_EQ(plc.SaveKmbDataTable(bad.data(), 2, path("a.dat").c_str()).code(), 3033);
    EXPECT_FALSE(codec::extendedFlag()) << "the flags are put back";
    EXPECT_TRUE(fileBytes("a.dat").empty());

    // A page whose header is not one, a short one, none.
    OBJECT back[64];
    unsigned count = 5;
    {
        uint8_t page[plcpage::kPageSize];
        // A count of 1 leaves out the unreadable second object.
        ASSERT_EQ(plcpage::buildPage(bad.data(), 1, page), 0);
        // Byte 21 is 16 in a valid header, as the lead bytes of the first test show.
        page[21] = 17;
        std::ofstream(path("head.dat"), std::ios::binary).write(reinterpret_cast<char*>(page), sizeof page);
        // Too short for a page, whose blocks alone reach 64 + 4 * 130 = 584 bytes.
        std::ofstream(path("short.dat"), std::ios::binary) << std::string(500, '\x03');
    }
    const struct {
        const char* file;
        long id;
    } cases[] = {{"head.dat", 1004}, {"short.dat", 1011}, {"none.dat", 1003}};
    for (const auto& c : cases) {
        EXPECT_EQ(plc.RestoreKmbDataTable(back, &count, path(c.file).c_str()).code(), c.id) << c.file;
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(DataPage, PlcRecordRoundTrip)
{
    vqPlc plc;
    plcimage::Image image{};
    // A running pattern instead of zeros, so bytes lost or moved on the way through the file show
    // up in the final comparison.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
    const uint8_t lead[5] = {1, 1, 0x00, 0x10, 1};
    std::memcpy(image.data(), lead, sizeof lead);
    image[plcimage::ident::kVersion] = 1;
    image[plcimage::ident::kProtected] = 0;
    image[plcimage::ident::kCheckState] = 0;  // an application that was not checked
    image[plcimage::ident::kAppState] = 1;
    // The image is sealed after the last byte is set; a later change would leave the sums behind.
    plcimage::seal(image);
    plcimage::localImage() = image;
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(path("p.mz4").c_str(), vqVersion(1, 0), nullptr));
        ASSERT_TRUE(plc.writeOut(f));
        ASSERT_TRUE(f.close());
    }

    // Image and flags are both put in a state that differs from the saved one, so the read has to
    // bring back each of them.
    plcimage::localImage().fill(0);
    codec::setCapabilities(true, true);
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForRead(path("p.mz4").c_str()));
        ASSERT_TRUE(plc.readIn(f));
    }
    EXPECT_EQ(plcimage::localImage(), image);
    EXPECT_EQ(plc.ReadAppVers(), 1u) << "the flags follow the image's version";

    // A record too short, one that holds no application, and one whose application fails its
    // identification sum (the leading bytes are right) change nothing.
    const plcimage::Image before = plcimage::localImage();
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(path("bad.mz4").c_str(), vqVersion(1, 0), nullptr));
        // The three records are read back below in the order they are written, and each refused
        // read must leave the file at the start of the next record.
        std::vector<uint8_t> shortRecord(4000, 1);
        ASSERT_TRUE(f.write(shortRecord.data(), int(shortRecord.size())));
        std::vector<uint8_t> noApp(vqPlc::kRecordSize, 0);
        ASSERT_TRUE(f.write(noApp.data(), int(noApp.size())));
        std::vector<uint8_t> badSum(vqPlc::kRecordSize, 0);
        std::memcpy(badSum.data(), image.data(), image.size());
        badSum[29] ^= 0x01;
        // The local image has version 1 here. A reader that took the flags from this record before
        // refusing it would change what ReadAppVers returns.
        badSum[plcimage::ident::kVersion] = 0;
        ASSERT_TRUE(f.write(badSum.data(), int(badSum.size())));
        ASSERT_TRUE(f.close());
    }
    vqDataFile f;
    ASSERT_TRUE(f.openForRead(path("bad.mz4").c_str()));
    EXPECT_EQ(plc.readIn(f).code(), 1011);
    EXPECT_EQ(plc.readIn(f).code(), 1004);
    EXPECT_EQ(plc.readIn(f).code(), 3011);
    EXPECT_EQ(plcimage::localImage(), before);
    EXPECT_EQ(plc.ReadAppVers(), 1u);
}

}  // namespace
