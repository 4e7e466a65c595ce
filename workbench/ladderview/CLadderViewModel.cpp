/*
 * Keeps a window of up to 19 consecutive rungs loaded in the editor and moves it as the cursor or
 * the scrolling nears its ends. A slot is an index into that window, while a rung number runs from
 * 0 to numRungs(), the last one being an extra entry behind the real rungs. Keys and scroll
 * messages work mainly through moveCursor, goToRung and shiftRungWindow, which change the editor's
 * cursor and rowOffset. updateVerticalRange then recomputes the limits and syncVerticalThumb
 * places the thumb. rowOffset counts rows from the window's first rung, so it must be corrected
 * whenever rungs enter or leave at the top.
 */
#include "workbench/ladderview/CLadderViewModel.h"

#include <algorithm>

#include "model/ladder/vqLadderGrid.h"
#include "workbench/ladderview/CLadderElements.h"

using namespace ladderinfo;

CLadderViewModel::CLadderViewModel(CLadderEditor& editor, CLadderViewPort& port) : editor_(editor), port_(port)
{
    editor_.setView(this);
}

// Takes the link back so that the editor keeps no pointer to a destroyed view. The editor is held
// by reference and must outlive this object.
CLadderViewModel::~CLadderViewModel() { editor_.setView(nullptr); }

// The sizes are statics of vqLadderGrid, shared by all grids. A cell is an eleventh of the width
// left between the rails, with 640 as the least width: (640 - 14 - 12) / 11 gives 55. The cell
// height depends on the screen and not on the client area, so onSize recomputes the width alone,
// with the same formula.
void CLadderViewModel::computeGeometry()
{
    const CRect c = port_.clientRect();
    vqLadderGrid::gridNodeX = (std::max(c.Width(), 640) - 2 * 7 - 2 * 6) / 11;
    vqLadderGrid::gridNodeY = std::max((port_.screenHeight() - 32) / 10, 1);
    vqLadderGrid::rungHeaderY = vqLadderGrid::gridNodeY;
    vqLadderGrid::leftRailX = 7;
    vqLadderGrid::rightRailX = 6;
}

void CLadderViewModel::initialUpdate(int rung)
{
    // Must come first: loading the window computes the scroll ranges from the cell sizes.
    computeGeometry();
    loadRungWindow(rung, 0);
    const CRect c = port_.clientRect();
    onSize(c.Width(), c.Height());
    syncVerticalThumb();
}

int CLadderViewModel::rowsOf(int slot) const
{
    const CRungLayout* l = editor_.layout(slot);
    return l ? l->usedRows : 0;
}

int CLadderViewModel::headerRows(int slot) const
{
    const CRungLayout* l = editor_.layout(slot);
    return l && l->header ? 1 : 0;
}

// Row -1 stands for the header, so a rung with a header begins one row above its first cell row.
// Code that indexes cells has to test for a negative row first.
int CLadderViewModel::firstRow(int slot) const
{
    const CRungLayout* l = editor_.layout(slot);
    return l && l->header ? -1 : 0;
}

int CLadderViewModel::lastRow(int slot) const
{
    const CRungLayout* l = editor_.layout(slot);
    if (!l) return 0;
    // A rung without used rows has its first row as its last: -1 with a header, 0 without.
    return l->usedRows > 0 ? l->usedRows - 1 : firstRow(slot);
}

int CLadderViewModel::rowsAbove(int slot) const
{
    int rows = 0;
    // Slots past the window's end add nothing. Two rungs of 3 and 2 used rows, both with headers,
    // give rowsAbove(2) = 4 + 3 = 7.
    for (int i = 0; i < slot && i <= editor_.lastIndex(); ++i) rows += rowsOf(i) + headerRows(i);
    return rows;
}

void CLadderViewModel::computeRows() { totalRows = rowsAbove(editor_.lastIndex() + 1); }

// Replaces the whole window. Up to 18 entries are loaded completely and scrolled by rows (rowMode
// 1); from 19 on, exactly 19 are loaded, starting at the wanted rung where possible.
void CLadderViewModel::loadRungWindow(int rung, int line)
{
    const int n = numRungs();
    editor_.clearWindow();
    rowOffset = 0;
    int start = 0, last = n;
    if (n + 1 < 19) {
        rowMode = 1;
        windowCentre = n / 2;
    } else {
        rowMode = 0;
        start = std::clamp(rung, 0, n);
        // Near the end the window is pulled back so that it stays full. With n = 30 and rung 20,
        // only 11 entries remain, so start becomes 12 and last 30; the goToRung below then moves
        // the cursor from rung 12 to 20.
        if (n + 1 - start <= 19) start = n - 18;
        last = start + 18;
        windowCentre = start + 10;
    }
    for (int r = start; r <= last; ++r) editor_.loadAt(r);
    editor_.setCurrentIndex(0);
    computeRows();
    updateVerticalRange();
    port_.deleteTextBoxes();
    if (editor_.grid(0)) editor_.setCursor(0, firstRow(0), editor_.grid(0)->userRung);
    // Set before goToRung, whose call to onSize skips the vertical ranges until this is on.
    layoutReady = 1;
    // A line asked for gets its cell even when its rung starts the window.
    if (editor_.grid(0) && (editor_.grid(0)->userRung != rung || line != 0)) goToRung(rung, line);
}

// Recomputes how many rows fit and how far the window can scroll. Callers in window mode follow it
// with syncVerticalThumb, because the position passed here leaves out the rungs before the window.
void CLadderViewModel::updateVerticalRange()
{
    const CRect c = port_.clientRect();
    const int gx = std::max(vqLadderGrid::gridNodeX, 1), gy = std::max(vqLadderGrid::gridNodeY, 1);
    visibleColumns = c.Width() / gx;
    visibleRows = c.Height() / gy;
    computeRows();
    const int n = numRungs();
    const int inWindow = editor_.lastIndex() + 1;
    const bool endsWithInsertion = inWindow > 0 && editor_.grid(inWindow - 1)->userRung == n;
    if (rowMode) {
        maxRowOffset = std::max(totalRows - visibleRows, 0);
        verticalRange = maxRowOffset;
        port_.setScrollBar(SB_VERT, verticalRange, rowOffset, totalRows > visibleRows);
        return;
    }
    // One row less is held back when more rungs follow the window, and the result never goes below
    // 0.
    maxRowOffset = std::max(totalRows - visibleRows - (endsWithInsertion ? 0 : 1), 0);
    // Rungs outside the window have no known height, so each counts as k() rows. With n = 30, 19
    // loaded rungs and headers shown, that adds 5 * (31 - 19) = 60.
    verticalRange = maxRowOffset + k() * (n + 1 - inWindow);
    port_.setScrollBar(SB_VERT, verticalRange, rowOffset, true);
}

void CLadderViewModel::syncVerticalThumb()
{
    const vqLadderGrid* g = editor_.grid(0);
    // Uses the same estimate for the rungs before the window: first rung 12 with headers and
    // rowOffset 3 gives 12 * 5 + 3 = 63.
    const int pos = rowMode ? rowOffset : k() * (g ? g->userRung : 0) + rowOffset;
    port_.setScrollPos(SB_VERT, pos);
}

void CLadderViewModel::onSize(int cx, int cy)
{
    // A window without width, as when minimized, leaves the layout as it was.
    if (cx < 1) return;
    (void)cy;
    vqLadderGrid::gridNodeX = (std::max(cx, 640) - 2 * 7 - 2 * 6) / 11;
    const int gx = std::max(vqLadderGrid::gridNodeX, 1);
    visibleColumns = cx / gx;
    // The horizontal bar appears only when fewer than 11 columns fit. At cx = 400 a cell is 55
    // wide, 7 columns fit and firstColumn may run from 0 to 4.
    if (visibleColumns < 11) {
        columnRange = 11 - visibleColumns;
        firstColumn = std::min(firstColumn, columnRange);
        port_.setScrollBar(SB_HORZ, columnRange, firstColumn, true);
    } else {
        columnRange = firstColumn = 0;
        port_.setScrollBar(SB_HORZ, 0, 0, false);
    }
    if (!layoutReady) return;
    // The rung count may have passed the limit since the window was loaded, so the mode is decided
    // again before the ranges that depend on it.
    rowMode = numRungs() + 1 < 19 ? 1 : 0;
    updateVerticalRange();
    rowOffset = std::min(rowOffset, maxRowOffset);
}

// Moves the window by up to 10 rungs, one at a time, keeping the cursor on its rung. It stops at
// either end of the program, when a load fails, or when the next step would push the cursor's rung
// out. Slot numbers held by a caller are stale afterwards and must be read again from
// currentIndex().
void CLadderViewModel::shiftRungWindow(int direction)
{
    const int n = numRungs();
    for (int shifts = 0; shifts < 10; ++shifts) {
        const int last = editor_.lastIndex();
        if (last < 0) break;
        if (direction > 0) {
            if (editor_.grid(last)->userRung >= n || editor_.currentIndex() <= 0) break;
            if (!editor_.loadAfter(editor_.layout(last))) break;
            // The rows of slot 0 are subtracted while it is still loaded; after the removal, slot
            // 0 is another rung.
            rowOffset -= rowsOf(0) + headerRows(0);
            const int current = editor_.currentIndex();
            editor_.removeFromWindow(editor_.layout(0));
            editor_.setCurrentIndex(current - 1);
            ++windowCentre;
        } else {
            if (editor_.grid(0)->userRung <= 0 || editor_.currentIndex() >= last) break;
            const int current = editor_.currentIndex();
            if (!editor_.loadBefore(editor_.layout(0))) break;
            // Dropped only if the load really made the window longer, so the window keeps its
            // size.
            if (editor_.lastIndex() > last) editor_.removeFromWindow(editor_.layout(editor_.lastIndex()));
            // Slot 0 is now the rung just loaded; its rows push the old content down, and adding
            // them keeps the same rows on screen.
            rowOffset += rowsOf(0) + headerRows(0);
            editor_.setCurrentIndex(current + 1);
            --windowCentre;
        }
    }
    // The rungs dropped at the top can hold more rows than had been scrolled past.
    rowOffset = std::max(rowOffset, 0);
    updateVerticalRange();
    port_.deleteTextBoxes();
    syncVerticalThumb();
}

// Moves one step, crossing into the neighbouring rung at the first or last row. The cursor stays
// put at the outer columns, above rung 0 and below the last entry.
void CLadderViewModel::moveCursor(int dx, int dy)
{
    if (editor_.lastIndex() < 0) return;
    int column = editor_.cursorColumn(), row = editor_.cursorRow();
    if (column + dx < 0 || column + dx > 10) return;
    int slot = editor_.currentIndex();
    const vqLadderGrid* g = editor_.grid(slot);
    if (!g) return;
    if (dy > 0 && g->userRung == numRungs()) return;
    if (dy < 0 && g->userRung == 0 && row == firstRow(slot)) return;
    if (dx != 0) {
        const vqGridNode* c = row >= 0 ? g->cell(column, row) : nullptr;
        // An element can span several columns, so the step starts from its edge: from column 3 of
        // an element covering 2 to 4, right leads to 5 and left to 1. The header row has no cells
        // and moves by single columns.
        if (dx > 0) column = (c ? int(c->x2) : column) + 1;
        else column = (c ? int(c->x1) : column) - 1;
        column = std::clamp(column, 0, 10);
    }
    if (dy > 0) {
        if (row < lastRow(slot)) {
            ++row;
        } else {
            // Slots 17 and 18 are close to the window's end, so more rungs are loaded before
            // stepping on. A full shift takes slot 17 to slot 7, hence the fresh read of the
            // index.
            if (!rowMode && slot > 16) {
                shiftRungWindow(+1);
                slot = editor_.currentIndex();
            }
            if (slot + 1 > editor_.lastIndex()) return;
            ++slot;
            row = firstRow(slot);
        }
    } else if (dy < 0) {
        if (row > firstRow(slot)) {
            --row;
        } else {
            if (!rowMode && slot < 2) {
                shiftRungWindow(-1);
                slot = editor_.currentIndex();
            }
            if (slot < 1) return;
            --slot;
            row = lastRow(slot);
        }
    }
    editor_.setCurrentIndex(slot);
    editor_.setCursor(column, row, editor_.grid(slot)->userRung);
    syncVerticalThumb();
    editor_.setRefreshNeeded(true);
}

void CLadderViewModel::moveRows(int n)
{
    // Single steps let moveCursor cross rungs and shift the window on the way.
    for (int i = 0; i < std::abs(n); ++i) moveCursor(0, n > 0 ? 1 : -1);
}

// Puts the cursor on a rung, or on the cell whose info equals line when line is not 0, and scrolls
// the rung to the top as far as the range allows. Rungs outside the program are clamped to its
// ends.
void CLadderViewModel::goToRung(int rung, int line)
{
    const int n = numRungs();
    rung = std::clamp(rung, 0, n);
    int found = -1;
    for (int i = 0; i <= editor_.lastIndex(); ++i)
        if (editor_.grid(i)->userRung == rung) found = i;
    if (found >= 0) {
        const int above = rowsAbove(found);
        const int last = editor_.lastIndex();
        // A loaded rung too far down to reach the top is treated as not found while more rungs
        // follow, so that the window is reloaded around it. At the program's end a reload would
        // gain nothing.
        if (above > maxRowOffset && editor_.grid(last)->userRung != n) found = -1;
    }
    if (found >= 0) {
        editor_.setCurrentIndex(found);
        int column = 0, row = firstRow(found);
        if (line != 0) {
            const vqLadderGrid* g = editor_.grid(found);
            // The search runs through the whole grid, so the last matching cell wins; without a
            // match the cursor stays on the rung's first row.
            for (int y = 0; y < vqLadderGrid::kRows; ++y)
                for (int x = 0; x < vqLadderGrid::kColumns; ++x)
                    if (int(g->cell(x, y)->info) == line) column = x, row = y;
        }
        editor_.setCursor(column, row, rung);
        editor_.setRefreshNeeded(true);
        rowOffset = std::min(rowsAbove(found), maxRowOffset);
        syncVerticalThumb();
    } else {
        loadRungWindow(rung, line);
    }
    const CRect c = port_.clientRect();
    onSize(c.Width(), c.Height());
    syncVerticalThumb();
    port_.invalidate();
}

void CLadderViewModel::onVScroll(UINT code, UINT pos, bool fromKeyboard)
{
    // Keyboard paging with Shift passes true here, because it goes on to extend the mark.
    if (!fromKeyboard) editor_.clearMark();
    if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) {
        const int n = numRungs();
        int rung = 0;
        if (int(pos) >= verticalRange) {
            rung = n;
        } else if (pos > 0) {
            int sum = 0;
            const int first = editor_.grid(0) ? editor_.grid(0)->userRung : 0;
            for (rung = 0; rung < n; ++rung) {
                const int slot = rung - first;
                const bool inside = slot >= 0 && slot <= editor_.lastIndex();
                // Turns a thumb position back into a rung, with real heights inside the window and
                // 4 rows elsewhere, plus a header row if shown. With rungs 0 to 2 outside the
                // window and headers on, position 12 passes sums 5 and 10 and stops at 15, which
                // is rung 2.
                sum += (inside ? rowsOf(slot) : 4) + (editor_.setting(kShowHeader) ? 1 : 0);
                if (sum >= int(pos)) break;
            }
        }
        goToRung(rung, 0);
        syncVerticalThumb();
        return;
    }
    if (rowMode) {
        switch (code) {
        case SB_LINEUP:
            if (rowOffset > 0) --rowOffset, moveCursor(0, -1);
            break;
        case SB_LINEDOWN:
            if (rowOffset < maxRowOffset) ++rowOffset, moveCursor(0, 1);
            break;
        case SB_PAGEUP:
            rowOffset = std::max(rowOffset - visibleRows, 0);
            moveRows(-visibleRows);
            break;
        case SB_PAGEDOWN:
            rowOffset = std::min(rowOffset + visibleRows, maxRowOffset);
            moveRows(visibleRows);
            break;
        default: break;
        }
        syncVerticalThumb();
        return;
    }
    switch (code) {
    case SB_LINEUP:
        // At the top of the window, rungs are loaded above first; this raises rowOffset, so the
        // line step below has room. At rung 0 nothing loads and nothing moves.
        if (rowOffset < 1) shiftRungWindow(-1);
        if (rowOffset >= 1) --rowOffset, moveCursor(0, -1);
        break;
    case SB_LINEDOWN:
        if (rowOffset < maxRowOffset && editor_.currentIndex() < 18) {
            ++rowOffset, moveCursor(0, 1);
        } else {
            shiftRungWindow(+1);
            if (rowOffset < maxRowOffset) ++rowOffset, moveCursor(0, 1);
        }
        break;
    case SB_PAGEUP:
        if (rowOffset <= visibleRows) shiftRungWindow(-1);
        // The cursor moves before rowOffset is changed, since moveCursor may shift the window and
        // rewrite rowOffset itself.
        moveRows(-visibleRows);
        rowOffset = std::max(rowOffset - visibleRows, 0);
        break;
    case SB_PAGEDOWN:
        if (rowOffset + visibleRows >= maxRowOffset || editor_.currentIndex() >= 18) shiftRungWindow(+1);
        moveRows(visibleRows);
        rowOffset = std::min(rowOffset + visibleRows, maxRowOffset);
        break;
    default: break;
    }
    syncVerticalThumb();
}

void CLadderViewModel::onHScroll(UINT code, UINT pos)
{
    switch (code) {
    case SB_LINEUP: firstColumn = std::max(firstColumn - 1, 0); break;
    case SB_LINEDOWN: firstColumn = std::min(firstColumn + 1, columnRange); break;
    case SB_PAGEUP: firstColumn = std::max(firstColumn - visibleColumns, 0); break;
    case SB_PAGEDOWN: firstColumn = std::min(firstColumn + visibleColumns, columnRange); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: firstColumn = std::clamp(int(pos), 0, columnRange); break;
    default: break;
    }
    port_.invalidate();
    port_.setScrollPos(SB_HORZ, firstColumn);
}

bool CLadderViewModel::cursorOnText() const
{
    const vqLadderGrid* g = editor_.grid(editor_.currentIndex());
    if (!g || editor_.cursorRow() < 0) return false;
    const unsigned code = g->cell(editor_.cursorColumn(), editor_.cursorRow())->code;
    return code >= 46 && code <= 49;
}

// Jumps to the element's far edge before the step, so that one key press leaves it. On row 1 of an
// element covering rows 1 to 3, Down sets row 3 and then moves to 4. The edge is capped at the
// rung's last row.
void CLadderViewModel::leaveElement(int dy)
{
    const vqLadderGrid* g = editor_.grid(editor_.currentIndex());
    if (g && editor_.cursorRow() >= 0) {
        const vqGridNode* c = g->cell(editor_.cursorColumn(), editor_.cursorRow());
        const int edge = dy > 0 ? int(c->y2) : int(c->y1);
        editor_.setCursor(editor_.cursorColumn(), std::min(edge, lastRow(editor_.currentIndex())), g->userRung);
    }
    moveCursor(0, dy);
}

CRect CLadderViewModel::cursorRect() const
{
    const int slot = editor_.currentIndex();
    const vqLadderGrid* g = editor_.grid(slot);
    const CRungLayout* l = editor_.layout(slot);
    if (!g || !l) return {};
    if (editor_.cursorRow() < 0) {
        if (!l->header) return {};
        const CRect c = port_.clientRect();
        return CRect(c.left + 1, l->header->rect.top + 1, c.right - 1, l->header->rect.bottom - 1);
    }
    const vqGridNode* c = g->cell(editor_.cursorColumn(), editor_.cursorRow());
    return CRect(c->rect[0], c->rect[1], c->rect[2], c->rect[3]);
}

// All four corners must lie inside, borders included; a partly covered cell counts as not visible.
bool CLadderViewModel::visible(const CRect& r) const
{
    const CRect c = port_.clientRect();
    auto in = [&](int x, int y) { return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom; };
    return in(r.left, r.top) && in(r.right, r.top) && in(r.left, r.bottom) && in(r.right, r.bottom);
}

void CLadderViewModel::scrollToCursor()
{
    const int slot = editor_.currentIndex();
    // Aims to put the cursor near the middle: 12 rows above, cursor row 1 and 8 visible rows give
    // 12 + 2 + 1 - 4 = 11. In window mode a target outside the range shifts the window instead,
    // and rowOffset is what the shift leaves.
    const int wanted = rowsAbove(slot) + 2 + editor_.cursorRow() - visibleRows / 2;
    if (wanted < 0 && !rowMode) shiftRungWindow(-1);
    else if (wanted > maxRowOffset && !rowMode) shiftRungWindow(+1);
    else rowOffset = std::clamp(wanted, 0, maxRowOffset);
    syncVerticalThumb();
}

void CLadderViewModel::onKeyDown(UINT key, bool shift, bool control)
{
    const int n = numRungs();
    // Both are read before any movement: the old rung anchors the mark, and marked tells whether a
    // mark must first be started on it.
    const int oldRung = editor_.cursorRung();
    const bool marked = editor_.markFirst() >= 0;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT: {
        const bool up = key == VK_PRIOR;
        if (!shift) {
            editor_.clearMark();
            onVScroll(up ? SB_PAGEUP : SB_PAGEDOWN, 0, false);
            break;
        }
        onVScroll(up ? SB_PAGEUP : SB_PAGEDOWN, 0, true);
        const int slot = editor_.currentIndex();
        const int target = up ? firstRow(slot) : lastRow(slot);
        // The count bounds the tries, so a row that the editor does not take cannot hang the key.
        for (int guard = 0; guard < 8 && editor_.cursorRow() != target; ++guard)
            editor_.setCursor(editor_.cursorColumn(), target, editor_.cursorRung());
        if (up) {
            if (!marked) editor_.extendUp(oldRung, oldRung);
            if (editor_.cursorRung() != oldRung) editor_.extendUp(editor_.cursorRung(), oldRung);
        } else {
            if (!marked) editor_.extendDown(oldRung, oldRung);
            // Starting unmarked on rung 5 and landing on 8 calls extendDown(5, 5) and then
            // extendDown(8, 5).
            if (editor_.cursorRung() != oldRung) editor_.extendDown(editor_.cursorRung(), oldRung);
        }
        break;
    }
    case VK_HOME:
    case VK_END: {
        const bool home = key == VK_HOME;
        if (control) {
            goToRung(home ? 0 : n, 0);
            if (!shift) {
                editor_.clearMark();
            } else if (home) {
                if (!marked) editor_.extendUp(oldRung, oldRung);
                editor_.extendUp(0, oldRung);
            } else {
                if (!marked) editor_.extendDown(oldRung, oldRung);
                editor_.extendDown(n, oldRung);
            }
            break;
        }
        if (n == 0 || shift) break;
        editor_.clearMark();
        editor_.setCursor(home ? 0 : 10, editor_.cursorRow(), editor_.cursorRung());
        break;
    }
    case VK_LEFT:
    case VK_RIGHT:
        if (shift || n == 0 || cursorOnText()) break;
        editor_.clearMark();
        moveCursor(key == VK_LEFT ? -1 : 1, 0);
        // Posted rather than done at once, so the scroll follows after this key is finished.
        if (!visible(cursorRect())) port_.postHScroll(key == VK_LEFT ? SB_LINEUP : SB_LINEDOWN);
        break;
    case VK_UP:
    case VK_DOWN: {
        const bool up = key == VK_UP;
        const int slot = editor_.currentIndex();
        if (!shift) {
            if (up && oldRung == 0 && editor_.cursorRow() == firstRow(slot)) break;
            if (!up && oldRung == n) break;
            editor_.clearMark();
            leaveElement(up ? -1 : 1);
        } else {
            // Going to the rung's edge row first makes the following single step leave the rung.
            editor_.setCursor(editor_.cursorColumn(), up ? firstRow(slot) : lastRow(slot), oldRung);
            // The first Shift+Up marks the current rung without moving; later presses move and
            // extend. On the extra entry at the end, even the first press moves up, so the mark
            // takes in a real rung.
            if (up && ((!marked && oldRung == n) || marked)) moveCursor(0, -1);
            if (!up && marked) moveCursor(0, 1);
            if (up) {
                if (!marked) editor_.extendUp(oldRung, oldRung);
                if (editor_.cursorRung() != oldRung) editor_.extendUp(editor_.cursorRung(), oldRung);
            } else {
                if (!marked) editor_.extendDown(oldRung, oldRung);
                if (editor_.cursorRung() != oldRung) editor_.extendDown(editor_.cursorRung(), oldRung);
            }
        }
        if (!visible(cursorRect())) {
            rowOffset = std::clamp(rowOffset + (up ? -1 : 1), 0, maxRowOffset);
            syncVerticalThumb();
        }
        break;
    }
    default: return;
    }
    port_.invalidate();
}

// Searches only the slots given by setVisibleSlots; before that call the range is empty and the
// result is kind -1. A header hit keeps the cursor's column and returns row -1.
CLadderViewModel::Hit CLadderViewModel::hitTest(CPoint point) const
{
    Hit hit;
    for (int slot = std::max(firstVisibleSlot, 0); slot <= lastVisibleSlot && slot <= editor_.lastIndex(); ++slot) {
        const CRungLayout* l = editor_.layout(slot);
        const vqLadderGrid* g = editor_.grid(slot);
        if (l->header && l->header->rect.PtInRect(point)) return {0, slot, editor_.cursorColumn(), -1};
        for (int y = 0; y < l->usedRows; ++y)
            for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
                const vqGridNode* c = g->cell(x, y);
                if (CRect(c->rect[0], c->rect[1], c->rect[2], c->rect[3]).PtInRect(point)) return {1, slot, x, y};
            }
    }
    return hit;
}

void CLadderViewModel::onLButtonDown(CPoint point)
{
    // A click clears the mark even when it hits nothing, while the cursor moves only on a hit.
    editor_.clearMark();
    const Hit hit = hitTest(point);
    if (hit.kind >= 0) {
        editor_.setCurrentIndex(hit.slot);
        editor_.setCursor(hit.column, hit.row, editor_.grid(hit.slot)->userRung);
        editor_.setRefreshNeeded(true);
    }
    port_.invalidate();
}
