/*
 * Checks the expression compiler and number helpers on records built in memory, without any table
 * file. Two helpers supply a field list and matching record images, whose layouts must agree byte
 * for byte. Tables of cases then cover key texts and refused expressions, while smaller tests
 * cover the deletion filter and number conversion.
 */
#include <gtest/gtest.h>

#include "platform/xbase/XbExpr.h"

namespace {

std::vector<XbFieldDef> fields()
{
    // Deletion byte, then NAME C 6, SORT N 4, XADDR N 6, NOTE M 10.
    return {{"NAME", 'C', 6, 0, 0}, {"SORT", 'N', 4, 0, 6}, {"XADDR", 'N', 6, 0, 10}, {"NOTE", 'M', 10, 0, 16}};
}

// Builds a 27-byte image: the deletion byte, then 6+4+6+10. Names are padded or cut on the right.
std::string record(const std::string& name, const std::string& sort, const std::string& x, bool deleted = false)
{
    std::string r = deleted ? "*" : " ";
    r += (name + std::string(6, ' ')).substr(0, 6);
    // Right-aligns the number: for "3", four blanks plus the digit lose their first character and
    // leave "   3".
    r += (std::string(4, ' ') + sort).substr(sort.size());
    r += (std::string(6, ' ') + x).substr(x.size());
    r += std::string(10, ' ');
    return r;
}

// The wanted texts include all blanks, since key width matters as much as content. In the
// concatenation case 2+1001 gives 1003 and 5+33001 gives 33006, hence "100333006"; 9999+1001 is
// 11000, five digits for a width of four.
TEST(XbExpr, EvaluatesKeysAsDbaseDoes)
{
    struct Case {
        const char* expr;
        std::string rec;
        std::string want;
        const char* why;
    } cases[] = {
        {"UPPER(name)", record("mw1", "3", "12"), "MW1   ", "upper keeps the width"},
        {"STR(sort+1001,4,0)", record("a", "3", "0"), "1004", "offset number"},
        {"STR(xaddr+33001,5,0)", record("a", "0", "-1"), "33000", "absent index sorts first"},
        {"STR(sort+1001,4,0)", record("a", "9999", "0"), "****", "too wide for STR"},
        {"STR(sort,6)", record("a", "-12", "0"), "   -12", "default decimals"},
        {"STR(sort)", record("a", "7", "0"), "         7", "default width 10"},
        {"STR(sort+1001,4,0) - STR(xaddr+33001,5,0)", record("a", "2", "5"), "100333006", "numbers concatenated"},
        {"name - STR(sort,2)", record("ab", "4", "0"), "ab 4    ", "- moves the blanks to the end"},
        {"name + STR(sort,2)", record("ab", "4", "0"), "ab     4", "+ keeps the blanks"},
        {"UPPER(name) + 'x'", record("q", "0", "0"), "Q     x", "quoted text"},
        {"(STR((sort),3))", record("q", "5", "0"), "  5", "parentheses"},
        {"UPPER(name)", record("\xB0\x61z", "0", "0"), "\xB0\x61Z   ", "double-byte trail byte kept"},
        {"name + UPPER(name)", record("ab", "0", "0"), "ab    AB    ", "upper of a later part only"},
        {"name - name - STR(sort,2)", record("ab", "4", "0"), "abab 4        ", "- after -"},
        {"' ' + (name - STR(sort,2))", record("", "4", "0"), "  4      ", "blanks moved from the blank part only"},
    };
    // Stays in scope for the whole loop because the compiled expressions point to it.
    auto f = fields();
    for (const auto& c : cases) {
        std::string err;
        auto e = XbExpr::compile(c.expr, f, err);
        // Ends the test at once, as the next line would use a null pointer; a wrong text only
        // marks the case as failed and the loop goes on.
        ASSERT_TRUE(e) << c.expr << ": " << err;
        EXPECT_EQ(e->eval(c.rec).text, c.want) << c.expr << " (" << c.why << ")";
    }
}

TEST(XbExpr, FilterOnDeletion)
{
    auto f = fields();
    std::string err;
    auto e = XbExpr::compile(".NOT. DELETED()", f, err);
    ASSERT_TRUE(e) << err;
    EXPECT_EQ(e->kind(), XbValue::Kind::Logical);
    // The two records differ only in their first byte, blank against '*', so nothing but the
    // deletion mark can change the result.
    EXPECT_TRUE(e->eval(record("a", "1", "1")).logical);
    EXPECT_FALSE(e->eval(record("a", "1", "1", true)).logical);
}

// These fail at different stages: some while reading characters, others in the kind and count
// checks after the arguments were parsed. STR(sort,1,2,3) parses well and falls to the count
// check.
TEST(XbExpr, RefusesBadExpressions)
{
    const char* bad[] = {
        "UPPER(nosuch)",    // unknown field
        "LOWER(name)",      // unknown function
        "UPPER(name",       // missing parenthesis
        "name + 1",         // text and number mixed
        "UPPER(sort)",      // UPPER of a number
        "STR(name,4,0)",    // STR of a text
        "UPPER(note)",      // memo field
        ".NOT. name",       // .NOT. of a text
        "name $ name",      // stray character
        "'open",            // unterminated text
        "",                 // empty
        "STR(sort,1,2,3)",  // too many arguments
    };
    auto f = fields();
    for (const char* b : bad) {
        std::string err;
        EXPECT_FALSE(XbExpr::compile(b, f, err)) << b;
        // A refusal without a reason would leave the caller nothing to show, so the message is
        // required too.
        EXPECT_FALSE(err.empty()) << b;
    }
}

TEST(XbExpr, NumberTextsIgnoreTheLocale)
{
    EXPECT_DOUBLE_EQ(xbParseNumber("  -12.5", 7), -12.5);
    EXPECT_DOUBLE_EQ(xbParseNumber("      ", 6), 0);
    EXPECT_DOUBLE_EQ(xbParseNumber("42xyz", 5), 42);
    EXPECT_EQ(xbStrNumber(2.5, 4, 0), "   3");
    EXPECT_EQ(xbStrNumber(-2.5, 4, 0), "  -3");
    EXPECT_EQ(xbStrNumber(3.25, 6, 2), "  3.25");
    // Whole numbers: the sign counts in the width, and minus zero is zero.
    EXPECT_EQ(xbStrNumber(-99, 3, 0), "-99");
    // Three digits and the sign need four places, so a width of three shows asterisks.
    EXPECT_EQ(xbStrNumber(-999, 3, 0), "***");
    EXPECT_EQ(xbStrNumber(-0.4, 4, 0), "   0");
    // The nearest double is 123456789012345680, so the last digits differ from the literal. Its 18
    // digits still take the integer path and get two blanks in front.
    EXPECT_EQ(xbStrNumber(123456789012345678.0, 20, 0), "  123456789012345680");
}

}  // namespace
