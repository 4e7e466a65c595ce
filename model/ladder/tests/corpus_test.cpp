// Programs converted user rung by user rung into ladder grids, each grid dumped as text cells
// (code, "|" for a link down, the label of an element's first cell), with the status, head and
// title that come with it; and the text grid of rungs that cannot be drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/ladder/tests/gridDump.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/line_array_fixture.h"

namespace {

// Fixture shared by all the tests below. LineArrayFixture supplies the program as la and loads it
// from text lines; a grid is then asked for through the builder that la hands out, so the tests
// see the rungs as the loaded lines define them.
class Corpus : public LineArrayFixture {
protected:
    // Asks la anew at each call, so no test holds a builder pointer across a load().
    vqRungBuilder* rb() { return la->getRB(); }
    vqMessageBoxRecorder boxes;
};

// What one user rung must give: the code of the returned status, the head, the title and the
// cells. A refused rung has rows too, since it gets a text grid in place of a drawing.
struct RungGrid {
    long message;  // 0: drawn
    // Both are 0 for a rung without a head line; "SR3:" gives kind 2 and number 3.
    int headKind, headNumber;
    // Compared with the grid's first comment alone, without delimiters and in upper case: "(*
    // title *)" is expected as "TITLE".
    std::string title;
    // One string a row, eleven cells each. Blank rows at the bottom are cut by dumpGrid, so a
    // plain series has one string. A block repeats its label in each row it covers, because the
    // dump looks at the column where the element starts and not at its top row.
    std::vector<std::string> rows;
};

// One instruction list and what its user rungs must become. The rungs stand in user rung order,
// one entry for each, refused ones included.
struct Program {
    const char* name;
    std::vector<std::string> lines;
    std::vector<RungGrid> rungs;
};

// Loads each program, builds the grid of each of its user rungs and compares everything that comes
// with it. A new element kind or layout rule is covered by adding an entry to the table.
TEST_F(Corpus, EveryRungTurnsIntoItsGrid)
{
    // How to read an entry: in "an OR after a series" the OR spans both contacts, so %I0.2 starts
    // at the rail in row 1, a link (6) carries it under column 1, and the "|" after %I0.1 joins
    // the two rows there. In "an OR inside an AND( group" the branch spans %I0.1 alone, so links
    // go down on both sides of it, after column 0 and after column 1, and row 1 begins with an
    // empty cell.
    const Program programs[] = {
        {"an OR after a series",
         {"LD %I0.0", "AND %I0.1", "OR %I0.2", "ST %Q0.0"},
         {{0, 0, 0, "", {"2[%I0.0] 2|[%I0.1] 6 6 6 6 6 6 6 6 12[%Q0.0]", "2[%I0.2] 6 0 0 0 0 0 0 0 0 0"}}}},
        {"an OR inside an AND( group",
         {"LD %I0.0", "AND( %I0.1", "OR %I0.2", ")", "ST %Q0.0"},
         {{0, 0, 0, "", {"2|[%I0.0] 2|[%I0.1] 6 6 6 6 6 6 6 6 12[%Q0.0]", "0 2[%I0.2] 0 0 0 0 0 0 0 0 0"}}}},
        {"an OR( group",
         {"LD %I0.0", "OR( %I0.1", "AND %I0.2", ")", "ST %Q0.0"},
         {{0, 0, 0, "", {"2[%I0.0] 6| 6 6 6 6 6 6 6 6 12[%Q0.0]", "2[%I0.1] 2[%I0.2] 0 0 0 0 0 0 0 0 0"}}}},
        {"an MPS fan with conditions",
         {"LD %I0.0", "MPS", "AND %I0.1", "ST %Q0.1", "MPP", "AND %I0.2", "ST %Q0.2"},
         {{0, 0, 0, "", {"2|[%I0.0] 2[%I0.1] 6 6 6 6 6 6 6 6 12[%Q0.1]", "0 2[%I0.2] 6 6 6 6 6 6 6 6 12[%Q0.2]"}}}},
        {"a timer block",
         {"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 19[%TM1] 19 6 6 6 6 6 6 6 12[%Q0.1]", "0 19[%TM1] 19 0 0 0 0 0 0 0 0",
            "0 19[%TM1] 19 0 0 0 0 0 0 0 0", "0 19[%TM1] 19 0 0 0 0 0 0 0 0"}}}},
        {"an MPS, MRD, MPP fan",
         {"LD %I0.0", "MPS", "AND %I0.1", "ST %Q0.1", "MRD", "ST %Q0.2", "MPP", "AND %I0.2", "ST %Q0.3"},
         {{0,
           0,
           0,
           "",
           {"2|[%I0.0] 2[%I0.1] 6 6 6 6 6 6 6 6 12[%Q0.1]", "0| 6 6 6 6 6 6 6 6 6 12[%Q0.2]",
            "0 2[%I0.2] 6 6 6 6 6 6 6 6 12[%Q0.3]"}}}},
        {"an OR( group inside an AND( group",
         {"LD %I0.0", "AND( %I0.1", "OR( %I0.2", "AND %I0.3", ")", ")", "ST %Q0.0"},
         {{0, 0, 0, "", {"2|[%I0.0] 2[%I0.1] 6| 6 6 6 6 6 6 6 12[%Q0.0]", "0 2[%I0.2] 2[%I0.3] 0 0 0 0 0 0 0 0"}}}},
        {"an unconditional jump after a load",
         {"LD %I0.0", "JMP %L1"},
         {{5313, 0, 0, "", {"46 46 46 46 46 46 46 46 46 46 46"}}, {0, 0, 0, "", {"6 6 6 6 6 6 6 6 6 6 16[%L1]"}}}},
        {"a block without its END_BLK",
         {"LD %I0.0", "ST %Q0.0", "BLK %TM1", "LD %I0.1", "IN", "LD %I0.2", "ST %Q0.2"},
         {{0, 0, 0, "", {"2[%I0.0] 6 6 6 6 6 6 6 6 6 12[%Q0.0]"}},
          {5313, 0, 0, "", {"46 46 46 46 46 46 46 46 46 46 46"}},
          {5313, 0, 0, "", {"47 47 47 47 47 47 47 47 47 47 47", "47 47 47 47 47 47 47 47 47 47 47"}},
          {0, 0, 0, "", {"2[%I0.2] 6 6 6 6 6 6 6 6 6 12[%Q0.2]"}}}},
        {"a Grafcet step head",
         {"=*= 1", "LD %I0.0", "ST %Q0.0"},
         {{5313, 0, 0, "", {"46 46 46 46 46 46 46 46 46 46 46"}},
          {0, 0, 0, "", {"2[%I0.0] 6 6 6 6 6 6 6 6 6 12[%Q0.0]"}}}},
        {"contacts and coils of every kind",
         {"LDN %I0.0", "ANDR %I0.1", "ANDF %I0.2", "ORN %I0.3", "STN %Q0.0", "S %M1", "R %M2"},
         {{0,
           0,
           0,
           "",
           {"3[%I0.0] 4[%I0.1] 5|[%I0.2] 6 6 6 6 6 6 6 13[%Q0.0]", "3[%I0.3] 6 6| 6 6 6 6 6 6 6 15[%M1]",
            "0 0 0 6 6 6 6 6 6 6 14[%M2]"}}}},
        {"a comparison and an operation block",
         {"LD [%MW0 > 5]", "[ %MW1 := %MW2 + 1 ]", "ST %Q0.0"},
         {{0, 0, 0, "", {"17[%MW0 > 5] 17| 6 6 6 6 6 10[%MW1 := %MW2 + 1] 10 10 10", "0 0 6 6 6 6 6 6 6 6 12[%Q0.0]"}}}},
        {"an XORN contact",
         {"LD %I0.0", "XORN %I0.1", "ST %Q0.0"},
         {{0, 0, 0, "", {"2[%I0.0] 37[%I0.1] 6 6 6 6 6 6 6 6 12[%Q0.0]"}}}},
        {"a rung on the constant 1", {"LD 1", "ST %Q0.0"}, {{0, 0, 0, "", {"6 6 6 6 6 6 6 6 6 6 12[%Q0.0]"}}}},
        {"an AND of the constant 0",
         {"LD %I0.0", "AND 0", "ST %Q0.0"},
         {{0, 0, 0, "", {"2[%I0.0] 30[0] 6 6 6 6 6 6 6 6 12[%Q0.0]"}}}},
        {"a subroutine head with comments, a conditional jump, RET",
         {"(* title *)", "(* second *)", "SR3:", "LD %I0.0", "JMPC %L5", "RET"},
         {{0, 2, 3, "TITLE", {"2[%I0.0] 6 6 6 6 6 6 6 6 6 16[%L5]"}}, {0, 0, 0, "", {"6 6 6 6 6 6 6 6 6 6 33"}}}},
        {"ENDC", {"LD %I0.0", "ENDC"}, {{0, 0, 0, "", {"2[%I0.0] 6 6 6 6 6 6 6 6 6 34"}}}},
        {"a counter",
         {"BLK %C1", "LD %I0.1", "R", "LD %I0.2", "CU", "OUT_BLK", "LD D", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 18[%C1] 18 0 0 0 0 0 0 0 0", "0 18[%C1] 18 6 6 6 6 6 6 6 12[%Q0.1]",
            "2[%I0.2] 18[%C1] 18 0 0 0 0 0 0 0 0", "0 18[%C1] 18 0 0 0 0 0 0 0 0"}}}},
        {"a drum",
         {"BLK %DR1", "LD %I0.1", "R", "LD %I0.2", "U", "OUT_BLK", "LD F", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 140[%DR1] 140 6 6 6 6 6 6 6 12[%Q0.1]", "2[%I0.2] 140[%DR1] 140 0 0 0 0 0 0 0 0",
            "0 140[%DR1] 140 0 0 0 0 0 0 0 0", "0 140[%DR1] 140 0 0 0 0 0 0 0 0"}}}},
        {"a register",
         {"BLK %R1", "LD %I0.1", "R", "LD %I0.2", "I", "LD %I0.3", "O", "OUT_BLK", "LD E", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 141[%R1] 141 6 6 6 6 6 6 6 12[%Q0.1]", "2[%I0.2] 141[%R1] 141 0 0 0 0 0 0 0 0",
            "2[%I0.3] 141[%R1] 141 0 0 0 0 0 0 0 0", "0 141[%R1] 141 0 0 0 0 0 0 0 0"}}}},
        {"a PWM block",
         {"BLK %PWM", "LD %I0.1", "IN", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 142[%PWM] 142 0 0 0 0 0 0 0 0", "0 142[%PWM] 142 0 0 0 0 0 0 0 0",
            "0 142[%PWM] 142 0 0 0 0 0 0 0 0", "0 142[%PWM] 142 0 0 0 0 0 0 0 0"}}}},
        {"a step counter",
         {"BLK %SC1", "LD %I0.1", "CU", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"0 143[%SC1] 143 0 0 0 0 0 0 0 0", "2[%I0.1] 143[%SC1] 143 0 0 0 0 0 0 0 0",
            "0 143[%SC1] 143 0 0 0 0 0 0 0 0", "0 143[%SC1] 143 0 0 0 0 0 0 0 0"}}}},
        {"a shift register",
         {"BLK %SBR1", "LD %I0.1", "CD", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"0 144[%SBR1] 144 0 0 0 0 0 0 0 0", "0 144[%SBR1] 144 0 0 0 0 0 0 0 0",
            "2[%I0.1] 144[%SBR1] 144 0 0 0 0 0 0 0 0", "0 144[%SBR1] 144 0 0 0 0 0 0 0 0"}}}},
        {"a message block",
         {"BLK %MSG", "LD %I0.1", "R", "OUT_BLK", "LD D", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 145[%MSG] 145 6 6 6 6 6 6 6 12[%Q0.1]", "0 145[%MSG] 145 0 0 0 0 0 0 0 0",
            "0 145[%MSG] 145 0 0 0 0 0 0 0 0", "0 145[%MSG] 145 0 0 0 0 0 0 0 0"}}}},
        {"a fast counter",
         {"BLK %FC", "LD %I0.1", "IN", "OUT_BLK", "LD F", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 146[%FC] 146 6 6 6 6 6 6 6 12[%Q0.1]", "0 146[%FC] 146 0 0 0 0 0 0 0 0",
            "0 146[%FC] 146 0 0 0 0 0 0 0 0", "0 146[%FC] 146 0 0 0 0 0 0 0 0"}}}},
        {"a pulse block",
         {"BLK %PLS", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"},
         {{0,
           0,
           0,
           "",
           {"2[%I0.1] 147[%PLS] 147 6 6 6 6 6 6 6 12[%Q0.1]", "0 147[%PLS] 147 0 0 0 0 0 0 0 0",
            "0 147[%PLS] 147 0 0 0 0 0 0 0 0", "0 147[%PLS] 147 0 0 0 0 0 0 0 0"}}}},
        {"eight parallel branches",
         {"LD %I0.0", "OR %I0.1", "OR %I0.2", "OR %I0.3", "OR %I0.4", "OR %I0.5", "OR %I0.6", "OR %I0.7", "ST %Q0.0"},
         {{5314,
           0,
           0,
           "",
           {"49 49 49 49 49 49 49 49 49 49 49", "49 49 49 49 49 49 49 49 49 49 49", "49 49 49 49 49 49 49 49 49 49 49",
            "49 49 49 49 49 49 49 49 49 49 49"}}}},
    };
    for (const Program& p : programs) {
        // Replaces the program of the previous entry, and with it the rungs that rb() counts.
        load(p.lines);
        // This has to stop the test and not just record a failure: the loop below indexes p.rungs
        // by user rung and would read past its end if the program gave more rungs than the entry
        // lists.
        ASSERT_EQ(rb()->numRungs(), int(p.rungs.size())) << p.name;
        for (int u = 0; u < rb()->numRungs(); ++u) {
            const RungGrid& want = p.rungs[size_t(u)];
            // A new grid for each rung, so no cell, head or comment of the rung before can pass
            // for a result.
            vqLadderGrid g;
            // The status is kept instead of being asserted true, because some entries expect a
            // refusal: "an unconditional jump after a load" gives 5313 for its first rung and 0
            // for its second.
            vqStatus s = rb()->buildGrid(g, u);
            EXPECT_EQ(s.code(), want.message) << p.name << " rung " << u;
            // Holds for refused rungs as well: the grid must say which user rung it stands for
            // even when it shows only text.
            EXPECT_EQ(g.userRung, u) << p.name;
            EXPECT_EQ(g.headKind, want.headKind) << p.name << " rung " << u;
            EXPECT_EQ(g.headNumber, want.headNumber) << p.name << " rung " << u;
            EXPECT_EQ(std::string(static_cast<const char*>(g.comment[0])), want.title) << p.name << " rung " << u;
            // The labels are switched on here, so a right shape with a wrong operand fails too.
            EXPECT_EQ(dumpGrid(g, true), want.rows) << p.name << " rung " << u;
        }
    }
}

// Six comments stand before the label, one more than the grid keeps. The sixth is dropped, and the
// reading must still go on past it to the head line.
TEST_F(Corpus, TheHeaderKeepsFiveCommentsWithoutTheirDelimiters)
{
    load({"(* one *)", "(* two *)", "(* three *)", "(* four *)", "(* five *)", "(* six *)", "%L5:", "LD %I0.0",
          "ST %Q0.0"});
    vqLadderGrid g;
    ASSERT_TRUE(rb()->buildGrid(g, 0));
    // Kind and number both come from the "%L5:" line that follows the comments.
    EXPECT_EQ(g.headKind, vqLabelHead);
    EXPECT_EQ(g.headNumber, 5);
    // Needs an entry for each of the grid's kComments places, since the loop below runs to that
    // bound.
    const char* want[] = {"ONE", "TWO", "THREE", "FOUR", "FIVE"};
    for (int i = 0; i < vqLadderGrid::kComments; ++i)
        EXPECT_STREQ(static_cast<const char*>(g.comment[i]), want[i]) << i;
}

// The code of the text block grows with the number of lines in the rung: 46 for one line, 47 from
// two to four, 48 for five, 49 from six on.
TEST_F(Corpus, ARungThatCannotBeDrawnGetsATextBlockSizedByItsLines)
{
    // The line counts stand on both sides of each change of code (1 and 2, 4 and 5, 5 and 6); 9
    // shows that the largest block is kept for longer rungs.
    struct Case {
        int lines;
        unsigned code;
    } cases[] = {{1, 46}, {2, 47}, {4, 47}, {5, 48}, {6, 49}, {9, 49}};
    for (const Case& c : cases) {
        // A load with no action is not reversible; contacts make up the lines.
        std::vector<std::string> program{"LD %I0.0", "ST %Q0.0", "LD %I0.1"};
        // Starts at 1 because the LD above is already the first line: for 4 lines it adds three
        // ANDs.
        for (int i = 1; i < c.lines; ++i) program.push_back("AND %I0.2");
        load(program);
        vqLadderGrid g;
        // The first two lines make user rung 0, so the rung without an action is number 1.
        vqStatus s = rb()->buildGrid(g, 1);
        EXPECT_EQ(s.code(), 5313) << c.lines;
        EXPECT_EQ(g.cell(0, 0)->code, c.code) << c.lines;
        EXPECT_EQ(g.cell(0, 0)->info, 3u) << c.lines;  // the first line of the user rung
        EXPECT_EQ(g.userRung, 1);
    }
}

// Asking for the index one past the last is no error: it succeeds and gives the blank grid on
// which a new rung is drawn.
TEST_F(Corpus, TheRungPastTheLastIsANewEmptyRung)
{
    load({"LD %I0.0", "ST %Q0.0"});
    vqLadderGrid g;
    // Puts a contact into the grid beforehand, so the empty dump at the end proves that buildGrid
    // clears what the grid held.
    g.setCell(0, 0, 2, 1);
    vqStatus s = rb()->buildGrid(g, rb()->numRungs());
    EXPECT_TRUE(s);
    EXPECT_EQ(g.headKind, vqNewRung);
    EXPECT_EQ(g.userRung, rb()->numRungs());
    // An empty dump means that each cell has code 0 and no link down, as a single "|" would keep
    // its row.
    EXPECT_TRUE(dumpGrid(g).empty());
}

// A rung switched to list view answers 5319 with a text block. That is the user's choice and no
// failure, so nothing may be written to the log.
TEST_F(Corpus, ARungShownAsAListIsNotDrawnAndLeavesTheLog)
{
    load({"LD %I0.0", "ST %Q0.0"});
    // A known text in the log shows whether the refusal wrote over it.
    la->setLog("kept");
    rb()->toggleListLadder(0);
    vqLadderGrid g;
    vqStatus s = rb()->buildGrid(g, 0);
    EXPECT_EQ(s.code(), 5319);
    // The rung has two lines, hence 47, the same size rule as for a rung that cannot be drawn.
    EXPECT_EQ(g.cell(0, 0)->code, 47u);
    EXPECT_STREQ(static_cast<const char*>(*la->getLog()), "kept");
}

// Eight contacts in parallel do not fit the grid. The first attempt finds this out, logs it once
// and marks the rung; later attempts rely on the mark.
TEST_F(Corpus, ARungTooBigForTheGridIsMarkedNotReversibleAndLogged)
{
    load({"LD %I0.0", "OR %I0.1", "OR %I0.2", "OR %I0.3", "OR %I0.4", "OR %I0.5", "OR %I0.6", "OR %I0.7", "ST %Q0.0"});
    vqLadderGrid g;
    EXPECT_EQ(rb()->buildGrid(g, 0).code(), 5314);
    // The rung array is asked by its own index, which is 1 here for user rung 0.
    EXPECT_EQ((*la->getRA())[1]->reversible(), 0);
    EXPECT_EQ(la->loggedCount(), 1);
    // Asked again, the rung answers at once from its mark.
    la->LAlogClear();
    // The code changes from 5314 to 5313, since the mark says only that the rung is not reversible
    // and no longer why. Nothing new is logged.
    EXPECT_EQ(rb()->buildGrid(g, 0).code(), 5313);
    EXPECT_EQ(la->loggedCount(), 0);
}

TEST_F(Corpus, AWalkThatEndsInAnotherUserRungLeavesTheGridEmpty)
{
    // The check refuses a block without END_BLK first; marked reversible, the walk itself
    // notices that it ran into the next user rung.
    load({"LD %I0.0", "ST %Q0.0", "BLK %TM1", "LD %I0.1", "IN", "LD %I0.2", "ST %Q0.2"});
    // User rung 1 is the BLK line alone, as the table entry "a block without its END_BLK" shows.
    // The mark is set by real index, hence the mapping.
    const int u = 1, r = rb()->mapToReal(u);
    vqLadderGrid g;
    // The refusal by the check comes first and leaves a text block in g.
    EXPECT_EQ(rb()->buildGrid(g, u).code(), 5313);
    la->getRA()->rungReversible(r, 1);
    vqStatus s = rb()->buildGrid(g, u);
    EXPECT_EQ(s.code(), 6002);
    // The text block of the first call must be gone: a walk that fails this way leaves no cells at
    // all, unlike a rung refused by the check.
    EXPECT_TRUE(dumpGrid(g).empty());
    EXPECT_EQ(la->loggedCount(), 1);
}

// An MRD reads a value that an MPS must have stacked before. Without one the walk has to report
// 6008 and not take the line for a branch.
TEST_F(Corpus, AnMrdWithoutMpsIsAStackErrorNotAJunction)
{
    load({"LD %I0.0", "MRD", "ST %Q0.0"});
    const int r = rb()->mapToReal(0);
    la->getRA()->rungReversible(r, 1);  // past the check, which refuses it too
    vqLadderGrid g;
    vqStatus s = rb()->buildGrid(g, 0);
    EXPECT_EQ(s.code(), 6008);
    // The failed walk takes back the mark that was forced to 1 above, so the rung counts as not
    // reversible again.
    EXPECT_EQ((*la->getRA())[r]->reversible(), 0);
}

}  // namespace
