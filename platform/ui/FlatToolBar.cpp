/*
 * Paints a toolbar whose buttons rise only under the mouse, holds child windows over wide
 * separators and lets the user rearrange buttons by dragging. Windows are tied to their separators
 * by command id alone, so a change of buttons ends with positionControls(), directly or through
 * relayoutBar(). A drag runs through beginDrag(), dragMove() and endDrag() on the source bar,
 * which holds the mouse capture. Its state sits in drag_, one record shared by all bars, and
 * paint() reads it to mark the dragged button and the drop place. The parent takes part through
 * two messages: query() for permission to change buttons, customDraw() around the painting.
 */
#include "platform/ui/FlatToolBar.h"

#include <algorithm>
#include <cstdlib>

#include <QCursor>
#include <QPainter>

#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"

namespace {

// Room for the gripper's two bars before the first button.
constexpr int kGripperRoom = 12;
constexpr int kNarrowSeparator = 8;

// Right and bottom edges are exclusive, so rectangles that only touch do not meet: one ending at x
// 30 and one starting at 30 give false.
bool meets(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void line(CDC& dc, COLORREF colour, int x1, int y1, int x2, int y2)
{
    CPen pen(PS_SOLID, 1, colour);
    // The old pen goes back before the function returns, as the local pen must not be destroyed
    // while the context still has it selected.
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    dc.SelectObject(old);
}

// A one-pixel 3D frame: topLeft on the top and left edges, bottomRight on the others.
void frame3d(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    line(dc, topLeft, r.left, r.bottom - 1, r.left, r.top);
    line(dc, topLeft, r.left, r.top, r.right - 1, r.top);
    line(dc, bottomRight, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    // Drawn last and as far as the left edge, so the bottom-left corner takes bottomRight although
    // the first line began there.
    line(dc, bottomRight, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
}

// The well with the face colour made transparent, as the bar draws its images.
QImage maskedWell(const QImage& well)
{
    // ARGB32 gives one 32-bit value per pixel, which the QRgb cast below relies on, and an alpha
    // channel for the cleared pixels. The caller's image is not altered.
    QImage img = well.convertToFormat(QImage::Format_ARGB32);
    const QRgb face = qRgb(192, 192, 192);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (face & 0xFFFFFF)) row[x] = 0;
    }
    return img;
}

}  // namespace

// One record for the whole program: source owns the button, target is the bar under the cursor,
// and indicatorBar is the bar that draws the drop mark.
CToolBarEx::Drag CToolBarEx::drag_;

std::vector<CToolBarEx*>& CToolBarEx::bars()
{
    // A local static is built on first use, so it exists by the time any bar registers itself,
    // whatever the order of static initialisation.
    static std::vector<CToolBarEx*> all;
    return all;
}

CToolBarEx::CToolBarEx() : font_(std::make_unique<CFont>())
{
    leftMargin_ = kGripperRoom;
    font_->CreateFont(-13, 0, 0, 0, 500, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    bars().push_back(this);
}

CToolBarEx::~CToolBarEx()
{
    // Other bars read these pointers while painting and dragging, so a dying bar that is named in
    // the record resets all of it, which also ends the drag.
    if (drag_.source == this || drag_.target == this || drag_.indicatorBar == this) drag_ = Drag();
    auto& all = bars();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // Members die in reverse order of declaration, which would delete font_ before the owned
    // windows. Clearing here removes the windows first, as one of them may use that font.
    controls_.clear();
}

BOOL CToolBarEx::Create(CFrameWnd* parent, DWORD style, UINT id)
{
    if (!CToolBar::Create(parent, style, id)) return FALSE;
    setStyle(style);
    // Set only on success. Until then query() and customDraw() answer 0, so no drag can start and
    // the bar paints without notices.
    parent_ = parent;
    return TRUE;
}

void CToolBarEx::setBarStyle(DWORD style)
{
    barStyle_ = style;
    Invalidate();
}

CPoint CToolBarEx::cursorPos() const
{
    const QPoint p = QCursor::pos();
    return CPoint(p.x(), p.y());
}

// ---- Embedded windows ----

bool CToolBarEx::isPlaceholder(int index) const
{
    // For a separator the image field holds its width in pixels. With kPlaceholderWidth at 9, a
    // width of 8 is a plain gap and 9 already stands for a window.
    UINT id, style;
    int image;
    GetButtonInfo(index, id, style, image);
    return (style & TBBS_SEPARATOR) && image >= kPlaceholderWidth;
}

bool CToolBarEx::isNarrowSeparator(int index) const
{
    UINT id, style;
    int image;
    GetButtonInfo(index, id, style, image);
    return (style & TBBS_SEPARATOR) && image < kPlaceholderWidth;
}

TBBUTTON CToolBarEx::buttonAt(int index) const
{
    TBBUTTON b;
    GetButtonInfo(index, b.idCommand, b.style, b.iBitmap);
    return b;
}

// Puts the placeholder in first and then makes the window with the same id, which is the only link
// between the two. The id must therefore be unique on the bar. When no window results, the
// placeholder stays and nullptr is returned.
CWnd* CToolBarEx::insertControl(const ControlMaker& make, bool owned, const CRect& rect, UINT id, int index,
                                DWORD style)
{
    TBBUTTON placeholder;
    // A separator's image field is its width. The rectangle has to be at least kPlaceholderWidth
    // wide, or the separator counts as a gap and DeleteButton() will not look for its window.
    placeholder.iBitmap = std::abs(rect.Width());
    placeholder.idCommand = id;
    placeholder.style = TBBS_SEPARATOR;
    const int at = index < 0 || index > GetCount() ? GetCount() : index;
    CToolBar::InsertButton(at, placeholder);
    // Keeps the index as requested, not the resolved position: an append with -1 is remembered as
    // -1.
    lastInsertIndex_ = index;
    CWnd* wnd = make && widget() ? make(this, rect, id, style | WS_CHILD | WS_VISIBLE) : nullptr;
    if (!wnd) {
        positionControls();
        return nullptr;
    }
    Control c;
    c.wnd = wnd;
    // c.wnd is used in either case; c.owned only decides whether the object is deleted together
    // with this entry.
    if (owned) c.owned.reset(wnd);
    controls_.push_back(std::move(c));
    // The first window takes the bar's font, as the bar's own texts.
    if (index == 0) wnd->SetFont(font_.get());
    // The new separator shifts the buttons after it, so the windows already on the bar have to
    // move as well.
    positionControls();
    return wnd;
}

CWnd* CToolBarEx::insertComboBox(const CRect& rect, UINT id, int index, DWORD style)
{
    // Hands back either a created window or nullptr, and deletes the object itself on failure,
    // because insertControl() takes ownership only of a window it receives.
    auto make = [](CWnd* bar, const CRect& r, UINT cid, DWORD s) -> CWnd* {
        auto* combo = new CComboBox(CtlKind::DropDownList);
        if (combo->Create(s, r, bar, cid)) return combo;
        delete combo;
        return nullptr;
    };
    return insertControl(make, true, rect, id, index, style);
}

CWnd* CToolBarEx::insertEdit(const CRect& rect, UINT id, int index, DWORD style)
{
    auto make = [](CWnd* bar, const CRect& r, UINT cid, DWORD s) -> CWnd* {
        auto* edit = new CEdit;
        if (edit->Create(s, r, bar, cid)) return edit;
        delete edit;
        return nullptr;
    };
    return insertControl(make, true, rect, id, index, style);
}

std::vector<CToolBarEx::Control>::iterator CToolBarEx::controlWithId(UINT id)
{
    return std::find_if(controls_.begin(), controls_.end(),
                        [id](const Control& c) { return static_cast<UINT>(c.wnd->GetDlgCtrlID()) == id; });
}

CWnd* CToolBarEx::findControl(int indexOrId, bool byId) const
{
    // Windows are found by command id, so an index is first turned into the id of its button.
    // Entries whose window has been destroyed are passed over.
    const UINT id = byId ? static_cast<UINT>(indexOrId) : GetItemID(indexOrId);
    if (!byId && (indexOrId < 0 || indexOrId >= GetCount())) return nullptr;
    for (const Control& c : controls_)
        if (c.wnd->IsWindow() && static_cast<UINT>(c.wnd->GetDlgCtrlID()) == id) return c.wnd;
    return nullptr;
}

// Moves each live window to the top-left corner of the button with its id, leaving its size alone.
// The order of controls_ does not matter, and a window without a matching button stays where it
// is.
void CToolBarEx::positionControls()
{
    for (const Control& c : controls_) {
        if (!c.wnd->IsWindow()) continue;
        const int index = CommandToIndex(static_cast<UINT>(c.wnd->GetDlgCtrlID()));
        if (index < 0) continue;
        CRect r;
        GetItemRect(index, &r);
        c.wnd->widget()->move(r.left, r.top);
        c.wnd->widget()->show();
    }
}

BOOL CToolBarEx::DeleteButton(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    if (isPlaceholder(index)) {
        auto it = controlWithId(GetItemID(index));
        if (it != controls_.end()) {
            // The entry leaves controls_ before the window is destroyed, so nothing that runs
            // during the destruction can find it there. An owned object is deleted when c goes out
            // of scope.
            Control c = std::move(*it);
            controls_.erase(it);
            // An owned window goes with its object; another one only loses its window (a
            // self-deleting pane deletes itself then).
            if (c.wnd->IsWindow()) c.wnd->DestroyWindow();
        }
    }
    CToolBar::DeleteButton(index);
    positionControls();
    return TRUE;
}

// The button rectangles must be renewed first, since positionControls() reads them to place the
// windows.
void CToolBarEx::relayoutBar()
{
    relayout();
    positionControls();
}

// ---- Drawing ----

void CToolBarEx::OnPaint()
{
    CPaintDC dc(this);
    // An empty update rectangle is taken as the whole bar: 32768 pixels each way, so buttons are
    // not left out.
    paint(dc, dc.rcPaint.IsRectEmpty() ? CRect(0, 0, 1 << 15, 1 << 15) : dc.rcPaint);
}

void CToolBarEx::paint(CDC& dc, const CRect& update)
{
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, kFace);
    // drawBorders() shrinks the rectangle it is given, so it gets a copy and client stays whole
    // for the custom-draw notices.
    CRect inside = client;
    drawBorders(&dc, inside);
    drawGripper(&dc);
    CPoint cursor = cursorPos();
    ScreenToClient(&cursor);
    CFont* oldFont = dc.SelectObject(font_.get());
    // The parent's answer governs the rest of the pass: CDRF_NOTIFYITEMDRAW turns on the notices
    // per button, CDRF_NOTIFYPOSTPAINT the closing one.
    const LRESULT first = customDraw(CDDS_PREPAINT, dc, client, 0, 0);
    for (int i = 0; i < GetCount(); ++i) {
        const UINT style = GetButtonStyle(i);
        if (style & TBBS_HIDDEN) continue;
        CRect r;
        GetItemRect(i, &r);
        // Separators are drawn without telling the parent; only buttons get item notices.
        if (style & TBBS_SEPARATOR) {
            drawSeparator(&dc, r);
            continue;
        }
        if (!meets(r, update)) continue;
        LRESULT item = 0;
        if (first & CDRF_NOTIFYITEMDRAW) {
            const UINT state = ((style & TBBS_DISABLED) ? CDIS_DISABLED : 0u) |
                               ((style & (TBBS_CHECKED | TBBS_PRESSED)) ? CDIS_CHECKED : 0u);
            item = customDraw(CDDS_ITEMPREPAINT, dc, r, GetItemID(i), state);
            // A button the parent draws itself gets no post-paint notice either.
            if (item & CDRF_SKIPDEFAULT) continue;
        }
        drawButtonFlat(dc, i, r, cursor);
        if ((first & CDRF_NOTIFYITEMDRAW) && (item & CDRF_NOTIFYPOSTPAINT))
            customDraw(CDDS_ITEMPOSTPAINT, dc, r, GetItemID(i), 0);
    }
    dc.SelectObject(oldFont);
    if (first & CDRF_NOTIFYPOSTPAINT) customDraw(CDDS_POSTPAINT, dc, client, 0, 0);
    // The button being dragged is marked on its own bar by two nested frames, together two pixels
    // thick. They come after the buttons so that none paints over them, and the drop mark comes
    // last, on top.
    if (drag_.dragging && drag_.source == this && drag_.index >= 0) {
        CRect r;
        GetItemRect(drag_.index, &r);
        CBrush mark(kShadow);
        dc.FrameRect(r, &mark);
        r.InflateRect(-1, -1);
        dc.FrameRect(r, &mark);
    }
    drawIndicator(dc);
}

void CToolBarEx::drawButtonFlat(CDC& dc, int index, const CRect& r, CPoint cursor)
{
    const UINT style = GetButtonStyle(index);
    const bool pressed = (style & (TBBS_CHECKED | TBBS_PRESSED)) != 0;
    const bool enabled = (style & TBBS_DISABLED) == 0;
    // Taken from the cursor and not from hotIndex_, so the look is right even when a repaint comes
    // before the next mouse move or timer tick.
    const bool hot = r.PtInRect(cursor);
    dc.FillSolidRect(r, pressed && !hot ? kLight : kFace);
    dc.SetTextColor(RGB(0, 0, 0));
    if (pressed) {
        frame3d(dc, r, kShadow, kHighlight);
        if (!hot) {
            // From outside in: the sunken frame, a one-pixel ring of face colour, then the dither
            // over what remains, two pixels in from each edge.
            CRect inner = r;
            inner.InflateRect(-1, -1);
            CBrush face(kFace);
            dc.FrameRect(inner, &face);
            inner.InflateRect(-1, -1);
            if (QPainter* p = dc.painter())
                p->fillRect(QRect(inner.left, inner.top, inner.Width(), inner.Height()),
                            QBrush(QColor(255, 255, 255), Qt::Dense4Pattern));
        }
    } else if (enabled && hot) {
        frame3d(dc, r, kHighlight, kShadow);
    } else if (enabled) {
        CBrush face(kFace);
        dc.FrameRect(r, &face);
    }
    // A pressed button's image moves one pixel right and down, which makes it look pushed in.
    const int p = pressed ? 1 : 0;
    UINT id, s;
    int image;
    GetButtonInfo(index, id, s, image);
    const CSize img = imageSize();
    if (!bitmap().isNull() && dc.painter()) {
        // Centres the image: a 24-pixel button with a 16-pixel image gives an offset of 4. Images
        // lie side by side in the bitmap, so number 3 starts at x 48.
        const int ox = (buttonSize().cx - img.cx) / 2, oy = (buttonSize().cy - img.cy) / 2;
        static QImage masked;
        static qint64 maskedKey = 0;
        // All bars share this one mask. Qt changes cacheKey() when an image is altered or
        // replaced, so a new bitmap is picked up at the next paint; bars with different bitmaps
        // rebuild the mask when they paint in turn.
        if (maskedKey != bitmap().cacheKey()) {
            masked = maskedWell(bitmap());
            maskedKey = bitmap().cacheKey();
        }
        if (enabled)
            dc.painter()->drawImage(QPoint(r.left + ox + p, r.top + oy + p), masked,
                                    QRect(image * img.cx, 0, img.cx, img.cy));
    }
    if (!enabled) {
        CRect d = r;
        // drawDisabledButton() fills its rectangle, so a checked button passes one that is a pixel
        // smaller on each side and keeps its sunken frame.
        d.InflateRect(-p, -p);
        drawDisabledButton(&dc, d, image);
    }
}

void CToolBarEx::drawDisabledButton(CDC* dc, const CRect& rect, int image)
{
    dc->FillSolidRect(rect, kFace);
    QPainter* painter = dc->painter();
    if (!painter || bitmap().isNull()) return;
    // Everything that is neither face nor highlight is the mark, drawn in highlight one pixel
    // down and right, then in shadow in place: the embossed look.
    const CSize img = imageSize();
    // Works from the unmasked bitmap, where the background still has the face colour that the loop
    // below tests for.
    const QImage source = bitmap().copy(image * img.cx, 0, img.cx, img.cy).convertToFormat(QImage::Format_ARGB32);
    QImage highlight(source.size(), QImage::Format_ARGB32), shadow(source.size(), QImage::Format_ARGB32);
    highlight.fill(Qt::transparent);
    shadow.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y) & 0xFFFFFF;
            if (c == 0xC0C0C0 || c == 0xFFFFFF) continue;
            highlight.setPixel(x, y, qRgb(255, 255, 255));
            shadow.setPixel(x, y, qRgb(128, 128, 128));
        }
    const int ox = rect.left + (rect.Width() - img.cx) / 2, oy = rect.top + (rect.Height() - img.cy) / 2;
    // The shadow has to be drawn second, because it must win where the two copies overlap.
    painter->drawImage(QPoint(ox + 1, oy + 1), highlight);
    painter->drawImage(QPoint(ox, oy), shadow);
}

void CToolBarEx::drawSeparator(CDC* dc, const CRect& r)
{
    if (r.Width() >= kPlaceholderWidth) return;
    // The two lines meet at the middle: a separator from x 40 to 48 gets shadow at 43 and
    // highlight at 44, which looks like a groove.
    const int x = (r.left + r.right) / 2;
    line(*dc, kShadow, x - 1, r.top, x - 1, r.bottom);
    line(*dc, kHighlight, x, r.top, x, r.bottom);
}

void CToolBarEx::drawGripper(CDC* dc)
{
    if (!(barStyle_ & CBRS_DOCKABLE)) return;
    CRect client;
    GetClientRect(&client);
    // With the client area starting at 0, the bars cover x 4 to 7 and 7 to 10, which leaves two
    // pixels before the first button at kGripperRoom, 12.
    client.InflateRect(-4, -4);
    frame3d(*dc, CRect(client.left, client.top, client.left + 3, client.bottom), kHighlight, kShadow);
    frame3d(*dc, CRect(client.left + 3, client.top, client.left + 6, client.bottom), kHighlight, kShadow);
}

// Draws the chosen borders and takes one pixel off r for each. All the lines come before the
// shrinking, since they are measured on the outer rectangle. The 3D style changes only left and
// top to highlight; right and bottom are shadow in both cases.
void CToolBarEx::drawBorders(CDC* dc, CRect& r)
{
    if (!(barStyle_ & CBRS_BORDER_ANY)) return;
    const COLORREF c = (barStyle_ & CBRS_BORDER_3D) ? kHighlight : kShadow;
    const int w = r.Width(), h = r.Height();
    if (barStyle_ & CBRS_BORDER_LEFT) line(*dc, c, r.left, r.top, r.left, r.top + h - 1);
    if (barStyle_ & CBRS_BORDER_TOP) line(*dc, c, r.left, r.top, r.left + w - 1, r.top);
    if (barStyle_ & CBRS_BORDER_RIGHT) line(*dc, kShadow, r.right - 1, r.top + 1, r.right - 1, r.top + h);
    if (barStyle_ & CBRS_BORDER_BOTTOM) line(*dc, kShadow, r.left, r.bottom - 1, r.left + w, r.bottom - 1);
    if (barStyle_ & CBRS_BORDER_LEFT) ++r.left;
    if (barStyle_ & CBRS_BORDER_TOP) ++r.top;
    if (barStyle_ & CBRS_BORDER_RIGHT) --r.right;
    if (barStyle_ & CBRS_BORDER_BOTTOM) --r.bottom;
}

void CToolBarEx::drawIndicator(CDC& dc)
{
    if (drag_.indicatorBar != this || drag_.indicatorRect.IsRectEmpty()) return;
    const CRect& r = drag_.indicatorRect;
    const COLORREF black = RGB(0, 0, 0);
    line(dc, black, r.left, r.top, r.right, r.top);
    line(dc, black, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
    // indicatorFor() makes the rectangle 6 pixels wide around a button edge x, so the two-pixel
    // stem falls on x - 1 and x, one on either side of that edge.
    line(dc, black, r.left + 2, r.top + 2, r.left + 2, r.bottom - 2);
    line(dc, black, r.left + 3, r.top + 2, r.left + 3, r.bottom - 2);
    line(dc, black, r.left, r.bottom - 1, r.right, r.bottom - 1);
    line(dc, black, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2);
}

// ---- Hot tracking ----

void CToolBarEx::OnMouseMove(UINT, CPoint point)
{
    // During a drag hot tracking rests on every bar, and only the source bar follows the mouse.
    if (drag_.dragging) {
        if (drag_.source == this) dragMove(point);
        return;
    }
    const CWnd* top = GetTopLevelParent();
    // A disabled top-level window, as under a modal dialog, must not show buttons as clickable.
    if (top && !top->IsWindowEnabled()) return;
    int hot = -1;
    for (int i = 0; i < GetCount(); ++i) {
        const UINT style = GetButtonStyle(i);
        if (style & (TBBS_SEPARATOR | TBBS_DISABLED | TBBS_HIDDEN)) continue;
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(point)) {
            hot = i;
            break;
        }
    }
    // Only the button losing the highlight and the one gaining it are repainted, so moves within
    // one button cost no drawing.
    if (hot != hotIndex_) {
        CRect r;
        if (hotIndex_ >= 0) {
            GetItemRect(hotIndex_, &r);
            InvalidateRect(&r, FALSE);
        }
        if (hot >= 0) {
            GetItemRect(hot, &r);
            InvalidateRect(&r, FALSE);
        }
        hotIndex_ = hot;
    }
    // The timer is how the bar notices that the mouse has left, as no move arrives from outside.
    // Over a gap it starts too, and the first tick stops it.
    SetTimer(kHotTimer, kHotPeriod);
}

void CToolBarEx::OnTimer(UINT_PTR id)
{
    if (id != kHotTimer) {
        CToolBar::OnTimer(id);
        return;
    }
    if (hotIndex_ != -1) {
        CRect window;
        GetWindowRect(&window);
        // Both the window rectangle and cursorPos() are in screen coordinates. Once the cursor is
        // outside, the button is repainted flat and the timer stops below.
        if (!window.PtInRect(cursorPos())) {
            CRect r;
            GetItemRect(hotIndex_, &r);
            InvalidateRect(&r, FALSE);
            hotIndex_ = -1;
        }
    }
    if (hotIndex_ == -1) KillTimer(kHotTimer);
}

// ---- Drag customisation ----

LRESULT CToolBarEx::query(int code, int index, const TBBUTTON& button) const
{
    // Without a parent window the answer is 0, which the callers take as a refusal.
    if (!parent_ || !parent_->IsWindow()) return 0;
    TBNOTIFY nm;
    nm.hdr.hwndFrom = const_cast<CToolBarEx*>(this);
    nm.hdr.idFrom = static_cast<UINT>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iItem = index;
    nm.tbButton = button;
    return parent_->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

LRESULT CToolBarEx::customDraw(DWORD stage, CDC& dc, const CRect& rect, UINT id, UINT state) const
{
    if (!parent_ || !parent_->IsWindow()) return 0;
    NMCUSTOMDRAW nm;
    nm.hdr.hwndFrom = const_cast<CToolBarEx*>(this);
    nm.hdr.idFrom = static_cast<UINT>(GetDlgCtrlID());
    nm.hdr.code = NM_CUSTOMDRAW;
    nm.dwDrawStage = stage;
    // The field carries a pointer to the CDC object. It and nm are valid only while SendMessage
    // runs, so a parent must not keep them.
    nm.hdc = &dc;
    nm.rc = rect;
    nm.dwItemSpec = id;
    nm.uItemState = state;
    return parent_->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
}

void CToolBarEx::OnLButtonDown(UINT flags, CPoint point)
{
    // GetKeyState() is negative while the key is down, which catches Alt when the mouse flags lack
    // it. An Alt press that cannot start a drag goes on as an ordinary one, unless Shift is held.
    const bool alt = (flags & MK_ALT) || GetKeyState(VK_MENU) < 0;
    if (alt && beginDrag(point)) return;
    if (flags & MK_SHIFT) return;
    CToolBar::OnLButtonDown(flags, point);
}

void CToolBarEx::OnLButtonUp(UINT flags, CPoint point)
{
    if (drag_.dragging && drag_.source == this) {
        // Brings target and lastPoint up to the release point, from which endDrag() works out the
        // drop.
        dragMove(point);
        endDrag(true);
        return;
    }
    CToolBar::OnLButtonUp(flags, point);
}

void CToolBarEx::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_ESCAPE && drag_.dragging && drag_.source == this) {
        endDrag(false);
        return;
    }
    CToolBar::OnKeyDown(key, repeat, flags);
}

void CToolBarEx::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    // If the key press has already cancelled the drag, dragging is false here and the release goes
    // to the base class.
    if (key == VK_ESCAPE && drag_.dragging && drag_.source == this) {
        endDrag(false);
        return;
    }
    CToolBar::OnKeyUp(key, repeat, flags);
}

bool CToolBarEx::beginDrag(CPoint client)
{
    if (!adjustable() || drag_.dragging) return false;
    hotIndex_ = -1;
    int found = -1;
    for (int i = 0; i < GetCount(); ++i) {
        // Gaps cannot be picked up, but placeholders can, and they take their window along.
        if (isNarrowSeparator(i) || (GetButtonStyle(i) & TBBS_HIDDEN)) continue;
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(client)) {
            found = i;
            break;
        }
    }
    // This is the one time the parent is asked about removing the dragged button; the later steps
    // delete it without another query.
    if (found < 0 || !query(TBN_QUERYDELETE, found, buttonAt(found))) return false;
    drag_ = Drag();
    drag_.source = this;
    drag_.index = found;
    // Capture brings moves and the release here even from outside the bar, and focus brings Escape
    // to OnKeyDown(). endDrag() takes both the capture and the focus policy back.
    SetCapture();
    widget()->setFocusPolicy(Qt::StrongFocus);
    SetFocus();
    widget()->setCursor(Qt::DragMoveCursor);
    drag_.dropAllowed = true;
    drag_.dragging = true;
    ClientToScreen(&client);
    drag_.lastPoint = client;
    drag_.target = this;
    updateIndicator(this, drag_.lastPoint);
    Invalidate(FALSE);
    return true;
}

CToolBarEx* CToolBarEx::targetAt(CPoint screen) const
{
    for (CToolBarEx* bar : bars()) {
        // Buttons move only between bars of one parent, for it is the parent that answers the
        // queries.
        if (!bar->IsWindow() || !bar->adjustable() || bar->parent_ != parent_) continue;
        CRect r;
        bar->GetWindowRect(&r);
        if (r.PtInRect(screen)) return bar;
    }
    return nullptr;
}

void CToolBarEx::dragMove(CPoint client)
{
    CPoint screen = client;
    ClientToScreen(&screen);
    CToolBarEx* target = targetAt(screen);
    // dropAllowed also records which cursor is showing, so the cursor is set only when the answer
    // changes.
    if (target && !drag_.dropAllowed) {
        widget()->setCursor(Qt::DragMoveCursor);
        drag_.dropAllowed = true;
    } else if (!target && drag_.dropAllowed) {
        widget()->setCursor(Qt::ForbiddenCursor);
        drag_.dropAllowed = false;
    }
    drag_.lastPoint = screen;
    drag_.target = target;
    updateIndicator(target, screen);
}

int CToolBarEx::dropIndexAt(CPoint screen) const
{
    CPoint p = screen;
    ScreenToClient(&p);
    for (int i = 0; i < GetCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (!r.PtInRect(p)) continue;
        // The left half of a button means before it, the right half after it. On a button from x
        // 100 to 124, 111 gives i and 112 gives i + 1. After the last button the result is -1, the
        // same as for a point on no button, and callers read it as the end.
        if (p.x - r.left < r.right - p.x) return i;
        return i + 1 < GetCount() ? i + 1 : -1;
    }
    return -1;
}

CRect CToolBarEx::indicatorFor(int dropIndex) const
{
    // An empty bar has no button edge to mark, so the mark stands at the left margin, where the
    // first button would go.
    if (GetCount() == 0) return CRect(leftMargin_ - 3, 3, leftMargin_ + 3, 1 + buttonSize().cy);
    CRect r;
    GetItemRect(dropIndex >= 0 ? dropIndex : GetCount() - 1, &r);
    const int x = dropIndex >= 0 ? r.left : r.right;
    return CRect(x - 3, r.top + 1, x + 3, r.bottom - 1);
}

void CToolBarEx::updateIndicator(CToolBarEx* target, CPoint screen)
{
    const CRect next = target ? target->indicatorFor(target->dropIndexAt(screen)) : CRect();
    // Moves that leave the mark in place stop here, so they cause no repaint.
    if (target == drag_.indicatorBar && next == drag_.indicatorRect) return;
    if (drag_.indicatorBar && drag_.indicatorBar->IsWindow()) {
        // The old place has to be invalidated before the record is overwritten, or the former mark
        // would stay on screen. A null target thus only removes the mark.
        CRect old = drag_.indicatorRect;
        old.InflateRect(1, 1);
        drag_.indicatorBar->InvalidateRect(&old, FALSE);
    }
    drag_.indicatorRect = next;
    drag_.indicatorBar = target;
    if (target) {
        ++drag_.indicatorDraws;
        CRect r = next;
        r.InflateRect(1, 1);
        target->InvalidateRect(&r, FALSE);
    }
}

void CToolBarEx::removeTrailingSeparators()
{
    // Going down from the end keeps the remaining indices valid after a deletion. A gap the parent
    // wants kept is passed over, and the loop ends at the first item that is not a gap.
    for (int i = GetCount() - 1; i >= 0 && isNarrowSeparator(i); --i)
        if (query(TBN_QUERYDELETE, i, buttonAt(i))) CToolBar::DeleteButton(i);
}

void CToolBarEx::moveWithin(int d)
{
    const int index = drag_.index;
    const int n = GetCount();
    const TBBUTTON b = buttonAt(index);
    if (!query(TBN_QUERYINSERT, d < 0 ? n : d, b)) return;
    // The window stays with the bar: it follows its placeholder by id.
    CToolBar::InsertButton(d < 0 ? GetCount() : d, b);
    // The copy is already in, so the original has moved up by one if the copy went in at or before
    // it. From 4 to 1, the original is now at 5; from 2 to 6, it is still at 2 and the copy ends
    // at 5.
    CToolBar::DeleteButton(d >= 0 && index >= d ? index + 1 : index);
    // When the last button has moved forward, a gap that stood before it may now end the bar.
    if (index == GetCount() - 1) removeTrailingSeparators();
}

void CToolBarEx::moveTo(CToolBarEx* target, int d)
{
    const int index = drag_.index;
    const int at = d < 0 ? target->GetCount() : d;
    TBBUTTON b = buttonAt(index);
    if (!target->query(TBN_QUERYINSERT, at, b)) return;
    // A placeholder keeps its iBitmap, which is a width. For a button it is an image number of the
    // source bitmap and has to be translated for the target.
    if (!isPlaceholder(index)) {
        int image = 0;
        const CSize from = imageSize(), to = target->imageSize();
        if (!bitmap().isNull() && to.cx > 0 && to.cy > 0) {
            const QImage icon = bitmap()
                                    .copy(b.iBitmap * from.cx, 0, from.cx, from.cy)
                                    .scaled(to.cx, to.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage& old = target->bitmap();
            const int oldWidth = old.isNull() ? 0 : old.width();
            // The target's bitmap grows by one image at its right end, on the face colour that
            // painting makes transparent. If it was 160 pixels wide with 16-pixel images, the new
            // image is number 10.
            QImage well(oldWidth + to.cx, to.cy, QImage::Format_RGB32);
            well.fill(QColor(192, 192, 192));
            QPainter p(&well);
            if (!old.isNull()) p.drawImage(0, 0, old);
            p.drawImage(oldWidth, 0, icon);
            p.end();
            image = oldWidth / to.cx;
            target->SetBitmap(well);
        }
        b.iBitmap = image;
    }
    target->CToolBar::InsertButton(d < 0 ? target->GetCount() : d, b);
    auto it = controlWithId(b.idCommand);
    // The source button must still be in place here, as isPlaceholder() looks it up by index.
    if (isPlaceholder(index) && it != controls_.end()) {
        // Qt hides a widget when it gets a new parent; positionControls(), reached through
        // target->relayoutBar() below, shows it again.
        it->wnd->widget()->setParent(target->widget());
        target->controls_.push_back(std::move(*it));
        controls_.erase(it);
    }
    CToolBar::DeleteButton(index);
    // The count is already one less. With five buttons and index 4 it is now 4, so the check
    // passes and a gap that stood before the button is removed.
    if (index >= GetCount() - 1) removeTrailingSeparators();
    target->relayoutBar();
}

// Ends a drag for a drop and for a cancel alike. The mark is cleared first, then the drop place is
// worked out while the buttons are unchanged, and only after that are they altered and laid out
// again.
void CToolBarEx::endDrag(bool drop)
{
    updateIndicator(nullptr, CPoint());
    if (widget()) {
        widget()->unsetCursor();
        widget()->setFocusPolicy(Qt::NoFocus);
    }
    if (drag_.index == -1) {
        drag_.dragging = false;
        ReleaseCapture();
        return;
    }
    const int index = drag_.index;
    const int n = GetCount();
    CToolBarEx* target = drag_.target;
    const int d = target ? target->dropIndexAt(drag_.lastPoint) : -1;
    CRect dragged;
    GetItemRect(index, &dragged);
    if (!drop) {
        InvalidateRect(&dragged, FALSE);
    } else if (drag_.dropAllowed && target == this) {
        // The left half of the next button gives the same index and so the same gap. For the last
        // button the place after it is -1.
        if (d == index + 1 || (d == -1 && index == n - 1)) {
            // Its own right half: a gap before it.
            TBBUTTON gap;
            gap.iBitmap = kNarrowSeparator;
            gap.style = TBBS_SEPARATOR;
            if (index > 0 && !isNarrowSeparator(index - 1) && query(TBN_QUERYINSERT, index, gap))
                CToolBar::InsertButton(index, gap);
        } else if (d == index && index > 0) {
            // Its own left half: the gap before it closes.
            if (isNarrowSeparator(index - 1) && query(TBN_QUERYDELETE, index - 1, buttonAt(index - 1)))
                CToolBar::DeleteButton(index - 1);
        } else if (d != index) {
            moveWithin(d);
        }
    } else if (drag_.dropAllowed && target) {
        moveTo(target, d);
    } else if (!drag_.dropAllowed) {
        // Dropped off every bar: the button goes, with the window it carries.
        DeleteButton(index);
        if (index >= GetCount() - 1) removeTrailingSeparators();
    }
    // Lays out the source bar only; moveTo() has already done so for the target.
    relayoutBar();
    // The record is cleared before the capture is released, so whatever the release sets off finds
    // no drag in progress.
    drag_.dragging = false;
    drag_.index = -1;
    drag_.target = nullptr;
    ReleaseCapture();
    Invalidate(FALSE);
}
