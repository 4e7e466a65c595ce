// The ladder view's navigation without its window: the screen geometry, the rung window that
// follows the scrolling, the scroll bars' model, the cell cursor and the keys and clicks that
// move it or mark rungs. The window (CLadder_View) is a thin layer over it: it passes its
// messages here and gives its client size, its scroll bars and its repaint as a CLadderViewPort.
#pragma once

#include "platform/ui/uiTypes.h"
#include "workbench/ladderview/CLadderEditor.h"

class CRungLayout;

class CLadderViewPort {
public:
    virtual ~CLadderViewPort() = default;
    virtual CRect clientRect() const = 0;
    // Vertical resolution of the display.
    virtual int screenHeight() const = 0;
    virtual void setScrollBar(int bar, int maxPos, int pos, bool show) = 0;
    virtual void setScrollPos(int bar, int pos) = 0;
    virtual void invalidate() = 0;
    virtual void deleteTextBoxes() = 0;
    // A horizontal scroll by keyboard, delivered after the key.
    virtual void postHScroll(UINT code) = 0;
};

class CLadderViewModel : public CLadderViewLink {
public:
    CLadderViewModel(CLadderEditor& editor, CLadderViewPort& port);
    ~CLadderViewModel() override;

    // CLadderViewLink.
    void goToRung(int rung, int line) override;
    void repaint() override { port_.invalidate(); }

    void computeGeometry();
    void initialUpdate(int rung);
    void loadRungWindow(int rung, int line);
    void updateVerticalRange();
    void syncVerticalThumb();
    void onSize(int cx, int cy);
    void shiftRungWindow(int direction);
    void moveCursor(int dx, int dy);
    void onVScroll(UINT code, UINT pos, bool fromKeyboard);
    void onHScroll(UINT code, UINT pos);
    void onKeyDown(UINT key, bool shift, bool control);
    void onLButtonDown(CPoint point);
    CRect cursorRect() const;
    bool visible(const CRect& r) const;
    void scrollToCursor();
    // Rows (header row included) of the window's entries before slot.
    int rowsAbove(int slot) const;

    // What a double-click hit: -1 nothing, 0 a header, 1 a cell.
    struct Hit {
        int kind = -1;
        int slot = -1;
        int column = 0, row = 0;
    };
    Hit hitTest(CPoint point) const;
    void setVisibleSlots(int first, int last)
    {
        firstVisibleSlot = first;
        lastVisibleSlot = last;
    }

    CLadderEditor& editor() { return editor_; }
    int numRungs() const { return editor_.numRungs(); }

    int firstColumn = 0;
    int rowOffset = 0;
    int columnRange = 0;
    int maxRowOffset = 0;
    int verticalRange = 0;
    int visibleColumns = 0;
    int visibleRows = 0;
    int rowMode = 0;
    int totalRows = 0;
    int windowCentre = 0;
    int layoutReady = 0;
    int firstVisibleSlot = -1;
    int lastVisibleSlot = -1;
    // The delete the rung editor asked for, done after the next paint.
    int pendingDelete = -1;

private:
    int rowsOf(int slot) const;
    int headerRows(int slot) const;
    int firstRow(int slot) const;
    int lastRow(int slot) const;
    int k() const { return editor_.setting(ladderinfo::kShowHeader) ? 5 : 4; }
    void computeRows();
    // Up/Down keys: out of the element under the cursor.
    void leaveElement(int dy);
    bool cursorOnText() const;
    void moveRows(int n);

    CLadderEditor& editor_;
    CLadderViewPort& port_;
};
