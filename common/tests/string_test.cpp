/*
 * Pins down the behaviour of the string class: how its buffer grows and is limited, then
 * comparison, searching, editing in place, classification and number reading. Block size and
 * maximum length are process-wide settings that later constructions and appends obey, so a test
 * that changes them relies on the fixture to put them back. Many tests run a table of cases, and
 * the number readers start from a marker value to show that a failed read leaves the result alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/vqString.h"

namespace {

// Restores the process-wide settings a test changes.
struct StringSettings : ::testing::Test {
    // The other tests count on these values, and TearDown runs even after a failed assertion.
    void TearDown() override
    {
        vqString::setBlockSize(12);
        vqString::setMaxLength(6144);
    }
};

using StringTest = StringSettings;

TEST_F(StringTest, MaximumLengthCutsOnConstructionAndRefusesOnAssignOrAppend)
{
    std::string full(6144, 'x');
    vqString built(full.c_str());
    // The maximum counts the terminator, so 6144 leaves room for 6143 characters.
    EXPECT_EQ(built.length(), 6143);

    vqString assigned("keep");
    // Assignment does not cut: a text that is too long is refused whole and the old one stays,
    // whereas 6143 characters just fit.
    assigned = full.c_str();
    EXPECT_STREQ(assigned, "keep");
    assigned.set(std::string(6143, 'y').c_str());
    EXPECT_EQ(assigned.length(), 6143);

    vqString atMax(std::string(6143, 'z').c_str());
    // Each way of appending is refused once the string is full, so the last character is still
    // 'z'.
    atMax += "a";
    atMax.addChar('b');
    atMax.addNum(7, 10);
    atMax.cat("c");
    EXPECT_EQ(atMax.length(), 6143);
    EXPECT_EQ(atMax[6142], 'z');
}

TEST_F(StringTest, BuffersGrowInWholeBlocks)
{
    // The buffer holds the text and its terminator, rounded up to blocks of 12: 11 characters need
    // 12 bytes and one block, 12 need 13 and two, 23 need 24 and still two.
    struct Case {
        const char* text;
        int blocks;
    } cases[] = {
        {"", 1},
        {"12345678901", 1},
        {"123456789012", 2},
        {"12345678901234567890123", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(vqString(c.text).blocks(), c.blocks) << c.text;
    vqString s;
    s = "123456789012";
    EXPECT_EQ(s.blocks(), 2);
    s = "ab";  // a shorter text keeps the buffer
    EXPECT_EQ(s.blocks(), 2);
    // A number passed to the constructor is a size, not a text: 30 needs three blocks, and even 0
    // gets one.
    EXPECT_EQ(vqString(30).blocks(), 3);
    EXPECT_EQ(vqString(0).blocks(), 1);
    // The cast selects the text constructor, which takes null as an empty text.
    EXPECT_EQ(vqString(static_cast<const char*>(nullptr)).length(), 0);
}

TEST_F(StringTest, SettingsApplyToLaterStrings)
{
    // Five bytes including the terminator leave four characters, so construction cuts to "abcd"
    // and the append after it is refused.
    vqString::setMaxLength(5);
    vqString cut("abcdef");
    EXPECT_STREQ(cut, "abcd");
    cut += "e";
    EXPECT_STREQ(cut, "abcd");
    vqString::setBlockSize(4);
    // With blocks of 4, three characters and the terminator fill one block exactly; a fourth
    // character needs a second.
    EXPECT_EQ(vqString("abc").blocks(), 1);
    EXPECT_EQ(vqString("abcd").blocks(), 2);
}

TEST_F(StringTest, SelfAppendAndSelfAssign)
{
    vqString s("abc");
    // The source is the string's own text, whose terminator is overwritten by the append, so the
    // length has to be fixed before copying.
    s += s;
    EXPECT_STREQ(s, "abcabc");
    s = s;
    EXPECT_STREQ(s, "abcabc");
    // The source points into the buffer being assigned, so the copy must cope with overlap and
    // must not release the buffer first.
    s = s.charText() + 3;
    EXPECT_STREQ(s, "abc");
}

TEST_F(StringTest, IndexGivesZeroPastTheEnd)
{
    vqString s("ab");
    EXPECT_EQ(s[0], 'a');
    // The index may lie on the terminator, past it or below zero; all three read as 0 instead of
    // touching foreign memory.
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[9], 0);
    EXPECT_EQ(s[-1], 0);
}

TEST_F(StringTest, AddNum)
{
    // A minus sign appears in radix 10; in radix 16 and 2 a negative value shows its 32-bit
    // pattern, so -1 becomes ffffffff even where long is wider. Digits above 9 are lower-case
    // letters, up to z for 35.
    struct Case {
        long value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"},
        {-42, 10, "-42"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},
        {5, 2, "101"},
        {35, 36, "z"},
        {-2, 2, "11111111111111111111111111111110"},
    };
    for (const Case& c : cases) {
        vqString s("n=");
        s.addNum(c.value, c.radix);
        EXPECT_EQ(std::string(s), std::string("n=") + c.text) << c.value << " radix " << c.radix;
        vqString i;
        // The int overload must give the same digits as the long one.
        i.addNum(static_cast<int>(c.value), c.radix);
        EXPECT_STREQ(i, c.text);
    }
    vqString u;
    // The unsigned overload keeps the top bit as part of the value, so this does not turn into -1.
    u.addNum(4294967295u, 10);
    u.addChar(' ');
    u.addNum(10ul, 16);
    EXPECT_STREQ(u, "4294967295 a");
}

TEST_F(StringTest, ComparisonIsByteWiseUnsigned)
{
    vqString a("abc"), b("abd"), high("\xB0\xA1");
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == vqString("abc"));
    EXPECT_TRUE(high > a);  // a byte of 128 and above sorts after ASCII
    // The named comparisons return 1 or 0, while compare() returns -1, 0 or 1 for the order.
    EXPECT_EQ(a.eq("abc"), 1);
    EXPECT_EQ(a.ne("abc"), 0);
    EXPECT_EQ(a.lt("abd"), 1);
    EXPECT_EQ(a.gt("ab"), 1);
    EXPECT_EQ(a.compare("abd"), -1);
    EXPECT_EQ(a.compare("abc"), 0);
    EXPECT_EQ(b.compare("abc"), 1);
    // A null text compares as an empty one: equal to an empty string and below "abc".
    EXPECT_EQ(vqString().eq(nullptr), 1);
    EXPECT_TRUE(a == "abc");
    // Case counts: 'a' is 97 and 'A' is 65, so the lower-case text sorts later.
    EXPECT_EQ(a.compare("ABC"), 1);
    EXPECT_EQ(a.compare(nullptr), 1);
    EXPECT_EQ(vqString("\x81").compare("a"), 1) << "bytes compare unsigned";
}

TEST_F(StringTest, AComparedTextIsCutAsAStringOfItWouldBe)
{
    vqString::setMaxLength(5);
    const vqString abcd("abcdef");  // cut to "abcd"
    // The argument is cut to four characters before comparing, so "abcdef" equals the stored
    // "abcd".
    const struct {
        const char* text;
        int result;
    } cases[] = {{"abcd", 0}, {"abcdef", 0}, {"abcc", 1}, {"abce", -1}, {"abc", 1}, {"", 1}};
    for (const auto& c : cases) EXPECT_EQ(abcd.compare(c.text), c.result) << c.text;
    // A string made before the limit came down is longer than any text compared with it.
    vqString::setMaxLength(6144);
    const vqString longer("abcdefgh");
    vqString::setMaxLength(5);
    // Even its own text is cut to "abcd" first, so the longer string sorts after it. Against
    // "abce" the fourth byte decides, and 'd' is below 'e'.
    EXPECT_EQ(longer.compare("abcdefgh"), 1);
    EXPECT_EQ(longer.compare("abcd"), 1);
    EXPECT_EQ(longer.compare("abce"), -1);
}

TEST_F(StringTest, Searches)
{
    vqString s("ab  ");
    // The search starts after the given position, so -1 covers the whole string. From 1 it passes
    // the blanks at 2 and 3 and stops at the terminator at 4.
    EXPECT_EQ(s.firstNoneWhite(1), 4);  // the terminator counts
    EXPECT_EQ(s.firstNoneWhite(4), -1);
    EXPECT_EQ(s.firstNoneWhite(-1), 0);
    EXPECT_EQ(s.firstWhite(-1), 2);
    EXPECT_EQ(s.firstWhite(3), -1);

    vqString t("a,b,c");
    EXPECT_EQ(t.firstChar(',', -1), 1);
    EXPECT_EQ(t.firstChar(',', 1), 3);
    // Looking for 0 finds the terminator, at the index equal to the length.
    EXPECT_EQ(t.firstChar(0, -1), 5);
    // The second argument of lastChar is a lower bound: the last comma past -1 is at 3, and past 3
    // there is none.
    EXPECT_EQ(t.lastChar(',', -1), 3);
    EXPECT_EQ(t.lastChar(',', 3), -1);
    EXPECT_EQ(t.lastChar(0, 2), 5);
    // Adding one to this position would overflow, so it has to be checked before the search
    // starts.
    EXPECT_EQ(t.firstChar(',', INT_MAX), -1);
    EXPECT_EQ(t.firstNoneWhite(INT_MAX), -1);

    // findString begins at the given position itself, not after it, so "b" is found from 2 but not
    // from 3. An empty text is found at the end, whatever the start.
    EXPECT_EQ(t.findString("", 99), 5);
    EXPECT_EQ(t.findString("b", 0), 2);
    EXPECT_EQ(t.findString("b", 2), 2);
    EXPECT_EQ(t.findString("b", 3), -1);
    EXPECT_EQ(t.findString("a", 5), -1);
    EXPECT_EQ(t.findString(vqString("c"), 0), 4);

    // scan() gives the first position whose character occurs in the set: the comma at 1 comes
    // before the 'c' at 4.
    EXPECT_EQ(t.scan(",c"), 1);
    EXPECT_EQ(t.scan(""), -1);
    EXPECT_EQ(vqString().scan("a"), -1);
    EXPECT_EQ(t.scan(vqString("xyz")), -1);
}

TEST_F(StringTest, EditingInPlace)
{
    // A length of -1 takes the rest, and one that is too long stops at the end. A start below 0 or
    // past the length leaves the text alone, while a start equal to the length empties it.
    struct Case {
        const char* text;
        int start;
        int len;
        const char* result;
    } subs[] = {
        {"abcdef", 2, 2, "cd"},      {"abcdef", 2, -1, "cdef"},  {"abcdef", 4, 10, "ef"},
        {"abcdef", -1, 2, "abcdef"}, {"abcdef", 7, 1, "abcdef"}, {"abcdef", 6, 1, ""},
    };
    for (const Case& c : subs) {
        vqString s(c.text);
        s.subString(c.start, c.len);
        EXPECT_STREQ(s, c.result) << c.start << "," << c.len;
    }

    // Insert positions count from 1, so 1 puts the text in front and 4 appends it to three
    // characters.
    struct Ins {
        int pos;
        const char* result;
    } inserts[] = {{1, "XYabc"}, {2, "aXYbc"}, {4, "abcXY"}};
    for (const Ins& c : inserts) {
        vqString s("abc");
        s.insertString(c.pos, vqString("XY"));
        EXPECT_STREQ(s, c.result) << c.pos;
    }

    // One occurrence is replaced, the first at or after the start: from 2 the second "b" changes.
    // An empty old text matches at the end, so the new text is appended. A start outside the
    // string changes nothing.
    struct Rep {
        const char* oldText;
        const char* newText;
        int start;
        const char* result;
    } reps[] = {
        {"b", "XX", 0, "aXXcb"}, {"b", "XX", 2, "abcXX"}, {"q", "XX", 0, "abcb"}, {"", "Z", 0, "abcbZ"},
        {"b", "", 0, "acb"},     {"b", "X", 5, "abcb"},   {"b", "X", -1, "abcb"},
    };
    for (const Rep& c : reps) {
        vqString s("abcb");
        s.replace(c.oldText, c.newText, c.start);
        EXPECT_STREQ(s, c.result) << c.oldText << "->" << c.newText << " from " << c.start;
    }

    vqString cut("abcdef");
    // Writing a zero byte at index 3 ends the text there, and the length follows.
    cut.setChars(0, 3, 1);
    EXPECT_STREQ(cut, "abc");
    vqString over("abcdef");
    over.setChars('x', 1, 2);  // count + 1 bytes
    EXPECT_STREQ(over, "axxxef");
    vqString tail("abc");
    tail.setChars('x', 1, 100);  // never past the last byte
    EXPECT_STREQ(tail, "axx");
    EXPECT_EQ(tail.length(), 3);

    vqString r("abc");
    r.reverse();
    EXPECT_STREQ(r, "cba");

    vqString t("a b \t\n\r \n");
    // Trimming takes blanks and newlines off the end and stops at the carriage return, so the tab
    // and newline before it stay.
    EXPECT_STREQ(t.trim(), "a b \t\n\r");
}

TEST_F(StringTest, CaseChangeLeavesDoubleByteCharactersAlone)
{
    // 0xB0 0x61 is one double-byte character whose second byte reads as 'a'.
    vqString s("ab\xB0\x61z");
    // Case conversion must step over both bytes: changing 0x61 to 0x41 would turn the pair into a
    // different character.
    s.toUpper();
    EXPECT_STREQ(s, "AB\xB0\x61Z");
    s.toLower();
    EXPECT_STREQ(s, "ab\xB0\x61z");
}

TEST_F(StringTest, RemoveLeadingZerosAndCompress)
{
    // Zeros go from the front of every digit run, not just the first, so 0012 becomes 12 and 003
    // becomes 3. A run of zeros keeps one, and zeros after another digit stay.
    struct Case {
        const char* in;
        const char* out;
    } zeros[] = {
        {"a0012b003", "a12b3"}, {"000", "0"}, {"100", "100"}, {"", ""}, {"x0", "x0"}, {"%MW007", "%MW7"},
    };
    for (const Case& c : zeros) {
        vqString s(c.in);
        s.removeLeadingZeros();
        EXPECT_STREQ(s, c.out) << c.in;
    }
    // Runs of blanks shrink to one and the ends are trimmed, but a text of blanks alone keeps a
    // single one. A tab is not treated as a blank. The result replaces what out held, and the
    // source stays as it was.
    Case blanks[] = {{"  a   b  ", "a b"}, {"   ", " "}, {"", ""}, {"a\t b", "a\t b"}, {"ab", "ab"}};
    for (const Case& c : blanks) {
        vqString s(c.in), out("old");
        s.compress(out);
        EXPECT_STREQ(out, c.out) << '"' << c.in << '"';
        EXPECT_STREQ(s, c.in);
    }
}

TEST_F(StringTest, Classification)
{
    // An empty text passes each of these checks, since no character breaks the rule. Otherwise one
    // character that does not fit is enough to fail: the blank in "a b" is printable but not
    // alphanumeric.
    struct Case {
        const char* text;
        int alnum, alpha, digit, ctrl, print, ascii;
    } cases[] = {
        {"", 1, 1, 1, 1, 1, 1},         {"ab12", 1, 0, 0, 0, 1, 1}, {"abc", 1, 1, 0, 0, 1, 1},
        {"123", 1, 0, 1, 0, 1, 1},      {"\t\n", 0, 0, 0, 1, 0, 1}, {"a b", 0, 0, 0, 0, 1, 1},
        {"\xB0\xA1", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        vqString s(c.text);
        EXPECT_EQ(s.isAlphaNumeric(), c.alnum) << c.text;
        EXPECT_EQ(s.isAlpha(), c.alpha) << c.text;
        EXPECT_EQ(s.isDigit(), c.digit) << c.text;
        EXPECT_EQ(s.isCtrl(), c.ctrl) << c.text;
        EXPECT_EQ(s.isPrintable(), c.print) << c.text;
        EXPECT_EQ(s.isASCII(), c.ascii) << c.text;
    }
    // With prefix 1 the text needs a '#', and the digits are checked after the first one, so the
    // second '#' in "#16#1" fails. Unlike the checks above, no digits at all gives 0.
    struct Hex {
        const char* text;
        int prefix;
        int result;
    } hex[] = {
        {"#", 1, 0},  {"", 0, 0},   {"#1F", 1, 1}, {"16#ffA0", 1, 1}, {"1F", 1, 0},
        {"1F", 0, 1}, {"1G", 0, 0}, {"16#", 1, 0}, {"#16#1", 1, 0},
    };
    for (const Hex& c : hex) EXPECT_EQ(vqString(c.text).isHexDigit(c.prefix), c.result) << c.text << " " << c.prefix;
}

TEST_F(StringTest, BinaryAndHexadecimalReaders)
{
    // Anything up to the '#' is skipped without being checked, so "xx#11" reads as 3. An empty
    // text succeeds with 0; a wrong digit returns -1 and leaves v at 77.
    struct Case {
        const char* text;
        int result;
        long value;
    } bin[] = {
        {"", 1, 0}, {"1010", 1, 10}, {"2#1010", 1, 10}, {"xx#11", 1, 3}, {"102", -1, 77},
    };
    for (const Case& c : bin) {
        long v = 77;
        EXPECT_EQ(vqString(c.text).aBtol(v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    Case hex[] = {{"", 1, 0}, {"fF", 1, 255}, {"16#10", 1, 16}, {"1g", -1, 77}, {"FFFFFFFF", 1, 0xFFFFFFFFL}};
    for (const Case& c : hex) {
        long v = 77;
        EXPECT_EQ(vqString(c.text).aHtol(v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    long v = 0;
    EXPECT_EQ(vqString(std::string(40, 'F').c_str()).aHtol(v), 1);  // wraps, never overflows
}

TEST_F(StringTest, StrToUint)
{
    // Values must fit 16 bits: -32768 to 65535 in decimal, with negatives sign-extended to 32
    // bits, so -32768 gives 0xFFFF8000. Radix 1 reads up to two characters as bytes: "AB" is 65 *
    // 256 + 66 = 16706. An unsupported radix such as 7 fails unless the text is empty, which reads
    // as 0.
    struct Case {
        const char* text;
        unsigned radix;
        int result;
        unsigned value;
    } cases[] = {
        {"16#FFFF", 16, 1, 65535},
        {"FFFF", 16, 1, 65535},
        {"-32768", 10, 1, 0xFFFF8000u},
        {"2#1010", 2, 1, 10},
        {"AB", 1, 1, 16706},
        {"A", 1, 1, 65},
        {"70000", 10, -1, 7},
        {"12345678", 16, -1, 7},
        {"1FFFF", 16, -1, 7},
        {"", 10, 1, 0},
        {"", 7, 1, 0},
        {"12", 7, -1, 7},
        {"-", 10, 1, 0},
        {"123456", 10, -1, 7},
        {"-32769", 10, -1, 7},
        {"65535", 10, 1, 65535},
        {"12a", 10, -1, 7},
        {"ABC", 1, -1, 7},
        {"11111111111111111", 2, -1, 7},
        {"2#1111111111111111", 2, 1, 65535},
        {"10", 2, 1, 2},
        {"-1", 10, 1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        unsigned v = 7;
        vqString s(c.text);
        EXPECT_EQ(s.strToUint(v, c.radix), c.result) << c.text << " radix " << c.radix;
        EXPECT_EQ(v, c.value) << c.text << " radix " << c.radix;
        // Reading must leave the string itself unchanged, including its prefix and sign.
        EXPECT_STREQ(s, c.text);
    }
}

TEST_F(StringTest, CopiesAreIndependent)
{
    vqString a("shared");
    vqString b(a);
    // Changing the copy must not reach the original, and the reverse is checked below by changing
    // the source after an assignment.
    b.toUpper();
    EXPECT_STREQ(a, "shared");
    EXPECT_STREQ(b, "SHARED");
    EXPECT_EQ(b.blocks(), a.blocks());
    vqString c;
    c = a;
    a = "other";
    EXPECT_STREQ(c, "shared");
}

}  // namespace
