/*
 * Paints a line of column titles on a flat grey strip. SetWindowText and alignWith only store the
 * text or the offset and invalidate; OnPaint draws from that state later. The offset is the screen
 * distance between both left edges, so the text starts level with the window below.
 */
#include "workbench/xref/CHeaderPaneWnd.h"

#include "platform/ui/CDC.h"

QWidget* CHeaderPane::createWidget(QWidget* parent) { return CWnd::createWidget(parent); }

void CHeaderPane::SetWindowText(const char* cp936)
{
    text_ = cp936 ? cp936 : "";
    if (IsWindow()) Invalidate();
}

void CHeaderPane::OnPaint()
{
    CPaintDC dc(this);
    CFont* old = font_ ? dc.SelectObject(font_) : nullptr;
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB(239, 239, 239));
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.TextOut(origin_, (client.Height() - tm.tmHeight) / 2, text_);
    if (old) dc.SelectObject(old);
}

void CHeaderPane::alignWith(CWnd* below)
{
    if (!below || !IsWindow() || !below->IsWindow()) return;
    CPoint mine(0, 0), theirs(0, 0);
    ClientToScreen(&mine);
    below->ClientToScreen(&theirs);
    if (theirs.x - mine.x == origin_) return;
    origin_ = theirs.x - mine.x;
    Invalidate();
}
