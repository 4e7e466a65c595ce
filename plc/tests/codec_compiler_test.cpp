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
#include "model/program/vqILCodes.h"
#include "plc/tests/codec_fixture.h"

namespace {

constexpr uint32_t kHasComment = 1u << 26;

struct Good {
    const char* text;
    uint32_t code;
};

struct Line {
    std::string text;
    uint32_t code;
};

// The lines of the compiler's fixed-point table and their codes: every contact over every bit
// it reads (as the compiler's test builds them), and the table the two tests share.
std::vector<Line> compilerLines()
{
    std::vector<Line> v;
    const std::pair<const char*, uint32_t> contacts[] = {
        {"LD", vqCode::kLd},   {"LDN", vqCode::kLd | vqCode::kNegated},
        {"AND", vqCode::kAnd}, {"ANDN", vqCode::kAnd | vqCode::kNegated},
        {"OR", vqCode::kOr},   {"ORN", vqCode::kOr | vqCode::kNegated},
        {"XOR", vqCode::kXor}, {"XORN", vqCode::kXor | vqCode::kNegated}};
    const char* bits[] = {"%I0.1",   "%Q0.2",    "%M10",      "%S5",       "%TM1.Q",  "%C2.D",   "%C0.E", "%C3.F",
                          "%MW4:X3", "%SW10:X2", "%IW1.0:X7", "%QW1.1:X3", "%KW1:X2", "%SBR1.2", "%FC.F", "%FC.TH0",
                          "%FC.TH1", "%PLS.Q",   "%PLS.D",    "%MSG.D",    "%MSG.E",  "%DR0.F",  "%R1.E", "%R1.F"};
    for (auto& c : contacts)
        for (const char* b : bits) v.push_back({std::string(c.first) + " " + b, c.second});
    using namespace vqCode;
    const Good fixed[] = {
#include "model/program/tests/FixedPointLines.h"
    };
    for (const Good& g : fixed) v.push_back({g.text, g.code});
    return v;
}

class CodecCompiler : public LinesFixture {
protected:
    void SetUp() override
    {
        LinesFixture::SetUp();
        codec::setCapabilities(true, true);
        std::string error;
        ASSERT_TRUE(codec::loadTemplates(&error)) << error;
    }

    // What the program sends for a line: its text without the comment.
    std::string programText(vqLine& l)
    {
        vqString out;
        l.text(out, 0, 0, 0);
        return std::string(out);
    }
};

TEST_F(CodecCompiler, FixedPointLinesComeBackFromTheirCode)
{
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
    for (const Line& g : compilerLines()) {
        const std::string& typed = g.text;
        vqString t(typed.c_str());
        ASSERT_TRUE(builder->compileLine(&a, t)) << typed;
        ASSERT_EQ(a.lineOperator(), g.code) << typed;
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
