// The errors window's rows and scroll sizes, without a window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/listeditor/CErrorsWnd.h"

// Checks splitLog and scrollSizes with plain tables of cases, one call a case and no state between
// them. A row counts only once its line feed has arrived, and a carriage return becomes a blank,
// so "a\rb\n" gives "a b". A null log gives no rows, like an empty one.
TEST(ErrorsLog, RowsOfTheLog)
{
    const std::string longRow(300, 'x');
    struct Case {
        const char* name;
        std::string log;
        std::vector<std::string> rows;
    } cases[] = {
        {"empty", "", {}},
        {"rows end with a blank where the carriage return was",
         "E1 line 3\r\nE2 line 9\r\n",
         {"E1 line 3 ", "E2 line 9 "}},
        {"text after the last line feed is not shown", "first\nunfinished", {"first"}},
        {"empty rows stay", "\n\na\n", {"", "", "a"}},
        {"a long row keeps 255 characters", longRow + "\nnext\n", {std::string(255, 'x'), "next"}},
        {"a carriage return inside a row", "a\rb\n", {"a b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(errorswnd::splitLog(c.log.c_str()), c.rows) << c.name;
    EXPECT_TRUE(errorswnd::splitLog(nullptr).empty());
}

TEST(ErrorsLog, ScrollSizes)
{
    // The total is longest * charWidth by rows * rowHeight, and a log taller than the window also
    // gets the rest of clientHeight / rowHeight. So 100 rows of 13 give 1300 + 1 = 1301, while 10
    // rows that fit stay at 130.
    struct Case {
        const char* name;
        int rows, longest, charWidth, rowHeight, clientWidth, clientHeight;
        CSize total;
    } cases[] = {
        {"empty log: no range", 0, 0, 8, 13, 400, 300, CSize(0, 0)},
        {"fits the window", 10, 20, 8, 13, 400, 300, CSize(160, 130)},
        // 300 % 13 = 1: the last page ends on a whole row.
        {"taller than the window", 100, 40, 8, 13, 400, 300, CSize(320, 1301)},
        {"exactly the window", 20, 5, 8, 15, 400, 300, CSize(40, 300)},
    };
    for (const Case& c : cases) {
        const errorswnd::ScrollSizes s =
            errorswnd::scrollSizes(c.rows, c.longest, c.charWidth, c.rowHeight, c.clientWidth, c.clientHeight);
        EXPECT_EQ(s.total.cx, c.total.cx) << c.name;
        EXPECT_EQ(s.total.cy, c.total.cy) << c.name;
        EXPECT_EQ(s.page.cx, c.clientWidth) << c.name;
        EXPECT_EQ(s.page.cy, c.clientHeight) << c.name;
        EXPECT_EQ(s.line.cx, c.charWidth) << c.name;
        EXPECT_EQ(s.line.cy, c.rowHeight) << c.name;
    }
}
