// The ladder grid: cells and their spans, vertical links, column shifts, searches for room,
// editing objects, copies and comparisons.
#include <gtest/gtest.h>

#include "model/ladder/vqLadderGrid.h"

namespace {

using namespace vqGraphic;

// Corners of cell (x, y) as one value to compare.
struct Corners {
    // Left, top, right and bottom, in the order cornersOf fills them. Both ends are inclusive: a
    // block 2 wide and 4 high at (9, 3) gives {9, 3, 10, 6}.
    int x1, y1, x2, y2;
    bool operator==(const Corners&) const = default;
};
Corners cornersOf(const vqLadderGrid& g, int x, int y)
{
    return {g.Left(x, y), g.Top(x, y), g.Right(x, y), g.Bottom(x, y)};
}

// An editing object that counts its destructions.
struct CountingObject : vqBaseLadder {
    explicit CountingObject(int& n) : vqBaseLadder(0, 0, 0, 0, nullptr, nullptr, 0), destroyed(n) {}
    // Being an override, it also runs when the object is deleted through a vqBaseLadder pointer,
    // which is how a grid holds it.
    ~CountingObject() override { ++destroyed; }
    // Refers to the test's own counter, which can still be read after the object is gone and so
    // has to outlive it.
    int& destroyed;
};

TEST(LadderGrid, NewAndClearedGridsAreEmptyWithOwnCorners)
{
    vqLadderGrid g;
    EXPECT_EQ(g.empty(), 1);
    // Cell, title, rung number and head are all set first, so that clear() has something to reset
    // in each.
    g.setCell(3, 2, kCoil, 7);
    g.comment[0] = "title";
    g.userRung = 4;
    g.headKind = vqLabelHead;
    EXPECT_EQ(g.empty(), 0);
    g.clear();
    EXPECT_EQ(g.empty(), 1);
    EXPECT_EQ(g.userRung, 0);
    EXPECT_EQ(g.headKind, 0);
    EXPECT_STREQ(g.comment[0], "");
    for (int x = 0; x < vqLadderGrid::kColumns; ++x)
        for (int y = 0; y < vqLadderGrid::kRows; ++y) {
            // An empty cell is a block of one cell, so its corners are its own position and not
            // zeros.
            ASSERT_EQ(cornersOf(g, x, y), (Corners{x, y, x, y})) << x << "," << y;
            ASSERT_EQ(g.cell(x, y)->grid, &g);
        }
    // Cells are stored column by column.
    EXPECT_EQ(g.cell(2, 5), &g.nodes[2 * 7 + 5]);
    // Column 11 and row 7 are the first ones outside. The bounds have to be checked per axis: for
    // (0, 7) the index 0 * 7 + 7 would still lie inside nodes, but it is cell (1, 0).
    EXPECT_EQ(g.cell(11, 0), nullptr);
    EXPECT_EQ(g.cell(0, 7), nullptr);
}

TEST(LadderGrid, SpansOfTheGraphicCodes)
{
    struct Case {
        unsigned code;
        int w, h;
    } cases[] = {{kEmpty, 1, 1}, {kOpenContact, 1, 1}, {kOperate, 4, 1}, {kCompare, 2, 1}, {kCounter, 2, 4},
                 {kTimer, 2, 4}, {kDrum, 2, 4},        {kPulse, 2, 4},   {kPwm, 2, 4},     {kText1, 11, 1},
                 {47, 11, 2},    {48, 11, 3},          {kText4, 11, 4},  {kCall, 1, 1},    {139, 1, 1},
                 {148, 1, 1},    {kOtherAction, 1, 1}, {20, 1, 1}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // Both sizes start at 0, which no code has, so a call that left one unset would show.
        vqLadderInfo::guiSize(c.code, w, h);
        EXPECT_EQ(w, c.w) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
        // The single-axis functions have to agree with guiSize for every code in the table.
        EXPECT_EQ(vqLadderInfo::guiSizeX(c.code), c.w) << c.code;
        EXPECT_EQ(vqLadderInfo::guiSizeY(c.code), c.h) << c.code;
    }
}

TEST(LadderGrid, ABlockCopiesItsCellIntoItsSpanInsideTheGrid)
{
    vqLadderGrid g;
    // The label goes in before setCell, because setCell copies the whole cell over the span; set
    // afterwards, it would be in this one cell only.
    g.cell(9, 3)->label = "%C0";
    g.setCell(9, 3, kCounter, 12);
    // The counter's 2 by 4 cells end exactly at the last column, 10, and the last row, 6.
    for (int x = 9; x <= 10; ++x)
        for (int y = 3; y <= 6; ++y) {
            const vqGridNode* c = g.cell(x, y);
            EXPECT_EQ(c->code, kCounter);
            EXPECT_EQ(c->info, 12u);
            EXPECT_STREQ(c->label, "%C0");
            EXPECT_EQ(cornersOf(g, x, y), (Corners{9, 3, 10, 6}));
        }
    EXPECT_EQ(g.cell(8, 3)->code, 0u);
    EXPECT_EQ(g.cell(9, 2)->code, 0u);

    // Near the edge only the cells that exist take the copy.
    vqLadderGrid h;
    h.setCell(10, 5, kCounter, 3);
    EXPECT_EQ(h.cell(10, 5)->code, kCounter);
    EXPECT_EQ(h.cell(10, 6)->code, kCounter);
    // The corners are not cut to the grid: the block would span columns 10 to 11 and rows 5 to 8,
    // though only (10, 5) and (10, 6) exist. A loop from corner to corner can therefore meet
    // positions for which cell() gives null.
    EXPECT_EQ(cornersOf(h, 10, 6), (Corners{10, 5, 11, 8}));
    EXPECT_EQ(h.cell(9, 5)->code, 0u);
    EXPECT_EQ(h.cell(10, 4)->code, 0u);

    // Outside the grid nothing is placed.
    vqLadderGrid e;
    e.setCell(11, 0, kCoil, 1);
    e.setCell(0, -1, kCoil, 1);
    EXPECT_EQ(e.empty(), 1);
}

TEST(LadderGrid, RowsColumnsAndLinksStayInsideTheirLimits)
{
    vqLadderGrid g;
    g.cell(2, 1)->info = 9;
    // The arguments are first column, last column and row.
    g.fillRow(1, 3, 1);
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(g.cell(x, 1)->code, kHLink) << x;
    EXPECT_EQ(g.cell(2, 1)->info, 9u) << "a link keeps the line it was given";
    // A range that touches column 10 is refused as a whole, not shortened, so column 8 stays empty
    // too.
    g.fillRow(8, 10, 2);  // reaches the output column
    EXPECT_EQ(g.cell(8, 2)->code, 0u);
    // With the first column after the last, nothing is filled.
    g.fillRow(3, 1, 3);
    EXPECT_EQ(g.cell(2, 3)->code, 0u);

    // The arguments are first row, last row and column. A down link joins its row to the next, so
    // links in rows 0 to 5 already reach row 6, which can have none itself.
    g.fillColumn(0, 5, 4);
    for (int y = 0; y <= 5; ++y) EXPECT_EQ(g.cell(4, y)->down, 1) << y;
    EXPECT_EQ(g.cell(4, 6)->down, 0);
    // As with fillRow, one row too many refuses the whole range: even row 0 gets no link.
    g.fillColumn(0, 6, 5);  // reaches the last row
    EXPECT_EQ(g.cell(5, 0)->down, 0);
    g.fillColumn(0, 1, 10);
    EXPECT_EQ(g.cell(10, 0)->down, 0);

    // setDown keeps the same limits cell by cell; (9, 5) below is the last position that takes a
    // link.
    g.setDown(10, 0);
    g.setDown(0, 6);
    EXPECT_EQ(g.cell(10, 0)->down, 0);
    EXPECT_EQ(g.cell(0, 6)->down, 0);
    g.setDown(9, 5);
    EXPECT_EQ(g.cell(9, 5)->down, 1);
}

TEST(LadderGrid, ToggleDownOnElementsAndBlocks)
{
    vqLadderGrid g;
    // A one-row element: the link of its right column, on the clicked row.
    g.setCell(1, 0, kCompare, 4);
    // The comparison covers columns 1 and 2, so its link sits in column 2. Clicking either cell
    // reaches that same link, which is why the second call, on column 2, removes it.
    g.toggleDown(1, 0);
    EXPECT_EQ(g.cell(2, 0)->down, 1);
    EXPECT_EQ(g.cell(1, 0)->down, 0);
    g.toggleDown(2, 0);
    EXPECT_EQ(g.cell(2, 0)->down, 0);

    // A timer (output row 0) at rows 0..3: one link a call, all four cleared on the fifth.
    g.setCell(4, 0, kTimer, 5);
    // Each line is the state of rows 0 to 3 in column 5 after one more call. The clicked row, 2,
    // does not matter: links start at the output row and grow downwards, and the sixth call begins
    // again.
    const int expected[][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
    for (const auto& row : expected) {
        g.toggleDown(4, 2);
        for (int y = 0; y < 4; ++y) EXPECT_EQ(g.cell(5, y)->down, row[y]) << y;
        for (int y = 0; y < 4; ++y) EXPECT_EQ(g.cell(4, y)->down, 0) << "left column " << y;
    }
    // A counter links from its output row 2 down.
    g.setCell(0, 2, kCounter, 6);
    // The block starts in row 2 and its output row is 2 within the block, so the first link is in
    // grid row 2 + 2 = 4, whichever row is clicked.
    g.toggleDown(0, 3);
    EXPECT_EQ(g.cell(1, 4)->down, 1);
    EXPECT_EQ(g.cell(1, 2)->down, 0);
    // guiDown needs both the block's right column and a link that is set, as the next two checks
    // show.
    EXPECT_EQ(g.guiDown(1, 4), 1);
    EXPECT_EQ(g.guiDown(1, 5), 0) << "no link there yet";
    EXPECT_EQ(g.guiDown(0, 4), 0) << "left column";

    // A %PWM block has no output row.
    vqLadderGrid p;
    p.setCell(2, 0, kPwm, 1);
    p.toggleDown(2, 0);
    p.toggleFcnDown(2, 0);
    for (int x = 2; x <= 3; ++x)
        for (int y = 0; y < 4; ++y) EXPECT_EQ(p.cell(x, y)->down, 0);
    // The -1 stands for no row, so it has to be tested before it is used as one.
    EXPECT_EQ(p.downRow(2, 0), -1);

    // Outside 0..9, 0..5 nothing changes.
    vqLadderGrid o;
    o.toggleDown(10, 0);
    o.toggleDown(0, 6);
    EXPECT_EQ(o.cell(10, 0)->down, 0);
    EXPECT_EQ(o.cell(0, 6)->down, 0);
}

TEST(LadderGrid, OutputRowsAndClearDown)
{
    const struct {
        unsigned code;
        int row;
    } rows[] = {{kCounter, 2}, {kFastCounter, 2}, {kTimer, 0}, {kDrum, 0},  {kRegister, 1},
                {kMessage, 1}, {kPulse, 1},       {kPwm, -1},  {kCoil, -1}, {kStepCounter, -1}};
    // Rows count from the top of the block, not of the grid, and -1 means that the code has no
    // output row.
    for (const auto& r : rows) EXPECT_EQ(vqLadderGrid::outputRow(r.code), r.row) << r.code;

    vqLadderGrid g;
    g.setCell(2, 1, kRegister, 3);
    // The register covers columns 2 to 3 and rows 1 to 4, so these links are all in its right
    // column.
    g.cell(3, 1)->down = g.cell(3, 2)->down = g.cell(3, 4)->down = 1;
    g.cell(3, 5)->down = 1;  // below the block
    // Any cell of the block will do: (2, 3) is in the left column, yet the right column is cleared
    // over the block's full height and no further.
    g.clearDown(2, 3);
    for (int y = 1; y <= 4; ++y) EXPECT_EQ(g.cell(3, y)->down, 0) << y;
    EXPECT_EQ(g.cell(3, 5)->down, 1);
}

TEST(LadderGrid, ShiftXMovesColumnsRightAndBlanksOne)
{
    vqLadderGrid g;
    g.setCell(2, 0, kOpenContact, 3);
    g.cell(2, 0)->label = "%I0.1";
    g.cell(2, 0)->rect[0] = 40;
    g.setCell(9, 1, kCoil, 4);
    g.setCell(10, 1, kSetCoil, 5);
    // Columns 2 to 9 move to 3 to 10. What stood in column 10 is lost, here the set coil.
    g.shiftX(2);
    EXPECT_EQ(g.cell(3, 0)->code, kOpenContact);
    EXPECT_STREQ(g.cell(3, 0)->label, "%I0.1");
    EXPECT_EQ(g.cell(3, 0)->rect[0], 40);
    EXPECT_EQ(cornersOf(g, 3, 0), (Corners{2, 0, 2, 0})) << "copied cells keep their corners";
    EXPECT_EQ(g.cell(10, 1)->code, kCoil) << "column 10 is overwritten";
    for (int y = 0; y < 7; ++y) {
        const vqGridNode* c = g.cell(2, y);
        EXPECT_EQ(c->code, 0u);
        // The blanked column gets zero corners, unlike a cleared grid, where each cell has its own
        // position. With the stale corners of the moved cells, this means corners cannot be relied
        // on after a shift until they are set again.
        EXPECT_EQ(cornersOf(g, 2, y), (Corners{0, 0, 0, 0}));
        EXPECT_STREQ(c->label, "");
        EXPECT_EQ(c->rect[0], 0);
        // The back pointer has to survive the blanking, or the cell would no longer know its grid.
        EXPECT_EQ(c->grid, &g);
    }
}

TEST(LadderGrid, FindClearColumnAndRow)
{
    vqLadderGrid g;
    g.setCell(0, 0, kOpenContact, 1);
    g.setCell(1, 1, kOpenContact, 2);
    g.setDown(2, 0);  // a link into row 1 of column 2
    // Rows 0..2: column 0 and 1 hold elements, column 2 a link into row 1.
    EXPECT_EQ(g.findClearColumn(0, 2, 0, 10), 3);
    // Row 0 alone: row -1 counts as having no link.
    EXPECT_EQ(g.findClearColumn(0, 0, 1, 10), 1);
    // Column 0 is the only candidate and holds a contact in row 0; -1 means none was found.
    EXPECT_EQ(g.findClearColumn(0, 0, 0, 0), -1);
    // The 3 is a row number and not a column, so a caller has to pass a range that is not empty
    // before using the result as a column.
    EXPECT_EQ(g.findClearColumn(3, 2, 0, 10), 3) << "an empty row range gives its first row";

    // Columns 0..2: row 0 and 1 hold elements; row 1 also lies under the link of row 0.
    EXPECT_EQ(g.findClearRow(0, 2, 0, 6), 2);
    // Column 2 holds no element, but the link at (2, 0) runs from row 0 into row 1 and so takes
    // both.
    EXPECT_EQ(g.findClearRow(2, 2, 0, 6), 2) << "a row with a link, and the row under it";
    EXPECT_EQ(g.findClearRow(3, 3, 0, 6), 0);
    // Rows 0 and 1 both hold a contact in these columns, and the search may not go past row 1.
    EXPECT_EQ(g.findClearRow(0, 1, 0, 1), -1);
    EXPECT_EQ(g.findClearRow(5, 4, 0, 6), 5) << "an empty column range gives its first column";
}

TEST(LadderGrid, AboveAndTheHeaderRow)
{
    vqLadderGrid g;
    g.setCell(3, 2, kCompare, 1);
    // The comparison covers columns 3 and 4 of row 2, so the neighbour is found from its right and
    // top corners: (4, 2 - 1).
    EXPECT_EQ(g.cell(3, 2)->above(), g.cell(4, 1)) << "above the right column";
    EXPECT_EQ(g.cell(5, 0)->above(), nullptr);
    // Row -1 needs its own answer, since the index 3 * 7 - 1 = 20 would silently read cell (2, 6).
    EXPECT_EQ(g.Left(3, -1), -1);
    EXPECT_EQ(g.Right(3, -1), -1);
    EXPECT_EQ(g.Top(3, -1), -1);
    EXPECT_EQ(g.Bottom(3, -1), -1);
}

TEST(LadderGrid, ClearingABlockDestroysItsEditingObjectOnce)
{
    int destroyed = 0;
    vqLadderGrid g;
    g.cell(4, 1)->editObject = new CountingObject(destroyed);
    // Copies the pointer with the rest of the cell, so eight cells now share one object.
    g.setCell(4, 1, kTimer, 8);
    for (int x = 4; x <= 5; ++x)
        for (int y = 1; y <= 4; ++y) EXPECT_EQ(g.cell(x, y)->editObject, g.cell(4, 1)->editObject);
    // The arguments are first column, first row, last column and last row. The object may be
    // deleted only once, and all eight pointers have to become null, or the others would dangle.
    g.erase(4, 1, 5, 4);
    EXPECT_EQ(destroyed, 1);
    for (int x = 4; x <= 5; ++x)
        for (int y = 1; y <= 4; ++y) EXPECT_EQ(g.cell(x, y)->editObject, nullptr);

    // Destroying a grid leaves editing objects to whoever clears them.
    int kept = 0;
    auto* object = new CountingObject(kept);
    {
        vqLadderGrid h;
        h.cell(0, 0)->editObject = object;
    }
    EXPECT_EQ(kept, 0);
    delete object;
}

TEST(LadderGrid, CopiesAndComparisons)
{
    vqLadderGrid a;
    a.setCell(0, 0, kOpenContact, 2);
    a.cell(0, 0)->label = "%I0.0";
    a.setCell(10, 0, kCoil, 3);
    a.cell(5, 0)->down = 1;
    a.comment[1] = "first";
    a.userRung = 3;
    a.headKind = vqSubroutineHead;
    a.headNumber = 2;

    vqLadderGrid b(a);
    EXPECT_EQ(b == a, 1);
    // The back pointer is not copied: it has to name the new grid, or the cell would look up its
    // neighbours in a.
    EXPECT_EQ(b.cell(0, 0)->grid, &b);
    EXPECT_STREQ(b.comment[1], "first");
    EXPECT_EQ(b.headKind, vqSubroutineHead);

    vqLadderGrid c;
    // Assigned to an existing grid on purpose, so that operator= is tested and not the copy
    // constructor.
    c = a;
    c.comment[1] = "other";
    c.userRung = 9;
    EXPECT_EQ(c == a, 1) << "the header is not compared";
    EXPECT_EQ(c.cell(3, 3)->grid, &c);

    // Info does not count; code, corners, down, label and rectangle do.
    c.cell(0, 0)->info = 99;
    // Two grids that compare equal can therefore still differ in the info of their cells.
    EXPECT_EQ(c == a, 1);
    const struct {
        const char* what;
        void (*change)(vqGridNode&);
    } changes[] = {
        {"code", [](vqGridNode& n) { n.code = kClosedContact; }},
        {"x2", [](vqGridNode& n) { n.x2 = 1; }},
        {"y2", [](vqGridNode& n) { n.y2 = 1; }},
        {"down", [](vqGridNode& n) { n.down = 1; }},
        {"label", [](vqGridNode& n) { n.label = "%I0.1"; }},
        {"rect", [](vqGridNode& n) { n.rect[3] = 1; }},
    };
    for (const auto& ch : changes) {
        // A fresh copy for each entry, so that every difference is tested alone.
        vqLadderGrid d(a);
        ch.change(*d.cell(0, 0));
        EXPECT_EQ(d == a, 0) << ch.what;
    }

    // A standalone copy of a cell belongs to no grid; assignment keeps the target's grid.
    vqGridNode loose(*a.cell(0, 0));
    EXPECT_EQ(loose.grid, nullptr);
    // The grid pointers differ here, so they take no part in the comparison.
    EXPECT_EQ(loose == *a.cell(0, 0), 1);
    *c.cell(6, 6) = loose;
    EXPECT_EQ(c.cell(6, 6)->grid, &c);
    vqGridNode& self = *c.cell(6, 6);
    // Goes through a reference to the same cell; the assignment must not wipe its source before
    // reading it.
    self = self;
    EXPECT_EQ(self.code, kOpenContact);
}

TEST(LadderGrid, LadderInfoAndBaseObject)
{
    int owner = 0;
    // The first argument decides where the pointer goes: word 3 for 0, word 2 for 1, which also
    // sets word 6.
    const vqLadderInfo view(0, &owner), editor(1, &owner);
    const intptr_t p = reinterpret_cast<intptr_t>(&owner);
    // Word 5 is the editor's to set.
    const intptr_t viewWords[] = {0, 0, 0, p, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, -1, -1};
    const intptr_t editorWords[] = {0, 0, p, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, -1, -1};
    for (int k = 0; k < vqLadderInfo::kWords; ++k) {
        if (k == 5) continue;
        EXPECT_EQ(view.word[k], viewWords[k]) << k;
        EXPECT_EQ(editor.word[k], editorWords[k]) << k;
    }
    // Starts from other arguments, so the values checked below can only come from the assignment.
    vqLadderInfo copy(5, nullptr);
    copy = editor;
    EXPECT_EQ(copy.word[2], p);
    EXPECT_EQ(copy.word[6], 1);

    vqGridNode cell;
    vqLadderInfo info(1, nullptr);
    // The object keeps the two addresses and not copies, so cell and info have to outlive it; they
    // are declared first for that.
    vqBaseLadder base(1, 2, 3, 4, &cell, &info, 7);
    EXPECT_EQ(base.cell, &cell);
    EXPECT_EQ(base.info, &info);
    EXPECT_EQ(base.kind, 7);
    EXPECT_STREQ(base.GetString(), "");
    base.quitEditObj(vqString("ignored"));
    vqBaseLadder other(base);
    // The copy points at the same cell as its source, so neither of them owns it.
    EXPECT_EQ(other.cell, &cell);
    EXPECT_EQ(other.kind, 7);
}

}  // namespace
