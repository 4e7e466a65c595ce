#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <gtest/gtest.h>

#include "common/vqProgressSteps.h"
#include "platform/ui/DocView.h"
#include "platform/ui/StatusProgress.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

namespace {

struct KeyWnd : CWnd {
    int keys = 0;
    void OnKeyDown(UINT, UINT, UINT) override { ++keys; }
};

TEST(Progress, TheStatusBarPaneShowsTheStepsAndWrapsAtTheEnd)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(0, WS_OVERLAPPEDWINDOW));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(ids, 2));
    ui::StatusProgressBar progress(&bar, 1);
    ASSERT_NE(progress.bar(), nullptr);
    EXPECT_FALSE(progress.bar()->isVisibleTo(frame.widget()));
    progress.SetRange(0, 20);
    progress.SetStep(8);
    EXPECT_EQ(progress.StepIt(), 0);
    EXPECT_TRUE(progress.bar()->isVisibleTo(frame.widget()));
    EXPECT_EQ(progress.StepIt(), 8);
    EXPECT_EQ(progress.StepIt(), 16);
    EXPECT_EQ(progress.GetPos(), 4);

    // The steps of the common library reach it once registered.
    SetProgressSleep([](int) {});
    SetProgressBar(&progress, ProgressLoad);
    LoadStepIt();
    EXPECT_NE(progress.GetPos(), 4);
    SetProgressBar(nullptr, ProgressLoad);
    SetProgressSleep(nullptr);

    // A bar for a pane that does not exist has no window.
    ui::StatusProgressBar none(&bar, 7);
    EXPECT_EQ(none.StepIt(), 0);
}

TEST(Progress, ThePumpPaintsAndThrowsTheUsersInputAway)
{
    KeyWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 1));
    ui::test::processEvents();
    QApplication::postEvent(wnd.widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    ui::PaintOnlyPump pump;
    pump.handlePaintOnly();
    EXPECT_EQ(wnd.keys, 0);
    EXPECT_GE(pump.discarded(), 1);
    // Afterwards keys arrive again.
    QApplication::postEvent(wnd.widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    ui::test::processEvents();
    EXPECT_EQ(wnd.keys, 1);
}

}  // namespace
