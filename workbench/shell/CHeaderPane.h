// The column-header pane of the text windows (configuration, cross references, symbols): a text
// pane that draws its text in the layer's fixed pitch, so that its columns stand over the view's
// however wide the font's Chinese glyphs are: a text of the system one cell a byte, a resource's
// UTF-8 text by character.
#pragma once

#include <string>

#include "platform/ui/uiText.h"
#include "workbench/shell/CMz462Text.h"

class CDC;
class CFrameWnd;
class CToolBar;

class CHeaderPane : public CMz462Text {
public:
    // The pane in a separator as wide as itself, put in front of what the bar already holds;
    // null when the window cannot be made.
    static CHeaderPane* placeIn(CToolBar& bar, UINT id, CFont* font);
    // A bar of the frame's own holding the pane and one button after it; the bar in *made when
    // asked. Null when a window cannot be made.
    static CHeaderPane* addBar(CFrameWnd& frame, UINT buttonId, UINT paneId, CFont* font, CToolBar** made = nullptr);

    void SetWindowText(const char* cp936) override;
    // A resource's text, laid out by character.
    void setText(const ui::Utf8& text);
    // Code page 936, as the pane shows it.
    std::string GetWindowText() const override;
    using CWnd::SetWindowText;
    void setFont(CFont* font) { font_ = font; }
    // Lines the text up with a window below: the x in the pane of that window's left edge.
    void alignWith(CWnd* below);
    // What the pane shows, drawn into dc.
    void draw(CDC& dc, const CRect& client);

    static constexpr int kWidth = 800;

protected:
    QWidget* createWidget(QWidget* parent) override;
    void OnPaint() override;

private:
    std::string text_;
    bool utf8_ = false;  // text_ is a resource's UTF-8 text
    CFont* font_ = nullptr;
    int origin_ = 0;
};
