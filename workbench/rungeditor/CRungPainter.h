// The painter of the rung editor's view: the edited rung's header band and its full 11 x 7 grid
// with the selection, the grid marks, the power rails, the element figures and the vertical
// links, into any device context. It writes each cell's screen rectangle back into the grid
// (and the band's into the layout's header) for the mouse. What it cannot draw is kept in
// problems() for its caller to report once the paint is over.
#pragma once

#include <vector>

#include "platform/ui/CDC.h"
#include "workbench/ladderview/CLadderPainter.h"

class CRungEditor;
class vqGridNode;

class CRungPainter {
public:
    CRungPainter();

    // hoff and voff are the scroll position in pixels.
    void paint(CDC& dc, CRungEditor& editor, int hoff, int voff);
    void drawHeader(CDC& dc, CRungEditor& editor);
    void drawGrid(CDC& dc, CRungEditor& editor);

    // Cells (column, row) whose code has no figure, from the last paint.
    const std::vector<std::pair<int, int>>& problems() const { return problems_; }

    CBrush headerBrush, blockBrush, redBrush;
    CFont font;

private:
    void drawGridCorners(CDC& dc, CRungEditor& editor, const CRect& r);
    void drawFigure(CDC& dc, CRungEditor& editor, vqGridNode& cell, const CRect& r);

    // The element figures and grid marks are the ladder view's.
    CLadderPainter figures_;
    int hoff_ = 0, voff_ = 0, h_ = 13, w_ = 8, drawY_ = 0;
    std::vector<std::pair<int, int>> problems_;
};
