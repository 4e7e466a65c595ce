// How the list rung editor cuts its text into the lines of the rung.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/ladderview/CListRungDlg.h"

TEST(ListRungText, CutsAtEachLineEnd)
{
    using Lines = std::vector<std::string>;
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"LD %I0.0\r\nST %Q0.0\r\n", {"LD %I0.0", "ST %Q0.0"}},  // a last line end gives no empty line
        {"LD %I0.0\r\nST %Q0.0", {"LD %I0.0", "ST %Q0.0"}},      // a last line without one is kept
        {"", {""}},                                              // an empty text is one empty line
        {"LD %M1", {"LD %M1"}},
        {"LD %M1\r\n\r\nST %M2\r\n", {"LD %M1", "", "ST %M2"}},  // an empty line inside stays
        {"\r\n", {""}},
        {"LD %M1\rST %M2", {"LD %M1", "ST %M2"}},  // a lone CR cuts too
    };
    for (const Case& c : cases) EXPECT_EQ(CListRungDlg::splitLines(c.text), c.lines) << c.text;
}
