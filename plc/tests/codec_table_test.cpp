// The template table file: what a malformed or short file gives, templates that depend on
// the controller, and the encoder's failures that only a table can provoke.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/vqFindFile.h"
#include "plc/tests/codec_fixture.h"

namespace {

using codec::ParsedLine;

// Gives each test a temporary folder for a table of its own. Loading replaces the codec's one
// table, and the base SetUp loads the installed table again before each test, so a table left by
// one test does not reach the next.
class CodecTable : public CodecTest {
protected:
    void SetUp() override
    {
        CodecTest::SetUp();
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array.
        char dir[] = "/tmp/plc_table_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
    }
    void TearDown() override
    {
        // The file goes first, because rmdir removes empty folders only. A test that wrote no file
        // just makes the remove fail, which is ignored.
        std::remove(path().c_str());
        rmdir(folder.c_str());
        CodecTest::TearDown();
    }
    std::string path() const { return folder + "/PLCCODE.TBL"; }
    bool load(const std::string& text, std::string& error)
    {
        // The stream is a temporary and is closed at the end of this statement, so the whole text
        // is on disk before it is loaded. A second call in the same test overwrites the first
        // table.
        std::ofstream(path(), std::ios::binary) << text;
        return codec::loadTemplatesFrom(path().c_str(), &error);
    }

    std::string folder;
};

TEST_F(CodecTable, InstalledTableLoads)
{
    EXPECT_EQ(codec::templateError(), "");
    EXPECT_GT(codec::templateCount(), 100u);
}

TEST_F(CodecTable, MalformedFilesAreRefusedWithTheirReason)
{
    // The reason is a part of the message and is searched for, so the rest of the wording may
    // change without breaking the test.
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const std::string head = "PLCCODE 1\n";
    const std::string nop = "9 19 : 0000\n";
    const Case cases[] = {
        {"empty", "", "no 'PLCCODE 1'"},
        {"no header", nop + "END 1\n", "line 1: the table must start with 'PLCCODE 1'"},
        {"another version", "PLCCODE 2\n" + nop + "END 1\n", "must start with 'PLCCODE 1'"},
        {"short", head + nop + "9 1A : 678D 770D\n", "ends after 2 templates without its END line"},
        {"miscounted", head + nop + "END 2\n", "END counts 2 templates, the table holds 1"},
        {"no count", head + nop + "END\n", "END needs the number of templates"},
        {"after the end", head + nop + "END 1\n" + nop, "line 4: text after the END line"},
        {"form 8", head + "8 19 : 0000\nEND 1\n", "line 2: no form number"},
        {"no instruction", head + "9\nEND 1\n", "no instruction number"},
        {"bad instruction", head + "9 1G : 0000\nEND 1\n", "'1G' is not two hexadecimal digits"},
        {"any instruction outside form 3", head + "1 * F0 : 0000\nEND 1\n", "only block arithmetic"},
        {"categories missing", head + "2 02 F3 : 0000\nEND 1\n", "needs 2 operand categories"},
        {"unknown condition", head + "9 19 fast : 0000\nEND 1\n", "unknown word 'fast'"},
        {"no colon", head + "9 19 0000\nEND 1\n", "unknown word '0000'"},
        {"generator out of range", head + "9 19 : G200 FF00\nEND 1\n", "'G200'"},
        {"five digits", head + "9 19 : 00000\nEND 1\n", "'00000'"},
        {"odd length", head + "9 19 : 00FF\nEND 1\n", "make 1 bytes"},
        {"too long", head + "9 19 : 0000 0000 0000 0000 0000 0000 0000 0000\nEND 1\n", "make 16 bytes"},
        {"thirteen steps", head + "9 19 : G178 G178 G178 G178 G178 G178 G178 G178 G178 G178 G178 G178 G178\nEND 1\n",
         "more than 12 steps"},
        {"no steps", head + "9 19 :\nEND 1\n", "make 0 bytes"},
        {"same key twice", head + nop + "9 19 : 0001\nEND 2\n", "line 3: a second template"},
        {"overlong line", head + "9 19 : 0000" + std::string(300, ' ') + "\nEND 1\n", "longer than 200"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(load(c.text, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(codec::templateError(), error);
        // Without a table nothing encodes or decodes, and nothing breaks.
        ParsedLine l;
        uint8_t record[codec::kLineRecordSize] = {};
        // Parsing does not need the table, so NOP still parses here and the failure shows up in
        // the encoder.
        ASSERT_EQ(codec::parseLine("NOP", codec::kFullCheck, l), codec::kParsed);
        EXPECT_EQ(codec::encodeLine(l, record), codec::kNoTemplate) << c.what;
        // With length 1 the zeroed record is NOP's code, which the installed table decodes. That
        // it finds no match shows that a failed load keeps neither the earlier table nor the good
        // templates read before the error, as in the case "short".
        record[2] = 1;
        EXPECT_EQ(codec::decodeLine(record, l), codec::kNoMatch) << c.what;
    }
    std::string error;
    EXPECT_FALSE(codec::loadTemplatesFrom((folder + "/none").c_str(), &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

TEST_F(CodecTable, CommentsBlankLinesAndCarriageReturnsAreAllowed)
{
    std::string error;
    ASSERT_TRUE(load("# a table\r\nPLCCODE 1\r\n\r\n  # nothing\n9 19 : 0000 # NOP\r\nEND 1\r\n", error)) << error;
    EXPECT_EQ(codec::templateCount(), 1u);
}

// Two templates with one form and instruction are accepted when their conditions exclude each
// other; without conditions that is the duplicate refused above. The table is loaded once and the
// flags change afterwards, so the conditions are applied when a line is encoded or decoded, not on
// loading.
TEST_F(CodecTable, TemplatesThatDependOnTheController)
{
    std::string error;
    ASSERT_TRUE(load("PLCCODE 1\n"
                     "9 19 ext : 0001\n"
                     "9 19 noext : 0002\n"
                     "9 1E second : 0003\n"
                     "9 1E nosecond : 0004\n"
                     "END 4\n",
                     error))
        << error;
    struct Case {
        bool extended, second;
        const char* text;
        Bytes code;
    };
    const Case cases[] = {
        {true, true, "NOP", {0x00, 0x01}},
        {false, true, "NOP", {0x00, 0x02}},
        {true, true, "END", {0x00, 0x03}},
        {true, false, "END", {0x00, 0x04}},
    };
    for (const Case& c : cases) {
        codec::setCapabilities(c.extended, c.second);
        RoundTrip r = roundTrip(c.text);
        ASSERT_EQ(r.encoded, codec::kEncoded) << c.text;
        EXPECT_EQ(hex(r.code), hex(c.code)) << c.text << c.extended << c.second;
        EXPECT_EQ(r.decoded, codec::kDecoded) << c.text;
        // The other controller's code is not this controller's.
        ParsedLine l;
        Bytes other = c.code;
        // The XOR turns a code into its partner's: 01 and 02 differ by 03, 03 and 04 differ by 07.
        // The result is in the table, but under the condition that does not hold now.
        other[1] ^= c.text[0] == 'N' ? 0x03 : 0x07;
        EXPECT_EQ(decodeBytes(other, l), codec::kNoMatch) << c.text;
    }
}

// Each template pairs a generator with an operand it cannot serve, so a template is found and the
// failure comes from the generator. AND %M1 is the contrast: the table has templates for LD alone,
// and the search itself fails.
TEST_F(CodecTable, EncoderFailuresOfGenerators)
{
    std::string error;
    ASSERT_TRUE(load("PLCCODE 1\n"
                     "1 02 E3 : 7777 G169\n"       // a timer has no address
                     "1 02 F0 : 7777 G176 FF00\n"  // a status bit is no module bit
                     "1 02 F2 : 7776 G162 FF00\n"  // modules 0-1 are not in memory
                     "END 3\n",
                     error))
        << error;
    struct Case {
        const char* text;
        int status;
    };
    const Case cases[] = {
        {"LD %I0.1", codec::kAddressZero},
        {"LD %M1", codec::kModuleBitZero},
        {"AND %M1", codec::kNoTemplate},
    };
    for (const Case& c : cases) {
        ParsedLine l;
        uint8_t record[codec::kLineRecordSize] = {};
        ASSERT_EQ(codec::parseLine(c.text, codec::kFullCheck, l), codec::kParsed) << c.text;
        EXPECT_EQ(codec::encodeLine(l, record), c.status) << c.text;
    }
    // A parsed line the encoder has no template for, whatever the table.
    ParsedLine timer;
    // Built by hand to reach the timer template of this table. Once the installed table is loaded
    // again, the same line gives kNoTemplate, so the status depends on the table and not on the
    // line alone.
    timer.form = codec::kFormOneOperand;
    timer.slot[0].code = 0x02;
    timer.slot[1].code = 0xE3;
    uint8_t record[codec::kLineRecordSize] = {};
    EXPECT_EQ(codec::encodeLine(timer, record), codec::kAddressZero);
    ASSERT_TRUE(codec::loadTemplates(&error)) << error;
    EXPECT_EQ(codec::encodeLine(timer, record), codec::kNoTemplate);
}

// Generators that the installed table does not use, by their bytes.
TEST_F(CodecTable, GeneratorsTheInstalledTableLeavesOut)
{
    std::string error;
    ASSERT_TRUE(load("PLCCODE 1\n"
                     "1 02 F0 : 7777 G183 G184 G195 G162\n"
                     "1 46 F0 : 7780 G162 G175\n"
                     "2 02 F3 F5 : 7779 G194 FF00 G164 G179 G182\n"
                     "3 * F3 F3 F5 : 7778 G186 G187 G191 G192\n"
                     "END 4\n",
                     error))
        << error;
    struct Case {
        const char* text;
        Bytes code;
        bool decodes;
    };
    // For %M5, 5 << 4 is 0x50; adding 0x8D gives 0xDD, setting the low bits gives 0x5F, and the
    // mask 1 << 5 is 0x20. For the comparisons, '<' is two places after '>' and gives 152 + 8 =
    // 0xA0, and '<>' is five places after it and gives 152 + 20 = 0xAC. The last case cannot
    // decode, as its bytes hold neither the operator nor the number of %MW1.
    const Case cases[] = {
        // %M5: bit 5 of 0xFF00. 183: bit << 4 plus 0x8D, 184: low bits set, 195: the bit's mask.
        {"LD %M5", {0x77, 0x77, 0xDD, 0x5F, 0x20, 0x00}, true},
        {"AND %M13", {0x77, 0x80, 0x01, 0x50}, true},
        // 194: the comparison's second selector, 152 + 4 per comparison from '>'.
        {"LD [ %MW0 < 5 ]", {0x77, 0x79, 0xA0, 0x00, 0xFF, 0x50, 0x00, 0x05}, true},
        {"LD [ %MW0 <> 5 ]", {0x77, 0x79, 0xAC, 0x00, 0xFF, 0x50, 0x00, 0x05}, true},
        // 186/187: 'A' for an immediate in slot 2 or 4, else 'B'; 191 slot 1's i, 192 slot 4's j.
        {"[ %MW3 := %MW1 + 5 ]", {0x77, 0x78, 'B', 'A', 0x03, 0x05}, false},
    };
    for (const Case& c : cases) {
        RoundTrip r = roundTrip(c.text);
        ASSERT_EQ(r.encoded, codec::kEncoded) << c.text;
        EXPECT_EQ(hex(r.code), hex(c.code)) << c.text;
        EXPECT_EQ(r.decoded == codec::kDecoded, c.decodes) << c.text;
        if (c.decodes) {
            EXPECT_EQ(r.back, r.line) << c.text;
        }
    }
}

// The table is looked for in the installation folder.
TEST_F(CodecTable, InstallationFolderHoldsTheTable)
{
    std::string error;
    // NOP gets the code 0042 here instead of its usual 0000, so the final check shows which table
    // was loaded.
    std::ofstream(path(), std::ios::binary) << "PLCCODE 1\n9 19 : 0042\nEND 1\n";
    setenv("MZ462WIN", folder.c_str(), 1);
    // The folder has to be reset after the variable is set, and once more after it is removed.
    // Both are undone before the assert, so a failed load does not leave later tests looking in
    // the temporary folder.
    vqFindFile::resetInstallFolder();
    bool loaded = codec::loadTemplates(&error);
    unsetenv("MZ462WIN");
    vqFindFile::resetInstallFolder();
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(codec::templateCount(), 1u);
    RoundTrip r = roundTrip("NOP");
    EXPECT_EQ(hex(r.code), hex({0x00, 0x42}));
}

}  // namespace
