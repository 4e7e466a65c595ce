// The instruction walk: a rung's lines as the connections between junctions that it makes,
// each shown as "from>to code text", and the XOR check over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/line_array_fixture.h"

namespace {

// Turns the connections of one rung into strings, so that a test compares a whole walk at once.
// The strings keep the order in which the walk added the connections, which the expected lists
// therefore have to follow.
class Walk : public LineArrayFixture {
protected:
    // The connections of the walk of internal rung r.
    std::vector<std::string> walk(int r, int* last = nullptr)
    {
        vqRungBuilder* rb = la->getRB();
        // The walk has to run before the connections are read, because it is what fills the list.
        // Its result is the rung the walk reached, which differs from r when a block takes in the
        // rungs after it.
        const int reached = rb->buildNodeList(r, 0, 0);
        if (last) *last = reached;
        std::vector<std::string> out;
        const ConnectionList& c = rb->connections();
        for (int i = 0; i < c.count(); ++i) {
            const ConnectionList::Connection& k = c.at(i);
            out.push_back(std::to_string(k.from) + ">" + std::to_string(k.to) + " " + std::to_string(k.code) + " " +
                          squeezed(k.text));
        }
        return out;
    }
    vqMessageBoxRecorder boxes;
};

using V = std::vector<std::string>;

// Junction 0 is the rail: a load starts there and an output leads back to it. In the first case LD
// opens junction 1, AND leads on to 2, and OR runs from the rail to that same 2. Inside AND( the
// OR starts at 1 instead, where the parenthesis was opened.
TEST_F(Walk, EachInstructionFamilyMakesItsConnection)
{
    struct Case {
        std::vector<std::string> program;
        // In the OR( case the branch leaves the rail for a new junction 2 and its last contact
        // ends on 1, so the closing parenthesis joins it to the load. After MPP the next contact
        // starts at the kept junction 1 and leads to a fresh 3, because 2 is already in use.
        V connections;
    } cases[] = {
        {{"LD %I0.0", "AND %I0.1", "OR %I0.2", "ST %Q0.0"},
         {"0>1 2 %I0.0", "1>2 2 %I0.1", "0>2 2 %I0.2", "2>0 12 %Q0.0"}},
        {{"LD %I0.0", "AND( %I0.1", "OR %I0.2", ")", "ST %Q0.0"},
         {"0>1 2 %I0.0", "1>2 2 %I0.1", "1>2 2 %I0.2", "2>0 12 %Q0.0"}},
        {{"LD %I0.0", "OR( %I0.1", "AND %I0.2", ")", "ST %Q0.0"},
         {"0>1 2 %I0.0", "0>2 2 %I0.1", "2>1 2 %I0.2", "1>0 12 %Q0.0"}},
        {{"LD %I0.0", "MPS", "AND %I0.1", "ST %Q0.1", "MPP", "AND %I0.2", "ST %Q0.2"},
         {"0>1 2 %I0.0", "1>2 2 %I0.1", "2>0 12 %Q0.1", "1>3 2 %I0.2", "3>0 12 %Q0.2"}},
        {{"LDN %I0.0", "ANDR %I0.1", "ANDF %I0.2", "STN %Q0.0", "S %M1", "R %M2"},
         {"0>1 3 %I0.0", "1>2 4 %I0.1", "2>3 5 %I0.2", "3>0 13 %Q0.0", "3>0 15 %M1", "3>0 14 %M2"}},
        {{"LD %I0.0", "XORN %I0.1", "ST %Q0.0"}, {"0>1 2 %I0.0", "1>2 37 %I0.1", "2>0 12 %Q0.0"}},
        {{"LD %I0.0", "JMPC %L3"}, {"0>1 2 %I0.0", "1>0 16 %L3"}},
        {{"LD %I0.0", "SR2"}, {"0>1 2 %I0.0", "1>0 180 SR2"}},
        // Blank and comment lines between instructions make nothing.
        {{"LD %I0.0", "", "(* between *)", "ST %Q0.0"}, {"0>1 2 %I0.0", "1>0 12 %Q0.0"}},
    };
    for (const Case& c : cases) {
        load(c.program);
        // The second line of the program names the failing case, since that is where the cases
        // differ.
        EXPECT_EQ(walk(1), c.connections) << c.program[1];
    }
}

TEST_F(Walk, ConstantsAreDrawnAsTheConstantTheyAre)
{
    // The compiler refuses negated and hexadecimal bit constants; the node tests cover how
    // those are drawn.
    struct Case {
        const char* line;
        const char* connection;
    } cases[] = {
        {"AND 1", "1>2 31 1"},
        {"OR 0", "0>1 30 0"},
        {"AND %I0.1", "1>2 2 %I0.1"},
        {"ANDN %I0.1", "1>2 3 %I0.1"},
    };
    for (const Case& c : cases) {
        load({"LD %I0.0", c.line, "ST %Q0.0"});
        // A line that did not compile would say nothing about its graphic code, so the test stops
        // here instead of comparing it.
        ASSERT_TRUE(uint32_t(la->Info(2)) & 0x10000u) << c.line << " does not compile";
        V w = walk(1);
        // The load, the line under test and the output make one connection each; the size has to
        // hold before w[1] is read.
        ASSERT_EQ(w.size(), 3u) << c.line;
        EXPECT_EQ(w[1], c.connection) << c.line;
    }
    // A constant 1 has code 45 as a load but 31 in the AND above, the same choice that
    // constantGraphic makes.
    load({"LD 1", "ST %Q0.0"});
    EXPECT_EQ(walk(1), (V{"0>1 45 1", "1>0 12 %Q0.0"}));
}

TEST_F(Walk, ABlockRungTakesInTheFollowingRungsUpToItsEndBlk)
{
    // The block itself joins no junctions and shows as 0>0. Junction numbers run on across the
    // rungs taken in, so LD Q opens 2 although it begins a new rung. The rung after END_BLK must
    // add nothing, which the count of five checks.
    load({"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK", "LD %I0.2", "ST %Q0.2"});
    int last = 0;
    V w = walk(1, &last);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], "0>0 19 %TM1");
    EXPECT_EQ(w[1], "0>1 2 %I0.1");
    // The first eight characters hold both junctions and the code; of the text only the presence
    // of IN is required.
    EXPECT_EQ(w[2].substr(0, 8), "1>0 170 ");
    EXPECT_NE(w[2].find("IN"), std::string::npos);
    EXPECT_EQ(w[3], "0>2 171 Q");
    EXPECT_EQ(w[4], "2>0 12 %Q0.1");
    vqRungBuilder* rb = la->getRB();
    EXPECT_EQ(rb->mapToUser(last), rb->mapToUser(1));
    EXPECT_EQ(rb->fcnFlag1, 0);
}

TEST_F(Walk, ABlockWithoutEndBlkRunsIntoTheNextUserRungOrEndsWithTheProgram)
{
    vqRungBuilder* rb = la->getRB();
    // No END_BLK anywhere: the block is a user rung of its own, and the walk that follows it
    // reaches the next one.
    load({"BLK %TM1", "LD %I0.1", "IN", "LD %I0.2", "ST %Q0.2"});
    int last = 0;
    walk(1, &last);
    EXPECT_NE(rb->mapToUser(last), rb->mapToUser(1));
    // The block as the program's last rung: the walk ends with it, once.
    load({"LD %I0.0", "ST %Q0.0", "BLK %TM1"});
    // Drops whatever loading and the earlier walk asked, so that the last check sees the boxes of
    // the next walk alone.
    boxes.clear();
    V w = walk(2, &last);
    EXPECT_EQ(w, (V{"0>0 19 %TM1"}));
    // The block is rung 2 and nothing follows it, so the walk must not report a rung 3.
    EXPECT_EQ(last, 2);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(Walk, StackReadsWithoutAPushAreFaults)
{
    // MRD reads the kept junction and MPP also takes it; with no MPS before them both find the
    // stack empty.
    for (const char* op : {"MRD", "MPP"}) {
        load({"LD %I0.0", op, "ST %Q0.0"});
        walk(1);
        EXPECT_EQ(la->getRB()->walkFault(), vqReverser::kStackError) << op;
    }
    // One push matched by one pop must leave no fault, neither its own nor one from the walks
    // above.
    load({"LD %I0.0", "MPS", "ST %Q0.0", "MPP", "ST %Q0.1"});
    walk(1);
    EXPECT_EQ(la->getRB()->walkFault(), 0);
}

TEST_F(Walk, XorContactsOnTheRailOrAfterAConstantOneAreRefused)
{
    struct Case {
        std::vector<std::string> program;
        bool refused;
    } cases[] = {
        {{"LD %I0.0", "XOR %I0.1", "ST %Q0.0"}, false},
        {{"LD 1", "XOR %I0.1", "ST %Q0.0"}, true},
        {{"LD %I0.0", "OR( %I0.2", "XORR %I0.1", ")", "ST %Q0.0"}, false},
    };
    for (const Case& c : cases) {
        load(c.program);
        walk(1);
        // The check looks at the connections of the walk just made, so the walk has to come first.
        vqStatus s = la->getRB()->xorCheck();
        EXPECT_EQ(!s, c.refused) << c.program[1];
        if (c.refused) {
            // A status that is not refused has no code to compare.
            EXPECT_EQ(s.code(), 5215);
        }
    }
}

}  // namespace

namespace {

TEST_F(Walk, RungsBeyondTheJunctionsOrTheNestingAreFaults)
{
    // 99 junctions at most: a load and 99 contacts in series need a hundredth.
    std::vector<std::string> program{"LD %I0.0"};
    for (int i = 0; i < 99; ++i) program.push_back("AND %I0.1");
    program.push_back("ST %Q0.0");
    load(program);
    walk(1);
    EXPECT_EQ(la->getRB()->walkFault(), vqReverser::kTooBig);
    // The program has 101 instructions that each make a connection, but the list refuses the 94th,
    // so it ends exactly full.
    EXPECT_EQ(la->getRB()->connections().count(), ConnectionList::kCapacity);

    program = {"LD %I0.0"};
    // Forty levels need only 42 connections and 41 junctions, well within both limits, so it is
    // the nesting depth that causes this fault.
    for (int i = 0; i < 40; ++i) program.push_back("AND( %I0.1");
    for (int i = 0; i < 40; ++i) program.push_back(")");
    program.push_back("ST %Q0.0");
    load(program);
    walk(1);
    EXPECT_EQ(la->getRB()->walkFault(), vqReverser::kTooBig);

    // Two levels stay within the limit. The closing parentheses add no connection, and the output
    // starts at junction 3, where the innermost contact ended.
    load({"LD %I0.0", "AND( %I0.1", "AND( %I0.2", ")", ")", "ST %Q0.0"});
    EXPECT_EQ(walk(1), (V{"0>1 2 %I0.0", "1>2 2 %I0.1", "2>3 2 %I0.2", "3>0 12 %Q0.0"}));
    EXPECT_EQ(la->getRB()->walkFault(), 0);
}

}  // namespace
