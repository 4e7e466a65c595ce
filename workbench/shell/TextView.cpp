/*
 * Does the arithmetic and drawing that text windows of equal-height rows have in common. A window
 * measures its font with textCell, passes that cell to fitScrollSizes whenever its rows change,
 * and paints its selected row with drawInverted. The functions keep no state between calls; what
 * they change is the view or device context they are given.
 */
#include "workbench/shell/TextView.h"

#include <QFont>
#include <QPainter>

namespace textview {

ScrollSizes scrollSizes(int rows, int longestRow, int charWidth, int rowHeight, int clientWidth, int clientHeight)
{
    ScrollSizes s;
    int height = rows * rowHeight;
    // Adds the part of the client area that holds no whole row. With 10 rows of 20 in a height of
    // 105, 200 becomes 205, so the last scroll position is 100, exactly five rows down. A zero row
    // height would divide by zero.
    if (height > clientHeight && rowHeight > 0) height += clientHeight % rowHeight;
    s.total = CSize(charWidth * longestRow, height);
    s.page = CSize(clientWidth, clientHeight);
    s.line = CSize(charWidth, rowHeight);
    return s;
}

void fitScrollSizes(CScrollView& view, int rows, int longestRow, CSize cell)
{
    CRect client;
    view.GetClientRect(&client);
    // A bar that appears narrows the client area and may call for the other bar. Four rounds bound
    // the loop should the sizes never settle.
    for (int round = 0; round < 4; ++round) {
        const ScrollSizes s = scrollSizes(rows, longestRow, cell.cx, cell.cy, client.Width(), client.Height());
        view.SetScrollSizes(s.total, s.page, s.line);
        CRect now;
        view.GetClientRect(&now);
        if (now.right == client.right && now.bottom == client.bottom) break;
        client = now;
    }
}

CSize textCell(CWnd& wnd, CFont& font)
{
    CClientDC dc(&wnd);
    CFont* old = dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    return CSize(tm.tmAveCharWidth, tm.tmHeight);
}

bool scrollKey(CWnd& view, UINT key)
{
    switch (key) {
    case VK_NEXT: view.SendMessage(WM_VSCROLL, SB_PAGEDOWN); return true;
    case VK_PRIOR: view.SendMessage(WM_VSCROLL, SB_PAGEUP); return true;
    case VK_LEFT: view.SendMessage(WM_HSCROLL, SB_LINEUP); return true;
    case VK_RIGHT: view.SendMessage(WM_HSCROLL, SB_LINEDOWN); return true;
    case VK_HOME:
        view.SendMessage(WM_VSCROLL, SB_TOP);
        view.SendMessage(WM_HSCROLL, SB_TOP);
        return true;
    case VK_END:
        view.SendMessage(WM_VSCROLL, SB_BOTTOM);
        view.SendMessage(WM_HSCROLL, SB_TOP);
        return true;
    default: return false;
    }
}

void drawInverted(CDC* dc, const CRect& bar, int y, const std::string& text)
{
    const COLORREF background = dc->GetBkColor();
    dc->FillSolidRect(bar, RGB(0, 0, 0));
    // FillSolidRect leaves its own colour as the background colour, so the saved one is put back.
    dc->SetBkColor(background);
    const COLORREF color = dc->SetTextColor(RGB(255, 255, 255));
    const int mode = dc->SetBkMode(TRANSPARENT);
    dc->TextOut(0, y, text);
    dc->SetBkMode(mode);
    dc->SetTextColor(color);
}

QImage labelImages(const char* const* labels, int count, int height)
{
    QImage well(16 * count, height, QImage::Format_ARGB32);
    well.fill(Qt::transparent);
    QPainter p(&well);
    QFont font("Liberation Sans");
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int i = 0; i < count; ++i) p.drawText(QRect(16 * i, 0, 16, height), Qt::AlignCenter, labels[i]);
    p.end();
    return well;
}

}  // namespace textview
