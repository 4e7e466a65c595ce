// Pieces the package's text windows share: rows of a fixed-pitch font in a scroll view, the
// selected row drawn inverted, the scrolling keys, and palettes whose images are short labels.
#pragma once

#include <string>

#include "platform/ui/CDC.h"
#include "platform/ui/DocView.h"

namespace textview {

struct ScrollSizes {
    CSize total;
    CSize page;
    CSize line;
};

// Sizes for rows of longestRow characters in a client area of clientWidth x clientHeight; a
// drawing taller than the client area ends its last page on a whole row.
ScrollSizes scrollSizes(int rows, int longestRow, int charWidth, int rowHeight, int clientWidth, int clientHeight);

// Sets the view's scroll sizes for its rows and settles on a client area: scroll bars that
// appear or go change it.
void fitScrollSizes(CScrollView& view, int rows, int longestRow, CSize cell);

// The font's average character width and height in the window.
CSize textCell(CWnd& wnd, CFont& font);

// Page up and down, left, right, home and end sent to the view as scrolls; false for any
// other key.
bool scrollKey(CWnd& view, UINT key);

// A row drawn light on dark in the bar; the device context's colours and mode are kept.
void drawInverted(CDC* dc, const CRect& bar, int y, const std::string& text);

// One 16 by height image a palette button, its label drawn in it.
QImage labelImages(const char* const* labels, int count, int height = 15);

}  // namespace textview
