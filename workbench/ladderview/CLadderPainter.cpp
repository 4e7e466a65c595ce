/*
 * Draws an editor's rungs from top to bottom into a window, and single elements on their own.
 * paint walks the slots, drawing each header and then its rows, while the drawY of Pass carries
 * the height reached from one to the next; so the order is fixed and no slot may be left out.
 * drawRung records each element's window rectangle in its cells and passes it to drawFigure, which
 * picks the shape by graphic code and takes texts and live values from the cell's edit object.
 * Codes without a shape are collected in problems_.
 */
#include "workbench/ladderview/CLadderPainter.h"

#include <algorithm>
#include <cstdio>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "workbench/ladderview/CLadderEditor.h"
#include "workbench/ladderview/CLadderElements.h"

using namespace ladderinfo;

namespace {
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
}  // namespace

// One paint's values.
struct CLadderPainter::Pass {
    CDC& dc;
    CLadderEditor& editor;
    CLadderTextBoxes* boxes;
    CRect client;
    int gx, gy, hy, lx, rx;
    // Scroll offsets in pixels: a firstColumn of 2 gives hoff = 2 * gx. Subtracting them turns
    // rung positions into window positions.
    int hoff, voff;
    int h, w, W;
    // Height reached so far, before scrolling. Headers and rows add to it even when they lie
    // outside the window.
    int drawY = 0;
    // Marks the cells of the current rung that an element already spans, at index x * kRows + y.
    bool covered[vqLadderGrid::kCells];
};

// One element's drawing: the text metrics, the settings, and what only a paint of the whole
// window does (the texts read again from the program first, the text boxes).
struct CLadderPainter::Figure {
    CDC& dc;
    const vqLadderInfo& info;
    int h, w, W;
    bool reload;
    CLadderTextBoxes* boxes;
    int slot;
    bool animating() const { return info.word[kAnimating] != 0; }
};

CLadderPainter::CLadderPainter()
    : gridPen(PS_DOT, 1, COLORREF(0xC8C8C8)), blackPen(PS_SOLID, 1, COLORREF(0x000000)),
      redPen(PS_SOLID, 1, COLORREF(0x0000FA)), trueBrush(COLORREF(0x00FF00)), markBrush(COLORREF(0xFFFF00)),
      falseBrush(COLORREF(0xFFFFFF)), blockBrush(COLORREF(0x000000)), cursorBrush(COLORREF(0x0000FA)),
      headerBrush(COLORREF(0xC0C0C0))
{
    // The fixed pitch matters: the text limits below divide a width by one average character.
    font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
}

std::string CLadderPainter::cut(const std::string& s, int n)
{
    // Keeps at most n bytes without splitting a two-byte character: a byte from 0x81 up is taken
    // together with the next one. For a letter followed by two such pairs, n = 3 keeps the letter
    // and one pair, n = 2 only the letter.
    if (n <= 0) return {};
    if (int(s.size()) <= n) return s;
    int i = 0;
    while (i < n) {
        const int step = (static_cast<unsigned char>(s[size_t(i)]) >= 0x81 && i + 1 < int(s.size())) ? 2 : 1;
        if (i + step > n) break;
        i += step;
    }
    return s.substr(0, size_t(i));
}

bool CLadderPainter::knownCode(unsigned c)
{
    // Must agree with drawFigure. A code accepted here without a case there would be drawn as a
    // function block, which is what follows its switch.
    switch (c) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 180: return true;
    default: return (c >= 30 && c <= 42) || (c >= 46 && c <= 49) || (c >= 140 && c <= 147);
    }
}

void CLadderPainter::paint(CDC& dc, CLadderEditor& editor, const CRect& client, int firstColumn, int rowOffset,
                           CLadderTextBoxes* boxes)
{
    problems_.clear();
    // Selected before the metrics are read, because GetTextMetrics describes the font currently in
    // the DC.
    CFont* oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // Filled by position, so this list must keep the order of the fields in Pass.
    Pass p{dc,
           editor,
           boxes,
           client,
           vqLadderGrid::gridNodeX,
           vqLadderGrid::gridNodeY,
           vqLadderGrid::rungHeaderY,
           vqLadderGrid::leftRailX,
           vqLadderGrid::rightRailX,
           vqLadderGrid::gridNodeX * firstColumn,
           vqLadderGrid::gridNodeY * rowOffset,
           tm.tmHeight,
           tm.tmAveCharWidth,
           tm.tmMaxCharWidth,
           0,
           {}};
    // Both stay -1 if no rung lies in the window.
    firstVisibleSlot = lastVisibleSlot = -1;
    editor.viewWidth = client.Width();
    for (int slot = 0; slot <= editor.lastIndex(); ++slot) {
        drawRungHeader(p, slot);
        drawRung(p, slot);
    }
    // The font is a member, so it must not stay selected in the caller's DC: GDI cannot delete an
    // object that a DC still holds.
    dc.SelectObject(oldFont);
}

void CLadderPainter::drawRungHeader(Pass& p, int slot)
{
    CLadderEditor& ed = p.editor;
    CRungLayout* layout = ed.layout(slot);
    vqLadderGrid* grid = ed.grid(slot);
    if (!layout || !grid || !layout->header) return;
    CDC& dc = p.dc;
    const int top = p.drawY - p.voff;
    const int rightRail = 11 * p.gx - p.hoff + p.lx;
    dc.FillRect(CRect(p.lx - p.hoff, top, p.lx - p.hoff + 2, top + p.hy + 2), &blockBrush);
    dc.FillRect(CRect(rightRail, top, rightRail + 2, top + p.hy + 2), &blockBrush);

    char label[32] = "";
    switch (grid->headKind) {
    // %L is passed as an argument because its percent sign would start a conversion inside the
    // format. A headNumber of 5 gives %L5: with the colon.
    case vqLabelHead: std::snprintf(label, sizeof label, "%s%d:", "%L", grid->headNumber); break;
    case vqSubroutineHead: std::snprintf(label, sizeof label, "%s%d:", "SR", grid->headNumber); break;
    case vqInitialStepHead: std::snprintf(label, sizeof label, "%s%d", "=*=", grid->headNumber); break;
    case vqStepHead: std::snprintf(label, sizeof label, "%s%d", "-*-", grid->headNumber); break;
    case vqPostHead: std::snprintf(label, sizeof label, "=*= POST"); break;
    default: break;
    }
    // Cursor row -1 is the header. The status text left by a cell is cleared there, and the flag
    // is reset so that this happens once per cursor move.
    const bool cursorHere = ed.cursorRung() == grid->userRung && ed.cursorRow() == -1;
    if (cursorHere && ed.refreshNeeded()) {
        ed.setStatusText("");
        ed.setRefreshNeeded(false);
    }
    if (ed.setting(kShowHeader) || grid->headKind == vqNewRung) {
        const CRect band(2 * p.lx - p.hoff, top, 11 * p.gx - p.rx - p.hoff + p.lx, top + p.hy);
        layout->header->rect = band;
        dc.FillRect(band, &headerBrush);
        dc.FrameRect(band, cursorHere ? &cursorBrush : &blockBrush);
        // The comments start 12 characters in, so these come off the room: a band of 600 pixels
        // with characters of 8 leaves 75 - 12 = 63. A negative result makes cut return an empty
        // text.
        const int room = p.w > 0 ? band.Width() / p.w - 12 : 0;
        char title[32];
        std::snprintf(title, sizeof title, "RUNG %d", grid->userRung);
        dc.TextOut(band.left + 2 * p.w, top + p.h / 4, title);
        dc.TextOut(band.left + 12 * p.w, top + p.h / 4, cut(std::string(grid->comment[0]), room));
        if (label[0]) dc.TextOut(band.left + 2 * p.w, top + p.h + p.h / 2, label);
        dc.TextOut(band.left + 12 * p.w, top + p.h + p.h / 2, cut(std::string(grid->comment[1]), room));
        p.drawY += p.hy;
    } else if (label[0]) {
        const CRect area(2 * p.lx - p.hoff, top, p.gx / 2 - p.rx - p.hoff + p.lx + p.gx, top + p.hy);
        layout->header->rect = area;
        // Centres a box two text lines high within the header's height.
        const int boxTop = top + (p.hy - 2 * p.h) / 2;
        CPen* oldPen = dc.SelectObject(cursorHere ? &redPen : &blackPen);
        CBrush* oldBrush = dc.SelectObject(&headerBrush);
        dc.Rectangle(area.left, boxTop, area.right, boxTop + 2 * p.h);
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        dc.TextOut(area.left + 2 * p.w, boxTop + p.h / 2, label);
        p.drawY += p.hy;
    }
}

void CLadderPainter::drawRung(Pass& p, int slot)
{
    CLadderEditor& ed = p.editor;
    CRungLayout* layout = ed.layout(slot);
    vqLadderGrid* grid = ed.grid(slot);
    if (!layout || !grid) return;
    CDC& dc = p.dc;
    const int rows = layout->usedRows;
    const bool marked = ed.isMarked(grid->userRung);
    const int rightRail = 11 * p.gx - p.hoff + p.lx;
    if (marked)
        dc.FillRect(CRect(p.lx - p.hoff, p.drawY - p.voff, rightRail, p.drawY - p.voff + rows * p.gy), &markBrush);
    // A rung outside the window still goes through the loop, because its cells need their
    // rectangles and drawY must be right for the rungs after it.
    const bool visible = p.drawY - p.voff + rows * p.gy >= 0 && p.drawY - p.voff <= p.client.bottom;
    if (visible) {
        if (firstVisibleSlot < 0) firstVisibleSlot = slot;
        lastVisibleSlot = slot;
    }
    std::fill(std::begin(p.covered), std::end(p.covered), false);
    bool textShown = false;
    for (int y = 0; y < rows; ++y) {
        const int T = p.drawY - p.voff;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
            vqGridNode& cell = *grid->cell(x, y);
            const unsigned code = cell.code;
            int w = 1, h = 1;
            vqLadderInfo::guiSize(code, w, h);
            // L lies 2 pixels past the R of the element to its left; the figures bridge that gap
            // by starting their wires at L - 1 or L - 2.
            const int L = x * p.gx - p.hoff + p.lx + 2, R = (x + w) * p.gx - p.hoff + p.lx, B = T + h * p.gy;
            // The walk reaches an element first at its upper left cell. The rest of its span is
            // covered by then and is not drawn again.
            const bool origin = !p.covered[x * vqLadderGrid::kRows + y];
            if (origin) {
                for (int xx = x; xx < std::min(x + w, vqLadderGrid::kColumns); ++xx)
                    for (int yy = y; yy < std::min(y + h, vqLadderGrid::kRows); ++yy) {
                        // Each cell of the span gets the whole rectangle and the label, so the
                        // cursor frame surrounds the complete element whichever of its cells the
                        // cursor is on.
                        vqGridNode& s = *grid->cell(xx, yy);
                        s.rect[0] = L, s.rect[1] = T, s.rect[2] = R, s.rect[3] = B;
                        if (&s != &cell) s.label = cell.label;
                        p.covered[xx * vqLadderGrid::kRows + yy] = true;
                    }
                drawGridCorners(p, CRect(L, T, R, B));
            }
            if (!visible) continue;
            const CRect r(cell.rect[0], cell.rect[1], cell.rect[2], cell.rect[3]);
            const bool cursorHere = ed.cursorRung() == grid->userRung && ed.cursorRow() == y && ed.cursorColumn() == x;
            if (cursorHere && !marked)
                dc.FrameRect(CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), &cursorBrush);
            if (x == 0) dc.FillRect(CRect(p.lx - p.hoff, T, p.lx - p.hoff + 2, T + p.gy + 2), &blockBrush);
            if (origin) {
                if (code >= 46 && code <= 49) textShown = true;
                drawElement(p, slot, cell, r);
            }
            if (cursorHere && !marked && ed.refreshNeeded()) {
                const std::string label(cell.label);
                // A label longer than its figure can show goes to the status text in full: a
                // contact has room for 6 characters, so one of 8 appears there.
                const size_t fits = code == 17 ? 12 : code == 10 ? 26 : 6;
                ed.setStatusText(label.size() > fits ? label.c_str() : "");
                ed.setRefreshNeeded(false);
            }
            if (cell.down) {
                const int lx = (x + 1) * p.gx - p.hoff + p.lx;
                // The link joins this row's wire to the next one's. drawFigure puts the wire at B
                // - 3 - 8, hence the 11.
                dc.MoveTo(lx, T + p.gy - 11);
                dc.LineTo(lx, T + 2 * p.gy - 11);
            }
        }
        if (visible) dc.FillRect(CRect(rightRail, T, rightRail + 2, T + p.gy + 2), &blockBrush);
        p.drawY += p.gy;
    }
    // textShown is set only while a list rung is visible, so its box is removed as well when the
    // rung scrolls out of the window.
    if (p.boxes && !textShown && p.boxes->hasBox(slot)) p.boxes->deleteBox(slot);
}

void CLadderPainter::drawLiveState(Figure& f, unsigned code, CLadderElement* element, int L, int R, int B, int wire)
{
    static const unsigned filled[] = {2, 3, 4, 5, 12, 13, 14, 15, 32, 35, 36, 37, 38, 39, 40, 41, 42};
    if (std::find(std::begin(filled), std::end(filled), code) == std::end(filled)) return;
    auto* contact = dynamic_cast<CContactElement*>(element);
    if (!contact) return;
    contact->readLiveValues();
    // 9999 remains when the contact's operand cannot be animated, and then no state is drawn.
    if (!contact->prepared() || contact->liveValue == 9999) return;
    // A closed contact, a negated or reset coil pass power when their operand is 0.
    const bool inverted = code == 3 || code == 13 || code == 14;
    // Comparing the two booleans flips the state for inverted codes: code 3 with value 0 gives
    // false != true, which is on.
    const bool on = (contact->liveValue != 0) != inverted;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY;
    f.dc.FillRect(CRect(L + 6, wire - gy / 10, R - 6, wire + gy / 10 + 3), on ? &trueBrush : &falseBrush);
    if (contact->liveSecond == 0) return;
    // The forced mark: a small F under the wire. Its height grows with the rows but the wire
    // stays 11 pixels above the element's bottom, so on a tall display the F is kept within the
    // element: below it the next row or the next rung's header band is drawn.
    const int x = L + gx / 7, w = f.w;
    // B - 1 equals wire + 10, so the limit takes effect once gridNodeY reaches 90, where gy / 10 +
    // 2 is 11. At 100 the F ends at wire + 10 instead of wire + 12, and its middle bar moves to
    // wire + 5.
    const int top = wire + 1, tall = wire + gy / 10 + 2, bottom = std::min(tall, B - 1);
    const int middle = bottom == tall ? wire + gy / 20 + 2 : top + (bottom - top) / 2;
    f.dc.MoveTo(x, bottom);
    f.dc.LineTo(x, top);
    f.dc.LineTo(x + w - 1, top);
    f.dc.MoveTo(x, middle);
    f.dc.LineTo(x + (w - 1) / 2, middle);
}

void CLadderPainter::dots(CDC& dc, int x, int bottom)
{
    for (int k = 0; k < 3; ++k) dc.FillRect(CRect(x + 4 * k, bottom - 2, x + 4 * k + 2, bottom), &blockBrush);
}

void CLadderPainter::drawElement(Pass& p, int slot, vqGridNode& cell, const CRect& r)
{
    if (!knownCode(cell.code)) {
        problems_.push_back({p.editor.grid(slot)->userRung, int(cell.x1), int(cell.y1), cell.code});
        return;
    }
    Figure f{p.dc, p.editor.info(), p.h, p.w, p.W, true, p.boxes, slot};
    drawFigure(f, cell, r);
}

bool CLadderPainter::drawFigure(CDC& dc, vqGridNode& cell, const CRect& r, const vqLadderInfo& info)
{
    if (!knownCode(cell.code)) return false;
    TEXTMETRIC tm;
    // No font is selected here, so size and spacing follow the one the caller has put in the DC.
    // Contact texts are drawn as they stand, without rereading the program.
    dc.GetTextMetrics(&tm);
    Figure f{dc, info, tm.tmHeight, tm.tmAveCharWidth, tm.tmMaxCharWidth, false, nullptr, -1};
    drawFigure(f, cell, r);
    return true;
}

void CLadderPainter::drawFigure(Figure& f, vqGridNode& cell, const CRect& r)
{
    CDC& dc = f.dc;
    const unsigned code = cell.code;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int L3 = L + 3, T3 = T + 3, R3 = R - 3, B3 = B - 3;
    // The power line runs at B - 11 in each figure that has one. Neighbours meet at this height,
    // and the vertical links of drawRung count on it.
    const int wire = B3 - 8;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY, h = f.h, w = f.w;
    // LineTo leaves out its end point, so the ends passed in lie one pixel past the last one
    // drawn.
    auto line = [&](int x1, int y1, int x2, int y2) {
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    };
    auto stubs = [&] {
        line(L3 - 5, wire, L3, wire);
        line(R3 - 1, wire, R3 + 3, wire);
    };
    auto centredText = [&](const char* t) {
        CRect tr(L, B3 - h / 2 - 8, R, B3 + h / 2 - 4);
        dc.DrawText(t, -1, &tr, kCentred);
    };
    auto element = dynamic_cast<CLadderElement*>(cell.editObject);
    // Comes first so that wires and symbols are drawn over the coloured bar and stay readable.
    if (f.animating()) drawLiveState(f, code, element, L, R, B, wire);
    switch (code) {
    case 0: return;
    case 2:
    case 3:
    case 4:
    case 5:
    case 32:
    case 37:
    case 38:
    case 39: {
        // The bars stand at 3/7 and 4/7 of the width and move apart by lw to make room for
        // letters. With gx = 70 and w = 8, code 2 has them at 30 and 40, code 32 at 14 and 56.
        const int lw = code == 2 || code == 3 ? 0 : code == 4 || code == 5 ? w : 2 * w;
        const int x1 = L + 3 * gx / 7 - lw, x2 = L + 4 * gx / 7 + lw;
        line(L - 2, wire, x1, wire);
        line(x2, wire, R3 + 4, wire);
        line(x1, wire - gy / 10, x1, wire - gy / 10 + gy / 5);
        line(x2, wire - gy / 10, x2, wire - gy / 10 + gy / 5);
        if (code == 3)
            line(L - 2 + 4 * gx / 7, wire - gy / 10, L - 2 + 4 * gx / 7 + 4 - gx / 7, wire - gy / 10 + gy / 5);
        static const char* const letters[] = {"P", "N"};
        if (code == 4 || code == 5) centredText(letters[code - 4]);
        if (code == 32) centredText("XOR");
        if (code == 37) centredText("XORN");
        if (code == 38) centredText("XORF");
        if (code == 39) centredText("XORR");
        drawLabelLines(f, cell, r, wire);
        return;
    }
    case 6: line(L3 - 5, wire, R3 + 4, wire); return;
    case 10:
    case 17: {
        stubs();
        dc.FrameRect(CRect(L3, T3, R3, B3), &blockBrush);
        CRect tr(L3 + 3, T3 + 3, R3 - 3, B3 - 3);
        std::string text(cell.label);
        const int fits = w > 0 ? tr.Width() / w : 0;
        const bool tooLong = int(text.size()) > fits;
        // One more character is given up than needed, to leave a place for the dots.
        if (tooLong) text = cut(text, fits - 1);
        dc.DrawText(text, &tr, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        if (tooLong)
            for (int k = 0; k < 3; ++k)
                dc.FillRect(CRect(tr.right - w + 4 * k, tr.top + h - 2, tr.right - w + 4 * k + 2, tr.top + h),
                            &blockBrush);
        auto* expression = dynamic_cast<CExpressionElement*>(element);
        // The values are read before the text is made from them.
        if (f.animating() && expression) expression->readLiveValues();
        if (f.animating() && expression && expression->formatLiveValues()) {
            // An opaque background wipes out the values drawn before; formatLiveValues pads its
            // text with blanks for this.
            dc.SetBkMode(OPAQUE);
            CRect vr(tr.left, tr.top + h, tr.right, tr.bottom);
            dc.DrawText(expression->valueText, &vr, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            dc.SetBkMode(TRANSPARENT);
        }
        return;
    }
    case 12:
    case 13:
    case 14:
    case 15:
    case 35:
    case 36:
    case 40:
    case 41:
    case 42: {
        const int lw = code == 41 || code == 35 || code == 36 ? w : 0;
        // Centres the symbol: with gx = 70 and no lw it runs from 25 to 45, around 35. lw widens
        // it equally on both sides.
        const int x1 = L + 5 * gx / 14 - lw;
        line(L - 1, wire, x1, wire);
        line(x1 + 2 * gx / 7 + 2 * lw, wire, L + gx, wire);
        const int top = wire - gy / 10, bottom = top + gy / 5;
        // Arc runs counterclockwise from start to end, so top to bottom gives the left curve and
        // the second call, bottom to top, the right one. Swapping the ends would draw the rest of
        // the ellipse instead.
        dc.Arc(x1, top, x1 + 2 * gx / 7, bottom, x1, top, x1, bottom);
        const int x3 = x1 + 2 * lw;
        dc.Arc(x3, top, x3 + 2 * gx / 7, bottom, x3 + 2 * gx / 7, bottom, x3 + 2 * gx / 7, top);
        if (code == 13) line(L - 2 + 4 * gx / 7, top - 2, L - 2 + 4 * gx / 7 + 4 - gx / 7, top - 2 + gy / 5);
        const char* letter = code == 14   ? "R"
                             : code == 15 ? "S"
                             : code == 40 ? "#"
                             : code == 41 ? "#D"
                             : code == 35 ? "MCS"
                             : code == 36 ? "MCR"
                                          : nullptr;
        if (letter) centredText(letter);
        // Cells with codes 35 and 36 have a plain vqBaseLadder and so no operand texts.
        if (code != 35 && code != 36) drawLabelLines(f, cell, r, wire);
        return;
    }
    case 16:
    case 180: {
        const int x = L + 4 * gx / 7;
        line(L - 1, wire, x, wire);
        for (int k = 0; k < 2; ++k) {
            const int tip = x + 8 * k;
            const CPoint head[] = {CPoint(tip - 8, wire - 8), CPoint(tip, wire), CPoint(tip - 8, wire + 8)};
            dc.Polyline(head, 3);
        }
        CRect tr(L + 8, T + 7, R - 8, B - gy / 2 + h + 3);
        dc.DrawText(std::string(cell.label), &tr, kCentred);
        return;
    }
    case 30:
    case 31: {
        stubs();
        dc.Rectangle(L3, T3, R3, B3);
        CRect tr(L3 + 3, T3 + 3, R3 - 3, B3 - 3);
        // The newline moves the word to the second text row, which works only because
        // DT_SINGLELINE is left out.
        dc.DrawText(code == 30 ? "\nOPEN" : "\nSHORT", -1, &tr, DT_CENTER | DT_NOPREFIX);
        return;
    }
    case 33:
    case 34: {
        line(L - 1, wire, L + 5, wire);
        const CPoint left[] = {CPoint(L + 11, wire - 6), CPoint(L + 5, wire), CPoint(L + 11, wire + 6)};
        dc.Polyline(left, 3);
        const CPoint right[] = {CPoint(R - 12, wire - 6), CPoint(R - 6, wire), CPoint(R - 12, wire + 6)};
        dc.Polyline(right, 3);
        line(R - 6, wire, R, wire);
        centredText(code == 33 ? "RET" : "END");
        return;
    }
    case 46:
    case 47:
    case 48:
    case 49: {
        dc.FrameRect(CRect(L + 6, T + 5, R - 6, B - 5), &blockBrush);
        auto* list = dynamic_cast<CListRungElement*>(element);
        // Without text boxes only the frame appears; with them the box is placed just inside it.
        if (f.boxes && list) f.boxes->showBox(f.slot, CRect(L + 7, T + 6, R - 6, B - 6), list->joined());
        return;
    }
    default: break;
    }
    // Function blocks.
    auto* block = dynamic_cast<CFunctionBlockElement*>(element);
    // The title and the lines come from the element's texts, built first.
    if (block) block->buildInfoText();
    if (code == vqGraphic::kMessage) dc.Rectangle(L3, T3, R3, B3);
    else dc.FrameRect(CRect(L3, T3, R3, B3), &blockBrush);
    drawBlockPins(f, cell, r);
    if (!block) return;
    std::string text = block->infoText;
    if (f.animating()) block->readLiveValues();
    const bool live = f.animating() && block->formatLiveValues();
    CRect tr = code == vqGraphic::kMessage ? CRect(L3 + 3 * w, T3 + gy, R3 - 3 * w, B3 - gy / 2)
                                           : CRect(L3 + 3 * w - 2, T3 + h + gy, R3 - 3 * w + 2, B3 - gy / 2);
    if (code == vqGraphic::kFastCounter) tr.bottom += 10;
    // infoText has a newline before each line, and the first would leave an empty row at the top.
    if (!text.empty() && text[0] == '\n') text.erase(0, 1);
    dc.DrawText(text, &tr, DT_LEFT | DT_TOP | DT_NOPREFIX);
    if (live) {
        dc.SetBkMode(OPAQUE);
        // Four at most, because offsets has four entries while valueTexts has six. The row formula
        // is that of drawBlockPins, so value i stands level with pin i; i = 3 falls on B - 11.
        for (int i = 0; i < std::min(block->count, 4); ++i) {
            if (block->valueTexts[i].empty()) continue;
            const int yi = B - 3 * gy - 11 + i * gy;
            dc.TextOut(R3 - 3 * w - 7 * w + block->offsets[i], yi - h / 2, block->valueTexts[i]);
        }
        dc.SetBkMode(TRANSPARENT);
    }
}

void CLadderPainter::drawLabelLines(Figure& f, vqGridNode& cell, const CRect& r, int wire)
{
    auto* contact = dynamic_cast<CContactElement*>(cell.editObject);
    if (!contact) return;
    // Only a paint of the window rereads the program, so a changed line shows at the next paint.
    if (f.reload) contact->reload();
    const int bottom = wire - vqLadderGrid::gridNodeY / 10;
    CRect tr(r.left + 3, bottom - 3 * f.h, r.right - 3, bottom);
    const std::string &o1 = contact->operand1, &o2 = contact->operand2, &a = contact->address;
    std::string l1, l2, l3;
    // Rows fill from the bottom up, so a short text sits right above the symbol. With setting 2,
    // eight bytes put the first six in the middle row and the last two in the bottom one.
    switch (f.info.word[kLadderInformation]) {
    case 1:
        if (!o2.empty()) l1 = o1, l2 = o2, l3 = a;
        else if (!o1.empty()) l2 = o1, l3 = a;
        else l3 = a;
        break;
    case 2:
        if (!a.empty()) l1 = o1, l2 = o2, l3 = a;
        else if (!o2.empty()) l2 = o1, l3 = o2;
        else l3 = o1;
        break;
    default: l3 = o1; break;
    }
    f.dc.DrawText(l1 + "\n" + l2 + "\n" + l3, &tr, DT_CENTER | DT_NOPREFIX);
    // Half of a centred row of six characters is 3 * w wide, so the dots begin right behind a full
    // row.
    const int x = tr.left + 3 * f.w + tr.Width() / 2;
    if (contact->addressCut) dots(f.dc, x, tr.bottom);
    if (contact->operandCut) dots(f.dc, x, tr.bottom - f.h);
}

void CLadderPainter::drawBlockPins(Figure& f, vqGridNode& cell, const CRect& r)
{
    CDC& dc = f.dc;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int h = f.h, W = f.W, gy = vqLadderGrid::gridNodeY;
    std::string title(cell.label);
    if (auto* block = dynamic_cast<CFunctionBlockElement*>(cell.editObject)) {
        // A first title starting with % is left out; another one is set off from the label by a
        // blank row.
        if (!block->title[0].empty() && block->title[0][0] != '%') title += "\n\n" + block->title[0];
        for (int k = 1; k < 3; ++k)
            if (!block->title[k].empty()) title += "\n" + block->title[k];
    }
    CRect tr(L + 5, T + 8, R - 7, T + 6 * h);
    dc.DrawText(title, &tr, DT_CENTER | DT_NOPREFIX);
    const int code = int(cell.code);
    for (int i = 0; i < 4; ++i) {
        // Pin rows lie one cell height apart and end at the wire height. With gy = 40 they are at
        // B - 131, B - 91, B - 51 and B - 11.
        const int yi = B - 3 * gy - 11 + i * gy;
        if (i < vqRungBuilder::fcnIn(code)) {
            dc.MoveTo(L - 1, yi);
            dc.LineTo(L + 3, yi);
            CRect nr(L + 5, yi - h / 2 - 1, L + 2 * W + 7, yi + h / 2 - 1);
            dc.DrawText(std::string(vqRungBuilder::getInputString(code, i)), &nr,
                        DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
        if (i < vqRungBuilder::fcnOut(code)) {
            dc.MoveTo(R - 3, yi);
            dc.LineTo(R, yi);
            CRect nr(R - 3 * W - 9, yi - h / 2 - 1, R - 7, yi + h / 2 - 1);
            dc.DrawText(std::string(vqRungBuilder::getOutputString(code, i)), &nr,
                        DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
    }
}

void CLadderPainter::drawGridCorners(Pass& p, const CRect& r)
{
    if (p.editor.setting(kShowGrid)) drawGridMarks(p.dc, r);
}

void CLadderPainter::drawGridMarks(CDC& dc, const CRect& r)
{
    CPen* old = dc.SelectObject(&gridPen);
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Each mark is an angle with two arms of 10 pixels. The middle point is the corner, one pixel
    // outside the rectangle at the left and right.
    const CPoint marks[4][3] = {
        {CPoint(L - 1, T + 10), CPoint(L - 1, T), CPoint(L + 9, T)},
        {CPoint(L - 1, B - 10), CPoint(L - 1, B), CPoint(L + 9, B)},
        {CPoint(R + 1, T + 10), CPoint(R + 1, T), CPoint(R - 9, T)},
        {CPoint(R + 1, B - 10), CPoint(R + 1, B), CPoint(R - 9, B)},
    };
    for (const auto& m : marks) {
        dc.MoveTo(m[0]);
        dc.LineTo(m[1]);
        dc.LineTo(m[2]);
    }
    dc.SelectObject(old);
}
