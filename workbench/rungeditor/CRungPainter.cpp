#include "workbench/rungeditor/CRungPainter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "workbench/ladderview/CLadderElements.h"
#include "workbench/ladderview/CLadderPainter.h"
#include "workbench/rungeditor/CRungEditor.h"

using namespace ladderinfo;

namespace {
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
}  // namespace

CRungPainter::CRungPainter()
    : gridPen(PS_DOT, 1, RGB(200, 200, 200)), headerBrush(RGB(192, 192, 192)), blockBrush(RGB(0, 0, 0)),
      redBrush(RGB(250, 0, 0))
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
    W_ = tm.tmMaxCharWidth;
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
    case vqLabelHead: std::snprintf(label, sizeof label, "%s%d:", "%L", grid.headNumber); break;
    case vqSubroutineHead: std::snprintf(label, sizeof label, "%s%d:", "SR", grid.headNumber); break;
    case vqInitialStepHead: std::snprintf(label, sizeof label, "%s%d", "=*=", grid.headNumber); break;
    case vqStepHead: std::snprintf(label, sizeof label, "%s%d", "-*-", grid.headNumber); break;
    case vqPostHead: std::snprintf(label, sizeof label, "=*= POST"); break;
    default: break;
    }
    const int height = editor.layout->headerHeight;
    const CRect band(2 * lx - hoff_, drawY_ - voff_, 11 * gx - rx - hoff_ + lx, drawY_ - voff_ + height);
    if (editor.layout->header) editor.layout->header->rect = band;
    dc.FillRect(band, &headerBrush);
    dc.FrameRect(band, editor.info->word[kCursorRow] == -1 ? &redBrush : &blockBrush);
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
    if (!editor.info->word[kShowGrid]) return;
    CPen* old = dc.SelectObject(&gridPen);
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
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

void CRungPainter::drawGrid(CDC& dc, CRungEditor& editor)
{
    vqLadderGrid& grid = *editor.grid;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY, lx = vqLadderGrid::leftRailX;
    for (vqGridNode& n : grid.nodes) n.rect[3] = 0;
    const int cursorColumn = int(editor.info->word[kCursorColumn]), cursorRow = int(editor.info->word[kCursorRow]);
    for (int y = 0; y < vqLadderGrid::kRows; ++y) {
        const int T = drawY_ - voff_;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
            vqGridNode& cell = *grid.cell(x, y);
            int w = 1, h = 1;
            vqLadderInfo::guiSize(cell.code, w, h);
            const CRect r(x * gx - hoff_ + lx + 2, T, (x + w) * gx - hoff_ + lx, T + h * gy);
            const bool origin = cell.rect[3] == 0;
            if (origin) {
                for (int xx = x; xx < std::min(x + w, vqLadderGrid::kColumns); ++xx)
                    for (int yy = y; yy < std::min(y + h, vqLadderGrid::kRows); ++yy) {
                        vqGridNode& s = *grid.cell(xx, yy);
                        s.rect[0] = r.left, s.rect[1] = r.top, s.rect[2] = r.right, s.rect[3] = r.bottom;
                        if (&s != &cell) s.label = cell.label;
                    }
                drawGridCorners(dc, editor, r);
            }
            const CRect cr(cell.rect[0], cell.rect[1], cell.rect[2], cell.rect[3]);
            if (x == cursorColumn && y == cursorRow) {
                dc.FrameRect(CRect(cr.left + 1, cr.top + 1, cr.right - 1, cr.bottom - 1), &redBrush);
            }
            if (x == 0) dc.FillRect(CRect(lx - hoff_, T, lx - hoff_ + 2, T + gy), &blockBrush);
            if (origin) drawFigure(dc, editor, cell, cr);
            if (cell.down) {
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
    if (!CLadderPainter::knownCode(code) || (code >= 46 && code <= 49)) {
        problems_.emplace_back(int(cell.x1), int(cell.y1));
        return;
    }
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int L3 = L + 3, T3 = T + 3, R3 = R - 3, B3 = B - 3;
    const int wire = B3 - 8;
    const int gx = vqLadderGrid::gridNodeX, gy = vqLadderGrid::gridNodeY;
    auto line = [&](int x1, int y1, int x2, int y2) {
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    };
    auto centredText = [&](const char* t) {
        CRect tr(L, B3 - h_ / 2 - 8, R, B3 + h_ / 2 - 4);
        dc.DrawText(t, -1, &tr, kCentred);
    };
    dc.SetBkMode(TRANSPARENT);
    switch (code) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 32:
    case 37:
    case 38:
    case 39: {
        const int lw = code == 2 || code == 3 ? 0 : code == 4 || code == 5 ? w_ : 2 * w_;
        const int x1 = L + 3 * gx / 7 - lw, x2 = L + 4 * gx / 7 + lw;
        line(L - 2, wire, x1, wire);
        line(x2, wire, R3 + 4, wire);
        line(x1, wire - gy / 10, x1, wire - gy / 10 + gy / 5);
        line(x2, wire - gy / 10, x2, wire - gy / 10 + gy / 5);
        if (code == 3) line(x2, wire - gy / 10, x1, wire - gy / 10 + gy / 5);
        static const char* const names[] = {"P", "N"};
        if (code == 4 || code == 5) centredText(names[code - 4]);
        if (code == 32) centredText("XOR");
        if (code == 37) centredText("XORN");
        if (code == 38) centredText("XORF");
        if (code == 39) centredText("XORR");
        drawLabelLines(dc, editor, cell, r, wire);
        break;
    }
    case 6: line(L3 - 5, wire, R3 + 4, wire); break;
    case 10:
    case 17: {
        line(L3 - 5, wire, L3, wire);
        line(R3 - 1, wire, R3 + 3, wire);
        dc.FrameRect(CRect(L3, T3, R3, B3), &blockBrush);
        CRect tr(L3 + 3, T3 + 3, R3 - 3, B3 - 3);
        const int fits = w_ > 0 ? tr.Width() / w_ : 0;
        dc.DrawText(CLadderPainter::cut(std::string(cell.label), fits), &tr,
                    DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        break;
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
        const int lw = code == 41 || code == 35 || code == 36 ? w_ : 0;
        const int x1 = L + 5 * gx / 14 - lw;
        line(L - 1, wire, x1, wire);
        line(x1 + 2 * gx / 7 + 2 * lw, wire, L + gx, wire);
        const int top = wire - gy / 10, bottom = top + gy / 5;
        dc.Arc(x1, top, x1 + 2 * gx / 7, bottom, x1, top, x1, bottom);
        const int x3 = x1 + 2 * lw;
        dc.Arc(x3, top, x3 + 2 * gx / 7, bottom, x3 + 2 * gx / 7, bottom, x3 + 2 * gx / 7, top);
        if (code == 13) line(x1 + gx / 7 + gx / 14, top - 2, x1 + gx / 14, bottom + 2);
        const char* letter = code == 14   ? "R"
                             : code == 15 ? "S"
                             : code == 40 ? "#"
                             : code == 41 ? "#D"
                             : code == 35 ? "MCS"
                             : code == 36 ? "MCR"
                                          : nullptr;
        if (letter) centredText(letter);
        if (code != 35 && code != 36) drawLabelLines(dc, editor, cell, r, wire);
        break;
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
        CRect tr(L + 8, T + 7, R - 8, B - gy / 2 + h_ + 3);
        dc.DrawText(std::string(cell.label), &tr, kCentred);
        break;
    }
    case 30:
    case 31: {
        line(L3 - 5, wire, L3, wire);
        line(R3 - 1, wire, R3 + 3, wire);
        dc.FrameRect(CRect(L3, T3, R3, B3), &blockBrush);
        CRect tr(L3 + 3, T3 + 3, R3 - 3, B3 - 3);
        dc.DrawText(code == 30 ? "\nOPEN" : "\nSHORT", -1, &tr, DT_CENTER | DT_NOPREFIX);
        break;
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
        break;
    }
    default: {
        // Function blocks: the frame, the title and pins, then the block's own lines.
        dc.FrameRect(CRect(L3, T3, R3, B3), &blockBrush);
        drawBlockPins(dc, cell, r);
        if (auto* block = dynamic_cast<CFunctionBlockElement*>(cell.editObject)) {
            block->buildInfoText();
            std::string text = block->infoText;
            if (!text.empty() && text[0] == '\n') text.erase(0, 1);
            CRect tr(L3 + 3 * w_ - 2, T3 + h_ + gy, R3 - 3 * w_ + 2, B3 - gy / 2);
            if (code == vqGraphic::kFastCounter) tr.bottom += 10;
            dc.DrawText(text, &tr, DT_LEFT | DT_TOP | DT_NOPREFIX);
        }
        break;
    }
    }
    dc.SetBkMode(OPAQUE);
}

void CRungPainter::drawLabelLines(CDC& dc, CRungEditor& editor, vqGridNode& cell, const CRect& r, int wire)
{
    // The element's texts as they stand: the rung is a scratch one, not read from the program.
    auto* contact = dynamic_cast<CContactElement*>(cell.editObject);
    if (!contact) return;
    const int gy = vqLadderGrid::gridNodeY;
    const int bottom = wire - gy / 10;
    CRect tr(r.left + 3, bottom - 3 * h_, r.right - 3, bottom);
    const std::string &o1 = contact->operand1, &o2 = contact->operand2, &a = contact->address;
    std::string l1, l2, l3;
    switch (editor.info->word[kLadderInformation]) {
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
    dc.DrawText(l1 + "\n" + l2 + "\n" + l3, &tr, DT_CENTER | DT_NOPREFIX);
}

void CRungPainter::drawBlockPins(CDC& dc, vqGridNode& cell, const CRect& r)
{
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    std::string title(cell.label);
    if (auto* block = dynamic_cast<CFunctionBlockElement*>(cell.editObject)) {
        if (!block->title[0].empty() && block->title[0][0] != '%') title += "\n\n" + block->title[0];
        for (int k = 1; k < 3; ++k)
            if (!block->title[k].empty()) title += "\n" + block->title[k];
    }
    CRect tr(L + 5, T + 8, R - 7, T + 6 * h_);
    dc.DrawText(title, &tr, DT_CENTER | DT_NOPREFIX);
    const int code = int(cell.code);
    for (int i = 0; i < 4; ++i) {
        const int yi = B - 3 * vqLadderGrid::gridNodeY - 11 + i * vqLadderGrid::gridNodeY;
        if (i < vqRungBuilder::fcnIn(code)) {
            dc.MoveTo(L - 1, yi);
            dc.LineTo(L + 3, yi);
            CRect nr(L + 5, yi - h_ / 2 - 1, L + 2 * W_ + 7, yi + h_ / 2 - 1);
            dc.DrawText(std::string(vqRungBuilder::getInputString(code, i)), &nr,
                        DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
        if (i < vqRungBuilder::fcnOut(code)) {
            dc.MoveTo(R - 3, yi);
            dc.LineTo(R, yi);
            CRect nr(R - 3 * W_ - 9, yi - h_ / 2 - 1, R - 7, yi + h_ / 2 - 1);
            dc.DrawText(std::string(vqRungBuilder::getOutputString(code, i)), &nr,
                        DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
    }
}
