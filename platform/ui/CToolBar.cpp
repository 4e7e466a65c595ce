/*
 * Lays out, paints and runs a single row of command buttons docked at the top of a frame.
 * GetItemRect computes each button's place from the list, and sizing, painting and hit testing all
 * use it, so they agree. Changes to the list or the sizes go through relayout, which resizes the
 * bar and repaints it. A mouse press marks a button, its release over the same button sends the
 * command to the frame, and OnUpdateCmdUI brings the enabled and checked states up to date from
 * the command target.
 */
#include "platform/ui/CToolBar.h"

#include <QPainter>

#include "platform/ui/CDC.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Resources.h"

namespace {
// Width in pixels of a separator that carries no width of its own.
constexpr int defaultSeparator = 8;
// Pixels left free above and below the buttons and to the right of the last one.
constexpr int border = 2;
}  // namespace

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CFrameWnd* parent, DWORD style, UINT id)
{
    if (!parent || !parent->mainWindow()) return FALSE;
    // Visibility is held back until the bar is docked and laid out, so it does not appear first at
    // an empty size.
    if (!CWnd::Create(nullptr, nullptr, style & ~WS_VISIBLE, CRect(), parent, id)) return FALSE;
    // Clicking a button must not take the keyboard focus from the view or field being worked in.
    widget()->setFocusPolicy(Qt::NoFocus);
    frame_ = parent;
    parent->DockControlBarTop(this);
    relayout();
    if (style & WS_VISIBLE) widget()->show();
    return TRUE;
}

// button is the whole cell on the bar, image one picture in the bitmap strip; drawButton centres
// the second in the first.
void CToolBar::SetSizes(CSize button, CSize image)
{
    button_ = button;
    image_ = image;
    relayout();
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    // Only a missing toolbar resource makes this fail. A picture of 16 by 15 gives buttons of 23
    // by 22.
    const ToolBarResource* t = ui::findToolBar(static_cast<int>(id));
    if (!t) return FALSE;
    // Buttons are the image and a margin of 7 pixels, as the platform sizes them.
    SetSizes(CSize(t->imageWidth + 7, t->imageHeight + 7), CSize(t->imageWidth, t->imageHeight));
    SetButtons(t->buttons.data(), static_cast<int>(t->buttons.size()));
    LoadBitmap(id);  // a bar without its bitmap shows empty buttons
    return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT bitmapId)
{
    const QImage* img = ui::findBitmap(bitmapId);
    // When the bitmap is not found, the pictures loaded before stay in use.
    if (!img) return FALSE;
    well_ = *img;
    Invalidate();
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    buttons_.clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON b;
        // Separators take no picture from the strip: for the ids A, ID_SEPARATOR, B the buttons A
        // and B get pictures 0 and 1. With null ids, count buttons are made with command 0, to be
        // filled in later by SetButtonInfo.
        if (ids && ids[i] == ID_SEPARATOR) {
            b.style = TBBS_SEPARATOR;
        } else {
            b.idCommand = ids ? ids[i] : 0;
            b.iBitmap = image++;
        }
        buttons_.push_back(b);
    }
    relayout();
    return TRUE;
}

BOOL CToolBar::InsertButton(int index, const TBBUTTON& button)
{
    // An index out of range, such as -1, appends. The other buttons keep their picture numbers,
    // since iBitmap is stored with each button.
    if (index < 0 || index > GetCount()) index = GetCount();
    buttons_.insert(buttons_.begin() + index, button);
    relayout();
    return TRUE;
}

BOOL CToolBar::DeleteButton(int index)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    buttons_.erase(buttons_.begin() + index);
    relayout();
    return TRUE;
}

UINT CToolBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? buttons_[static_cast<size_t>(index)].idCommand : 0;
}

int CToolBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (buttons_[static_cast<size_t>(i)].idCommand == id) return i;
    return -1;
}

// Adds up the widths from the left margin. With a margin of 6 and buttons 23 wide, a button, a
// default separator and a button start at 6, 29 and 37. An index out of range gives an empty
// rectangle.
void CToolBar::GetItemRect(int index, CRect* rect) const
{
    *rect = CRect();
    if (index < 0 || index >= GetCount()) return;
    int x = leftMargin_;
    for (int i = 0; i <= index; ++i) {
        const TBBUTTON& b = buttons_[static_cast<size_t>(i)];
        // A hidden button takes no room; its own rectangle has zero width at the place where it
        // would stand.
        if (b.style & TBBS_HIDDEN) {
            if (i == index) *rect = CRect(x, border, x, border + button_.cy);
            continue;
        }
        // In a separator iBitmap is not a picture number but its width in pixels, when above 0.
        int w = (b.style & TBBS_SEPARATOR) ? (b.iBitmap > 0 ? b.iBitmap : defaultSeparator) : button_.cx;
        if (i == index) *rect = CRect(x, border, x + w, border + button_.cy);
        x += w;
    }
}

UINT CToolBar::GetButtonStyle(int index) const
{
    return index >= 0 && index < GetCount() ? buttons_[static_cast<size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount()) return;
    UINT& s = buttons_[static_cast<size_t>(index)].style;
    // OnUpdateCmdUI sets the style of each button on every pass; leaving here when nothing changed
    // avoids needless repainting.
    if (s == style) return;
    // The exclusive or leaves the bits that differ; only the separator and hidden bits affect the
    // places of other buttons.
    bool geometry = (s ^ style) & (TBBS_SEPARATOR | TBBS_HIDDEN);
    s = style;
    if (geometry) relayout();
    CRect r;
    GetItemRect(index, &r);
    InvalidateRect(&r, FALSE);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const
{
    id = GetItemID(index);
    style = GetButtonStyle(index);
    image = index >= 0 && index < GetCount() ? buttons_[static_cast<size_t>(index)].iBitmap : 0;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image)
{
    if (index < 0 || index >= GetCount()) return;
    // TBBUTTON takes the picture first, unlike this method's parameters. The new style or
    // separator width may shift the buttons after it, hence the relayout.
    buttons_[static_cast<size_t>(index)] = TBBUTTON{image, id, style};
    relayout();
}

// Disabled buttons are hit too; OnLButtonDown turns them away itself.
int CToolBar::HitTest(CPoint p) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (buttons_[static_cast<size_t>(i)].style & (TBBS_SEPARATOR | TBBS_HIDDEN)) continue;
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(p)) return i;
    }
    return -1;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    if (!target) return;
    for (int i = 0; i < GetCount(); ++i) {
        TBBUTTON& b = buttons_[static_cast<size_t>(i)];
        if (b.style & TBBS_SEPARATOR) continue;
        CCmdUI ui;
        ui.m_nID = b.idCommand;
        bool handled = target->OnCmdMsg(b.idCommand, CN_UPDATE_COMMAND_UI, &ui) && ui.handled;
        // Only these three state bits are worked out anew; others, such as TBBS_HIDDEN, are kept.
        // A command without a handler is disabled only if disableIfNoHandler is set.
        UINT style = b.style & ~(TBBS_DISABLED | TBBS_CHECKED | TBBS_INDETERMINATE);
        if ((!handled && disableIfNoHandler) || (handled && !ui.enabled)) style |= TBBS_DISABLED;
        if (handled && ui.checked == 1) style |= TBBS_CHECKED;
        if (handled && ui.checked == 2) style |= TBBS_INDETERMINATE;
        SetButtonStyle(i, style);
    }
}

void CToolBar::relayout()
{
    // Sizes and buttons may be set before the window exists; Create calls this again once it does.
    if (!widget()) return;
    CRect last;
    GetItemRect(GetCount() - 1, &last);
    // An empty bar is just the border wide. A hidden last button still gives the right edge, as
    // its empty rectangle stands after the visible ones.
    int width = (GetCount() ? last.right : 0) + border;
    widget()->setMinimumSize(width, button_.cy + 2 * border);
    // The bar never shrinks below its buttons, but a greater width it already has is kept.
    widget()->resize(std::max(width, widget()->width()), button_.cy + 2 * border);
    Invalidate();
}

void CToolBar::drawButton(CDC* dc, int index, const CRect& r)
{
    const TBBUTTON& b = buttons_[static_cast<size_t>(index)];
    if (b.style & TBBS_SEPARATOR) {
        CPen shadow(PS_SOLID, 1, RGB(128, 128, 128));
        CPen* old = dc->SelectObject(&shadow);
        int x = r.left + r.Width() / 2;
        dc->MoveTo(x, r.top + 2);
        dc->LineTo(x, r.bottom - 2);
        // The context holds a pointer to the pen, so the old one must be back before shadow goes
        // out of scope.
        dc->SelectObject(old);
        return;
    }
    bool down = (b.style & (TBBS_CHECKED | TBBS_PRESSED)) || index == pressed_;
    if (down) {
        CBrush dark(RGB(128, 128, 128));
        dc->FrameRect(r, &dark);
    }
    if (!well_.isNull() && dc->painter()) {
        // The pictures stand side by side in one strip: number 3 at a width of 16 starts at x =
        // 48.
        QRect src(b.iBitmap * image_.cx, 0, image_.cx, image_.cy);
        // A 16-pixel picture in a 23-pixel button starts 3 pixels in, or 4 when the button is
        // down, which makes it look pushed.
        int x = r.left + (r.Width() - image_.cx) / 2 + (down ? 1 : 0);
        int y = r.top + (r.Height() - image_.cy) / 2 + (down ? 1 : 0);
        if (b.style & TBBS_DISABLED) dc->painter()->setOpacity(0.4);
        dc->painter()->drawImage(QPoint(x, y), well_, src);
        // The painter is shared by all buttons, so the opacity is reset or the next ones would be
        // drawn faded too.
        dc->painter()->setOpacity(1.0);
    }
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, RGB(192, 192, 192));
    for (int i = 0; i < GetCount(); ++i) {
        if (buttons_[static_cast<size_t>(i)].style & TBBS_HIDDEN) continue;
        CRect r;
        GetItemRect(i, &r);
        drawButton(&dc, i, r);
    }
}

void CToolBar::OnLButtonDown(UINT, CPoint point)
{
    int i = HitTest(point);
    if (i < 0 || (GetButtonStyle(i) & TBBS_DISABLED)) return;
    pressed_ = i;
    // With the capture the release arrives here even when the pointer has left the bar, so
    // pressed_ is cleared.
    SetCapture();
    Invalidate();
}

void CToolBar::OnLButtonUp(UINT, CPoint point)
{
    int was = pressed_;
    // Cleared before the command runs, so that the button is not left drawn down while a command
    // shows a dialog.
    pressed_ = -1;
    if (GetCapture() == this) ReleaseCapture();
    Invalidate();
    // A press released over the same button runs its command.
    if (was >= 0 && HitTest(point) == was && frame_) {
        // The command may close the frame, which deletes this bar with it: the buttons' states
        // are brought up to date only while both are still there.
        CFrameWnd* frame = frame_;
        const QPointer<QObject> alive(guard());
        frame->runCommand(GetItemID(was));
        if (alive && IsWindow()) frame->updateCommandUI();
    }
}
