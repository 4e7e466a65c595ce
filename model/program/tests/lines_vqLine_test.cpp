// Rendering of program lines: instruction text, operands, comments and print lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineInfo.h"

namespace {

// One operand for makeLine(). The type decides how it is shown: 0 and 3 give the text as it is, 2
// writes a number in base 2 ("10" becomes 2#1010), and 5 adds the index in brackets. Type 7 shows
// nothing.
struct Op {
    const char* text;
    const char* index;
    int type;
};

// Packs the operands into the info word: the count in the two lowest bits, then three bits of type
// for each. Texts go to fields 1 to 3 and their indexes to 4 to 6, so a list may hold at most
// three operands.
vqLine makeLine(uint32_t code, std::initializer_list<Op> ops, uint32_t extraInfo = 0, const char* comment = "")
{
    vqLine l;
    l.setInstruc(code);
    uint32_t info = extraInfo | uint32_t(ops.size());
    int k = 1;
    for (const Op& o : ops) {
        l.setField(k, o.text);
        l.setField(k + 3, o.index);
        // The shift is 2, 5 or 8 for operand 1, 2 or 3. "%MW0[%MW5] := -3" has two operands of
        // types 5 and 0, so its low bits are 2 + (5 << 2) = 22.
        info |= uint32_t(o.type) << (3 * k - 1);
        ++k;
    }
    l.setInfo(info);
    l.setComment(comment);
    return l;
}

// text() appends to the string it is given, so a fresh one is used for each call.
std::string render(vqLine& l, bool withComment = false, bool bodyOnly = false)
{
    vqString out;
    l.text(out, 0, withComment, bodyOnly);
    return std::string(out);
}

// A default line has code 0, no operands and no comment, and renders as nothing; its copy does the
// same.
TEST(LinesLine, NewRecordIsEmpty)
{
    vqLine l;
    EXPECT_EQ(l.lineOperator(), 0u);
    EXPECT_EQ(l.numOperands(), 0);
    EXPECT_EQ(render(l), "");
    vqLine copy(l);
    EXPECT_EQ(render(copy), "");
}

// A mnemonic with its modifiers is padded to six columns, so operands line up: "LD" takes four
// blanks, "JMPCN" one. Assignments and block instructions stand in brackets without padding, and
// labels and subroutine calls join prefix and number directly, as in "SR3:".
TEST(LinesLine, RenderTable)
{
    struct Case {
        uint32_t code;
        std::initializer_list<Op> ops;
        const char* expected;
    };
    const Op i01{"%I0.1", "", 3};
    const Op mw0{"%MW0", "", 3};
    const Op mw1{"%MW1", "", 3};
    const Op five{"5", "", 0};
    const Case cases[] = {
        {vqCode::kLd, {i01}, "LD    %I0.1"},
        {(vqCode::kLd | vqCode::kNegated), {i01}, "LDN   %I0.1"},
        {(vqCode::kAnd | vqCode::kNegated), {i01}, "ANDN  %I0.1"},
        {vqCode::kAnd, {i01}, "AND   %I0.1"},
        {vqCode::kOr, {i01}, "OR    %I0.1"},
        {(vqCode::kOr | vqCode::kParen), {i01}, "OR(   %I0.1"},
        {(vqCode::kOr | vqCode::kParen | vqCode::kNegated), {i01}, "OR(N  %I0.1"},
        {(vqCode::kAnd | vqCode::kParen | vqCode::kFalling), {i01}, "AND(F %I0.1"},
        {vqCode::kSt, {{"%Q0.1", "", 3}}, "ST    %Q0.1"},
        {(vqCode::kXor | vqCode::kRising), {i01}, "XORR  %I0.1"},
        {(vqCode::kLd | vqCode::kLess), {mw0, five}, "LD    [ %MW0 < 5 ]"},
        {(vqCode::kAnd | vqCode::kGreaterEqual), {mw0, five}, "AND   [ %MW0 >= 5 ]"},
        {(vqCode::kOr | vqCode::kNotEqual), {mw0, five}, "OR    [ %MW0 <> 5 ]"},
        {(vqCode::kAnd | vqCode::kParen | vqCode::kGreater), {mw0, five}, "AND(  [ %MW0 > 5 ]"},
        {(vqCode::kOr | vqCode::kParen | vqCode::kEqual), {mw0, five}, "OR(   [ %MW0 = 5 ]"},
        {0x020C, {i01}, "AND"},  // an unused modifier shows the mnemonic alone
        {vqCode::kNot, {}, "N"},
        {vqCode::kReset, {{"%M3", "", 3}}, "R     %M3"},
        {vqCode::kSet, {}, "S"},
        {vqCode::kSubroutineLabel, {{"3", "", 0}}, "SR3:"},
        {vqCode::kLabel, {{"7", "", 0}}, "%L7:"},
        {vqCode::kCloseParen, {}, ")"},
        {vqCode::kAssign, {mw0, mw1}, "[ %MW0 := %MW1 ]"},
        {vqCode::kRem, {mw0, mw1, {"3", "", 0}}, "[ %MW0 := %MW1 REM 3 ]"},
        {vqCode::kSqrt, {mw0, mw1}, "[ %MW0 := SQRT( %MW1 ) ]"},
        {vqCode::kDec, {mw0}, "[ DEC %MW0 ]"},
        {vqCode::kWordXor, {mw0, mw1, {"%MW2", "", 3}}, "[ %MW0 := %MW1 XOR %MW2 ]"},
        {vqCode::kRor, {mw0, mw1, {"4", "", 0}}, "[ %MW0 := ROR( %MW1, 4 ) ]"},
        {vqCode::kIts, {mw0, mw1}, "[ %MW0 := ITS( %MW1 ) ]"},
        {vqCode::kJmpc, {{"2", "", 0}}, "JMPC  %L2"},
        {vqCode::kJmpcn, {{"2", "", 0}}, "JMPCN %L2"},
        {vqCode::kSubroutineCall, {{"9", "", 0}}, "SR9"},
        {vqCode::kExch, {{"%MW0:4", "", 3}}, "[ EXCH %MW0:4 ]"},
        {vqCode::kWrtc, {mw0}, "[ WRTC %MW0 ]"},
        {vqCode::kDelta, {mw0, mw1, {"%MW2", "", 3}}, "[ %MW0 := DELTA( %MW1, %MW2 ) ]"},
        {vqCode::kGrafcetPost, {}, "=*= POST"},
        {vqCode::kGrafcetStep, {{"4", "", 0}}, "-*- 4"},
        {vqCode::kGrafcetDeactivate, {{"4", "", 0}}, "#D 4"},
        {vqCode::kBlk, {{"%TM0", "", 3}}, "BLK   %TM0"},
        {vqCode::kIn, {}, "IN"},
        {vqCode::kIn, {{"%M1", "", 3}}, "IN    %M1"},
        {vqCode::kCountUp, {{"%M1", "", 3}}, "CU    %M1"},
        {vqCode::kOutput, {}, "O"},
        {vqCode::kFc2, {mw0}, "[ FC2 %MW0 ]"},
        {vqCode::kAssign, {{"%MW0", "%MW5", 5}, {"-3", "", 0}}, "[ %MW0[%MW5] := -3 ]"},
        {vqCode::kAssign, {mw0, {"10", "", 2}}, "[ %MW0 := 2#1010 ]"},
        {vqCode::kLd, {{"X", "", 7}}, "LD    "},
    };
    for (const Case& c : cases) {
        // The failure message prints the code in hexadecimal, the form in which the combined base
        // and modifier bits can be told apart.
        vqLine l = makeLine(c.code, c.ops);
        EXPECT_EQ(render(l), c.expected) << std::hex << c.code;
    }
}

// A line without a renderable instruction falls back on its comment, even when comments are not
// asked for. Code 0 marks a line that did not compile and keeps the typed text there. Asking for
// the comment as well must not show it twice.
TEST(LinesLine, UnknownCodeShowsItsComment)
{
    const uint32_t noInstruction = vqCode::kOperandF;  // a code the renderer has no form for
    vqLine l = makeLine(noInstruction, {}, 0, "LD %I0.1 junk");
    EXPECT_EQ(render(l), "LD %I0.1 junk");
    vqLine failed = makeLine(0, {}, 0, "what was typed");
    EXPECT_EQ(render(failed, true), "what was typed");
}

// With bodyOnly a comparison loses mnemonic and brackets, and INC loses its brackets, but WRTC
// keeps them.
TEST(LinesLine, BodyOnly)
{
    vqLine cmp = makeLine((vqCode::kLd | vqCode::kLess), {{"%MW0", "", 3}, {"5", "", 0}});
    EXPECT_EQ(render(cmp, false, true), "%MW0 < 5");
    vqLine wrtc = makeLine(vqCode::kWrtc, {{"%MW0", "", 3}});
    EXPECT_EQ(render(wrtc, false, true), "[ WRTC %MW0 ]");
    // A block body is appended to what the text already holds.
    vqLine inc = makeLine(vqCode::kInc, {{"%MW3", "", 3}});
    vqString out("x:");
    inc.text(out, 0, 0, 1);
    EXPECT_STREQ(out, "x:INC %MW3");
}

// The comment starts at a fixed column, which lies further right in print() than in text(). An
// operand that already reaches past the column is followed by a single blank instead: 6 columns of
// mnemonic and 30 of operand leave no room to pad.
TEST(LinesLine, CommentColumns)
{
    vqLine l = makeLine(vqCode::kLd, {{"%I0.1", "", 3}}, vqInfo::kComment, "(* start *)");
    EXPECT_EQ(render(l, true), "LD    %I0.1              (* start *)");
    EXPECT_EQ(render(l, false), "LD    %I0.1");
    std::string longOp(30, 'A');
    vqLine wide = makeLine(vqCode::kLd, {{longOp.c_str(), "", 4}}, vqInfo::kComment, "(* c *)");
    EXPECT_EQ(render(wide, true), "LD    " + longOp + " (* c *)");
    vqLine commentLine = makeLine(vqCode::kCommentLine, {}, 0x04100000, "(* only *)");
    EXPECT_EQ(render(commentLine, true), "(* only *)");

    vqString print;
    l.print(print, 0, 1, 0);
    // The instruction takes 11 columns, so 19 blanks bring the comment to column 30.
    EXPECT_EQ(std::string(print), "LD    %I0.1" + std::string(30 - 11, ' ') + "(* start *)");
    vqString noComment;
    // The last argument set to 1 leaves the comment out, and with it the padding.
    l.print(noComment, 0, 1, 1);
    EXPECT_STREQ(noComment, "LD    %I0.1");
}

// op() numbers follow the fields: 1 to 3 are operands, 4 to 6 their indexes. Numbers outside that
// range give one shared buffer, as 0 and 7 show. An indexed operand is not animatable, although a
// plain object under LD is.
TEST(LinesLine, OperandAccess)
{
    vqLine l = makeLine(vqCode::kAssign, {{"%MW0", "%MW9", 5}, {"7", "", 0}});
    EXPECT_STREQ(l.op(1, 0), "%MW0");
    EXPECT_STREQ(l.op(4, 0), "%MW9");
    EXPECT_STREQ(l.op(2, 0), "7");
    char* buffer = l.op(0, 0);
    EXPECT_EQ(l.op(7, 0), buffer);
    EXPECT_EQ(l.opType(1), 5);
    EXPECT_EQ(l.opType(2), 0);
    EXPECT_FALSE(l.animatable(1));
    vqLine ld = makeLine(vqCode::kLd, {{"%I0.1", "", 3}});
    EXPECT_TRUE(ld.animatable(1));
    vqLine jmp = makeLine(vqCode::kJmp, {{"%I0.1", "", 3}}, 0x800);
    EXPECT_FALSE(jmp.animatable(1));
}

// A text that is too long is cut to 37 characters and reported with false, so a caller has to look
// at the result to notice the loss. A field number outside 1 to 6 is refused on writing and reads
// as an empty text.
TEST(LinesLine, FieldsAreBounded)
{
    vqLine l;
    std::string longText(60, 'Z');
    EXPECT_FALSE(l.setField(1, longText.c_str()));
    EXPECT_EQ(std::string(l.field(1)), std::string(37, 'Z'));
    EXPECT_TRUE(l.setField(6, std::string(37, 'Y').c_str()));
    EXPECT_EQ(std::string(l.field(6)), std::string(37, 'Y'));
    EXPECT_FALSE(l.setField(7, "x"));
    EXPECT_STREQ(l.field(0), "");
}

// The second operand carries an index, so the copy has to include the index fields as well as
// operands, info and comment. Assigning a line to itself must leave it unchanged.
TEST(LinesLine, CopyKeepsEveryField)
{
    vqLine a =
        makeLine(vqCode::kAdd, {{"%MW0", "", 3}, {"%MW1", "%MW2", 5}, {"4", "", 0}}, vqInfo::kComment, "(* sum *)");
    vqLine b;
    b = a;
    EXPECT_EQ(render(b, true), render(a, true));
    EXPECT_EQ(b.getInfo(), a.getInfo());
    b = b;
    EXPECT_STREQ(b.field(5), "%MW2");
}

TEST(LinesLine, PrintBreaks)
{
    // Both are static members and stay set for lines printed later in the same process. The
    // comment wrapping test below expects the same 70 columns.
    vqLine::printColumns = 70;
    vqLine::lineIndent = 5;
    // An INC line that does not fit is not breakable.
    vqLine inc = makeLine(vqCode::kInc, {{"%MW100", "", 3}});
    // The body "[ INC %MW100 ]" has 14 characters. After 68 dots it would end at 82, and as it
    // offers no break point the error text takes its place.
    vqString prefix(std::string(68, '.').c_str());
    inc.print(prefix, 0, 1, 0);
    EXPECT_EQ(std::string(prefix), std::string(68, '.') + "Internal Print Error");

    // An assignment breaks two characters after ":=".
    vqLine assign = makeLine(vqCode::kAssign, {{"%MW100", "", 3}, {"%MW200", "", 3}});
    // The 20 characters of the assignment would end at 80. The rest moves to a new line that is
    // indented by lineIndent.
    vqString out(std::string(60, '.').c_str());
    assign.print(out, 0, 1, 0);
    EXPECT_EQ(std::string(out), std::string(60, '.') + "[ %MW100 := \n     %MW200 ]");

    // Arithmetic: after ":=" and after the blank that follows operand 2.
    vqLine add = makeLine(vqCode::kAdd, {{"%MW1", "", 3}, {"%MW2", "", 3}, {"%MW3", "", 3}});
    // Both break points are used once the line is too long, even though "%MW2 + %MW3 ]" would fit
    // on the second line.
    vqString sum(std::string(60, '.').c_str());
    add.print(sum, 0, 1, 0);
    EXPECT_EQ(std::string(sum), std::string(60, '.') + "[ %MW1 := \n     %MW2 \n     + %MW3 ]");
}

// The comment is 79 characters long, while column 30 leaves 40 on a line of 70, so at least three
// pieces are needed.
TEST(LinesLine, PrintWrapsLongComments)
{
    std::string words;
    for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
    std::string comment = "(* " + words + "*)";
    vqLine l = makeLine(vqCode::kLd, {{"%I0.1", "", 3}}, vqInfo::kComment, comment.c_str());
    vqString out;
    l.print(out, 0, 1, 0);
    std::string s(out);
    // Every printed line keeps within 70 columns and the text survives whole.
    std::vector<std::string> pieces;
    // Splits at each newline. The last piece has no newline behind it, so it is pushed before the
    // loop ends.
    for (size_t start = 0;;) {
        size_t end = s.find('\n', start);
        pieces.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_GE(pieces.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        EXPECT_LE(piece.size(), 70u) << piece;
        // The comment starts at column 30; its first continuation there too, later ones at 33.
        size_t column = i <= 1 ? 30 : 33;
        // The first piece begins with the instruction, so looking for its first non-blank would
        // find column 0; the instruction itself is compared instead.
        if (i == 0) EXPECT_EQ(piece.substr(0, 11), "LD    %I0.1");
        else EXPECT_EQ(piece.find_first_not_of(' '), column) << piece;
        // A break swallows the blank it falls on. Joining the pieces with one blank each must
        // therefore rebuild the comment exactly; a blank left at a line end would show up doubled.
        joined += (i ? " " : "") + piece.substr(column);
    }
    EXPECT_EQ(joined, comment);

    // A comment line wraps with its continuations indented by 5.
    vqLine commentLine = makeLine(vqCode::kCommentLine, {}, 0x04100000, comment.c_str());
    vqString cl;
    commentLine.print(cl, 0, 1, 0);
    std::string c(cl);
    ASSERT_NE(c.find('\n'), std::string::npos);
    EXPECT_EQ(c.substr(0, 3), "(* ");
    // The distance from the character after the newline to the first non-blank is the width of the
    // indent.
    EXPECT_EQ(c.find_first_not_of(' ', c.find('\n') + 1) - c.find('\n') - 1, 5u);
}

}  // namespace
