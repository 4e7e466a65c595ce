// The instruction codec over single lines: code bytes of known instructions, refusals of the
// parser, the operand reader and writer, malformed code, the capability flags, and every
// operand of the memory map through encoder and decoder.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plc/tests/codec_fixture.h"
#include "plc/vqPlcTables.h"

namespace {

using codec::ParsedLine;

// The expected bytes are literals, so a mistake that the encoder and the decoder share still
// shows, which a plain round trip would let through. A case passes when the code bytes match, the
// decoded line equals the parsed one and the rendered text is the same up to blanks.
TEST_F(CodecTest, KnownLinesGiveTheirCodeAndComeBack)
{
    struct Case {
        const char* text;
        Bytes code;
    };
    // Words of the code stand high byte first. In the subtraction, %MW0 is FF50, %MW1 follows two
    // bytes on at FF52, and the constant -5 is FFFB. For the bits of %M and %S the last byte holds
    // the bit within its byte, shifted left by four: %M5 ends in 0x50, and so does %S13, since 13
    // is bit 5 of the second byte.
    const Case cases[] = {
        {"LD %I0.3", {0x77, 0x39}},                          // module 0 input: bit in bits 4-6, 9
        {"LD %I1.11", {0x77, 0x32}},                         // module 1, bits 8-15
        {"LD %I2.3", {0x6A, 0x0D, 0xE4, 0xEB, 0x77, 0x3D}},  // module 2's word, second byte
        {"%L5:", {0x40, 0x02, 0xFF, 0x05}},
        {"JMP %L5", {0x00, 0x00, 0x5F, 0x4E, 0x00, 0x05}},
        {"N", {0x67, 0x8D, 0x77, 0x0D}},
        {"MPS", {0x12, 0x00, 0x77, 0x00}},
        {"MPP", {0x11, 0x80}},
        {"MRD", {0x77, 0x00}},
        {"END", {0x5B, 0x52}},
        {"NOP", {0x00, 0x00}},
        {"LD %M5", {0x7E, 0x00, 0x77, 0x50}},      // status page 0xFF00, bit 5
        {"LD %S13", {0x7E, 0x39, 0x77, 0x50}},     // 0xFF38 + 1, bit 5
        {"LD 1", {0x7E, 0x7D, 0x77, 0x10}},        // the Boolean constant's bit
        {"LD %MW4:X3", {0x7E, 0x59, 0x77, 0x30}},  // bits 0-7 in the word's second byte
        {"LD %MW4:X11", {0x7E, 0x58, 0x77, 0x30}},
        {"LD %MW16:X0", {0x6A, 0x0D, 0xE0, 0x09, 0x77, 0x0D}},
        {"ST %Q0.2", {0x92, 0xAB}},                         // outputs set bit 7
        {"LDR %M9", {0x6A, 0x0D, 0xE5, 0x0B, 0x77, 0x1D}},  // rising edge memory of %M
        {"LDF %M9", {0x6A, 0x0D, 0xE5, 0x0F, 0x77, 0x1D}},
        {"LDR %I0.3", {0x7C, 0x77, 0xFB, 0x30}},
        {"ANDF %I1.9", {0x7B, 0x71, 0x04, 0x10}},
        {"BLK %TM3", {0x32, 0xE3, 0x03, 0x00}},
        {"SR7", {0x00, 0x00, 0x5F, 0x50, 0x00, 0x07}},
        {"LD [ %MW0 < 5 ]", {0x5E, 0x02, 0x58, 0x00, 0xFF, 0x50, 0x00, 0x05}},
        {"[ %MW300 := %KW2 ]", {0xA0, 0x01, 0xE5, 0x9E, 0xC5, 0x48}},
        {"[ %MW0 := %MW1 - -5 ]", {0x8E, 0x02, 0x9A, 0x00, 0xFF, 0x50, 0xFF, 0x52, 0xFF, 0xFB}},
        {"[ %MW0 := SHL( %MW1, 3 ) ]", {0x8C, 0x52, 0xFF, 0x50, 0xFF, 0x52, 0x00, 0x03}},
    };
    for (const Case& c : cases) {
        // roundTrip stops at the first step that fails and leaves the later results at -1. The
        // checks below follow the same order, so the first message names the step that broke. An
        // ASSERT also ends the whole test, so the cases after a broken one are not run.
        RoundTrip r = roundTrip(c.text);
        ASSERT_EQ(r.parsed, codec::kParsed) << c.text;
        ASSERT_EQ(r.encoded, codec::kEncoded) << c.text;
        EXPECT_EQ(hex(r.code), hex(c.code)) << c.text;
        ASSERT_EQ(r.decoded, codec::kDecoded) << c.text;
        EXPECT_EQ(r.back, r.line) << c.text;
        EXPECT_EQ(r.rendered, 0) << c.text;
        EXPECT_EQ(squeezed(r.text), squeezed(c.text)) << c.text;
    }
}

// The record is filled with 0xAA beforehand, which tells a byte the encoder cleared from one it
// never touched. Both matter here: unused code bytes must become zero, and bytes outside the
// encoder's part must keep what the caller put there.
TEST_F(CodecTest, EncoderWritesLengthAndClearsTheRest)
{
    uint8_t record[codec::kLineRecordSize];
    std::memset(record, 0xAA, sizeof record);
    ParsedLine l;
    ASSERT_EQ(codec::parseLine("JMP %L5", codec::kFullCheck, l), codec::kParsed);
    ASSERT_EQ(codec::encodeLine(l, record), codec::kEncoded);
    // The information byte counts words, not bytes: JMP %L5 has six code bytes, hence 3. The code
    // starts at index 3, so these six end at index 8, and indexes 9 to 16, the rest of the seven
    // words a record can hold, must be zero.
    EXPECT_EQ(record[2], 3);
    for (size_t n = 3 + 6; n < 17; ++n) EXPECT_EQ(record[n], 0) << n;
    // The line number and the unused byte are the caller's.
    EXPECT_EQ(record[0], 0xAA);
    EXPECT_EQ(record[1], 0xAA);
    EXPECT_EQ(record[17], 0xAA);
}

// The byte form is a fixed layout of 22 bytes, so reordering the fields of ParsedLine without
// adapting toBytes and fromBytes fails here. The buffer starts as 0x55 so that a byte which
// toBytes skips does not pass for a written zero.
TEST_F(CodecTest, ParsedLineKeepsTheLayoutOfItsBytes)
{
    ParsedLine l;
    ASSERT_EQ(codec::parseLine("LD [ %MW3 >= -2 ]", codec::kFullCheck, l), codec::kParsed);
    uint8_t b[ParsedLine::kBytes];
    std::memset(b, 0x55, sizeof b);
    l.toBytes(b);
    // Byte 0 is the form and byte 1 is zero, then come five slots of four bytes in the order j, i,
    // code, k. Slot 0 holds the instruction 0x02, slot 1 %MW3 with its number in i, slot 2 the
    // comparison 0x3C, and slot 3 the constant: -2 is 0xFFFE, low byte in j and high byte in i.
    // Slot 4 is unused and zero.
    const uint8_t want[ParsedLine::kBytes] = {2, 0,    0, 0,    0x02, 0,    0, 3, 0xC5, 0, 0,
                                              0, 0x3C, 0, 0xFE, 0xFF, 0xA9, 0, 0, 0,    0, 0};
    EXPECT_EQ(0, std::memcmp(b, want, sizeof b));
    EXPECT_EQ(ParsedLine::fromBytes(b), l);
}

// The result code is part of what is checked. Block lines can fail with kNoBlockForm, when text
// follows the closing bracket, or with kBadBlockLayout, when the tokens inside do not form a known
// arrangement; the other lines here give kParseRefused.
TEST_F(CodecTest, ParserRefusals)
{
    struct Case {
        const char* text;
        int result;
    };
    // Case keeps plain pointers, so these two strings must outlive the table that points into
    // them. Apart from its 300 blanks the first is a valid line, which leaves its length as the
    // reason for the refusal.
    const std::string tooLong = "LD " + std::string(300, ' ') + "%I0.1";
    const std::string longToken = "LD %MW1111111111111111";
    // Several constants lie one past a limit whose last good value is accepted in the next test:
    // 101 against 100 for %PWM.R, 10000 against 9999 for the .P of a timer, 8 against 7 for the .S
    // of a drum. The shift count is tried at both ends, 0 and 17, around its range of 1 to 16.
    const Case cases[] = {
        {"ST 1", codec::kParseRefused},  // class 1 is not writable
        {"LD 2", codec::kParseRefused},
        {"LD -5", codec::kParseRefused},
        {"LDN 1", codec::kParseRefused},
        {"LDN %SC1.2", codec::kParseRefused},
        {"[ %MW0 := #12345 ]", codec::kParseRefused},
        {"LD %MW007:X1", codec::kParseRefused},
        {"[ %M125:8 := %MW0 ]", codec::kParseRefused},
        {"[ %M8:8 := %M16:16 ]", codec::kParseRefused},
        {"[ %MW0:4 := %M8:4 ]", codec::kParseRefused},
        {"[ %MW0:4 := %KW0:5 ]", codec::kParseRefused},
        {"[ %MW0 := %MW1:2 ]", codec::kParseRefused},
        {"[ %TM0.P := 10000 ]", codec::kParseRefused},
        {"[ %PWM.R := 101 ]", codec::kParseRefused},
        {"[ %PLS.P := -1 ]", codec::kParseRefused},
        {"[ %DR0.S := 8 ]", codec::kParseRefused},
        {"[ %DR0.S := %MW1 ]", codec::kParseRefused},
        {"[ %MW0 := 40000 ]", codec::kParseRefused},
        {"[ %MW0 := SHL( %MW1, 0 ) ]", codec::kParseRefused},
        {"[ %MW0 := SHL( %MW1, 17 ) ]", codec::kParseRefused},
        {"[ %MW0 := 2#101 ]", codec::kParseRefused},
        {"[ %I0.1 := %MW1 ]", codec::kParseRefused},
        {"[ INC %KW1 ]", codec::kParseRefused},
        {"[ READ %MW1 ]", codec::kParseRefused},
        {"[ EXCH %MW1 ]", codec::kParseRefused},
        {"JMP %L16", codec::kParseRefused},
        {"SR16:", codec::kParseRefused},
        {"%L16:", codec::kParseRefused},
        {"SR5X", codec::kParseRefused},
        {"%L5:X", codec::kParseRefused},
        {"LDR %Q0.1", codec::kParseRefused},
        {"LDF %M40", codec::kParseRefused},
        {"LDR %I4.0", codec::kParseRefused},
        {"ANDR %MW0:X1", codec::kParseRefused},
        {"R %TM0", codec::kParseRefused},
        {"IN %M1", codec::kParseRefused},
        {"LD %I6.0", codec::kParseRefused},
        {"LD %I0.16", codec::kParseRefused},
        {"LD %IW1.0:X16", codec::kParseRefused},
        {"LD %IW1.0:X1.2", codec::kParseRefused},
        {"MCS", codec::kParseRefused},
        {"MCR", codec::kParseRefused},
        {"-*- 5", codec::kParseRefused},
        {"=*= POST", codec::kParseRefused},
        {"# 3", codec::kParseRefused},
        {"LD PUMP", codec::kParseRefused},
        {"LD %I0.1 (* note *)", codec::kParseRefused},
        {"(* a comment line *)", codec::kParseRefused},
        {"", codec::kParseRefused},
        {"ld %i0.1", codec::kParseRefused},
        {"LD %I0.1 %I0.2", codec::kParseRefused},
        {"MPS %M1", codec::kParseRefused},
        {"LD", codec::kParseRefused},
        {"LD [ %MW0 < ]", codec::kParseRefused},
        {"LD [ %MW0 ! 5 ]", codec::kParseRefused},
        {"LD [ %I0.1 < 5 ]", codec::kParseRefused},
        {"[ %MW0 := %MW1 ] X", codec::kNoBlockForm},
        {"[ %MW0 = %MW1 ]", codec::kBadBlockLayout},
        {"[ %MW0 := %MW1 + %MW2 %MW3 ]", codec::kBadBlockLayout},
        {"[ %MW0 := SQRT( %MW1, %MW2 ) ]", codec::kBadBlockLayout},
        {"[ INC %MW0 %MW1 ]", codec::kParseRefused},
        {"[ INC ]", codec::kParseRefused},
        {"A B C D E F G H", codec::kParseRefused},  // eight tokens
        {tooLong.c_str(), codec::kParseRefused},
        {longToken.c_str(), codec::kParseRefused},  // a token of 19 characters
    };
    for (const Case& c : cases) {
        ParsedLine l;
        EXPECT_EQ(codec::parseLine(c.text, codec::kFullCheck, l), c.result) << c.text;
    }
    ParsedLine l;
    // A null text is an ordinary refusal for the parser, so callers get a result code and no
    // crash.
    EXPECT_EQ(codec::parseLine(nullptr, codec::kFullCheck, l), codec::kParseRefused);
}

// A decimal constant takes the range of the operand it meets: unsigned beside %FC.P and
// %FC.Si, not negative beside %PLS.N and %PLS.P; and it comes back as it was written.
TEST_F(CodecTest, ImmediatesTakeTheRangeOfTheirOperand)
{
    struct Case {
        const char* text;
        bool accepted;
    };
    // The same number can be good or bad depending on its partner: 50000 is accepted beside %FC.P
    // and refused for %MW0, which is signed and ends at 32767. Hexadecimal constants are held to
    // the operand's range too: as a shift count 16#0010 is 16 and passes, while 16#11 is 17 and
    // does not.
    const Case cases[] = {
        {"LD [ %FC.P = 50000 ]", true},
        {"[ %FC.S1 := 65535 ]", true},
        {"[ %FC.P := -1 ]", false},
        {"[ %MW0 := 50000 ]", false},
        {"LD [ %MW0 = 32767 ]", true},
        {"LD [ %MW0 = -32768 ]", true},
        {"[ %PLS.N := 32767 ]", true},
        {"LD [ %PLS.P > -1 ]", false},
        {"[ %PLS.P := 16#7FFF ]", true},
        {"[ %TM1.P := 9999 ]", true},
        {"[ %C1.P := -1 ]", false},
        {"[ %PWM.R := 100 ]", true},
        {"[ %DR1.S := 7 ]", true},
        {"[ %MW0 := SHL( %MW1, 16#0010 ) ]", true},
        {"[ %MW0 := SHL( %MW1, 16#11 ) ]", false},
    };
    for (const Case& c : cases) {
        RoundTrip r = roundTrip(c.text);
        if (!c.accepted) {
            EXPECT_EQ(r.parsed, codec::kParseRefused) << c.text;
            continue;
        }
        // A decoded result implies that parsing and encoding succeeded, because roundTrip would
        // have returned earlier; the message prints both so that a failure can be placed.
        ASSERT_EQ(r.decoded, codec::kDecoded) << c.text << " " << r.parsed << " " << r.encoded;
        EXPECT_EQ(r.back, r.line) << c.text;
        // This is where the sign is settled. 50000 and -15536 are the same 16 bits, so the
        // renderer has to look at the neighbouring operand to write 50000 again beside %FC.P.
        EXPECT_EQ(squeezed(r.text), squeezed(c.text)) << c.text;
    }
}

// Lenient mode accepts lines that are still incomplete, and the parsed line holds as much as the
// text gives. The same texts are refused under kFullCheck, so a lenient result is not proof that a
// line can be encoded.
TEST_F(CodecTest, LenientModeTakesAMissingOperandAndAPrefix)
{
    ParsedLine l;
    EXPECT_EQ(codec::parseLine("LD", codec::kLenient, l), codec::kParsed);
    EXPECT_EQ(l.form, codec::kFormOneOperand);
    EXPECT_EQ(l.instruction(), 0x02);
    EXPECT_EQ(codec::parseLine("[ INC ]", codec::kLenient, l), codec::kParsed);
    EXPECT_EQ(codec::parseLine("BLK %MS", codec::kLenient, l), codec::kParsed);
    EXPECT_EQ(l.slot[1].code, 0xC2);  // %MSG, the first pattern it begins
    EXPECT_EQ(codec::parseLine("BLK %MS", codec::kFullCheck, l), codec::kParseRefused);
    // A prefix is no way around the classes.
    EXPECT_EQ(codec::parseLine("ST %TM", codec::kLenient, l), codec::kParseRefused);
}

// The reader's results are 0 for an operand read, 1 for text that has no operand's shape, and 2
// for a known shape whose number or length is out of range. Keeping 1 and 2 apart matters: %MW512
// is 2, while %MW007 with its leading zeros is 1.
TEST_F(CodecTest, OperandReaderAndWriter)
{
    struct Case {
        const char* text;
        int mode;
        int result;
        Bytes op;             // j, i, code, k
        const char* written;  // null: the text itself
    };
    const int full = codec::kFullCheck;
    // Numbers above 255 spill into k. For %MW300[%MW400], 300 is 256 + 44 and 400 is 256 + 144, so
    // i is 44, j is 144, and k is 3: bit 0 is the ninth bit of i and bit 1 that of j. Constants
    // use j for the low byte and i for the high byte, as #7FFF shows with FF and 7F.
    const Case cases[] = {
        {"%I0.3", full, 0, {3, 0, 0xB8, 0}, nullptr},
        {"%MW300", full, 0, {0, 44, 0xC5, 1}, nullptr},  // i's ninth bit in k
        {"%MW511:X15", full, 0, {15, 255, 0xC8, 1}, nullptr},
        {"%MW300[%MW400]", full, 0, {144, 44, 0xC7, 3}, nullptr},
        {"%IW1.2:X7", full, 0, {2, 1, 0xBA, 7}, nullptr},
        {"%FC.TH1", full, 0, {0, 1, 0xB5, 0}, nullptr},
        {"-32768", full, 0, {0x00, 0x80, 0xA9, 0}, nullptr},
        {"65535", full | codec::kUnsignedMode, 0, {0xFF, 0xFF, 0xA9, 0}, "-1"},  // no context
        {"007", full, 0, {7, 0, 0xA9, 0}, "7"},
        {"16#ff", full, 0, {0xFF, 0, 0xB7, 0}, "16#00FF"},
        {"#7FFF", full, 0, {0xFF, 0x7F, 0xB7, 0}, "16#7FFF"},
        {"1", full, 0, {1, 0, 0xA9, 0}, nullptr},  // no bit is read here: a number
        {"-32769", full, 2, {}, nullptr},
        {"65536", full | codec::kUnsignedMode, 2, {}, nullptr},
        {"99999999999999999999", full, 2, {}, nullptr},
        {"#12345", full, 2, {}, nullptr},
        {"16#", full, 1, {}, nullptr},
        {"#G1", full, 1, {}, nullptr},
        {"%MW007", full, 1, {}, nullptr},
        {"%M125:8", full, 2, {}, nullptr},
        {"%M120:16", full, 2, {}, nullptr},
        {"%M120:8", full, 0, {8, 120, 0xC1, 0}, nullptr},
        {"%KW60:5", full, 2, {}, nullptr},
        {"%MW512", full, 2, {}, nullptr},
        {"%Q0.16", full, 2, {}, nullptr},
        {"%IW0.0", full, 2, {}, nullptr},
        {"%IW1.2:X16", full, 2, {}, nullptr},
        {"%X1", full, 1, {}, nullptr},
        {"SCB", full, 1, {}, nullptr},
        {"%L5:", full, 1, {}, nullptr},
        {"", full, 1, {}, nullptr},
        {"-", full, 1, {}, nullptr},
        {"1-2", full, 1, {}, nullptr},
    };
    for (const Case& c : cases) {
        // The 0xEE filling makes a byte that the reader leaves unwritten show up in the
        // comparison. After a refusal the four bytes are not looked at, so no caller should count
        // on their content.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(codec::readOperand(c.mode, c.text, out), c.result) << c.text;
        if (c.result != 0) continue;
        EXPECT_EQ(hex(Bytes(out, out + 4)), hex(c.op)) << c.text;
        std::string text;
        EXPECT_EQ(codec::writeOperand(out, text), 0) << c.text;
        EXPECT_EQ(text, c.written ? c.written : c.text);
    }
    // Two ways for the writer to fail with -1: a code that has no text at all, and a timer code
    // whose number 200 lies outside its row.
    const uint8_t noText[4] = {0, 0, 0x80, 0};
    const uint8_t outOfRange[4] = {0, 200, 0xE3, 0};
    std::string text = "x";
    EXPECT_EQ(codec::writeOperand(noText, text), -1);
    EXPECT_EQ(codec::writeOperand(outOfRange, text), -1);
}

// Two refusals are told apart. kNoMatch means that no template fits the bytes, and kOutsideMap
// that the shape fits but the address or module byte in it belongs to no operand.
TEST_F(CodecTest, MalformedCodeIsRefused)
{
    struct Case {
        const char* what;
        Bytes code;
        int info;  // -1: the code's length
        int result;
    };
    // The length is the low three bits of the information byte, so 0x30 and 0x08 both mean zero
    // words and must not match, although the bytes are those of LD %I0.3. Other cases are near
    // misses of good code: label 0x10 is 16, one past the last label, and 0x55 differs from the
    // 0x50 of %M5 in its low half.
    const Case cases[] = {
        {"length 0", {0x77, 0x39}, 0x00, codec::kNoMatch},
        {"length 0 under class bits", {0x77, 0x39}, 0x30, codec::kNoMatch},
        {"length 8: class bit 3 and length 0", {0x77, 0x39}, 0x08, codec::kNoMatch},
        {"no template", {0xEE, 0xEE}, -1, codec::kNoMatch},
        {"seven words of nothing", Bytes(14, 0xEE), -1, codec::kNoMatch},
        {"a template's length but not its bytes", {0x5B, 0x53, 0x01, 0x02}, -1, codec::kNoMatch},
        {"NOP of the wrong length", {0x00, 0x00, 0x00, 0x00}, -1, codec::kNoMatch},
        {"word address outside the map", {0x6A, 0x0D, 0x12, 0x34, 0x77, 0x0D}, -1, codec::kOutsideMap},
        {"status byte without an operand", {0x7E, 0x30, 0x77, 0x00}, -1, codec::kOutsideMap},
        {"module byte of no module", {0x77, 0x05}, -1, codec::kOutsideMap},
        {"edge memory under a plain negation", {0x6A, 0x0D, 0xE5, 0x0B, 0x78, 0x1D}, -1, codec::kOutsideMap},
        {"a bit byte the encoder never writes", {0x7E, 0x00, 0x77, 0x55}, -1, codec::kNoMatch},
        {"label out of range", {0x40, 0x02, 0xFF, 0x10}, -1, codec::kNoMatch},
        {"block number out of range", {0x32, 0xE3, 0x20, 0x00}, -1, codec::kNoMatch},
        {"comparison selector of none", {0x5E, 0x02, 0x57, 0x00, 0xFF, 0x50, 0x00, 0x05}, -1, codec::kNoMatch},
    };
    for (const Case& c : cases) {
        ParsedLine l;
        EXPECT_EQ(decodeBytes(c.code, l, c.info), c.result) << c.what;
    }
    // The class bits do not matter to the decoder.
    ParsedLine l;
    // 0x31 has the length 1 in its low three bits and class bits above them.
    ASSERT_EQ(decodeBytes({0x77, 0x39}, l, 0x31), codec::kDecoded);
    std::string text;
    codec::renderLine(l, text);
    EXPECT_EQ(squeezed(text), "LD%I0.3");
}

// These lines are built by hand, because the parser does not produce them. The renderer answers 1
// when the form or the instruction is unknown and -1 when an operand has no text, while the
// encoder finds no template.
TEST_F(CodecTest, UnknownOperandsAreNeitherEncodedNorRendered)
{
    ParsedLine l;
    std::string text;
    EXPECT_EQ(codec::renderLine(l, text), 1);  // form 0
    l.form = codec::kFormOneOperand;
    l.slot[0].code = 0x02;
    l.slot[1].code = 0x80;  // a code of the memory map without a text
    EXPECT_EQ(codec::renderLine(l, text), -1);
    uint8_t record[codec::kLineRecordSize] = {};
    EXPECT_EQ(codec::encodeLine(l, record), codec::kNoTemplate);
    l.slot[0].code = 0x77;  // no instruction
    EXPECT_EQ(codec::renderLine(l, text), 1);
    // Form 8 lies between numbers that are in use: lines without an operand, such as NOP, have
    // form 9.
    l.form = 8;
    EXPECT_EQ(codec::renderLine(l, text), 1);
}

// The first flag alone is varied; the second stays set. The flags are state of the codec and
// outlive a call, so they are set anew before each parse, and the fixture's TearDown sets both
// again for the tests that follow.
TEST_F(CodecTest, CapabilityFlags)
{
    struct Case {
        const char* text;
        bool withExtended;
        bool withoutExtended;
    };
    const Case cases[] = {
        {"[ %MW0 := %MW1 ]", true, true},
        {"[ %MW0 := %KW1[%MW2] ]", true, false},
        {"[ %MW0:4 := %KW0:4 ]", true, false},
        {"[ %M8:8 := %MW1 ]", true, false},
        {"[ %DR0.S := 3 ]", true, false},
        {"[ %SW0:4 := %MW0:4 ]", true, false},
        {"LD %DR0.F", true, false},
        {"U %DR0", true, false},
        {"U", true, false},
        {"[ EXCH %MW0:4 ]", true, false},
    };
    for (const Case& c : cases) {
        for (bool extended : {true, false}) {
            codec::setCapabilities(extended, true);
            ParsedLine l;
            bool want = extended ? c.withExtended : c.withoutExtended;
            EXPECT_EQ(codec::parseLine(c.text, codec::kFullCheck, l) == codec::kParsed, want)
                << c.text << " extended " << extended;
        }
    }
    // The operand reader applies the flag by itself, without parseLine around it. An operand the
    // controller lacks counts as no operand, not as one out of range, and the plain %MW0 is still
    // read.
    uint8_t out[4];
    codec::setCapabilities(false, true);
    EXPECT_EQ(codec::readOperand(codec::kFullCheck, "%KW1[%MW2]", out), codec::kNotAnOperand);
    EXPECT_EQ(codec::readOperand(codec::kFullCheck, "%SW0:4", out), codec::kNotAnOperand);
    EXPECT_EQ(codec::readOperand(codec::kFullCheck, "%MW0:4", out), codec::kNotAnOperand);
    EXPECT_EQ(codec::readOperand(codec::kFullCheck, "%MW0", out), codec::kOperandRead);
    // Code of a line the controller cannot run does not decode either.
    codec::setCapabilities(true, true);
    ParsedLine l;
    uint8_t record[codec::kLineRecordSize] = {};
    // The line must be parsed and encoded while the flag is still set, since afterwards the parser
    // would refuse the text and there would be no code to decode.
    ASSERT_EQ(codec::parseLine("LD %DR1.F", codec::kFullCheck, l), codec::kParsed);
    ASSERT_EQ(codec::encodeLine(l, record), codec::kEncoded);
    codec::setCapabilities(false, true);
    EXPECT_NE(codec::decodeLine(record, l), codec::kDecoded);
}

// Every operand that a memory-map row places, in a line that reads or writes it: the decoder
// must give back that operand and no other, so no two operands share a place.
TEST_F(CodecTest, EveryPlacedOperandComesBack)
{
    int lines = 0;
    for (const codec::OperandRow& row : codec::kOperandTable) {
        // Rows can share a code, and makeOperand is given the code, not the row. A row to which
        // its own code does not lead back would therefore be tested with another row's operand, so
        // it is passed over.
        if (codec::rowOfCode(row.code) != &row) continue;
        const char* before = nullptr;
        const char* after = "";
        // The operand class picks a line that may hold the operand: LD for bits that are read, ST
        // for class 6, a comparison with %MW0 for words. The continue in the default branch goes
        // on to the next row, so other classes are not covered here.
        switch (row.cls) {
        case 2:
        case 4: before = "LD "; break;
        case 6: before = "ST "; break;
        case 16:
        case 17:
        case 18:
        case 41:
            before = "LD [ ";
            after = " = %MW0 ]";
            break;
        default: continue;
        }
        // A row without numbers, or with a negative lower limit, runs once with 0. A second number
        // such as the bit of %MW4:X3 runs over the row's own range, and a third such as the 7 of
        // %IW1.2:X7 runs from 0 to 15.
        int iLow = row.numbers && row.iLow >= 0 ? row.iLow : 0;
        int iHigh = row.numbers && row.iLow >= 0 ? row.iHigh : 0;
        int jHigh = row.numbers >= 2 ? row.jHigh : 0;
        int kHigh = row.numbers >= 3 ? 15 : 0;
        for (int i = iLow; i <= iHigh; ++i)
            for (int j = row.numbers >= 2 ? row.jLow : 0; j <= jHigh; ++j)
                for (int k = 0; k <= kHigh; ++k) {
                    codec::Operand op = codec::makeOperand(row.code, i, j, k);
                    // The byte order is j, i, code, k, unlike the argument order of makeOperand.
                    uint8_t bytes[4] = {op.j, op.i, op.code, op.k};
                    std::string operand;
                    ASSERT_EQ(codec::writeOperand(bytes, operand), 0) << row.pattern << " " << i;
                    std::string text = before + operand + after;
                    RoundTrip r = roundTrip(text.c_str());
                    ASSERT_EQ(r.decoded, codec::kDecoded) << text << " " << r.parsed << " " << r.encoded;
                    // Comparing the parsed lines is what catches two operands in one place: both
                    // would encode to the same bytes, and the decoder could give back just one of
                    // them.
                    ASSERT_EQ(r.back, r.line) << text;
                    ASSERT_EQ(squeezed(r.text), squeezed(text));
                    ++lines;
                }
    }
    // Without this count the test would pass even if the loops skipped every row.
    EXPECT_GT(lines, 10000);
}

}  // namespace
