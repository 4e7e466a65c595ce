// The first shown column that keeps the list view's caret in sight.

#include <gtest/gtest.h>

#include "workbench/listeditor/CListLayout.h"

// Checks firstColumnShowing, which leaves the first column alone while the caret plus 6 columns is
// in sight: 33 + 6 = 39 is the last of 40 columns, 34 + 6 is outside.
TEST(ListLayout, FirstColumnKeepsTheCaretInSight)
{
    // A window of 40 columns of 8 pixels: 320 pixels.
    struct Case {
        const char* name;
        // For 40 columns the steps are 40 * 2 / 3 - 6 = 20 and 40 / 3 - 6 = 7, in whole numbers.
        // Caret 3 would give 3 - 7, which is raised to 0.
        int caretColumn, firstColumn, clientWidth, lineWidth;
        int expected;
    } cases[] = {
        {"in sight: unchanged", 10, 0, 320, listlayout::kEditWidth, 0},
        {"last whole cell in sight", 33, 0, 320, listlayout::kEditWidth, 0},
        {"past the right edge: two thirds back, less 6", 34, 0, 320, listlayout::kEditWidth, 34 - 20},
        {"far right, stopped at the line's end", 150, 0, 320, listlayout::kEditWidth, 156 - 40},
        {"far right while animating", 150, 0, 320, listlayout::kAnimateWidth, 150 - 20},
        {"past the left edge: a third back, less 6", 20, 30, 320, listlayout::kEditWidth, 20 - 7},
        {"past the left edge near the start: not below 0", 3, 30, 320, listlayout::kEditWidth, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listlayout::firstColumnShowing(c.caretColumn, c.firstColumn, 8, c.clientWidth, c.lineWidth),
                  c.expected)
            << c.name;
}
