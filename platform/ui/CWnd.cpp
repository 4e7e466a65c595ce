/*
 * Runs message-driven windows on top of Qt widgets. An event filter turns a widget's input, focus,
 * resize and close events into SendMessage calls; WindowProc offers each message to a handler
 * registered through OnMessage, then to the matching virtual method, and leaves the rest to
 * DefWindowProc. Widget and window find each other through a property that Attach puts on the
 * widget. When the widget dies before its window object, widgetDestroyed resets the state and may
 * end in the object's deletion, so code that sends a message has to reckon with both being gone
 * afterwards. The mouse capture and the beep count are shared by all windows.
 */
#include "platform/ui/CWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "platform/ui/CDC.h"
#include "platform/ui/WndWidget.h"

namespace {

// Name of the widget property that holds the CWnd address as an integer; Attach writes it,
// FromWidget reads it and the destructor clears it.
const char* const wndProperty = "mzWnd";
// The window that last called SetCapture, not owned. Both the destructor and widgetDestroyed clear
// it, so it does not outlast its window.
CWnd* captureWnd = nullptr;
int beepCount = 0;

// Qt's buttons() is the state after the event, so the release of the left button arrives without
// MK_LBUTTON, while its press carries it.
UINT mouseFlags(const QMouseEvent* e)
{
    UINT f = 0;
    if (e->buttons() & Qt::LeftButton) f |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) f |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) f |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) f |= MK_CONTROL;
    if (e->modifiers() & Qt::AltModifier) f |= MK_ALT;
    return f;
}

// Packs x into the low and y into the high 16 bits. A drag past the left or top edge gives
// negative coordinates: x = -1 travels as 0xFFFF and paramPoint turns it back into -1.
LPARAM pointParam(const QPoint& p)
{
    return MAKELPARAM(static_cast<unsigned>(static_cast<short>(p.x())),
                      static_cast<unsigned>(static_cast<short>(p.y())));
}

// The casts to short restore the sign; LOWORD alone would make 65535 of an x of -1.
CPoint paramPoint(LPARAM l)
{
    return CPoint(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(l))),
                  static_cast<short>(HIWORD(static_cast<std::uintptr_t>(l))));
}

// Whether a key of that virtual key is followed by WM_CHAR for its text.
bool charactersOf(UINT vk)
{
    if (vk >= VK_F1 && vk <= VK_F12) return false;
    switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE: return false;
    // This covers 0 as well: a key that virtualKey does not know, such as the comma, sends no
    // WM_KEYDOWN but still delivers its text as WM_CHAR.
    default: return true;
    }
}

}  // namespace

namespace ui {

// Letters and digits become their ASCII codes, capitals for letters: Key_C is 'A' + 2, that is
// 'C', whatever the Shift state. A result of 0 means there is no counterpart, and eventFilter then
// sends no key message.
UINT virtualKey(int k)
{
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<UINT>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. Both become VK_TAB, so a handler has
    // to ask for the Shift state to tell them apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

WndWidget::WndWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // With this off, Qt prepares the background before each paint, so an OnPaint that draws little
    // or nothing does not leave old pixels behind.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The update rectangle lives on this stack frame, so updateRect_ is set just for the length of
// WM_PAINT; outside it GetUpdateRect returns false.
void WndWidget::paintEvent(QPaintEvent* e)
{
    CWnd* wnd = CWnd::FromWidget(this);
    if (!wnd) return;
    QRect r = e->rect();
    // QRect's right() and bottom() name the last pixel inside, CRect's the first one outside: a 10
    // pixel wide area at 0 has right() 9 and becomes 0 to 10.
    CRect update(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    wnd->updateRect_ = &update;
    wnd->SendMessage(WM_PAINT);
    wnd->updateRect_ = nullptr;
}

// Returning true keeps the event from the widget, returning false lets the widget handle it too.
// Keys and mouse events are consumed here; focus and resize events go on to Qt.
bool WndFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != wnd_->widget()) return false;
    // A window with nativeInput_ set leaves keys, mouse and resizing to its Qt widget; focus and
    // close still become messages.
    if (wnd_->nativeInput_ && e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut &&
        e->type() != QEvent::Close)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        UINT vk = virtualKey(k->key());
        // A key may close the window, which deletes it and this filter: nothing of either is
        // touched once it is gone.
        const QPointer<QObject> alive(wnd_->guard());
        // lParam is 1 for an auto-repeated key and 0 for a first press; WindowProc hands it to
        // OnKeyDown as the last argument.
        if (vk) wnd_->SendMessage(WM_KEYDOWN, vk, k->isAutoRepeat() ? 1 : 0);
        // Characters follow the key, one message per byte of code page 936. Keys that only
        // move or edit (Delete's text is DEL) and the function keys give none.
        QString text = charactersOf(vk) ? k->text() : QString();
        // Ctrl+Enter is a line feed.
        if (vk == VK_RETURN && (k->modifiers() & Qt::ControlModifier) && !text.isEmpty()) text = QStringLiteral("\n");
        // alive has to be tested before wnd_: wnd_ is a member of this filter, and the window's
        // destructor deletes the filter.
        if (!text.isEmpty() && alive && wnd_->IsWindow()) {
            // A double-byte character arrives as two messages, lead byte first: U+4E2D gives 0xD6,
            // then 0xD0. The cast to unsigned char keeps such bytes from turning into negative
            // values.
            for (char c : toCp936(text)) {
                if (!alive || !wnd_->IsWindow()) break;
                wnd_->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 0);
            }
        }
        return true;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        UINT vk = virtualKey(k->key());
        if (vk) wnd_->SendMessage(WM_KEYUP, vk, 0);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        QPoint p = m->position().toPoint();
        // The value for a plain move; the tests below replace it for the button events.
        UINT msg = WM_MOUSEMOVE;
        bool left = m->button() == Qt::LeftButton;
        if (e->type() == QEvent::MouseButtonPress) msg = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        if (e->type() == QEvent::MouseButtonRelease) msg = left ? WM_LBUTTONUP : WM_RBUTTONUP;
        // A double click of the right button has no message of its own here: its second press
        // arrives as another WM_RBUTTONDOWN.
        if (e->type() == QEvent::MouseButtonDblClick) msg = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDOWN;
        // The focus moves first, so a WM_SETFOCUS caused by the click comes ahead of the button
        // message.
        if (e->type() == QEvent::MouseButtonPress && wnd_->widget()->focusPolicy() != Qt::NoFocus)
            wnd_->widget()->setFocus(Qt::MouseFocusReason);
        wnd_->SendMessage(msg, mouseFlags(m), pointParam(p));
        return true;
    }
    case QEvent::FocusIn: wnd_->SendMessage(WM_SETFOCUS, 0, 0); return false;
    case QEvent::FocusOut: wnd_->SendMessage(WM_KILLFOCUS, 0, 0); return false;
    case QEvent::Resize: {
        // The bars are put in place before WM_SIZE goes out, so OnSize finds them where they
        // belong. The size sent is the client area: a 200x100 widget showing a vertical bar 16
        // wide reports 184x100.
        wnd_->layoutScrollBars();
        CRect c;
        wnd_->GetClientRect(&c);
        wnd_->SendMessage(WM_SIZE, 0, MAKELPARAM(static_cast<unsigned>(c.Width()), static_cast<unsigned>(c.Height())));
        return false;
    }
    case QEvent::Close: {
        auto* c = static_cast<QCloseEvent*>(e);
        // The window's handler decides; it destroys the window when it agrees.
        c->ignore();
        wnd_->SendMessage(WM_CLOSE);
        return true;
    }
    default: return false;
    }
}

}  // namespace ui

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // The guard is the context of the widget, timer and scroll bar connections. Dropping it first
    // cuts them, so deleting the widget below cannot call widgetDestroyed on a half-destroyed
    // object.
    guard_.reset();
    timers_.clear();
    if (captureWnd == this) captureWnd = nullptr;
    // The children go while this widget, the usual parent of theirs, still exists. Deleting the
    // widget first would destroy their widgets under them and run their widgetDestroyed.
    children_.clear();
    if (QWidget* w = widget_.data()) {
        // The widget may outlive this object; without the property FromWidget returns null for it,
        // and a message still queued by PostMessage is dropped.
        w->setProperty(wndProperty, QVariant());
        if (filter_) w->removeEventFilter(filter_);
        // A child window's widget is left alone here, since it belongs to the parent's widget
        // tree.
        if (ownsWidget_) delete w;
    }
    delete filter_;
}

// Null for a widget without a CWnd, such as a plain Qt container, so callers that look for the
// nearest window walk up the parents.
CWnd* CWnd::FromWidget(const QWidget* w)
{
    if (!w) return nullptr;
    QVariant v = w->property(wndProperty);
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

void CWnd::Attach(QWidget* w, bool owned)
{
    widget_ = w;
    ownsWidget_ = owned;
    w->setProperty(wndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    // Made once and kept: attaching another widget later reuses the same filter.
    if (!filter_) filter_ = new ui::WndFilter(this);
    w->installEventFilter(filter_);
    QObject::connect(w, &QObject::destroyed, guard(), [this]() { widgetDestroyed(); });
}

// Reached when Qt deletes the widget, through DestroyWindow or along with a parent widget.
// PostNcDestroy has to stay the last step, because it may delete this object.
void CWnd::widgetDestroyed()
{
    timers_.clear();
    if (captureWnd == this) captureWnd = nullptr;
    widget_.clear();
    ownsWidget_ = false;
    if (!failedCreate_) PostNcDestroy();
}

QWidget* CWnd::createWidget(QWidget* parent) { return new ui::WndWidget(parent); }

// Title, geometry and disabled state are set before OnCreate, so the handler finds them in place,
// and the window is shown after OnCreate has accepted. The class name is ignored, and an empty
// rect leaves Qt's own geometry.
BOOL CWnd::Create(const char*, const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    QWidget* w = createWidget(parent ? parent->widget() : nullptr);
    if (!w) return FALSE;
    style_ = style;
    id_ = static_cast<int>(id);
    // A child belongs to its parent's widget tree; a top-level window is ours.
    Attach(w, parent == nullptr);
    if (text) SetWindowText(text);
    if (!rect.IsRectEmpty()) w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    if (style & WS_DISABLED) w->setEnabled(false);
    if (OnCreate() == -1) {
        // A window that was never made is the caller's to delete: no PostNcDestroy.
        failedCreate_ = true;
        DestroyWindow();
        failedCreate_ = false;
        return FALSE;
    }
    if (style & WS_VISIBLE) w->show();
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    QWidget* w = widget_.data();
    if (!w) return FALSE;
    SendMessage(WM_DESTROY);
    // Read again because an OnDestroy handler may have destroyed the widget already; deleting the
    // old pointer would then be a double delete.
    w = widget_.data();
    if (!w) return TRUE;
    // The widget's destruction leads to PostNcDestroy, which may delete this object.
    ownsWidget_ = false;
    delete w;
    return TRUE;
}

// Widgets without a CWnd are skipped, so the result is the nearest enclosing window, not
// necessarily the direct parent widget's.
CWnd* CWnd::GetParent() const
{
    if (!widget_) return nullptr;
    for (QWidget* p = widget_->parentWidget(); p; p = p->parentWidget())
        if (CWnd* w = FromWidget(p)) return w;
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const
{
    if (!widget_) return nullptr;
    CWnd* w = FromWidget(widget_->window());
    // When the top-level widget is plain Qt and has no CWnd, the window itself stands in, so null
    // is returned just when there is no widget.
    return w ? w : const_cast<CWnd*>(this);
}

void CWnd::SetWindowText(const char* cp936)
{
    // Null text clears the title.
    if (widget_) widget_->setWindowTitle(ui::fromCp936(cp936 ? cp936 : ""));
}

void CWnd::SetWindowText(const ui::Utf8& text) { SetWindowText(ui::toCp936(ui::fromUtf8(text.text)).c_str()); }

std::string CWnd::GetWindowText() const { return widget_ ? ui::toCp936(widget_->windowTitle()) : std::string(); }

// A direct call: the handler has finished on return, and nothing checks that a widget exists.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

// The message runs later from the event loop. The queued call holds the widget weakly and looks
// the window up again on arrival, so a window that has gone by then gets nothing. Without a widget
// nothing is queued and the result is FALSE.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!widget_) return FALSE;
    QPointer<QWidget> target = widget_;
    QMetaObject::invokeMethod(
        widget_.data(),
        [target, message, wParam, lParam]() {
            if (CWnd* w = FromWidget(target.data())) w->SendMessage(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

// One handler per message: a later registration replaces the earlier one. A registered handler
// also stands in for the virtual method, so OnClose is not called once WM_CLOSE has a handler.
void CWnd::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    handlers_[message] = std::move(handler);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto h = handlers_.find(message);
    if (h != handlers_.end()) {
        // Called through a copy, because the handler may replace its own entry or delete this
        // window while it runs.
        auto handler = h->second;
        return handler(wParam, lParam);
    }
    switch (message) {
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), 1, static_cast<UINT>(lParam)); return 0;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam), 1, static_cast<UINT>(lParam)); return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), 1, static_cast<UINT>(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), paramPoint(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), paramPoint(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), paramPoint(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), paramPoint(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), paramPoint(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), paramPoint(lParam)); return 0;
    case WM_SETFOCUS: OnSetFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_KILLFOCUS: OnKillFocus(reinterpret_cast<CWnd*>(wParam)); return 0;
    case WM_VSCROLL: OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<void*>(lParam)); return 0;
    case WM_HSCROLL: OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<void*>(lParam)); return 0;
    default: return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: SetWindowText(reinterpret_cast<const char*>(lParam)); return TRUE;
    case WM_SETREDRAW:
        if (!widget_) return 0;
        widget_->setUpdatesEnabled(wParam != 0);
        // A control that may not be drawn is not shown either, so it takes no clicks.
        if (nativeInput_ && widget_->parentWidget()) {
            // hiddenByRedraw_ records that the hiding was done here. A control that was hidden
            // already is not marked, so switching redraw back on does not make it appear.
            if (wParam == 0 && !widget_->isHidden()) {
                hiddenByRedraw_ = true;
                widget_->hide();
            } else if (wParam != 0 && hiddenByRedraw_) {
                hiddenByRedraw_ = false;
                widget_->show();
            }
        }
        return 0;
    case WM_NEXTDLGCTL:
        // With lParam set, wParam is the control that takes the focus.
        if (lParam && wParam) reinterpret_cast<CWnd*>(wParam)->SetFocus();
        return 0;
    case WM_CLOSE: DestroyWindow(); return 0;
    default: return 0;
    }
}

// The low word is the command id, the high word the notification code.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr); }

// Goes straight to DefWindowProc; sending WM_CLOSE again would come back here through WindowProc
// without end.
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }
// This and the handlers below do nothing by default. For windows without nativeInput_, a key or
// mouse message that ends here is still used up, as eventFilter has kept it from the widget.
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnPaint() {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnMouseMove(UINT, CPoint) {}
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnVScroll(UINT, UINT, void*) {}
void CWnd::OnHScroll(UINT, UINT, void*) {}

// Setting an id that is already running restarts the same timer: 500 ms and then 200 ms for id 1
// leaves one timer at 200. It ticks as WM_TIMER until KillTimer; the callback argument is ignored.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    auto& t = timers_[id];
    if (!t) {
        t = std::make_unique<QTimer>();
        QObject::connect(t.get(), &QTimer::timeout, guard(), [this, id]() { SendMessage(WM_TIMER, id, 0); });
    }
    t->start(static_cast<int>(elapse));
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto t = timers_.find(id);
    if (t == timers_.end()) return FALSE;
    // Stopped at once, since the deferred deletion happens later and no tick may come in between.
    t->second->stop();
    // A timer may be killed from its own tick: let the event loop delete it.
    t->second.release()->deleteLater();
    timers_.erase(t);
    return TRUE;
}

bool CWnd::HasTimer(UINT_PTR id) const { return timers_.count(id) != 0; }

int CWnd::TimerInterval(UINT_PTR id) const
{
    auto t = timers_.find(id);
    // -1 tells an unknown timer from one with an interval of 0.
    return t == timers_.end() ? -1 : t->second->interval();
}

// The widget's area less the visible scroll bars, starting at 0,0. Sizes stop at zero: a widget 10
// wide with a bar 16 wide gives width 0, not -6.
void CWnd::GetClientRect(CRect* rect) const
{
    if (!widget_) {
        *rect = CRect();
        return;
    }
    int w = widget_->width(), h = widget_->height();
    if (vbar_ && vbar_->isVisible()) w -= vbar_->sizeHint().width();
    if (hbar_ && hbar_->isVisible()) h -= hbar_->sizeHint().height();
    *rect = CRect(0, 0, w < 0 ? 0 : w, h < 0 ? 0 : h);
}

// Screen coordinates of the whole widget, scroll bars included, unlike GetClientRect.
void CWnd::GetWindowRect(CRect* rect) const
{
    if (!widget_) {
        *rect = CRect();
        return;
    }
    QPoint p = widget_->mapToGlobal(QPoint(0, 0));
    *rect = CRect(p.x(), p.y(), p.x() + widget_->width(), p.y() + widget_->height());
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    if (!widget_) return;
    // A window of fixed size (a dialog from its template) takes the new size as its fixed size.
    if (widget_->minimumSize() == widget_->maximumSize()) widget_->setFixedSize(width, height);
    // Qt limits the geometry to the minimum and maximum size, so a fixed size has to be changed
    // first or the old one would win.
    widget_->setGeometry(x, y, width, height);
}

void CWnd::ClientToScreen(CPoint* p) const
{
    if (!widget_) return;
    QPoint q = widget_->mapToGlobal(QPoint(p->x, p->y));
    *p = CPoint(q.x(), q.y());
}

void CWnd::ScreenToClient(CPoint* p) const
{
    if (!widget_) return;
    QPoint q = widget_->mapFromGlobal(QPoint(p->x, p->y));
    *p = CPoint(q.x(), q.y());
}

// The result tells whether the window was visible before, not whether the call worked. Commands
// other than the three named ones simply show it.
BOOL CWnd::ShowWindow(int cmd)
{
    if (!widget_) return FALSE;
    BOOL was = widget_->isVisible();
    switch (cmd) {
    case SW_HIDE: widget_->hide(); break;
    case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
    case SW_SHOWMINIMIZED: widget_->showMinimized(); break;
    default: widget_->show(); break;
    }
    return was;
}

BOOL CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }

// Returns the earlier state, TRUE when the window was disabled, so a caller can restore it.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!widget_) return FALSE;
    BOOL wasDisabled = !widget_->isEnabled();
    widget_->setEnabled(enable != 0);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }

CWnd* CWnd::SetFocus()
{
    // Read before the change, since the result is the window that had the focus until now.
    CWnd* old = GetFocus();
    if (widget_) {
        // Focus changes arrive even without an active window (offscreen tests).
        if (!widget_->window()->isActiveWindow()) widget_->window()->activateWindow();
        widget_->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

// Climbs from the focused widget, so focus on an inner part of a composite control counts as focus
// on the control's window.
CWnd* CWnd::GetFocus()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (CWnd* c = FromWidget(w)) return c;
    return nullptr;
}

void CWnd::SetFont(CFont* font, BOOL)
{
    font_ = font;
    // A null font resets font_ but leaves the widget with the font it had.
    if (widget_ && font) widget_->setFont(font->qfont());
}

void CWnd::Invalidate(BOOL)
{
    if (widget_) widget_->update();
}

void CWnd::InvalidateRect(const CRect* rect, BOOL)
{
    if (!widget_) return;
    if (!rect) widget_->update();
    else widget_->update(rect->left, rect->top, rect->Width(), rect->Height());
}

// Paints before returning, where Invalidate only asks for a later paint; WM_PAINT is therefore
// handled inside this call when the widget is visible.
void CWnd::UpdateWindow()
{
    if (widget_) widget_->repaint();
}

bool CWnd::GetUpdateRect(CRect* rect) const
{
    if (!updateRect_) return false;
    *rect = *updateRect_;
    return true;
}

CWnd* CWnd::SetCapture()
{
    CWnd* old = captureWnd;
    captureWnd = this;
    // Qt already keeps a pressed button's moves with the window; the grab covers the rest
    // where the platform plugin can grab at all.
    if (widget_ && widget_->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget_->grabMouse();
    return old;
}

// Releases whichever window holds the capture, not just this one; FALSE when none does.
BOOL CWnd::ReleaseCapture()
{
    if (!captureWnd) return FALSE;
    if (captureWnd->widget_ && QGuiApplication::platformName() != QLatin1String("offscreen"))
        captureWnd->widget_->releaseMouse();
    captureWnd = nullptr;
    return TRUE;
}

CWnd* CWnd::GetCapture() { return captureWnd; }

// The caret is a small black child widget, one per window: an earlier one is deleted first. Width
// and height are at least 1.
void CWnd::CreateSolidCaret(int width, int height)
{
    if (!widget_) return;
    delete caret_.data();
    auto* c = new QWidget(widget_);
    // Clicks that land on the caret go through to the window beneath.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setAutoFillBackground(true);
    QPalette p = c->palette();
    p.setColor(QPalette::Window, Qt::black);
    c->setPalette(p);
    c->resize(width < 1 ? 1 : width, height < 1 ? 1 : height);
    c->hide();
    caret_ = c;
    caretHide_ = 1;  // a new caret is hidden until shown
}

void CWnd::SetCaretPos(CPoint p)
{
    if (caret_) caret_->move(p.x, p.y);
}

CPoint CWnd::GetCaretPos() const { return caret_ ? CPoint(caret_->x(), caret_->y()) : CPoint(); }

// Hides are counted and each needs its own show. A new caret starts at 1; HideCaret makes it 2,
// one ShowCaret gives 1 and it stays hidden, the next gives 0 and it appears. Extra shows do not
// go below 0.
void CWnd::ShowCaret()
{
    if (!caret_) return;
    if (caretHide_ > 0) --caretHide_;
    if (caretHide_ == 0) caret_->show();
}

void CWnd::HideCaret()
{
    if (!caret_) return;
    ++caretHide_;
    caret_->hide();
}

void CWnd::DestroyCaret()
{
    delete caret_.data();
    caret_.clear();
}

bool CWnd::IsCaretShown() const { return caret_ && caretHide_ == 0; }

// Any value but SB_VERT means the horizontal bar. A bar is made on first need and starts hidden;
// with create false the result may be null.
QScrollBar* CWnd::scrollBar(int bar, bool create)
{
    QPointer<QScrollBar>& b = bar == SB_VERT ? vbar_ : hbar_;
    if (!b && create && widget_) {
        b = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, widget_);
        b->hide();
        UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        QScrollBar* sb = b;
        QObject::connect(sb, &QScrollBar::actionTriggered, guard(), [this, sb, msg](int action) {
            UINT code = SB_ENDSCROLL;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
            default: return;
            }
            // Qt emits this signal with the slider already at the proposed place but the value
            // unchanged. At value 40 with a page step of 10, pos is 50; the slider is then put
            // back to 40, and SB_PAGEDOWN goes out with 50. The bar moves when the handler calls
            // SetScrollPos, so pos must be read before the reset.
            int pos = sb->sliderPosition();
            // The window moves the bar itself, as the platform's windows do.
            sb->setSliderPosition(sb->value());
            SendMessage(msg, MAKEWPARAM(code, static_cast<unsigned>(pos)), 0);
        });
        // Each tracking step was put back to the value, so the position sent here is the one the
        // window last set.
        QObject::connect(sb, &QScrollBar::sliderReleased, guard(), [this, sb, msg]() {
            SendMessage(msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<unsigned>(sb->sliderPosition())), 0);
        });
    }
    return b;
}

// Each bar stops short of the other, leaving the corner free. In a 200x100 widget with both bars
// 16 thick, the vertical one is 16x84 at 184,0 and the horizontal one 184x16 at 0,84. A hidden bar
// counts as 0. isVisibleTo counts a bar even before the window itself is on screen.
void CWnd::layoutScrollBars()
{
    if (!widget_) return;
    int w = widget_->width(), h = widget_->height();
    int vw = vbar_ && vbar_->isVisibleTo(widget_) ? vbar_->sizeHint().width() : 0;
    int hh = hbar_ && hbar_->isVisibleTo(widget_) ? hbar_->sizeHint().height() : 0;
    if (vbar_) vbar_->setGeometry(w - vw, 0, vw, h - hh);
    if (hbar_) hbar_->setGeometry(0, h - hh, w - vw, hh);
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL)
{
    if (bar == SB_BOTH) {
        SetScrollRange(SB_VERT, minPos, maxPos);
        SetScrollRange(SB_HORZ, minPos, maxPos);
        return;
    }
    if (QScrollBar* b = scrollBar(bar, true)) {
        // A new range can pull the value inside it; the blocker keeps the bar's signals quiet,
        // since the program and not the user made the change.
        QSignalBlocker block(b);
        b->setRange(minPos, maxPos);
    }
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const
{
    QScrollBar* b = bar == SB_VERT ? vbar_.data() : hbar_.data();
    *minPos = b ? b->minimum() : 0;
    *maxPos = b ? b->maximum() : 0;
}

// Returns the previous position. Qt clamps the new one to the current range, so set the range
// first: a fresh bar runs from 0 to 99 and would turn 150 into 99.
int CWnd::SetScrollPos(int bar, int pos, BOOL)
{
    QScrollBar* b = scrollBar(bar, true);
    if (!b) return 0;
    int old = b->value();
    QSignalBlocker block(b);
    b->setValue(pos);
    return old;
}

int CWnd::GetScrollPos(int bar) const
{
    QScrollBar* b = bar == SB_VERT ? vbar_.data() : hbar_.data();
    return b ? b->value() : 0;
}

void CWnd::ShowScrollBar(int bar, BOOL show)
{
    if (bar == SB_BOTH) {
        ShowScrollBar(SB_VERT, show);
        ShowScrollBar(SB_HORZ, show);
        return;
    }
    // Hiding does not create a bar that was never there.
    if (QScrollBar* b = scrollBar(bar, show != 0)) {
        b->setVisible(show != 0);
        layoutScrollBars();
    }
}

bool CWnd::IsScrollBarShown(int bar) const
{
    QScrollBar* b = bar == SB_VERT ? vbar_.data() : hbar_.data();
    return b && widget_ && b->isVisibleTo(widget_);
}

// Takes ownership; the returned pointer is for use only, and the child is deleted with this window
// at the latest.
CWnd* CWnd::AddChild(std::unique_ptr<CWnd> child)
{
    children_.push_back(std::move(child));
    return children_.back().get();
}

// Owned children come first, and need a live widget because a destroyed child stays in the list.
// After that all descendants of the widget are searched, nested ones too, and the first match
// wins.
CWnd* CWnd::GetDlgItem(int id) const
{
    for (const auto& c : children_)
        if (c->GetDlgCtrlID() == id && c->IsWindow()) return c.get();
    if (!widget_) return nullptr;
    for (QWidget* w : widget_->findChildren<QWidget*>()) {
        CWnd* c = FromWidget(w);
        if (c && c != this && c->GetDlgCtrlID() == id) return c;
    }
    return nullptr;
}

void CWnd::SetDlgItemText(int id, const char* cp936)
{
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(cp936);
}

void CWnd::SetDlgItemText(int id, const ui::Utf8& text)
{
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int id) const
{
    CWnd* c = GetDlgItem(id);
    return c ? c->GetWindowText() : std::string();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    // With isSigned, 0xFFFFFFFF is written as -1, otherwise as 4294967295.
    std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    SetDlgItemText(id, s.c_str());
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    // Set to FALSE up front so that each early return below reports failure; 0 alone cannot, as it
    // is also a valid value.
    if (translated) *translated = FALSE;
    CWnd* c = GetDlgItem(id);
    if (!c) return 0;
    std::string s = c->GetWindowText();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    // Empty text, blanks alone or a lone minus sign are no number.
    if (i >= s.size()) return 0;
    unsigned long long v = 0;
    for (; i < s.size(); ++i) {
        // A single foreign character fails the whole text: "12a" gives 0, not 12.
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        // Out of the 32-bit range: not translated.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    // The loop lets 0x80000000 through for the sake of -2147483648; without a minus sign it is one
    // too large.
    if (isSigned && !negative && v > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    // Negated in 64 bits, because 2147483648 does not fit a 32-bit int. " -12" ends as 0xFFFFFFF4,
    // which the caller casts back to -12.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

// Works through BM_SETCHECK, so it takes effect on a control that handles that message; a missing
// id is ignored.
void CWnd::CheckDlgButton(int id, UINT check)
{
    if (CWnd* c = GetDlgItem(id)) c->SendMessage(BM_SETCHECK, check, 0);
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    CWnd* c = GetDlgItem(id);
    return c ? static_cast<UINT>(c->SendMessage(BM_GETCHECK, 0, 0)) : 0;
}

// Both ends are included, and ids without a control are passed over. A checkId outside the range
// clears the whole group.
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? 1 : 0);
}

void CWnd::GotoDlgCtrl(CWnd* control)
{
    if (control) control->SetFocus();
}

// Answers for Shift, Ctrl, Alt and the left and right mouse buttons, from the state Qt last
// recorded; other keys read as up.
short GetKeyState(int vk)
{
    Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
    Qt::MouseButtons b = QApplication::mouseButtons();
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = m & Qt::ShiftModifier; break;
    case VK_CONTROL: down = m & Qt::ControlModifier; break;
    case VK_MENU: down = m & Qt::AltModifier; break;
    case 0x01: down = b & Qt::LeftButton; break;   // left button
    case 0x02: down = b & Qt::RightButton; break;  // right button
    default: break;
    }
    // The top bit means down, which makes the short negative, so callers can test for a result
    // below 0.
    return down ? static_cast<short>(0x8000) : 0;
}

void MessageBeep(UINT)
{
    // Counted on each call, whether or not a sound is heard; MessageBeepCount reads the total,
    // which is never reset here.
    ++beepCount;
    QApplication::beep();
}

int MessageBeepCount() { return beepCount; }
