/*
 * Keeps a ladder rung as a grid of cells and edits it by placing, linking, shifting and searching.
 * An element larger than one cell is repeated in every cell it covers inside the grid, with the
 * same corners x1, y1, x2, y2, so any of these cells leads to the whole element. A cell's down
 * flag is a link to the row below it, and for wide elements it belongs to the right column. Cells
 * also point back to their grid, and copying a cell leaves that pointer alone. Positions outside
 * the grid give a null cell, which the methods test for or exclude by a range check.
 */
#include "model/ladder/vqLadderGrid.h"

#include <algorithm>

// These belong to the class, so all grids share one set of values.
int32_t vqLadderGrid::gridNodeX = 0;
int32_t vqLadderGrid::gridNodeY = 0;
int32_t vqLadderGrid::leftRailX = 0;
int32_t vqLadderGrid::rightRailX = 0;
int32_t vqLadderGrid::rungHeaderY = 0;

// ---- vqLadderInfo ----

vqLadderInfo::vqLadderInfo(int kind, void* owner)
{
    std::fill(word, word + kWords, 0);
    const intptr_t p = reinterpret_cast<intptr_t>(owner);
    // The owner goes into one of two slots depending on kind, and the other slot stays 0.
    word[2] = kind != 0 ? p : 0;
    word[3] = kind == 0 ? p : 0;
    word[6] = kind;
    word[8] = 1;
    word[10] = 1;
    word[16] = -1;
    word[17] = -1;
}

void vqLadderInfo::guiSize(unsigned code, int& width, int& height)
{
    // Codes not named below, 0 among them, take a single cell.
    width = 1;
    height = 1;
    if (code == vqGraphic::kOperate) {
        width = 4;
    } else if (code == vqGraphic::kCompare) {
        width = 2;
    } else if (code == vqGraphic::kCounter || code == vqGraphic::kTimer ||
               (code >= vqGraphic::kDrum && code <= vqGraphic::kPulse)) {
        width = 2;
        height = 4;
    } else if (code >= vqGraphic::kText1 && code <= vqGraphic::kText4) {
        width = 11;
        // The height follows from the distance to kText1: a code two above it is three rows high.
        height = int(code - vqGraphic::kText1) + 1;
    }
}

int vqLadderInfo::guiSizeX(unsigned code)
{
    int w, h;
    guiSize(code, w, h);
    return w;
}

int vqLadderInfo::guiSizeY(unsigned code)
{
    int w, h;
    guiSize(code, w, h);
    return h;
}

// ---- vqBaseLadder ----

vqBaseLadder::vqBaseLadder(int, int, int, int, vqGridNode* cell_, vqLadderInfo* info_, int kind_)
    : cell(cell_), info(info_), kind(kind_)
{}

vqBaseLadder::~vqBaseLadder() = default;

char* vqBaseLadder::GetString()
{
    // All callers share this one byte, which is reset on each call and has room for the terminator
    // only.
    static char empty[1] = {0};
    empty[0] = 0;
    return empty;
}

void vqBaseLadder::quitEditObj(vqString) {}

// ---- vqGridNode ----

vqGridNode::vqGridNode(const vqGridNode& other) { copyFrom(other); }

vqGridNode& vqGridNode::operator=(const vqGridNode& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

// Leaves out grid, because a node has to go on pointing to the grid that holds it. The editObject
// pointer is copied as it is, so both nodes then refer to the same object.
void vqGridNode::copyFrom(const vqGridNode& other)
{
    editObject = other.editObject;
    down = other.down;
    code = other.code;
    info = other.info;
    x1 = other.x1;
    y1 = other.y1;
    x2 = other.x2;
    y2 = other.y2;
    label = other.label;
    std::copy(other.rect, other.rect + 4, rect);
}

int vqGridNode::operator==(const vqGridNode& o) const
{
    // Neither info nor editObject takes part, so cells that differ only in these are equal.
    return code == o.code && y1 == o.y1 && y2 == o.y2 && x1 == o.x1 && x2 == o.x2 && down == o.down &&
           label == o.label && std::equal(rect, rect + 4, o.rect);
}

vqGridNode* vqGridNode::above() const
{
    if (y1 == 0 || !grid) return nullptr;
    // Looks above the element's right column, since that is where a link from the upper row would
    // arrive.
    return grid->cell(x2, y1 - 1);
}

// ---- vqLadderGrid ----

vqLadderGrid::vqLadderGrid()
{
    // The back pointers are set here because neither clear() nor a copy sets them.
    for (vqGridNode& n : nodes) n.grid = this;
    clear();
}

vqLadderGrid::vqLadderGrid(const vqLadderGrid& other)
{
    for (vqGridNode& n : nodes) n.grid = this;
    *this = other;
}

vqLadderGrid& vqLadderGrid::operator=(const vqLadderGrid& other)
{
    if (this == &other) return *this;
    for (int i = 0; i < kComments; ++i) comment[i] = other.comment[i];
    userRung = other.userRung;
    headKind = other.headKind;
    headNumber = other.headNumber;
    for (int i = 0; i < kCells; ++i) nodes[i] = other.nodes[i];  // each keeps this grid
    return *this;
}

// Cells are stored column by column: neighbours in a column are one index apart, neighbours in a
// row kRows apart.
vqGridNode* vqLadderGrid::cell(int x, int y) { return inside(x, y) ? &nodes[x * kRows + y] : nullptr; }

const vqGridNode* vqLadderGrid::cell(int x, int y) const { return inside(x, y) ? &nodes[x * kRows + y] : nullptr; }

void vqLadderGrid::clear()
{
    userRung = 0;
    headKind = 0;
    headNumber = 0;
    for (vqString& c : comment) c = "";
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y) clear(x, y);
}

// Empties this one cell. Other cells of a larger element keep their code and corners until they
// are cleared too, but lose the shared edit object at once.
void vqLadderGrid::clear(int x, int y)
{
    vqGridNode* c = cell(x, y);
    if (!c) return;
    if (vqBaseLadder* object = c->editObject) {
        // The cells an element covers share its object: it goes once, and none keeps it.
        for (vqGridNode& n : nodes)
            if (n.editObject == object) n.editObject = nullptr;
        delete object;
    }
    c->code = 0;
    c->info = 0;
    c->x1 = c->x2 = x;
    c->y1 = c->y2 = y;
    c->down = 0;
    c->label = "";
}

int vqLadderGrid::empty() const
{
    // Only codes count, so a grid holding nothing but down links or comments is empty.
    for (const vqGridNode& n : nodes)
        if (n.code != 0) return 0;
    return 1;
}

void vqLadderGrid::erase(int x1, int y1, int x2, int y2)
{
    // The range is cut to the grid, and a reversed range clears nothing.
    for (int x = std::max(x1, 0); x <= std::min(x2, kColumns - 1); ++x)
        for (int y = std::max(y1, 0); y <= std::min(y2, kRows - 1); ++y) clear(x, y);
}

void vqLadderGrid::setCell(int x, int y, unsigned code, unsigned info)
{
    vqGridNode* c = cell(x, y);
    if (!c) return;
    int w, h;
    vqLadderInfo::guiSize(code, w, h);
    c->code = code;
    c->info = info;
    // The corners must be complete before the loop below copies this cell. A timer, 2 by 4 cells,
    // placed at column 3, row 2 gets x2 = 4 and y2 = 5.
    c->x1 = x;
    c->y1 = y;
    c->x2 = x + w - 1;
    c->y2 = y + h - 1;
    for (int cx = x; cx < x + w; ++cx)
        for (int cy = y; cy < y + h; ++cy) {
            vqGridNode* covered = cell(cx, cy);
            // The copy also carries the label, the down flag and the edit object that the first
            // cell already had. Cells beyond the grid's edge are skipped, while the corners keep
            // the full size.
            if (covered && covered != c) *covered = *c;
        }
}

void vqLadderGrid::fillRow(int x1, int x2, int y)
{
    // The last column takes no horizontal links. A range that does not fit is ignored as a whole,
    // not shortened.
    if (x1 < 0 || x1 > x2 || x2 > kColumns - 2 || y < 0 || y >= kRows) return;
    for (int x = x1; x <= x2; ++x) {
        vqGridNode* c = cell(x, y);
        // The down flag is not touched, so an existing vertical link survives under the new
        // horizontal one.
        c->code = vqGraphic::kHLink;
        c->x1 = c->x2 = x;
        c->y1 = c->y2 = y;
        c->label = "";
    }
}

void vqLadderGrid::fillColumn(int y1, int y2, int x)
{
    if (x < 0 || x > kColumns - 2 || y1 < 0 || y1 > y2 || y2 > kRows - 2) return;
    // The link in row y leads to row y + 1, so y1 = 1 and y2 = 3 connect rows 1 to 4. This is why
    // the last row is excluded.
    for (int y = y1; y <= y2; ++y) setDown(x, y);
}

void vqLadderGrid::setDown(int x, int y)
{
    if (x < 0 || x > kColumns - 2 || y < 0 || y > kRows - 2) return;
    cell(x, y)->down = 1;
}

void vqLadderGrid::toggleDown(int x, int y)
{
    if (x < 0 || x > kColumns - 2 || y < 0 || y > kRows - 2) return;
    const vqGridNode* c = cell(x, y);
    // An element of several rows may carry more than one link, so a simple flip of one flag is not
    // enough.
    if (c->y2 > c->y1) {
        toggleFcnDown(x, y);
        return;
    }
    // A link hangs from the element's right column, which must be one that has links.
    if (vqGridNode* right = cell(c->x2, y); right && c->x2 <= kColumns - 2) right->down ^= 1;
}

// Each call adds the next missing link from the output row down, and once all are set the next
// call removes them. A counter with its top in row 3 has output row 5: the calls set row 5, then
// row 6, then clear both, given that the grid has rows below. Elements without an output row are
// left as they are.
void vqLadderGrid::toggleFcnDown(int x, int y)
{
    const vqGridNode* c = cell(x, y);
    if (!c) return;
    const int r = downRow(x, y);
    const int X = c->x2, Y = c->y1;
    if (r < 0 || X < 0 || X > kColumns - 2) return;
    // Rows that may carry a link: the block's rows from its output row, above the last row.
    const int last = std::min(Y + 3, kRows - 2);
    for (int row = Y + r; row <= last; ++row) {
        vqGridNode* n = cell(X, row);
        if (n && !n->down) {
            n->down = 1;
            return;
        }
    }
    for (int row = Y + r; row <= last; ++row)
        if (vqGridNode* n = cell(X, row)) n->down = 0;
}

void vqLadderGrid::clearDown(int x, int y)
{
    const vqGridNode* c = cell(x, y);
    if (!c) return;
    // Links hang from the right column, so only that column is cleared, over all rows of the
    // element.
    const int X = c->x2, Y = c->y1, height = c->y2 - c->y1 + 1;
    for (int i = 0; i < height; ++i)
        if (vqGridNode* n = cell(X, Y + i)) n->down = 0;
}

int vqLadderGrid::guiDown(int x, int y) const
{
    if (x < 0 || x > kColumns - 2 || y < 0 || y > kRows - 2) return 0;
    const vqGridNode* c = cell(x, y);
    const int r = downRow(x, y);
    // The output row is counted from the block's top row.
    return r >= 0 && x == c->x2 && y == c->y1 + r && c->down ? 1 : 0;
}

// The row is an offset from the top of the block; -1 marks codes that have no output row.
int vqLadderGrid::outputRow(unsigned code)
{
    switch (code) {
    case vqGraphic::kCounter:
    case vqGraphic::kFastCounter: return 2;
    case vqGraphic::kTimer:
    case vqGraphic::kDrum: return 0;
    case vqGraphic::kRegister:
    case vqGraphic::kMessage:
    case vqGraphic::kPulse: return 1;
    default: return -1;
    }
}

int vqLadderGrid::downRow(int x, int y) const
{
    const vqGridNode* c = cell(x, y);
    return c ? outputRow(c->code) : -1;
}

void vqLadderGrid::shiftX(int x)
{
    if (x < 0 || x >= kColumns) return;
    // Runs from right to left so that each column is copied before it is overwritten. What the
    // last column held is dropped. When x is the last column nothing moves and that column is just
    // emptied.
    for (int col = kColumns - 2; col >= x; --col)
        for (int y = 0; y < kRows; ++y) *cell(col + 1, y) = *cell(col, y);
    for (int y = 0; y < kRows; ++y) {
        vqGridNode* c = cell(x, y);
        vqLadderGrid* owner = c->grid;
        *c = vqGridNode();
        c->grid = owner;
    }
}

int vqLadderGrid::findClearColumn(int y1, int y2, int xFrom, int xTo) const
{
    if (y1 > y2) return y1;
    for (int x = std::max(xFrom, 0); x <= std::min(xTo, kColumns - 1); ++x) {
        bool clear = true;
        for (int y = y1; clear && y <= y2; ++y) {
            // Rows outside the grid have no cell and do not count as occupied.
            const vqGridNode* c = cell(x, y);
            if (c && c->code != 0) clear = false;
            // A link from the row above would join the element placed here.
            const vqGridNode* up = cell(x, y - 1);
            if (up && up->down) clear = false;
        }
        if (clear) return x;
    }
    return -1;
}

int vqLadderGrid::findClearRow(int x1, int x2, int yFrom, int yTo) const
{
    if (x1 > x2) return x1;
    for (int y = std::max(yFrom, 0); y <= std::min(yTo, kRows - 1); ++y) {
        bool clear = true;
        for (int x = x1; clear && x <= x2; ++x) {
            const vqGridNode* c = cell(x, y);
            // A link leaving this cell downwards also blocks the row, because a horizontal run
            // placed here would join it.
            if (c && (c->code != 0 || c->down)) clear = false;
            const vqGridNode* up = y > 0 ? cell(x, y - 1) : nullptr;
            if (up && up->down) clear = false;
        }
        if (clear) return y;
    }
    return -1;
}

// This and the next three methods give the element's edges from any cell it covers: a timer placed
// at column 3, row 2 answers 3, 4, 2 and 5 when asked at column 4, row 5. Outside the grid the
// answer is -1.
int vqLadderGrid::Left(int x, int y) const
{
    const vqGridNode* c = cell(x, y);
    return y == -1 || !c ? -1 : c->x1;
}

int vqLadderGrid::Right(int x, int y) const
{
    const vqGridNode* c = cell(x, y);
    return y == -1 || !c ? -1 : c->x2;
}

int vqLadderGrid::Top(int x, int y) const
{
    const vqGridNode* c = cell(x, y);
    return y == -1 || !c ? -1 : c->y1;
}

int vqLadderGrid::Bottom(int x, int y) const
{
    const vqGridNode* c = cell(x, y);
    return y == -1 || !c ? -1 : c->y2;
}

int vqLadderGrid::operator==(const vqLadderGrid& other) const
{
    // Only the cells are compared; comments, the user rung number and the head fields may differ
    // between equal grids.
    for (int i = 0; i < kCells; ++i)
        if (!(nodes[i] == other.nodes[i])) return 0;
    return 1;
}
