// CToolBarEx: the flat toolbar. Buttons lie flat on the face colour and are raised only
// under the mouse (hot tracking), checked ones are sunken with a dithered face unless hot,
// disabled ones embossed; narrow separators are etched lines, a docked bar has a two-bar
// gripper. Windows (a text pane, a combo box, an edit) stand over wide separators, their
// placeholders. On a bar with CCS_ADJUSTABLE, Alt+drag moves a button within the bar, onto
// another adjustable bar of the same parent, or off every bar to delete it, each change
// approved by the parent through TBN_QUERYINSERT / TBN_QUERYDELETE (an answer of 0 refuses).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CToolBar.h"

class CDC;

enum : DWORD { CCS_ADJUSTABLE = 0x20 };
enum : int { TBN_QUERYINSERT = -706, TBN_QUERYDELETE = -707 };
// Bar styles: which borders are drawn, and whether the bar may be docked (it gets a gripper).
enum : DWORD {
    CBRS_BORDER_LEFT = 0x0100,
    CBRS_BORDER_TOP = 0x0200,
    CBRS_BORDER_RIGHT = 0x0400,
    CBRS_BORDER_BOTTOM = 0x0800,
    CBRS_BORDER_3D = 0x1000,
    CBRS_BORDER_ANY = 0x0F00,
    CBRS_DOCKABLE = 0x10000,
};

// Custom drawing: the bar tells its parent before and after it paints, and per button when
// the first answer asks for it; an item answer may skip the bar's own drawing of that button.
enum : int { NM_CUSTOMDRAW = -12 };
enum : DWORD {
    CDDS_PREPAINT = 0x1,
    CDDS_POSTPAINT = 0x2,
    CDDS_ITEMPREPAINT = 0x10001,
    CDDS_ITEMPOSTPAINT = 0x10002,
    CDRF_SKIPDEFAULT = 0x4,
    CDRF_NOTIFYPOSTPAINT = 0x10,
    CDRF_NOTIFYITEMDRAW = 0x20,
    CDIS_DISABLED = 0x4,
    CDIS_CHECKED = 0x8,
};
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    CDC* hdc = nullptr;
    CRect rc;
    UINT dwItemSpec = 0;  // the button's command id
    UINT uItemState = 0;
};

// The record of a toolbar query (the lParam of WM_NOTIFY).
struct TBNOTIFY {
    NMHDR hdr;
    int iItem = -1;
    TBBUTTON tbButton;
    std::string text;  // a deletion query's button text
};

class CToolBarEx : public CToolBar {
public:
    static constexpr COLORREF kFace = RGB(192, 192, 192), kHighlight = RGB(255, 255, 255), kShadow = RGB(128, 128, 128),
                              kLight = RGB(223, 223, 223);
    // Separators at least this wide hold a window and are not drawn.
    static constexpr int kPlaceholderWidth = 9;
    static constexpr UINT_PTR kHotTimer = 1;
    static constexpr UINT kHotPeriod = 250;

    CToolBarEx();
    ~CToolBarEx() override;

    // A docked bar of the frame; style may carry CCS_ADJUSTABLE.
    BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = 0xE800);
    void setBarStyle(DWORD style);
    DWORD barStyle() const { return barStyle_; }
    CWnd* parentWindow() const { return parent_; }

    // Makes a window over a new placeholder of the rectangle's width at index (appended when
    // the index is negative or past the last button): make creates it as a child of the bar.
    // An owned window is deleted with its button or the bar; another one only loses its window.
    using ControlMaker = std::function<CWnd*(CWnd* bar, const CRect& rect, UINT id, DWORD style)>;
    CWnd* insertControl(const ControlMaker& make, bool owned, const CRect& rect, UINT id, int index, DWORD style = 0);
    CWnd* insertComboBox(const CRect& rect, UINT id, int index, DWORD style = 0);
    CWnd* insertEdit(const CRect& rect, UINT id, int index, DWORD style = 0);
    // The window over the button at index, or with that id when byId.
    CWnd* findControl(int indexOrId, bool byId = false) const;
    int lastInsertIndex() const { return lastInsertIndex_; }
    // The button and the window it carries, if any.
    BOOL DeleteButton(int index);

    int hotIndex() const { return hotIndex_; }
    // Draws the bar into dc; only buttons meeting update are drawn.
    void paint(CDC& dc, const CRect& update);

    // The drag in progress (one in the whole program).
    static bool dragging() { return drag_.dragging; }
    static CToolBarEx* dragSource() { return drag_.dragging ? drag_.source : nullptr; }
    static bool dropAllowed() { return drag_.dropAllowed; }
    // The drop mark and the bar it is on, or none.
    static CToolBarEx* indicatorBar() { return drag_.indicatorBar; }
    static CRect indicatorRect() { return drag_.indicatorRect; }
    static int indicatorDraws() { return drag_.indicatorDraws; }

protected:
    virtual void drawDisabledButton(CDC* dc, const CRect& rect, int image);
    virtual void drawSeparator(CDC* dc, const CRect& rect);
    virtual void drawGripper(CDC* dc);
    virtual void drawBorders(CDC* dc, CRect& rect);
    // The cursor in screen coordinates (tests put it where they want).
    virtual CPoint cursorPos() const;

    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;

private:
    struct Control {
        CWnd* wnd = nullptr;
        std::unique_ptr<CWnd> owned;
    };
    struct Drag {
        CToolBarEx* source = nullptr;
        int index = -1;
        bool dragging = false;
        bool dropAllowed = false;
        CToolBarEx* target = nullptr;
        CPoint lastPoint;
        CToolBarEx* indicatorBar = nullptr;
        CRect indicatorRect;
        int indicatorDraws = 0;
    };

    bool adjustable() const { return (GetStyle() & CCS_ADJUSTABLE) != 0; }
    bool isPlaceholder(int index) const;
    bool isNarrowSeparator(int index) const;
    void positionControls();
    void relayoutBar();
    LRESULT query(int code, int index, const TBBUTTON& button) const;
    LRESULT customDraw(DWORD stage, CDC& dc, const CRect& rect, UINT id, UINT state) const;
    TBBUTTON buttonAt(int index) const;
    std::vector<Control>::iterator controlWithId(UINT id);
    void drawButtonFlat(CDC& dc, int index, const CRect& rect, CPoint cursor);
    void drawIndicator(CDC& dc);

    bool beginDrag(CPoint client);
    void dragMove(CPoint client);
    void endDrag(bool drop);
    int dropIndexAt(CPoint screen) const;
    CRect indicatorFor(int dropIndex) const;
    void updateIndicator(CToolBarEx* target, CPoint screen);
    CToolBarEx* targetAt(CPoint screen) const;
    void removeTrailingSeparators();
    void moveWithin(int dropIndex);
    void moveTo(CToolBarEx* target, int dropIndex);

    int hotIndex_ = -1;
    CWnd* parent_ = nullptr;
    DWORD barStyle_ = CBRS_BORDER_ANY | CBRS_DOCKABLE;
    std::vector<Control> controls_;
    int lastInsertIndex_ = -1;
    std::unique_ptr<CFont> font_;

    static Drag drag_;
    static std::vector<CToolBarEx*>& bars();
};
