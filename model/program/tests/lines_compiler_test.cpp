// The instruction-list compiler: codes, info words, operands and messages of single lines,
// and the fixed point of compile, render and compile again over every instruction family.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/program/tests/lines_fixture.h"

namespace {

using namespace vqCode;
using Ids = std::vector<int>;

// Collects the message numbers of a status in the order it holds them. Comparing the result with
// an expected list therefore checks order and repeats too, and a status without messages gives an
// empty list.
Ids ids(const vqStatus& s)
{
    Ids out;
    for (int i = 0; i < s.numErrors(); ++i) out.push_back(s.errorNum(i));
    return out;
}

// Writes the line with addresses, not symbols: the first flag of text() is 0 here, and
// SymbolsResolveToAddresses shows it switching between %MW10 and SPEED.
std::string render(vqLine& l)
{
    vqString out;
    l.text(out, 0, 1, 0);
    return std::string(out);
}

// Adds no members to the fixture. The tests work through the inherited builder, which keeps the
// version given to setVersion for later calls.
class LinesCompiler : public LinesFixture {};

// Lines that compile, with the code they must get.
struct Good {
    // Not owned: it points at a literal or at a string kept by goodLines.
    const char* text;
    uint32_t code;
};

// Builds the accepted lines in two parts: 8 contact instructions over 24 bits, which gives 192
// entries, and the rows of FixedPointLines.h. The generated entries point into a static vector
// that is cleared on entry, so a further call makes the pointers of an earlier result invalid.
std::vector<Good> goodLines()
{
    std::vector<Good> v;
    // Contacts: every contact instruction over every kind of bit that it reads.
    const std::pair<const char*, uint32_t> contacts[] = {
        {"LD", kLd}, {"LDN", kLd | kNegated}, {"AND", kAnd}, {"ANDN", kAnd | kNegated},
        {"OR", kOr}, {"ORN", kOr | kNegated}, {"XOR", kXor}, {"XORN", kXor | kNegated}};
    const char* bits[] = {"%I0.1",   "%Q0.2",    "%M10",      "%S5",       "%TM1.Q",  "%C2.D",   "%C0.E", "%C3.F",
                          "%MW4:X3", "%SW10:X2", "%IW1.0:X7", "%QW1.1:X3", "%KW1:X2", "%SBR1.2", "%FC.F", "%FC.TH0",
                          "%FC.TH1", "%PLS.Q",   "%PLS.D",    "%MSG.D",    "%MSG.E",  "%DR0.F",  "%R1.E", "%R1.F"};
    // Static, so that the strings outlive the function: the returned entries hold bare pointers to
    // their characters.
    static std::vector<std::string> texts;
    texts.clear();
    // Room for 400 strings is more than the 192 added below, so the vector does not reallocate. If
    // it did, the strings would move, and pointers taken from short ones, whose characters usually
    // lie inside the string object, would dangle.
    texts.reserve(400);
    for (auto& c : contacts)
        for (const char* b : bits) {
            texts.push_back(std::string(c.first) + " " + b);
            v.push_back({texts.back().c_str(), c.second});
        }
    const Good fixed[] = {
#include "model/program/tests/FixedPointLines.h"
    };
    v.insert(v.end(), std::begin(fixed), std::end(fixed));
    return v;
}

// Compiles a line, renders it, compiles the rendering and renders again. The first rendering need
// not match the typed text, as with 007, which is stored as 7. From then on nothing may change:
// code, info word, operands and text must agree.
TEST_F(LinesCompiler, FixedPointOverEveryFamily)
{
    std::vector<Good> lines = goodLines();
    ASSERT_GE(lines.size(), 200u);
    vqLine a, b;
    for (const Good& g : lines) {
        vqString text(g.text);
        vqStatus s = builder->compileLine(&a, text);
        EXPECT_TRUE(s) << g.text << " " << ::testing::PrintToString(ids(s));
        EXPECT_EQ(a.lineOperator(), g.code) << g.text;
        EXPECT_TRUE(a.getInfo() & vqInfo::kCompiled) << g.text;
        // The second compilation gets a text of its own, since compileLine may shorten the text it
        // is given, as OverlongLinesAreCut shows.
        vqString rendered(render(a).c_str());
        vqStatus s2 = builder->compileLine(&b, rendered);
        EXPECT_TRUE(s2) << rendered.charText();
        EXPECT_EQ(b.lineOperator(), a.lineOperator()) << g.text << " -> " << rendered.charText();
        EXPECT_EQ(b.getInfo(), a.getInfo()) << g.text << " -> " << rendered.charText();
        EXPECT_EQ(render(b), std::string(rendered)) << g.text;
        for (int i = 1; i <= 6; ++i) EXPECT_STREQ(b.field(i), a.field(i)) << g.text << " field " << i;
    }
}

// Lines that are refused: stored as code 0 with the text as typed, and their messages.
struct Bad {
    const char* text;
    Ids messages;
};

// Checks both halves of a refusal: the messages, and a line that loses its code, info word and
// operands but not its text. A symbol without an address is not enough to lead here;
// UnresolvedSymbolKeepsTheLine covers that case.
TEST_F(LinesCompiler, RefusalsKeepTheTextAndNameTheProblem)
{
    // Operands that are too long in three forms: a symbol of 36 characters, a word with a bit
    // suffix of 43 and an indexed word of 44. They are named strings because the table below holds
    // pointers to their characters.
    std::string longSymbol(36, 'A');
    std::string longWord = "LD %MW" + std::string(30, '1') + ":X12345678";
    std::string longIndex = "[ %MW0[%MW" + std::string(35, '1') + "] := 1 ]";
    std::string tooLong = "LD " + longSymbol;
    // Some rows are best read in pairs. Shift counts 0 and 17 are refused at both ends of the
    // range. Step 5 brings a bad instruction alone, step 63 a range message as well. The number
    // 40000 gives kAssignedValueRange when assigned straight to %MW0, but kConstantOutOfRange as
    // an operand of an addition. Where a row lists several messages, their order is part of the
    // expectation.
    const Bad cases[] = {
        {"LDN 1", {vqMsg::kConstantWithLdn}},
        {"LD 2", {vqMsg::kBitConstantNotBoolean}},
        {"AND( 1", {vqMsg::kConstantWithParen}},
        {"ANDN 1", {vqMsg::kConstantWithParen}},
        {"ANDN(N %I0.1", {vqMsg::kSecondModifier}},
        {"ANDN [ %MW0 > 5 ]", {vqMsg::kConstantWithParen, vqMsg::kCompareWithModifier}},
        {"ANDN [ %MW0 > %MW1 ]", {vqMsg::kCompareWithModifier}},
        {"XOR( %I0.1", {vqMsg::kParenWithXor}},
        {"ST( %Q0.1", {vqMsg::kParenWithSt}},
        {"LD( %I0.1", {vqMsg::kParenWithLd}},
        {"XOR 1", {vqMsg::kAddressNotAllowed}},
        {"[ %MW0 := SHL( %MW1, 0 ) ]", {vqMsg::kShiftCountRange}},
        {"[ %MW0 := SHL( %MW1, 17 ) ]", {vqMsg::kShiftCountRange}},
        {"JMP %L16", {vqMsg::kLabelRange}},
        {"%L16:", {vqMsg::kLabelRange}},
        {"SR16", {vqMsg::kSubroutineRange}},
        {"SR16:", {vqMsg::kSubroutineRange}},
        {"-*- 63", {vqMsg::kBadInstruction, vqMsg::kGrafcetStepRange}},
        {"-*- 5", {vqMsg::kBadInstruction}},
        {"=*= 2", {vqMsg::kBadInstruction}},
        {"=*= POST", {vqMsg::kBadInstruction}},
        {"#", {vqMsg::kBadInstruction}},
        {"# 3", {vqMsg::kBadInstruction}},
        {"# 63", {vqMsg::kBadInstruction, vqMsg::kGrafcetStepRange}},
        {"#D 3", {vqMsg::kBadInstruction}},
        {"#D3", {vqMsg::kBadInstruction}},
        {"#D 70", {vqMsg::kBadInstruction, vqMsg::kGrafcetStepRange}},
        {"MCS", {vqMsg::kBadInstruction}},
        {"MCR", {vqMsg::kBadInstruction}},
        {"LD", {vqMsg::kSyntaxLd}},
        {"ST", {vqMsg::kSyntaxSt}},
        {"AND", {vqMsg::kSyntaxAnd}},
        {"OR", {vqMsg::kSyntaxOr}},
        {"XOR", {vqMsg::kSyntaxXor}},
        {"SR5: X", {vqMsg::kSyntaxSubroutine}},
        {"JMP", {vqMsg::kSyntaxLabel}},
        {"JMP 5", {vqMsg::kSyntaxLabel}},
        {"%L5", {vqMsg::kBadInstruction}},
        {"SR5X", {vqMsg::kBadInstruction}},
        {"LD -5", {vqMsg::kSyntaxLd}},
        {"[ %MW0 := %MW1 ] X", {vqMsg::kSyntaxAssign}},
        {"[ %MW0 := %MW1 + %MW2 ] X", {vqMsg::kSyntaxArithmetic}},
        {"[ %MW0 := SQRT %MW1 ]", {vqMsg::kSyntaxSqrt}},
        {"[ INC ]", {vqMsg::kSyntaxIncDec}},
        {"[ %MW0 := %MW1 AND ]", {vqMsg::kSyntaxWordLogic}},
        {"[ %MW0 := NOT %MW1 ]", {vqMsg::kSyntaxNot}},
        {"[ %MW0 := SHL( %MW1 ) ]", {vqMsg::kSyntaxShift}},
        {"[ %MW0 := SHL( %MW1, COUNT ) ]", {vqMsg::kSyntaxShift}},
        {"[ %MW0 := BTI %MW1 ]", {vqMsg::kSyntaxConversion}},
        {"BLK", {vqMsg::kSyntaxBlk}},
        {"! LD %I0.1", {vqMsg::kBadInstruction, vqMsg::kSyntaxLd}},
        {"LD Q E D TH0", {vqMsg::kTooManyOperands, vqMsg::kSyntaxLd}},
        {"LD %I0.1.2", {vqMsg::kSyntaxLd}},
        {tooLong.c_str(), {vqMsg::kOperandTooLong}},
        {longWord.c_str(), {vqMsg::kOperandTooLong}},
        {longIndex.c_str(), {vqMsg::kOperandTooLong}},
        {"LD %MW512:X1", {vqMsg::kUnknownObject}},
        {"LD %I9.1", {vqMsg::kUnknownObject}},
        {"[ PID %MW10 ]", {vqMsg::kUnknownObject}},
        {"[ FC2 %MW14 ]", {vqMsg::kUnknownObject}},
        {"ST %I0.1", {vqMsg::kAddressNotAllowed}},
        {"LD %MW0", {vqMsg::kAddressNotAllowed}},
        {"[ %MW0 := %I0.1 ]", {vqMsg::kAddressNotAllowed, vqMsg::kSourceKindNotAccepted}},
        {"[ %MW0 := STRING_TO_INT( %MW1 ) ]", {vqMsg::kAddressNotAllowed, vqMsg::kAddressNotAllowed}},
        {"R %TM0", {vqMsg::kAddressNotAllowed}},
        {"IN %M1", {vqMsg::kAddressNotAllowed}},
        {"ST %MW0[%MW1]", {vqMsg::kIndexedAddressNotAllowed}},
        {"LDR %Q0.1", {vqMsg::kEdgeNotAllowed}},
        {"LDF %M40", {vqMsg::kEdgeNotAllowed}},
        {"ANDR %MW0:X1", {vqMsg::kEdgeNotAllowed}},
        {"LDN %SC1.2", {vqMsg::kModifierOnSc}},
        {"[ %M8:8 := %M16:16 ]", {vqMsg::kLengthMismatch}},
        {"[ %MW0:4 := %M8:4 ]", {vqMsg::kSourceKindNotAccepted}},
        {"[ %TM0.P := 10000 ]", {vqMsg::kAssignedValueRange}},
        {"[ %MW0 := 40000 ]", {vqMsg::kAssignedValueRange}},
        {"[ %MW0 := %MW1 + 40000 ]", {vqMsg::kConstantOutOfRange}},
        {"[ %MW0 := %MW1 + 16#12345 ]", {vqMsg::kConstantOutOfRange}},
        {"[ %MW0 := %MW1 + 99999999999999999999 ]", {vqMsg::kConstantOutOfRange}},
        {"LD [ %MW0 < -99999999999999999999 ]", {vqMsg::kConstantOutOfRange}},
        // No destination to check against yet: a number that no destination holds is refused.
        {"[ PUMP := 99999999999999999999 ]", {vqMsg::kUnresolvedSymbol, vqMsg::kConstantOutOfRange}},
        {"[ PUMP := -40000 ]", {vqMsg::kUnresolvedSymbol, vqMsg::kConstantOutOfRange}},
        {"[ PUMP := 65536 ]", {vqMsg::kUnresolvedSymbol, vqMsg::kConstantOutOfRange}},
        {"[ %MW0 := 2#101 ]", {vqMsg::kBadInstruction}},
    };
    vqLine l;
    for (const Bad& c : cases) {
        vqString text(c.text);
        vqStatus s = builder->compileLine(&l, text);
        EXPECT_FALSE(s) << c.text;
        EXPECT_EQ(ids(s), c.messages) << c.text;
        // A refused line has code 0 and info word 0, so kCompiled is not set either. The typed
        // text goes into the comment field and, unlike a real comment, is not put in capitals.
        EXPECT_EQ(l.lineOperator(), 0u) << c.text;
        EXPECT_EQ(l.getInfo(), 0u) << c.text;
        EXPECT_STREQ(l.comment(), c.text) << c.text;
        EXPECT_EQ(render(l), std::string(c.text));  // what the user typed is shown again
        for (int i = 1; i <= 6; ++i) EXPECT_STREQ(l.field(i), "") << c.text;
    }
}

TEST_F(LinesCompiler, InfoWordsAndOperands)
{
    struct Case {
        const char* text;
        uint32_t code;
        uint32_t info;
        const char* op1;
        const char* op2;
        const char* op3;
    };
    // The fields hold operands in stored form: 007 becomes 7, and JMP %L5 and SR5: both keep the
    // bare 5, while 16#FFFF stays hexadecimal. For [ %MW0[%MW1] := 5 ] field 1 is the base word
    // and field 2 the 5, so an index does not shift the operand after it.
    const Case cases[] = {
        {"LD %I0.1", kLd, 0xA001000D, "%I0.1", "", ""},
        {"OR %I0.1", kOr, 0x0001040D, "%I0.1", "", ""},
        {"AND [ %MW0 > 5 ]", kAnd | kGreater, 0x0041000E, "%MW0", "5", ""},
        {"[ %MW0 := %MW1 - -5 ]", kSub, 0x1041006F, "%MW0", "%MW1", "-5"},
        {"[ %MW0 := SHL( %MW1, 3 ) ]", kShl, 0x1041006F, "%MW0", "%MW1", "3"},
        {"[ %MW0 := 007 ]", kAssign, 0x1041000E, "%MW0", "7", ""},
        {"[ %MW0[%MW1] := 5 ]", kAssign, 0x10410016, "%MW0", "5", ""},
        {"LD F", kLd, 0xA0014019, "F", "", ""},
        {"BLK %TM0", kBlk, 0x6001000D, "%TM0", "", ""},
        {"IN %TM1", kIn, 0x1201000D, "%TM1", "", ""},
        {"R %C1", kReset, 0x1201000D, "%C1", "", ""},
        {"S %M1", kSet, 0x1001000D, "%M1", "", ""},
        {"JMP %L5", kJmp, 0xC0010801, "5", "", ""},
        {"SR5:", kSubroutineLabel, 0x21090001, "5", "", ""},
        {"MPP", kMpp, 0x20010100, "", "", ""},
        {"ENDCN", kEndcn, 0x22010000, "", "", ""},
        {")", kCloseParen, 0x20050000, "", "", ""},
        {"AND( %I0.1", kAnd | kParen, 0x2081000D, "%I0.1", "", ""},
        {"LD %I0.1 (* x *)", kLd, 0xA401000D, "%I0.1", "", ""},
        {"(* note", kCommentLine, 0x04110000, "", "", ""},
        {"", kEmptyLine, 0x00110000, "", "", ""},
        {"[ %MW0 := 16#FFFF ]", kAssign, 0x1041002E, "%MW0", "16#FFFF", ""},
        {"%mw010:x01", 0, 0, "", "", ""},  // an operand alone is no instruction
    };
    vqLine l;
    for (const Case& c : cases) {
        vqString text(c.text);
        // The status is left aside because the table also holds a line that is refused, the last
        // one, known by code 0 and info word 0.
        builder->compileLine(&l, text);
        EXPECT_EQ(l.lineOperator(), c.code) << c.text;
        EXPECT_EQ(l.getInfo(), c.info) << std::hex << c.text << " " << l.getInfo();
        EXPECT_STREQ(l.field(1), c.op1) << c.text;
        EXPECT_STREQ(l.field(2), c.op2) << c.text;
        EXPECT_STREQ(l.field(3), c.op3) << c.text;
    }
}

TEST_F(LinesCompiler, CommentsAreNormalisedAndBounded)
{
    vqLine l;
    vqString open("(* open");
    EXPECT_TRUE(builder->compileLine(&l, open));
    EXPECT_STREQ(l.comment(), "(* OPEN *)");
    vqString trailing("(* a *) b");
    // The comment runs to the end of the line. This one does not end in a closer, so one is added,
    // and the earlier closer stays inside as text.
    builder->compileLine(&l, trailing);
    EXPECT_STREQ(l.comment(), "(* A *) B *)");

    // 140 characters: kept as 125 and a closer, and 5060 comes after every other message.
    std::string body(134, 'c');
    vqString longComment(("LD %I0.1 (* " + body + " *)").c_str());
    vqStatus s = builder->compileLine(&l, longComment);
    ASSERT_EQ(ids(s), Ids{vqMsg::kCommentCut});
    EXPECT_EQ(l.lineOperator(), kLd);
    // The body of 134 with 3 characters on either side makes 140. The opener and 122 body
    // characters stay, 125 in all, and the closer brings the length to 128.
    EXPECT_EQ(std::string(l.comment()), "(* " + std::string(122, 'C') + " *)");
    EXPECT_EQ(vqString(l.comment()).length(), 128);

    // A comment holding a printf directive stays text.
    vqString percent("LD %I0.1 (* 100%s %n done *)");
    EXPECT_TRUE(builder->compileLine(&l, percent));
    EXPECT_STREQ(l.comment(), "(* 100%S %N DONE *)");
    vqString shown;
    l.print(shown, 0, 1, 0);
    EXPECT_NE(std::string(shown).find("(* 100%S %N DONE *)"), std::string::npos);
}

// Outside text reaches a message only as an argument, never as its format.
TEST_F(LinesCompiler, OperandTextIsNoFormat)
{
    vqLine l;
    vqString text("LD %SX");
    vqStatus s = builder->compileLine(&l, text);
    ASSERT_EQ(ids(s), Ids{vqMsg::kUnknownObject});
    // Taken as a format, the operand would have its %S read as a conversion and would not appear
    // as typed.
    EXPECT_NE(std::string(s.error(0)).find("'%SX'"), std::string::npos) << s.error(0).charText();
}

TEST_F(LinesCompiler, OverlongLinesAreCut)
{
    vqLine l;
    std::string typed(300, 'x');
    vqString text(typed.c_str());
    vqStatus s = builder->compileLine(&l, text);
    EXPECT_FALSE(s);
    // The caller's own text is cut, and the stored copy matches it. 300 characters come down to
    // 268, yet the 269 below pass whole, so the length after a cut is not the longest length
    // allowed.
    EXPECT_EQ(text.length(), 268);
    EXPECT_EQ(std::string(l.comment()), std::string(268, 'x'));
    std::string exact(269, 'y');
    vqString kept(exact.c_str());
    builder->compileLine(&l, kept);
    EXPECT_EQ(kept.length(), 269);
    EXPECT_EQ(std::string(l.comment()), exact);
}

// Changes the version on one builder, so that the same text is refused and then accepted. The
// version also counts for a line that is already compiled, which revalidateOperands checks without
// its text being compiled again.
TEST_F(LinesCompiler, VersionZeroRefusesGrafcetAndTheVersionSet)
{
    vqLine l;
    builder->setVersion(0);
    struct Case {
        const char* text;
        Ids messages;
    };
    // The Grafcet rows give kGrafcetNotConfigured ahead of the kBadInstruction that such lines get
    // in the refusal table too. Operands are checked one by one: in [ %MW0:4 := %KW0:4 ] both are
    // affected, and the message comes twice.
    const Case cases[] = {
        {"-*- 5", {vqMsg::kGrafcetNotConfigured, vqMsg::kBadInstruction}},
        {"=*= POST", {vqMsg::kGrafcetNotConfigured, vqMsg::kBadInstruction}},
        {"#", {vqMsg::kGrafcetNotConfigured, vqMsg::kBadInstruction}},
        {"# 5", {vqMsg::kGrafcetNotConfigured, vqMsg::kBadInstruction}},
        {"#D5", {vqMsg::kGrafcetNotConfigured, vqMsg::kBadInstruction}},
        {"MCS", {vqMsg::kBadInstruction}},
        {"[ %M8:8 := %MW1 ]", {vqMsg::kNotInThisVersion}},
        {"[ %MW0:4 := %KW0:4 ]", {vqMsg::kNotInThisVersion, vqMsg::kNotInThisVersion}},
        {"LD %DR0.F", {vqMsg::kNotInThisVersion}},
        {"LD [ %MW0 < %MW1[%MW2] ]", {vqMsg::kNotInThisVersion}},
    };
    for (const Case& c : cases) {
        vqString text(c.text);
        EXPECT_EQ(ids(builder->compileLine(&l, text)), c.messages) << c.text;
    }
    builder->setVersion(2);
    vqString text("[ %MW0:4 := %KW0:4 ]");
    EXPECT_TRUE(builder->compileLine(&l, text));
    EXPECT_TRUE(l.getInfo() & vqInfo::kCompiled);

    // Checked again under a configuration without them, the line is no longer compiled.
    builder->setVersion(0);
    // Where compileLine would store code 0, a failed revalidateOperands clears kCompiled and
    // leaves the code in place. Going back to version 2 and checking again is therefore enough to
    // make the line compiled once more.
    EXPECT_EQ(ids(builder->revalidateOperands(&l)), (Ids{vqMsg::kNotInThisVersion, vqMsg::kNotInThisVersion}));
    EXPECT_FALSE(l.getInfo() & vqInfo::kCompiled);
    EXPECT_EQ(l.lineOperator(), kAssign);
    builder->setVersion(2);
    EXPECT_TRUE(builder->revalidateOperands(&l));
    EXPECT_TRUE(l.getInfo() & vqInfo::kCompiled);
}

TEST_F(LinesCompiler, NumberReaders)
{
    EXPECT_EQ(vqLineBuilder::aBtol("2#1011"), 11);
    // The x takes up a place with the value 0: 4 + 0 + 1 = 5.
    EXPECT_EQ(vqLineBuilder::aBtol("2#1x1"), 5);
    EXPECT_EQ(vqLineBuilder::aBtol(std::string(31, '1').c_str()), 999999);
    EXPECT_EQ(vqLineBuilder::aHtol("16#FF"), 255);
    EXPECT_EQ(vqLineBuilder::aHtol("#7FFF"), 32767);
    // Four digits are read as a signed 16-bit word, so FFFF is -1. The longer numbers below give
    // 99999, which no 16-bit word can hold; leading zeros count as digits, so 16#0000000001 gives
    // it too although its value is 1.
    EXPECT_EQ(vqLineBuilder::aHtol("16#FFFF"), -1);
    EXPECT_EQ(vqLineBuilder::aHtol("16#8000"), -32768);
    EXPECT_EQ(vqLineBuilder::aHtol("16#12345"), 99999);
    EXPECT_EQ(vqLineBuilder::aHtol("16#0000000001"), 99999);
    EXPECT_EQ(vqLineBuilder::aHtol("16#00000000001"), 99999);
}

// Follows a symbol both ways: compiling replaces it by its address, and text or op puts it back
// when asked. Since the line stores the address, compiling its symbolic form must lead to the same
// fields as before.
TEST_F(LinesCompiler, SymbolsResolveToAddresses)
{
    addSymbol("%MW10", "SPEED");
    addSymbol("%Q0.4", "LAMP");
    addSymbol("%M3", "FLAG");
    vqLine l;
    l.setObjList(objects.get());

    vqString assign("[ speed := 5 ]");
    EXPECT_TRUE(builder->compileLine(&l, assign));
    EXPECT_STREQ(l.field(1), "%MW10");
    EXPECT_EQ(l.opType(1), opObject);
    vqString out;
    l.text(out, 1, 0, 0);
    EXPECT_STREQ(out, "[ SPEED := 5 ]");
    l.text(out, 0, 0, 0);
    EXPECT_STREQ(out, "[ %MW10 := 5 ]");
    EXPECT_STREQ(l.op(1, 1), "SPEED");
    EXPECT_STREQ(l.op(2, 1), "5");

    // The symbolic text compiles back to the same line.
    addSymbol("%TM1", "TIMER1");
    // The symbol stands for the timer %TM1, and the part after the point is carried over to the
    // address.
    vqString suffixed("LD TIMER1.Q");
    ASSERT_TRUE(builder->compileLine(&l, suffixed));
    EXPECT_STREQ(l.field(1), "%TM1.Q");
    const char* symbolic[] = {
        "LD LAMP",     "ST FLAG",           "[ SPEED := SPEED + 1 ]", "LD [ SPEED > 10 ] (* fast *)",
        "LD TIMER1.Q", "[ TIMER1.P := 20 ]"};
    for (const char* t : symbolic) {
        vqString typed(t);
        ASSERT_TRUE(builder->compileLine(&l, typed)) << t;
        vqString shown;
        l.text(shown, 1, 1, 0);
        vqLine again;
        ASSERT_TRUE(builder->compileLine(&again, shown)) << shown.charText();
        EXPECT_EQ(again.getInfo(), l.getInfo()) << t;
        EXPECT_EQ(again.lineOperator(), l.lineOperator()) << t;
        for (int i = 1; i <= 6; ++i) EXPECT_STREQ(again.field(i), l.field(i)) << t;
    }

    // A symbol whose address is not allowed names both.
    vqString wrong("LD SPEED");
    // %MW10 is a word, which LD does not take. A plain address gives kAddressNotAllowed in this
    // case; one reached through a symbol has a message of its own.
    vqStatus s = builder->compileLine(&l, wrong);
    EXPECT_EQ(ids(s), Ids{vqMsg::kSymbolAddressNotAllowed});
    // The text names the address first, then the symbol.
    std::string message(s.error(0));
    ASSERT_NE(message.find("'%MW10'"), std::string::npos) << message;
    EXPECT_LT(message.find("'%MW10'"), message.find("'SPEED'")) << message;

    // An indexed operand shows only its "%" parts as symbols.
    vqString indexed("[ %MW10[%MW11] := 1 ]");
    EXPECT_TRUE(builder->compileLine(&l, indexed));
    l.text(out, 1, 0, 0);
    EXPECT_STREQ(out, "[ SPEED[%MW11] := 1 ]");

    // A symbol that resolves to an address that is not a word cannot index.
    vqString badIndex("[ %MW0[FLAG] := 1 ]");
    s = builder->compileLine(&l, badIndex);
    EXPECT_EQ(ids(s), Ids{vqMsg::kBadIndexedWord});
}

// An unknown symbol raises a message but is no refusal: the line keeps its code, holds the name in
// place of the address and is marked kUnresolved instead of kCompiled, until a later check finds
// an address.
TEST_F(LinesCompiler, UnresolvedSymbolKeepsTheLine)
{
    vqLine l;
    vqString text("LD PUMP");
    vqStatus s = builder->compileLine(&l, text);
    EXPECT_EQ(ids(s), Ids{vqMsg::kUnresolvedSymbol});
    EXPECT_EQ(l.lineOperator(), kLd);
    EXPECT_STREQ(l.field(1), "PUMP");
    EXPECT_TRUE(l.getInfo() & vqInfo::kUnresolved);
    EXPECT_FALSE(l.getInfo() & vqInfo::kCompiled);
    // The name is in the symbol list after compiling, although it has no address yet.
    EXPECT_TRUE(hasSymbol("PUMP"));

    // A constant that some destination holds waits for the symbol's address.
    vqLine w;
    vqString wide("[ PUMP := 65535 ]");
    EXPECT_EQ(ids(builder->compileLine(&w, wide)), Ids{vqMsg::kUnresolvedSymbol});
    EXPECT_EQ(w.lineOperator(), kAssign);
    EXPECT_STREQ(w.field(2), "65535");

    // With a real error besides, the line is kept as typed.
    vqLine bad;
    vqString mixed("[ %I0.1 := VALVE ]");
    EXPECT_EQ(ids(builder->compileLine(&bad, mixed)), (Ids{vqMsg::kAddressNotAllowed, vqMsg::kUnresolvedSymbol}));
    EXPECT_EQ(bad.lineOperator(), 0u);
    EXPECT_STREQ(bad.comment(), "[ %I0.1 := VALVE ]");

    // Once the symbol has an address, checking the line again resolves it.
    addSymbol("%I0.7", "PUMP");
    // This works on l as the first compilation left it, which is why the lines in between use
    // objects of their own. The name in field 1 gives way to %I0.7, kUnresolved is cleared and
    // kCompiled is set.
    s = builder->revalidateOperands(&l);
    EXPECT_TRUE(s);
    EXPECT_STREQ(l.field(1), "%I0.7");
    EXPECT_FALSE(l.getInfo() & vqInfo::kUnresolved);
    EXPECT_TRUE(l.getInfo() & vqInfo::kCompiled);
}

}  // namespace
