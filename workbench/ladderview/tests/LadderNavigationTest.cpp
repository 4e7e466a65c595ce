// The ladder view's navigation without its window: geometry, the rung window that follows the
// scrolling, the scroll bars' model, the cursor's moves and the marking keys and clicks.
#include <gtest/gtest.h>

#include "model/ladder/vqRungBuilder.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/ladderview/CLadderPainter.h"
#include "workbench/ladderview/tests/LadderFixture.h"

using namespace ladderinfo;
namespace ls = laddersample;

class LadderNavigationTest : public LadderFixture {
protected:
    int firstRung() const { return editor->grid(0)->userRung; }
    int inWindow() const { return editor->lastIndex() + 1; }
    // Paints into a recording context, as the view does before the mouse is used.
    void paint()
    {
        CRecordingDC dc;
        painter.paint(dc, *editor, port.client, model->firstColumn, model->rowOffset);
        model->setVisibleSlots(painter.firstVisibleSlot, painter.lastVisibleSlot);
    }
    CLadderPainter painter;
};

TEST_F(LadderNavigationTest, GeometryFromTheClientWidthAndTheDisplayHeight)
{
    loadRungs(3);
    makeModel();
    EXPECT_EQ(vqLadderGrid::gridNodeX, (640 - 26) / 11);
    EXPECT_EQ(vqLadderGrid::gridNodeY, (582 - 32) / 10);
    EXPECT_EQ(vqLadderGrid::rungHeaderY, vqLadderGrid::gridNodeY);
    EXPECT_FALSE(port.hbar.shown);
    // Narrower than 640 pixels: cells still for 640, and a horizontal bar for what is off the side.
    model->onSize(400, 440);
    EXPECT_EQ(vqLadderGrid::gridNodeX, (640 - 26) / 11);
    EXPECT_TRUE(port.hbar.shown);
    EXPECT_EQ(port.hbar.max, 11 - 400 / vqLadderGrid::gridNodeX);
    model->onHScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(model->firstColumn, model->columnRange);
    model->onHScroll(SB_LINEUP, 0);
    EXPECT_EQ(model->firstColumn, model->columnRange - 1);
    model->onSize(1200, 440);
    EXPECT_FALSE(port.hbar.shown);
    EXPECT_EQ(model->firstColumn, 0);
}

TEST_F(LadderNavigationTest, SmallProgramsAreHeldWholeAndLargeOnesThroughAWindow)
{
    loadRungs(17);
    makeModel();
    EXPECT_EQ(model->rowMode, 1);
    EXPECT_EQ(inWindow(), 18);  // the insertion rung too
    EXPECT_EQ(model->verticalRange, model->maxRowOffset);

    loadRungs(18);
    model.reset();
    editor.reset();
    makeModel();
    EXPECT_EQ(model->rowMode, 0);
    EXPECT_EQ(inWindow(), 19);
    EXPECT_EQ(firstRung(), 0);
    // Each rung outside the window counts five rows with headers on.
    EXPECT_EQ(port.vbar.max, model->maxRowOffset + 5 * (18 + 1 - 19));
}

TEST_F(LadderNavigationTest, PagingDownShiftsTheWindowAndTheThumbCountsRungsOutside)
{
    loadSample();
    makeModel();
    ASSERT_EQ(model->rowMode, 0);
    int previous = editor->cursorRung();
    for (int k = 0; k < 12 && firstRung() == 0; ++k) {
        model->onKeyDown(VK_NEXT, false, false);
        EXPECT_GE(editor->cursorRung(), previous);
        previous = editor->cursorRung();
    }
    ASSERT_GT(firstRung(), 0);
    EXPECT_EQ(inWindow(), 19);
    EXPECT_EQ(port.vbar.pos, 5 * firstRung() + model->rowOffset);
    // The cursor's rung is still in the window, at the current position.
    EXPECT_EQ(editor->grid(editor->currentIndex())->userRung, editor->cursorRung());

    // Back to the top by lines.
    for (int k = 0; k < 400 && (firstRung() > 0 || model->rowOffset > 0); ++k) model->onVScroll(SB_LINEUP, 0, false);
    EXPECT_EQ(firstRung(), 0);
    EXPECT_EQ(model->rowOffset, 0);
}

TEST_F(LadderNavigationTest, JumpsAndThumbPositionsReloadAroundTheRung)
{
    loadSample();
    makeModel();
    model->goToRung(35, 0);
    EXPECT_EQ(editor->cursorRung(), 35);
    EXPECT_EQ(editor->grid(editor->currentIndex())->userRung, 35);
    EXPECT_EQ(editor->grid(editor->lastIndex())->userRung, ls::kRungs);  // fewer than 20 left: the last 19
    model->onVScroll(SB_THUMBPOSITION, 0, false);
    EXPECT_EQ(editor->cursorRung(), 0);
    model->onVScroll(SB_THUMBPOSITION, UINT(model->verticalRange), false);
    EXPECT_EQ(editor->cursorRung(), ls::kRungs);
    // A jump to a line puts the cursor on its cell.
    const int line = editor->rungBuilder().hLine(ls::kLatch) + 5;  // ANDN %I0.1
    model->goToRung(ls::kLatch, line);
    EXPECT_EQ(editor->cursorColumn(), 1);
    EXPECT_EQ(editor->cursorRow(), 0);
}

TEST_F(LadderNavigationTest, CursorStepsOverWholeElements)
{
    loadSample();
    makeModel();
    model->goToRung(ls::kExpressions, 0);
    EXPECT_EQ(editor->cursorRow(), -1);  // the header row first
    model->onKeyDown(VK_DOWN, false, false);
    EXPECT_EQ(editor->cursorRow(), 0);
    model->onKeyDown(VK_RIGHT, false, false);  // off the two-cell comparison
    EXPECT_EQ(editor->cursorColumn(), 2);
    editor->setCursor(8, 0, ls::kExpressions);  // inside the operation block
    model->onKeyDown(VK_LEFT, false, false);
    EXPECT_EQ(editor->cursorColumn(), 6);
    model->onKeyDown(VK_END, false, false);
    EXPECT_EQ(editor->cursorColumn(), 10);
    model->onKeyDown(VK_HOME, false, false);
    EXPECT_EQ(editor->cursorColumn(), 0);

    // Down from a block's top row leaves the block; the next rung's header row follows.
    model->goToRung(ls::kTimer, 0);
    editor->setCursor(1, 0, ls::kTimer);
    model->onKeyDown(VK_DOWN, false, false);
    EXPECT_EQ(editor->cursorRung(), ls::kCounter);
    EXPECT_EQ(editor->cursorRow(), -1);
    model->onKeyDown(VK_UP, false, false);
    EXPECT_EQ(editor->cursorRung(), ls::kTimer);
    EXPECT_EQ(editor->cursorRow(), 3);
}

TEST_F(LadderNavigationTest, ShiftPageDownMarksFromTheRungItStartedOn)
{
    loadSample();
    makeModel();
    model->goToRung(3, 0);
    ASSERT_EQ(editor->markFirst(), -1);
    model->onKeyDown(VK_NEXT, true, false);
    const int reached = editor->cursorRung();
    ASSERT_GT(reached, 3);
    EXPECT_EQ(editor->markFirst(), 3);
    EXPECT_EQ(editor->markLast(), reached);
    model->onKeyDown(VK_NEXT, true, false);
    EXPECT_EQ(editor->markFirst(), 3);
    EXPECT_GT(editor->markLast(), reached);
    // Without Shift the marking goes.
    model->onKeyDown(VK_NEXT, false, false);
    EXPECT_EQ(editor->markFirst(), -1);

    // Shift+Ctrl+Home marks back to the first rung.
    model->goToRung(5, 0);
    model->onKeyDown(VK_HOME, true, true);
    EXPECT_EQ(editor->cursorRung(), 0);
    EXPECT_EQ(editor->markFirst(), 0);
    EXPECT_EQ(editor->markLast(), 5);
}

TEST_F(LadderNavigationTest, ClicksPutTheCursorOnACellOrAHeaderRow)
{
    loadSample();
    makeModel();
    paint();
    const CRect band = editor->layout(1)->header->rect;
    editor->markRung(2);
    model->onLButtonDown(CPoint(band.left + 20, band.top + 5));
    EXPECT_EQ(editor->markFirst(), -1);
    EXPECT_EQ(editor->cursorRung(), 1);
    EXPECT_EQ(editor->cursorRow(), -1);
    const vqGridNode& c = *editor->grid(1)->cell(1, 0);
    model->onLButtonDown(CPoint(c.rect[0] + 3, c.rect[1] + 3));
    EXPECT_EQ(editor->cursorColumn(), 1);
    EXPECT_EQ(editor->cursorRow(), 0);
    EXPECT_TRUE(editor->refreshNeeded());
    const CLadderViewModel::Hit miss = model->hitTest(CPoint(-50, -50));
    EXPECT_EQ(miss.kind, -1);
}

TEST_F(LadderNavigationTest, AnEmptyProgramShowsOnlyTheInsertionRung)
{
    load(*app, {});
    makeModel();
    ASSERT_EQ(editor->numRungs(), 0);
    EXPECT_EQ(inWindow(), 1);
    EXPECT_EQ(editor->grid(0)->headKind, vqNewRung);
    EXPECT_EQ(editor->cursorRow(), -1);
    for (UINT key : {VK_HOME, VK_END, VK_DOWN, VK_RIGHT}) {
        model->onKeyDown(key, false, false);
        EXPECT_EQ(editor->cursorRung(), 0);
        EXPECT_EQ(editor->cursorColumn(), 0) << key;
        EXPECT_EQ(editor->cursorRow(), -1) << key;
    }
}
