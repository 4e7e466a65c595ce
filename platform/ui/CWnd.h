// CWnd: a window of the system over a Qt widget. Qt events become the
// window's messages (paint, keys, mouse, focus, size, close, timers), which
// SendMessage delivers synchronously and PostMessage through the event queue.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "platform/ui/CCmdTarget.h"
#include "platform/ui/uiText.h"
#include "platform/ui/uiTypes.h"

class QTimer;
class QScrollBar;
class CDC;
class CFont;

namespace ui {
class WndWidget;
class WndFilter;
}  // namespace ui

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creates a plain child (or top-level when parent is null) window of this object.
    BOOL Create(const char* className, const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    BOOL DestroyWindow();
    // The Qt side, for the layer and for tests; null before creation and after destruction.
    QWidget* widget() const { return widget_.data(); }
    bool IsWindow() const { return !widget_.isNull(); }
    static CWnd* FromWidget(const QWidget* w);

    int GetDlgCtrlID() const { return id_; }
    void SetDlgCtrlID(int id) { id_ = id; }
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    DWORD GetStyle() const { return style_; }

    // Window text, code page 936 (UTF-8 for resource texts).
    virtual void SetWindowText(const char* cp936);
    void SetWindowText(const ui::Utf8& text);
    virtual std::string GetWindowText() const;
    int GetWindowTextLength() const { return static_cast<int>(GetWindowText().size()); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A handler for a message the window has no virtual for (user messages).
    void OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);

    // Timers: WM_TIMER with the id every elapse milliseconds, also inside modal loops.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    bool HasTimer(UINT_PTR id) const;
    int TimerInterval(UINT_PTR id) const;  // -1 when not set

    // Geometry, state, focus.
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;  // screen coordinates
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& r, BOOL repaint = TRUE) { MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint); }
    void ClientToScreen(CPoint* p) const;
    void ScreenToClient(CPoint* p) const;
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const { return font_; }

    // Painting: the update rectangle collects what was invalidated.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void UpdateWindow();
    bool GetUpdateRect(CRect* rect) const;  // during OnPaint

    // Mouse capture and caret.
    CWnd* SetCapture();
    static BOOL ReleaseCapture();
    static CWnd* GetCapture();
    void CreateSolidCaret(int width, int height);
    void SetCaretPos(CPoint p);
    CPoint GetCaretPos() const;
    void ShowCaret();
    void HideCaret();
    void DestroyCaret();
    bool IsCaretShown() const;

    // Scroll bars of the window.
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void ShowScrollBar(int bar, BOOL show = TRUE);
    bool IsScrollBarShown(int bar) const;

    // Controls of a dialog (any window's children), reached by id.
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const char* cp936);
    void SetDlgItemText(int id, const ui::Utf8& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void GotoDlgCtrl(CWnd* control);

    // Child windows this window owns (controls, bars, panes).
    CWnd* AddChild(std::unique_ptr<CWnd> child);

    // Owner-drawn controls ask their parent to draw them.
    virtual void OnDrawItem(int id, struct DRAWITEMSTRUCT* item)
    {
        (void)id;
        (void)item;
    }

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual int OnCreate() { return 0; }
    virtual void OnClose();
    virtual void OnDestroy() {}
    // After the widget is gone; windows that delete themselves do it here.
    virtual void PostNcDestroy() {}
    virtual void OnTimer(UINT_PTR id);
    virtual void OnPaint();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnKeyDown(UINT nChar, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT nChar, UINT repeat, UINT flags);
    virtual void OnChar(UINT nChar, UINT repeat, UINT flags);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnVScroll(UINT code, UINT pos, void* scrollBar);
    virtual void OnHScroll(UINT code, UINT pos, void* scrollBar);

    // The context of every Qt connection of this window: they end with the object.
    QObject* guard() const { return guard_.get(); }
    // Gives the window its widget; owned widgets are deleted with the object.
    void Attach(QWidget* w, bool owned);
    void setStyle(DWORD style) { style_ = style; }
    // Controls keep Qt's own keyboard and mouse handling; only focus and size are reported.
    bool nativeInput_ = false;
    bool hiddenByRedraw_ = false;
    bool failedCreate_ = false;
    // The window's own widget kind when Create makes one; plain windows get a WndWidget.
    virtual QWidget* createWidget(QWidget* parent);

private:
    friend class ui::WndWidget;
    friend class ui::WndFilter;
    friend class CDialog;
    void widgetDestroyed();
    void layoutScrollBars();
    QScrollBar* scrollBar(int bar, bool create);

    std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
    QPointer<QWidget> widget_;
    bool ownsWidget_ = false;
    int id_ = 0;
    DWORD style_ = 0;
    CFont* font_ = nullptr;
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers_;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers_;
    std::vector<std::unique_ptr<CWnd>> children_;
    QPointer<QWidget> caret_;
    int caretHide_ = 1;
    QPointer<QScrollBar> vbar_, hbar_;
    const CRect* updateRect_ = nullptr;
    ui::WndFilter* filter_ = nullptr;
};

// Whether a key is down now: the high bit of the result (as a negative number).
short GetKeyState(int virtualKey);
void MessageBeep(UINT type);
// Number of MessageBeep calls so far (tests read it).
int MessageBeepCount();
