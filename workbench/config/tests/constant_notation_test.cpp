// A constant word in its four notations, and every word back from each.
#include <gtest/gtest.h>

#include <string>

#include "common/vqCodePage.h"
#include "workbench/config/CConstantNotation.h"

namespace {

using namespace CConstantNotation;

TEST(ConstantNotation, EveryWordReadsBackFromEveryNotation)
{
    for (Notation n : {Decimal, Hexadecimal, Binary, Ascii}) {
        int wrong = 0;
        for (unsigned v = 0; v <= 0xFFFF; ++v) {
            const std::string text = write(static_cast<uint16_t>(v), n);
            uint16_t back = static_cast<uint16_t>(v + 1);
            if (!read(text, n, back) || back != v) {
                if (++wrong <= 3) ADD_FAILURE() << "notation " << n << " value " << v << " text \"" << text << "\"";
            }
        }
        EXPECT_EQ(wrong, 0) << "notation " << n;
    }
}

TEST(ConstantNotation, WordsAreWrittenInEachNotation)
{
    const struct {
        uint16_t value;
        Notation notation;
        const char* text;
    } cases[] = {
        {0xFFFF, Decimal, "-1"},
        {0x8000, Decimal, "-32768"},
        {0x7FFF, Decimal, "32767"},
        {0xFFFF, Hexadecimal, "FFFF"},
        {0x00AB, Hexadecimal, "00AB"},
        {0xFFFF, Binary, "1111111111111111"},
        {0x0005, Binary, "101"},
        {0, Binary, "0"},
        {0x4142, Ascii, "AB"},
        {0x0041, Ascii, "A"},  // below 256: one character
        {0, Ascii, ""},
        {0x4100, Ascii, "A\\x00"},  // the zero byte is kept
        {0x0A41, Ascii, "\\x0AA"},
        {0x5C41, Ascii, "\\\\A"},
        {0xD6D0, Ascii, "\\xD6\\xD0"},
    };
    for (const auto& c : cases) EXPECT_EQ(write(c.value, c.notation), c.text) << c.text;
}

TEST(ConstantNotation, TypedTextsReadOrAreRefused)
{
    const struct {
        const char* text;
        Notation notation;
        bool reads;
        uint16_t value;
    } cases[] = {
        {"", Decimal, true, 0},
        {"-32768", Decimal, true, 0x8000},
        {"65535", Decimal, true, 0xFFFF},
        {"70000", Decimal, false, 0},
        {"-32769", Decimal, false, 0},
        {"123456", Decimal, false, 0},  // six characters only with a minus
        {"12a", Decimal, false, 0},
        {"16#00FF", Hexadecimal, true, 255},
        {"00FF0", Hexadecimal, false, 0},  // five characters without "#"
        {"ff", Hexadecimal, true, 255},
        {"G1", Hexadecimal, false, 0},
        {"2#1111111111111111", Binary, true, 0xFFFF},
        {"11111111111111111", Binary, false, 0},  // seventeen digits without "2#"
        {"102", Binary, false, 0},
        {"AB", Ascii, true, 0x4142},
        {"A", Ascii, true, 0x41},
        {"ABC", Ascii, false, 0},
        {"\\", Ascii, true, 0x5C},  // a backslash that starts no escape stands for itself
        {"A\\x00", Ascii, true, 0x4100},
        {"\\x0a\\x0d", Ascii, true, 0x0A0D},
        {"\\x4", Ascii, false, 0},  // not an escape: three characters
    };
    for (const auto& c : cases) {
        uint16_t v = 0x1234;
        EXPECT_EQ(read(c.text, c.notation, v), c.reads) << c.text;
        EXPECT_EQ(v, c.reads ? c.value : 0x1234) << c.text;
    }
    // A double-byte character typed in the character notation gives its two bytes.
    uint16_t v = 0;
    EXPECT_TRUE(read(vqCodePage::fromUtf8("中"), Ascii, v));
    EXPECT_EQ(v, 0xD6D0);
}

}  // namespace
