// The print manager's settings read from "PrnDefaults" when the session starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/vqFindFile.h"
#include "common/vqPrintManager.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "workbench/shell/CPrintDefaults.h"

namespace {

struct PrintDefaultsTest : ::testing::Test {
    void SetUp() override
    {
        ::setenv("MZ462WIN", folder.path("").c_str(), 1);
        // Needed after each change of MZ462WIN, here and in TearDown, so that the folder is looked
        // up again.
        vqFindFile::resetInstallFolder();
    }
    void TearDown() override
    {
        ::unsetenv("MZ462WIN");
        vqFindFile::resetInstallFolder();
    }
    // The installation folder's copy: the user's file (in the folder's "config") has none.
    void settings(const std::string& text) { std::ofstream(folder.path("mz462.ini"), std::ios::binary) << text; }

    mztest::TempFolder folder;
    // Declared after folder because its path is taken from it; members are built in this order and
    // destroyed in reverse.
    mztest::ScopedEnv configHome{"XDG_CONFIG_HOME", folder.path("config")};
};

TEST_F(PrintDefaultsTest, WithoutTheSectionThePrintManagerKeepsItsOwnMargins)
{
    // The file is there but has no print section, which is not the same as a section with keys
    // left out: here the file name stays PRN, while below it becomes empty.
    settings("[AppDefaults]\r\nEditWithList=1\r\n");
    vqPrintManager p;
    LoadPrintDefaults(p, nullptr);
    EXPECT_EQ(std::string(p.FileName().charText()), "PRN");
    EXPECT_EQ(std::string(p.Port()), "LPT1");
    EXPECT_EQ(p.TopMargin(), 0);
    EXPECT_EQ(p.BottomMargin(), 3);
    EXPECT_EQ(p.LeftMargin(), 0);
    EXPECT_EQ(p.RightMargin(), 0);
    EXPECT_EQ(p.TopAdjust(), 1);
    EXPECT_EQ(p.LeftAdjust(), 1);
}

TEST_F(PrintDefaultsTest, TheSectionSetsMarginsOutputAndTexts)
{
    // Margins of 40 and 30 both come back as 28, while 5 and 4 are kept. A margin without a key
    // stays at the manager's own value, 0 at the top and 3 at the bottom. PrinterOrFile counts as
    // a file for 1 alone; 2 gives 0 like a missing key.
    const struct {
        const char* what;
        std::string section;
        int top, bottom, output;
        const char* file;
    } cases[] = {
        {"margins beyond the page", "TopMargin=40\r\nBottomMargin=30\r\nTopAdjust=1\r\n", 28, 28, 0, ""},
        {"margins that fit", "TopMargin=5\r\nBottomMargin=4\r\nPrinterOrFile=0\r\n", 5, 4, 0, ""},
        // Without the key the output is the printer.
        {"no output key", "File=out_1.txt\r\n", 0, 3, 0, "out_1.txt"},
        {"to a file", "PrinterOrFile=1\r\nFile=list.txt\r\n", 0, 3, 1, "list.txt"},
        {"any other output value", "PrinterOrFile=2\r\n", 0, 3, 0, ""},
    };
    for (const auto& c : cases) {
        // Before and Printer_Port follow the keys of every case, so they have to be read whatever
        // stands before them.
        settings("[PrnDefaults]\r\n" + c.section + "Before=AB\r\nPrinter_Port=LPT2\r\n");
        // A new manager for each case, so that no value is carried over from the one before.
        vqPrintManager p;
        LoadPrintDefaults(p, nullptr);
        EXPECT_EQ(p.TopMargin(), c.top) << c.what;
        EXPECT_EQ(p.BottomMargin(), c.bottom) << c.what;
        EXPECT_EQ(p.PrintOrF(), c.output) << c.what;
        EXPECT_EQ(std::string(p.FileName().charText()), c.file) << c.what;
        EXPECT_STREQ(p.Before(), "AB") << c.what;
        EXPECT_EQ(std::string(p.Port()), "LPT2") << c.what;
    }
    // None of the sections names a page size, so it has to be that of a new manager.
    EXPECT_EQ(printDefaultsPageSize(), vqPrintManager().pageSize());
}

}  // namespace
