// The rung editor draws each element and its grid marks as the ladder view does: every rung of
// the ladder view's sample program painted by both, through the recording device context, gives
// the same figure calls once the rung editor's taller header is taken out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/tests/QtApp.h"
#include "workbench/ladderview/CLadderPainter.h"
#include "workbench/ladderview/tests/LadderFixture.h"
#include "workbench/rungeditor/CRungEditor.h"
#include "workbench/rungeditor/CRungPainter.h"

using namespace ladderinfo;
namespace ls = laddersample;

namespace {

class QuietRungHost : public CRungEditorHost {
public:
    void setStatusText(const char*) override {}
    void beep() override {}
    void showBox(const vqStatus&) override {}
    bool askYesNo(long) override { return false; }
};

// The calls that draw elements and their grid marks in the rows from gridTop to gridBottom, as
// text with y moved by dy: the rails, the header and the pens and modes around them left out.
std::vector<std::string> figureCalls(const CRecordingDC& dc, int gridTop, int gridBottom, int dy)
{
    static const std::set<std::string> figureOps = {"MoveTo",    "LineTo",   "Arc",      "Polyline", "Rectangle",
                                                    "FrameRect", "FillRect", "DrawText", "TextOut"};
    const int rightRail = 11 * vqLadderGrid::gridNodeX + vqLadderGrid::leftRailX;
    std::vector<std::string> out;
    for (const CRecordingDC::Call& c : dc.calls()) {
        if (!figureOps.count(c.op) || c.args.size() < 2 || c.args[1] < gridTop || c.args[1] >= gridBottom) continue;
        if (c.op == "FillRect" && (c.args[0] == vqLadderGrid::leftRailX || c.args[0] == rightRail)) continue;
        // Rectangles carry a colour or a format after their four corners.
        const bool cornersOnly = c.op == "FillRect" || c.op == "FrameRect" || c.op == "DrawText";
        const size_t coordinates = cornersOnly ? 4 : c.args.size();
        std::string s = c.op;
        for (size_t i = 0; i < c.args.size(); ++i)
            s += ' ' + std::to_string(c.args[i] + (i < coordinates && i % 2 == 1 ? dy : 0));
        out.push_back(s + " |" + c.text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class RungFiguresTest : public LadderFixture {
protected:
    void SetUp() override
    {
        LadderFixture::SetUp();
        vqLadderGrid::gridNodeX = 50;
        vqLadderGrid::gridNodeY = 55;
        vqLadderGrid::leftRailX = 7;
        vqLadderGrid::rightRailX = 6;
        // Symbols too, so that operand lines are cut and get their dots.
        load(*app, ls::program());
        ASSERT_TRUE(ls::applySymbols(*app->GetObjList()));
        makeEditor();
        editor->setSetting(kShowHeader, 0);
        editor->setSetting(kShowGrid, 0);
    }
    void TearDown() override
    {
        rungEditor.reset();
        LadderFixture::TearDown();
    }
    std::unique_ptr<CRungEditor> rungEditor;
    QuietRungHost rungHost;
};

}  // namespace

TEST_F(RungFiguresTest, EveryRungOfTheSampleIsDrawnAsTheLadderViewDrawsIt)
{
    CLadderPainter ladderPainter;
    CRungPainter rungPainter;
    vqRungBuilder& rb = *app->GetLA()->getRB();
    for (int pass = 0; pass < 6; ++pass) {
        const int information = pass % 3, showGrid = pass / 3;
        // The rung editor takes the setting from the profile the ladder view saves it in.
        editor->setSetting(kLadderInformation, information);
        editor->setSetting(kShowGrid, showGrid);
        editor->saveSettings();
        for (int u = 0; u < ls::kRungs; ++u) {
            SCOPED_TRACE("rung " + std::to_string(u) + ", LadderInformation " + std::to_string(information) +
                         ", ShowGrid " + std::to_string(showGrid));
            editor->clearWindow();
            ASSERT_NE(editor->loadAt(u), nullptr);
            editor->setCursor(11, 0, -5);
            vqLadderGrid& ladderGrid = *editor->grid(0);
            const unsigned first = ladderGrid.cell(0, 0)->code;
            // A rung shown as text goes to the list rung editor, never to this one.
            if (first >= 46 && first <= 49) continue;
            rb.editRung = u;
            rb.insertMode = 0;
            rungEditor.reset();
            rungEditor = std::make_unique<CRungEditor>(*app, rungHost, nullptr, ini.c_str());
            CRungEditor& ed = *rungEditor;
            ASSERT_EQ(ed.info->word[kLadderInformation], information);
            // The rung editor starts with the marks on, whatever the ladder view shows.
            ed.info->word[kShowGrid] = showGrid;
            for (int x = 0; x < vqLadderGrid::kColumns; ++x)
                for (int y = 0; y < vqLadderGrid::kRows; ++y)
                    ASSERT_EQ(ed.grid->cell(x, y)->code, ladderGrid.cell(x, y)->code) << x << "," << y;

            CRecordingDC ladderDc, rungDc;
            ladderPainter.paint(ladderDc, *editor, CRect(0, 0, 640, 2000), 0, 0);
            rungPainter.paint(rungDc, ed, 0, 0);
            ASSERT_TRUE(ladderPainter.problems().empty());
            ASSERT_TRUE(rungPainter.problems().empty());
            const int ladderTop = ladderGrid.cell(0, 0)->rect[1], rungTop = ed.grid->cell(0, 0)->rect[1];
            ASSERT_EQ(ed.grid->cell(0, 0)->rect[0], ladderGrid.cell(0, 0)->rect[0]);
            // The rung editor shows all seven rows, the ladder view the rung's own.
            const int height = editor->layout(0)->usedRows * vqLadderGrid::gridNodeY;
            const std::vector<std::string> ladderFigures =
                figureCalls(ladderDc, ladderTop, ladderTop + height, rungTop - ladderTop);
            EXPECT_FALSE(ladderFigures.empty());
            EXPECT_EQ(figureCalls(rungDc, rungTop, rungTop + height, 0), ladderFigures);
        }
    }
}
