// The line scanner's lexical rules, its keyword table and the reserved-word file, and the
// parser's tables.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "model/program/vqILCodes.h"
#include "model/program/vqILParser.h"
#include "model/program/vqLineScanner.h"

using namespace vqIL;

namespace {

// Gathers token codes until lex() returns 0, the end of the input. When texts is given, each text
// is taken right after its lex() call, because tokenText() speaks for the token just read.
std::vector<int> tokens(const char* text, std::vector<std::string>* texts = nullptr)
{
    // No owner is passed. The "#DA" row below depends on that: without an owner a "#" number is
    // read as a constant.
    vqLineScanner sc(nullptr);
    sc.reset();
    sc.setInput(vqString(text));
    std::vector<int> out;
    for (int t = sc.lex(); t != 0; t = sc.lex()) {
        out.push_back(t);
        if (texts) texts->push_back(sc.tokenText());
        // Stops a scan that does not reach 0. The check follows the push, so at most 101 tokens
        // come back and the comparison fails instead of the test hanging.
        if (out.size() > 100) break;
    }
    return out;
}

// The longest match wins: "SR12X" is one SYMBOL although "SR12" alone is a SUBROUTINE, and "#DA"
// is HEX although "#D" starts a GRAFCET token. Blanks matter too: "a:b" ends in COLON_EXT, while
// "x : y" gives a plain COLON between two symbols.
TEST(LinesScanner, LongestMatchThenEarlierRule)
{
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"SR12", {SUBROUTINE}},
        {"SR12X", {SYMBOL}},
        {"SR", {SUBROUTINE}},  // the keyword
        {"%L3", {LABEL}},
        {"%L3A", {OBJECT_WORD}},
        {"%L5:", {LABEL, COLON}},
        {"16#FF", {HEX}},
        {"2#1011", {BIT_STRING}},
        {"#D5", {GRAFCET}},
        {"#D 5", {GRAFCET}},
        {"#DA", {HEX}},  // no owner: a "#" number is a constant
        {"#", {GRAFCET}},
        {"-*- 12", {GRAFCET}},
        {"=*= POST", {GRAFCET}},
        {"=*=7", {GRAFCET}},
        {"(* a *)", {COMMENT}},
        {"(* a *) b", {COMMENT}},
        {"(* open", {COMMENT}},
        {"%I0.1", {OBJECT_WORD, DOT_EXT}},
        {"%MW3:X4", {OBJECT_WORD, COLON_EXT}},
        {"%MW0 := %MW1", {OBJECT_WORD, ASSIGN, OBJECT_WORD}},
        {"a:b", {SYMBOL, COLON_EXT}},
        {"x : y", {SYMBOL, COLON, SYMBOL}},
        {"<> <= >= < > =", {COMPARE, COMPARE, COMPARE, COMPARE, COMPARE, COMPARE}},
        {"+-*/", {ARITH, MINUS, ARITH, ARITH}},
        {"( ) [ ] ,", {LPAREN, RPAREN, LBRACKET, RBRACKET, COMMA}},
        {"007", {DECIMAL}},
        {"!?", {OTHER, OTHER}},
        {"ld ldn andn xorr", {BOOLEAN_OP, BOOLEAN_OP, BOOLEAN_OP, BOOLEAN_OP}},
        {"TH0 TH1 D E Q", {BLOCK_OUTPUT, BLOCK_OUTPUT, BLOCK_OUTPUT, BLOCK_OUTPUT, BLOCK_OUTPUT}},
        {"REM", {ARITH}},
        {"MOTOR_1", {SYMBOL}},
        {"caf\xe9", {SYMBOL, OTHER}},  // an accented lower-case letter is not upper-cased
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

// Texts come back in upper case, and a dotted address is split: "%i0.1" yields "%I0" and ".1". A
// comment runs to the end of the line, so "tail" belongs to the fourth token and there is no
// fifth.
TEST(LinesScanner, TokenTexts)
{
    std::vector<std::string> texts;
    tokens("LD %i0.1 (* x *) tail", &texts);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "LD");
    EXPECT_EQ(texts[1], "%I0");
    EXPECT_EQ(texts[2], ".1");
    EXPECT_EQ(texts[3], "(* X *) TAIL");
}

// The value record is shared by successive tokens, so its fields must be read before the next
// lex() call. Each check here follows the call that filled the record.
TEST(LinesScanner, ValueRecord)
{
    vqLineScanner sc(nullptr);
    sc.reset();
    sc.setInput(vqString("%MW1 >= 16#A"));
    EXPECT_EQ(sc.lex(), OBJECT_WORD);
    EXPECT_EQ(sc.value().kind, 3);
    EXPECT_STREQ(sc.value().text, "%MW1");
    EXPECT_EQ(sc.lex(), COMPARE);
    EXPECT_EQ(sc.value().code, vqCode::kCompareGreaterEqual);
    EXPECT_STREQ(sc.value().text, "%MW1");  // a token without text leaves the record's text
    EXPECT_EQ(sc.lex(), HEX);
    EXPECT_EQ(sc.value().kind, 1);
    EXPECT_STREQ(sc.value().text, "16#A");
    // The end is sticky: a further call after the first 0 returns 0 again.
    EXPECT_EQ(sc.lex(), 0);
    EXPECT_EQ(sc.lex(), 0);
}

TEST(LinesScanner, KeywordTable)
{
    const vqLineScanner::Keyword* k = vqLineScanner::keywords();
    // The count is asserted first because the loops below use the literal 71 to index the table.
    ASSERT_EQ(vqLineScanner::keywordCount(), 71);
    // Strictly ascending byte order also proves that no word stands twice.
    for (int i = 1; i < 71; ++i) EXPECT_LT(std::strcmp(k[i - 1].word, k[i].word), 0) << k[i].word;
    vqLineScanner sc(nullptr);
    for (int i = 0; i < 71; ++i) EXPECT_EQ(sc.lookupKeyword(k[i].word), k[i].token) << k[i].word;
    // A word that is not in the table is no error: the lookup answers SYMBOL.
    EXPECT_EQ(sc.lookupKeyword("MOTOR"), SYMBOL);
    EXPECT_EQ(sc.lookupKeyword("ld"), SYMBOL);  // the input is upper-cased before lookup
}

// The reserved-word file holds a count and then its words in ascending byte order, upper
// case; every keyword of the scanner is reserved.
TEST(LinesScanner, ReservedWordFileHoldsEveryKeyword)
{
    std::ifstream in(std::string(MZ_SOURCE_DATA_DIR) + "/RESWORD.TBL");
    ASSERT_TRUE(in.good());
    long count = -1;
    in >> count;
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // The count in the file must equal the number of words, since the object list reads only as
    // many words as the count announces.
    ASSERT_EQ(long(words.size()), count);
    for (size_t i = 1; i < words.size(); ++i) EXPECT_LT(words[i - 1], words[i]);
    for (const std::string& w : words) {
        // At most 79 characters: the object list stops loading at a longer word, and the words
        // behind it would not be reserved.
        EXPECT_LT(w.size(), 80u);
        for (char c : w) EXPECT_FALSE(c >= 'a' && c <= 'z') << w;
    }
    std::set<std::string> reserved(words.begin(), words.end());
    const vqLineScanner::Keyword* k = vqLineScanner::keywords();
    for (int i = 0; i < vqLineScanner::keywordCount(); ++i) EXPECT_TRUE(reserved.count(k[i].word)) << k[i].word;
    for (const char* shown : {"WRTC", "PTC", "DELTA", "STI", "ITS", "POST"})
        EXPECT_TRUE(reserved.count(shown)) << shown;
}

TEST(LinesParser, TablesHaveNoConflicts)
{
    EXPECT_EQ(vqILParser::conflictCount(), 0);
    // Zero conflicts would also be true of an empty table, so a minimum number of states is asked
    // for as well.
    EXPECT_GT(vqILParser::stateCount(), 50);
}

}  // namespace
