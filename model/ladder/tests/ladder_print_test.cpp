// The ladder print into a file: the cell drawings of both layouts, the rung header, footnotes,
// rungs printed as lists, and a corpus program against its printouts checked by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqFindFile.h"
#include "common/vqMessageBoxRecorder.h"
#include "common/vqPrintManager.h"
#include "common/vqPrinterRecorder.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/line_array_fixture.h"
#include "tests/support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// Every test prints into a file of its own temporary folder and compares the text read back. The
// base fixture supplies the loaded program, the rung builder and the object table. This class adds
// the folder, the status of the last print and helpers that cut the page into grid lines.
class LadderPrint : public LineArrayFixture {
protected:
    void SetUp() override
    {
        LineArrayFixture::SetUp();
        // mkdtemp writes the generated name over the X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/mz-ladderprint-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The base fixture is torn down first and the folder is removed last.
        LineArrayFixture::TearDown();
        fs::remove_all(dir);
    }
    vqRungBuilder* rb() { return la->getRB(); }

    // The whole file the print manager writes.
    template <class F> std::string printed(F&& body)
    {
        // The print manager is opened on a file, handed to the body and closed again before the
        // file is read, so that everything it wrote is on disk by then. The body's result goes
        // into the member status, because the return value is already taken by the text.
        vqPrintManager printer;
        // 1 selects the file; the cancel test passes 0 here to print on the recorded printer
        // instead.
        printer.PrinterOrFile(1);
        const std::string out = (dir / "out.txt").string();
        printer.FileName(out.c_str());
        EXPECT_EQ(printer.open(), 1);
        status = body(printer);
        printer.close();
        // Binary mode keeps carriage returns and form feeds as they were written; lines() strips
        // them from the line ends.
        std::ifstream in(out, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The default range 0 to 9999 means the whole program, since printLadder clips it to the rungs
    // that exist. A showSymbols of 1 gives the full layout with six lines per grid row, 0 the
    // compact one with three.
    std::string printProgram(unsigned char showSymbols, int from = 0, int to = 9999)
    {
        return printed([&](vqPrintManager& p) { return la->printLadder(p, from, to, 0, showSymbols); });
    }
    // Draws a hand-made grid directly through the rung builder. No program is converted, so a test
    // can place codes and labels that no instruction list has to produce.
    std::string printGrid(vqLadderGrid& grid, unsigned char showSymbols)
    {
        return printed([&](vqPrintManager& p) { return rb()->printRung(p, 0, 0, 1, grid, showSymbols); });
    }
    // The printed lines without the page's left blank and line ends.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\f')) line.pop_back();
            // Only one blank is taken off. A line that is indented further keeps the rest, so the
            // offsets used by slot() and junction() count from the left rail.
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
            out.push_back(line);
        }
        return out;
    }
    // The grid lines of the print: those that start with a rail and end with one.
    static std::vector<std::string> gridLines(const std::string& text)
    {
        // A grid line has 123 characters: the left rail at 0, eleven columns of ten drawing
        // characters plus one junction each at 1 to 121, and the right rail at 122.
        std::vector<std::string> out;
        // Titles are told apart by their "<<<" and separators by forty dashes after the rail. A
        // comment row of the header box has the same shape as a grid line, so tests that count
        // grid lines load programs without comments. A connection line with plain links in its
        // first four columns would be dropped too.
        for (const std::string& l : lines(text))
            if (l.size() == 123 && (l[0] == '|' || l[0] == '+') && l[122] == '|' &&
                l.find("<<<") == std::string::npos && l.find("----------------------------------------") != 1)
                out.push_back(l);
        return out;
    }

    // Temporary folder of the running test, filled in by SetUp. It holds out.txt and, in one test,
    // a settings file.
    fs::path dir;
    // Result of the last call of printed(). A second print in the same test overwrites it, so it
    // has to be checked before that.
    vqStatus status;
    vqMessageBoxRecorder boxes;
};

// The drawing of the element in column x (w cells wide) of a grid line, and its junction.
std::string slot(const std::string& line, int x, int w = 1)
{
    // A wide element also covers the junctions between its columns. Column 1 with width 2 starts
    // at character 12 and is 21 long; column 7 with width 4 starts at 78 and is 43 long.
    return line.substr(size_t(1 + 11 * x), size_t(11 * w - 1));
}
// The junction is the one character right of the element: 11 for column 0, 33 for a two-wide block
// in column 1, 121 for the last column.
char junction(const std::string& line, int x, int w = 1) { return line[size_t(11 * (x + w))]; }

// A grid that belongs to no rung: its labels are the addresses and the instruction texts.
vqLadderGrid looseGrid()
{
    vqLadderGrid g;
    // With -1 the grid is tied to no user rung.
    g.userRung = -1;
    return g;
}
// Sets an element the way a conversion leaves it: setCell works out the area that the code covers,
// then the label is written into each covered cell, so a block two columns by four rows carries
// its text in all eight. Positions for which the grid returns no cell are skipped.
void put(vqLadderGrid& g, int x, int y, unsigned code, const char* label = "")
{
    g.setCell(x, y, code, 0);
    const vqGridNode* c = g.cell(x, y);
    for (int cx = c->x1; cx <= c->x2; ++cx)
        for (int cy = c->y1; cy <= c->y2; ++cy)
            if (vqGridNode* covered = g.cell(cx, cy)) covered->label = label;
}

TEST_F(LadderPrint, AContactShowsItsSymbolOverItsAddressLaidOutByLength)
{
    struct Case {
        std::string symbol;
        const char* lines[3];  // lines 0 to 2 of the contact's slot
    };
    const Case cases[] = {
        {"START", {"          ", "          ", "   START  "}},
        {"ABCDEFGHI", {"          ", "          ", " ABCDEFGHI"}},
        {"ABCDEFGHIJ", {"          ", "ABCDEFGHIJ", "          "}},
        {"ABCDEFGHIJKLMNO", {"          ", "ABCDEFGHIJ", "KLMNO     "}},
        {"ABCDEFGHIJKLMNOPQRSTU", {"ABCDEFGHIJ", "KLMNOPQRST", "U         "}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZABC+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        // The program is loaded afresh for each case before the symbol is entered for its contact.
        load({"LD %I0.1", "ST %Q0.1"});
        vqString a("%I0.1"), sym(c.symbol.c_str()), comment("");
        ASSERT_TRUE(objects->updateEntry(a, sym, comment));
        const std::vector<std::string> g = gridLines(printProgram(1));
        ASSERT_EQ(g.size(), 6u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(slot(g[size_t(k)], 0), c.lines[k]) << "line " << k;
        EXPECT_EQ(slot(g[3], 0), "   %I0.1  ");
        EXPECT_EQ(slot(g[4], 0), "----| |---");
        // The contact has a coil to its right, so the line runs on through the junction.
        EXPECT_EQ(junction(g[4], 0), '-');
        EXPECT_EQ(slot(g[5], 0), std::string(10, ' '));
    }
}

// Ten characters just fit the slot. The twelve of %MW123456789 are cut to the first ten in the
// full layout, while the compact layout shows nine and a '+'. Shorter addresses are placed alike
// in both.
TEST_F(LadderPrint, AddressesAreCentredOrCutByLayout)
{
    struct Case {
        const char* address;
        unsigned char showSymbols;
        const char* shown;
    };
    const Case cases[] = {
        {"%I0.1", 1, "   %I0.1  "},      {"%I0.1", 0, "   %I0.1  "},        {"%MW1234567", 1, "%MW1234567"},
        {"%MW1234567", 0, "%MW1234567"}, {"%MW123456789", 1, "%MW1234567"}, {"%MW123456789", 0, "%MW123456+"},
        {"%M1", 0, "    %M1   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.showSymbols ? " full" : " compact"));
        vqLadderGrid g = looseGrid();
        put(g, 3, 0, vqGraphic::kOpenContact, c.address);
        const std::vector<std::string> out = gridLines(printGrid(g, c.showSymbols));
        ASSERT_EQ(out.size(), c.showSymbols ? 6u : 3u);
        EXPECT_EQ(slot(out[c.showSymbols ? 3 : 0], 3), c.shown);
        EXPECT_EQ(slot(out[c.showSymbols ? 4 : 1], 3), "----| |---");
    }
}

// Each code is drawn alone in a grid, so neither neighbours nor links can hide what it
// contributes. Coils and the other outputs stand in column 10, contacts in column 2, where a true
// contact shows as SHORT; in column 0 the same code is only a link.
TEST_F(LadderPrint, SingleCellElementsByCode)
{
    struct Case {
        unsigned code;
        int x;
        const char* drawing;  // on the connection line
        char junction;        // with nothing to its right
    };
    // The last two codes draw nothing in their slot, yet their junction is still a dash: a filled
    // cell continues the line to its right even when its own picture is blank.
    const Case cases[] = {
        {vqGraphic::kTrueContact, 0, "----------", '-'},  // the rung starts on 1: a plain link
        {vqGraphic::kTrueContact, 2, "-[SHORT ]-", '-'},    {vqGraphic::kFalseContact, 2, "-[ OPEN ]-", '-'},
        {vqGraphic::kClosedContact, 2, "----|/|---", '-'},  {vqGraphic::kRisingContact, 2, "----|R|---", '-'},
        {vqGraphic::kFallingContact, 2, "----|F|---", '-'}, {vqGraphic::kXorContact, 2, "-[ XOR  ]-", '-'},
        {vqGraphic::kXornContact, 2, "-[ XORN ]-", '-'},    {vqGraphic::kXorfContact, 2, "-[ XORF ]-", '-'},
        {vqGraphic::kXorrContact, 2, "-[ XORR ]-", '-'},    {vqGraphic::kNotCoil, 10, "----(/)---", '-'},
        {vqGraphic::kResetCoil, 10, "----(R)---", '-'},     {vqGraphic::kSetCoil, 10, "----(S)---", '-'},
        {vqGraphic::kStarCoil, 10, "----(*)---", '-'},      {vqGraphic::kReturn, 10, "-( RET )--", '-'},
        {vqGraphic::kEnd, 10, "-( END )--", '-'},           {vqGraphic::kMcs, 10, "-( MCS )--", '-'},
        {vqGraphic::kMcr, 10, "-( MCR )--", '-'},           {vqGraphic::kStepSet, 10, "----(#)---", '-'},
        {vqGraphic::kStepReset, 10, "----(#D)--", '-'},     {vqGraphic::kDirect, 4, "          ", '-'},
        {vqGraphic::kOtherAction, 4, "          ", '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " in column " + std::to_string(c.x));
        vqLadderGrid g = looseGrid();
        put(g, c.x, 0, c.code);
        const std::vector<std::string> out = gridLines(printGrid(g, 1));
        ASSERT_EQ(out.size(), 6u);
        EXPECT_EQ(slot(out[4], c.x), c.drawing);
        EXPECT_EQ(junction(out[4], c.x), c.junction);
        // The left rail shows a '+' on the connection line in all cases, also where column 0 is
        // empty.
        EXPECT_EQ(out[4][0], '+');
        EXPECT_EQ(out[4].size(), 123u);
    }
}

// The program makes two rungs of one row each. In the compact layout that is three lines per rung,
// so the connection lines are 1 and 4, and the operand stands in the drawing itself behind the
// arrow.
TEST_F(LadderPrint, JumpsAndStepCoilsShowTheirOperand)
{
    load({"LD %I0.0", "JMPC %L5", "LD %I0.1", "SR12"});
    const std::vector<std::string> out = gridLines(printProgram(0));
    ASSERT_EQ(out.size(), 6u) << printProgram(0);
    EXPECT_EQ(slot(out[1], 10), "-->> %L5  ");
    EXPECT_EQ(slot(out[4], 10), "-->> SR12 ");
    // A step coil's operand stands five places in, not centred.
    vqLadderGrid g = looseGrid();
    // The label brings its own five blanks. Centring its six characters would move the 7 further
    // right; the expected slot only pads the text to ten.
    put(g, 10, 0, vqGraphic::kStepSet, "     7");
    const std::vector<std::string> step = gridLines(printGrid(g, 1));
    ASSERT_EQ(step.size(), 6u);
    EXPECT_EQ(slot(step[3], 10), "     7    ");
    EXPECT_EQ(slot(step[4], 10), "----(#)---");
}

TEST_F(LadderPrint, AFunctionBlockShowsItsSymbolAddressAndParameters)
{
    load({"BLK %TM1", "LD %I0.1", "IN", "OUT_BLK", "LD Q", "ST %Q0.1", "END_BLK"});
    struct Case {
        std::string symbol;
        const char* line0;
        const char* line1;
    };
    const Case cases[] = {
        {"", "                     ", "                     "},
        {"PUMP", "                     ", "        PUMP         "},
        {"ABCDEFGHIJKLMNOPQRS", "                     ", " ABCDEFGHIJKLMNOPQRS "},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", " ABCDEFGHIJKLMNOPQR  ", " STUVWXYZ            "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        vqString a("%TM1"), sym(c.symbol.c_str()), comment("");
        // The case without a symbol has to come first: the program is loaded once, and a symbol
        // entered by a later case stays in the object table.
        if (!c.symbol.empty()) {
            ASSERT_TRUE(objects->updateEntry(a, sym, comment));
        }
        const std::vector<std::string> full = gridLines(printProgram(1));
        ASSERT_EQ(full.size(), 24u);
        EXPECT_EQ(slot(full[0], 1, 2), c.line0);
        EXPECT_EQ(slot(full[1], 1, 2), c.line1);
        EXPECT_EQ(slot(full[2], 1, 2), " +---   %TM1    ---+ ");
        EXPECT_EQ(slot(full[4], 1, 2), "-+ IN            Q +-");
        // The parameters are read from the controller's image: the field is the value's, cut
        // to the field, not the placeholder.
        EXPECT_EQ(slot(full[12], 1, 2).substr(0, 10), " |   TYPE ");
        // The placeholder for the type is a run of the letter t and the one for the time base a
        // run of b. Finding neither letter shows that a value was put in their place.
        EXPECT_EQ(slot(full[12], 1, 2).find('t'), std::string::npos);
        EXPECT_EQ(slot(full[13], 1, 2).find('b'), std::string::npos);
        EXPECT_EQ(slot(full[16], 1, 2).substr(0, 10), " |   T.P  ");
        EXPECT_EQ(slot(full[23], 1, 2), " +-----------------+ ");
    }
    // The compact layout: the frame one place further in, the parameters packed into row 2
    // and the preset carried into row 3.
    const std::vector<std::string> full = gridLines(printProgram(1));
    const std::vector<std::string> compact = gridLines(printProgram(0));
    // Four rows of three lines. The symbol of the last case is still set, but the compact layout
    // starts with the frame and shows the address alone.
    ASSERT_EQ(compact.size(), 12u);
    EXPECT_EQ(slot(compact[0], 1, 2), " +---    %TM1   ---+ ");
    EXPECT_EQ(slot(compact[1], 1, 2), "-+ IN            Q +-");
    EXPECT_EQ(slot(compact[6], 1, 2), slot(full[12], 1, 2));
    EXPECT_EQ(slot(compact[7], 1, 2), slot(full[13], 1, 2));
    EXPECT_EQ(slot(compact[8], 1, 2), slot(full[14], 1, 2));
    EXPECT_EQ(slot(compact[9], 1, 2), slot(full[16], 1, 2));
    EXPECT_EQ(slot(compact[11], 1, 2), " +-----------------+ ");
}

TEST_F(LadderPrint, AFastCounterOfNoTypeShowsOnlyItsTypeInTheFullLayout)
{
    // The image holds type 0 for %FC.
    load({"BLK %FC", "LD %I0.1", "IN", "OUT_BLK", "LD F", "ST %Q0.1", "END_BLK"});
    // A type of 0 is shown as a question mark. The three lines after it stay empty inside the
    // frame, and the next one carries just the pin.
    const std::vector<std::string> full = gridLines(printProgram(1));
    ASSERT_EQ(full.size(), 24u);
    EXPECT_EQ(slot(full[12], 1, 2), " |   TYPE  ?       | ");
    for (int k = 13; k <= 15; ++k) EXPECT_EQ(slot(full[size_t(k)], 1, 2), " |                 | ") << k;
    // TH1 stands on the connection line of row 2: 2 * 6 + 4 = 16 in the full layout and 2 * 3 + 1
    // = 7 in the compact one. That is why the compact layout has to share the line with T_OUT.
    EXPECT_EQ(slot(full[16], 1, 2), " |             TH1 +-");
    // The compact layout keeps every parameter line, T_OUT sharing its line with TH1.
    const std::vector<std::string> compact = gridLines(printProgram(0));
    ASSERT_EQ(compact.size(), 12u);
    EXPECT_EQ(slot(compact[6], 1, 2), " |   TYPE  ?       | ");
    EXPECT_EQ(slot(compact[7], 1, 2).substr(0, 11), " |   T_OUT ");
    // The last seven of the 21 characters hold the pin and the frame edge; the value between the
    // parameter name and the pin is left unchecked.
    EXPECT_EQ(slot(compact[7], 1, 2).substr(14), " TH1 +-");
    EXPECT_EQ(slot(compact[8], 1, 2).substr(0, 11), " |   ADJ   ");
    EXPECT_EQ(slot(compact[9], 1, 2).substr(0, 11), " |   F.P   ");
}

TEST_F(LadderPrint, AParameterThatCannotBeReadKeepsItsPlaceholder)
{
    vqLadderGrid g = looseGrid();
    // Without the leading percent sign the label names no object, so there is nothing to read the
    // parameters from.
    put(g, 1, 0, vqGraphic::kTimer, "TM1");  // not an address
    const std::vector<std::string> out = gridLines(printGrid(g, 1));
    ASSERT_EQ(out.size(), 24u);
    EXPECT_EQ(slot(out[12], 1, 2), " |   TYPE  ttttt   | ");
    EXPECT_EQ(slot(out[13], 1, 2), " |   TB    bbbbbbb | ");
    EXPECT_EQ(slot(out[14], 1, 2), " |   ADJ   jjj     | ");
    EXPECT_EQ(slot(out[16], 1, 2), " |   T.P   pppp    | ");
}

// Prints twelve rungs on the recorded printer and cancels part way. The job has to report status
// 5409, with at least one rung printed and at least one left out.
TEST_F(LadderPrint, ACancelledPrinterJobStopsAtTheNextRung)
{
    std::vector<std::string> program;
    for (int i = 0; i < 12; ++i) {
        // The bit number wraps after 7, so the addresses of the first four rungs come back in the
        // last four.
        program.push_back("LD %I0." + std::to_string(i % 8));
        program.push_back("ST %Q0." + std::to_string(i % 8));
    }
    load(program);
    // The recorder is set up before the manager opens the job, so that it is in place for
    // everything the job sends.
    vqPrinterRecorder recorder;
    // The count has to fall after the first rung and before the last; a change in how often the
    // print tests for a cancel can move it out of that range.
    recorder.cancelAtPump = 100;  // each test for a cancel pumps once
    vqPrintManager printer;
    printer.PrinterOrFile(0);
    ASSERT_EQ(printer.open(), 1);
    const vqStatus s = la->printLadder(printer, 0, 9999, 0, 1);
    // The job is closed even though it was cancelled, and only then are the recorded texts looked
    // at.
    printer.close();
    EXPECT_EQ(s.code(), 5409);
    int titles = 0;
    // Rungs are counted by their titles: each text with "<<<" adds one.
    for (const std::string& t : recorder.texts()) titles += t.find("<<<") != std::string::npos;
    EXPECT_GT(titles, 0);
    EXPECT_LT(titles, 12);
}

// Two contacts stand one above the other with a link between the rows. In the upper row the link
// starts at the connection line and runs down; in the lower row it comes from the top and ends at
// the connection line. Both meeting points become '+'.
TEST_F(LadderPrint, AVerticalLinkShowsInBothRowsAndMeetsTheLines)
{
    vqLadderGrid g = looseGrid();
    put(g, 0, 0, vqGraphic::kOpenContact, "%I0.0");
    put(g, 1, 0, vqGraphic::kHLink);
    put(g, 0, 1, vqGraphic::kOpenContact, "%I0.1");
    // The link belongs to the upper cell and is drawn in the junction right of it, character 11 of
    // the line.
    g.setDown(0, 0);
    const std::vector<std::string> out = gridLines(printGrid(g, 1));
    ASSERT_EQ(out.size(), 12u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(junction(out[size_t(k)], 0), ' ') << "row 0 line " << k;
    EXPECT_EQ(junction(out[4], 0), '+');
    EXPECT_EQ(junction(out[5], 0), '|');
    for (int k = 0; k < 4; ++k) EXPECT_EQ(junction(out[size_t(6 + k)], 0), '|') << "row 1 line " << k;
    EXPECT_EQ(junction(out[10], 0), '+');
    EXPECT_EQ(junction(out[11], 0), ' ');
    // Where the link comes down into an empty cell with nothing on either side it ends unseen.
    EXPECT_EQ(junction(out[10], 1), ' ');
}

// A comparison is two columns wide, so the next element belongs in column 2 and its slot must
// start at character 23 whichever layout draws the block.
TEST_F(LadderPrint, TheElementAfterAComparisonKeepsItsColumn)
{
    for (unsigned char full : {1, 0}) {
        SCOPED_TRACE(full ? "full" : "compact");
        vqLadderGrid g = looseGrid();
        put(g, 0, 0, vqGraphic::kCompare, "%MW0 > 5");
        put(g, 2, 0, vqGraphic::kOpenContact, "%I0.4");
        put(g, 3, 0, vqGraphic::kHLink);
        const std::vector<std::string> out = gridLines(printGrid(g, full));
        ASSERT_EQ(out.size(), full ? 6u : 3u);
        const size_t top = full ? 0 : 0, conn = full ? 4 : 1;
        EXPECT_EQ(slot(out[top], 0, 2), " +-----Compare-----+ ");
        EXPECT_EQ(slot(out[conn], 0, 2), full ? "-+                 +-" : "-+%MW0 > 5         +-");
        EXPECT_EQ(slot(out[full ? 1 : 1], 0, 2).substr(0, 10), full ? " |%MW0 > 5" : "-+%MW0 > 5");
        EXPECT_EQ(junction(out[conn], 0, 2), '-');
        EXPECT_EQ(slot(out[conn], 2), "----| |---");
        EXPECT_EQ(slot(out[conn], 3), "----------");
    }
}

// Inside its frame a comparison has 17 places and an operate block 39 in the compact layout. A
// longer text gives up its last place to a '+', so 16 of the 19 and 38 of the 40 characters
// remain. The frame's title gets a number, and the whole text is printed behind the same number.
TEST_F(LadderPrint, LongTextsInTheCompactLayoutBecomeFootnotes)
{
    const std::string operate(40, 'o'), compare = "%MW10 > %MW11 + 100";  // 40 and 19 characters
    vqLadderGrid g = looseGrid();
    put(g, 0, 0, vqGraphic::kCompare, compare.c_str());
    put(g, 7, 0, vqGraphic::kOperate, operate.c_str());
    put(g, 7, 1, vqGraphic::kOperate, "%MW1 := 0");
    const std::string text = printGrid(g, 0);
    const std::vector<std::string> out = gridLines(text);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(slot(out[0], 0, 2), " +-----Compare(1)--+ ");
    EXPECT_EQ(slot(out[1], 0, 2), "-+%MW10 > %MW11 + ++-");
    EXPECT_EQ(slot(out[0], 7, 4), " +----------------Operate(2)-------------+ ");
    EXPECT_EQ(slot(out[1], 7, 4), "-+" + std::string(38, 'o') + "++-");
    // A text that fits takes no footnote and leaves its frame alone.
    EXPECT_EQ(slot(out[3], 7, 4), " +----------------Operate----------------+ ");
    const std::vector<std::string> all = lines(text);
    std::vector<std::string> notes;
    // After the page margin is stripped a footnote starts with its bracket, whereas grid lines
    // start with a rail.
    for (const std::string& l : all)
        if (!l.empty() && l[0] == '(') notes.push_back(l);
    EXPECT_EQ(notes, (std::vector<std::string>{"(1) " + compare, "(2) " + operate}));
    // The full layout spreads the same text over the block's lines.
    const std::vector<std::string> full = gridLines(printGrid(g, 1));
    EXPECT_EQ(slot(full[1], 7, 4), " |" + std::string(39, 'o') + "| ");
    EXPECT_EQ(slot(full[2], 7, 4), " |o" + std::string(38, ' ') + "| ");
}

// Seven blocks of 45 characters, one in each row of the grid, are all too long for 39 places. The
// numbers must run from 1 to 7 in row order without a gap or a repeat.
TEST_F(LadderPrint, EachCutTextTakesTheNextFootnote)
{
    vqLadderGrid g = looseGrid();
    for (int y = 0; y < 7; ++y) put(g, 7, y, vqGraphic::kOperate, std::string(45, char('a' + y)).c_str());
    const std::vector<std::string> out = gridLines(printGrid(g, 0));
    // Seven rows of three lines. The title is on the first line of each row and starts 18
    // characters into the slot, behind a blank, the corner and sixteen dashes.
    ASSERT_EQ(out.size(), 21u);
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(slot(out[size_t(3 * y)], 7, 4).substr(18, 10), "Operate(" + std::to_string(y + 1) + ")");
}

TEST_F(LadderPrint, BytesAboveAsciiAreRemappedForTheDrawing)
{
    struct Case {
        const char* label;
        const char* shown;  // the address line of the slot
    };
    // The last label is written as two literals because B is a hexadecimal digit: directly behind
    // \x8E it would be read as part of the escape.
    const Case cases[] = {
        {"\x89\x8A", "|     \xB3\xC4   "},  // the program's box parts to code page 850
        {"\xE6\xE9", "|     \x91    "},     // a letter kept, a letter that would read as a box part blanked
        {"A\x8E"
         "B",
         "|    A"},  // a byte with no drawing ends the line
    };
    for (const Case& c : cases) {
        vqLadderGrid g = looseGrid();
        put(g, 0, 0, vqGraphic::kOpenContact, c.label);
        // gridLines() cannot be used here. It asks for 123 characters, and the line of the third
        // case ends right after its A, at six characters.
        const std::vector<std::string> all = lines(printGrid(g, 0));
        std::vector<std::string> rows;
        for (const std::string& l : all)
            if (!l.empty() && (l[0] == '|' || l[0] == '+') && l.find("<<<") == std::string::npos &&
                l.find("-----------------------------") != 1)
                rows.push_back(l);
        ASSERT_GE(rows.size(), 3u);
        // Row 0 is the address line of the compact layout: the rail and then the ten places of
        // column 0. For the shortened line substr simply returns what there is.
        EXPECT_EQ(rows[0].substr(0, 11), c.shown);
    }
}

// The box is a border, the title with the rung's head, one line per comment and a border again.
// With six comments the closing border is eight lines below the opening one. Comments come out in
// capitals without their brackets.
TEST_F(LadderPrint, TheHeaderBoxNamesTheRungItsHeadAndEveryComment)
{
    load({"(* Start motor *)", "(* two *)", "(* three *)", "(* four *)", "(* five *)", "(* six *)", "%L12:", "LD %I0.0",
          "ST %Q0.0"});
    const std::vector<std::string> all = lines(printProgram(1));
    const std::string border = "+" + std::string(121, '-') + "+";
    size_t at = 0;
    while (at < all.size() && all[at] != border) ++at;
    // The loop above may have run to the end without finding a border, so the range is checked
    // before any line is indexed.
    ASSERT_LT(at + 8, all.size());
    // The title text is taken from message 5341 with the rung index filled in, so that the test
    // does not depend on its wording.
    std::string title = "| <<<  " + std::string(vqStatus(5341, 0).error(0).charText()) + "  >>>  %L12:     ";
    // The title is filled to 121 characters, then a blank and the rail bring it to the page width
    // of 123.
    title.resize(121, ' ');
    EXPECT_EQ(all[at + 1], title + " |");
    const char* comments[] = {"START MOTOR ", "TWO ", "THREE ", "FOUR ", "FIVE ", "SIX "};
    for (int i = 0; i < 6; ++i) {
        std::string line = "| " + std::string(comments[i]);
        line.resize(122, ' ');
        EXPECT_EQ(all[at + 2 + size_t(i)], line + "|");
    }
    EXPECT_EQ(all[at + 8], border);
}

TEST_F(LadderPrint, WithoutTheHeaderSettingOnlyTheHeadLineIsPrinted)
{
    // The stream is a temporary and closes at the end of this statement, so the settings are
    // complete on disk before anything looks for them.
    std::ofstream(dir / "mz462.ini", std::ios::binary) << "[AppDefaults]\r\nShowHeader=0\r\n";
    mztest::ScopedEnv configHome("XDG_CONFIG_HOME", (dir / "config").string());  // no settings of the user's
    ::setenv("MZ462WIN", dir.c_str(), 1);
    // The install folder is reset after the variable is set, so that the next search takes the new
    // value. The same is done after the variable is removed; otherwise later tests could go on
    // using a folder that is already deleted.
    vqFindFile::resetInstallFolder();
    load({"(* title *)", "%L12:", "LD %I0.0", "ST %Q0.0"});
    // The print has to take place while the variable is set, because this is where the setting
    // takes effect.
    const std::string text = printProgram(1);
    ::unsetenv("MZ462WIN");
    vqFindFile::resetInstallFolder();
    const std::vector<std::string> all = lines(text);
    std::string head = "| %L12:";
    head.resize(122, ' ');
    head += "|";
    ASSERT_GE(all.size(), 3u);
    // The head stands alone between the rails; neither the "<<<" title nor the rung's comment is
    // left.
    EXPECT_NE(std::find(all.begin(), all.end(), head), all.end()) << text;
    EXPECT_EQ(text.find("<<<"), std::string::npos);
    EXPECT_EQ(text.find("TITLE"), std::string::npos);
}

// The height of the print follows the filled rows, not the seven rows of the grid. Each OR adds
// one row: two contacts in parallel give 2 * 6 = 12 lines in full and 2 * 3 = 6 in compact, three
// give 9.
TEST_F(LadderPrint, OnlyRowsUpToTheLastFilledOneArePrinted)
{
    struct Case {
        std::vector<std::string> program;
        unsigned char full;
        size_t lines;
    };
    const Case cases[] = {
        {{"LD %I0.0", "ST %Q0.0"}, 1, 6},
        {{"LD %I0.0", "OR %I0.1", "ST %Q0.0"}, 1, 12},
        {{"LD %I0.0", "OR %I0.1", "ST %Q0.0"}, 0, 6},
        {{"LD %I0.0", "OR %I0.1", "OR %I0.2", "ST %Q0.0"}, 0, 9},
    };
    for (const Case& c : cases) {
        load(c.program);
        EXPECT_EQ(gridLines(printProgram(c.full)).size(), c.lines) << c.program.size() << " lines";
    }
}

// A program of one empty line still counts as a rung for its title, so one box with two borders is
// printed, but no grid line follows and the print succeeds.
TEST_F(LadderPrint, AnEmptyProgramPrintsOneHeaderBox)
{
    load({""});
    const std::string text = printProgram(1);
    EXPECT_TRUE(status) << status.code();
    EXPECT_EQ(gridLines(text).size(), 0u) << text;
    const std::vector<std::string> all = lines(text);
    const std::string border = "+" + std::string(121, '-') + "+";
    EXPECT_EQ(std::count(all.begin(), all.end(), border), 2);
    std::string title = "| <<<  " + std::string(vqStatus(5341, 0).error(0).charText()) + "  >>>";
    // No head follows the closing arrows because the rung has none; the rest of the line is blank.
    title.resize(121, ' ');
    EXPECT_NE(std::find(all.begin(), all.end(), title + " |"), all.end());
}

// The second of three rungs is switched to a list. Its title has no box and starts at the margin,
// an empty line follows, and then come its two instructions with dashes where a line number would
// stand.
TEST_F(LadderPrint, ARungShownAsAListPrintsItsLinesUnderItsTitle)
{
    load({"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2"});
    rb()->toggleListLadder(1);
    const std::vector<std::string> all = lines(printProgram(0));
    const std::string title = "<<<  " + std::string(vqStatus(5341, 1).error(0).charText()) + "  >>>";
    const auto at = std::find(all.begin(), all.end(), title);
    ASSERT_NE(at, all.end());
    // The three lines after the title are read through the iterator, so they have to exist.
    ASSERT_LT(at + 3, all.end());
    EXPECT_EQ(*(at + 1), "");
    EXPECT_EQ(squeezed((at + 2)->c_str()), "---- LD %I0.1");
    EXPECT_EQ(squeezed((at + 3)->c_str()), "---- ST %Q0.1");
    // The rungs around it are drawn.
    int titles = 0;
    for (const std::string& l : all) titles += l.find("<<<") != std::string::npos;
    EXPECT_EQ(titles, 3);
    // Two of the three rungs are still drawn, three lines each.
    EXPECT_EQ(gridLines(printProgram(0)).size(), 6u);
}

// The range counts rungs from 0 and includes both ends, so 1 to 1 prints one rung. A negative
// start is taken as 0 and an end past the program as its last rung; a start of 3 in a program of
// three rungs prints nothing.
TEST_F(LadderPrint, TheRangeIsClippedToTheProgramsRungs)
{
    load({"LD %I0.0", "ST %Q0.0", "LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2"});
    struct Case {
        int from, to;
        size_t rungs;
    };
    for (const Case& c : {Case{0, 9999, 3}, Case{1, 1, 1}, Case{-5, 0, 1}, Case{2, 9999, 1}, Case{3, 9999, 0}}) {
        const std::string text = printProgram(0, c.from, c.to);
        size_t titles = 0;
        for (const std::string& l : lines(text)) titles += l.find("<<<") != std::string::npos;
        EXPECT_EQ(titles, c.rungs) << c.from << ".." << c.to;
    }
}

// The grid has columns 0 to 10 and an operate block needs four, so one that starts in column 8
// would need column 11.
TEST_F(LadderPrint, AnElementPastTheRightRailIsAnInternalError)
{
    vqLadderGrid g = looseGrid();
    put(g, 8, 0, vqGraphic::kOperate, "%MW1 := 0");
    // The end column is set by hand, after put() has written the label, to fix the extent that the
    // print finds in the cell.
    g.cell(8, 0)->x2 = 8;
    const std::string text = printed([&](vqPrintManager& p) {
        // The status is kept and returned after the extra line, so the test sees both the error
        // and that the manager still accepts text.
        vqStatus s = rb()->printRung(p, 0, 0, 1, g, 1);
        // What the job prints afterwards still reaches the file.
        p.printf("after\n");
        return s;
    });
    EXPECT_EQ(status.code(), 5126);
    EXPECT_NE(text.find("after"), std::string::npos);
}

// After the ladder part the manager still has its ladder mark set, and text printed later by the
// same job must reach the file all the same.
TEST_F(LadderPrint, TheJobGoesOnAfterTheLadderPart)
{
    load({"LD %I0.0", "ST %Q0.0"});
    int mark = -1;
    const std::string text = printed([&](vqPrintManager& p) {
        vqStatus s = la->printLadder(p, 0, 9999, 0, 1);
        // The mark is read inside the body, while the job is still open and directly after the
        // ladder print.
        mark = p.LadderDrawing();
        p.printf("the symbol table\n");
        return s;
    });
    EXPECT_TRUE(status);
    EXPECT_EQ(mark, 1);
    EXPECT_NE(text.find("the symbol table"), std::string::npos);
}

}  // namespace
