// The program as text: the plain export, the exchange export, the import through the compiler,
// and the printed listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqPrintManager.h"
#include "model/program/tests/line_array_fixture.h"
#include "tests/support/TempFolder.h"

namespace {

// Takes a program out to text files and back in, and compares lines and status codes. A test fills
// la with load or empties it with clearApplication, then goes through exportTo or importFrom,
// while read and write handle the raw bytes in the temporary folder. linesOf brings exported text
// into a form that can stand beside texts(). la keeps its lines between calls, so a test clears it
// wherever an import has to start from nothing.
class LineArrayText : public LineArrayFixture, public mztest::TempFolder {
protected:
    LineArrayText() : TempFolder("latext") {}
    // Binary mode keeps the line ends as stored, which matters where exact bytes are compared. A
    // file that cannot be opened gives an empty string, not an error.
    std::string read(const std::string& name)
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and an import can read it at once.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    vqStatus exportTo(const std::string& name)
    {
        vqString file(path(name).c_str());
        return la->exportProgram(file);
    }
    vqStatus importFrom(const std::string& name)
    {
        vqString file(path(name).c_str());
        return la->importProgram(file, 0);
    }
    // Lines of a text, squeezed.
    static std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        // getline drops the line feed, and one at the very end adds no further entry, so "\n"
        // alone gives one entry.
        for (std::string l; std::getline(in, l);) out.push_back(squeezed(l.c_str()));
        return out;
    }
};

TEST_F(LineArrayText, ExportThenImportGivesTheSameProgram)
{
    load({"(* filling the tank *)", "LD %I0.1", "AND %M3 (* level *)", "ST %Q0.2", "", "%L3:", "LD %I0.2",
          "[ %MW4 := %MW5 + 1 ]", "JMP %L3"});
    const std::vector<std::string> before = texts();
    vqStatus st = exportTo("p.txt");
    EXPECT_EQ(st.code(), 2105);
    EXPECT_EQ(linesOf(read("p.txt")), before);

    la->clearApplication();
    st = importFrom("p.txt");
    EXPECT_EQ(st.code(), 5101) << static_cast<const char*>(*la->getLog());
    EXPECT_EQ(texts(), before) << "the blank line of the cleared program is replaced";

    // Into a program with content the lines are appended, the second %L3: logged as an error.
    st = importFrom("p.txt");
    EXPECT_EQ(st.code(), 5100);
    EXPECT_EQ(la->loggedErrors(), 1);
    ASSERT_EQ(la->NumLines(), int(2 * before.size()));
    EXPECT_EQ(textOf(int(before.size()) + 2), before[1]);
}

TEST_F(LineArrayText, EmptyProgramExportsOneEmptyLine)
{
    la->clearApplication();
    EXPECT_EQ(exportTo("e.txt").code(), 2105);
    // A cleared program still holds one blank line, which is written with its line feed.
    EXPECT_EQ(read("e.txt"), "\n");
    vqString nowhere(path("no/such/folder/x.txt").c_str());
    EXPECT_EQ(la->exportProgram(nowhere).code(), 5099);
}

TEST_F(LineArrayText, ImportReadsLinesAsTyped)
{
    la->clearApplication();
    // Leading empty lines are skipped, later ones become blank lines; CR LF and LF both end lines.
    write("a.txt", "\n\r\nLD %I0.1\r\n\r\nST %Q0.1\nAND %M2");
    // The last line has no line end and is read all the same: 6 lines in the file give 4 in the
    // program.
    EXPECT_EQ(importFrom("a.txt").code(), 5101);
    EXPECT_EQ(texts(), (std::vector<std::string>{"LD %I0.1", "", "ST %Q0.1", "AND %M2"}));

    // Faulty lines go in all the same and are counted; more than 50 give 5192.
    la->clearApplication();
    std::string faulty;
    for (int k = 0; k < 3; ++k) faulty += "LD %XYZ\n";
    write("f.txt", faulty + "LD %I0.1\n");
    vqStatus st = importFrom("f.txt");
    EXPECT_EQ(st.code(), 5100);
    EXPECT_NE(std::string(st.error(0)).find("3"), std::string::npos);
    EXPECT_EQ(la->NumLines(), 4);

    la->clearApplication();
    std::string sixty;
    for (int k = 0; k < 60; ++k) sixty += "LD %XYZ\n";
    write("sixty.txt", sixty);
    // 60 faulty lines pass the limit of 50, yet the import runs on to the end and stores them.
    EXPECT_EQ(importFrom("sixty.txt").code(), 5192);
    EXPECT_EQ(la->NumLines(), 60);
}

TEST_F(LineArrayText, FilesThatAreNotTextImportNothing)
{
    load({"LD %I0.1", "ST %Q0.1"});
    const std::vector<std::string> before = texts();
    // The length 15 covers "LD %I0.1", a line feed and "ST %Q0". A good line comes before the zero
    // byte, so an import that stored lines while still reading would show up in texts().
    write("nul.txt", std::string("LD %I0.1\nST %Q0", 15) + std::string(1, '\0') + "\n");
    write("long.txt", "LD %I0.1\n" + std::string(300, 'X') + "\n");
    write("empty.txt", "\n\n\n");
    const struct {
        const char* file;
        long id;
    } cases[] = {{"nul.txt", 5144}, {"long.txt", 5144}, {"empty.txt", 5144}, {"missing.txt", 5099}};
    for (const auto& c : cases) {
        EXPECT_EQ(importFrom(c.file).code(), c.id) << c.file;
        EXPECT_EQ(texts(), before) << c.file;
    }
    la->connect();
    write("ok.txt", "LD %I0.3\n");
    EXPECT_EQ(importFrom("ok.txt").code(), 5044) << "not while connected";
    la->disconnect();
}

TEST_F(LineArrayText, ExchangeExportFramesTheRungs)
{
    load({"(* header comment *)", "%L3:", "LD %I0.1", "(* inside *)", "ST %Q0.1", "LD %I0.2", "ST %Q0.2"});
    std::ofstream out(path("x.txt"));
    ASSERT_TRUE(la->exportMZ4mList(out));
    // Closing flushes the stream, without which read could find the file still short.
    out.close();
    const std::vector<std::string> lines = linesOf(read("x.txt"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "PROGRAM");
    EXPECT_EQ(lines.back(), "END_PROGRAM");
    // The header comment is a phrase of its own; the label is inside the rung's phrase; the
    // comment line after the rung's first instruction is left out.
    std::vector<std::string> expected = {"PROGRAM",        "(*PHRASE*)", "(* HEADER COMMENT *)",
                                         "(*END_PHRASE*)", "(*PHRASE*)", "%L3:",
                                         "LD %I0.1",       "ST %Q0.1"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
    for (const std::string& l : lines) EXPECT_NE(l, "(* INSIDE *)");
}

TEST_F(LineArrayText, ListingInOneColumn)
{
    load({"(* start *)", "LD %I0.1", "AND %M3", "ST %Q0.2", "LD %I0.2", "AND %M4", "OR %M5", "ST %Q0.3", "ST %Q0.4"});
    vqPrintManager printer;
    printer.PrinterOrFile(1);
    printer.FileName(path("list.txt").c_str());
    ASSERT_EQ(printer.open(), 1);
    ASSERT_TRUE(la->printList(printer, 1, la->NumLines(), 0, 0, 1, 0, 0));
    printer.close();
    const std::string text = read("list.txt");
    EXPECT_NE(text.find("---- (* START *)"), std::string::npos) << text;
    // Controller line 7 (the ninth program line, after the comment): three blanks and 7.
    EXPECT_NE(text.find("   7 ST"), std::string::npos) << text;
    // Numbering starts at 0 with the first instruction; the comment line takes no number and shows
    // dashes in its place.
    EXPECT_NE(text.find("   0 LD"), std::string::npos) << text;
}

}  // namespace
