// The offline controller: program lines placed in the two windows with their markers and
// pointers, element tables following their lines, refusals that leave the image alone, the
// sums kept right through edits, scheduler records, whole-application requests, the program
// check, and the request builders answered from the local image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "plc/vqPlcEmulate.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcRequests.h"

namespace {

using plcimage::Image;
using Bytes = std::vector<uint8_t>;

// The request buffer doubles as the reply buffer. Code 0xC0 means accepted and 0xFD refused; the
// status byte then holds the application's check state or the reason of the refusal. A handled
// value other than 0 means the emulation did not take the request at all.
struct Reply {
    int handled = 0;
    int length = 0;
    uint8_t bytes[plcx::kRequestMax] = {};

    uint8_t code() const { return bytes[0]; }
    uint8_t status() const { return bytes[3]; }
    bool accepted() const { return handled == 0 && code() == 0xC0; }
};

// A line as the requests carry it: the information byte and up to 14 code bytes.
struct TestLine {
    uint8_t info = 0;
    Bytes code;

    // The low three bits are the length in words and the upper five the class of the line: 0x37 is
    // a plain line of seven words.
    int words() const { return info & 7; }
    // Compares information byte and code, which lets whole programs and the random test's model be
    // compared directly.
    bool operator==(const TestLine&) const = default;
};

// A line without elements whose code tells it apart from others.
TestLine plain(int tag, int words = 1)
{
    // Bytes run on from tag * 13 + 1, so plain(1) is 14, 15. They are cut to eight bits, so tags
    // 256 apart give the same code. The word count must stay within 1 to 7 or it spills into the
    // class bits.
    TestLine l{uint8_t(0x30 | words), {}};
    for (int k = 0; k < 2 * words; ++k) l.code.push_back(uint8_t(tag * 13 + k + 1));
    return l;
}
TestLine ofClass(uint8_t cls, Bytes code)
{
    // An odd number of bytes is rounded up to a word and padded with zero: three bytes become two
    // words. The class must have its low three bits clear, as the length is put there.
    const int words = int(code.size() + 1) / 2;
    code.resize(size_t(2 * words));
    return TestLine{uint8_t(cls | words), code};
}
// Four bytes make two words, so the information byte becomes 0x62. The number sits in the last
// byte, where jump() has the number of its target too.
TestLine label(int n) { return ofClass(0x60, {0x40, 0x02, 0xFF, uint8_t(n)}); }
TestLine subroutine(int n) { return ofClass(0x68, {0x40, 0x03, 0xFF, uint8_t(n)}); }
TestLine jump(int n) { return ofClass(0x50, {0x00, 0x00, 0x5F, 0x4E, 0x00, uint8_t(n)}); }
TestLine call(int n) { return ofClass(0x58, {0x00, 0x00, 0x5F, 0x50, 0x00, uint8_t(n)}); }
TestLine step(int n) { return ofClass(0xA0, {0x3A, 0x00, 0x00, uint8_t(n)}); }
TestLine stepUse(int n) { return ofClass(0xA8, {0x3B, 0x00, 0x00, 0x00, 0x00, uint8_t(n)}); }
TestLine post() { return ofClass(0xB0, {0x3C, 0x00, 0x00, 0x00}); }
// One word of dummy code. The structure tests use the same word for several classes, so there the
// information byte alone tells the lines apart.
TestLine only(uint8_t cls) { return ofClass(cls, {0x11, 0x22}); }

uint8_t byteAt(const Image& image, uint16_t address)
{
    // An address outside both windows has a negative offset. It fails the test and reads as 0
    // instead of indexing the image out of range.
    const long at = plcimage::offsetOf(address);
    EXPECT_GE(at, 0) << std::hex << address;
    return at < 0 ? 0 : image[size_t(at)];
}
uint16_t wordAt(const Image& image, uint16_t address)
{
    // Words in the image are big-endian, unlike the little-endian words of a request: the bytes
    // 0xC7, 0xDE read as 0xC7DE.
    return uint16_t(byteAt(image, address) << 8 | byteAt(image, uint16_t(address + 1)));
}
Bytes bytesAt(const Image& image, uint16_t address, size_t count)
{
    Bytes b;
    // Each address is translated separately, so a range that runs out of a window is reported at
    // the byte where it leaves.
    for (size_t k = 0; k < count; ++k) b.push_back(byteAt(image, uint16_t(address + k)));
    return b;
}
uint16_t identWord(const Image& image, size_t offset) { return plcimage::getBE16(image.data() + offset); }

// The checksum word and the block sum agree with the bytes.
::testing::AssertionResult sumsRight(const Image& image)
{
    // The sum is stored in the identification block itself, at byte 63. It is compared first, so a
    // wrong block sum is reported before a wrong checksum word.
    if (image[plcimage::ident::kSum] != plcimage::blockSum(image.data()))
        return ::testing::AssertionFailure() << "block sum " << int(image[plcimage::ident::kSum]) << " should be "
                                             << int(plcimage::blockSum(image.data()));
    if (plcimage::storedChecksum(image) != plcimage::appChecksum(image))
        return ::testing::AssertionFailure() << std::hex << "checksum word " << plcimage::storedChecksum(image)
                                             << " should be " << plcimage::appChecksum(image);
    return ::testing::AssertionSuccess();
}

// Sends raw requests to the emulation against an image of its own, so tests do not disturb each
// other or the shared local image. The helpers lay out the request data; the batched flag goes
// along with each request and can be switched between two of them.
class Controller {
public:
    Image image{};
    bool batched = false;

    Reply send(const Bytes& request)
    {
        Reply r;
        // The emulation answers in place, so it works on a copy and the caller's request can be
        // compared or sent again. The request must fit in kRequestMax bytes; nothing here checks
        // it.
        std::memcpy(r.bytes, request.data(), request.size());
        r.handled = plcemu::EmulateRequest(image, r.bytes, int(request.size()), &r.length, batched);
        return r;
    }
    Reply sub(uint8_t code, Bytes data = {})
    {
        // Every sub-request has a four-byte head with the sub-code in byte 2. Data starts at byte
        // 4, and so do the data of an accepted reply.
        Bytes request = {0x90, 0, code, 0};
        request.insert(request.end(), data.begin(), data.end());
        return send(request);
    }
    // The data of a line request have a fixed size of 18 bytes: the line number low byte first,
    // the information byte, up to 14 code bytes, and zeros. In the reply the information byte is
    // at 4 + 2 = 6 and the code starts at 7.
    static Bytes record(int line, const TestLine& l)
    {
        Bytes d = {uint8_t(line), uint8_t(line >> 8), l.info};
        d.insert(d.end(), l.code.begin(), l.code.end());
        d.resize(18);
        return d;
    }
    Reply insert(int line, const TestLine& l) { return sub(3, record(line, l)); }
    Reply replace(int line, const TestLine& l) { return sub(2, record(line, l)); }
    // Removing and reading need just the line number, so the line part is sent empty and the reply
    // fills it in.
    Reply remove(int line) { return sub(4, record(line, {})); }
    Reply read(int line) { return sub(1, record(line, {})); }
    // Information bytes of all the lines come first, then their code words without gaps. After the
    // four bytes of first line and count, 120 bytes are left for both. The final resize cuts a
    // longer list without a word, so callers have to keep within that limit.
    static Bytes block(int first, const std::vector<TestLine>& lines)
    {
        Bytes d = {uint8_t(first), uint8_t(first >> 8), uint8_t(lines.size()), uint8_t(lines.size() >> 8)};
        for (const TestLine& l : lines) d.push_back(l.info);
        for (const TestLine& l : lines) d.insert(d.end(), l.code.begin(), l.code.end());
        d.resize(124);
        return d;
    }
    Reply insertBlock(int first, const std::vector<TestLine>& lines) { return sub(7, block(first, lines)); }
    // Sends first line and count with the rest zero. The reply puts the information bytes and code
    // where an insert request has them.
    Reply readBlock(int first, int count)
    {
        Bytes d = {uint8_t(first), uint8_t(first >> 8), uint8_t(count), uint8_t(count >> 8)};
        d.resize(124);
        return sub(8, d);
    }
    // The reply to the check is 8 bytes long: on a failure byte 4 is the broken rule and bytes 6
    // and 7 the line, low byte first.
    Reply check() { return sub(26, {0, 0, 0, 0}); }
    Reply memoryRead(uint16_t address, int length)
    {
        // Address low byte first, then a one-byte length. The bytes read follow these three, from
        // byte 7 of the reply.
        return sub(22, {uint8_t(address), uint8_t(address >> 8), uint8_t(length)});
    }
    Reply memoryWrite(uint16_t address, const Bytes& bytes)
    {
        Bytes d = {uint8_t(address), uint8_t(address >> 8), uint8_t(bytes.size())};
        d.insert(d.end(), bytes.begin(), bytes.end());
        return sub(23, d);
    }
    // The first byte is the record's number, by which the read, rewrite and remove requests find
    // it; the other 13 are free content.
    static Bytes schedulerRecord(uint8_t number, uint8_t fill = 0)
    {
        Bytes b(14, fill);
        b[0] = number;
        return b;
    }

    // Inserts the lines in blocks as large as a block takes.
    void append(const std::vector<TestLine>& lines)
    {
        int line = lines.empty() ? 0 : lineCount();
        std::vector<TestLine> pending;
        int bytes = 0;
        // ASSERT_TRUE leaves just the lambda. After a refused block append goes on with the lines
        // still pending, which is why tests that depend on the full program compare lineCount
        // afterwards.
        auto flush = [&] {
            if (pending.empty()) return;
            const Reply r = insertBlock(line, pending);
            ASSERT_TRUE(r.accepted()) << "block at " << line << " refused with " << int(r.status());
            line += int(pending.size());
            pending.clear();
            bytes = 0;
        };
        for (const TestLine& l : lines) {
            // A line costs one information byte and two bytes per word. A seven-word line takes
            // 15, so eight of them fill the 120 bytes exactly and a ninth starts a new block.
            if (bytes + 1 + 2 * l.words() > 120) flush();
            pending.push_back(l);
            bytes += 1 + 2 * l.words();
        }
        flush();
    }
    // Taken from the identification block, so it also shows whether an edit updated the number of
    // the last line.
    int lineCount() const { return plcimage::identOfImage(image).lines; }

    // The program read back with block reads.
    std::vector<TestLine> program()
    {
        std::vector<TestLine> lines;
        const int n = lineCount();
        for (int first = 0; first < n;) {
            // Eight lines of the greatest length, 8 * 15 = 120 bytes, always fit in one reply, so
            // no lengths need to be known in advance.
            const int count = std::min(8, n - first);
            const Reply r = readBlock(first, count);
            EXPECT_TRUE(r.accepted());
            if (!r.accepted()) return lines;
            // The code words start behind the head, first line, count and the information bytes: 4
            // + 4 + count. From there each line's length comes from its own information byte, as
            // the reply gives no offsets.
            const uint8_t* words = r.bytes + 8 + count;
            for (int i = 0; i < count; ++i) {
                TestLine l{r.bytes[8 + i], {}};
                l.code.assign(words, words + 2 * l.words());
                words += 2 * l.words();
                lines.push_back(l);
            }
            first += count;
        }
        return lines;
    }
};

Bytes defaultIdentification()
{
    // The 13, 8 and 25 bytes make the 46 that sub-code 20 needs. Words are low byte first; the
    // last two bytes are 0xFB80, the address where the program begins.
    Bytes d = {1, 1, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    d.insert(d.end(), 8, '.');
    const Bytes rest = {16, 1, 0, 0, 1, 1, 1, 0x20, 0x20, 11, 0x30, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFB};
    d.insert(d.end(), rest.begin(), rest.end());
    return d;
}

// The default application as the client makes it: delete, identification, clear, check.
Controller defaultApp()
{
    Controller c;
    // The order matters: deleting resets the state bytes, the identification supplies the
    // program's start address, clearing puts the end marker there, and the check then marks the
    // empty program as checked.
    EXPECT_EQ(c.sub(25).status(), 1);
    EXPECT_TRUE(c.sub(20, defaultIdentification()).accepted());
    EXPECT_TRUE(c.sub(24).accepted());
    EXPECT_TRUE(c.check().accepted());
    return c;
}

TEST(EmulationDefault, ClearedProgramAndItsSums)
{
    Controller c = defaultApp();
    EXPECT_TRUE(sumsRight(c.image));
    EXPECT_EQ(plcimage::localAppState(c.image), 0);
    // Words 54 and 50 number the last line of the program and the last line in the upper window.
    // An empty program has neither, so both hold kNoLine, and the address in word 52 is 0.
    EXPECT_EQ(identWord(c.image, 54), plcimage::kNoLine);
    EXPECT_EQ(identWord(c.image, 50), plcimage::kNoLine);
    EXPECT_EQ(identWord(c.image, 52), 0);
    // Word 56 is the address of the end marker and word 58 the end of the upper window's part.
    // They are equal as long as the program does not continue in the lower window.
    EXPECT_EQ(identWord(c.image, 56), 0xFB80);
    EXPECT_EQ(identWord(c.image, 58), 0xFB80);
    // Word 60 is the lowest address used by scheduler records; without records it is the address
    // of the checksum word.
    EXPECT_EQ(identWord(c.image, 60), 0xDC7E);
    EXPECT_EQ(bytesAt(c.image, 0xFB80, 4), (Bytes{0x5B, 0x52, 0, 0}));
    EXPECT_EQ(identWord(c.image, 2), 16) << "the request's little-endian word stored big-endian";
    EXPECT_EQ(identWord(c.image, 48), 0xFB80);
    // 6172 is the 892 bytes from 0xFB80 to 0xFEFC plus the 5280 from 0xC7DE to 0xDC7E.
    EXPECT_EQ(plcimage::freeMemory(plcimage::identOfImage(c.image)), 6172u);
}

TEST(EmulationLines, FiveOneWordLinesInAnEmptyImage)
{
    Controller c = defaultApp();
    for (int i = 0; i < 5; ++i) {
        const Reply r = c.insert(i, plain(i));
        ASSERT_TRUE(r.accepted());
        // The four-byte head and the 18 data bytes of the request.
        EXPECT_EQ(r.length, 22);
        EXPECT_EQ(r.status(), 0) << "a program of plain lines passes the check";
    }
    Bytes words;
    for (int i = 0; i < 5; ++i) {
        const Bytes code = plain(i).code;
        words.insert(words.end(), code.begin(), code.end());
    }
    EXPECT_EQ(bytesAt(c.image, 0xFB80, 10), words);
    EXPECT_EQ(bytesAt(c.image, 0xFB8A, 4), (Bytes{0x5B, 0x52, 0, 0}));
    // Five lines of one word take 10 bytes from 0xFB80, so the end marker is at 0xFB8A and the
    // last line, in word 52, at 0xFB88.
    EXPECT_EQ(identWord(c.image, 56), 0xFB8A);
    EXPECT_EQ(identWord(c.image, 54), 4);
    EXPECT_EQ(identWord(c.image, 50), 4);
    EXPECT_EQ(identWord(c.image, 52), 0xFB88);
    EXPECT_EQ(identWord(c.image, 58), 0xFB8A);
    // The directory at 0xC040 has one information byte per line, in program order, and a zero
    // behind the last one.
    EXPECT_EQ(bytesAt(c.image, 0xC040, 6), (Bytes{0x31, 0x31, 0x31, 0x31, 0x31, 0}));
    // Byte 25 says that the program was checked and byte 26 is its state, 0 for a program that
    // passed. Each insert outside a batch runs the check, so both are already set.
    EXPECT_EQ(c.image[25], 1);
    EXPECT_EQ(c.image[26], 0);
    EXPECT_TRUE(sumsRight(c.image));

    const Reply r = c.read(3);
    ASSERT_TRUE(r.accepted());
    EXPECT_EQ(r.bytes[6], 0x31);
    EXPECT_EQ(Bytes(r.bytes + 7, r.bytes + 9), plain(3).code);
    EXPECT_EQ(Bytes(r.bytes + 9, r.bytes + 21), Bytes(12, 0)) << "nothing past the line's words";
}

TEST(EmulationLines, InsertReplaceDeleteMoveTheFollowingWords)
{
    Controller c = defaultApp();
    // The edits make the line at the change longer, then shorter, and finally change the last and
    // the first line, so the words behind it have to move in both directions.
    c.append({plain(0, 2), plain(1, 3), plain(2, 1)});
    ASSERT_TRUE(c.insert(1, plain(3, 7)).accepted());
    EXPECT_EQ(c.program(), (std::vector<TestLine>{plain(0, 2), plain(3, 7), plain(1, 3), plain(2, 1)}));
    ASSERT_TRUE(c.replace(1, plain(4, 1)).accepted());
    EXPECT_EQ(c.program(), (std::vector<TestLine>{plain(0, 2), plain(4, 1), plain(1, 3), plain(2, 1)}));
    ASSERT_TRUE(c.replace(3, plain(5, 6)).accepted());
    const Reply r = c.remove(0);
    ASSERT_TRUE(r.accepted());
    EXPECT_EQ(r.bytes[6], plain(0, 2).info) << "the deleted line comes back";
    EXPECT_EQ(Bytes(r.bytes + 7, r.bytes + 11), plain(0, 2).code);
    EXPECT_EQ(c.program(), (std::vector<TestLine>{plain(4, 1), plain(1, 3), plain(5, 6)}));
    // Words 2, 1, 3 and 6 less the removed two leave 10, so the end marker is at 0xFB80 + 20 =
    // 0xFB94.
    EXPECT_EQ(identWord(c.image, 56), 0xFB80 + 2 * (1 + 3 + 6));
    // The longest state had 13 words and its marker, ending at 0xFB9E. The eight bytes from 0xFB98
    // to 0xFB9F cover what that state left behind the present marker.
    EXPECT_EQ(bytesAt(c.image, uint16_t(identWord(c.image, 56) + 4), 8), Bytes(8, 0))
        << "what the longer program held past its end is cleared";
    EXPECT_EQ(c.image[0x40 + 3], 0) << "directory past the last line";
    EXPECT_TRUE(sumsRight(c.image));
}

TEST(EmulationLines, UpperWindowFullContinuesInTheLowerWindow)
{
    struct Case {
        int words;
        int fit;  // lines of that length that end at or below 0xFEFC
        uint16_t upperEnd;
    };
    // The four bytes from 0xFEFC stay free for the marker that ends the window. Seven-word lines
    // take 14 bytes: 63 of them end at 0xFB80 + 882 = 0xFEF2, and one more would end at 0xFF00,
    // past the limit. One-word lines reach 0xFEFC exactly with 446.
    const Case cases[] = {{1, 446, 0xFEFC}, {2, 223, 0xFEFC}, {3, 148, 0xFEF8}, {7, 63, 0xFEF2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.words);
        Controller c = defaultApp();
        std::vector<TestLine> lines;
        for (int i = 0; i < k.fit; ++i) lines.push_back(plain(i, k.words));
        c.append(lines);
        ASSERT_EQ(c.lineCount(), k.fit);
        EXPECT_EQ(identWord(c.image, 56), k.upperEnd);
        EXPECT_EQ(identWord(c.image, 58), k.upperEnd);
        EXPECT_EQ(bytesAt(c.image, k.upperEnd, 4), (Bytes{0x5B, 0x52, 0, 0}));
        EXPECT_TRUE(sumsRight(c.image));

        const TestLine more = plain(900, k.words);
        ASSERT_TRUE(c.insert(k.fit, more).accepted());
        const uint16_t bytes = uint16_t(2 * k.words);
        EXPECT_EQ(bytesAt(c.image, 0xC7DE, bytes), more.code);
        // The upper part now ends in a continuation marker, 0x5A 0x00, followed by the address of
        // the first line in the lower window. The end marker moves behind that line.
        EXPECT_EQ(bytesAt(c.image, k.upperEnd, 4), (Bytes{0x5A, 0x00, 0xC7, 0xDE}));
        EXPECT_EQ(bytesAt(c.image, uint16_t(0xC7DE + bytes), 4), (Bytes{0x5B, 0x52, 0, 0}));
        EXPECT_EQ(identWord(c.image, 50), k.fit - 1);
        // Word 52 stays with the last line of the upper window, one line length below its end,
        // while words 54 and 56 go on into the lower window.
        EXPECT_EQ(identWord(c.image, 52), k.upperEnd - bytes);
        EXPECT_EQ(identWord(c.image, 54), k.fit);
        EXPECT_EQ(identWord(c.image, 56), 0xC7DE + bytes);
        EXPECT_EQ(identWord(c.image, 58), k.upperEnd);
        EXPECT_TRUE(sumsRight(c.image));

        // Inserting at the front pushes one more line across.
        ASSERT_TRUE(c.insert(0, plain(901, k.words)).accepted());
        // The lines have equal lengths, so the upper window keeps the same number of them. Its
        // former last line, k.fit - 1, now opens the lower window and the line that was there
        // moves up behind it.
        EXPECT_EQ(bytesAt(c.image, 0xC7DE, bytes), plain(k.fit - 1, k.words).code);
        EXPECT_EQ(bytesAt(c.image, uint16_t(0xC7DE + bytes), bytes), more.code);
        EXPECT_TRUE(sumsRight(c.image));

        // Two deletions bring the program back into the upper window: no continuation left.
        ASSERT_TRUE(c.remove(0).accepted());
        // After the first removal the line added past the upper window is at index k.fit again.
        ASSERT_TRUE(c.remove(k.fit).accepted());
        EXPECT_EQ(identWord(c.image, 56), k.upperEnd);
        EXPECT_EQ(bytesAt(c.image, k.upperEnd, 4), (Bytes{0x5B, 0x52, 0, 0}));
        // 18 bytes cover the longest case, a seven-word line of 14 bytes and the four-byte end
        // marker.
        EXPECT_EQ(bytesAt(c.image, 0xC7DE, 18), Bytes(18, 0));
        EXPECT_EQ(c.program(), lines);
        EXPECT_TRUE(sumsRight(c.image));
    }
}

// Element tables: word slots hold the defining line's address plus an offset, counters count
// the uses, a step definition also has a bit.
TEST(EmulationElements, EntriesFollowTheirLines)
{
    struct Case {
        const char* name;
        TestLine line;
        uint16_t at;
        bool slot;
        uint8_t offset;
        uint16_t bitByte;  // 0: none
        uint8_t bit;
    };
    // The addresses follow from the numbers. Label slots are two bytes each from 0xC428, so label
    // 3 is at 0xC42E and label 15 at 0xC446, and the jump counters are single bytes from 0xC448.
    // Step bits start at 0xC7C4 with eight to a byte: step 12 is 8 + 4, so it is bit 4, or 0x10,
    // of byte 0xC7C5. The slots of a step and of the post line point four bytes on, just behind
    // the two words of the line.
    const Case cases[] = {
        {"label 3", label(3), 0xC42E, true, 0, 0, 0},
        {"label 15", label(15), 0xC446, true, 0, 0, 0},
        {"subroutine 2", subroutine(2), 0xC45C, true, 0, 0, 0},
        {"step 5", step(5), 0xC490, true, 4, 0xC7C4, 0x20},
        {"step 12", step(12), 0xC49E, true, 4, 0xC7C5, 0x10},
        {"step 62", step(62), 0xC502, true, 4, 0xC7CB, 0x40},
        {"post", post(), 0xC504, true, 4, 0, 0},
        {"jump to 3", jump(3), 0xC44B, false, 0, 0, 0},
        {"call of 2", call(2), 0xC47A, false, 0, 0, 0},
        {"use of step 7", stepUse(7), 0xC50C, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c = defaultApp();
        c.append({plain(0), plain(1)});
        ASSERT_TRUE(c.insert(1, k.line).accepted());
        // The tested line goes behind one line of one word, two bytes after the program's start.
        const uint16_t address = 0xFB82;
        if (k.slot) {
            EXPECT_EQ(wordAt(c.image, k.at), address + k.offset);
            // Following the slot back to the line proves that it points at the words themselves
            // and not just at a plausible address.
            EXPECT_EQ(bytesAt(c.image, uint16_t(wordAt(c.image, k.at) - k.offset), 2),
                      Bytes(k.line.code.begin(), k.line.code.begin() + 2));
        } else {
            EXPECT_EQ(byteAt(c.image, k.at), 1);
            // A second use must raise the counter instead of setting it again, and removing one of
            // the two must leave the other counted.
            ASSERT_TRUE(c.insert(2, k.line).accepted());
            EXPECT_EQ(byteAt(c.image, k.at), 2);
            ASSERT_TRUE(c.remove(2).accepted());
            EXPECT_EQ(byteAt(c.image, k.at), 1);
        }
        if (k.bitByte) {
            EXPECT_EQ(byteAt(c.image, k.bitByte), k.bit);
        }
        EXPECT_TRUE(sumsRight(c.image));

        // Lines inserted and removed before it move it.
        ASSERT_TRUE(c.insert(0, plain(2, 5)).accepted());
        if (k.slot) {
            // Five words in front move the line by 10 bytes, from 0xFB82 to 0xFB8C.
            EXPECT_EQ(wordAt(c.image, k.at), address + 10 + k.offset);
        }
        ASSERT_TRUE(c.remove(1).accepted());
        if (k.slot) {
            EXPECT_EQ(wordAt(c.image, k.at), 0xFB8A + k.offset);
        }
        // Replacing five words by two moves the line down six bytes, to 0xFB84. A replacement has
        // to shift the table entries by the difference in length.
        ASSERT_TRUE(c.replace(0, plain(3, 2)).accepted());
        if (k.slot) {
            EXPECT_EQ(wordAt(c.image, k.at), 0xFB84 + k.offset);
        }
        EXPECT_TRUE(sumsRight(c.image));

        // Gone with its line.
        ASSERT_TRUE(c.remove(1).accepted());
        // An entry of zero means that nothing defines or uses the element, so a stale address or
        // count left here would pass for a live one.
        if (k.slot) {
            EXPECT_EQ(wordAt(c.image, k.at), 0);
        } else EXPECT_EQ(byteAt(c.image, k.at), 0);
        if (k.bitByte) {
            EXPECT_EQ(byteAt(c.image, k.bitByte), 0);
        }
        EXPECT_TRUE(sumsRight(c.image));
    }
}

TEST(EmulationElements, SecondDefinitionIsRefused)
{
    struct Case {
        const char* name;
        TestLine line;
        uint8_t reason;
    };
    // Each kind of definition has its own refusal reason, and the jump and the step use have none,
    // since uses may repeat.
    const Case cases[] = {
        {"label", label(3), 4},
        {"subroutine", subroutine(9), 5},
        {"step", step(40), 6},
        {"post", post(), 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c = defaultApp();
        c.append({k.line, plain(0), plain(1)});
        const Image before = c.image;
        const struct {
            const char* how;
            std::function<Reply()> send;
        } ways[] = {
            {"insert", [&] { return c.insert(3, k.line); }},
            {"replace", [&] { return c.replace(2, k.line); }},
            {"block",
             [&] {
                 return c.insertBlock(1, {plain(5), k.line});
             }},
        };
        for (const auto& w : ways) {
            SCOPED_TRACE(w.how);
            const Reply r = w.send();
            EXPECT_EQ(r.code(), 0xFD);
            EXPECT_EQ(r.status(), k.reason);
            EXPECT_EQ(r.length, 4);
            EXPECT_TRUE(c.image == before) << "image changed";
        }
        // A block that defines it twice is refused as a whole, even without the first line.
        ASSERT_TRUE(c.remove(0).accepted());
        const Image without = c.image;
        // The program no longer holds the definition, so the clash is found between two lines of
        // the same request.
        const Reply twice = c.insertBlock(0, {k.line, plain(6), k.line});
        EXPECT_EQ(twice.status(), k.reason);
        EXPECT_TRUE(c.image == without);
        // Replacing the definition by itself clashes with nothing.
        ASSERT_TRUE(c.insert(0, k.line).accepted());
        // The line being replaced has to be left out of the search for an earlier definition.
        EXPECT_TRUE(c.replace(0, k.line).accepted());
        EXPECT_TRUE(sumsRight(c.image));
    }
}

TEST(EmulationRefusals, LeaveTheImageAsItWas)
{
    // Four lines, 0 to 3, and scheduler record 2. The numbers in the table below are chosen just
    // past these.
    Controller base = defaultApp();
    base.append({plain(0), label(1), plain(2, 7), plain(3)});
    ASSERT_TRUE(base.sub(18, Controller::schedulerRecord(2)).accepted());
    // Nine seven-word lines would need 9 * 15 = 135 bytes in a block reply, more than the 120 it
    // can carry.
    std::vector<TestLine> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(plain(i, 7));
    Controller big = defaultApp();
    big.append(nine);

    auto withLength = [](Bytes request, size_t length) {
        request.resize(length);
        return request;
    };
    // The request ends after its two information bytes, which announce 28 bytes of code.
    Bytes shortBlock = {0x90, 0, 7, 0, 0, 0, 2, 0, 0x37, 0x37};  // two 7-word lines, no words
    // The controller is a pointer so that cases can share one prepared image. That works because a
    // refused request must leave the image unchanged, which the loop checks for every case.
    struct Case {
        const char* name;
        Controller* c;
        Bytes request;
        uint8_t reason;
    };
    auto sub = [](uint8_t code, Bytes data) {
        Bytes r = {0x90, 0, code, 0};
        r.insert(r.end(), data.begin(), data.end());
        return r;
    };
    auto line = [&](uint8_t code, int n, const TestLine& l) { return sub(code, Controller::record(n, l)); };
    auto blockRead = [&](int first, int count) {
        Bytes d = {uint8_t(first), 0, uint8_t(count), 0};
        d.resize(124);
        return sub(8, d);
    };
    const Case cases[] = {
        {"read past the last line", &base, line(1, 4, {}), 3},
        {"replace past the last line", &base, line(2, 4, plain(9)), 3},
        {"delete past the last line", &base, line(4, 4, {}), 3},
        {"insert beyond one past the last", &base, line(3, 5, plain(9)), 3},
        {"insert at line 1000", &base, line(3, 1000, plain(9)), 3},
        {"insert of a line without words", &base, line(3, 0, TestLine{0x30, {}}), 3},
        {"line request cut short", &base, withLength(line(3, 0, plain(9)), 12), 3},
        {"jump to label 16", &base, line(3, 0, jump(16)), 3},
        {"step 63", &base, line(3, 0, step(63)), 3},
        {"block read past the end", &base, blockRead(2, 3), 3},
        {"block read of no lines", &base, blockRead(0, 0), 3},
        {"block read of more than 120 bytes", &big, blockRead(0, 9), 3},
        {"block insert beyond its request", &base, shortBlock, 3},
        {"block insert of no lines", &base, sub(7, Controller::block(0, {})), 3},
        {"scheduler read of a missing record", &base, sub(16, Controller::schedulerRecord(3)), 3},
        {"scheduler rewrite of a missing record", &base, sub(17, Controller::schedulerRecord(3)), 3},
        {"scheduler remove of a missing record", &base, sub(19, Controller::schedulerRecord(3)), 3},
        {"scheduler record added twice", &base, sub(18, Controller::schedulerRecord(2)), 9},
        {"scheduler request cut short", &base, withLength(sub(18, Controller::schedulerRecord(4)), 10), 3},
        {"identification cut short", &base, withLength(sub(20, defaultIdentification()), 49), 3},
        {"memory read outside the windows", &base, sub(22, {0xFB, 0x7F, 1}), 3},
        {"memory read across the window's end", &base, sub(22, {0x70, 0xDC, 0x20}), 3},
        {"memory read of nothing", &base, sub(22, {0x00, 0xC0, 0}), 3},
        {"memory read longer than a reply", &base, sub(22, {0x00, 0xC0, 122}), 3},
        {"memory read without its length", &base, sub(22, {0x00, 0xC0}), 3},
        {"memory write longer than its request", &base, sub(23, {0x00, 0xC6, 8, 1, 2, 3}), 3},
        {"memory write into the gap", &base, sub(23, {0x00, 0xE0, 1, 1}), 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Image before = k.c->image;
        // The cases are sent raw, since the helper methods would fill a short request up to its
        // full size.
        const Reply r = k.c->send(k.request);
        EXPECT_EQ(r.handled, 0);
        EXPECT_EQ(r.code(), 0xFD);
        EXPECT_EQ(r.status(), k.reason);
        EXPECT_EQ(r.length, 4);
        EXPECT_EQ(r.bytes[2], k.request[2]) << "the sub-code stays";
        EXPECT_TRUE(k.c->image == before) << "image changed";
    }
}

TEST(EmulationRefusals, ProtectedApplication)
{
    Controller c = defaultApp();
    c.append({plain(0)});
    // 0xC01B is identification byte 27, the protection flag. This write is itself accepted because
    // protection applies to the requests after it.
    ASSERT_TRUE(c.memoryWrite(0xC01B, {1}).accepted());
    ASSERT_TRUE(sumsRight(c.image));
    const Image before = c.image;
    const struct {
        const char* name;
        Bytes data;
        uint8_t sub;
    } refused[] = {
        {"memory read", {0x80, 0xFB, 2}, 22},
        {"memory write", {0x80, 0xFB, 1, 0}, 23},
        {"line read", Controller::record(0, {}), 1},
        {"line insert", Controller::record(0, plain(1)), 3},
        {"block read", Controller::block(0, {plain(0)}), 8},
        {"scheduler add", Controller::schedulerRecord(1), 18},
        {"identification", defaultIdentification(), 20},
    };
    // Refusals for protection carry reason 11. The data are well formed, so reason 3 for a bad
    // request cannot be what stops them.
    for (const auto& k : refused) {
        SCOPED_TRACE(k.name);
        const Reply r = c.sub(k.sub, k.data);
        EXPECT_EQ(r.code(), 0xFD);
        EXPECT_EQ(r.status(), 11);
        EXPECT_TRUE(c.image == before);
    }
    EXPECT_TRUE(c.check().accepted()) << "the check is above the protected sub-codes";
    // Sub-code 24 is still obeyed. It empties the program and leaves byte 27 set, so the requests
    // above would go on being refused.
    const Reply cleared = c.sub(24);
    EXPECT_TRUE(cleared.accepted());
    EXPECT_EQ(cleared.status(), 0);
    EXPECT_EQ(c.lineCount(), 0);
    EXPECT_EQ(c.image[27], 1) << "clearing the program keeps the protection";
    EXPECT_TRUE(sumsRight(c.image));
}

TEST(EmulationRefusals, MemoryFull)
{
    struct Case {
        int records;  // scheduler records above the program
        int lowerLines;
    };
    // 63 seven-word lines fill the upper window; the rest go below 0xDC7E less the records.
    const Case cases[] = {{0, 376}, {3, 373}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.records);
        Controller c = defaultApp();
        // Batched edits skip the program check, which has no part in this test.
        c.batched = true;
        for (int r = 0; r < k.records; ++r) ASSERT_TRUE(c.sub(18, Controller::schedulerRecord(uint8_t(r))).accepted());
        std::vector<TestLine> lines;
        for (int i = 0; i < 63 + k.lowerLines; ++i) lines.push_back(plain(i, 7));
        c.append(lines);
        ASSERT_EQ(c.lineCount(), 63 + k.lowerLines);
        const uint16_t end = identWord(c.image, 56);
        const uint16_t low = identWord(c.image, 60);
        EXPECT_EQ(low, 0xDC7E - 14 * k.records);
        // The four bytes are the end marker, which needs room below the records like the lines do.
        const int spare = low - end - 4;  // bytes left beside the end marker
        ASSERT_GE(spare, 0);
        ASSERT_LT(spare, 14);
        EXPECT_EQ(plcimage::freeMemory(plcimage::identOfImage(c.image)), unsigned(spare));

        EXPECT_EQ(spare, 12) << "six words short of another seven-word line";

        const Image before = c.image;
        // Both requests are sent before the loop body first runs, as the list is built beforehand.
        // The block's three-word line would fit by itself, but the block needs 14 bytes and is
        // refused as a whole.
        for (const Reply& r : {c.insert(5, plain(1000, 7)), c.insertBlock(0, {plain(1001, 3), plain(1002, 4)})}) {
            EXPECT_EQ(r.code(), 0xFD);
            EXPECT_EQ(r.status(), 2);
            EXPECT_TRUE(c.image == before);
        }
        EXPECT_EQ(c.sub(18, Controller::schedulerRecord(99)).status(), 2) << "a record needs seven free words";
        EXPECT_TRUE(c.image == before);
        // At the front it would push the last upper line into the lower window as well.
        EXPECT_EQ(c.insert(0, plain(1003, 6)).status(), 2);
        // The upper window has 10 bytes beside its last line. Twelve more at the front push that
        // 14-byte line into the lower window, where 12 are free. The room needed thus depends on
        // where a line goes in, not just on its length.
        EXPECT_TRUE(c.image == before);
        // The same six words at the end take exactly the 12 free bytes.
        ASSERT_TRUE(c.insert(c.lineCount(), plain(1003, 6)).accepted());
        EXPECT_EQ(identWord(c.image, 56) + 4, low) << "the end marker meets the records";
        const Image exact = c.image;
        EXPECT_EQ(c.insert(c.lineCount(), plain(1004, 1)).status(), 2);
        EXPECT_TRUE(c.image == exact);
        // At the front it fits: the upper window still has ten bytes beside its last line.
        EXPECT_TRUE(c.insert(0, plain(1004, 1)).accepted());
        // Two bytes more in the upper window, 0xFEF2 + 2, and nothing moves in the lower one.
        EXPECT_EQ(identWord(c.image, 58), 0xFEF4);
        EXPECT_TRUE(sumsRight(c.image));
    }
}

// A long run of random edits, each checked against a list kept beside it.
TEST(EmulationLines, RandomEditsKeepTheSumsAndTheLines)
{
    Controller c = defaultApp();
    std::vector<TestLine> model;
    // A fixed seed gives the same edits in each run, so the operation number in a failure can be
    // reproduced.
    std::mt19937 random(462);
    // The argument must be greater than zero; that is why the branches below choose a line to
    // remove or replace only when there is one.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto defines = [&](const TestLine& l) {
        for (const TestLine& m : model)
            if (m == l) return true;
        return false;
    };
    // A second definition of a label, anywhere but in the line it replaces.
    auto clashes = [&](const TestLine& l, int except) {
        // The mask drops the word count, leaving the class. Of the lines used here just labels are
        // limited to one definition; equal jumps and plain lines may repeat.
        if ((l.info & 0xF8) != 0x60) return false;
        for (size_t i = 0; i < model.size(); ++i)
            if (int(i) != except && model[i] == l) return true;
        return false;
    };
    for (int op = 0; op < 1500; ++op) {
        SCOPED_TRACE(op);
        const int n = int(model.size());
        const int what = pick(10);
        // About one line in eight is a label and one in eight of the rest a jump. Jumps may lack
        // their label: the edit is still accepted and only its status reports the failed check, so
        // the status is not compared.
        const TestLine l = pick(8) == 0 ? label(pick(16)) : pick(8) == 0 ? jump(pick(16)) : plain(op, 1 + pick(7));
        Reply r;
        bool clash = false;
        // Of ten draws five insert, three remove and two replace, so the program grows in the long
        // run. An empty program always gets an insert.
        if (n == 0 || what < 5) {
            // One more position than there are lines, so a line can also go behind the last one.
            const int at = pick(n + 1);
            clash = clashes(l, -1);
            r = c.insert(at, l);
            // The model changes only when the request should be accepted. A wrongly accepted clash
            // then shows as a different line count.
            if (!clash) model.insert(model.begin() + at, l);
        } else if (what < 8) {
            const int at = pick(n);
            r = c.remove(at);
            EXPECT_EQ(r.bytes[6], model[size_t(at)].info) << "the deleted line comes back";
            model.erase(model.begin() + at);
        } else {
            const int at = pick(n);
            // The replaced line does not count as a clash with itself.
            clash = clashes(l, at);
            r = c.replace(at, l);
            if (!clash) model[size_t(at)] = l;
        }
        if (clash) {
            EXPECT_EQ(r.code(), 0xFD);
            EXPECT_EQ(r.status(), 4);
        } else {
            ASSERT_TRUE(r.accepted()) << int(r.status());
        }
        ASSERT_TRUE(sumsRight(c.image));
        // localAppState returns the stored state byte as long as the sums are right; with a wrong
        // checksum word it would report no application.
        ASSERT_EQ(plcimage::localAppState(c.image), c.image[26]);
        ASSERT_EQ(c.lineCount(), int(model.size()));
        // Reading back the whole program takes many block requests, so it is done once in a
        // hundred edits; the cheaper checks above run after each one.
        if (op % 100 == 99) {
            ASSERT_EQ(c.program(), model);
            // Every label slot points at its own line's words; the end word at the end marker.
            for (int k = 0; k < 16; ++k) {
                // A slot is nonzero exactly when the model holds that label, which catches both a
                // lost entry and one left by a removed line.
                const uint16_t slot = wordAt(c.image, uint16_t(0xC428 + 2 * k));
                EXPECT_EQ(slot != 0, defines(label(k))) << "label " << k;
                if (slot) {
                    EXPECT_EQ(bytesAt(c.image, slot, 4), label(k).code);
                }
            }
            EXPECT_EQ(bytesAt(c.image, identWord(c.image, 56), 2), (Bytes{0x5B, 0x52}));
        }
    }
    EXPECT_EQ(c.program(), model);
}

TEST(EmulationScheduler, RecordsBelowTheChecksumWord)
{
    Controller c = defaultApp();
    c.append({plain(0), plain(1)});
    // The fill byte differs per record, 0x12, 0x15 and 0x19, so a moved record can be told from
    // its neighbours.
    for (uint8_t n : {2, 5, 9}) {
        const Reply r = c.sub(18, Controller::schedulerRecord(n, uint8_t(0x10 + n)));
        ASSERT_TRUE(r.accepted());
        EXPECT_EQ(r.length, 18);
    }
    // Three records of 14 bytes. They are stacked downwards in the order they arrive: 0xDC7E - 14
    // = 0xDC70, then 0xDC62 and 0xDC54.
    EXPECT_EQ(identWord(c.image, 60), 0xDC7E - 42);
    EXPECT_EQ(byteAt(c.image, 0xDC70), 2);
    EXPECT_EQ(byteAt(c.image, 0xDC62), 5);
    EXPECT_EQ(byteAt(c.image, 0xDC54), 9);
    EXPECT_TRUE(sumsRight(c.image));

    // Just the number is sent; the other bytes of the reply come from the stored record.
    Reply r = c.sub(16, Controller::schedulerRecord(5));
    ASSERT_TRUE(r.accepted());
    EXPECT_EQ(Bytes(r.bytes + 4, r.bytes + 18), Controller::schedulerRecord(5, 0x15));

    Bytes changed = Controller::schedulerRecord(5, 0x77);
    // A rewrite keeps the record in its place, so the lowest address in word 60 does not change.
    ASSERT_TRUE(c.sub(17, changed).accepted());
    EXPECT_EQ(bytesAt(c.image, 0xDC62, 14), changed);
    EXPECT_TRUE(sumsRight(c.image));

    // The lowest record takes the place of the one removed.
    r = c.sub(19, Controller::schedulerRecord(2));
    ASSERT_TRUE(r.accepted());
    EXPECT_EQ(Bytes(r.bytes + 4, r.bytes + 18), Controller::schedulerRecord(2, 0x12));
    // Record 9 moves from 0xDC54 into the gap at 0xDC70, while record 5 stays. Records are
    // therefore not kept in order of number or arrival, and an address must not be remembered
    // across a removal.
    EXPECT_EQ(bytesAt(c.image, 0xDC70, 14), Controller::schedulerRecord(9, 0x19));
    EXPECT_EQ(bytesAt(c.image, 0xDC54, 14), Bytes(14, 0));
    EXPECT_EQ(identWord(c.image, 60), 0xDC62);
    EXPECT_TRUE(sumsRight(c.image));
    // Removing the lowest one.
    ASSERT_TRUE(c.sub(19, Controller::schedulerRecord(5)).accepted());
    // Record 5 is now the lowest, so nothing has to move: its bytes are cleared and word 60 goes
    // up by 14.
    EXPECT_EQ(bytesAt(c.image, 0xDC62, 14), Bytes(14, 0));
    EXPECT_EQ(identWord(c.image, 60), 0xDC70);
    EXPECT_EQ(c.sub(16, Controller::schedulerRecord(9)).accepted(), true);
    EXPECT_TRUE(sumsRight(c.image));
    EXPECT_EQ(c.program(), (std::vector<TestLine>{plain(0), plain(1)}));
}

TEST(EmulationApplication, IdentificationWrite)
{
    Controller c = defaultApp();
    c.append({plain(0), jump(3)});                       // a program that fails the check: byte 26 is 1
    ASSERT_TRUE(c.memoryWrite(0xC01C, {1}).accepted());  // autoload
    // 46 different bytes, 0xA0 to 0xCD, so each byte found in the image can be traced to its place
    // in the request.
    Bytes d(46);
    for (size_t k = 0; k < d.size(); ++k) d[k] = uint8_t(0xA0 + k);
    const Reply r = c.sub(20, d);
    ASSERT_TRUE(r.accepted());
    EXPECT_EQ(r.length, 50);
    // The status is byte 26, left at 1 by the failed check; writing the identification does not
    // check the program.
    EXPECT_EQ(r.status(), 1);
    // Bytes 0 to 24 are copied one to one except the word at 2, whose two bytes change places.
    for (size_t k = 0; k <= 24; ++k) {
        if (k == 2 || k == 3) continue;
        EXPECT_EQ(c.image[k], d[k]) << k;
    }
    EXPECT_EQ(c.image[2], d[3]);
    EXPECT_EQ(c.image[3], d[2]);
    EXPECT_EQ((Bytes{c.image[25], c.image[26], c.image[27], c.image[28]}), (Bytes{0, 1, 0, 1})) << "left alone";
    // The request has no bytes for 25 to 28, so from image byte 29 on the data lie four bytes
    // lower.
    for (size_t k = 0; k < 15; ++k) EXPECT_EQ(c.image[29 + k], d[25 + k]) << k;
    // Three more words with their bytes exchanged. For k = 2 the request has 0xCC, 0xCD and the
    // image word at 48 becomes 0xCDCC.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(identWord(c.image, 44 + 2 * k), d[40 + 2 * k] | d[41 + 2 * k] << 8) << k;
    EXPECT_TRUE(sumsRight(c.image));
}

TEST(EmulationApplication, MemoryWritesKeepTheSums)
{
    struct Case {
        const char* name;
        uint16_t address;
        Bytes bytes;
    };
    // Beside an ordinary area the cases write over the places the sums are kept in, the top of the
    // upper window up to 0xFEFF, and the longest segment a reply can return.
    const Case cases[] = {
        {"configuration area", 0xC5C4, {1, 2, 3, 4, 5}},
        {"name in the identification block", 0xC00D, {'A', 'B', 'C'}},
        {"the block sum itself", 0xC03F, {0x55}},
        {"over the checksum word", 0xDC7C, {9, 9, 9, 9}},
        {"top of the upper window", 0xFEF0, Bytes(16, 0xEE)},
        {"a whole segment", 0xC600, Bytes(121, 0x42)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c = defaultApp();
        const Reply w = c.memoryWrite(k.address, k.bytes);
        ASSERT_TRUE(w.accepted());
        // The reply repeats address and length but not the data: 4 + 3 bytes.
        EXPECT_EQ(w.length, 7);
        EXPECT_TRUE(sumsRight(c.image));
        const Reply r = c.memoryRead(k.address, int(k.bytes.size()));
        ASSERT_TRUE(r.accepted());
        EXPECT_EQ(r.length, 7 + int(k.bytes.size()));
        EXPECT_EQ(r.bytes[4], uint8_t(k.address));
        EXPECT_EQ(r.bytes[5], uint8_t(k.address >> 8));
        EXPECT_EQ(r.bytes[6], k.bytes.size());
        const Bytes back(r.bytes + 7, r.bytes + 7 + k.bytes.size());
        // A written sum does not survive, because the emulation computes it anew after the write.
        // Of the four bytes from 0xDC7C the first two are ordinary memory and the last two are the
        // checksum word, so just the first two are compared.
        if (k.address == 0xC03F) EXPECT_EQ(back[0], plcimage::blockSum(c.image.data())) << "renewed after the write";
        else if (k.address == 0xDC7C) EXPECT_EQ(Bytes(back.begin(), back.begin() + 2), (Bytes{9, 9}));
        else EXPECT_EQ(back, k.bytes);
    }
}

TEST(EmulationApplication, DeleteApplicationThenClearProgram)
{
    struct Case {
        const char* name;
        size_t poked;  // identification byte set beforehand (0: none)
        bool sumsAfterDelete;
    };
    // Only the autoload byte is counted when the application is deleted.
    const Case cases[] = {
        {"nothing to undo", 0, true},
        {"autoload", 28, true},
        {"protected", 27, false},
        {"byte 62", 62, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c = defaultApp();
        c.append({plain(0), plain(1, 4), label(2), plain(3)});
        if (k.poked) {
            // A memory write renews the sums, so the image is consistent before the deletion
            // whichever byte was set.
            ASSERT_TRUE(c.memoryWrite(uint16_t(0xC000 + k.poked), {1}).accepted());
        }
        ASSERT_TRUE(sumsRight(c.image));

        const Reply d = c.sub(25);
        EXPECT_TRUE(d.accepted());
        EXPECT_EQ(d.status(), 1);
        EXPECT_EQ(d.length, 4);
        // Bytes 25, 27, 28 and 62 are reset and the state goes to 1, whatever was set before.
        EXPECT_EQ((Bytes{c.image[25], c.image[26], c.image[27], c.image[28], c.image[62]}), (Bytes{0, 1, 0, 0, 0}));
        EXPECT_EQ(identWord(c.image, 60), 0xDC7E);
        EXPECT_EQ(c.image[63], plcimage::blockSum(c.image.data()));
        EXPECT_EQ(c.lineCount(), 4) << "the program stays";
        // If the deletion reset a byte that it does not count, the checksum word no longer fits
        // and the image counts as holding no application. The block sum is right in either case.
        EXPECT_EQ(plcimage::localAppState(c.image), k.sumsAfterDelete ? 1 : plcimage::kNoApplication);

        // Clearing computes the sums afresh, so state 0 is reached even from the cases whose
        // checksum word was wrong.
        const Reply clear = c.sub(24);
        EXPECT_TRUE(clear.accepted());
        EXPECT_EQ(clear.status(), 0);
        EXPECT_EQ(c.lineCount(), 0);
        EXPECT_EQ(plcimage::localAppState(c.image), 0);
        EXPECT_EQ(bytesAt(c.image, 0xFB80, 4), (Bytes{0x5B, 0x52, 0, 0}));
        // Behind the four-byte marker the upper window is zero to its top: 0xFB84 + 0x37C =
        // 0xFF00.
        EXPECT_EQ(bytesAt(c.image, 0xFB84, 0x37C), Bytes(0x37C, 0));
        // This range holds the directory of information bytes and the tables of the elements,
        // which must not outlive the program.
        EXPECT_EQ(bytesAt(c.image, 0xC040, 0xC544 - 0xC040), Bytes(0xC544 - 0xC040, 0));
        EXPECT_EQ(identWord(c.image, 50), plcimage::kNoLine);
        EXPECT_EQ(identWord(c.image, 56), 0xFB80);
    }
}

TEST(EmulationCheck, RulesOfTheProgramStructure)
{
    const TestLine ld = plain(0);
    const TestLine open = only(0x70), close = only(0x78), ret = only(0x80);
    const TestLine blockOpen = only(0x88), inBlock = only(0x90), blockClose = only(0x98);
    const TestLine section = only(0xB8), sectionMid = only(0x48), sectionEnd = only(0x40);
    struct Case {
        const char* name;
        std::vector<TestLine> lines;
        int code;  // -1: passes
        int line;
    };
    // Eight levels are allowed, so the ninth opening, at index 8, is the line reported.
    std::vector<TestLine> nineOpen(9, open), nineBlocks(9, blockOpen);
    nineOpen.push_back(ld);
    nineBlocks.push_back(ld);
    // The number after the lines is the rule reported, the last one the line. With two rules
    // broken, an undefined target comes first: the jump to 4 inside a nesting gives 0, not 3. What
    // is left open is not always reported where it opened: for the nesting it is the program's
    // last line, 2, for the section its opening line, 1. A label has to be followed by a line that
    // can head a rung, so a label before a jump gives 12.
    const Case cases[] = {
        {"plain lines", {ld, ld}, -1, 0},
        {"label and jump", {jump(3), label(3), ld}, -1, 0},
        {"jump to an undefined label", {ld, jump(3), ld}, 0, 1},
        {"jump inside a nesting", {label(3), ld, open, jump(3), close}, 3, 3},
        {"undefined label wins over the nesting", {open, jump(4), close}, 0, 1},
        {"call of an undefined subroutine", {ld, call(2)}, 1, 1},
        {"label as the last line", {ld, label(3)}, 12, 1},
        {"label not heading a rung", {label(3), jump(3)}, 12, 0},
        {"label heading a section", {label(3), section, sectionMid, sectionEnd}, -1, 0},
        {"label inside a nesting", {open, label(3), ld, close}, 4, 1},
        {"subroutine inside a nesting", {open, subroutine(1), ld, close}, 5, 1},
        {"subroutine as the last line", {ld, subroutine(1)}, 13, 1},
        {"nesting deeper than 8", nineOpen, 6, 8},
        {"close without open", {ld, close}, 7, 1},
        {"nesting open at the end", {ld, open, ld}, 9, 2},
        {"return outside the subroutines", {ld, ret}, 14, 1},
        {"return inside a nesting", {subroutine(1), ld, open, ret}, 8, 3},
        {"subroutines ending in a return", {call(1), subroutine(1), ld, ret}, -1, 0},
        {"last subroutine without a return", {subroutine(1), ld, ret, subroutine(2), ld}, 21, 3},
        {"blocks deeper than 8", nineBlocks, 15, 8},
        {"block line outside a block", {ld, inBlock}, 16, 1},
        {"block closed without opening", {blockClose}, 17, 0},
        {"block open at the end", {ld, blockOpen, inBlock, blockOpen, blockClose}, 20, 3},
        {"steps in order", {step(5), ld, stepUse(5), stepUse(0)}, -1, 0},
        {"use of an undefined step", {step(5), ld, stepUse(6)}, 2, 2},
        {"use of a step before any step", {stepUse(0)}, 18, 0},
        {"undefined step wins over the order", {stepUse(4)}, 2, 0},
        {"step after the post part", {post(), step(5), ld}, 18, 1},
        {"step use after the post part", {step(5), ld, post(), stepUse(5)}, 18, 3},
        {"step as the last line", {ld, step(5)}, 19, 1},
        {"section end without a section", {sectionEnd}, 11, 0},
        {"section middle without a section", {ld, sectionMid}, 11, 1},
        {"two sections open", {section, ld, section}, 10, 2},
        {"section open at the end", {ld, section, ld}, 10, 1},
        {"section closed", {section, sectionMid, ld, sectionEnd, ld}, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c = defaultApp();
        // The lines go in unchecked, so the explicit check below is the first to see the whole
        // program, and its flags cannot come from an earlier insert.
        c.batched = true;
        c.append(k.lines);
        ASSERT_EQ(c.lineCount(), int(k.lines.size()));
        EXPECT_EQ(c.image[25], 0) << "no check while batched";
        c.batched = false;
        const Reply r = c.check();
        ASSERT_TRUE(r.accepted());
        EXPECT_EQ(r.length, 8);
        // A passing check sets byte 25 and clears the state in byte 26; a failing one does the
        // opposite. The request counts as accepted both times, so failure has to be read from the
        // status.
        if (k.code < 0) {
            EXPECT_EQ(r.status(), 0);
            EXPECT_EQ(c.image[25], 1);
            EXPECT_EQ(c.image[26], 0);
        } else {
            EXPECT_EQ(r.status(), 1);
            EXPECT_EQ(r.bytes[4], k.code);
            EXPECT_EQ(r.bytes[6] | r.bytes[7] << 8, k.line);
            EXPECT_EQ(c.image[25], 0);
            EXPECT_EQ(c.image[26], 1);
        }
        EXPECT_TRUE(sumsRight(c.image));
    }
}

TEST(EmulationCheck, StatusOfLineChanges)
{
    Controller c = defaultApp();
    c.batched = true;
    EXPECT_EQ(c.insert(0, plain(0)).status(), 1) << "unchecked while batched";
    const Reply batchedCheck = c.check();
    // During a batch the check answers 0 without looking at the program; byte 25 staying 0 shows
    // that.
    EXPECT_EQ(batchedCheck.status(), 0);
    EXPECT_EQ(c.image[25], 0) << "the check waits for the end of the batch";
    c.batched = false;
    // The first change after the batch checks the whole program, including the line put in while
    // batched.
    EXPECT_EQ(c.insert(1, plain(1)).status(), 0) << "checked after the change";
    EXPECT_EQ(c.insert(0, jump(7)).status(), 1) << "a change that breaks a rule";
    const Reply failed = c.check();
    EXPECT_EQ(failed.status(), 1);
    EXPECT_EQ(failed.bytes[4], 0) << "the undefined label's rule";
    // The label goes directly behind the jump and in front of plain lines, so it is defined and
    // heads a rung; removing it breaks the jump again.
    EXPECT_EQ(c.insert(1, label(7)).status(), 0);
    EXPECT_EQ(c.remove(1).status(), 1);
    EXPECT_TRUE(sumsRight(c.image));
}

TEST(EmulationRequests, NotHandled)
{
    // Requests with other leading codes, one without a sub-code, and sub-codes that the emulation
    // leaves to its caller.
    const Bytes cases[] = {
        {0x0F, 0},           {0x4F, 7, 0},
        {0x90, 0},           {0x90, 0, 0, 0},
        {0x90, 0, 5, 0},     {0x90, 0, 21, 0},
        {0x90, 0, 28, 0, 1}, {0x90, 0, 35, 0},
        {0x90, 0, 38, 0, 1}, {0x90, 0, 39, 0, 0x00, 0xC0, 1, 1},
        {0x90, 0, 27, 0},
    };
    for (const Bytes& request : cases) {
        // The first request types are too short to have a sub-code, so -1 is printed for them.
        SCOPED_TRACE(testing::Message() << int(request[0]) << "/" << (request.size() > 2 ? int(request[2]) : -1));
        Controller c = defaultApp();
        const Image before = c.image;
        const Reply r = c.send(request);
        EXPECT_EQ(r.handled, plcemu::kNotHandled);
        EXPECT_EQ(r.length, 4);
        // The caller may still have to deal with the request, so its bytes must not be touched.
        EXPECT_EQ(Bytes(r.bytes, r.bytes + request.size()), request) << "left as it was";
        EXPECT_TRUE(c.image == before);
    }
}

// The request builders, unchanged, against the local image with the target flag clear.
class EmulationRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Image, target flag and installed emulation are shared by the whole process, so each is
        // saved before the test puts its own in place.
        saved_ = plcimage::localImage();
        wasPlc_ = plcx::IsTargetPlc();
        plcx::SetTargetPlc(false);
        // Installing returns the emulation that was there before, which TearDown puts back.
        previous_ = plcx::SetPlcEmulation(&plcemu::localEmulation());
        plcimage::localImage() = Image{};
    }
    void TearDown() override
    {
        // The batch flag belongs to the shared local emulation. It is cleared here as well, in
        // case a test stops between switching it on and off.
        plcemu::localEmulation().SetBatchedDownload(false);
        plcx::SetPlcEmulation(previous_);
        plcx::SetTargetPlc(wasPlc_);
        plcimage::localImage() = saved_;
    }
    static Bytes record(int line, const TestLine& l) { return Controller::record(line, l); }

    Image saved_{};
    bool wasPlc_ = false;
    plcx::vqPlcEmulation* previous_ = nullptr;
};

TEST_F(EmulationRoad, BuildersAnsweredFromTheLocalImage)
{
    Image& image = plcimage::localImage();
    // The builder returns the status of an accepted request and the reason of a refused one
    // through the same number, so a 1 here is the unchecked state, not an error.
    EXPECT_EQ(plcx::SendSubRequest(25, nullptr, 0), 1);
    const Bytes ident = defaultIdentification();
    EXPECT_EQ(plcx::SendSubRequest(20, ident.data(), int(ident.size())), 1);
    EXPECT_EQ(plcx::SendSubRequest(24, nullptr, 0), 0);
    // Filled with other values first, so a result left unwritten would be noticed.
    uint8_t data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(plcx::CheckProgram(data), 0);
    EXPECT_EQ(plcimage::localAppState(image), 0);

    Bytes r = record(0, plain(0, 2));
    EXPECT_EQ(plcx::SendSubRequest(3, r.data(), 18), 0);
    r = record(1, label(4));
    EXPECT_EQ(plcx::SendSubRequest(3, r.data(), 18), 1) << "a label on the last line fails the check";
    EXPECT_EQ(plcx::SendSubRequest(3, r.data(), 18), 4) << "refusal reason as the result";
    Bytes back = record(0, {});
    // The buffer is both request and result: it goes out with the line number and comes back with
    // the line. The return value 1 is the state left by the failed check.
    EXPECT_EQ(plcx::SendSubRequestRead(1, back.data(), 18), 1);
    EXPECT_EQ(back, record(0, plain(0, 2)));
    EXPECT_EQ(plcx::CheckProgram(data), 1);
    // The four bytes are those from byte 4 of the reply: rule 12, then the line, low byte first,
    // from the third byte.
    EXPECT_EQ(data[0], 12);
    EXPECT_EQ(data[2] | data[3] << 8, 1);

    uint8_t words[4] = {};
    EXPECT_EQ(plcx::ReadMemory(0xFB80, 4, words), 0);
    EXPECT_EQ(Bytes(words, words + 4), plain(0, 2).code);
    const uint8_t config[3] = {7, 8, 9};
    // A successful write returns the application's state, 1 at this point, whereas the successful
    // read above returns 0.
    EXPECT_EQ(plcx::WriteMemory(0xC5C4, 3, config), 1);
    EXPECT_EQ(plcx::ReadMemory(0x7FFB, 1, words), 3) << "outside the windows";

    Bytes block = Controller::schedulerRecord(3, 0x33);
    EXPECT_EQ(plcx::SendSubRequest(18, block.data(), 14), 1);
    EXPECT_EQ(plcx::SendSubRequest(18, block.data(), 14), 9);
    Bytes read = Controller::schedulerRecord(3);
    EXPECT_EQ(plcx::SendSubRequestRead(16, read.data(), 14), 1);
    EXPECT_EQ(read, block);

    Bytes lines = Controller::block(0, {});
    // The empty block is just a way to get a zeroed buffer; count 2 then asks for both lines.
    // Their information bytes come back from index 4.
    lines[2] = 2;
    EXPECT_EQ(plcx::SendSubRequestRead(8, lines.data(), 124), 1);
    EXPECT_EQ(lines[4], plain(0, 2).info);
    EXPECT_EQ(lines[5], label(4).info);

    // Sub-code 21 is among those the emulation does not handle, which the builder turns into a
    // result of its own.
    EXPECT_EQ(plcx::SendSubRequest(21, nullptr, 0), plcx::RequestUnexpected) << "protect is not answered here";
    EXPECT_TRUE(sumsRight(image));
    EXPECT_EQ(plcimage::localAppState(image), 1);

    // Protected: memory requests are refused, clearing the program is still obeyed.
    const uint8_t one = 1;
    // Sets the protection flag, byte 27, by an ordinary write; from the next request on it
    // applies.
    EXPECT_EQ(plcx::WriteMemory(0xC01B, 1, &one), 1);
    EXPECT_EQ(plcx::ReadMemory(0xFB80, 2, words), 11);
    EXPECT_EQ(plcx::SendSubRequest(24, nullptr, 0), 0);
    EXPECT_EQ(plcimage::identOfImage(image).lines, 0);
}

TEST_F(EmulationRoad, BatchedDownloadSkipsTheCheck)
{
    Image& image = plcimage::localImage();
    ASSERT_EQ(plcx::SendSubRequest(25, nullptr, 0), 1);
    const Bytes ident = defaultIdentification();
    ASSERT_EQ(plcx::SendSubRequest(20, ident.data(), int(ident.size())), 1);
    ASSERT_EQ(plcx::SendSubRequest(24, nullptr, 0), 0);

    plcemu::localEmulation().SetBatchedDownload(true);
    Bytes lines = Controller::block(0, {plain(0), plain(1, 3), plain(2)});
    // The block is stored but not checked, so the state is still 1.
    EXPECT_EQ(plcx::SendSubRequest(7, lines.data(), 124), 1);
    uint8_t data[4];
    // The answer 0 does not mean that the program passed: byte 25 is still 0, and the real check
    // comes after the batch has ended.
    EXPECT_EQ(plcx::CheckProgram(data), 0);
    EXPECT_EQ(image[25], 0);
    plcemu::localEmulation().SetBatchedDownload(false);
    EXPECT_EQ(plcx::CheckProgram(data), 0);
    EXPECT_EQ(image[25], 1);
    EXPECT_TRUE(sumsRight(image));
}

}  // namespace
