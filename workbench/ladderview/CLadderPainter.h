// The painter of the ladder view: the rungs of the editing context's window, one header band
// and one grid of cells each, every element figure from its graphic code, the cursor, the
// marked rungs and the operand texts, into any device context (the view's, an image, or a
// recording context in tests). It writes each cell's screen rectangle back into the grid for
// the mouse. It never asks the user anything: what it cannot draw is kept in problems() for
// its caller to report once the paint is over.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CDC.h"

class CLadderEditor;
class CLadderElement;
class vqGridNode;
class vqLadderGrid;
class CRungLayout;
class vqLadderInfo;

// The read-only text boxes of rungs shown as instruction-list text, one per window position.
class CLadderTextBoxes {
public:
    virtual ~CLadderTextBoxes() = default;
    virtual bool hasBox(int slot) const = 0;
    // Creates the box on first need, moves it when it stands elsewhere, and sets its text.
    virtual void showBox(int slot, const CRect& r, const std::string& text) = 0;
    virtual void deleteBox(int slot) = 0;
};

class CLadderPainter {
public:
    struct Problem {
        int rung, column, row;
        unsigned code;
        bool operator==(const Problem&) const = default;
    };

    CLadderPainter();

    // Paints every rung of the window; firstColumn and rowOffset are the scroll state in cells
    // and rows, client the client rectangle.
    void paint(CDC& dc, CLadderEditor& editor, const CRect& client, int firstColumn, int rowOffset,
               CLadderTextBoxes* boxes = nullptr);

    int firstVisibleSlot = -1;
    int lastVisibleSlot = -1;
    // The figure of one element, given its top-left cell, its screen rectangle and the display
    // settings (LadderInformation, animation), into a device context whose font is selected: the
    // element's texts as they stand, and no text box for a text rung. It records no problem:
    // false, with nothing drawn, when the code has no figure.
    bool drawFigure(CDC& dc, vqGridNode& cell, const CRect& r, const vqLadderInfo& info);

    // The four corner marks of ShowGrid around an element's rectangle, with gridPen.
    void drawGridMarks(CDC& dc, const CRect& r);

    // Cells of the last paint whose graphic code has no figure.
    const std::vector<Problem>& problems() const { return problems_; }

    CPen gridPen;
    CPen blackPen, redPen;
    CBrush trueBrush, markBrush, falseBrush, blockBrush, cursorBrush, headerBrush;
    CFont font;

    // Cuts a code page 936 text to at most n bytes without splitting a double-byte character.
    static std::string cut(const std::string& s, int n);
    // Whether the painter has a figure for the code.
    static bool knownCode(unsigned code);

private:
    struct Pass;
    struct Figure;
    void drawRungHeader(Pass& p, int slot);
    void drawRung(Pass& p, int slot);
    void drawElement(Pass& p, int slot, vqGridNode& cell, const CRect& r);
    void drawFigure(Figure& f, vqGridNode& cell, const CRect& r);
    void drawLabelLines(Figure& f, vqGridNode& cell, const CRect& r, int wire);
    void drawBlockPins(Figure& f, vqGridNode& cell, const CRect& r);
    void drawGridCorners(Pass& p, const CRect& r);
    void dots(CDC& dc, int x, int bottom);
    // The fill of a contact or coil from its live value, and the mark of a forced operand.
    void drawLiveState(Figure& f, unsigned code, CLadderElement* element, int L, int R, int B, int wire);

    std::vector<Problem> problems_;
};
