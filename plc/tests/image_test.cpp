/*
 * Checks the calculations on the 8192-byte application image without any transfer. The image joins
 * two address windows: 0xC000 to 0xDC7F fills offsets 0 to 0x1C7F, and 0xFB80 to 0xFEFF follows at
 * 0x1C80. Its first 64 bytes are the identification block, which is decoded into a record that
 * further functions judge for line count, free memory and usability. The checksum tests and the
 * transfer plans build on the same layout, so a change to the windows or to the block shows in
 * several tests. A hand-written default block serves as the common starting point.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plc/vqPlcImage.h"

namespace {

using plcimage::Image;

TEST(ImageLayout, AddressMapping)
{
    struct Case {
        uint16_t address;
        long offset;
    };
    // The cases sit on both sides of each window edge. 0xDC7F and 0xFB80 are neighbours in the
    // image although their addresses lie far apart, and an address in the gap gives -1.
    const Case cases[] = {
        {0x0000, -1},     {0xBFFF, -1}, {0xC000, 0x0000}, {0xC001, 0x0001}, {0xDC7E, 0x1C7E},
        {0xDC7F, 0x1C7F}, {0xDC80, -1}, {0xE000, -1},     {0xFB7F, -1},     {0xFB80, 0x1C80},
        {0xFEFF, 0x1FFF}, {0xFF00, -1}, {0xFFFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(plcimage::offsetOf(c.address), c.offset);
        if (c.offset >= 0) {
            EXPECT_EQ(plcimage::addressOf(size_t(c.offset)), c.address);
        }
    }
    // Goes through the whole image, so the two functions are proved inverse at every offset and
    // not just at the edges.
    for (size_t offset = 0; offset < plcimage::kImageSize; ++offset)
        ASSERT_EQ(plcimage::offsetOf(plcimage::addressOf(offset)), long(offset)) << offset;
}

TEST(ImageLayout, RangesStayInOneWindow)
{
    struct Case {
        uint16_t address;
        size_t length;
        long offset;
    };
    // A range must be non-empty and end in the window where it starts. Two bytes from 0xDC7F are
    // refused although the image has a next byte, because that byte belongs to 0xFB80. The length
    // 0x10000 would wrap to the start address in 16-bit arithmetic, so it must not pass as a short
    // range.
    const Case cases[] = {
        {0xC000, 64, 0}, {0xC000, 7296, 0},     {0xC000, 7297, -1}, {0xDC7E, 2, 0x1C7E},   {0xDC7F, 1, 0x1C7F},
        {0xDC7F, 2, -1}, {0xFB80, 896, 0x1C80}, {0xFB80, 897, -1},  {0xFEFF, 1, 0x1FFF},   {0xFEFF, 2, -1},
        {0xFB7F, 2, -1}, {0xC000, 0, -1},       {0xFFFF, 1, -1},    {0xC000, 0x10000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.length);
        EXPECT_EQ(plcimage::offsetOf(c.address, c.length), c.offset);
    }
}

// The block of the default application, written out byte by byte.
std::vector<uint8_t> defaultBlock()
{
    std::vector<uint8_t> b = {1,   1,    0x00, 0x10, 1,  0, 0, 0, 0, 0, 0,    0,    0,    '.',  '.',  '.',  '.',
                              '.', '.',  '.',  '.',  16, 1, 0, 0, 0, 0, 0,    0,    1,    1,    1,    0x20, 0x20,
                              11,  0x30, 9,    0,    1,  0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0xFB, 0x80};
    // 50-61: no line yet, the program empty at the start of the upper window, no records.
    const uint8_t tail[] = {0x00, 0x00, 0xFB, 0x80, 0x03, 0xE9, 0xFB, 0x80, 0xFB, 0x80, 0xDC, 0x7E, 0x00};
    b.insert(b.end(), std::begin(tail), std::end(tail));
    // Byte 63 is the sum of the 63 bytes before it, modulo 256. It has to be appended last, and a
    // test that alters the block afterwards leaves it stale.
    uint8_t sum = 0;
    for (uint8_t x : b) sum = uint8_t(sum + x);
    b.push_back(sum);
    return b;
}

TEST(ImageIdent, DecodesTheDefaultBlock)
{
    std::vector<uint8_t> block = defaultBlock();
    ASSERT_EQ(block.size(), plcimage::kIdentSize);
    // The checksum is handed in separately because it lies outside the 64-byte block; decoding
    // only passes it through to the record.
    plcimage::IdentRecord r = plcimage::decodeIdent(block.data(), 0x1234);
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.defaultApp, 1);
    EXPECT_EQ(r.word2, 16);
    EXPECT_EQ(r.byte4, 1);
    // The byte fields may contain zeros, so they are compared by length and not as strings.
    EXPECT_EQ(std::memcmp(r.password, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(r.name, "........", 8), 0);
    EXPECT_EQ(std::memcmp(r.bytes21, "\x10\x01\0\0", 4), 0);
    EXPECT_EQ(std::memcmp(r.config, "\x01\x01\x01\x20\x20\x0B\x30\x09\x00\x01\0\0\0\0\0", 15), 0);
    // The version is not a field of its own: it is block byte 38, which is also the tenth byte of
    // config.
    EXPECT_EQ(r.version(), 1);
    EXPECT_EQ(r.words44[0], 0);
    EXPECT_EQ(r.words44[1], 0);
    EXPECT_EQ(r.words44[2], 0xFB80);
    EXPECT_EQ(r.lastUpperLineAddress, 0xFB80);
    // The stored last line is 0x03E9, 1001, which marks a program without lines; the count is then
    // 0.
    EXPECT_EQ(r.lastLine, plcimage::kNoLine);
    EXPECT_EQ(r.lines, 0);
    EXPECT_EQ(r.programEnd, 0xFB80);
    EXPECT_EQ(r.recordsLow, 0xDC7E);
    EXPECT_EQ(r.sum, block[63]);
    EXPECT_EQ(plcimage::blockSum(block.data()), block[63]);
    EXPECT_EQ(r.checksum, 0x1234);
    EXPECT_FALSE(plcimage::cannotUse(r));
}

TEST(ImageIdent, WordsAreBigEndianAndEachInItsPlace)
{
    // Each word's two bytes differ, so a swapped or shifted word shows.
    uint8_t block[plcimage::kIdentSize] = {};
    // Each byte holds its own offset, so an expected value names its place: 0x3637 is the word at
    // bytes 54 and 55, high byte first.
    for (size_t i = 0; i < plcimage::kIdentSize; ++i) block[i] = uint8_t(i);
    plcimage::IdentRecord r = plcimage::decodeIdent(block, 0);
    EXPECT_EQ(r.word2, 0x0203);
    EXPECT_EQ(r.words44[0], 0x2C2D);
    EXPECT_EQ(r.words44[2], 0x3031);
    EXPECT_EQ(r.lastUpperLine, 0x3233);
    EXPECT_EQ(r.lastUpperLineAddress, 0x3435);
    EXPECT_EQ(r.lastLine, 0x3637);
    EXPECT_EQ(r.programEnd, 0x3839);
    EXPECT_EQ(r.upperEnd, 0x3A3B);
    EXPECT_EQ(r.recordsLow, 0x3C3D);
    EXPECT_EQ(r.byte62, 62);
    EXPECT_EQ(r.checkState, 25);
    EXPECT_EQ(r.appState, 26);
    EXPECT_EQ(r.protectedApp, 27);
    EXPECT_EQ(r.autoload, 28);
    EXPECT_EQ(r.version(), 38);
    EXPECT_EQ(r.name[0], 13);
    EXPECT_EQ(r.password[7], 12);
}

// Line numbers start at 0, so the count is the last number plus one: 999 gives 1000. The exception
// is 1001, which means no line and gives 0 instead of 1002.
TEST(ImageIdent, NumberOfLines)
{
    struct Case {
        uint16_t last;
        uint16_t lines;
    };
    for (Case c : {Case{1001, 0}, Case{0, 1}, Case{999, 1000}, Case{1000, 1001}}) {
        uint8_t block[plcimage::kIdentSize] = {};
        plcimage::putBE16(block + 54, c.last);
        EXPECT_EQ(plcimage::decodeIdent(block, 0).lines, c.lines) << c.last;
    }
}

TEST(ImageIdent, CannotUseMarks)
{
    struct Case {
        size_t offset;
        uint8_t value;
        bool cannot;
    };
    // Only the exact value 0xFF at bytes 29, 32 or 33 marks the block as unusable. The neighbours
    // 30, 31 and 34 do not count, nor does 0xFE. The block sum is stale in these cases, which
    // shows that it plays no part in the decision.
    const Case cases[] = {{29, 0xFF, true},  {32, 0xFF, true},  {33, 0xFF, true},  {30, 0xFF, false},
                          {31, 0xFF, false}, {34, 0xFF, false}, {29, 0xFE, false}, {38, 0xFF, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> block = defaultBlock();
        block[c.offset] = c.value;
        EXPECT_EQ(plcimage::cannotUse(plcimage::decodeIdent(block.data(), 0)), c.cannot) << c.offset;
    }
}

TEST(ImageIdent, FreeMemory)
{
    struct Case {
        uint16_t end, records;
        unsigned bytes;
    };
    // With the program end in the lower window, the result is the records address minus the end
    // minus 4: 56446 - 51200 - 4 = 5242. From 0xFB80 on, 14110 is added to the difference instead,
    // so the empty program has 56446 - 64384 + 14110 = 6172. A negative result must become 0
    // before it is returned as unsigned: the case with both windows full comes to -1.
    const Case cases[] = {
        {0xC800, 0xDC7E, 5242},
        {0xFB80, 0xDC7E, 0xDC7E - 0xFB80 + 14110},  // empty program, no records
        {0xFC00, 0xDC7E, 0xDC7E - 0xFC00 + 14110},
        {0xFEFD, 0xC7DE, 0},  // both windows full
        {0xDC7A, 0xDC7E, 0},
        {0xDC79, 0xDC7E, 1},
        {0xFB7F, 0xDC7E, 0},  // still the lower window: past the records means none left
        {0xFEFF, 0xC000, 0},
    };
    for (const Case& c : cases) {
        uint8_t block[plcimage::kIdentSize] = {};
        plcimage::putBE16(block + 56, c.end);
        plcimage::putBE16(block + 60, c.records);
        EXPECT_EQ(plcimage::freeMemory(plcimage::decodeIdent(block, 0)), c.bytes) << std::hex << c.end;
    }
}

// The checksum is the complement of the 16-bit sum over the image, leaving out the two bytes at
// 0x1C7E that store it. An empty image therefore gives 0xFFFF, not 0.
TEST(ImageChecksum, SumOfBothWindowsWithoutTheChecksumWord)
{
    Image image{};
    EXPECT_EQ(plcimage::appChecksum(image), 0xFFFF);

    // One byte at each edge of each window; the checksum word itself does not count.
    image[0x0000] = 0x01;  // 0xC000
    image[0x1C7D] = 0xFF;  // 0xDC7D
    image[0x1C7E] = 0xAB;  // 0xDC7E
    image[0x1C7F] = 0xCD;  // 0xDC7F
    image[0x1C80] = 0x10;  // 0xFB80
    image[0x1FFF] = 0x20;  // 0xFEFF
    // The four counted bytes add up to 0x130, so the result is 0xFECF. Including the stored word
    // would change it.
    EXPECT_EQ(plcimage::appChecksum(image), uint16_t(~(0x01 + 0xFF + 0x10 + 0x20)));
    EXPECT_EQ(plcimage::storedChecksum(image), 0xABCD);

    // The 16-bit sum wraps: 8190 bytes of 0xFF.
    image.fill(0xFF);
    // 8190 times 255 is 2088450, which leaves 0xDE02 in 16 bits and 0x21FD after the complement.
    EXPECT_EQ(plcimage::appChecksum(image), uint16_t(~((8190 * 255) & 0xFFFF)));
}

TEST(ImageChecksum, LocalApplicationCheck)
{
    // A valid application: the default block, state byte 7, one program byte, sums set by hand.
    auto valid = [] {
        Image image{};
        std::vector<uint8_t> block = defaultBlock();
        std::copy(block.begin(), block.end(), image.begin());
        // This byte is what localAppState returns once the checks pass. It must be set before the
        // sums, which both include it.
        image[26] = 7;
        uint8_t sum = 0;
        for (size_t i = 0; i < 63; ++i) sum = uint8_t(sum + image[i]);
        image[63] = sum;
        image[0x1C80] = 0x42;
        // The order matters here too: byte 63 is part of the application sum, so the block sum has
        // to be stored first. The rest of the image is zero, which leaves only the block and the
        // program byte to add.
        unsigned total = 0x42;
        for (size_t i = 0; i < 64; ++i) total += image[i];
        plcimage::putBE16(image.data() + 0x1C7E, uint16_t(~total));
        return image;
    };
    EXPECT_EQ(plcimage::localAppState(valid()), 7);

    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;  // added to the byte
    };
    const Case broken[] = {
        {"not valid", 0, 2},
        {"block sum", 63, 1},
        {"checksum word", 0x1C7F, 1},
        {"lower window changed", 0x1000, 1},
        {"upper window changed", 0x1FFF, 1},
    };
    // Every case starts from a fresh valid image. Adding to the byte, rather than setting it,
    // guarantees that it really changes.
    for (const Case& c : broken) {
        Image image = valid();
        image[c.offset] = uint8_t(image[c.offset] + c.value);
        EXPECT_EQ(plcimage::localAppState(image), plcimage::kNoApplication) << c.what;
    }
}

TEST(ImageTransfer, DownloadPlan)
{
    using plcimage::PlanStep;
    // The plan opens with sub-code 35, sends segments with 39 and closes with 36. Segments carry
    // 121 bytes until a window runs out: 60 * 121 + 36 = 7296 in the lower one and 7 * 121 + 49 =
    // 896 in the upper one. That makes 69 segments and 71 steps.
    std::vector<PlanStep> expected = {PlanStep{35}};
    for (uint16_t i = 0; i < 60; ++i)
        expected.push_back(PlanStep{39, uint16_t(0xC000 + 121 * i), 121, uint16_t(121 * i), true});
    expected.push_back(PlanStep{39, 0xDC5C, 36, 7260, true});
    for (uint16_t i = 0; i < 7; ++i)
        expected.push_back(PlanStep{39, uint16_t(0xFB80 + 121 * i), 121, uint16_t(7296 + 121 * i), true});
    expected.push_back(PlanStep{39, 0xFECF, 49, 8143, true});
    expected.push_back(PlanStep{36});
    ASSERT_EQ(expected.size(), 71u);

    std::vector<PlanStep> plan = plcimage::downloadPlan();
    EXPECT_EQ(plan, expected);

    // The segments cover the image once, each in one window and each request within 128 bytes.
    std::vector<int> covered(plcimage::kImageSize, 0);
    // Skips the opening and closing steps, which carry no data. The offset check also rejects a
    // segment that crosses a window edge, and a byte sent twice would count 2 and be missing from
    // the final total of ones.
    for (size_t i = 1; i + 1 < plan.size(); ++i) {
        EXPECT_LE(7 + plan[i].length, 128);
        ASSERT_EQ(plcimage::offsetOf(plan[i].address, plan[i].length), plan[i].offset);
        for (size_t k = 0; k < plan[i].length; ++k) ++covered[plan[i].offset + k];
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), long(plcimage::kImageSize));
}

TEST(ImageTransfer, UploadPlanReadsTheSameSegments)
{
    std::vector<plcimage::PlanStep> download = plcimage::downloadPlan(), upload = plcimage::uploadPlan();
    // An upload has no opening or closing step, so its step i matches step i + 1 of the download.
    ASSERT_EQ(upload.size(), download.size() - 2);
    for (size_t i = 0; i < upload.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(upload[i].subCode, 22);
        EXPECT_EQ(upload[i].address, download[i + 1].address);
        EXPECT_EQ(upload[i].length, download[i + 1].length);
        EXPECT_EQ(upload[i].offset, download[i + 1].offset);
        EXPECT_EQ(upload[i].progress, i + 1 < upload.size());  // no step after the last
    }
}

}  // namespace
