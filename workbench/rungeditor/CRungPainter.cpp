/*
 * Draws the rung being edited, header band first and grid below it, and doubles as the source of
 * the mouse geometry. paint takes the scroll offsets and font metrics, then drawHeader and
 * drawGrid share a running top edge, drawY_, so the header has to be drawn before the grid. While
 * drawing, each cell's rectangle is stored in the grid and the band's in the layout, where the
 * view's hit test reads them. Element figures and grid marks are delegated to the ladder view's
 * painter.
 */
#include "workbench/rungeditor/CRungPainter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/ladder/vqLadderGrid.h"
#include "workbench/ladderview/CLadderElements.h"
#include "workbench/rungeditor/CRungEditor.h"

using namespace ladderinfo;

// The negative height asks for the height of the characters themselves, not of the whole text
// cell. The view also uses this font for its own window and for the in-place edit box.
CRungPainter::CRungPainter() : headerBrush(RGB(192, 192, 192)), blockBrush(RGB(0, 0, 0)), redBrush(RGB(250, 0, 0))
{
    font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
}

void CRungPainter::paint(CDC& dc, CRungEditor& editor, int hoff, int voff)
{
    problems_.clear();
    hoff_ = hoff;
    voff_ = voff;
    CFont* old = dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    h_ = tm.tmHeight;
    w_ = tm.tmAveCharWidth;
    // Running top of the next band in unscrolled pixels: drawHeader adds the header height,
    // drawGrid one cell height per row.
    drawY_ = 0;
    dc.SetBkMode(TRANSPARENT);
    drawHeader(dc, editor);
    dc.SetBkMode(OPAQUE);
    drawGrid(dc, editor);
    dc.SelectObject(old);
}

void CRungPainter::drawHeader(CDC& dc, CRungEditor& editor)
{
    vqLadderGrid& grid = *editor.grid;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY, lx = vqLadderGrid::leftRailX,
              rx = vqLadderGrid::rightRailX;
    dc.FillRect(CRect(lx - hoff_, -voff_, lx - hoff_ + 2, gy - voff_), &blockBrush);
    dc.FillRect(CRect(11 * gx - hoff_ + lx, -voff_, 11 * gx - hoff_ + lx + 2, gy - voff_), &blockBrush);
    char label[32] = "";
    switch (grid.headKind) {
    // The prefix is passed as an argument, so the percent sign in "%L" is not read as a format.
    // Head number 5 gives "%L5:" for a label and "SR5:" for a subroutine, while steps take no
    // colon. Other head kinds leave the text empty and no label is drawn.
    case vqLabelHead: std::snprintf(label, sizeof label, "%s%d:", "%L", grid.headNumber); break;
    case vqSubroutineHead: std::snprintf(label, sizeof label, "%s%d:", "SR", grid.headNumber); break;
    case vqInitialStepHead: std::snprintf(label, sizeof label, "%s%d", "=*=", grid.headNumber); break;
    case vqStepHead: std::snprintf(label, sizeof label, "%s%d", "-*-", grid.headNumber); break;
    case vqPostHead: std::snprintf(label, sizeof label, "=*= POST"); break;
    default: break;
    }
    const int height = editor.layout->headerHeight;
    const CRect band(2 * lx - hoff_, drawY_ - voff_, 11 * gx - rx - hoff_ + lx, drawY_ - voff_ + height);
    // Kept for the view, which tests clicks against it and takes it as the selection rectangle
    // while the header is selected.
    if (editor.layout->header) editor.layout->header->rect = band;
    dc.FillRect(band, &headerBrush);
    dc.FrameRect(band, editor.info->word[kCursorRow] == -1 ? &redBrush : &blockBrush);
    // Characters left for a comment after the twelve-character indent: a band 600 pixels wide with
    // 8-pixel characters gives 75 - 12 = 63. The test avoids dividing by a zero width.
    const int room = w_ > 0 ? band.Width() / w_ - 12 : 0;
    char title[32];
    std::snprintf(title, sizeof title, "RUNG %d", grid.userRung);
    dc.TextOut(band.left + 2 * w_, band.top + h_ / 4, title);
    dc.TextOut(band.left + 12 * w_, band.top + h_ / 4, CLadderPainter::cut(std::string(grid.comment[0]), room));
    if (label[0]) dc.TextOut(band.left + 2 * w_, band.top + h_ + h_ / 2, label);
    dc.TextOut(band.left + 12 * w_, band.top + h_ + h_ / 2, CLadderPainter::cut(std::string(grid.comment[1]), room));
    drawY_ += height;
}

void CRungPainter::drawGridCorners(CDC& dc, CRungEditor& editor, const CRect& r)
{
    if (editor.info->word[kShowGrid]) figures_.drawGridMarks(dc, r);
}

void CRungPainter::drawGrid(CDC& dc, CRungEditor& editor)
{
    vqLadderGrid& grid = *editor.grid;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY, lx = vqLadderGrid::leftRailX;
    // A bottom of 0 means that no element has claimed the cell yet in this paint. Without this
    // reset the rectangles of the last paint would make every cell look covered, and no figure
    // would be drawn.
    for (vqGridNode& n : grid.nodes) n.rect[3] = 0;
    const int cursorColumn = int(editor.info->word[kCursorColumn]), cursorRow = int(editor.info->word[kCursorRow]);
    for (int y = 0; y < vqLadderGrid::kRows; ++y) {
        const int T = drawY_ - voff_;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
            vqGridNode& cell = *grid.cell(x, y);
            int w = 1, h = 1;
            vqLadderInfo::guiSize(cell.code, w, h);
            // With gx 60, lx 10 and no scroll, an element two columns wide at column 2 runs from
            // 132 to 250. The extra 2 on the left clears the power rail's width.
            const CRect r(x * gx - hoff_ + lx + 2, T, (x + w) * gx - hoff_ + lx, T + h * gy);
            const bool origin = cell.rect[3] == 0;
            if (origin) {
                // The first cell reached in row order is the element's top left one; it gives its
                // rectangle to the whole footprint, cut off at the grid's edge. Later cells of the
                // footprint then find a bottom other than 0 and draw no figure of their own.
                for (int xx = x; xx < std::min(x + w, vqLadderGrid::kColumns); ++xx)
                    for (int yy = y; yy < std::min(y + h, vqLadderGrid::kRows); ++yy) {
                        vqGridNode& s = *grid.cell(xx, yy);
                        s.rect[0] = r.left, s.rect[1] = r.top, s.rect[2] = r.right, s.rect[3] = r.bottom;
                        if (&s != &cell) s.label = cell.label;
                    }
                drawGridCorners(dc, editor, r);
            }
            // A covered cell holds the rectangle of the whole element, so a cursor on it frames
            // the whole element.
            const CRect cr(cell.rect[0], cell.rect[1], cell.rect[2], cell.rect[3]);
            if (x == cursorColumn && y == cursorRow) {
                dc.FrameRect(CRect(cr.left + 1, cr.top + 1, cr.right - 1, cr.bottom - 1), &redBrush);
            }
            if (x == 0) dc.FillRect(CRect(lx - hoff_, T, lx - hoff_ + 2, T + gy), &blockBrush);
            if (origin) drawFigure(dc, editor, cell, cr);
            if (cell.down) {
                // The link runs along the cell's right edge, from 11 pixels above this row's
                // bottom to the same height in the next row. With T 100 and gy 60 that is from 149
                // to 209.
                const int lxx = (x + 1) * gx - hoff_ + lx;
                dc.MoveTo(lxx, T + gy - 11);
                dc.LineTo(lxx, T + 2 * gy - 11);
            }
        }
        const int rail = 11 * gx - hoff_ + lx;
        dc.FillRect(CRect(rail, T, rail + 2, T + gy), &blockBrush);
        drawY_ += gy;
    }
}

void CRungPainter::drawFigure(CDC& dc, CRungEditor& editor, vqGridNode& cell, const CRect& r)
{
    const unsigned code = cell.code;
    if (code == 0) return;
    // A rung shown as text never reaches the rung editor.
    if (!CLadderPainter::knownCode(code) || (code >= 46 && code <= 49)) {
        // Only noted here; the list is emptied at the start of the next paint.
        problems_.emplace_back(int(cell.x1), int(cell.y1));
        return;
    }
    dc.SetBkMode(TRANSPARENT);
    figures_.drawFigure(dc, cell, r, *editor.info);
    dc.SetBkMode(OPAQUE);
}
