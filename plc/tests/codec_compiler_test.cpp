// The codec against the program's compiler: every line of the compiler's fixed-point table,
// as the program renders it for the controller, goes through parser, encoder, decoder and
// renderer and comes back as the same text up to blanks; the text the codec writes compiles
// to the same line again. The lines the controller cannot take are refused.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/program/tests/lines_fixture.h"
#include "plc/tests/codec_fixture.h"

namespace {

constexpr uint32_t kHasComment = 1u << 26;

// The lines of the compiler's fixed-point table (model/program/tests/lines_compiler_test.cpp).
std::vector<std::string> compilerLines() {
  std::vector<std::string> v;
  const char* contacts[] = {"LD", "LDN", "AND", "ANDN", "OR", "ORN", "XOR", "XORN"};
  const char* bits[] = {"%I0.1", "%Q0.2", "%M10", "%S5", "%TM1.Q", "%C2.D", "%C0.E", "%C3.F",
      "%MW4:X3", "%SW10:X2", "%IW1.0:X7", "%QW1.1:X3", "%KW1:X2", "%SBR1.2", "%FC.F", "%FC.TH0",
      "%FC.TH1", "%PLS.Q", "%PLS.D", "%MSG.D", "%MSG.E", "%DR0.F", "%R1.E", "%R1.F"};
  for (const char* c : contacts)
    for (const char* b : bits) v.push_back(std::string(c) + " " + b);
  const char* fixed[] = {
      "LD 1", "LD 0", "AND 1", "OR 0", "LD %SC1.3",
      "LDR %I0.3", "LDF %M31", "ANDR %I0.4", "ANDF %M0", "ORR %I1.2", "ORF %M7", "XORR %I0.5",
      "XORF %M8",
      "LD Q", "LD E", "AND D", "OR TH0", "LDN TH1", "LD F",
      "AND( %I0.1", "OR( %M3", "AND(N %I0.1", "OR(N %M2", "AND(F %I0.2", "OR(R %I0.3",
      "ANDN( %I0.1", "ORR( %I0.6", ")",
      "LD [ %MW0 < 5 ]", "LD [ %MW0 > %MW1 ]", "LD [ %MW0 <> 16#FF ]", "AND [ %TM0.V = 100 ]",
      "OR [ %C0.V <= %KW3 ]", "AND [ %IW1.0 >= -5 ]", "AND( [ %MW2 < %MW3 ]", "OR( [ %MW2 = 0 ]",
      "LD [ %MW0 < %MW1[%MW2] ]", "LD [ %DR0.S = 3 ]", "AND [ %FC.V > #10 ]",
      "ST %Q0.1", "STN %M5", "ST %MW3:X2", "ST %SW4:X1", "ST %QW1.0:X3", "ST %S6", "ST %SBR2.3",
      "ST %SC1.4", "S %M1", "R %Q0.3", "R %C1", "S %C1", "R %DR0", "R %R1", "R %SC0", "R %SBR0",
      "R %MSG", "R %PLS", "S %FC", "S %PLS", "S %MW3:X1",
      "MPS", "MPP", "MRD", "N", "NOP", "END", "ENDC", "ENDCN", "RET", "%L0:", "%L15:", "JMP %L3",
      "JMPC %L4", "JMPCN %L15", "SR0:", "SR15:", "SR7",
      "BLK %TM0", "BLK %C1", "BLK %R0", "BLK %DR1", "BLK %MSG", "BLK %PLS", "BLK %FC", "BLK %PWM",
      "BLK %SC2", "BLK %SBR3", "IN", "U", "CU", "CD", "I", "O", "S", "R", "OUT_BLK", "END_BLK",
      "IN %TM1", "IN %PWM", "IN %FC", "IN %PLS", "U %DR0", "CU %C0", "CD %SC1", "I %R0", "O %R1",
      "[ %MW0 := %MW1 ]", "[ %MW0 := 100 ]", "[ %MW0 := -100 ]", "[ %MW0 := 16#7FFF ]",
      "[ %MW0 := #FF ]", "[ %QW1.0 := %IW1.0 ]", "[ %MW10 := %KW3 ]", "[ %TM0.P := 50 ]",
      "[ %C1.P := %MW3 ]", "[ %SW20 := %MW1 ]", "[ %PWM.R := 50 ]", "[ %MW0[%MW1] := %MW2 ]",
      "[ %MW0 := %MW1[%MW2] ]", "[ %M8:8 := %MW3 ]", "[ %MW0:4 := %KW0:4 ]", "[ %DR0.S := 3 ]",
      "[ %MW0 := %MW1 + %MW2 ]", "[ %MW0 := %MW1 - 5 ]", "[ %MW0 := %MW1 - -5 ]",
      "[ %MW0 := %KW1 * 3 ]", "[ %MW0 := %MW1 / %TM0.V ]", "[ %MW0 := %MW1 REM 7 ]",
      "[ %MW0 := SQRT( %MW1 ) ]", "[ INC %MW0 ]", "[ DEC %C0.P ]", "[ %MW0 := %MW1 AND %MW2 ]",
      "[ %MW0 := %MW1 OR 16#F0 ]", "[ %MW0 := %MW1 XOR %KW0 ]", "[ %MW0 := NOT( %MW1 ) ]",
      "[ %MW0 := SHL( %MW1, 1 ) ]", "[ %MW0 := SHR( %MW1, 16 ) ]", "[ %MW0 := ROL( %MW1, 4 ) ]",
      "[ %MW0 := ROR( %MW1, 8 ) ]", "[ %MW0 := BTI( %MW1 ) ]", "[ %MW0 := ITB( %MW1 ) ]",
      "[ %MW0 := BCD_TO_INT( %MW1 ) ]", "[ %MW0 := INT_TO_BCD( %MW1 ) ]", "[ READ %FC.V ]",
      "[ EXCH %MW0:4 ]", "[ SEND %MW0:4 ]", "[ FUNC %MW0 ]", "[ PID %MW16 ]", "[ FC2 %MW0 ]",
      "ld %i0.01", "st %mw010:x02", "LD %I0.1 (* start *)", "ST %Q0.1 (*no blank*)",
      "(* a comment line *)", "", "   ",
  };
  v.insert(v.end(), std::begin(fixed), std::end(fixed));
  return v;
}

class CodecCompiler : public LinesFixture {
protected:
  void SetUp() override {
    LinesFixture::SetUp();
    codec::setCapabilities(true, true);
    std::string error;
    ASSERT_TRUE(codec::loadTemplates(&error)) << error;
  }

  // What the program sends for a line: its text without the comment.
  std::string programText(vqLine& l) {
    vqString out;
    l.text(out, 0, 0, 0);
    return std::string(out);
  }
};

TEST_F(CodecCompiler, FixedPointLinesComeBackFromTheirCode) {
  // Not controller lines: a comment line and blank lines are never sent.
  const std::set<std::string> refused = {"(* a comment line *)", "", "   "};
  // Where the codec's text differs beyond blanks: hexadecimal constants get four digits, and
  // numbers lose their leading zeros.
  const std::map<std::string, std::string> writtenAs = {
      {"LD [ %MW0 <> 16#FF ]", "LD [ %MW0 <> 16#00FF ]"},
      {"AND [ %FC.V > #10 ]", "AND [ %FC.V > 16#0010 ]"},
      {"[ %MW0 := #FF ]", "[ %MW0 := 16#00FF ]"},
      {"[ %MW0 := %MW1 OR 16#F0 ]", "[ %MW0 := %MW1 OR 16#00F0 ]"},
      {"ld %i0.01", "LD %I0.1"},
      {"st %mw010:x02", "ST %MW10:X2"},
  };
  vqLine a, b;
  for (const std::string& typed : compilerLines()) {
    vqString t(typed.c_str());
    ASSERT_TRUE(builder->compileLine(&a, t)) << typed;
    const std::string sent = programText(a);
    RoundTrip r = roundTrip(sent.c_str());
    if (refused.count(typed)) {
      EXPECT_NE(r.parsed, codec::kParsed) << typed;
      continue;
    }
    ASSERT_EQ(r.parsed, codec::kParsed) << sent;
    ASSERT_EQ(r.encoded, codec::kEncoded) << sent;
    ASSERT_EQ(r.decoded, codec::kDecoded) << sent << " " << hex(r.code);
    EXPECT_EQ(r.back, r.line) << sent;
    ASSERT_EQ(r.rendered, 0) << sent;
    auto other = writtenAs.find(typed);
    EXPECT_EQ(squeezed(r.text), squeezed(other == writtenAs.end() ? sent : other->second))
        << sent << " -> " << r.text;

    // On upload the program compiles the codec's text: the same line comes out.
    std::string uploaded = r.text;
    for (char& c : uploaded)
      if (c == '\n' || c == '\r') c = ' ';
    vqString u(uploaded.c_str());
    ASSERT_TRUE(builder->compileLine(&b, u)) << uploaded;
    EXPECT_EQ(b.lineOperator(), a.lineOperator()) << uploaded;
    // Comments are not sent, so the comment bit may differ.
    EXPECT_EQ(b.getInfo() & ~kHasComment, a.getInfo() & ~kHasComment) << uploaded;
  }
}

}  // namespace
