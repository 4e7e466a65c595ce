// A ladder grid stored back as instruction-list lines: the grid checks and their messages, the
// reading into connections, the rung's lines replaced through the special block, and the round
// trip from a program to its grid and back.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/ladder/tests/gridDump.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/line_array_fixture.h"

namespace {

using V = std::vector<std::string>;

// A cell as the editor leaves it: the element with its operand.
void put(vqLadderGrid& g, int x, int y, unsigned code, const char* label = "")
{
    // Must come first, because the loop below takes the element's corners from this cell. A timer
    // (19) put at column 1, row 0 covers columns 1 and 2 and rows 0 to 3, so its label goes into
    // eight cells.
    g.setCell(x, y, code, 0);
    vqString l(label);
    for (int cx = g.cell(x, y)->x1; cx <= g.cell(x, y)->x2; ++cx)
        for (int cy = g.cell(x, y)->y1; cy <= g.cell(x, y)->y2; ++cy) g.cell(cx, cy)->label = l;
}

// Links from column x1 to x2 of row y.
void links(vqLadderGrid& g, int x1, int x2, int y)
{
    // Both ends are included: links(g, 1, 9, 0) fills the nine cells between a contact in column 0
    // and a coil in column 10. With x2 below x1 nothing is drawn.
    for (int x = x1; x <= x2; ++x) put(g, x, y, vqGraphic::kHLink);
}

// Everything of the program that a refused edit must leave alone: each line's text with its
// comment, unsqueezed, its code and its info word.
struct Snapshot {
    std::vector<std::string> lines;
    // Two entries for each line, first the instruction code and then the info word.
    std::vector<long> codes;
    // Compares both lists whole, so an added or removed line shows as well as a changed one.
    bool operator==(const Snapshot&) const = default;
};

// Fixture for storing grids. A test loads a program, draws a grid by hand or lets buildGrid make
// one, and passes it to insertRung; snapshot() and connections() turn the state of the program and
// of the builder into values that can be compared.
class InsertRung : public LineArrayFixture {
protected:
    vqRungBuilder* rb() { return la->getRB(); }
    Snapshot snapshot()
    {
        Snapshot s;
        // Program lines are numbered from 1, and NumLines() is itself a valid line.
        for (int i = 1; i <= la->NumLines(); ++i) {
            vqString t;
            (*la)[i].text(t, 0, 1, 0);
            s.lines.emplace_back(static_cast<const char*>(t));
            s.codes.push_back(long(la->Instruc(i)));
            s.codes.push_back(long(la->Info(i)));
        }
        return s;
    }
    // The connections the last reading made, "from>to code text"; code -1 ones left out.
    V connections()
    {
        V out;
        // The list belongs to the builder and holds its last reading, so this is called straight
        // after the reading it is to show.
        const ConnectionList& c = rb()->connections();
        for (int i = 0; i < c.count(); ++i) {
            const ConnectionList::Connection& k = c.at(i);
            // Such entries stay in the builder's list, so a position in the returned strings need
            // not be the index in connections().
            if (k.code < 0) continue;
            // A contact from junction 0 to junction 2 gives "0>2 2 %I0.0". An entry without text
            // keeps the blank after its code, as in "0>1 45 ".
            out.push_back(std::to_string(k.from) + ">" + std::to_string(k.to) + " " + std::to_string(k.code) + " " +
                          static_cast<const char*>(k.text));
        }
        return out;
    }
    vqMessageBoxRecorder boxes;
};

// ---- grids refused before the program is touched ----

TEST_F(InsertRung, ARefusedGridLeavesTheProgramAsItWasAndLogsTheReason)
{
    // Each case spoils one thing in a grid and names the message that must come back. The drawing
    // functions capture nothing, which lets the lambdas be stored as plain function pointers.
    struct Case {
        const char* name;
        void (*draw)(vqLadderGrid&);
        long message;
        // Most cases leave this out and get 0; only the cases refused because of their head set
        // it.
        int headKind = 0;
    } cases[] = {
        {"nothing but links", [](vqLadderGrid& g) { links(g, 0, 10, 0); }, 5334},
        {"an empty grid", [](vqLadderGrid&) {}, 5334},
        {"a contact without its operand",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             // The missing label is the one fault here: the rest of the row runs from the rail to
             // a coil with its operand.
             put(g, 1, 0, 2);
             links(g, 2, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         5211},
        {"a coil without its operand",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             links(g, 1, 9, 0);
             put(g, 10, 0, 12);
         },
         5211},
        {"a contact with nothing on its left",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             // Columns 0 to 2 of row 1 are empty and no link comes down from row 0, so this
             // contact starts from nowhere.
             put(g, 3, 1, 2, "%I0.1");
             links(g, 4, 9, 1);
             put(g, 10, 1, 12, "%Q0.1");
         },
         5315},
        {"an empty cell after a contact where no link goes down",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             // The links begin at column 2 and leave column 1 empty, which breaks the row just
             // after its contact.
             links(g, 2, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         5315},
        {"two links from the rail to one junction",
         [](vqLadderGrid& g) {
             links(g, 0, 0, 0);
             // Joins the right ends of column 0 in rows 0 and 1. Both cells are plain links from
             // the rail, so the same two points are connected twice.
             g.setDown(0, 0);
             links(g, 0, 0, 1);
             put(g, 1, 0, 2, "%I0.0");
             links(g, 2, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         5320},
        {"a contact ending where a rail link ends",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             // As above, but with a contact in row 0: the bare link in row 1 would bypass it.
             g.setDown(0, 0);
             links(g, 0, 0, 1);
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         5320},
        {"an XOR contact on the rail",
         [](vqLadderGrid& g) {
             // An XOR combines with a result on its left, and at the rail there is none.
             put(g, 0, 0, 32, "%I0.0");
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         5215},
        {"two rungs in one grid",
         [](vqLadderGrid& g) {
             // Both rows are complete and no link down joins them, so each would be a rung of its
             // own.
             for (int y = 0; y < 2; ++y) {
                 put(g, 0, y, 2, "%I0.0");
                 links(g, 1, 9, y);
                 put(g, 10, y, 12, "%Q0.0");
             }
         },
         5218},
        {"an MCR behind a contact",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             links(g, 1, 9, 0);
             // Drawn without an operand, yet the answer is 5326 and not 5211: what is refused is
             // the contact before it.
             put(g, 10, 0, 36);
         },
         5326},
        {"no output",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             // The links run through column 10 to the right rail, where an output would have to
             // stand.
             links(g, 1, 10, 0);
         },
         5345},
        {"an output below an MCS",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             // Lets row 1 branch off behind the contact, which is why its links start in column 1.
             // The next cases with two outputs are drawn the same way.
             g.setDown(0, 0);
             links(g, 1, 9, 0);
             put(g, 10, 0, 35);
             links(g, 1, 9, 1);
             put(g, 10, 1, 12, "%Q0.0");
         },
         5324},
        {"an MCS below a coil",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             g.setDown(0, 0);
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             links(g, 1, 9, 1);
             // The same pair as in the case before with the rows exchanged; either order is
             // refused with 5324.
             put(g, 10, 1, 35);
         },
         5324},
        {"a coil below a jump",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             g.setDown(0, 0);
             links(g, 1, 9, 0);
             put(g, 10, 0, 16, "%L1");
             links(g, 1, 9, 1);
             // The order counts here: the jump is in the upper row, and the coil would come after
             // it.
             put(g, 10, 1, 12, "%Q0.0");
         },
         5325},
        {"a call below a jump",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             g.setDown(0, 0);
             links(g, 1, 9, 0);
             put(g, 10, 0, 16, "%L1");
             links(g, 1, 9, 1);
             // A subroutine call after the jump is refused with the same message as a coil.
             put(g, 10, 1, 180, "SR1");
         },
         5325},
        {"an unconditional jump under a label head",
         [](vqLadderGrid& g) {
             links(g, 0, 9, 0);
             // Links from the rail lead straight to the jump, so it has no condition. The label
             // head set for this case is what makes it a fault.
             put(g, 10, 0, 16, "%L1");
         },
         5413, vqLabelHead},
        {"a RET under a step head",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             links(g, 1, 9, 0);
             // Refused even with a contact in front of it: under a step head a condition does not
             // help.
             put(g, 10, 0, 33);
         },
         5413, vqStepHead},
        {"a timer with nothing on its input",
         [](vqLadderGrid& g) {
             // Column 0 is left empty, so the input pin in row 0 gets nothing, while the output
             // side is complete.
             put(g, 1, 0, 19, "%TM1");
             links(g, 3, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         5217},
    };
    // Two rungs, the first with a comment line, so the snapshot also catches a lost or altered
    // header.
    const V program{"(* FIRST *)", "LD %I1.0", "ST %Q1.0", "LD %I1.1", "ST %Q1.1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(program);
        // Clears the flag after loading, so the check below speaks of insertRung alone.
        la->modified(0);
        const Snapshot before = snapshot();
        vqLadderGrid g;
        c.draw(g);
        // Set after drawing, because the drawing functions touch only cells and links.
        g.headKind = c.headKind;
        // Seeds the log. A refusal must replace this entry and not add to it: afterwards there is
        // one entry and the old text cannot be found.
        la->setLog("old entry");
        vqStatus s = rb()->insertRung(g, 0);
        EXPECT_EQ(s.code(), c.message);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(la->modified());
        // -1 means that no special block is open. A block left open by a refusal would stay behind
        // for the next edit.
        EXPECT_EQ(la->SpecialStart(), -1);
        EXPECT_EQ(la->loggedCount(), 1);
        EXPECT_EQ(std::string(static_cast<const char*>(*la->getLog())).find("old entry"), std::string::npos);
    }
}

TEST_F(InsertRung, PositionsInTheMessagesCountFromZero)
{
    struct Case {
        const char* name;
        void (*draw)(vqLadderGrid&);
        long message;
        // Given in the order in which the message takes them, which differs: 5211 wants column
        // then row, 5315 and 5165 want row then column.
        int first, second;  // the message's arguments in order
    } cases[] = {
        {"5211 names column then row",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             g.setDown(0, 0);
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             links(g, 1, 3, 1);
             // Column 4 and row 1 differ on purpose: arguments given in the wrong order would
             // change the text.
             put(g, 4, 1, 2);
             links(g, 5, 9, 1);
             put(g, 10, 1, 12, "%Q0.1");
         },
         5211, 4, 1},
        {"5315 names row then column",
         [](vqLadderGrid& g) {
             put(g, 0, 0, 2, "%I0.0");
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             // Nothing is on its left in columns 0 to 2, so the message must name row 1, column 3.
             put(g, 3, 1, 2, "%I0.1");
         },
         5315, 1, 3},
        {"5165 names row then column",
         [](vqLadderGrid& g) {
             // A link down from the coil brings the right rail into row 1.
             put(g, 0, 0, 2, "%I0.0");
             links(g, 1, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             // Set on the cell itself and not through setDown, unlike the other links down in
             // these tests.
             g.cell(10, 0)->down = 1;
             put(g, 0, 1, 2, "%I0.1");
             links(g, 1, 10, 1);
         },
         5165, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({"LD %I1.0", "ST %Q1.0"});
        vqLadderGrid g;
        c.draw(g);
        vqStatus s = rb()->insertRung(g, 0);
        // Stops here on another code, as comparing the texts of two different messages would tell
        // nothing.
        ASSERT_EQ(s.code(), c.message);
        // The expected text is built from a status with the same code and the expected arguments.
        // The test therefore checks the positions and does not depend on the wording.
        EXPECT_STREQ(static_cast<const char*>(s.error(vqStatus::last)),
                     static_cast<const char*>(vqStatus(c.message, c.first, c.second).error(vqStatus::last)));
    }
}

TEST_F(InsertRung, CornersLeftWrongAreReadAsNothingOutsideTheGrid)
{
    // Grids whose cells carry corners that setCell would not have left. They must be refused like
    // sound ones, and the corners must not be used to reach cells that do not exist.
    struct Case {
        const char* name;
        void (*draw)(vqLadderGrid&);
        long message;
    } cases[] = {
        {"a block whose top row is above the grid",
         [](vqLadderGrid& g) {
             put(g, 1, 0, 19, "%TM1");
             links(g, 3, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             // Moves the top of all eight timer cells three rows above the grid. The drawing is
             // otherwise the timer with an unfed input, and it must get the same answer, 5217.
             for (int y = 0; y < 4; ++y) g.cell(1, y)->y1 = g.cell(2, y)->y1 = -3;
         },
         5217},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({"LD %I1.0", "ST %Q1.0"});
        const Snapshot before = snapshot();
        vqLadderGrid g;
        c.draw(g);
        EXPECT_EQ(rb()->insertRung(g, 0).code(), c.message);
        EXPECT_EQ(snapshot(), before);
    }

    // An empty cell whose right end is past the grid, where a link comes down beside it.
    load({"LD %I1.0", "ST %Q1.0"});
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    g.setDown(0, 0);
    links(g, 1, 9, 0);
    put(g, 10, 0, 12, "%Q0.0");
    // Cell (0, 1) is empty and lies beside the link down from the contact. Its right end, 40, is
    // far beyond the last column, 10.
    g.cell(0, 1)->x2 = 40;
    ASSERT_TRUE(rb()->insertRung(g, 0));
    // The stray corner adds nothing: one contact and one coil are stored in place of the old rung.
    EXPECT_EQ(texts(), (V{"LD %I0.0", "ST %Q0.0"}));
}

TEST_F(InsertRung, OnlyThePostHeadMayBeEmpty)
{
    load({"LD %I1.0", "ST %Q1.0", "LD %I1.1", "ST %Q1.1"});
    vqLadderGrid g;
    // The same empty grid without this head is refused with 5334, as the table of refused grids
    // shows.
    g.headKind = vqPostHead;
    ASSERT_TRUE(rb()->insertRung(g, 1));
    // Rung 1 loses both its lines to the single head line, and rung 0 stays.
    EXPECT_EQ(texts(), (V{"LD %I1.0", "ST %Q1.0", "=*= POST"}));
}

// ---- the reading ----

TEST_F(InsertRung, TheReadingJoinsJunctionsAndDropsARailLinkBeforeOneElement)
{
    // Connections read "from>to code text". As a start, 0 is the left rail; as an end, it is the
    // right rail. Inner junctions have numbers from 1 up, and the list follows the grid row by row
    // from the top.
    struct Case {
        const char* name;
        void (*draw)(vqLadderGrid&);
        V connections;
    } cases[] = {
        {"a link before a contact",
         [](vqLadderGrid& g) {
             // The link would run from 0 to junction 1, but it is dropped and the contact starts
             // at the rail. The numbers are not closed up, so the contact goes from 0 to 2 and no
             // 1 appears.
             links(g, 0, 0, 0);
             put(g, 1, 0, 2, "%I0.0");
             links(g, 2, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         {"0>2 2 %I0.0", "2>0 12 %Q0.0"}},
        {"links straight to a coil",
         [](vqLadderGrid& g) {
             // With no contact to take its place the link is kept, as a connection of code 45 with
             // an empty text.
             links(g, 0, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
         },
         {"0>1 45 ", "1>0 12 %Q0.0"}},
        {"a link before two contacts in parallel",
         [](vqLadderGrid& g) {
             links(g, 0, 0, 0);
             // Brings junction 1 down to row 1, where the second contact starts. Two elements now
             // depend on the link, so it stays as code 45.
             g.setDown(0, 0);
             put(g, 1, 0, 2, "%I0.0");
             links(g, 2, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             put(g, 1, 1, 2, "%I0.1");
             // Joins the right ends of the two contacts, so both end in junction 2 and the one
             // coil serves both rows.
             g.setDown(1, 0);
         },
         {"0>1 45 ", "1>2 2 %I0.0", "2>0 12 %Q0.0", "1>2 2 %I0.1"}},
        {"a link that joins a branch to the junction brought down from above",
         [](vqLadderGrid& g) {
             // C's junction, already carried down to D, becomes B's.
             put(g, 0, 0, 2, "A");
             put(g, 1, 0, 2, "B");
             g.setDown(1, 0);
             links(g, 2, 9, 0);
             put(g, 10, 0, 12, "%Q0.0");
             put(g, 0, 1, 2, "C");
             // Carries the junction at the right of C down to D in row 2, before the link beside C
             // is read.
             g.setDown(0, 1);
             // Ends at the junction that comes down from B, number 2. C, D and the coil in row 2
             // must all move to that number, or the third row would hang on a junction that
             // nothing else reaches.
             links(g, 1, 1, 1);
             put(g, 0, 2, 2, "D");
             links(g, 1, 9, 2);
             put(g, 10, 2, 12, "%Q0.1");
         },
         {"0>1 2 A", "1>2 2 B", "2>0 12 %Q0.0", "0>2 2 C", "0>2 2 D", "2>0 12 %Q0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vqLadderGrid g;
        c.draw(g);
        // No lines are loaded in this test: the reading takes what it needs from the grid and
        // writes nothing to a program.
        ASSERT_TRUE(rb()->buildNodeListFromGraphic(g));
        EXPECT_EQ(connections(), c.connections);
    }
}

TEST_F(InsertRung, ATimerReadsAsItsBlockAndItsPins)
{
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    put(g, 1, 0, 19, "%TM1");
    // Marks all eight cells of the timer, so the value is found whichever of them is read.
    for (int y = 0; y < 4; ++y) g.cell(1, y)->info = g.cell(2, y)->info = 7;
    links(g, 3, 9, 0);
    put(g, 10, 0, 12, "%Q0.0");
    ASSERT_TRUE(rb()->buildNodeListFromGraphic(g));
    // The block comes first, as 0>0. An input pin (170) ends its branch at 0, and an output pin
    // (171) starts a new one from 0: the contact leads to junction 1 and IN, and Q leads through
    // junction 2 to the coil.
    EXPECT_EQ(connections(), (V{"0>0 19 %TM1", "0>1 2 %I0.0", "1>0 170 IN", "0>2 171 Q", "2>0 12 %Q0.0"}));
    // The 7 from the block's cells arrives in the block's own connection, while pins, contact and
    // coil keep 0.
    EXPECT_EQ(rb()->connections().at(0).line, 7);
    for (int i = 1; i < rb()->connections().count(); ++i) EXPECT_EQ(rb()->connections().at(i).line, 0) << i;
}

TEST_F(InsertRung, ABlockPinWithoutAnythingOnItIsNoPin)
{
    // A counter with its reset fed, CU fed through a link down the input column, and only its
    // D output (row 1) taken; the other rows make nothing.
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    put(g, 1, 0, 18, "%C1");
    // Row 2 of a counter is CU. Row 1 gets no contact, so S must not appear among the connections.
    put(g, 0, 2, 2, "%I0.2");
    links(g, 3, 9, 1);
    put(g, 10, 1, 12, "%Q0.0");
    ASSERT_TRUE(rb()->buildNodeListFromGraphic(g));
    // After the block the pins follow row by row, inputs and outputs mixed: R in row 0, D in row
    // 1, CU in row 2. The free pins S, CD, E and F are absent.
    EXPECT_EQ(connections(),
              (V{"0>0 18 %C1", "0>1 2 %I0.0", "1>0 170 R", "0>2 171 D", "2>0 12 %Q0.0", "0>3 2 %I0.2", "3>0 170 CU"}));
}

TEST_F(InsertRung, PinNamesFollowTheBlockAndRow)
{
    // Each row of each block fed, or taken alone; "-" where the row makes no pin (an output
    // row without a pin leaves the links after it dangling).
    struct Case {
        // The position in each list is the row within the block: for a counter (18), inputs[2] is
        // "CU" and outputs[1] is "D".
        unsigned code;
        V inputs, outputs;
    } cases[] = {
        {18, {"R", "S", "CU", "CD"}, {"E", "D", "F", "-"}},     {19, {"IN", "-", "-", "-"}, {"Q", "-", "-", "-"}},
        {140, {"R", "U", "-", "-"}, {"F", "-", "-", "-"}},      {141, {"R", "I", "O", "-"}, {"E", "F", "-", "-"}},
        {142, {"IN", "-", "-", "-"}, {"-", "-", "-", "-"}},     {143, {"R", "CU", "CD", "-"}, {"-", "-", "-", "-"}},
        {144, {"R", "CU", "CD", "-"}, {"-", "-", "-", "-"}},    {145, {"R", "-", "-", "-"}, {"D", "E", "-", "-"}},
        {146, {"IN", "S", "-", "-"}, {"F", "TH0", "TH1", "-"}}, {147, {"IN", "R", "-", "-"}, {"Q", "D", "-", "-"}},
    };
    // Gives the text of the first connection with this code, or "-" if there is none. The first is
    // enough, since each grid below uses at most one pin of the kind asked for.
    auto pinOf = [&](int code) {
        const ConnectionList& k = rb()->connections();
        for (int i = 0; i < k.count(); ++i)
            if (k.at(i).code == code) return std::string(static_cast<const char*>(k.at(i).text));
        return std::string("-");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        V in, out;
        for (int row = 0; row < 4; ++row) {
            vqLadderGrid g;
            put(g, 1, 0, c.code, "%X1");
            // The only contact of the grid, moved from row to row, so at most one input pin can be
            // made.
            put(g, 0, row, 2, "%I0.0");
            vqStatus s0 = rb()->buildNodeListFromGraphic(g);
            // On a row without a pin the contact feeds nothing and the block is refused with 5217,
            // which counts as "-". Another code goes into the list as text, so a failure shows it.
            in.push_back(s0 ? pinOf(170) : s0.code() == 5217 ? "-" : "status " + std::to_string(s0.code()));

            vqLadderGrid h;
            put(h, 1, 0, c.code, "%X1");
            // Row 0 is fed whichever output row is tried, because a block with no input would be
            // refused with 5217 first. Each block in the table has a pin in row 0.
            put(h, 0, 0, 2, "%I0.0");
            // Starts in column 3, directly behind the block, which covers columns 1 and 2.
            links(h, 3, 9, row);
            put(h, 10, row, 12, "%Q0.0");
            vqStatus s = rb()->buildNodeListFromGraphic(h);
            out.push_back(s ? pinOf(171) : s.code() == 5315 ? "-" : "status " + std::to_string(s.code()));
        }
        EXPECT_EQ(in, c.inputs);
        EXPECT_EQ(out, c.outputs);
    }
}

// ---- storing ----

TEST_F(InsertRung, TheRungIsReplacedWithItsHeaderAndTheRestKept)
{
    // Seven lines in three rungs. The middle one has a comment, which belongs to it and must go
    // with it.
    load({"LD %I1.0", "ST %Q1.0", "(* OLD *)", "LD %I1.1", "ST %Q1.1", "LD %I1.2", "ST %Q1.2"});
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    put(g, 1, 0, 3, "%I0.1");
    links(g, 2, 9, 0);
    put(g, 10, 0, 12, "%Q0.0");
    g.comment[0] = "TITLE";
    // Place 1 is left empty: the stored header must close the gap and write no empty comment line.
    g.comment[2] = "THIRD";
    g.headKind = vqLabelHead;
    g.headNumber = 5;
    ASSERT_TRUE(rb()->insertRung(g, 1));
    // The three lines of the old rung are replaced by six, so the program grows from seven lines
    // to ten. Code 3 behind another contact is written as ANDN.
    EXPECT_EQ(texts(), (V{"LD %I1.0", "ST %Q1.0", "(* TITLE *)", "(* THIRD *)", "%L5:", "LD %I0.0", "ANDN %I0.1",
                          "ST %Q0.0", "LD %I1.2", "ST %Q1.2"}));
    EXPECT_EQ(la->SpecialStart(), -1);
    EXPECT_TRUE(la->modified());
    // A stored edit is no block change to undo.
    EXPECT_EQ(la->undoAction(), 0);
    // The replaced rung still counts as one, in spite of its longer header.
    EXPECT_EQ(rb()->numRungs(), 3);
}

TEST_F(InsertRung, EachHeadKindWritesItsLineAfterTheComments)
{
    // The kinds without a head line, vqNoHead and vqNewRung, are given numbers too, to show that
    // these are ignored.
    struct Case {
        int kind, number;
        V header;
    } cases[] = {
        {vqNoHead, 4, {}},
        {vqLabelHead, 5, {"%L5:"}},
        {vqSubroutineHead, 12, {"SR12:"}},
        {vqNewRung, 3, {}},
        {vqInitialStepHead, 2, {"=*=2"}},
        {vqStepHead, 7, {"-*-7"}},
        {vqPostHead, 0, {"=*= POST"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        load({"LD %I1.0", "ST %Q1.0"});
        vqLadderGrid g;
        put(g, 0, 0, 2, "%I0.0");
        links(g, 1, 9, 0);
        put(g, 10, 0, 12, "%Q0.0");
        // Places 1 and 4 are used, so the comments must be written in order whatever gaps lie
        // between them.
        g.comment[1] = "ONE";
        g.comment[4] = "FOUR";
        g.headKind = c.kind;
        g.headNumber = c.number;
        ASSERT_TRUE(rb()->insertRung(g, 0));
        // The order in the program is comments, then the head line if the kind has one, then the
        // instructions.
        V want{"(* ONE *)", "(* FOUR *)"};
        want.insert(want.end(), c.header.begin(), c.header.end());
        want.insert(want.end(), {"LD %I0.0", "ST %Q0.0"});
        EXPECT_EQ(texts(), want);
    }
}

TEST_F(InsertRung, ComparisonsAndOperationsAreWrittenWithTheirExpressions)
{
    load({"LD %I1.0", "ST %Q1.0"});
    vqLadderGrid g;
    // A comparison takes two columns, so the links start at 2. The operation takes four, from 7 to
    // 10, and so ends at the right rail.
    put(g, 0, 0, 17, "%MW0>5");
    links(g, 2, 6, 0);
    put(g, 7, 0, 10, "%MW1:=%MW2+1");
    ASSERT_TRUE(rb()->insertRung(g, 0));
    // The operands were put without blanks: "%MW0>5" comes back as "[ %MW0 > 5 ]", in the form the
    // program gives its own lines.
    EXPECT_EQ(texts(), (V{"LD [ %MW0 > 5 ]", "[ %MW1 := %MW2 + 1 ]"}));
}

TEST_F(InsertRung, InInsertModeTheNewRungGoesBeforeAndNothingIsRemoved)
{
    load({"LD %I1.0", "ST %Q1.0", "LD %I1.1", "ST %Q1.1"});
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    links(g, 1, 9, 0);
    put(g, 10, 0, 15, "%M1");
    // With this set, the rung number names the place to insert at and not the rung to replace.
    rb()->insertMode = 1;
    ASSERT_TRUE(rb()->insertRung(g, 1));
    // The old rung 1 follows the new one unchanged.
    EXPECT_EQ(texts(), (V{"LD %I1.0", "ST %Q1.0", "LD %I0.0", "S %M1", "LD %I1.1", "ST %Q1.1"}));
}

TEST_F(InsertRung, TheRungPastTheLastIsAppended)
{
    load({"LD %I1.0", "ST %Q1.0"});
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    links(g, 1, 9, 0);
    put(g, 10, 0, 14, "%M1");
    // An index equal to the number of rungs has no rung to replace, so the new lines go to the end
    // even without insert mode.
    ASSERT_TRUE(rb()->insertRung(g, rb()->numRungs()));
    EXPECT_EQ(texts(), (V{"LD %I1.0", "ST %Q1.0", "LD %I0.0", "R %M1"}));
}

TEST_F(InsertRung, AnUnresolvedSymbolIsKeptOffline)
{
    load({"LD %I1.0", "ST %Q1.0"});
    vqLadderGrid g;
    // A name that no symbol stands for. The edit must still be accepted, unlike the operands of
    // the next test, which do not compile.
    put(g, 0, 0, 2, "NOSUCH");
    links(g, 1, 9, 0);
    put(g, 10, 0, 12, "%Q0.0");
    vqStatus s = rb()->insertRung(g, 0);
    EXPECT_TRUE(s) << s.code();
    ASSERT_EQ(la->NumLines(), 2);
    EXPECT_EQ(textOf(2), "ST %Q0.0");
    EXPECT_EQ(la->SpecialStart(), -1);
}

TEST_F(InsertRung, ALineThatDoesNotCompileCancelsTheEdit)
{
    // These grids pass the checks on their shape, and the fault shows only when a line is
    // compiled. By then the edit has begun, so the program has to be put back as it was.
    struct Case {
        const char* name;
        const char* contact;
        unsigned code;
        long message;
    } cases[] = {
        {"a step-counter bit after the first contact", "%SC1.1", 3, 5335},
        {"an XOR contact on a word", "%MW1:X99", 32, 5212},
        {"any other", "%I0.0", 17, 5328},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({"(* KEEP *)", "LD %I1.0", "ST %Q1.0"});
        la->modified(0);
        const Snapshot before = snapshot();
        vqLadderGrid g;
        put(g, 0, 0, 2, "%I0.0");
        put(g, 1, 0, c.code, c.contact);
        // The links start right behind the element: at column 2 for a contact of one cell, at
        // column 3 for a comparison of two. A fixed start would leave a gap or overwrite half of
        // it.
        links(g, 1 + vqLadderInfo::guiSizeX(c.code), 9, 0);
        put(g, 10, 0, 12, "%Q0.0");
        vqStatus s = rb()->insertRung(g, 0);
        EXPECT_EQ(s.code(), c.message);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(la->modified());
        // The special block must be closed on this way out too, not just after a stored rung.
        EXPECT_EQ(la->SpecialStart(), -1);
    }
}

TEST_F(InsertRung, AnyGridIsStoredWholeOrLeavesTheProgramAlone)
{
    // Grids of random elements, operands and links down, with a fixed seed: a refusal leaves
    // every line as it was and the block closed; a stored rung is a rung of its own.
    const unsigned codes[] = {0,  0,  0,  2,  3,  4,  5,  6,  6,  6,  10, 12, 13, 14,  15,  16, 17,
                              19, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 45, 141, 146, 180};
    const char* labels[] = {"", "%I0.1", "%Q0.2", "%M3", "%MW1>2", "NOSUCH", "%SC1.1", "%MW1:=1"};
    // The fixed seed gives the same sequence on each run, and the trace with n names the grid that
    // failed.
    std::mt19937 random(462);
    const V program{"LD %I1.0", "ST %Q1.0", "LD %I1.1", "ST %Q1.1"};
    int stored = 0;
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        load(program);
        la->modified(0);
        const Snapshot before = snapshot();
        vqLadderGrid g;
        // Odd rounds scatter elements freely and mostly try the checks. Even rounds draw rows
        // shaped like real rungs, so that some get through to be stored.
        if (n % 2) {
            // Anything anywhere.
            for (int y = 0; y < vqLadderGrid::kRows; ++y)
                for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
                    // Leaves about one cell in three untouched.
                    if (random() % 3 == 0) continue;
                    const unsigned code = codes[random() % std::size(codes)];
                    // Skips an element that would stick out of the grid: a comparison of two cells
                    // in column 10 would need a column 11.
                    if (x + vqLadderInfo::guiSizeX(code) > vqLadderGrid::kColumns ||
                        y + vqLadderInfo::guiSizeY(code) > vqLadderGrid::kRows)
                        continue;
                    // May land on cells of a larger element put earlier, so cut and overlapping
                    // elements are among the grids tried.
                    put(g, x, y, code, labels[random() % std::size(labels)]);
                    if (random() % 4 == 0) g.setDown(x, y);
                }
        } else {
            // Rows of contacts from the rail to an output, some joined by links down.
            const unsigned contacts[] = {2, 3, 4, 5, 6, 32, 37};
            const unsigned outputs[] = {12, 13, 14, 15, 16, 35, 180};
            const int rows = 1 + int(random() % 4);
            for (int y = 0; y < rows; ++y) {
                const int length = 1 + int(random() % 4);
                for (int x = 0; x < length; ++x)
                    put(g, x, y, contacts[random() % std::size(contacts)], ("%I0." + std::to_string(x)).c_str());
                // About one row in three stops after its contacts, with neither links nor an
                // output.
                if (random() % 3) {
                    links(g, length, 9, y);
                    put(g, 10, y, outputs[random() % std::size(outputs)], random() % 2 ? "%Q0.1" : "SR1");
                }
                // Only where another row follows, so these links lead to a drawn row. The column,
                // 0 to 3, may lie beyond the row's contacts.
                if (y + 1 < rows && random() % 2) g.setDown(int(random() % 4), y);
            }
        }
        g.headKind = int(random() % 7);
        if (rb()->insertRung(g, 0)) {
            ++stored;
            // The other rung is still there, after the new one.
            const V now = texts();
            // At least one new line and the two of the other rung; this also keeps end() - 2 below
            // from reaching before the start.
            ASSERT_GE(now.size(), 3u);
            EXPECT_EQ(V(now.end() - 2, now.end()), V(program.end() - 2, program.end()));
        } else {
            EXPECT_EQ(snapshot(), before);
        }
        // Checked after both outcomes: neither a stored nor a refused grid may leave the block
        // open.
        EXPECT_EQ(la->SpecialStart(), -1);
    }
    // Both ways are taken.
    EXPECT_GT(stored, 0);
    // Together with the line above this keeps the loop meaningful: if all grids were stored or all
    // refused, one of the two branches would check nothing.
    EXPECT_LT(stored, 300);
}

TEST(InsertRungWithoutProgram, IsRefusedInsteadOfWritingNowhere)
{
    // No fixture here, as the builder is to have no line array. The grid is a complete rung, so
    // the refusal with 6666 can come only from the missing program.
    vqRungBuilder builder(nullptr);
    vqLadderGrid g;
    put(g, 0, 0, 2, "%I0.0");
    links(g, 1, 9, 0);
    put(g, 10, 0, 12, "%Q0.0");
    EXPECT_EQ(builder.insertRung(g, 0).code(), 6666);
}

// ---- the round trip ----

TEST_F(InsertRung, EveryDrawnRungComesBackAsTheSameGridAndLines)
{
    // The lines are spelled as the program writes them, with blanks inside the brackets, because
    // the stored text is compared with them directly.
    struct Program {
        const char* name;
        V lines;
    } programs[] = {
        {"series and OR", {"LD %I0.0", "AND %I0.1", "OR %I0.2", "ST %Q0.0"}},
        {"AND( group", {"LD %I0.0", "AND( %I0.1", "OR %I0.2", ")", "ST %Q0.0"}},
        {"OR( group", {"LD %I0.0", "OR( %I0.1", "AND %I0.2", ")", "ST %Q0.0"}},
        {"OR( inside AND(", {"LD %I0.0", "AND( %I0.1", "OR( %I0.2", "AND %I0.3", ")", ")", "ST %Q0.0"}},
        {"MPS and MPP", {"LD %I0.0", "MPS", "AND %I0.1", "ST %Q0.1", "MPP", "AND %I0.2", "ST %Q0.2"}},
        {"MPS, MRD and MPP",
         {"LD %I0.0", "MPS", "AND %I0.1", "ST %Q0.1", "MRD", "ST %Q0.2", "MPP", "AND %I0.2", "ST %Q0.3"}},
        {"contacts and coils of every kind",
         {"LDN %I0.0", "ANDR %I0.1", "ANDF %I0.2", "ORN %I0.3", "STN %Q0.0", "S %M1", "R %M2"}},
        {"XOR family", {"LD %I0.0", "XOR %I0.1", "XORN %I0.2", "XORR %I0.3", "XORF %I0.4", "ST %Q0.0"}},
        {"constants", {"LD 1", "ST %Q0.0", "LD %I0.0", "AND 0", "ST %Q0.1"}},
        {"jump, call, return, end", {"LD %I0.0", "JMPC %L5", "LD %I0.1", "SR2", "RET", "LD %I0.2", "ENDC"}},
        {"heads of every kind",
         {"(* TITLE *)", "(* SECOND *)", "%L5:", "LD %I0.0", "ST %Q0.0", "SR3:", "LD %I0.1", "ST %Q0.1", "RET", "=*= 1",
          "LD %I0.2", "ST %Q0.2", "-*- 2", "LD %I0.3", "ST %Q0.3", "=*= POST", "LD %I0.4", "ST %Q0.4"}},
        {"timer", {"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"}},
        {"counter", {"BLK %C1", "LD %I0.1", "R", "LD %I0.2", "CU", "OUT_BLK", "LD D", "ST %Q0.1", "END_BLK"}},
        {"drum", {"BLK %DR1", "LD %I0.1", "R", "LD %I0.2", "U", "OUT_BLK", "LD F", "ST %Q0.1", "END_BLK"}},
        {"register",
         {"BLK %R1", "LD %I0.1", "R", "LD %I0.2", "I", "LD %I0.3", "O", "OUT_BLK", "LD E", "ST %Q0.1", "END_BLK"}},
        {"PWM", {"BLK %PWM", "LD %I0.1", "IN", "END_BLK"}},
        {"step counter", {"BLK %SC1", "LD %I0.1", "CU", "END_BLK"}},
        {"shift register", {"BLK %SBR1", "LD %I0.1", "CD", "END_BLK"}},
        {"message", {"BLK %MSG", "LD %I0.1", "R", "OUT_BLK", "LD D", "ST %Q0.1", "END_BLK"}},
        {"fast counter", {"BLK %FC", "LD %I0.1", "IN", "OUT_BLK", "LD F", "ST %Q0.1", "END_BLK"}},
        {"pulse", {"BLK %PLS", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"}},
        {"comparisons and operations", {"LD [ %MW0 > 5 ]", "AND [ %MW3 <> %KW1 ]", "[ %MW1 := %MW2 + 1 ]", "ST %Q0.0"}},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        load(p.lines);
        // Counts the rungs that take part, since the loop passes over those that cannot be drawn.
        int drawn = 0;
        for (int u = 0; u < rb()->numRungs(); ++u) {
            SCOPED_TRACE("rung " + std::to_string(u));
            vqLadderGrid first;
            // A rung that cannot be drawn is not edited.
            if (!rb()->buildGrid(first, u)) continue;  // a rung that cannot be drawn is not edited
            ++drawn;
            // On failure the message prints the grid's rows, so the refused drawing can be seen.
            ASSERT_TRUE(rb()->insertRung(first, u)) << testing::PrintToString(dumpGrid(first, true));
            // The whole program is taken and not just this rung, so damage to a neighbouring rung
            // shows as well.
            const V once = texts();
            // Written as the grid emits them, the lines come back as they were.
            EXPECT_EQ(once, p.lines);
            // Drawn from the lines just stored, into a new grid, so it owes nothing to the first.
            vqLadderGrid second;
            ASSERT_TRUE(rb()->buildGrid(second, u));
            // Compared as text before the grids themselves, because differing rows show which cell
            // is wrong.
            EXPECT_EQ(dumpGrid(second, true), dumpGrid(first, true));
            EXPECT_TRUE(second == first);
            EXPECT_EQ(second.headKind, first.headKind);
            EXPECT_EQ(second.headNumber, first.headNumber);
            for (int c = 0; c < vqLadderGrid::kComments; ++c)
                EXPECT_STREQ(static_cast<const char*>(second.comment[c]), static_cast<const char*>(first.comment[c]));
            // Stores the redrawn grid once more: the lines must stay the same, so repeated editing
            // does not alter a rung step by step.
            ASSERT_TRUE(rb()->insertRung(second, u));
            EXPECT_EQ(texts(), once);
        }
        // Without this a program whose rungs are all refused would pass with nothing checked.
        EXPECT_GT(drawn, 0);
    }
}

}  // namespace
