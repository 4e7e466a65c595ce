// The conversion nodes: the bounded containers, the node list and its factory, the elements
// (what each measures, places and writes), function blocks with their pin networks, and the
// composites that series, parallel, conditions and output fans make.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqNodes.h"

namespace {

using namespace vqNodeType;

// Takes only the lines that are closed. Text still pending in the open entry is not included and
// has to be read with texts().current().
std::vector<std::string> linesOf(NodeList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.texts().count(); ++i) out.emplace_back(list.texts().at(i));
    return out;
}

// A node list that fills its own grid, and records the boxes its factory shows.
struct Nodes : ::testing::Test {
    // Nodes draw through the list, so the grid must be known before anything is placed.
    Nodes() { list.setGrid(&grid); }

    // Goes through the factory, which creates the element, gives it the next id and links it
    // between its two junctions. Junction 0 is the rail. The line number ends up in the drawn
    // cells, and the default is for tests that do not look at it.
    InstructionNode* make(int code, int from, int to, const char* text, int line = 7)
    {
        InstructionNode* e = list.makeNode(code, line, from, to, text);
        EXPECT_NE(e, nullptr) << code;
        return e;
    }
    template <class T> T* composite(int a, InstructionNode* childA, int b, InstructionNode* childB)
    {
        // The composite is appended before it is built because build enters its id into the
        // junctions where its children were linked. The first junction belongs to the first child
        // and the second to the second child; a missing child is passed as id 0.
        T* c = new T;
        EXPECT_NE(list.append(c), nullptr);
        c->build(a, childA ? childA->id : 0, b, childB ? childB->id : 0, list.sharedSet());
        return c;
    }
    // Places the rail's outputs as a conversion does.
    int layOut()
    {
        // A CellPair holds the row first and the column second, the reverse of the grid's (x, y).
        // The measure is at least 7 rows by 11 columns, and placing returns 0 or the status that
        // stopped or qualified it.
        CellPair e = list.measure();
        return list.placeAll(e, grid);
    }
    unsigned code(int x, int y) const { return grid.cell(x, y)->code; }
    // A link belongs to the upper of the two cells it joins and runs down from the right side of
    // that cell.
    bool down(int x, int y) const { return grid.cell(x, y)->down != 0; }
    // Every cell with a vertical link, as (x, y) pairs.
    std::set<std::pair<int, int>> downs() const
    {
        std::set<std::pair<int, int>> s;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x)
            for (int y = 0; y < vqLadderGrid::kRows; ++y)
                if (down(x, y)) s.insert({x, y});
        return s;
    }
    // Compares one row from column 0 on. Columns beyond the given codes must be empty, so a short
    // list also checks that nothing stands further right.
    void expectRow(int y, const std::vector<unsigned>& codes) const
    {
        for (int x = 0; x < vqLadderGrid::kColumns; ++x)
            EXPECT_EQ(code(x, y), x < int(codes.size()) ? codes[size_t(x)] : 0u) << "cell " << x << "," << y;
    }

    vqMessageBoxRecorder boxes;
    // The grid is declared before the list that points to it, so it is destroyed after the list.
    vqLadderGrid grid;
    NodeList list;
};

// ---- containers ----

TEST(ConversionContainers, IdListKeepsFifteenIdsAboveZero)
{
    IList l;
    EXPECT_EQ(l.find(3), -1);
    // Ids of zero and below are dropped without an error: 0 stands for no node, so callers can add
    // it without asking.
    EXPECT_EQ(l.add(0), 0);
    EXPECT_EQ(l.add(-4), 0);
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.add(5), 0);
    // An id already in the list is not entered again, and this still counts as success.
    EXPECT_EQ(l.add(5), 0);
    EXPECT_EQ(l.count(), 1);
    // With the second argument set the same id is entered once more.
    EXPECT_EQ(l.add(5, 1), 0);
    EXPECT_EQ(l.count(), 2);
    l.clear();
    for (int id = 1; id <= IList::kCapacity; ++id) ASSERT_EQ(l.add(id), 0);
    // A result of 1 is the only sign that the list is full. The sixteenth id is not stored and the
    // fifteen before it stay as they are.
    EXPECT_EQ(l.add(16), 1);
    EXPECT_EQ(l.count(), 15);
    EXPECT_EQ(l.find(16), -1);
    // The copy is taken before the removal and must not change with it; fan building relies on
    // such copies of a junction's outputs.
    IList copy = l;
    l.remove(1);
    EXPECT_EQ(l.count(), 14);
    // Removal closes the gap, so the ids from 2 to 15 now stand at 0 to 13, and reading past the
    // end gives 0.
    EXPECT_EQ(l.at(0), 2);
    EXPECT_EQ(l.at(13), 15);
    EXPECT_EQ(l.at(14), 0);
    EXPECT_EQ(copy.count(), 15);
    EXPECT_EQ(copy.at(0), 1);
    // Replacing keeps the position and returns it: with 1 removed, id 7 stands at index 5. An id
    // that is not there gives -1 and changes nothing.
    EXPECT_EQ(l.replace(7, 70), 5);
    EXPECT_EQ(l.at(5), 70);
    EXPECT_EQ(l.replace(99, 1), -1);
    l.remove(99);
    EXPECT_EQ(l.count(), 14);
}

// The stack starts with a sentinel in its first place, so a count of 1 means nothing has been
// pushed.
TEST(ConversionContainers, NodeStackRefusesItsHundredAndFirstEntryAndNeverPopsBelowEmpty)
{
    NodeStack s;
    EXPECT_EQ(s.count(), 1);
    EXPECT_TRUE(s.atBottom());
    // The sentinel takes one of the hundred places, which leaves room for 99 pushes. The next one
    // is refused and the top stays 99.
    for (int i = 1; i < NodeStack::kCapacity; ++i) ASSERT_TRUE(s.push(i));
    EXPECT_FALSE(s.push(1000));
    EXPECT_EQ(s.top(), 99);
    while (s.count() > 0) s.pop();
    // Popping an empty stack returns the sentinel and leaves the count at 0. After reset the
    // sentinel is back in place.
    EXPECT_EQ(s.pop(), NodeStack::kSentinel);
    EXPECT_EQ(s.count(), 0);
    s.reset();
    EXPECT_TRUE(s.atBottom());
}

// Text is appended to an open entry, and push closes it and opens the next. Only closed entries
// are counted.
TEST(ConversionContainers, TextStackWritesNothingPastItsLastEntry)
{
    TextStack t;
    EXPECT_TRUE(t.append("LD"));
    EXPECT_TRUE(t.append(vqString("   %I0.0")));
    EXPECT_STREQ(t.current(), "LD   %I0.0");
    EXPECT_TRUE(t.push());
    EXPECT_STREQ(t.at(0), "LD   %I0.0");
    EXPECT_TRUE(t.append("open"));
    // Clearing sets the count back to 0 and empties entry 0. An open entry further up keeps its
    // text, so code that wants a clean start in entry 0 must also know about clearCurrent.
    t.clear();
    EXPECT_EQ(t.count(), 0);
    EXPECT_STREQ(t.at(0), "");
    // The open entry was entry 1 and keeps its text.
    EXPECT_STREQ(t.at(1), "open");
    for (int i = 0; i < TextStack::kCapacity; ++i) ASSERT_TRUE(t.push());
    // Once all entries are closed there is no open one left. Push, both forms of append and
    // clearCurrent refuse, and reading the current entry or the one past the end gives an empty
    // text.
    EXPECT_FALSE(t.push());
    EXPECT_FALSE(t.append("x"));
    EXPECT_FALSE(t.append(vqString("x")));
    EXPECT_FALSE(t.clearCurrent());
    EXPECT_EQ(t.count(), TextStack::kCapacity);
    EXPECT_STREQ(t.current(), "");
    EXPECT_STREQ(t.at(TextStack::kCapacity), "");
}

// The limit applies to the whole entry and not to the piece appended. A text of maxLength()
// characters is refused by itself, and so is one two characters shorter behind the two of "LD".
TEST(ConversionContainers, TextStackRefusesALineLongerThanAStringHolds)
{
    TextStack t;
    std::string longText(size_t(vqString::maxLength()), 'A');
    EXPECT_FALSE(t.append(longText.c_str()));
    EXPECT_TRUE(t.append("LD"));
    std::string rest(size_t(vqString::maxLength() - 2), 'B');
    EXPECT_FALSE(t.append(rest.c_str()));
    // A refused append leaves the entry as it was, with no part of the text added.
    EXPECT_STREQ(t.current(), "LD");
}

TEST(ConversionContainers, ConnectionListHoldsNinetyThreeConnectionsOfACode)
{
    ConnectionList c;
    // Code 0 stands for no element, so such a connection is refused and not counted.
    EXPECT_EQ(c.add(0, 1, 0, 3, "%I0.0"), 1);
    EXPECT_EQ(c.count(), 0);
    for (int i = 0; i < ConnectionList::kCapacity; ++i) ASSERT_EQ(c.add(i % 5, i % 7, 2, i + 1, "%M0"), 0);
    EXPECT_EQ(c.add(0, 1, 2, 1, "%M1"), 1);
    EXPECT_EQ(c.count(), 93);
    c.clear();
    EXPECT_EQ(c.count(), 0);
    // Clearing also resets the entries themselves: the junction goes to -1 and code and text
    // become empty.
    EXPECT_EQ(c.at(0).from, -1);
    EXPECT_EQ(c.at(0).code, 0);
    EXPECT_STREQ(c.at(0).text, "");

    c.add(0, 3, 2, 1, "a");
    c.add(3, 4, 2, 2, "b");
    c.add(4, 3, 2, 3, "c");
    // Renames junction 3 to 1 from index 1 on, at either end of a connection. Of 0 to 3, 3 to 4
    // and 4 to 3 the first stays, and the others become 1 to 4 and 4 to 1.
    c.renameJunction(3, 1, 1);
    EXPECT_EQ(c.at(0).to, 3);  // before the first index: unchanged
    EXPECT_EQ(c.at(1).from, 1);
    EXPECT_EQ(c.at(2).to, 1);
    EXPECT_EQ(c.at(2).from, 4);
    EXPECT_STREQ(c.at(1).text, "b");
}

// The stack holds the eight levels that MPS can open. Reading or popping an empty one fails and
// leaves the caller's variable untouched, so its old value must not be taken for a junction.
TEST(ConversionContainers, MpsStackReadsAndPopsOnlyWhatWasPushed)
{
    JunctionStack s;
    int j = 42;
    EXPECT_FALSE(s.top(j));  // MRD on an empty stack
    EXPECT_FALSE(s.pop(j));  // MPP on an empty stack
    EXPECT_EQ(j, 42);
    for (int i = 1; i <= JunctionStack::kCapacity; ++i) ASSERT_TRUE(s.push(i));
    EXPECT_FALSE(s.push(9));
    // Reading the top leaves the level in place, as MRD needs; only pop takes it off.
    EXPECT_TRUE(s.top(j));
    EXPECT_EQ(j, 8);
    EXPECT_EQ(s.depth(), 8);
    EXPECT_TRUE(s.pop(j));
    EXPECT_EQ(j, 8);
    EXPECT_EQ(s.depth(), 7);
}

// A constant that conducts is a wire (45) when it loads and a short (31) when it is combined; one
// that never conducts is an open contact (30) in both. Modifier 1 inverts the value, so LDN 0
// gives 45. Modifier 16 changes nothing, as 17 with "1" shows: it gives 30 just like 1.
TEST(ConversionContainers, ConstantOperandsAreDrawnWithTheLogicTheyHave)
{
    struct Case {
        bool load;
        int modifier;
        const char* operand;
        int code;
    } cases[] = {
        {true, 0, "1", 45},     {true, 0, "0", 30},    {false, 0, "1", 31},    {false, 0, "0", 30},
        {false, 1, "1", 30},  // ANDN 1 never conducts
        {false, 1, "0", 31},  // ORN 0 always conducts
        {true, 1, "0", 45},     {true, 1, "1", 30},    {false, 0, "16#0", 30}, {false, 0, "16#1", 31},
        {true, 0, "16#0", 30},  {false, 0, "#0", 30},  {false, 0, "2#0", 30},  {false, 0, "2#1", 31},
        {false, 1, "16#1", 30}, {false, 16, "1", 31},  {false, 17, "1", 30},   {false, 0, "10", 31},
        {false, 0, "%I0.1", 0}, {false, 0, "1X", 0},   {false, 0, "", 0},      {false, 0, "16#", 0},
        {false, 0, "16#G", 0},  {false, 0, "2#12", 0}, {false, 2, "1", 0},  // an edge stays an edge
        {false, 3, "0", 0},     {false, 4, "1", 0},    {false, 0, "-1", 31},
    };
    // Any number other than zero conducts, in each of the accepted bases. Text that is not a
    // complete number, such as "16#" or "2#12", gives 0 and is left to be drawn as an ordinary
    // operand.
    for (const Case& c : cases)
        EXPECT_EQ(vqReverser::constantGraphic(c.load, c.modifier, c.operand), c.code)
            << (c.load ? "LD" : "AND") << " modifier " << c.modifier << " " << c.operand;
    EXPECT_EQ(vqReverser::constantGraphic(false, 0, nullptr), 0);
}

TEST(ConversionContainers, EveryStatusNamesAMessageWithAText)
{
    // The message file has one message per line, its number and its text separated by a tab.
    std::ifstream in(std::string(MZ_SOURCE_DATA_DIR) + "/messages.txt");
    ASSERT_TRUE(in.good());
    std::set<long> ids;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A number counts only if some text follows the tab, so a status whose message is empty
        // fails the test as well.
        size_t tab = line.find('\t');
        if (tab != std::string::npos && tab + 1 < line.size()) ids.insert(std::stol(line.substr(0, tab)));
    }
    for (int s = 0; s <= 13; ++s) EXPECT_TRUE(ids.count(vqReverser::messageOf(s))) << "status " << s;
    EXPECT_EQ(vqReverser::messageOf(vqReverser::kTooBig), 5314);
    EXPECT_EQ(vqReverser::messageOf(vqReverser::kStackError), 6008);
    // A status without an entry of its own falls back to a general message instead of failing.
    EXPECT_EQ(vqReverser::messageOf(99), 5328);
}

// ---- node list ----

TEST_F(Nodes, AFreshListHoldsTheRailAndNinetyNineJunctions)
{
    // Slot 0 is the rail, 1 to 99 are junctions whose id equals their slot, 100 stays empty, and
    // elements start at 101. Indexes outside the list give null, so an id can be looked up without
    // testing its range first.
    ASSERT_NE(list.at(0), nullptr);
    EXPECT_EQ(list.at(0)->typeCode(), kRail);
    EXPECT_EQ(list.at(0)->id, 0);
    for (int i = 1; i <= 99; ++i) {
        ASSERT_NE(list.at(i), nullptr) << i;
        ASSERT_EQ(list.at(i)->typeCode(), kJunction);
        ASSERT_EQ(list.at(i)->id, i);
    }
    EXPECT_EQ(list.at(100), nullptr);
    EXPECT_EQ(list.at(101), nullptr);
    EXPECT_EQ(list.at(300), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.nextFree(), 101);
    // Junction 1 counts as in use from the start, so newJunction never hands it out.
    EXPECT_EQ(list.highestJunction(), 1);
    EXPECT_EQ(list.status(), 0);
}

TEST_F(Nodes, ConnectLinksTheElementBetweenItsJunctions)
{
    // Trailing blanks, tabs and line ends are cut off the operand, and the line number goes into
    // cellInfo. Connecting enters the element's id at both ends: in the outputs of junction 0 and
    // in the inputs of junction 3.
    InstructionNode* e = make(2, 0, 3, "%I0.0  \t\n", 12);
    EXPECT_EQ(e->id, 101);
    EXPECT_EQ(e->typeCode(), kContact);
    EXPECT_STREQ(e->text, "%I0.0");
    EXPECT_EQ(e->cellInfo, 12);
    EXPECT_EQ(e->inJunction(), 0);
    EXPECT_EQ(e->outJunction(), 3);
    EXPECT_EQ(e->junctionPair, CellPair(0, 3));
    EXPECT_EQ(list.junction(0)->outputs.find(101), 0);
    EXPECT_EQ(list.junction(3)->inputs.find(101), 0);
    EXPECT_EQ(list.highestJunction(), 3);
    // The rail never counts as a linked junction.
    EXPECT_EQ(list.countLinkedJunctions(), 1);
    // Junction 3 is still linked, so the rung is not reduced to the rail. Writing it returns 1 and
    // produces no line.
    EXPECT_EQ(list.emitRailTexts(), 1);
    EXPECT_EQ(list.texts().count(), 0);
}

// One list serves many conversions. After reset the elements are gone, the links of rail and
// junctions are cleared and the ids start at 101 again.
TEST_F(Nodes, ResetStartsTheNextConversionFromFreshJunctionsAndSlots)
{
    list.reset();
    EXPECT_EQ(list.nextFree(), 101);
    InstructionNode* a = make(2, 0, 1, "a");
    make(12, 1, 0, "b");
    const int j = list.newJunction();
    // The slot of a new junction is changed before the reset; afterwards it has to hold an
    // ordinary junction again.
    list.resetSlot(j);
    list.setStatus(vqReverser::kShort);
    list.growExtent(8, 12);
    list.reset();
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(list.nextFree(), 101);
    EXPECT_EQ(list.highestJunction(), 1);
    EXPECT_EQ(list.at(101), nullptr);
    EXPECT_EQ(list.junction(1)->hasLinks(), 0);
    EXPECT_EQ(list.junction(0)->outputs.count(), 0);
    EXPECT_EQ(list.at(j)->typeCode(), kJunction);
    EXPECT_EQ(list.countLinkedJunctions(), 0);
    a = make(3, 0, 1, "c");
    EXPECT_EQ(a->id, 101);
    // A status left by a conversion that made no node is not carried into the next.
    list.reset();
    list.setStatus(vqReverser::kNotUnique);
    list.reset();
    EXPECT_EQ(list.status(), 0);
}

// When the last slot is taken, append returns null and sets the status, and the position of the
// next free slot stays at the end.
TEST_F(Nodes, AFullListRefusesTheNodeAndSaysTheRungIsTooBig)
{
    for (int i = NodeList::kFirstElement; i < NodeList::kSlots; ++i) ASSERT_NE(list.append(new ContactNode), nullptr);
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(list.append(new CoilNode), nullptr);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    EXPECT_EQ(list.nextFree(), NodeList::kSlots);
    // The status is cleared so that the refusal by makeNode is seen by itself and not carried over
    // from append.
    list.setStatus(0);
    EXPECT_EQ(list.makeNode(2, 1, 0, 1, "x"), nullptr);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    // The refusal comes before connecting, so no junction refers to a node that was never made.
    EXPECT_EQ(list.junction(0)->outputs.count(), 0);
}

TEST_F(Nodes, JunctionsAndIdsBeyondTheirBoundsAreRefused)
{
    // A sixteenth element leaving one junction.
    for (int i = 0; i < IList::kCapacity; ++i) make(2, 1, 2, "x");
    // Fifteen elements are still within what the id list of a junction can hold; the next one sets
    // the status and does not appear among the outputs.
    EXPECT_EQ(list.status(), 0);
    make(2, 1, 2, "y");
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    EXPECT_EQ(list.junction(1)->numOutputs(), 15);

    list.reset();
    // Junctions end at 99. The element itself is made, but neither end is linked: a connection
    // with one bad end must not leave the other end behind.
    InstructionNode* e = make(2, 0, 100, "far");
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    EXPECT_EQ(list.junction(0)->outputs.count(), 0);
    EXPECT_EQ(e->outJunction(), 0);
    list.setStatus(0);
    list.connect(-1, e->id, 2);
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);

    list.reset();
    while (list.highestJunction() < NodeList::kLastJunction) ASSERT_GT(list.newJunction(), 0);
    EXPECT_EQ(list.status(), 0);
    // Without a free junction newJunction returns -1, which later calls have to reject as an id.
    EXPECT_EQ(list.newJunction(), -1);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);

    list.setStatus(0);
    // 150 is an element slot, and only junction slots can be reset.
    list.resetSlot(150);
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);
}

TEST_F(Nodes, TheEmitAndPlaceStacksAreBounded)
{
    // The sentinel takes the first place of the stack, so 99 pushes fit. One more sets the status,
    // since pushEmit and pushPlace return nothing to test.
    for (int i = 1; i < NodeStack::kCapacity; ++i) list.pushEmit(101);
    EXPECT_EQ(list.status(), 0);
    list.pushEmit(101);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    list.setStatus(0);
    for (int i = 1; i < NodeStack::kCapacity; ++i) list.pushPlace(1);
    EXPECT_EQ(list.status(), 0);
    list.pushPlace(1);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
}

// A code that the factory does not know raises message 6003, exactly one box for each call, and
// returns null. No id is used up and nothing is linked.
TEST_F(Nodes, ACodeWithoutAnElementShowsItsMessageAndMakesNoNode)
{
    for (int code : {0, 1, 6, 7, 9, 11, 20, 29, 43, 44, 46, 49, 139, 148, 169, 172, 179, 181, 255}) {
        boxes.clear();
        EXPECT_EQ(list.makeNode(code, 1, 0, 1, "x"), nullptr) << code;
        ASSERT_EQ(boxes.asked().size(), 1u) << code;
        EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{6003}) << code;
    }
    EXPECT_EQ(list.nextFree(), 101);
    EXPECT_EQ(list.junction(0)->outputs.count(), 0);
}

// The current list is one shared pointer. When the list it names is destroyed it becomes null and
// does not fall back to the list that was current before.
TEST_F(Nodes, TheCurrentListIsTheOneMadeCurrentAndNeverOneThatIsGone)
{
    list.makeCurrent();
    EXPECT_EQ(NodeList::current(), &list);
    {
        NodeList other;
        other.makeCurrent();
        EXPECT_EQ(NodeList::current(), &other);
    }
    EXPECT_EQ(NodeList::current(), nullptr);
}

TEST_F(Nodes, NodesOfOneListWriteIntoThatList)
{
    // Another list is current while the node writes. Text and status must go to the list that owns
    // the node, so emitText may not reach for the current one.
    NodeList other;
    other.makeCurrent();
    InstructionNode* x = make(32, 0, 1, "%I0.1");
    // The pending "OR" is the wrong place for an exclusive-or contact, which sets the status. The
    // contact replaces the pending mnemonic by its own.
    list.write("OR");
    x->emitText(1);
    EXPECT_EQ(list.status(), vqReverser::kXorPlaced);
    EXPECT_EQ(other.status(), 0);
    EXPECT_EQ(other.texts().count(), 0);
    EXPECT_EQ(linesOf(list), std::vector<std::string>{"XOR   %I0.1"});
}

// ---- elements ----

TEST_F(Nodes, EachElementMeasuresPlacesAndWritesItsLine)
{
    // One row per code with what the element has to be, to occupy and to write. Mode 0 and mode 1
    // differ only for the jump and the end, which take a C when they depend on a condition.
    struct Case {
        int code;
        int type;
        int cols;     // one row high, all of them
        int placed;   // grid code written, 0 for none
        int outputs;  // outputCount, also isOutput
        const char* mode0;
        const char* mode1;
    } cases[] = {
        {2, kContact, 1, 2, 0, "   %M5", "   %M5"},
        {3, kNegatedContact, 1, 3, 0, "N   %M5", "N   %M5"},
        {4, kRisingContact, 1, 4, 0, "R   %M5", "R   %M5"},
        {5, kFallingContact, 1, 5, 0, "F   %M5", "F   %M5"},
        {17, kCompareContact, 2, 17, 0, "  [ %M5 ]", "  [ %M5 ]"},
        {30, kOpen, 1, 30, 0, "   0", "   0"},
        {31, kShort, 1, 31, 0, "   1", "   1"},
        {45, kWire, 1, 6, 0, "   1", "   1"},
        {32, kXorContact, 1, 32, 0, "XOR   %M5", "XOR   %M5"},
        {37, kXornContact, 1, 37, 0, "XORN  %M5", "XORN  %M5"},
        {38, kXorfContact, 1, 38, 0, "XORF  %M5", "XORF  %M5"},
        {39, kXorrContact, 1, 39, 0, "XORR  %M5", "XORR  %M5"},
        {171, kBlockOutput, 1, 0, 0, "   %M5", "   %M5"},
        {12, kCoil, 1, 12, 1, "ST   %M5", "ST   %M5"},
        {13, kNegatedCoil, 1, 13, 1, "STN   %M5", "STN   %M5"},
        {14, kResetCoil, 1, 14, 1, "R     %M5", "R     %M5"},
        {15, kSetCoil, 1, 15, 1, "S     %M5", "S     %M5"},
        {42, kStxCoil, 1, 42, 1, "STX   %M5", "STX   %M5"},
        {10, kOperateBlock, 4, 10, 1, "[ %M5 ]", "[ %M5 ]"},
        {16, kJump, 1, 16, 1, "JMP    %M5", "JMPC   %M5"},
        {34, kEnd, 1, 34, 1, "END", "ENDC"},
        {33, kReturn, 1, 33, 1, "RET", "RET"},
        {35, kMcs, 1, 35, 1, "MCS", "MCS"},
        {36, kMcr, 1, 36, 1, "MCR", "MCR"},
        {40, kStepJump, 1, 40, 1, "#%M5", "#%M5"},
        {41, kStepDeactivate, 1, 41, 1, "#D%M5", "#D%M5"},
        {180, kSubroutineCall, 1, 180, 1, "%M5", "%M5"},
        {170, kBlockInput, 1, 0, 1, "%M5", "%M5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // One list serves all cases, so the nodes, the written lines and the drawing of the case
        // before have to be cleared separately.
        list.reset();
        list.texts().clear();
        grid.clear();
        InstructionNode* e = make(c.code, 1, 2, "%M5", 9);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->typeCode(), c.type);
        EXPECT_EQ(e->size(), CellPair(1, c.cols));
        EXPECT_EQ(e->inputSize(), CellPair(1, c.cols));
        EXPECT_EQ(e->outputCount(), c.outputs);
        EXPECT_EQ(e->isOutput(), c.outputs);
        EXPECT_EQ(e->outputSize(), c.outputs ? e->size() : CellPair(0, 0));
        EXPECT_EQ(e->flags, c.type == kBlockOutput ? kBlockOutputFlag : 0u);
        // An element that draws nothing is still mapped to its own code; the wire is the one whose
        // drawn code, 6, is not the code it was made with.
        EXPECT_EQ(gridCodeOf(c.type), c.placed ? c.placed : c.code);

        // Row 3, column 4. The element hangs on junction 1 and not on the rail, so it keeps this
        // column and hands the position back unchanged.
        CellPair at(3, 4);
        e->place(at, CellPair(7, 11));
        EXPECT_EQ(at, CellPair(3, 4));
        EXPECT_EQ(e->position(), CellPair(3, 4));
        if (c.placed) {
            // Each covered cell gets the same code, line number and text, and the cell behind the
            // element stays empty.
            for (int x = 4; x < 4 + c.cols; ++x) {
                EXPECT_EQ(code(x, 3), unsigned(c.placed)) << x;
                EXPECT_EQ(grid.cell(x, 3)->info, 9u);
                EXPECT_STREQ(grid.cell(x, 3)->label, "%M5");
            }
            EXPECT_EQ(code(4 + c.cols, 3), 0u);
        } else {
            EXPECT_EQ(grid.empty(), 1);
        }

        // Each call closes a line of its own, so the two modes can be read one after the other.
        e->emitText(0);
        e->emitText(1);
        EXPECT_EQ(linesOf(list), (std::vector<std::string>{c.mode0, c.mode1}));
        EXPECT_EQ(list.status(), 0);
    }
}

// A contact or comparison that starts at the rail is moved to column 0 whatever column it is
// given. The position is passed by reference and changed too, so the caller goes on from where the
// element really stands. The row is not touched.
TEST_F(Nodes, AnElementOnTheLeftRailStandsInColumnZero)
{
    struct Case {
        int code, from;
        CellPair expected;
    } cases[] = {
        {2, 0, {2, 0}},    // a contact from the rail
        {2, 1, {2, 5}},    // a contact from a junction keeps its column
        {17, 0, {2, 0}},   // so does a compare block from the rail
        {12, 0, {2, 5}},   // a coil keeps the position it is given
        {171, 0, {2, 5}},  // a block's output connection too
        {170, 0, {2, 5}},
    };
    for (const Case& c : cases) {
        list.reset();
        InstructionNode* e = make(c.code, c.from, 3, "%I1.0");
        CellPair at(2, 5);
        e->place(at, CellPair(7, 11));
        EXPECT_EQ(e->position(), c.expected) << c.code << " from " << c.from;
        EXPECT_EQ(at, c.expected) << c.code << " from " << c.from;
    }
}

// These contacts look at the mnemonic pending in the open line. A constant must not follow an
// opened bracket and an exclusive-or contact must not follow an OR or a bracket. The status is
// set, but the line is written all the same.
TEST_F(Nodes, OpenShortAndXorContactsRefuseTheirWrongPlacesButStillWrite)
{
    struct Case {
        int code;
        const char* mnemonic;
        int status;
        const char* line;
    } cases[] = {
        {30, "LD", 0, "LD   0"},
        {30, "AND(", vqReverser::kOpenShortPlaced, "AND(   0"},
        {31, "OR(", vqReverser::kOpenShortPlaced, "OR(   1"},
        {31, "(", 0, "(   1"},  // only a "(" after the first character counts
        {45, "AND(", 0, "AND(   1"},
        {32, "LD", 0, "XOR   %M1"},
        {32, "AND", 0, "XOR   %M1"},
        {37, "OR", vqReverser::kXorPlaced, "XORN  %M1"},
        {38, "AND(", vqReverser::kXorPlaced, "XORF  %M1"},
        {39, "OR(", vqReverser::kXorPlaced, "XORR  %M1"},
    };
    for (const Case& c : cases) {
        list.reset();
        list.texts().clear();
        // Clearing the texts leaves an open entry alone, so its pending mnemonic is removed by
        // itself before the next case.
        list.texts().clearCurrent();
        InstructionNode* e = make(c.code, 1, 2, "%M1");
        list.write(c.mnemonic);
        e->emitText(1);
        EXPECT_EQ(list.status(), c.status) << c.code << " after " << c.mnemonic;
        EXPECT_EQ(linesOf(list), std::vector<std::string>{c.line}) << c.code << " after " << c.mnemonic;
    }
}

TEST_F(Nodes, AnOutputWrittenInsideABracketIsInvalidLogic)
{
    InstructionNode* coil = make(12, 1, 0, "%Q0.0");
    // Sets the bracket depth as if the coil were written between "AND(" and ")". An output there
    // sets the status, whereas a contact at the same depth is accepted.
    list.setNesting(1);
    coil->emitText(1);
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);
    EXPECT_EQ(linesOf(list), std::vector<std::string>{"ST   %Q0.0"});
    list.reset();
    InstructionNode* contact = make(2, 1, 2, "%I0.0");
    list.setNesting(1);
    contact->emitText(1);
    EXPECT_EQ(list.status(), 0);
}

TEST_F(Nodes, AnElementWritingPastTheLastLineSaysTheRungIsTooBig)
{
    InstructionNode* e = make(2, 1, 2, "%I0.0");
    // Writes 99 lines of a hundred; the one after them is the last that fits.
    for (int i = 0; i < TextStack::kCapacity - 1; ++i) {
        list.write("LD");
        e->emitText(1);
    }
    EXPECT_EQ(list.status(), 0);
    e->emitText(1);  // the hundredth line
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(list.texts().count(), TextStack::kCapacity);
    // No entry is open any more, so the coil sets the status, and neither the count nor the last
    // line changes. That line has no mnemonic because none was written before it.
    make(12, 2, 0, "%Q0.0")->emitText(1);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    EXPECT_EQ(list.texts().count(), TextStack::kCapacity);
    EXPECT_STREQ(list.texts().at(99), "   %I0.0");
}

// The search returns the id of the matching element or 0. Text and type must both agree, and
// neither a beginning nor a trailing blank is accepted.
TEST_F(Nodes, FindByTextMatchesTheWholeTextAndTheType)
{
    InstructionNode* in = make(170, 1, 0, "IN");
    EXPECT_EQ(in->findByText("IN", kBlockInput), in->id);
    EXPECT_EQ(in->findByText("IN", kCoil), 0);
    EXPECT_EQ(in->findByText("I", kBlockInput), 0);
    EXPECT_EQ(in->findByText("IN ", kBlockInput), 0);
    InstructionNode* a = make(2, 0, 1, "%I0.0");
    CompositeNode* c = composite<ConditionOutputNode>(0, a, 1, in);
    // A composite passes the search on to its children, and a junction to the elements that leave
    // it. The rail therefore finds a pin that lies inside a composite.
    EXPECT_EQ(c->findByText("IN", kBlockInput), in->id);
    EXPECT_EQ(c->findByText("%I0.0", kContact), a->id);
    EXPECT_EQ(c->findByText("%I0.0", kBlockInput), 0);
    EXPECT_EQ(list.junction(0)->findByText("IN", kBlockInput), in->id);
}

TEST_F(Nodes, AJunctionMeasuresItsOutputsAndIsNeverPlaced)
{
    make(2, 1, 2, "a");
    make(10, 1, 3, "b");
    make(17, 1, 4, "c");
    // The outputs of a junction are stacked: the rows add up to 3 and the width is that of the
    // widest, the four columns of the operate block.
    EXPECT_EQ(list.junction(1)->size(), CellPair(3, 4));
    EXPECT_EQ(list.junction(1)->inputSize(), CellPair(3, 4));
    CellPair at(0, 0);
    list.junction(1)->place(at, CellPair(7, 11));
    // A junction has no drawing of its own. Being asked to place one means that the reduction is
    // incomplete.
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);
}

TEST_F(Nodes, AJumpOnTheRailStandsAgainstTheRightEdgeWithALinkToIt)
{
    // Both ends are the rail, so the jump has no condition. It is placed in the last column with
    // links filling the ten columns before it.
    make(16, 0, 0, "%L3", 4);
    EXPECT_EQ(list.measure(), CellPair(7, 11));
    EXPECT_EQ(layOut(), 0);
    expectRow(0, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 16});
    EXPECT_EQ(grid.cell(10, 0)->info, 4u);
    EXPECT_STREQ(grid.cell(10, 0)->label, "%L3");
    // Whatever is pushed while placing or writing has to be taken off again, so each stack must be
    // back at its sentinel.
    EXPECT_TRUE(list.places().atBottom());
    EXPECT_EQ(list.emitRailTexts(), 0);
    // Without a condition the rail writes the jump in mode 0, hence JMP and not JMPC.
    EXPECT_EQ(linesOf(list), std::vector<std::string>{"JMP    %L3"});
    EXPECT_TRUE(list.emits().atBottom());
}

TEST_F(Nodes, PlacingClearsTheLinesAndTheMeasureIsAtLeastTheGrid)
{
    list.write("left over");
    list.closeLine();
    // A leftover entry as an aborted conversion could leave it; placing has to clear the place
    // stack and the old lines before it starts.
    list.pushPlace(3);
    EXPECT_EQ(layOut(), 0);
    EXPECT_EQ(list.texts().count(), 0);
    EXPECT_TRUE(list.places().atBottom());
    EXPECT_EQ(list.extent(), CellPair(7, 11));
    // Rows and columns grow independently and never shrink: 3 rows are below the 7 already there,
    // 12 columns are above 11.
    list.growExtent(3, 12);
    EXPECT_EQ(list.extent(), CellPair(7, 12));
}

// ---- composites ----

TEST_F(Nodes, ASeriesOfContactsAfterTheRailIsOneLoadAndItsAnds)
{
    // Three elements in a chain are reduced by hand, two at a time. The series takes over the
    // outer ends of its children, junction 1 between them loses its links, and the rail and
    // junction 2 now refer to the series.
    InstructionNode* a = make(2, 0, 1, "%I0.0");
    InstructionNode* b = make(3, 1, 2, "%I0.1");
    InstructionNode* q = make(12, 2, 0, "%Q0.0");
    CompositeNode* s = composite<SeriesNode>(0, a, 1, b);
    EXPECT_EQ(s->inJunction(), 0);
    EXPECT_EQ(s->outJunction(), 2);
    EXPECT_EQ(list.junction(1)->hasLinks(), 0);
    EXPECT_EQ(list.junction(0)->outputs.at(0), s->id);
    EXPECT_EQ(list.junction(2)->inputs.at(0), s->id);
    // A child taken into a composite no longer has ends of its own; from here on it is reached
    // through the composite.
    EXPECT_EQ(a->inJunction(), 0);
    EXPECT_EQ(a->outJunction(), 0);
    // The coil ends at the rail, so with it the last junction is used up. No linked junctions left
    // means that the rung is completely reduced.
    CompositeNode* co = composite<ConditionOutputNode>(0, s, 2, q);
    EXPECT_EQ(co->outJunction(), 0);
    EXPECT_EQ(co->outputCount(), 1);
    EXPECT_EQ(list.countLinkedJunctions(), 0);
    EXPECT_EQ(co->size(), CellPair(1, 3));

    EXPECT_EQ(layOut(), 0);
    // The measured width is three columns, but the coil is moved to the last column and the space
    // before it is filled with links.
    expectRow(0, {2, 3, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    EXPECT_TRUE(downs().empty());
    EXPECT_EQ(list.emitRailTexts(), 0);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"LD   %I0.0", "ANDN   %I0.1", "ST   %Q0.0"}));
}

// Mode 0 starts a rung and writes LD, mode 1 continues the mnemonic that is already pending, and
// mode 2 writes AND. The second child is an AND in all three.
TEST_F(Nodes, ASeriesWritesItsFirstChildByTheModeItIsGiven)
{
    struct Case {
        int mode;
        const char* mnemonic;
        std::vector<std::string> lines;
    } cases[] = {
        {0, "", {"LD   a", "AND   b"}},
        {1, "OR", {"OR   a", "AND   b"}},
        {2, "", {"AND   a", "AND   b"}},
    };
    for (const Case& c : cases) {
        list.reset();
        list.texts().clear();
        // The open entry is emptied as well, so that the mnemonic written below is all that the
        // first child finds there.
        list.texts().clearCurrent();
        InstructionNode* a = make(2, 1, 2, "a");
        InstructionNode* b = make(2, 2, 3, "b");
        CompositeNode* s = composite<SeriesNode>(0, a, 2, b);
        list.write(c.mnemonic);
        s->emitText(c.mode);
        EXPECT_EQ(linesOf(list), c.lines) << "mode " << c.mode;
    }
}

TEST_F(Nodes, AParallelIsAnOrFromARungStartAndABracketInSeries)
{
    // a, then b or c, then the coil d.
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* b = make(2, 1, 2, "b");
    InstructionNode* c = make(2, 1, 2, "c");
    InstructionNode* d = make(12, 2, 0, "d");
    // Both branches leave junction 1 and enter junction 2. The parallel replaces the two ids by
    // its own at either end, and only then is junction 1 simple enough for a series.
    CompositeNode* p = composite<ParallelNode>(1, b, 2, c);
    EXPECT_EQ(list.junction(1)->outputs.count(), 1);
    EXPECT_EQ(list.junction(2)->inputs.count(), 1);
    CompositeNode* s = composite<SeriesNode>(0, a, 1, p);
    composite<ConditionOutputNode>(0, s, 2, d);
    EXPECT_EQ(list.countLinkedJunctions(), 0);
    EXPECT_EQ(list.emitRailTexts(), 0);
    // Behind another contact the branches need a bracket, or the OR would also apply to a. The
    // bracket is closed again, so the depth returns to 0.
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"LD   a", "AND(   b", "OR   c", ")", "ST   d"}));
    EXPECT_EQ(list.nesting(), 0);

    // The branches start in column 1 together, so they are joined on both sides.
    EXPECT_EQ(layOut(), 0);
    expectRow(0, {2, 2, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    expectRow(1, {0, 2});
    // The link in column 0 joins the branches behind a, and the one in column 1 joins them again
    // in front of the coil.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}}));

    // The same parallel written from a rung start.
    list.texts().clear();
    // At the start of a rung there is nothing to protect from the OR, so mode 0 writes no bracket.
    p->emitText(0);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"LD   b", "OR   c"}));
}

TEST_F(Nodes, TheShorterBranchOfAParallelIsLengthenedOnItsOwnRow)
{
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* b = make(2, 1, 2, "b");
    InstructionNode* c = make(2, 0, 2, "c");
    InstructionNode* q = make(12, 2, 0, "q");
    CompositeNode* s = composite<SeriesNode>(0, a, 1, b);
    CompositeNode* p = composite<ParallelNode>(0, s, 2, c);
    composite<ConditionOutputNode>(0, p, 2, q);
    // The rows of the branches add up, and the width is that of the longer one: two rows by two
    // columns.
    EXPECT_EQ(p->size(), CellPair(2, 2));
    EXPECT_EQ(layOut(), 0);
    expectRow(0, {2, 2, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    // A link is added behind c so that both branches end in column 1, where they can be joined.
    expectRow(1, {2, 6});
    // Joined at the longer branch's last column; no link on the rail side.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(list.emitRailTexts(), 0);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"LD   a", "AND   b", "OR   c", "ST   q"}));
}

// Three coils behind one contact become a fan. Build puts a stack node in front of each coil: MPS
// for the first, MPP for the last and MRD in between. Each pair is then reduced like a condition
// with its output.
TEST_F(Nodes, AFanOfCoilsWritesTheStackInstructionsAndJoinsItsBranches)
{
    InstructionNode* a = make(2, 0, 1, "%I0.0");
    make(12, 1, 0, "%Q0.1");
    make(12, 1, 0, "%Q0.2");
    make(12, 1, 0, "%Q0.3");
    const int start = list.newJunction();
    // The branches are copied first because build moves the coils to junctions of their own and
    // leaves junction 1 without links.
    IList branches = list.junction(1)->outputs;
    OutputFanNode* fan = new OutputFanNode;
    ASSERT_NE(list.append(fan), nullptr);
    fan->build(start, a->id, 1, 0, list.junction(1)->outputs);
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(fan->outputCount(), 3);
    // The start junction becomes a rail of its own, which is what the fan's inner networks are
    // reduced against.
    EXPECT_EQ(list.at(start)->typeCode(), kRail);
    EXPECT_EQ(list.junction(1)->hasLinks(), 0);
    EXPECT_EQ(list.junction(0)->outputs.count(), 1);
    EXPECT_EQ(list.junction(0)->outputs.at(0), fan->id);

    // The stack nodes stand one per branch, each from the fan's start to a junction of its own.
    JunctionNode* s = list.junction(start);
    ASSERT_EQ(s->numOutputs(), 3);
    const int types[] = {kMps, kMrd, kMpp};
    for (int i = 0; i < 3; ++i) {
        InstructionNode* m = list.element(s->outputAt(i));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->typeCode(), types[i]);
        JunctionNode* j = list.junction(m->outJunction());
        ASSERT_NE(j, nullptr);
        // The branches keep the order in which they were made, and coil i now starts at the
        // junction that ends stack node i.
        EXPECT_EQ(j->outputs.at(0), branches.at(i));
        EXPECT_EQ(list.element(branches.at(i))->inJunction(), j->id);
    }
    // What reduction makes of each branch: its stack node as the condition of its coil.
    IList stackNodes = s->outputs;
    // Again a copy: each composite built in the loop takes the place of its stack node in the
    // outputs of the start junction.
    for (int i = 0; i < 3; ++i) {
        InstructionNode* m = list.element(stackNodes.at(i));
        composite<ConditionOutputNode>(0, m, m->outJunction(), list.element(branches.at(i)));
    }
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(list.countLinkedJunctions(), 0);

    EXPECT_EQ(layOut(), 0);
    // A row for each coil, and two columns for the contact and a coil. The stack nodes are
    // instructions without a drawing and take no column.
    EXPECT_EQ(fan->size(), CellPair(3, 2));
    expectRow(0, {2, 6, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    expectRow(1, {0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    expectRow(2, {0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    // The branches hang on links behind the contact in column 0, from row 0 to 1 and from 1 to 2.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}}));
    EXPECT_TRUE(list.places().atBottom());

    EXPECT_EQ(list.emitRailTexts(), 0);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"LD   %I0.0", "MPS", "ST   %Q0.1", "MRD", "ST   %Q0.2", "MPP", "ST   %Q0.3"}));
    EXPECT_TRUE(list.emits().atBottom());
}

TEST_F(Nodes, ASequenceGoesOnAfterAnOutput)
{
    // LD a, ST q, AND b, ST r.
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* q = make(12, 1, 0, "q");
    InstructionNode* b = make(2, 1, 2, "b");
    InstructionNode* r = make(12, 2, 0, "r");
    CompositeNode* first = composite<ConditionOutputNode>(0, a, 1, q);
    // Junction 1 still leads on to b, so the condition with its coil ends there and not at the
    // rail. This makes it usable as the first child of a series.
    EXPECT_EQ(first->outJunction(), 1);
    EXPECT_EQ(list.junction(1)->inputs.at(0), first->id);
    CompositeNode* s = composite<SeriesNode>(0, first, 1, b);
    EXPECT_EQ(s->outputCount(), 1);
    composite<ConditionOutputNode>(0, s, 2, r);
    EXPECT_EQ(list.countLinkedJunctions(), 0);

    EXPECT_EQ(layOut(), 0);
    expectRow(0, {2, 6, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    expectRow(1, {0, 2, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    // The second row starts in column 1 and is linked to the point behind a. That shows b being
    // fed from a and not from the coil q.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(list.emitRailTexts(), 0);
    // A single output in the middle of a rung needs no stack instructions: ST leaves the result in
    // place for the AND after it.
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"LD   a", "ST   q", "AND   b", "ST   r"}));
}

TEST_F(Nodes, FanBranchesWithConditionsStartBesideTheFansCondition)
{
    // LD a, MPS, AND b, ST q1, MPP, AND c, ST q2.
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* b = make(2, 1, 2, "b");
    InstructionNode* q1 = make(12, 2, 0, "q1");
    InstructionNode* c = make(2, 1, 3, "c");
    InstructionNode* q2 = make(12, 3, 0, "q2");
    // Each branch is reduced to one composite first, so that junction 1 has exactly two outputs to
    // make the fan from.
    composite<ConditionOutputNode>(0, b, 2, q1);
    composite<ConditionOutputNode>(0, c, 3, q2);
    const int start = list.newJunction();
    OutputFanNode* fan = new OutputFanNode;
    ASSERT_NE(list.append(fan), nullptr);
    fan->build(start, a->id, 1, 0, list.junction(1)->outputs);
    EXPECT_EQ(fan->outputCount(), 2);
    IList stackNodes = list.junction(start)->outputs;
    ASSERT_EQ(stackNodes.count(), 2);
    // The branches begin with contacts here, so each stack node is joined to its branch as a
    // series. Stack nodes take no column, and therefore b and c both start in column 1, right
    // behind a.
    for (int i = 0; i < 2; ++i) {
        InstructionNode* m = list.element(stackNodes.at(i));
        JunctionNode* j = list.junction(m->outJunction());
        composite<SeriesNode>(0, m, j->id, list.element(j->outputAt(0)));
    }
    EXPECT_EQ(list.status(), 0);
    EXPECT_EQ(list.countLinkedJunctions(), 0);

    EXPECT_EQ(layOut(), 0);
    EXPECT_EQ(fan->size(), CellPair(2, 3));
    expectRow(0, {2, 2, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    expectRow(1, {0, 2, 6, 6, 6, 6, 6, 6, 6, 6, 12});
    // One link is enough for two branches. It comes down behind a, at the left of both conditions.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(list.places().atBottom());
    EXPECT_EQ(list.emitRailTexts(), 0);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"LD   a", "MPS", "AND   b", "ST   q1", "MPP", "AND   c", "ST   q2"}));
}

// MPS starts an instruction of its own. Text still pending in the line means that it stands where
// a contact is needed, so it sets the status, writes nothing and leaves the pending text alone.
TEST_F(Nodes, AStackInstructionAfterPendingTextIsAShortAndWritesNothing)
{
    MpsNode* m = new MpsNode;
    list.append(m);
    list.write("LD");
    m->emitText(0);
    EXPECT_EQ(list.status(), vqReverser::kShortOrReverse);
    EXPECT_EQ(list.texts().count(), 0);
    EXPECT_STREQ(list.texts().current(), "LD");
}

// MPP takes the position that its MPS pushed. Without one the place stack is at its sentinel; this
// is reported as a stack error, and the stack must not go below its bottom.
TEST_F(Nodes, ABranchOfAnMppWithoutItsMpsIsAStackError)
{
    MppNode* m = new MppNode;
    list.append(m);
    InstructionNode* q = make(12, 5, 0, "%Q0.0");
    CompositeNode* co = composite<ConditionOutputNode>(0, nullptr, 5, q);
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);  // a missing condition
    list.setStatus(0);
    // The children are entered by hand, since build refuses the missing condition and the error
    // being tested only appears when placing.
    co->firstChild = m->id;
    co->secondChild = q->id;
    CellPair at(0, 1);
    co->place(at, CellPair(7, 11));
    EXPECT_EQ(list.status(), vqReverser::kStackError);
    EXPECT_TRUE(list.places().atBottom());
}

// Build checks its two children before they are combined. A wire makes any parallel a short, but a
// drawn short may stand beside a contact. An exclusive-or contact may only be the first branch.
// MCR and RET take no condition, whereas END does.
TEST_F(Nodes, CompositeBuildRefusals)
{
    struct Case {
        const char* what;
        int first, second;
        int type;  // composite type
        int status;
    } cases[] = {
        {"two wires in parallel", 45, 45, kParallel, vqReverser::kShort},
        {"a wire beside a contact", 2, 45, kParallel, vqReverser::kShort},
        {"two shorts in parallel", 31, 31, kParallel, vqReverser::kShort},
        {"a short beside a contact", 31, 2, kParallel, 0},
        {"an xor as the second branch", 2, 32, kParallel, vqReverser::kXorPlaced},
        {"an xor as the first branch", 37, 2, kParallel, 0},
        {"two block outputs joined", 171, 171, kParallel, vqReverser::kBlockOutputsJoined},
        {"an mcr behind a condition", 2, 36, kConditionOutput, vqReverser::kMcrConditioned},
        {"a ret behind a condition", 2, 33, kConditionOutput, vqReverser::kRetConditioned},
        {"an end behind a condition", 2, 34, kConditionOutput, 0},
    };
    for (const Case& c : cases) {
        list.reset();
        InstructionNode* f = make(c.first, 1, 2, "x");
        // In a parallel both elements run from junction 1 to 2. Otherwise the second one starts at
        // junction 2, where the first one ends, and goes to the rail.
        InstructionNode* s = make(c.second, c.type == kParallel ? 1 : 2, c.type == kParallel ? 2 : 0, "y");
        if (c.type == kParallel) composite<ParallelNode>(1, f, 2, s);
        else composite<ConditionOutputNode>(0, f, 2, s);
        EXPECT_EQ(list.status(), c.status) << c.what;
    }
    // A series that closes on its own junction.
    list.reset();
    InstructionNode* a = make(2, 1, 2, "a");
    InstructionNode* b = make(2, 2, 1, "b");
    // a runs from 1 to 2 and b back from 2 to 1, so the series would start and end at the same
    // junction.
    composite<SeriesNode>(0, a, 2, b);
    EXPECT_EQ(list.status(), vqReverser::kShort);
}

TEST_F(Nodes, AFanWithoutAJunctionForItsBranchesKeepsTheReason)
{
    InstructionNode* a = make(2, 0, 1, "a");
    make(12, 1, 0, "q1");
    make(12, 1, 0, "q2");
    while (list.highestJunction() < NodeList::kLastJunction) list.newJunction();
    OutputFanNode* fan = new OutputFanNode;
    list.append(fan);
    // No junction is left, so newJunction returns -1 and sets the status. Build must stop at that
    // start without replacing the reason by a more general one.
    fan->build(list.newJunction(), a->id, 1, 0, list.junction(1)->outputs);
    EXPECT_EQ(list.status(), vqReverser::kTooBig);
    EXPECT_EQ(list.nextFree(), fan->id + 1);  // no stack nodes were made
}

// The flag of a block's output travels up through the series and the condition, so a network fed
// by a block can be recognised from its outermost node alone.
TEST_F(Nodes, ACompositeCarriesTheFlagsAndOutputsOfItsChildren)
{
    InstructionNode* q = make(171, 0, 1, "Q");
    InstructionNode* c = make(2, 1, 2, "%I0.0");
    InstructionNode* d = make(12, 2, 0, "%Q0.0");
    CompositeNode* s = composite<SeriesNode>(0, q, 1, c);
    EXPECT_EQ(s->flags & kBlockOutputFlag, kBlockOutputFlag);
    CompositeNode* co = composite<ConditionOutputNode>(0, s, 2, d);
    EXPECT_EQ(co->flags & kBlockOutputFlag, kBlockOutputFlag);
    EXPECT_EQ(co->outputCount(), 1);
    EXPECT_EQ(list.status(), 0);
}

TEST_F(Nodes, AnOutputInsideAnOrBracketIsInvalidLogic)
{
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* b = make(2, 0, 2, "b");
    InstructionNode* q = make(12, 2, 1, "q");
    CompositeNode* co = composite<ConditionOutputNode>(0, b, 2, q);
    // The condition with its output ends at the rail by default. It is moved to junction 1 by
    // hand, on the node and in the junction, so that the parallel finds two branches between the
    // same ends.
    ASSERT_EQ(co->outJunction(), 0);
    co->setOutJunction(1);
    list.junction(1)->addInput(co->id);
    CompositeNode* p = composite<ParallelNode>(0, a, 1, co);
    p->emitText(0);
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);
    // The second branch is more than a contact and needs a bracket. The ST inside sets the status,
    // but writing goes on to the closing bracket, so the depth is back at 0 afterwards.
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"LD   a", "OR(   b", "ST   q", ")"}));
    EXPECT_EQ(list.nesting(), 0);
}

// A fan ends in its outputs and leaves no result for a contact behind it. Writing such a series
// sets the status and shows no message box.
TEST_F(Nodes, AFanCannotBeFollowedInSeries)
{
    InstructionNode* a = make(2, 0, 1, "a");
    make(12, 1, 0, "q1");
    make(12, 1, 0, "q2");
    InstructionNode* b = make(2, 3, 4, "b");
    const int start = list.newJunction();
    OutputFanNode* fan = new OutputFanNode;
    list.append(fan);
    fan->build(start, a->id, 1, 0, list.junction(1)->outputs);
    SeriesNode* s = new SeriesNode;
    list.append(s);
    // The children are set directly, without build, so that the check made while writing is the
    // one tested.
    s->firstChild = fan->id;
    s->secondChild = b->id;
    boxes.clear();
    s->emitText(0);
    EXPECT_EQ(list.status(), vqReverser::kInvalidLogic);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(Nodes, ABlockInputConditionTakesItsPinRowOnlyFromARealBlock)
{
    // Node 101 is a contact, not a block: the pin name is not looked up in it.
    InstructionNode* first = make(2, 0, 1, "S");
    InstructionNode* a = make(2, 0, 2, "%I0.0");
    InstructionNode* in = make(170, 2, 0, "S");
    CompositeNode* co = composite<ConditionOutputNode>(0, a, 2, in);
    CellPair at(0, 0);
    co->place(at, CellPair(7, 11));
    // Without a block the connection stays in the row of its condition, one column to the right.
    EXPECT_EQ(in->position(), CellPair(0, 1));
    EXPECT_EQ(first->typeCode(), kContact);

    // With a counter in node 101, pin "S" is its second row.
    list.reset();
    // The counter must be the first element made after the reset to get id 101. Its inputs start
    // with R and S, so S belongs in row 1.
    make(18, 0, 0, "%C0");
    a = make(2, 0, 2, "%I0.0");
    in = make(170, 2, 0, "S");
    co = composite<ConditionOutputNode>(0, a, 2, in);
    at = CellPair(0, 0);
    co->place(at, CellPair(7, 11));
    EXPECT_EQ(in->position(), CellPair(1, 1));
}

TEST_F(Nodes, ACompositeMeasuresOnce)
{
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* b = make(2, 1, 2, "b");
    CompositeNode* s = composite<SeriesNode>(0, a, 1, b);
    EXPECT_EQ(s->size(), CellPair(1, 2));
    EXPECT_EQ(s->inputSize(), CellPair(1, 2));
    EXPECT_EQ(s->sizeKnown, 1);
    // The cached size is overwritten with one that cannot be right; getting it back shows that the
    // children are not measured again. Whoever changes a child after the first measure has to
    // expect the old size.
    s->cachedSize = CellPair(5, 5);
    EXPECT_EQ(s->size(), CellPair(5, 5));
}

// ---- function blocks ----

TEST_F(Nodes, TheTenBlocksAndTheirPins)
{
    struct Case {
        int code, type;
        std::vector<std::string> inputs, outputs;
    } cases[] = {
        {19, 251, {"IN"}, {"Q"}},
        {18, 252, {"R", "S", "CU", "CD"}, {"E", "D", "F"}},
        {140, 253, {"R", "U"}, {"F"}},
        {141, 254, {"R", "I", "O"}, {"E", "F"}},
        {142, 255, {"IN"}, {}},
        {143, 256, {"R", "CU", "CD"}, {}},
        {144, 257, {"R", "CU", "CD"}, {}},
        {145, 258, {"R"}, {"D", "E"}},
        {146, 259, {"IN", "S"}, {"F", "TH0", "TH1"}},
        {147, 260, {"IN", "R"}, {"Q", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        list.reset();
        grid.clear();
        // A block is linked to the rail at both ends, since its networks are attached by reduction
        // and not through junctions.
        InstructionNode* e = make(c.code, 0, 0, "%X1", 3);
        BlockNode* b = list.block(e->id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->typeCode(), c.type);
        EXPECT_EQ(gridCodeOf(c.type), c.code);
        ASSERT_EQ(b->inputPinCount, int(c.inputs.size()));
        ASSERT_EQ(b->outputPinCount, int(c.outputs.size()));
        for (size_t i = 0; i < c.inputs.size(); ++i) EXPECT_STREQ(b->inputNames[i], c.inputs[i].c_str());
        for (size_t i = 0; i < c.outputs.size(); ++i) EXPECT_STREQ(b->outputNames[i], c.outputs[i].c_str());
        // A block is no output, so it is never moved to the right edge as coils are.
        EXPECT_EQ(b->isOutput(), 0);
        IList path;
        EXPECT_EQ(b->reducePass1(path), 0);
        EXPECT_EQ(b->reduceInside(), 1);
        EXPECT_EQ(b->size(), CellPair(4, 2));

        // Without networks the block stands at the rail, two columns by four rows.
        EXPECT_EQ(layOut(), 0);
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 4; ++y) {
                EXPECT_EQ(code(x, y), unsigned(c.code)) << x << "," << y;
                EXPECT_STREQ(grid.cell(x, y)->label, "%X1");
            }
        EXPECT_EQ(list.emitRailTexts(), 0);
        // With no networks attached only the frame instructions are written, with no OUT_BLK
        // between them.
        EXPECT_EQ(linesOf(list), (std::vector<std::string>{"BLK   %X1", "END_BLK"}));
    }
}

TEST_F(Nodes, ATimerRungIsWrittenAndDrawnWithItsInputAndOutputNetworks)
{
    // The block is made first because its networks look for it in slot 101. The input network and
    // the output network both hang on the rail as separate pieces until they are attached.
    InstructionNode* blk = make(19, 0, 0, "%TM1", 5);
    InstructionNode* a = make(2, 0, 1, "%I0.1", 6);
    InstructionNode* in = make(170, 1, 0, "IN", 7);
    InstructionNode* q = make(171, 0, 2, "Q", 9);
    InstructionNode* coil = make(12, 2, 0, "%Q0.1", 10);
    CompositeNode* inNet = composite<ConditionOutputNode>(0, a, 1, in);
    CompositeNode* outNet = composite<ConditionOutputNode>(0, q, 2, coil);
    // Reducing inside the rail hands each network to the pin named by its connection element.
    // Afterwards the rail has the block as its only output.
    EXPECT_EQ(list.junction(0)->reduceInside(), 1);
    BlockNode* b = list.block(blk->id);
    EXPECT_EQ(b->inputNetworks[0], inNet->id);
    EXPECT_EQ(b->outputNetworks[0], outNet->id);
    EXPECT_EQ(b->outputConnections[0], q->id);
    EXPECT_EQ(list.junction(0)->outputs.count(), 1);
    EXPECT_EQ(list.countLinkedJunctions(), 0);

    // Four rows from the block and four columns: one for the contact, two for the block and one
    // for the coil.
    EXPECT_EQ(b->size(), CellPair(4, 4));
    EXPECT_EQ(layOut(), 0);
    expectRow(0, {2, 19, 19, 6, 6, 6, 6, 6, 6, 6, 12});
    for (int y = 1; y < 4; ++y) expectRow(y, {0, 19, 19});
    EXPECT_EQ(grid.cell(1, 3)->info, 5u);
    // Each cell keeps the line number of its own instruction, the block's or the coil's.
    EXPECT_EQ(grid.cell(10, 0)->info, 10u);
    EXPECT_TRUE(downs().empty());
    // Pin connections draw nothing but have a position: the input at the first column of the
    // block, the output at its last.
    EXPECT_EQ(in->position(), CellPair(0, 1));
    EXPECT_EQ(q->position(), CellPair(0, 2));

    EXPECT_EQ(list.emitRailTexts(), 0);
    // Input networks come first, each ended by its pin name; OUT_BLK then separates them from the
    // outputs, which load their pin by name.
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"BLK   %TM1", "LD   %I0.1", "IN", "OUT_BLK", "LD   Q",
                                                       "ST   %Q0.1", "END_BLK"}));
    EXPECT_TRUE(list.emits().atBottom());
}

TEST_F(Nodes, ANetworkFeedingTwoPinsIsWrittenOnceAndJoinsThemLeftOfTheBlock)
{
    // One contact fanned out to both pins of a %PLS block.
    InstructionNode* blk = make(147, 0, 0, "%PLS0");
    InstructionNode* a = make(2, 0, 1, "%I0.0");
    make(170, 1, 0, "IN");
    make(170, 1, 0, "R");
    // The contact is fanned out as for two coils, only that the branches end in pin connections
    // here.
    const int start = list.newJunction();
    OutputFanNode* fan = new OutputFanNode;
    ASSERT_NE(list.append(fan), nullptr);
    fan->build(start, a->id, 1, 0, list.junction(1)->outputs);
    IList stackNodes = list.junction(start)->outputs;
    for (int i = 0; i < stackNodes.count(); ++i) {
        InstructionNode* m = list.element(stackNodes.at(i));
        JunctionNode* j = list.junction(m->outJunction());
        composite<ConditionOutputNode>(0, m, j->id, list.element(j->outputAt(0)));
    }
    list.junction(0)->reduceInside();
    BlockNode* b = list.block(blk->id);
    // The fan is kept at the first pin it feeds and the second pin gets 0. Without this the
    // network would be written and drawn twice.
    EXPECT_EQ(b->inputNetworks[0], fan->id);
    EXPECT_EQ(b->inputNetworks[1], 0);
    EXPECT_EQ(list.countLinkedJunctions(), 0);

    EXPECT_EQ(layOut(), 0);
    expectRow(0, {2, 147, 147});
    expectRow(1, {0, 147, 147});
    // The branches are joined behind the contact in column 0, so the block can stand directly
    // beside it in column 1.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(b->position(), CellPair(0, 1));

    EXPECT_EQ(list.emitRailTexts(), 0);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"BLK   %PLS0", "LD   %I0.0", "MPS", "IN", "MPP", "R", "END_BLK"}));
    EXPECT_TRUE(list.emits().atBottom());
}

TEST_F(Nodes, AnInputNetworkEndingBelowItsPinIsRoutedAndPushesTheBlock)
{
    // A counter whose R pin is fed by a or b, and its S pin by c.
    InstructionNode* blk = make(18, 0, 0, "%C0", 2);
    InstructionNode* a = make(2, 0, 1, "a");
    InstructionNode* b = make(2, 0, 1, "b");
    InstructionNode* r = make(170, 1, 0, "R");
    InstructionNode* c = make(2, 0, 2, "c");
    InstructionNode* s = make(170, 2, 0, "S");
    // The two contacts for R have to become one parallel before they can be the condition of the
    // pin.
    CompositeNode* p = composite<ParallelNode>(0, a, 1, b);
    composite<ConditionOutputNode>(0, p, 1, r);
    composite<ConditionOutputNode>(0, c, 2, s);
    list.junction(0)->reduceInside();
    EXPECT_EQ(list.countLinkedJunctions(), 0);
    BlockNode* counter = list.block(blk->id);
    // The taller R network pushes the S network down to row 2.
    EXPECT_EQ(counter->size(), CellPair(4, 3));
    // The input networks take three rows, two for R and one for S, in one column. With the block's
    // two columns that makes the width of 3 measured before any routing.
    EXPECT_EQ(counter->inputArea, CellPair(3, 1));

    EXPECT_EQ(layOut(), 0);
    EXPECT_EQ(c->position(), CellPair(2, 0));
    // The S network climbs from row 2 to its pin through column 1; the block moved right
    // twice: once for that column, once so that the wire on row 2 does not touch pin CU.
    EXPECT_EQ(counter->position(), CellPair(0, 3));
    expectRow(0, {2, 6, 6, 18, 18});
    expectRow(1, {2, 0, 6, 18, 18});
    expectRow(2, {2, 6, 0, 18, 18});
    expectRow(3, {0, 0, 0, 18, 18});
    // The first link joins a and b. The second is the climb from row 2 to row 1 behind column 1,
    // where the wire turns towards pin S.
    EXPECT_EQ(downs(), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}}));
    EXPECT_EQ(r->position(), CellPair(0, 3));
    EXPECT_EQ(s->position(), CellPair(1, 3));
    // Placing widens the block's area to the columns it really uses, three before the block and
    // two for itself, while the measured size above was only 3.
    EXPECT_EQ(counter->blockSize, CellPair(4, 5));

    EXPECT_EQ(list.emitRailTexts(), 0);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"BLK   %C0", "LD   a", "OR   b", "R", "LD   c", "S", "END_BLK"}));
}

// Nine contacts in series fill columns 0 to 8 and leave exactly the two columns that the block
// needs. It is drawn, but the status tells the caller that it stands against the right edge with
// no column left for outputs.
TEST_F(Nodes, ABlockThatEndsInColumnNineIsPushedAgainstTheRail)
{
    InstructionNode* blk = make(19, 0, 0, "%TM0");
    InstructionNode* net = make(2, 0, 1, "c1");
    for (int k = 1; k < 9; ++k) {
        InstructionNode* next = make(2, k, k + 1, "c");
        // Each step joins the chain so far with the next contact at junction k, so the series
        // grows by one column and ends at k + 1.
        net = composite<SeriesNode>(0, net, k, next);
    }
    InstructionNode* in = make(170, 9, 0, "IN");
    composite<ConditionOutputNode>(0, net, 9, in);
    list.junction(0)->reduceInside();
    ASSERT_EQ(list.status(), 0);
    // The status is returned although the drawing is complete, as the block cells checked below
    // show; it is no sign that placing was given up.
    EXPECT_EQ(layOut(), vqReverser::kBlockPushed);
    EXPECT_EQ(list.block(blk->id)->position(), CellPair(0, 9));
    EXPECT_EQ(code(9, 0), 19u);
    EXPECT_EQ(code(10, 3), 19u);
}

}  // namespace
