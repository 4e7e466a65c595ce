// The rung grid editing model over an application of its own: placement rules, element
// replacement, selection, storing and moving between rungs.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/ladder/vqRungBuilder.h"
#include "model/program/tests/application_fixture.h"
#include "workbench/rungeditor/CRungEditor.h"

namespace {

// Drives the rung editor's grid model through a recording host instead of windows: the host keeps
// the status texts, boxes and questions and plays back scripted answers. The fixture loads a small
// program, stores the rung number and insert flag in the rung builder and then constructs a
// CRungEditor, which starts from them. Tests place elements as a palette choice followed by a
// click on a cell, then check the grid, the host's records and the program's lines. One editor
// lives at a time, and it has to go before the application it works on.
class RecordingRungHost : public CRungEditorHost {
public:
    void setStatusText(const char* text) override { status.push_back(text ? text : ""); }
    void beep() override { ++beeps; }
    void showBox(const vqStatus& s) override { boxes.push_back(s.code()); }
    bool askYesNo(long q) override
    {
        questions.push_back(q);
        // A question with no scripted answer counts as No, so a test that forgets to script one
        // does not delete a rung by accident. Answers are used up in the order they were queued.
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool plcRunning(vqLineArray&) override { return running; }
    std::string lastStatus() const { return status.empty() ? std::string() : status.back(); }

    std::vector<std::string> status;
    int beeps = 0;
    std::vector<long> boxes;
    std::vector<long> questions;
    std::deque<bool> answers;
    bool running = false;
};

// The editor reports refusals as text and not as a number, so an expected message number is turned
// into its text for the comparison.
std::string messageText(long n) { return std::string(vqStatus(n).error(0)); }

struct Step {
    unsigned code;
    int column, row;
};

class RungEditorTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        ini = folder.path("rung.prt");
        // These are statics shared by every grid in the process, so they are set anew for each
        // test instead of relying on what ran before.
        vqLadderGrid::gridNodeX = 50;
        vqLadderGrid::gridNodeY = 55;
        vqLadderGrid::leftRailX = 7;
        vqLadderGrid::rightRailX = 6;
    }
    void TearDown() override
    {
        // The editor refers to the application and clears the builder's open flag when it dies, so
        // it must be destroyed while the application still exists.
        editor.reset();
        ApplicationFixture::TearDown();
    }
    // Two rungs "LD %I0.k / ST %Q0.k".
    void loadRungs(int n)
    {
        std::vector<std::string> lines;
        for (int k = 0; k < n; ++k) {
            lines.push_back("LD %I0." + std::to_string(k));
            lines.push_back("ST %Q0." + std::to_string(k));
        }
        load(*app, lines);
    }
    vqRungBuilder& rb() { return *app->GetLA()->getRB(); }
    CRungEditor& open(int rung, bool insert)
    {
        // The old editor goes first. If the assignment below replaced it, its destructor would run
        // after the new constructor and clear the open flag the new editor had just set.
        editor.reset();
        rb().editRung = rung;
        rb().insertMode = insert ? 1 : 0;
        editor = std::make_unique<CRungEditor>(*app, host, nullptr, ini.c_str());
        return *editor;
    }
    // An empty rung inserted behind the last one: after loadRungs(1) it has number 1, and rung 0
    // stays untouched.
    CRungEditor& fresh() { return open(rb().numRungs(), true); }
    void place(unsigned code, int column, int row)
    {
        editor->currentElement = code;
        editor->applyTool(column, row);
    }
    void run(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) place(s.code, s.column, s.row);
    }
    // The codes of a row, blank-separated.
    std::string row(int y) const
    {
        std::string out;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
            if (x) out += ' ';
            out += std::to_string(editor->grid->cell(x, y)->code);
        }
        return out;
    }
    // Every cell has its edit object, and every span cell shares its anchor's.
    void expectConsistent() const
    {
        // Each cell names the top left cell of its element in x1, y1. A compare placed at column 2
        // covers columns 2 and 3, and both point to column 2, so code and edit object must agree
        // across the span. An empty or single cell is its own anchor.
        const vqLadderGrid& g = *editor->grid;
        bool block = false;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x)
            for (int y = 0; y < vqLadderGrid::kRows; ++y) {
                const vqGridNode& c = *g.cell(x, y);
                ASSERT_NE(c.editObject, nullptr) << x << "," << y;
                const vqGridNode& a = *g.cell(c.x1, c.y1);
                EXPECT_EQ(c.editObject, a.editObject) << x << "," << y;
                EXPECT_EQ(c.code, a.code) << x << "," << y;
                if (CRungEditor::isFunctionBlock(c.code)) block = true;
            }
        // Checked in both directions: the flag must be set when a block is on the grid and cleared
        // once the last one is replaced or removed.
        EXPECT_EQ(editor->hasFunctionBlock, block);
    }

    RecordingRungHost host;
    std::string ini;
    std::unique_ptr<CRungEditor> editor;
};

// One row of the placement table: `before` sets up the grid, `action` is the click under test, and
// `expected` is the full row `checkRow` after it, also when the click is refused.
struct PlacementCase {
    const char* name;
    std::vector<Step> before;
    Step action;
    long refusal;  // 0: accepted
    int checkRow;
    const char* expected;  // that row's codes afterwards
};

TEST_F(RungEditorTest, PlacementRules)
{
    // Right-end elements ignore the clicked column except as the start of the links: a coil
    // clicked at column 3 lands in column 10 with links in 3 to 9, and the four-wide operate block
    // clicked at 2 takes 7 to 10 with links in 2 to 6. If another element stands in between, the
    // click is refused. A two-wide compare at column 9 would reach into column 10, which is
    // refused as well.
    const PlacementCase cases[] = {
        {"coil fills links to the right end", {}, {12, 3, 0}, 0, 0, "0 0 0 6 6 6 6 6 6 6 12"},
        {"operate block ends in columns 7-10", {}, {10, 2, 0}, 0, 0, "0 0 6 6 6 6 6 10 10 10 10"},
        {"coil at the end replaces the last cell", {{2, 9, 0}}, {12, 10, 0}, 0, 0, "0 0 0 0 0 0 0 0 0 2 12"},
        {"coil on a compare block moves to the end", {{17, 2, 0}}, {12, 2, 0}, 0, 0, "0 0 0 0 0 0 0 0 0 6 12"},
        {"coil without room", {{2, 9, 0}}, {12, 3, 0}, 5204, 0, "0 0 0 0 0 0 0 0 0 2 0"},
        {"coil on a compare block without room",
         {{17, 2, 0}, {2, 9, 0}},
         {12, 2, 0},
         5204,
         0,
         "0 0 17 17 0 0 0 0 0 2 0"},
        {"contact in the last column", {}, {2, 10, 1}, 5200, 1, "0 0 0 0 0 0 0 0 0 0 0"},
        {"link in the last column", {}, {6, 10, 1}, 5200, 1, "0 0 0 0 0 0 0 0 0 0 0"},
        {"compare in the last column", {}, {17, 9, 0}, 5203, 0, "0 0 0 0 0 0 0 0 0 0 0"},
        {"XOR on the rail", {}, {32, 0, 0}, 5215, 0, "0 0 0 0 0 0 0 0 0 0 0"},
        {"XOR off the rail", {}, {32, 1, 0}, 0, 0, "0 32 0 0 0 0 0 0 0 0 0"},
        {"block in column 0", {}, {19, 0, 0}, 5206, 0, "0 0 0 0 0 0 0 0 0 0 0"},
        {"block in column 9", {}, {19, 9, 0}, 5206, 0, "0 0 0 0 0 0 0 0 0 0 0"},
        {"block clicked low lands in row 0", {}, {19, 4, 5}, 0, 0, "0 0 0 0 19 19 0 0 0 0 0"},
        {"second block", {{19, 2, 0}}, {18, 5, 0}, 5205, 0, "0 0 19 19 0 0 0 0 0 0 0"},
        {"second block over the first replaces it", {{19, 2, 0}}, {18, 3, 0}, 0, 0, "0 0 0 18 18 0 0 0 0 0 0"},
        {"contact under a block", {{19, 2, 0}}, {2, 3, 4}, 5207, 4, "0 0 0 0 0 0 0 0 0 0 0"},
        {"contact beside a block", {{19, 2, 0}}, {2, 6, 4}, 0, 4, "0 0 0 0 0 0 2 0 0 0 0"},
        {"contact inside a block takes it away", {{19, 2, 0}}, {2, 3, 1}, 0, 1, "0 0 0 2 0 0 0 0 0 0 0"},
        {"coil in a row under a block", {{19, 2, 0}}, {12, 0, 5}, 5207, 5, "0 0 0 0 0 0 0 0 0 0 0"},
        {"fill under a block", {{19, 6, 0}}, {9, 1, 4}, 5207, 4, "0 0 0 0 0 0 0 0 0 0 0"},
        {"fill stops before an element", {{3, 6, 0}}, {9, 2, 0}, 0, 0, "0 0 6 6 6 6 3 0 0 0 0"},
        {"fill stops at column 9", {}, {9, 2, 0}, 0, 0, "0 0 6 6 6 6 6 6 6 6 0"},
        {"fill replaces the clicked element", {{3, 2, 0}, {2, 4, 0}}, {9, 2, 0}, 0, 0, "0 0 6 6 2 0 0 0 0 0 0"},
        {"fill in the last column", {}, {9, 10, 0}, 5200, 0, "0 0 0 0 0 0 0 0 0 0 0"},
        {"down link in the last column", {}, {7, 10, 0}, 5202, 0, "0 0 0 0 0 0 0 0 0 0 0"},
        {"down link in the last row", {}, {7, 2, 6}, 5202, 6, "0 0 0 0 0 0 0 0 0 0 0"},
        {"down link into the middle of a compare", {{17, 2, 1}}, {7, 2, 0}, 5208, 1, "0 0 17 17 0 0 0 0 0 0 0"},
        {"unknown code", {}, {1, 2, 0}, 6666, 0, "0 0 0 0 0 0 0 0 0 0 0"},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadRungs(1);
        fresh();
        run(c.before);
        // Messages from the setup steps are dropped, so the checks below see just what the tested
        // click reported.
        host.status.clear();
        const vqLadderGrid before = *editor->grid;
        // The setup steps may have set the flag already, so a refusal is held against its earlier
        // value and not against false.
        const bool wasModified = editor->modified;
        place(c.action.code, c.action.column, c.action.row);
        EXPECT_EQ(row(c.checkRow), c.expected);
        if (c.refusal) {
            EXPECT_EQ(host.lastStatus(), messageText(c.refusal));
            // A refusal leaves every cell as it was.
            EXPECT_TRUE(*editor->grid == before);
            EXPECT_EQ(editor->modified, wasModified);
        } else {
            EXPECT_TRUE(host.status.empty()) << host.lastStatus();
            EXPECT_TRUE(editor->modified);
        }
        expectConsistent();
        // Refusals belong in the status line; a box would mean that the editor ran into an
        // internal error.
        EXPECT_TRUE(host.boxes.empty());
    }
}

TEST_F(RungEditorTest, VersionGatesMcsAndGrafcetCoils)
{
    struct Case {
        int version;
        unsigned code;
        long refusal;
    };
    // Each limit is tried from both sides: 35 is refused at version 1 and accepted at 2, 41 is
    // refused at 0 and accepted at 1.
    const Case cases[] = {{1, 35, 5096}, {1, 36, 5096}, {2, 35, 0}, {0, 40, 5097}, {0, 41, 5097}, {1, 41, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        loadRungs(1);
        app->GetLA()->setVersion(c.version);
        fresh();
        host.status.clear();
        place(c.code, 4, 0);
        if (c.refusal) {
            EXPECT_EQ(host.lastStatus(), messageText(c.refusal));
            EXPECT_TRUE(editor->grid->empty());
        } else {
            // The click was at column 4, but these elements go to the right end, so an accepted
            // one is looked for in column 10.
            EXPECT_EQ(editor->grid->cell(10, 0)->code, c.code);
        }
    }
}

TEST_F(RungEditorTest, SameElementAgainChangesNothing)
{
    loadRungs(1);
    open(0, false);
    ASSERT_EQ(editor->grid->cell(0, 0)->code, 2u);
    // The loaded rung already has code 2 here. Placing it again must not set the modified flag, or
    // leaving the rung would store it for nothing.
    place(2, 0, 0);
    EXPECT_FALSE(editor->modified);
    EXPECT_TRUE(host.status.empty());
}

TEST_F(RungEditorTest, ReplacementKeepsOperandAndLink)
{
    loadRungs(1);
    open(0, false);
    ASSERT_EQ(std::string(editor->grid->cell(0, 0)->label), "%I0.0");
    // Code 7 sets the cell's down flag and leaves its element alone, so the replacement that
    // follows has both an operand and a link to preserve.
    place(7, 0, 0);
    ASSERT_TRUE(editor->grid->cell(0, 0)->down);
    place(3, 0, 0);
    EXPECT_EQ(editor->grid->cell(0, 0)->code, 3u);
    EXPECT_EQ(std::string(editor->grid->cell(0, 0)->label), "%I0.0");
    EXPECT_TRUE(editor->grid->cell(0, 0)->down);
    // An input may take an edge; the output of the coil may not.
    place(4, 0, 0);
    EXPECT_EQ(std::string(editor->grid->cell(0, 0)->label), "%I0.0");
    EXPECT_TRUE(host.status.empty());
    const int coil = editor->grid->cell(10, 0)->code == 12 ? 10 : -1;
    ASSERT_EQ(coil, 10);
    place(2, 5, 0);
    editor->grid->cell(5, 0)->label = "%Q0.3";
    // The element still changes to code 5, but %Q0.3 does not suit it: the operand is emptied and
    // message 5065 says so. An unsuitable operand is thus no reason to refuse the replacement.
    place(5, 5, 0);
    EXPECT_EQ(host.lastStatus(), messageText(5065));
    EXPECT_EQ(editor->grid->cell(5, 0)->code, 5u);
    EXPECT_EQ(std::string(editor->grid->cell(5, 0)->label), "");
    // A coil changed to a set coil keeps its operand; a contact does not become one.
    place(15, 10, 0);
    EXPECT_EQ(std::string(editor->grid->cell(10, 0)->label), "%Q0.0");
    expectConsistent();
}

TEST_F(RungEditorTest, EveryPaletteElementPlacedAndRemoved)
{
    const unsigned codes[] = {2,  3,  4,  5,  6,  17, 12, 13, 14, 15,  16,  10,  19,  18,  32,  37,  39,
                              38, 30, 31, 33, 34, 35, 36, 40, 41, 141, 144, 140, 143, 146, 147, 142, 145};
    for (unsigned code : codes) {
        SCOPED_TRACE(code);
        loadRungs(1);
        // Version 2 is needed because codes 35 and 36 are refused below it.
        app->GetLA()->setVersion(2);
        fresh();
        place(code, 2, 0);
        // The element need not be at the clicked column 2, since right-end ones move to the right,
        // so the row is searched for its first cell.
        int at = -1;
        for (int x = 0; x < vqLadderGrid::kColumns && at < 0; ++x)
            if (editor->grid->cell(x, 0)->code == code) at = x;
        ASSERT_GE(at, 0) << host.lastStatus();
        // x2 is a column number and not a width. The operate block at columns 7 to 10 gives 10 - 7
        // + 1 = 4.
        EXPECT_EQ(editor->grid->cell(at, 0)->x2 - at + 1, CRungEditor::elementWidth(code));
        EXPECT_EQ(editor->grid->cell(at, 0)->y2 + 1, CRungEditor::elementHeight(code));
        if (CRungEditor::isFunctionBlock(code)) {
            EXPECT_TRUE(editor->hasFunctionBlock);
            EXPECT_FALSE(std::string(editor->grid->cell(at, 0)->label).empty());
        }
        expectConsistent();
        // Remove every element left (right-end ones drew links before them).
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) editor->removeElement(x, 0);
        EXPECT_TRUE(editor->grid->empty());
        expectConsistent();
        EXPECT_TRUE(host.boxes.empty());
    }
}

TEST_F(RungEditorTest, DefaultOperandsOfNewBlocks)
{
    const std::pair<unsigned, const char*> blocks[] = {{18, "%C0"},   {19, "%TM0"},  {140, "%DR0"},  {141, "%R0"},
                                                       {142, "%PWM"}, {143, "%SC0"}, {144, "%SBR0"}, {145, "%MSG"},
                                                       {146, "%FC"},  {147, "%PLS"}};
    loadRungs(1);
    fresh();
    for (const auto& [code, operand] : blocks) {
        // Each block lands on the one before it and replaces it, which avoids the refusal of a
        // second block and shows that the old operand is not carried over.
        place(code, 3, 0);
        EXPECT_EQ(std::string(editor->grid->cell(3, 0)->label), operand) << code;
        // Column 4, row 3 is another cell of the same block, so the operand has to be present
        // across the span and not just at its anchor.
        EXPECT_EQ(std::string(editor->grid->cell(4, 3)->label), operand) << code;
    }
}

TEST_F(RungEditorTest, ErasingALinkAndClearingAreaBelowAWideElement)
{
    loadRungs(1);
    fresh();
    place(2, 2, 0);
    place(7, 2, 0);
    ASSERT_TRUE(editor->grid->cell(2, 0)->down);
    place(8, 2, 0);
    EXPECT_FALSE(editor->grid->cell(2, 0)->down);
    // A link from above may not end inside a new wide element, only at its last column.
    place(7, 2, 0);
    place(17, 2, 1);
    EXPECT_FALSE(editor->grid->cell(2, 0)->down);
}

TEST_F(RungEditorTest, SelectionMovesByElements)
{
    loadRungs(1);
    fresh();
    // The compare covers columns 3 and 4 of row 1. Moving right from 3 therefore goes to 5, while
    // moving left from 5 enters at 4 and the next step leaves to 2.
    place(17, 3, 1);
    editor->select(0, 1);
    struct Move {
        int dx, dy, column, row;
    };
    const Move moves[] = {
        {+1, 0, 1, 1},  {+1, 0, 2, 1}, {+1, 0, 3, 1}, {+1, 0, 5, 1},   // over the compare block at once
        {-1, 0, 4, 1},  {-1, 0, 2, 1}, {0, -1, 2, 0}, {0, -1, 2, -1},  // to the header row
        {+1, 0, 2, -1},                                                // no sideways move there
        {0, +1, 2, 0},  {-1, 0, 1, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0},   // the left edge holds
    };
    for (const Move& m : moves) {
        editor->moveSelection(m.dx, m.dy);
        EXPECT_EQ(editor->selectedColumn, m.column) << m.dx << "," << m.dy;
        EXPECT_EQ(editor->selectedRow, m.row) << m.dx << "," << m.dy;
        // The selection is mirrored in the program's info words, header row -1 included, and both
        // must change together.
        EXPECT_EQ(editor->info->word[ladderinfo::kCursorColumn], m.column);
        EXPECT_EQ(editor->info->word[ladderinfo::kCursorRow], m.row);
    }
    editor->select(4, 6);
    editor->moveSelection(0, +1);
    EXPECT_EQ(editor->selectedRow, 6);
}

TEST_F(RungEditorTest, StoreGatesAndInsertion)
{
    loadRungs(1);
    fresh();
    run({{2, 0, 0}, {12, 1, 0}});
    editor->grid->cell(0, 0)->label = "%I0.5";
    editor->grid->cell(10, 0)->label = "%Q0.5";
    // Animation and a running PLC each block storing with a code of their own. The line count
    // below shows that neither refused attempt wrote anything.
    rb().animating = 1;
    EXPECT_EQ(editor->storeRung().code(), 5216);
    rb().animating = 0;
    host.running = true;
    EXPECT_EQ(editor->storeRung().code(), 3010);
    host.running = false;
    EXPECT_EQ(texts(*app).size(), 2u);
    ASSERT_TRUE(editor->storeRung());
    const std::vector<std::string> lines = texts(*app);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("%I0.5"), std::string::npos);
    EXPECT_NE(lines[3].find("%Q0.5"), std::string::npos);
    // The editor works on the program as long as it lives.
    EXPECT_EQ(rb().rungEditorOpen, 1);
    editor.reset();
    EXPECT_EQ(rb().rungEditorOpen, 0);
}

TEST_F(RungEditorTest, NextOnTheLastRungStoresAndStays)
{
    loadRungs(2);
    open(1, false);
    place(3, 0, 0);
    // There is no rung 2 to go to, yet the change is stored first: the message appears, the flag
    // is cleared and the same rung stays on the grid.
    editor->goToRung(+1);
    EXPECT_EQ(host.lastStatus(), messageText(5213));
    EXPECT_FALSE(editor->modified);
    EXPECT_EQ(editor->grid->userRung, 1);
    EXPECT_EQ(editor->grid->cell(0, 0)->code, 3u);
    const std::vector<std::string> lines = texts(*app);
    EXPECT_NE(lines[2].find("LDN"), std::string::npos);
    editor->goToRung(-1);
    EXPECT_EQ(editor->grid->userRung, 0);
    EXPECT_EQ(editor->grid->cell(0, 0)->code, 2u);
    expectConsistent();
    editor->goToRung(-1);
    EXPECT_EQ(host.lastStatus(), messageText(5214));
    EXPECT_EQ(editor->grid->userRung, 0);
}

TEST_F(RungEditorTest, EmptiedRungOnNavigationAsksAndDeletes)
{
    loadRungs(3);
    open(1, false);
    editor->eraseRung();
    ASSERT_TRUE(editor->modified);
    // With No the rung is neither deleted nor left, and the erased grid remains as an unsaved
    // change, so the next attempt asks again.
    host.answers = {false};
    editor->goToRung(+1);
    EXPECT_EQ(host.questions, std::vector<long>{5334});
    EXPECT_EQ(rb().numRungs(), 3);
    EXPECT_TRUE(editor->modified);
    host.answers = {true};
    editor->goToRung(+1);
    EXPECT_EQ(rb().numRungs(), 2);
    // The rung after the deleted one now has its number.
    EXPECT_EQ(editor->grid->userRung, 1);
    EXPECT_EQ(std::string(editor->grid->cell(0, 0)->label), "%I0.2");
}

TEST_F(RungEditorTest, NewRungAfterAnEmptiedRungTakesItsPlace)
{
    loadRungs(3);
    open(1, false);
    editor->eraseRung();
    host.answers = {true};
    editor->newRung();
    EXPECT_EQ(host.questions, std::vector<long>{5334});
    EXPECT_EQ(rb().numRungs(), 2);
    EXPECT_EQ(rb().insertMode, 1);
    EXPECT_EQ(editor->grid->userRung, 1);
    EXPECT_FALSE(editor->modified);
    run({{2, 0, 0}, {12, 1, 0}});
    editor->grid->cell(0, 0)->label = "%I0.7";
    editor->grid->cell(10, 0)->label = "%Q0.7";
    ASSERT_TRUE(editor->storeRung());
    const std::vector<std::string> lines = texts(*app);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[2].find("%I0.7"), std::string::npos);
    EXPECT_NE(lines[4].find("%I0.2"), std::string::npos);
}

TEST_F(RungEditorTest, NewRungStoresTheEditedOneAndGoesAfterIt)
{
    loadRungs(2);
    open(0, false);
    place(3, 0, 0);
    // The edited rung is not empty, so it is stored without a question, and the new one gets the
    // number after it, 0 + 1 = 1.
    editor->newRung();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_NE(texts(*app)[0].find("LDN"), std::string::npos);
    EXPECT_EQ(editor->grid->userRung, 1);
    EXPECT_EQ(rb().insertMode, 1);
    EXPECT_TRUE(editor->grid->empty());
    // Nothing done yet: a second New rung does nothing.
    editor->newRung();
    EXPECT_EQ(editor->grid->userRung, 1);
}

TEST_F(RungEditorTest, OutOfGridPlacementIsAnInternalError)
{
    loadRungs(1);
    fresh();
    // Column 11 and row 7 are the first values outside the grid, whose columns run from 0 to 10
    // and rows from 0 to 6. Unlike a refused placement, this brings up a box and not a status
    // text.
    place(2, 11, 0);
    place(2, 0, 7);
    EXPECT_EQ(host.boxes, (std::vector<long>{6007, 6007}));
    EXPECT_TRUE(editor->grid->empty());
}

TEST_F(RungEditorTest, DeletingTheLastRungGoesOnWithANewOne)
{
    loadRungs(2);
    open(1, false);
    editor->eraseRung();
    host.answers = {true};
    editor->goToRung(+1);
    EXPECT_EQ(rb().numRungs(), 1);
    // After the deletion only rung 0 is left and number 1 names no rung, so the editor switches to
    // inserting at that place instead of loading one.
    EXPECT_EQ(rb().insertMode, 1);
    EXPECT_EQ(editor->grid->userRung, 1);
    EXPECT_TRUE(editor->grid->empty());
    // Not the end-of-program band: nothing of it becomes the new rung's title.
    EXPECT_EQ(editor->grid->headKind, 0);
    EXPECT_EQ(std::string(editor->grid->comment[0]), "");
    run({{2, 0, 0}, {12, 1, 0}});
    editor->grid->cell(0, 0)->label = "%I0.6";
    editor->grid->cell(10, 0)->label = "%Q0.6";
    ASSERT_TRUE(editor->storeRung());
    const std::vector<std::string> lines = texts(*app);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("%I0.6"), std::string::npos);
}

}  // namespace
