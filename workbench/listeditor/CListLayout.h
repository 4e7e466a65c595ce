// Geometry of the instruction-list view that needs no window: where the caret stands and
// which first column keeps it in sight.
#pragma once

namespace listlayout {

// The text starts 48 pixels in: the 6-character margin at 8 pixels a character.
constexpr int kTextOrigin = 48;
// Character columns a line may scroll through while editing, and while animating (the
// values column comes before the text).
constexpr int kEditWidth = 156;
constexpr int kAnimateWidth = 180;

inline int caretX(int caretColumn, int firstColumn, int charWidth)
{
    return kTextOrigin + (caretColumn - firstColumn) * charWidth;
}

// The first shown column after a horizontal caret move: unchanged while the caret is in the
// client area, else a third of the window before it (caret gone left) or two thirds (gone
// right), six columns less for the margin, within 0..lineWidth - visibleColumns.
inline int firstColumnShowing(int caretColumn, int firstColumn, int charWidth, int clientWidth,
                              int lineWidth = kEditWidth)
{
    const int x = caretX(caretColumn, firstColumn, charWidth);
    if (x >= 0 && x + charWidth <= clientWidth) return firstColumn;
    const int w = charWidth > 0 ? clientWidth / charWidth : 0;
    if (x < 0) {
        const int first = caretColumn - w / 3 + 6;
        return first < 0 ? 0 : first;
    }
    const int first = caretColumn - (2 * w) / 3 + 6;
    const int most = lineWidth - w;
    return first > most ? (most < 0 ? 0 : most) : first;
}

}  // namespace listlayout
