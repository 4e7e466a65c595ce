// Reduction of a network of connections: what the junction passes merge it into, shown by the
// lines the result writes and the grid it lays out, and the statuses of networks that cannot
// be reduced to one rung.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/ladder/tests/gridDump.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqNodes.h"

namespace {

using namespace vqNodeType;

// One element between two junctions. Junction 0 is the rail when it is the start and the far end
// of an output when it is the end. In the cases below, code 2 writes LD, AND or OR, 3 the negated
// form, 12 ST, 14 R and 16 JMP.
struct Conn {
    int from, to, code;
    const char* text;
};

// A status of 0 means success. When reduction itself fails, lines and rows stay empty.
struct Reduced {
    int status = 0;
    std::vector<std::string> lines;
    std::vector<std::string> rows;
};

// Runs a network through the whole path: build the nodes, reduce, measure, place in the grid, then
// write the texts. The order is fixed, since placing needs the measured size and both work on the
// reduced list.
Reduced reduceAll(const std::vector<Conn>& conns)
{
    vqMessageBoxRecorder boxes;
    vqLadderGrid grid;
    NodeList list;
    for (const Conn& c : conns) list.makeNode(c.code, 1, c.from, c.to, c.text);
    list.reduce(0);
    Reduced out;
    out.status = list.status();
    // A network that did not reduce to one rung is not measured or placed; its status is the whole
    // result.
    if (out.status) return out;
    CellPair e = list.measure();
    list.placeAll(e, grid);
    out.status = list.status();
    out.rows = dumpGrid(grid);
    // Zero means the texts were written; otherwise lines stays empty and the status tells why.
    if (list.emitRailTexts() == 0)
        for (int i = 0; i < list.texts().count(); ++i) out.lines.emplace_back(list.texts().at(i));
    // A placement failure recorded earlier is kept, and the status after writing counts only when
    // there was none.
    if (!out.status) out.status = list.status();
    return out;
}

TEST(Reduction, NetworksMergeIntoOneRung)
{
    // Each string in rows is one grid row from the left: 2 is a contact, 3 a negated one, 6 a
    // link, 12 a coil, 0 an empty cell, and a bar joins the cell to the row below. In "or after a
    // series", a and b fill columns 0 and 1 while c sits under a with a link beside it, so both
    // paths meet at the bar after b.
    struct Case {
        const char* name;
        std::vector<Conn> conns;
        std::vector<std::string> lines;
        std::vector<std::string> rows;
    } cases[] = {
        {"series",
         {{0, 1, 2, "a"}, {1, 2, 3, "b"}, {2, 0, 12, "q"}},
         {"LD   a", "ANDN   b", "ST   q"},
         {"2 3 6 6 6 6 6 6 6 6 12"}},
        {"or after a series",
         {{0, 1, 2, "a"}, {1, 2, 2, "b"}, {0, 2, 2, "c"}, {2, 0, 12, "q"}},
         {"LD   a", "AND   b", "OR   c", "ST   q"},
         {"2 2| 6 6 6 6 6 6 6 6 12", "2 6 0 0 0 0 0 0 0 0 0"}},
        {"or inside an AND(",
         {{0, 1, 2, "a"}, {1, 2, 2, "b"}, {1, 2, 2, "c"}, {2, 0, 12, "q"}},
         {"LD   a", "AND(   b", "OR   c", ")", "ST   q"},
         {"2| 2| 6 6 6 6 6 6 6 6 12", "0 2 0 0 0 0 0 0 0 0 0"}},
        {"OR( group",
         {{0, 1, 2, "a"}, {0, 2, 2, "b"}, {2, 1, 2, "c"}, {1, 0, 12, "q"}},
         {"LD   a", "OR(   b", "AND   c", ")", "ST   q"},
         {"2 6| 6 6 6 6 6 6 6 6 12", "2 2 0 0 0 0 0 0 0 0 0"}},
        {"MPS fan with conditions",
         {{0, 1, 2, "a"}, {1, 2, 2, "b"}, {2, 0, 12, "q1"}, {1, 3, 2, "c"}, {3, 0, 12, "q2"}},
         {"LD   a", "MPS", "AND   b", "ST   q1", "MPP", "AND   c", "ST   q2"},
         {"2| 2 6 6 6 6 6 6 6 6 12", "0 2 6 6 6 6 6 6 6 6 12"}},
        {"coils one after another",
         {{0, 1, 2, "a"}, {1, 0, 12, "q1"}, {1, 0, 14, "q2"}},
         {"LD   a", "ST   q1", "R     q2"},
         {"2| 6 6 6 6 6 6 6 6 6 12", "0 6 6 6 6 6 6 6 6 6 14"}},
        {"a sequence going on after an output",
         {{0, 1, 2, "a"}, {1, 0, 12, "q"}, {1, 2, 2, "b"}, {2, 0, 12, "r"}},
         {"LD   a", "ST   q", "AND   b", "ST   r"},
         {"2| 6 6 6 6 6 6 6 6 6 12", "0 2 6 6 6 6 6 6 6 6 12"}},
        {"jump on the rail", {{0, 0, 16, "%L1"}}, {"JMP    %L1"}, {"6 6 6 6 6 6 6 6 6 6 16"}},
    };
    // The expectations are not fatal and carry the case name, so one bad network does not hide the
    // others.
    for (const Case& c : cases) {
        Reduced r = reduceAll(c.conns);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.rows, c.rows) << c.name;
    }
}

TEST(Reduction, NetworksThatAreNotOneRungSayWhy)
{
    // Only the status is compared, as these networks give no lines. In "two rungs" the paths share
    // nothing but the rail; in "a dangling contact" nothing leaves junction 2, so b leads nowhere.
    struct Case {
        const char* name;
        std::vector<Conn> conns;
        int status;
    } cases[] = {
        {"two rungs", {{0, 1, 2, "a"}, {1, 0, 12, "q"}, {0, 2, 2, "b"}, {2, 0, 12, "r"}}, vqReverser::kNotUnique},
        // b and c run 1 -> 2 -> 1: junction 1 is met again on the path.
        {"current flowing back",
         {{0, 1, 2, "a"}, {1, 2, 2, "b"}, {2, 1, 2, "c"}, {1, 0, 12, "q"}},
         vqReverser::kShortOrReverse},
        {"a dangling contact", {{0, 1, 2, "a"}, {1, 2, 2, "b"}, {1, 0, 12, "q"}}, vqReverser::kInvalidLogic},
        {"constant 1 in parallel", {{0, 1, 45, ""}, {0, 1, 2, "a"}, {1, 0, 12, "q"}}, vqReverser::kShort},
        {"xor in parallel", {{0, 1, 2, "a"}, {1, 2, 2, "b"}, {1, 2, 32, "c"}, {2, 0, 12, "q"}}, vqReverser::kXorPlaced},
        {"two branches with outputs joining",
         {{0, 1, 2, "a"},
          {1, 2, 2, "b"},
          {2, 0, 12, "q"},
          {2, 3, 2, "c"},
          {1, 4, 2, "d"},
          {4, 0, 12, "r"},
          {4, 3, 2, "e"},
          {3, 0, 12, "s"}},
         vqReverser::kShortOrReverse},
        {"a conditioned MCR", {{0, 1, 2, "a"}, {1, 0, 36, ""}}, vqReverser::kMcrConditioned},
    };
    for (const Case& c : cases) EXPECT_EQ(reduceAll(c.conns).status, c.status) << c.name;
}

TEST(Reduction, MoreInputsThanAJunctionHoldsSaysTheRungIsTooBig)
{
    std::vector<Conn> conns{{0, 1, 2, "a"}};
    // With the contact a already entering junction 1, these bring its inputs to kCapacity + 1, one
    // more than it holds.
    for (int i = 0; i < IList::kCapacity; ++i) conns.push_back({0, 1, 2, "b"});
    conns.push_back({1, 0, 12, "q"});
    EXPECT_EQ(reduceAll(conns).status, vqReverser::kTooBig);
}

TEST(Reduction, ALongChainOfParallelPairsReducesPairByPair)
{
    std::vector<Conn> conns;
    // Pair j joins junction j to j + 1, so the fourteen pairs form a chain from the rail to
    // junction 14, where the coil hangs.
    for (int j = 0; j < 14; ++j) {
        conns.push_back({j, j + 1, 2, "a"});
        conns.push_back({j, j + 1, 2, "b"});
    }
    conns.push_back({14, 0, 12, "q"});
    Reduced r = reduceAll(conns);
    // Wider than the grid, which is not reduction's concern.
    EXPECT_EQ(r.status, 0);
    // The first pair writes two lines, LD and OR. Each of the other 13 writes three, AND(, OR and
    // the closing bracket, and the coil adds one: 2 + 39 + 1 = 42. Index 2 therefore opens the
    // second pair and index 4 closes it.
    ASSERT_EQ(r.lines.size(), 2u + 3 * 13 + 1);
    EXPECT_EQ(r.lines[2], "AND(   a");
    EXPECT_EQ(r.lines[4], ")");
    EXPECT_EQ(r.lines.back(), "ST   q");
}

}  // namespace

namespace {

TEST(Reduction, AFansStartTakesInAMainRailBranchEndingWhereItsOwnEnds)
{
    vqMessageBoxRecorder boxes;
    NodeList list;
    list.resetSlot(5);  // the start of a fan's sub-network
    InstructionNode* own = list.makeNode(2, 1, 5, 6, "a");
    // Both elements end at junction 6 but start apart, one at the fan's start 5 and the other on
    // the rail, so they are parallel only if the fan's start may count the rail as its own.
    InstructionNode* main = list.makeNode(2, 1, 0, 6, "b");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(main, nullptr);
    // The return value of 1 reports a merge. The rail loses its output, and junction 5 keeps a
    // single parallel element that still ends at 6.
    ASSERT_EQ(list.junction(5)->mergeParallel(), 1);
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(list.junction(0)->numOutputs(), 0);
    ASSERT_EQ(list.junction(5)->numOutputs(), 1);
    InstructionNode* p = list.element(list.junction(5)->outputAt(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->typeCode(), kParallel);
    EXPECT_EQ(p->outJunction(), 6);
    // The main rail's own rule does not reach into a sub-network.
    EXPECT_EQ(list.junction(0)->mergeParallel(), 0);
}

}  // namespace
