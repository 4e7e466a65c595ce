// The instruction-list compiler: codes, info words, operands and messages of single lines,
// and the fixed point of compile, render and compile again over every instruction family.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/program/tests/lines_fixture.h"

namespace {

using Ids = std::vector<int>;

Ids ids(const vqStatus& s)
{
    Ids out;
    for (int i = 0; i < s.numErrors(); ++i)
        out.push_back(s.errorNum(i));
    return out;
}

std::string render(vqLine& l)
{
    vqString out;
    l.text(out, 0, 1, 0);
    return std::string(out);
}

class LinesCompiler : public LinesFixture {};

// Lines that compile, with the code they must get.
struct Good {
    const char* text;
    uint32_t code;
};

std::vector<Good> goodLines()
{
    std::vector<Good> v;
    // Contacts: every contact instruction over every kind of bit that it reads.
    const std::pair<const char*, uint32_t> contacts[] = {{"LD", 0x0100}, {"LDN", 0x0101}, {"AND", 0x0200},
        {"ANDN", 0x0201}, {"OR", 0x0300}, {"ORN", 0x0301}, {"XOR", 0x0500}, {"XORN", 0x0501}};
    const char* bits[] = {"%I0.1", "%Q0.2", "%M10", "%S5", "%TM1.Q", "%C2.D", "%C0.E", "%C3.F", "%MW4:X3",
        "%SW10:X2", "%IW1.0:X7", "%QW1.1:X3", "%KW1:X2", "%SBR1.2", "%FC.F", "%FC.TH0", "%FC.TH1", "%PLS.Q",
        "%PLS.D", "%MSG.D", "%MSG.E", "%DR0.F", "%R1.E", "%R1.F"};
    static std::vector<std::string> texts;
    texts.clear();
    texts.reserve(400);
    for (auto& c : contacts)
        for (const char* b : bits) {
            texts.push_back(std::string(c.first) + " " + b);
            v.push_back({texts.back().c_str(), c.second});
        }
    const Good fixed[] = {
        {"LD 1", 0x0100}, {"LD 0", 0x0100}, {"AND 1", 0x0200}, {"OR 0", 0x0300}, {"LD %SC1.3", 0x0100},
        // edges
        {"LDR %I0.3", 0x0103}, {"LDF %M31", 0x0102}, {"ANDR %I0.4", 0x0203}, {"ANDF %M0", 0x0202},
        {"ORR %I1.2", 0x0303}, {"ORF %M7", 0x0302}, {"XORR %I0.5", 0x0503}, {"XORF %M8", 0x0502},
        // operand words of a block
        {"LD Q", 0x0100}, {"LD E", 0x0100}, {"AND D", 0x0200}, {"OR TH0", 0x0300}, {"LDN TH1", 0x0101},
        {"LD F", 0x0100},
        // parentheses
        {"AND( %I0.1", 0x0210}, {"OR( %M3", 0x0310}, {"AND(N %I0.1", 0x0211}, {"OR(N %M2", 0x0311},
        {"AND(F %I0.2", 0x0212}, {"OR(R %I0.3", 0x0313}, {"ANDN( %I0.1", 0x0211}, {"ORR( %I0.6", 0x0313},
        {")", 0x1000},
        // comparisons
        {"LD [ %MW0 < 5 ]", 0x0104}, {"LD [ %MW0 > %MW1 ]", 0x0105}, {"LD [ %MW0 <> 16#FF ]", 0x0106},
        {"AND [ %TM0.V = 100 ]", 0x0207}, {"OR [ %C0.V <= %KW3 ]", 0x0308}, {"AND [ %IW1.0 >= -5 ]", 0x0209},
        {"AND( [ %MW2 < %MW3 ]", 0x0214}, {"OR( [ %MW2 = 0 ]", 0x0317}, {"LD [ %MW0 < %MW1[%MW2] ]", 0x0104},
        {"LD [ %DR0.S = 3 ]", 0x0107}, {"AND [ %FC.V > #10 ]", 0x0205},
        // outputs
        {"ST %Q0.1", 0x0400}, {"STN %M5", 0x0401}, {"ST %MW3:X2", 0x0400}, {"ST %SW4:X1", 0x0400},
        {"ST %QW1.0:X3", 0x0400}, {"ST %S6", 0x0400}, {"ST %SBR2.3", 0x0400}, {"ST %SC1.4", 0x0400},
        {"S %M1", 0x0800}, {"R %Q0.3", 0x0700}, {"R %C1", 0x0700}, {"S %C1", 0x0800}, {"R %DR0", 0x0700},
        {"R %R1", 0x0700}, {"R %SC0", 0x0700}, {"R %SBR0", 0x0700}, {"R %MSG", 0x0700}, {"R %PLS", 0x0700},
        {"S %FC", 0x0800}, {"S %PLS", 0x0800}, {"S %MW3:X1", 0x0800},
        // stack, end, jumps, labels, subroutines
        {"MPS", 0x0900}, {"MPP", 0x0A00}, {"MRD", 0x0B00}, {"N", 0x0600}, {"NOP", 0x2F00}, {"END", 0x2700},
        {"ENDC", 0x2800}, {"ENDCN", 0x2900}, {"RET", 0x2D00}, {"%L0:", 0x0D00}, {"%L15:", 0x0D00},
        {"JMP %L3", 0x2A00}, {"JMPC %L4", 0x2B00}, {"JMPCN %L15", 0x2C00}, {"SR0:", 0x0C00}, {"SR15:", 0x0C00},
        {"SR7", 0x2E00},
        // function blocks
        {"BLK %TM0", 0x3C00}, {"BLK %C1", 0x3C00}, {"BLK %R0", 0x3C00}, {"BLK %DR1", 0x3C00},
        {"BLK %MSG", 0x3C00}, {"BLK %PLS", 0x3C00}, {"BLK %FC", 0x3C00}, {"BLK %PWM", 0x3C00},
        {"BLK %SC2", 0x3C00}, {"BLK %SBR3", 0x3C00}, {"IN", 0x3F00}, {"U", 0x4000}, {"CU", 0x4100},
        {"CD", 0x4200}, {"I", 0x4300}, {"O", 0x4400}, {"S", 0x0800}, {"R", 0x0700}, {"OUT_BLK", 0x3D00},
        {"END_BLK", 0x3E00}, {"IN %TM1", 0x3F00}, {"IN %PWM", 0x3F00}, {"IN %FC", 0x3F00},
        {"IN %PLS", 0x3F00}, {"U %DR0", 0x4000}, {"CU %C0", 0x4100}, {"CD %SC1", 0x4200},
        {"I %R0", 0x4300}, {"O %R1", 0x4400},
        // operations
        {"[ %MW0 := %MW1 ]", 0x1200}, {"[ %MW0 := 100 ]", 0x1200}, {"[ %MW0 := -100 ]", 0x1200},
        {"[ %MW0 := 16#7FFF ]", 0x1200}, {"[ %MW0 := #FF ]", 0x1200}, {"[ %QW1.0 := %IW1.0 ]", 0x1200},
        {"[ %MW10 := %KW3 ]", 0x1200}, {"[ %TM0.P := 50 ]", 0x1200}, {"[ %C1.P := %MW3 ]", 0x1200},
        {"[ %SW20 := %MW1 ]", 0x1200}, {"[ %PWM.R := 50 ]", 0x1200}, {"[ %MW0[%MW1] := %MW2 ]", 0x1200},
        {"[ %MW0 := %MW1[%MW2] ]", 0x1200}, {"[ %M8:8 := %MW3 ]", 0x1200}, {"[ %MW0:4 := %KW0:4 ]", 0x1200},
        {"[ %DR0.S := 3 ]", 0x1200}, {"[ %MW0 := %MW1 + %MW2 ]", 0x1300}, {"[ %MW0 := %MW1 - 5 ]", 0x1400},
        {"[ %MW0 := %MW1 - -5 ]", 0x1400}, {"[ %MW0 := %KW1 * 3 ]", 0x1500},
        {"[ %MW0 := %MW1 / %TM0.V ]", 0x1600}, {"[ %MW0 := %MW1 REM 7 ]", 0x1700},
        {"[ %MW0 := SQRT( %MW1 ) ]", 0x1800}, {"[ INC %MW0 ]", 0x1900}, {"[ DEC %C0.P ]", 0x1A00},
        {"[ %MW0 := %MW1 AND %MW2 ]", 0x1B00}, {"[ %MW0 := %MW1 OR 16#F0 ]", 0x1C00},
        {"[ %MW0 := %MW1 XOR %KW0 ]", 0x1D00}, {"[ %MW0 := NOT( %MW1 ) ]", 0x1E00},
        {"[ %MW0 := SHL( %MW1, 1 ) ]", 0x1F00}, {"[ %MW0 := SHR( %MW1, 16 ) ]", 0x2000},
        {"[ %MW0 := ROL( %MW1, 4 ) ]", 0x2100}, {"[ %MW0 := ROR( %MW1, 8 ) ]", 0x2200},
        {"[ %MW0 := BTI( %MW1 ) ]", 0x2300}, {"[ %MW0 := ITB( %MW1 ) ]", 0x2400},
        {"[ %MW0 := BCD_TO_INT( %MW1 ) ]", 0x2300}, {"[ %MW0 := INT_TO_BCD( %MW1 ) ]", 0x2400},
        {"[ READ %FC.V ]", 0x3000}, {"[ EXCH %MW0:4 ]", 0x3100}, {"[ SEND %MW0:4 ]", 0x3100},
        {"[ FUNC %MW0 ]", 0x3200}, {"[ PID %MW16 ]", 0x4900}, {"[ FC2 %MW0 ]", 0x4A00},
        // lower case, leading zeros, comments and empty lines
        {"ld %i0.01", 0x0100}, {"st %mw010:x02", 0x0400}, {"LD %I0.1 (* start *)", 0x0100},
        {"ST %Q0.1 (*no blank*)", 0x0400}, {"(* a comment line *)", 0x0F00}, {"", 0x0E00}, {"   ", 0x0E00},
    };
    v.insert(v.end(), std::begin(fixed), std::end(fixed));
    return v;
}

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
        EXPECT_TRUE(a.getInfo() & 0x00010000) << g.text;
        vqString rendered(render(a).c_str());
        vqStatus s2 = builder->compileLine(&b, rendered);
        EXPECT_TRUE(s2) << rendered.charText();
        EXPECT_EQ(b.lineOperator(), a.lineOperator()) << g.text << " -> " << rendered.charText();
        EXPECT_EQ(b.getInfo(), a.getInfo()) << g.text << " -> " << rendered.charText();
        EXPECT_EQ(render(b), std::string(rendered)) << g.text;
        for (int i = 1; i <= 6; ++i)
            EXPECT_STREQ(b.field(i), a.field(i)) << g.text << " field " << i;
    }
}

// Lines that are refused: stored as code 0 with the text as typed, and their messages.
struct Bad {
    const char* text;
    Ids messages;
};

TEST_F(LinesCompiler, RefusalsKeepTheTextAndNameTheProblem)
{
    std::string longSymbol(36, 'A');
    std::string longWord = "LD %MW" + std::string(30, '1') + ":X12345678";
    std::string longIndex = "[ %MW0[%MW" + std::string(35, '1') + "] := 1 ]";
    std::string tooLong = "LD " + longSymbol;
    const Bad cases[] = {
        {"LDN 1", {5155}}, {"LD 2", {5000}}, {"AND( 1", {5171}}, {"ANDN 1", {5171}},
        {"ANDN(N %I0.1", {5001}}, {"ANDN [ %MW0 > 5 ]", {5171, 5170}}, {"ANDN [ %MW0 > %MW1 ]", {5170}},
        {"XOR( %I0.1", {5152}}, {"ST( %Q0.1", {5151}}, {"LD( %I0.1", {5172}}, {"XOR 1", {5021}},
        {"[ %MW0 := SHL( %MW1, 0 ) ]", {5143}}, {"[ %MW0 := SHL( %MW1, 17 ) ]", {5143}},
        {"JMP %L16", {5005}}, {"%L16:", {5005}}, {"SR16", {5006}}, {"SR16:", {5006}},
        {"-*- 63", {5016, 5004}}, {"-*- 5", {5016}}, {"=*= 2", {5016}}, {"=*= POST", {5016}}, {"#", {5016}},
        {"# 3", {5016}}, {"# 63", {5016, 5004}}, {"#D 3", {5016}}, {"#D3", {5016}}, {"#D 70", {5016, 5004}}, {"MCS", {5016}}, {"MCR", {5016}},
        {"LD", {5012}}, {"ST", {5013}}, {"AND", {5023}}, {"OR", {5024}}, {"XOR", {5025}}, {"SR5: X", {5018}},
        {"JMP", {5026}}, {"JMP 5", {5026}}, {"%L5", {5016}}, {"SR5X", {5016}}, {"LD -5", {5012}},
        {"[ %MW0 := %MW1 ] X", {5051}}, {"[ %MW0 := %MW1 + %MW2 ] X", {5052}},
        {"[ %MW0 := SQRT %MW1 ]", {5053}}, {"[ INC ]", {5054}}, {"[ %MW0 := %MW1 AND ]", {5055}},
        {"[ %MW0 := NOT %MW1 ]", {5056}}, {"[ %MW0 := SHL( %MW1 ) ]", {5057}},
        {"[ %MW0 := SHL( %MW1, COUNT ) ]", {5057}}, {"[ %MW0 := BTI %MW1 ]", {5058}}, {"BLK", {5059}},
        {"! LD %I0.1", {5016, 5012}}, {"LD Q E D TH0", {5017, 5012}}, {"LD %I0.1.2", {5012}},
        {tooLong.c_str(), {5067}}, {longWord.c_str(), {5067}}, {longIndex.c_str(), {5067}},
        {"LD %MW512:X1", {5041}}, {"LD %I9.1", {5041}}, {"[ PID %MW10 ]", {5041}}, {"[ FC2 %MW14 ]", {5041}},
        {"ST %I0.1", {5021}}, {"LD %MW0", {5021}}, {"[ %MW0 := %I0.1 ]", {5021, 5175}},
        {"[ %MW0 := STRING_TO_INT( %MW1 ) ]", {5021, 5021}}, {"R %TM0", {5021}}, {"IN %M1", {5021}},
        {"ST %MW0[%MW1]", {5022}}, {"LDR %Q0.1", {5065}}, {"LDF %M40", {5065}}, {"ANDR %MW0:X1", {5065}},
        {"LDN %SC1.2", {5173}}, {"[ %M8:8 := %M16:16 ]", {5174}}, {"[ %MW0:4 := %M8:4 ]", {5175}},
        {"[ %TM0.P := 10000 ]", {5145}}, {"[ %MW0 := 40000 ]", {5145}}, {"[ %MW0 := %MW1 + 40000 ]", {5003}},
        {"[ %MW0 := %MW1 + 16#12345 ]", {5003}}, {"[ %MW0 := %MW1 + 99999999999999999999 ]", {5003}},
        {"LD [ %MW0 < -99999999999999999999 ]", {5003}}, {"[ %MW0 := 2#101 ]", {5016}},
    };
    vqLine l;
    for (const Bad& c : cases) {
        vqString text(c.text);
        vqStatus s = builder->compileLine(&l, text);
        EXPECT_FALSE(s) << c.text;
        EXPECT_EQ(ids(s), c.messages) << c.text;
        EXPECT_EQ(l.lineOperator(), 0u) << c.text;
        EXPECT_EQ(l.getInfo(), 0u) << c.text;
        EXPECT_STREQ(l.comment(), c.text) << c.text;
        EXPECT_EQ(render(l), std::string(c.text)); // what the user typed is shown again
        for (int i = 1; i <= 6; ++i)
            EXPECT_STREQ(l.field(i), "") << c.text;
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
    const Case cases[] = {
        {"LD %I0.1", 0x0100, 0xA001000D, "%I0.1", "", ""},
        {"OR %I0.1", 0x0300, 0x0001040D, "%I0.1", "", ""},
        {"AND [ %MW0 > 5 ]", 0x0205, 0x0041000E, "%MW0", "5", ""},
        {"[ %MW0 := %MW1 - -5 ]", 0x1400, 0x1041006F, "%MW0", "%MW1", "-5"},
        {"[ %MW0 := SHL( %MW1, 3 ) ]", 0x1F00, 0x1041006F, "%MW0", "%MW1", "3"},
        {"[ %MW0 := 007 ]", 0x1200, 0x1041000E, "%MW0", "7", ""},
        {"[ %MW0[%MW1] := 5 ]", 0x1200, 0x10410016, "%MW0", "5", ""},
        {"LD F", 0x0100, 0xA0014019, "F", "", ""},
        {"BLK %TM0", 0x3C00, 0x6001000D, "%TM0", "", ""},
        {"IN %TM1", 0x3F00, 0x1201000D, "%TM1", "", ""},
        {"R %C1", 0x0700, 0x1201000D, "%C1", "", ""},
        {"S %M1", 0x0800, 0x1001000D, "%M1", "", ""},
        {"JMP %L5", 0x2A00, 0xC0010801, "5", "", ""},
        {"SR5:", 0x0C00, 0x21090001, "5", "", ""},
        {"MPP", 0x0A00, 0x20010100, "", "", ""},
        {"ENDCN", 0x2900, 0x22010000, "", "", ""},
        {")", 0x1000, 0x20050000, "", "", ""},
        {"AND( %I0.1", 0x0210, 0x2081000D, "%I0.1", "", ""},
        {"LD %I0.1 (* x *)", 0x0100, 0xA401000D, "%I0.1", "", ""},
        {"(* note", 0x0F00, 0x04110000, "", "", ""},
        {"", 0x0E00, 0x00110000, "", "", ""},
        {"[ %MW0 := 16#FFFF ]", 0x1200, 0x1041002E, "%MW0", "16#FFFF", ""},
        {"%mw010:x01", 0, 0, "", "", ""}, // an operand alone is no instruction
    };
    vqLine l;
    for (const Case& c : cases) {
        vqString text(c.text);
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
    builder->compileLine(&l, trailing);
    EXPECT_STREQ(l.comment(), "(* A *) B *)");

    // 140 characters: kept as 125 and a closer, and 5060 comes after every other message.
    std::string body(134, 'c');
    vqString longComment(("LD %I0.1 (* " + body + " *)").c_str());
    vqStatus s = builder->compileLine(&l, longComment);
    ASSERT_EQ(ids(s), Ids{5060});
    EXPECT_EQ(l.lineOperator(), 0x0100u);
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
    ASSERT_EQ(ids(s), Ids{5041});
    EXPECT_NE(std::string(s.error(0)).find("'%SX'"), std::string::npos) << s.error(0).charText();
}

TEST_F(LinesCompiler, OverlongLinesAreCut)
{
    vqLine l;
    std::string typed(300, 'x');
    vqString text(typed.c_str());
    vqStatus s = builder->compileLine(&l, text);
    EXPECT_FALSE(s);
    EXPECT_EQ(text.length(), 268);
    EXPECT_EQ(std::string(l.comment()), std::string(268, 'x'));
    std::string exact(269, 'y');
    vqString kept(exact.c_str());
    builder->compileLine(&l, kept);
    EXPECT_EQ(kept.length(), 269);
    EXPECT_EQ(std::string(l.comment()), exact);
}

TEST_F(LinesCompiler, VersionZeroRefusesGrafcetAndTheVersionSet)
{
    vqLine l;
    builder->setVersion(0);
    struct Case {
        const char* text;
        Ids messages;
    };
    const Case cases[] = {
        {"-*- 5", {5097, 5016}},
        {"=*= POST", {5097, 5016}},
        {"#", {5097, 5016}},
        {"# 5", {5097, 5016}},
        {"#D5", {5097, 5016}},
        {"MCS", {5016}},
        {"[ %M8:8 := %MW1 ]", {5098}},
        {"[ %MW0:4 := %KW0:4 ]", {5098, 5098}},
        {"LD %DR0.F", {5098}},
        {"LD [ %MW0 < %MW1[%MW2] ]", {5098}},
    };
    for (const Case& c : cases) {
        vqString text(c.text);
        EXPECT_EQ(ids(builder->compileLine(&l, text)), c.messages) << c.text;
    }
    builder->setVersion(2);
    vqString text("[ %MW0:4 := %KW0:4 ]");
    EXPECT_TRUE(builder->compileLine(&l, text));
    EXPECT_TRUE(l.getInfo() & 0x10000);

    // Checked again under a configuration without them, the line is no longer compiled.
    builder->setVersion(0);
    EXPECT_EQ(ids(builder->revalidateOperands(&l)), (Ids{5098, 5098}));
    EXPECT_FALSE(l.getInfo() & 0x10000);
    EXPECT_EQ(l.lineOperator(), 0x1200u);
    builder->setVersion(2);
    EXPECT_TRUE(builder->revalidateOperands(&l));
    EXPECT_TRUE(l.getInfo() & 0x10000);
}

TEST_F(LinesCompiler, NumberReaders)
{
    EXPECT_EQ(vqLineBuilder::aBtol("2#1011"), 11);
    EXPECT_EQ(vqLineBuilder::aBtol("2#1x1"), 5);
    EXPECT_EQ(vqLineBuilder::aBtol(std::string(31, '1').c_str()), 999999);
    EXPECT_EQ(vqLineBuilder::aHtol("16#FF"), 255);
    EXPECT_EQ(vqLineBuilder::aHtol("#7FFF"), 32767);
    EXPECT_EQ(vqLineBuilder::aHtol("16#FFFF"), -1);
    EXPECT_EQ(vqLineBuilder::aHtol("16#8000"), -32768);
    EXPECT_EQ(vqLineBuilder::aHtol("16#12345"), 99999);
    EXPECT_EQ(vqLineBuilder::aHtol("16#0000000001"), 99999);
    EXPECT_EQ(vqLineBuilder::aHtol("16#00000000001"), 99999);
}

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
    EXPECT_EQ(l.opType(1), 3);
    vqString out;
    l.text(out, 1, 0, 0);
    EXPECT_STREQ(out, "[ SPEED := 5 ]");
    l.text(out, 0, 0, 0);
    EXPECT_STREQ(out, "[ %MW10 := 5 ]");
    EXPECT_STREQ(l.op(1, 1), "SPEED");
    EXPECT_STREQ(l.op(2, 1), "5");

    // The symbolic text compiles back to the same line.
    addSymbol("%TM1", "TIMER1");
    vqString suffixed("LD TIMER1.Q");
    ASSERT_TRUE(builder->compileLine(&l, suffixed));
    EXPECT_STREQ(l.field(1), "%TM1.Q");
    const char* symbolic[] = {"LD LAMP", "ST FLAG", "[ SPEED := SPEED + 1 ]", "LD [ SPEED > 10 ] (* fast *)",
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
        for (int i = 1; i <= 6; ++i)
            EXPECT_STREQ(again.field(i), l.field(i)) << t;
    }

    // A symbol whose address is not allowed names both.
    vqString wrong("LD SPEED");
    vqStatus s = builder->compileLine(&l, wrong);
    EXPECT_EQ(ids(s), Ids{5195});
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
    EXPECT_EQ(ids(s), Ids{5019});
}

TEST_F(LinesCompiler, UnresolvedSymbolKeepsTheLine)
{
    vqLine l;
    vqString text("LD PUMP");
    vqStatus s = builder->compileLine(&l, text);
    EXPECT_EQ(ids(s), Ids{5042});
    EXPECT_EQ(l.lineOperator(), 0x0100u);
    EXPECT_STREQ(l.field(1), "PUMP");
    EXPECT_TRUE(l.getInfo() & 0x8000);
    EXPECT_FALSE(l.getInfo() & 0x10000);
    EXPECT_TRUE(hasSymbol("PUMP"));

    // With a real error besides, the line is kept as typed.
    vqLine bad;
    vqString mixed("[ %I0.1 := VALVE ]");
    EXPECT_EQ(ids(builder->compileLine(&bad, mixed)), (Ids{5021, 5042}));
    EXPECT_EQ(bad.lineOperator(), 0u);
    EXPECT_STREQ(bad.comment(), "[ %I0.1 := VALVE ]");

    // Once the symbol has an address, checking the line again resolves it.
    addSymbol("%I0.7", "PUMP");
    s = builder->revalidateOperands(&l);
    EXPECT_TRUE(s);
    EXPECT_STREQ(l.field(1), "%I0.7");
    EXPECT_FALSE(l.getInfo() & 0x8000);
    EXPECT_TRUE(l.getInfo() & 0x10000);
}

} // namespace
