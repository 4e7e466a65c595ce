/*
 * Places a text pane inside a toolbar and paints column titles in it, shifted to line up with a
 * window below. The text is held either as code page 936 bytes or as UTF-8; utf8_ changes together
 * with text_ and decides how it is drawn and read back.
 */
#include "workbench/shell/CHeaderPane.h"

#include <memory>

#include "platform/ui/CDC.h"
#include "platform/ui/CToolBar.h"
#include "platform/ui/DocView.h"

CHeaderPane* CHeaderPane::placeIn(CToolBar& bar, UINT id, CFont* font)
{
    TBBUTTON room;
    // For a separator this field is its width, which reserves the rectangle the pane then fills.
    room.iBitmap = kWidth;
    room.style = TBBS_SEPARATOR;
    bar.InsertButton(0, room);
    CRect at;
    bar.GetItemRect(0, &at);
    auto* pane = new CHeaderPane;  // deletes itself with its window
    if (!pane->Create("STATIC", " ", WS_CHILD | WS_VISIBLE, at, &bar, id)) {
        delete pane;
        return nullptr;
    }
    pane->setFont(font);
    return pane;
}

CHeaderPane* CHeaderPane::addBar(CFrameWnd& frame, UINT buttonId, UINT paneId, CFont* font, CToolBar** made)
{
    auto owned = std::make_unique<CToolBar>();
    if (!owned->Create(&frame)) return nullptr;
    auto* bar = static_cast<CToolBar*>(frame.AddChild(std::move(owned)));
    if (made) *made = bar;
    TBBUTTON button;
    button.idCommand = buttonId;
    // The button goes in first: placeIn() also inserts at index 0 and so pushes it behind the
    // pane.
    bar->InsertButton(0, button);
    return placeIn(*bar, paneId, font);
}

QWidget* CHeaderPane::createWidget(QWidget* parent) { return CWnd::createWidget(parent); }

void CHeaderPane::SetWindowText(const char* cp936)
{
    text_ = cp936 ? cp936 : "";
    utf8_ = false;
    if (IsWindow()) Invalidate();
}

void CHeaderPane::setText(const ui::Utf8& text)
{
    text_ = text.text;
    utf8_ = true;
    if (IsWindow()) Invalidate();
}

std::string CHeaderPane::GetWindowText() const { return utf8_ ? ui::toCp936(ui::fromUtf8(text_)) : text_; }

void CHeaderPane::draw(CDC& dc, const CRect& client)
{
    CFont* old = font_ ? dc.SelectObject(font_) : nullptr;
    dc.FillSolidRect(client, RGB(239, 239, 239));
    dc.SetBkMode(TRANSPARENT);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const int y = (client.Height() - tm.tmHeight) / 2;
    if (utf8_) dc.TextOut(origin_, y, ui::Utf8(text_));
    else dc.TextOut(origin_, y, text_);
    if (old) dc.SelectObject(old);
}

void CHeaderPane::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    draw(dc, client);
}

void CHeaderPane::alignWith(CWnd* below)
{
    if (!below || !IsWindow() || !below->IsWindow()) return;
    CPoint mine(0, 0), theirs(0, 0);
    ClientToScreen(&mine);
    below->ClientToScreen(&theirs);
    // With the pane's left edge at screen x 100 and the other window's at 130, origin_ becomes 30.
    // An unchanged offset returns early and saves a repaint.
    if (theirs.x - mine.x == origin_) return;
    origin_ = theirs.x - mine.x;
    Invalidate();
}
