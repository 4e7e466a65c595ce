// Ladder to instruction list: the edited grid is checked, read into the same connection list the
// instruction walk fills, reduced and placed like a walked rung, and its emitted lines replace
// the user rung through the line array's special block.
#include <algorithm>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLineArray.h"

namespace {

constexpr int kCols = vqLadderGrid::kColumns;
constexpr int kRows = vqLadderGrid::kRows;
// An element whose right end lies in this column gets junction 0 as its right side, and gCheck
// looks for the rung's outputs here.
constexpr int kLastColumn = kCols - 1;

// Codes a reading rewrites a cell to.
constexpr int kInputPin = 170;
constexpr int kOutputPin = 171;
// A cell of code 6 in column 0 becomes this, a real connection from junction 0 to a new junction.
constexpr int kRailLink = 45;

bool isBlockCode(unsigned c) { return c == 18 || c == 19 || (c >= 140 && c <= 147); }

bool isColumn10Output(unsigned c)
{
    switch (c) {
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 33:
    case 34:
    case 36:
    case 40:
    case 41:
    case 42: return true;
    default: return false;
    }
}

// Elements that need an operand or expression to be a line.
bool needsLabel(unsigned c)
{
    switch (c) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 32:
    case 37:
    case 38:
    case 39:
    case 41:
    case 42:
    case 180: return true;
    default: return false;
    }
}

// The step to the next cell of a row: never 0, so a reading always ends.
int widthOf(unsigned code) { return std::max(1, vqLadderInfo::guiSizeX(code)); }

// Cell (x, y), or an empty cell outside the grid: corners an editor left wrong read as nothing.
const vqGridNode& at(const vqLadderGrid& grid, int x, int y)
{
    // Static because the function returns a reference, which has to outlive the call.
    static const vqGridNode none;
    const vqGridNode* c = grid.cell(x, y);
    return c ? *c : none;
}

// The column of an element's right end, inside the grid.
int rightEnd(const vqGridNode* c, int x) { return std::clamp(int(c->x2), x, kLastColumn); }

}  // namespace

// Scratch records for the first pass of buildNodeListFromGraphic. left and right are junction
// numbers: 0 is the rail, 1 and up are handed out in turn, -1 means not set yet. A right that is
// set before its cell is read came from a down link in the row above.
struct vqRungBuilder::GraphicWork {
    struct Record {
        int code = 0;
        int left = -1;
        int right = -1;
    };
    Record cells[kCols][kRows];
    Record& at(int x, int y) { return cells[x][y]; }
};

// Number of input rows of a block, 0 for other codes. getInputString uses it as the bound of its
// name arrays, so a count and its array must change together: 18 gives 4, and counter holds four
// names.
int vqRungBuilder::fcnIn(int code)
{
    switch (code) {
    case 18: return 4;
    case 19: return 1;
    case 140: return 2;
    case 141: return 3;
    case 142: return 1;
    case 143:
    case 144: return 3;
    case 145: return 1;
    case 146:
    case 147: return 2;
    default: return 0;
    }
}

// Codes 142, 143 and 144 give 0 here although fcnIn knows them: these blocks have input rows but
// no output rows.
int vqRungBuilder::fcnOut(int code)
{
    switch (code) {
    case 18: return 3;
    case 19: return 1;
    case 140: return 1;
    case 141: return 2;
    case 145: return 2;
    case 146: return 3;
    case 147: return 2;
    default: return 0;
    }
}

// row counts from the block's top line. For code 18, row 2 passes the test 2 < 4 and gives CU.
vqString vqRungBuilder::getInputString(int code, int row)
{
    static const char* const counter[] = {"R", "S", "CU", "CD"};
    static const char* const drum[] = {"R", "U"};
    static const char* const reg[] = {"R", "I", "O"};
    static const char* const steps[] = {"R", "CU", "CD"};
    static const char* const fast[] = {"IN", "S"};
    static const char* const pulse[] = {"IN", "R"};
    if (row >= 0 && row < fcnIn(code)) {
        switch (code) {
        case 18: return counter[row];
        case 19:
        case 142: return "IN";
        case 140: return drum[row];
        case 141: return reg[row];
        case 143:
        case 144: return steps[row];
        case 145: return "R";
        case 146: return fast[row];
        case 147: return pulse[row];
        default: break;
        }
    }
    return "666";
}

vqString vqRungBuilder::getOutputString(int code, int row)
{
    static const char* const counter[] = {"E", "D", "F"};
    static const char* const reg[] = {"E", "F"};
    static const char* const message[] = {"D", "E"};
    static const char* const fast[] = {"F", "TH0", "TH1"};
    static const char* const pulse[] = {"Q", "D"};
    if (row >= 0 && row < fcnOut(code)) {
        switch (code) {
        case 18: return counter[row];
        case 19: return "Q";
        case 140: return "F";
        case 141: return reg[row];
        case 145: return message[row];
        case 146: return fast[row];
        case 147: return pulse[row];
        default: break;
        }
    }
    return "666";
}

// Steps along a row by element width, so a wide element is tested once, at its left cell. The
// first missing label ends the check.
vqStatus vqRungBuilder::checkFields(vqLadderGrid& grid)
{
    vqStatus s;
    int elements = 0;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols;) {
            const vqGridNode* c = grid.cell(x, y);
            const unsigned code = c->code;
            x += widthOf(code);
            if (code == 0 || code == 6) continue;
            ++elements;
            if (needsLabel(code) && c->label.length() == 0) {
                // x has already moved on to the next element; taking the width off gives back the
                // column of this one.
                s.log(5211, x - widthOf(code), y);
                return s;
            }
        }
    if (elements == 0 && grid.headKind != vqPostHead) s.log(5334);
    return s;
}

// Two separate tests: what may stand under a label, subroutine or step head, then which outputs
// may share the last column. Rows are read top down, so the result depends on their order.
vqStatus vqRungBuilder::gCheck(vqLadderGrid& grid)
{
    vqStatus s;
    const int head = grid.headKind;
    if (head == vqLabelHead || head == vqSubroutineHead || head == vqInitialStepHead || head == vqStepHead) {
        bool element = false;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x) {
                const unsigned c = grid.cell(x, y)->code;
                // Codes 33 and 36 are refused anywhere under these heads, 16 and 34 while no other
                // element has come before them in the scan. element is set after this test, so a
                // leading 16 cannot count as its own predecessor.
                if (c == 33 || c == 36 || (!element && (c == 16 || c == 34))) {
                    s.log(5413);
                    return s;
                }
                if (c != 0 && c != 6) element = true;
            }
    }
    // A 10 in row 0 above a 16 in row 1 passes, but a 16 above a 10 logs 5325. Code 35 logs 5324
    // when an output stands above it.
    bool mcs = false, jump = false, output = false;
    for (int y = 0; y < kRows; ++y) {
        const unsigned c = grid.cell(kLastColumn, y)->code;
        if (isColumn10Output(c)) {
            if (mcs) s.log(5324);
            else if (jump) s.log(5325);
            if (!s) return s;
            output = true;
        } else if (c == 16 || c == 180) {
            if (jump) {
                s.log(5325);
                return s;
            }
            jump = output = true;
        } else if (c == 35) {
            if (output) {
                s.log(5324);
                return s;
            }
            mcs = output = true;
        }
    }
    // Without an output in the last column the rung still passes when it is empty or has a block
    // left of that column.
    if (!output && !grid.empty()) {
        bool block = false;
        for (int y = 0; y < kRows && !block; ++y)
            for (int x = 0; x < kLastColumn && !block; ++x) block = isBlockCode(grid.cell(x, y)->code);
        if (!block) s.log(5345);
    }
    return s;
}

// Takes the first block in row 0 and wants something wired to its inputs: for code 18 with its top
// in row 0, rows 0 to 3 of the column at its left are searched. One nonempty cell is enough.
vqStatus vqRungBuilder::g2Check(vqLadderGrid& grid)
{
    vqStatus s;
    for (int x = 1; x <= 9; ++x) {
        const vqGridNode* b = grid.cell(x, 0);
        if (!isBlockCode(b->code)) continue;
        const int left = int(b->x1) - 1, top = int(b->y1), inputs = fcnIn(int(b->code));
        // A block that starts in column 0 has no cell at its left to search, and passes.
        if (left < 0) return s;
        for (int r = 0; r < inputs; ++r)
            if (at(grid, left, top + r).code != 0) return s;
        // A link can bring the last input down to an element further below.
        for (int y = top + inputs - 1; y >= 0 && y < kRows - 1 && at(grid, left, y).down; ++y)
            if (at(grid, left, y + 1).code != 0) return s;
        s.log(5217);
        return s;
    }
    return s;
}

// Makes one junction of two when a wire of code 6 meets a junction brought down from above.
// Junction 0 has to survive, so with a == 0 it is b that gives way. Otherwise a does: with a 3 and
// b 5, each 3 in rows 0 to y + 1 and columns 0 to x turns into 5. Row y + 1 is included because
// down links have already written junctions there.
void vqRungBuilder::backFillRow(GraphicWork& work, int x, int y, int a, int b)
{
    auto rename = [&](int from, int to, int rows, int columns) {
        for (int ry = 0; ry <= rows && ry < kRows; ++ry)
            for (int rx = 0; rx <= columns && rx < kCols; ++rx) {
                GraphicWork::Record& r = work.at(rx, ry);
                if (r.left == from) r.left = to;
                if (r.right == from) r.right = to;
            }
    };
    if (a == 0 || a >= ConnectionList::kCapacity) rename(b, a, y, kLastColumn);
    else rename(a, b, y + 1, x);
}

// A down link ties the right ends of two cells, so both must carry the same junction by now. The
// last row has none below it and is left out.
vqStatus vqRungBuilder::badCircuitCheck(vqLadderGrid& grid, GraphicWork& work)
{
    vqStatus s;
    for (int y = 0; y < kRows - 1; ++y)
        for (int x = 0; x < kCols; ++x)
            if (grid.cell(x, y)->down && work.at(x, y).right != work.at(x, y + 1).right) {
                s.log(5320);
                return s;
            }
    return s;
}

// Drops rail links that join nothing. If exactly one connection leaves the link's junction j and
// it is no action, the link is marked -1 and j becomes 0: a link 0 to 3 followed by 3 to 4 leaves
// 0 to 4. With several followers, or an action, the link stays.
vqStatus vqRungBuilder::cleanRungShorts(IList& railLinks)
{
    vqStatus s;
    if (railLinks.count() == 0) return s;
    for (int i = 0; i < reverser.count(); ++i) {
        if (reverser.at(i).code != kRailLink) continue;
        const int j = reverser.at(i).to;
        int links = 0, followers = 0;
        bool action = false;
        for (int k = 0; k < reverser.count(); ++k) {
            const ConnectionList::Connection& c = reverser.at(k);
            if (c.to == j) {
                // The link itself is met in this loop and brings links to 1. A second link into j,
                // or a connection of another code ending there, is refused.
                if (c.code != kRailLink || ++links > 1) {
                    s.log(5320);
                    return s;
                }
            }
            if (c.from == j) {
                ++followers;
                if (actionObject(c.code)) {
                    action = true;
                    break;
                }
            }
        }
        if (!action && followers == 1) {
            reverser.at(i).code = -1;
            reverser.renameJunction(j, 0, 0);
        }
    }
    return s;
}

// Works in two passes: the first numbers the junctions cell by cell, the second adds the
// connections to reverser. They cannot be merged, because backFillRow may still rename a junction
// that an earlier cell has taken.
vqStatus vqRungBuilder::buildNodeListFromGraphic(vqLadderGrid& grid)
{
    vqStatus s = checkFields(grid);
    if (s) s = gCheck(grid);
    if (s) s = g2Check(grid);
    if (!s) return s;

    reverser.clear();
    int junctions = 0;
    IList railLinks;
    int blockCode = 0, blockLine = 0, blockColumn = 0;
    GraphicWork work;
    // Counts from 1, leaving 0 to the rail.
    auto next = [&] { return ++junctions; };

    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x <= kLastColumn;) {
            const vqGridNode* cell = grid.cell(x, y);
            const unsigned c = cell->code;
            GraphicWork::Record& rec = work.at(x, y);
            rec.code = int(c);
            if (isBlockCode(c)) {
                blockCode = int(c);
                blockLine = int(cell->info);
                const int row = y - int(cell->y1);
                // The block's first column makes input pins. A pin needs a junction from the cell
                // at its left; without one, or below the last input row, the code becomes 0 and
                // the second pass adds nothing.
                if (int(cell->x1) == x) {
                    blockColumn = x;
                    if (x > 0 && row < fcnIn(int(c)) && work.at(x - 1, y).right >= 0) {
                        rec = {kInputPin, work.at(x - 1, y).right, 0};
                    } else {
                        rec.code = 0;
                    }
                } else {
                    // An output pin is made when something continues from it, to the right or
                    // down; an unused output leaves no connection.
                    const bool beyond = at(grid, x + 1, y).code != 0;
                    if (row < fcnOut(int(c)) && (beyond || cell->down)) {
                        rec = {kOutputPin, 0, next()};
                    } else {
                        rec.code = 0;
                    }
                    if (cell->down && y < kRows - 1) work.at(x, y + 1).right = rec.right;
                }
                x += 1;
                continue;
            }

            const int x2 = rightEnd(cell, x);
            if (x == 0) {
                rec.left = 0;
            } else {
                // The left side is the junction that ends the cell before. If that is still -1,
                // the element hangs free and 5315 is logged.
                rec.left = work.at(x - 1, y).right;
                if (rec.left < 0 && c != 0) {
                    s.log(5315, y, x);
                    return s;
                }
            }
            // Code 6 is plain wire. Right of column 0 it adds no connection: it carries its left
            // junction on, or merges it with the one a down link brought from above. Meeting
            // junction 0 that way is refused.
            if (c == 6) {
                if (x == 0) {
                    if (rec.right < 0) {
                        rec.right = next();
                        railLinks.add(rec.right);
                    }
                    rec.code = kRailLink;
                } else if (rec.right < 0) {
                    work.at(x2, y).right = rec.left;
                } else if (rec.right == 0) {
                    s.log(5165, y, x);
                    return s;
                } else {
                    backFillRow(work, x, y, rec.left, rec.right);
                }
            } else if (c != 0) {
                // A right side already filled by a down link is kept, which is how parallel
                // branches meet: the element in row 0 takes junction 1, its down link copies 1 to
                // row 1, and the element there ends at 1 too.
                if (work.at(x2, y).right < 0) work.at(x2, y).right = x2 == kLastColumn ? 0 : next();
            } else if (rec.left >= 0 && x > 0) {
                const int leftEnd = grid.Right(x - 1, y);
                // A live junction may stop at an empty cell only where a down link, from this row
                // or the one above, leads on.
                const bool joined =
                    at(grid, leftEnd, y).down || (y > 0 && at(grid, grid.Right(x - 1, y - 1), y - 1).down);
                if (!joined) {
                    s.log(5315, y, x);
                    return s;
                }
            }
            // Has to follow the branches above, which settle the cell's own junction. An empty
            // cell with a down link takes a new one here.
            if (grid.cell(x2, y)->down && y < kRows - 1) {
                if (work.at(x2, y).right < 0) work.at(x2, y).right = next();
                work.at(x2, y + 1).right = work.at(x2, y).right;
            }
            x += widthOf(c);
        }
    }

    // Waits for the whole grid, since later rows can still rename junctions.
    s = badCircuitCheck(grid, work);
    if (!s) return s;

    // The block itself runs from 0 to 0 and takes its label from row 0 of its first column; its
    // pins follow as separate connections. A nonzero result of add means it was refused.
    if (blockCode != 0 &&
        reverser.add(0, 0, blockCode, blockLine, static_cast<const char*>(grid.cell(blockColumn, 0)->label))) {
        s.log(5314);
        return s;
    }
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x <= kLastColumn;) {
            const GraphicWork::Record& rec = work.at(x, y);
            const vqGridNode* cell = grid.cell(x, y);
            int refused = 0;
            switch (rec.code) {
            case 0:
            case 6: break;
            case kInputPin:
                refused =
                    reverser.add(rec.left, rec.right, kInputPin, 0, getInputString(int(cell->code), y - int(cell->y1)));
                break;
            case kOutputPin:
                refused = reverser.add(rec.left, rec.right, kOutputPin, 0,
                                       getOutputString(int(cell->code), y - int(cell->y1)));
                break;
            default:
                // The right junction stands in the record of the element's right-end column, where
                // the first pass put it.
                refused = reverser.add(rec.left, work.at(rightEnd(cell, x), y).right, rec.code, 0,
                                       static_cast<const char*>(cell->label));
                break;
            }
            if (refused) {
                s.log(5314);
                return s;
            }
            x += widthOf(unsigned(rec.code));
        }
    }

    s = cleanRungShorts(railLinks);
    if (!s) return s;
    return xorCheck();
}

// Until setSpecial is called, the work is done on lists and a scratch grid, so a refusal comes
// before the special block is opened. In the loop after it, each return cancels the block first.
vqStatus vqRungBuilder::insertRung(vqLadderGrid& grid, int u)
{
    vqStatus s;
    auto report = [&] {
        vqStatus t = s;
        lineArray->LAlogClear();
        lineArray->LAlog(-1, t, 2);
        return s;
    };
    // A builder made without a program has nowhere to store the rung.
    if (!lineArray) return vqStatus(6666);
    if (lineArray->plcRunning()) {
        s.log(5164);
        return report();
    }
    s = buildNodeListFromGraphic(grid);
    if (!s) return report();

    // The order matters: reset clears what the last rung left, the fill takes the connections from
    // reverser, and reduce works on the result.
    nodeList.reset();
    fillReverserNodeList();
    nodeList.reduce(0);
    if (nodeList.status() != 0) {
        mapReverserStatus(s);
        return report();
    }
    vqLadderGrid scratch;
    CellPair e = nodeList.measure();
    nodeList.placeAll(e, scratch);
    if (nodeList.status() == 0) {
        lineArray->disableUndo();
        nodeList.emitRailTexts();
    }
    // The scratch grid goes with this call; the list must not keep pointing at it.
    nodeList.setGrid(nullptr);
    if (nodeList.status() != 0) {
        mapReverserStatus(s);
        return report();
    }
    // Measured again after the texts are emitted: first is held against the rows, second against
    // the columns.
    e = nodeList.measure();
    if (e.first > kRows || e.second > kCols) {
        s.log(5314);
        return report();
    }

    // In insert mode -1 is passed as the end instead of the rung's last line.
    if (insertMode) lineArray->setSpecial(hLine(u), -1, 1);
    else lineArray->setSpecial(hLine(u), eLine(u), 1);
    insertHeader(grid);
    const TextStack& texts = nodeList.texts();
    for (int i = 0; i < texts.count(); ++i) {
        vqString line = texts.at(i);
        s = lineArray->insertSpecial(line);
        if (s) continue;
        // These two codes do not stop the insertion while there is no connection. When connected,
        // the block is cancelled and the status goes back unchanged.
        if (s.code() == 5042 || s.code() == 5060) {
            if (!lineArray->connected()) continue;
            lineArray->cancelInsertSpecial();
            return s;
        }
        // The text of the refused line picks the message. %SC is tested first, so a line with both
        // %SC and XOR gives 5335.
        if (line.findString("%SC", 0) >= 0) {
            lineArray->cancelInsertSpecial();
            s.log(5335);
        } else if (line.findString("XOR", 0) >= 0) {
            lineArray->cancelInsertSpecial();
            s.log(5212);
        } else {
            s.flush();
            s.log(5328);
            lineArray->cancelInsertSpecial();
        }
        return s;
    }
    s = lineArray->insertSpecialLines();
    // A refused commit must not leave the block open with the new lines in the program.
    if (!s && lineArray->SpecialStart() != -1) lineArray->cancelInsertSpecial();
    if (s) showAllLadder();
    return s;
}
