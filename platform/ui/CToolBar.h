// CToolBar: a bar of command buttons drawn by the layer itself (a derived bar
// may draw them its own way through OnPaint), docked at the top of a frame.
// Button states follow the frame's command-UI updates; a click runs the command.
#pragma once

#include <string>
#include <vector>

#include <QImage>

#include "platform/ui/CWnd.h"

class CFrameWnd;

// Button styles and states, in one word as the bar keeps them.
enum : UINT {
    TBBS_BUTTON = 0x0000,
    TBBS_SEPARATOR = 0x0001,
    TBBS_CHECKBOX = 0x0002,
    TBBS_CHECKED = 0x0100,
    TBBS_PRESSED = 0x0200,
    TBBS_DISABLED = 0x0400,
    TBBS_INDETERMINATE = 0x0800,
    TBBS_HIDDEN = 0x1000,
    TBBS_WRAPPED = 0x2000,
};

struct TBBUTTON {
    int iBitmap = 0;  // image index; for a separator, its width (0: the default)
    UINT idCommand = 0;
    UINT style = TBBS_BUTTON;
};

class CToolBar : public CWnd {
public:
    CToolBar();
    ~CToolBar() override;

    // A child of the frame, docked along its top edge.
    BOOL Create(CFrameWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = 0xE800);
    void SetSizes(CSize button, CSize image);
    // Buttons, image size and images of toolbar resource id; FALSE when it is missing.
    BOOL LoadToolBar(UINT id);
    CSize buttonSize() const { return button_; }
    CSize imageSize() const { return image_; }
    // The image well: images of imageSize side by side, from a bitmap resource.
    BOOL LoadBitmap(UINT bitmapId);
    void SetBitmap(const QImage& well)
    {
        well_ = well;
        Invalidate();
    }
    const QImage& bitmap() const { return well_; }
    // Buttons with these command ids, images in order; ID_SEPARATOR makes a separator.
    BOOL SetButtons(const UINT* ids, int count);
    BOOL InsertButton(int index, const TBBUTTON& button);
    BOOL DeleteButton(int index);

    int GetCount() const { return static_cast<int>(buttons_.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, CRect* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    // The button under a client point, -1 for none.
    int HitTest(CPoint p) const;

    // Brings every button's enabled and checked state up to date from the target's commands.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    // Draws one button in the platform's plain look.
    virtual void drawButton(class CDC* dc, int index, const CRect& rect);
    void relayout();
    CFrameWnd* frame_ = nullptr;
    // Where the first button starts; a derived bar keeps room for its gripper.
    int leftMargin_ = 2;

private:
    std::vector<TBBUTTON> buttons_;
    CSize button_{23, 22}, image_{16, 15};
    QImage well_;
    int pressed_ = -1;
};
