// The ladder exchange text of a program: one block per rung that can be drawn, its 77 cells row
// by row; rungs that cannot be drawn are left out and reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/ladder/tests/gridDump.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/line_array_fixture.h"

namespace fs = std::filesystem;

namespace {

// Fixture that runs a loaded program through exportMZ4mLadder into a file in a temporary folder of
// its own and reads the bytes back. Each call of exported() also stores the result of the export
// in status, so a test has to call exported() before it looks at status. SetUp loads no program;
// each test does that itself with load().
class LadderExport : public LineArrayFixture {
protected:
    void SetUp() override
    {
        LineArrayFixture::SetUp();
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mz-ladderexport-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        LineArrayFixture::TearDown();
        fs::remove_all(dir);
    }
    std::string exported()
    {
        const fs::path file = dir / "out.ld";
        {
            // The inner block ends the stream's life here, which flushes and closes the file
            // before it is opened for reading below.
            std::ofstream out(file, std::ios::binary);
            status = la->getRB()->exportMZ4mLadder(out);
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // getline drops the line ends, and a final newline adds no empty entry:
    // "PROGRAM\nEND_PROGRAM\n" gives two strings, so the last entry is the last written line.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    fs::path dir;
    // Result of the latest export: true when every rung was written, false when one was left out.
    vqStatus status;
    vqMessageBoxRecorder boxes;
};

// Eleven cells: ten end in a comma and the last in a semicolon, which closes the row.
std::string emptyRow()
{
    std::string r;
    for (int i = 0; i < 10; ++i) r += "EMPTY(1),";
    return r + "EMPTY(1);";
}

TEST_F(LadderExport, AnEmptyProgramIsItsFrameOnly)
{
    load({""});
    EXPECT_EQ(exported(), "PROGRAM\nEND_PROGRAM\n");
    EXPECT_TRUE(status);
}

TEST_F(LadderExport, ARungIsItsHeadAndSevenRowsOfCells)
{
    load({"LD %I0.1", "ST %Q0.1"});
    std::string row0 = "OPEN_CONTACT(%I0.1),";
    // The contact takes column 0 and the coil column 10, so nine links fill the row: 1 + 9 + 1 =
    // 11.
    for (int i = 0; i < 9; ++i) row0 += "H_LINK(1),";
    row0 += "COIL(%Q0.1);";
    // With neither label nor title the head still ends in a space. The first row and six empty
    // ones make up the seven.
    std::vector<std::string> want = {"PROGRAM", "RUNG ", row0};
    for (int i = 0; i < 6; ++i) want.push_back(emptyRow());
    want.push_back("END_RUNG");
    want.push_back("END_PROGRAM");
    EXPECT_EQ(lines(exported()), want);
    EXPECT_TRUE(status);
}

TEST_F(LadderExport, TheHeadNamesTheLabelAndTheTitle)
{
    struct Case {
        std::vector<std::string> program;
        const char* head;
    };
    // The title comes out in capitals. A %L label is followed by a space even without a title,
    // while SR2: adds nothing to the head.
    const Case cases[] = {
        {{"(* Start *)", "%L12:", "LD %I0.0", "ST %Q0.0"}, "RUNG %L12 (* START *)"},
        {{"%L3:", "LD %I0.0", "ST %Q0.0"}, "RUNG %L3 "},
        {{"(* Start *)", "LD %I0.0", "ST %Q0.0"}, "RUNG (* START *)"},
        {{"(* Start *)", "SR2:", "LD %I0.0", "ST %Q0.0"}, "RUNG (* START *)"},
    };
    for (const Case& c : cases) {
        load(c.program);
        const std::vector<std::string> out = lines(exported());
        // Stops the test before out[1] is read from a text that is too short.
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[1], c.head);
    }
}

TEST_F(LadderExport, ElementsByKind)
{
    struct Case {
        std::vector<std::string> program;
        std::vector<std::string> rows;  // the first rows of the rung
    };
    auto links = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "H_LINK(1),";
        return s;
    };
    auto empties = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "EMPTY(1),";
        return s;
    };
    // Every row adds up to 11 columns. "V_LINK+" shares the cell of the element after it (1 + 9 +
    // 1), and "V_LINK," is an entry without a cell of its own (1 + 1 + 8 + 1). In the comparison
    // row the widths are 2 + 5 + 4.
    const Case cases[] = {
        // A vertical link with a line going on to its right.
        {{"LD %I0.0", "ST %Q0.0", "ST %Q0.1"},
         {"OPEN_CONTACT(%I0.0),V_LINK+" + links(9) + "COIL(%Q0.0);", "EMPTY(1)," + links(9) + "COIL(%Q0.1);"}},
        // A vertical link before a cell that does not carry the line on.
        {{"LD %I0.0", "MPS", "AND 0", "ST %Q0.1", "MPP", "ST %Q0.2"},
         {"OPEN_CONTACT(%I0.0),V_LINK,EMPTY(1)," + links(8) + "COIL(%Q0.1);", "EMPTY(1)," + links(9) + "COIL(%Q0.2);"}},
        {{"LDN %I0.0", "ANDR %I0.1", "ANDF %I0.2", "S %M1"},
         {"CLOSED_CONTACT(%I0.0),P_CONTACT(%I0.1),N_CONTACT(%I0.2)," + links(7) + "SET_COIL(%M1);"}},
        {{"LD %I0.0", "R %M1"}, {"OPEN_CONTACT(%I0.0)," + links(9) + "RESET_COIL(%M1);"}},
        {{"LD %I0.0", "STN %Q0.0"}, {"OPEN_CONTACT(%I0.0)," + links(9) + "NOT_COIL(%Q0.0);"}},
        {{"LD %I0.0", "JMPC %L5"}, {"OPEN_CONTACT(%I0.0)," + links(9) + "JUMP_COIL(%L5);"}},
        {{"LD %I0.0", "SR2"}, {"OPEN_CONTACT(%I0.0)," + links(9) + "CALL_COIL(SR2);"}},
        {{"LD %I0.0", "ENDC"}, {"OPEN_CONTACT(%I0.0)," + links(9) + "HALT_COIL;"}},
        // The constant contacts are not written as elements.
        {{"LD %I0.0", "AND 0", "ST %Q0.0"}, {"OPEN_CONTACT(%I0.0),EMPTY(1)," + links(8) + "COIL(%Q0.0);"}},
        // The comparison takes two cells, the operation the rest of its row.
        {{"LD [%MW0 > 5]", "[ %MW1 := %MW2 + 1 ]", "ST %Q0.0"},
         {"H_COMPARE LD    [ %MW0 > 5 ] END_BLOCK,V_LINK+" + links(5) + "OPERATE [ %MW1 := %MW2 + 1 ] END_BLOCK;",
          "EMPTY(1),EMPTY(1)," + links(8) + "COIL(%Q0.0);"}},
        // A counter is written once, in its top row; its other cells are empty.
        {{"BLK %C1", "LD %I0.1", "R", "LD %I0.2", "CU", "OUT_BLK", "LD D", "ST %Q0.1", "END_BLK"},
         {"OPEN_CONTACT(%I0.1),BLOCK(%C1)," + empties(7) + "EMPTY(1);",
          "EMPTY(1),EMPTY(1),EMPTY(1)," + links(7) + "COIL(%Q0.1);"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.back());
        load(c.program);
        const std::vector<std::string> out = lines(exported());
        // Entries 0 and 1 are PROGRAM and the rung head, so row i of the rung is out[2 + i].
        ASSERT_GE(out.size(), 2 + c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(out[2 + i], c.rows[i]) << "row " << i;
        EXPECT_TRUE(status);
    }
}

TEST_F(LadderExport, ARungLeftOutIsReportedWhereverItIs)
{
    struct Case {
        std::vector<std::string> program;
        // Counted from 0, so 1 is the middle one of three rungs and the last one of two.
        int listRung;  // shown as a list by the user, -1 none
        size_t rungs;  // blocks written
    };
    const Case cases[] = {
        {{"LD %I0.0", "JMP %L1"}, -1, 1},                                                  // the first cannot be drawn
        {{"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2"}, 1, 2},  // the middle one
        {{"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1"}, 1, 1},                          // the last one
    };
    for (const Case& c : cases) {
        load(c.program);
        // Has to follow load(), since the index refers to the rungs of the program just loaded.
        if (c.listRung >= 0) la->getRB()->toggleListLadder(c.listRung);
        const std::vector<std::string> out = lines(exported());
        // The cases have 2, 6 and 4 lines, so the size tells which one failed.
        EXPECT_FALSE(status) << c.program.size();
        size_t rungs = 0;
        // rfind with position 0 tests only the start of the line, so END_RUNG is not counted.
        for (const std::string& l : out) rungs += l.rfind("RUNG", 0) == 0;
        EXPECT_EQ(rungs, c.rungs);
        ASSERT_FALSE(out.empty());
        // The frame is closed even when the last rung, or the only one, is left out.
        EXPECT_EQ(out.back(), "END_PROGRAM");
    }
}

}  // namespace
