/*
 * Checks a progress bar living in a status bar pane, and a pump that repaints windows while
 * holding back input and timers. The bar's tests build a frame with a two-pane status bar, step
 * the bar and read back its position and visibility, including what happens when an event loop
 * starts waiting or another bar claims the pane. The pump's tests queue a key press or let a timer
 * fall due, run the pump once, and then process events normally to see what was dropped and what
 * was only delayed. The widgets need a QApplication, which the environment registered by QtApp.h
 * creates before the first test.
 */
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/vqProgressSteps.h"
#include "platform/ui/DocView.h"
#include "platform/ui/StatusProgress.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

namespace {

struct KeyWnd : CWnd {
    int keys = 0;
    int ticks = 0;
    void OnKeyDown(UINT, UINT, UINT) override { ++keys; }
    void OnTimer(UINT_PTR) override { ++ticks; }
};

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    // Returning false passes the event on, so the widget still paints while it is being counted.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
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
    // The frame is never shown in this test, so isVisible() would be false throughout.
    // isVisibleTo() asks whether the bar would show if the frame did.
    EXPECT_FALSE(progress.bar()->isVisibleTo(frame.widget()));
    progress.SetRange(0, 20);
    progress.SetStep(8);
    // StepIt returns the position before the step: 0, 8, then 16. The third step reaches 24,
    // passes the end at 20 and carries the excess over, leaving 24 - 20 = 4.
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
    // The registration holds the address of a local bar and outlasts this call, so it is withdrawn
    // before the bar goes out of scope.
    SetProgressBar(nullptr, ProgressLoad);
    SetProgressSleep(nullptr);

    // A bar for a pane that does not exist has no window.
    ui::StatusProgressBar none(&bar, 7);
    // The status bar has panes 0 and 1 only. Stepping a bar made for pane 7 must be harmless and
    // give 0.
    EXPECT_EQ(none.StepIt(), 0);
}

TEST(Progress, TheBarHidesAtItsStartOnceTheProgramWaitsForTheUser)
{
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(0, WS_OVERLAPPEDWINDOW));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(ids, 2));
    // isVisible() is true only when all parents are shown too, so this test needs the frame on
    // screen.
    frame.ShowWindow(SW_SHOW);
    ui::StatusProgressBar progress(&bar, 1);
    progress.SetRange(0, 130);
    progress.SetStep(1);
    for (int i = 0; i < 5; ++i) progress.StepIt();
    // The steps' own message handling does not end the operation.
    ui::test::processEvents();
    EXPECT_TRUE(progress.bar()->isVisible());
    EXPECT_EQ(progress.GetPos(), 5);
    // A loop that waits: the operation has returned (or asks a question).
    QEventLoop loop;
    // The timer ends the loop after 30 ms. Unlike processEvents above, exec() blocks for new
    // events, and that wait is what makes the bar hide and return to 0.
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(progress.bar()->isVisible());
    EXPECT_EQ(progress.GetPos(), 0);
    EXPECT_EQ(progress.StepIt(), 0) << "the next operation starts from the beginning";
    EXPECT_TRUE(progress.bar()->isVisible());
    // The upper end itself is a valid position: 130 stays 130 and does not wrap to 0.
    progress.SetPos(130);
    EXPECT_EQ(progress.GetPos(), 130);
    progress.Clear();
    EXPECT_FALSE(progress.bar()->isVisible());

    // One bar at a time in a pane: the next operation's bar takes the place of the last one.
    ui::StatusProgressBar other(&bar, 1), elsewhere(&bar, 0);
    // Both panes are in use before the second bar for pane 1 steps. That step hides and resets
    // only the earlier bar of the same pane; the one in pane 0 stays.
    progress.StepIt();
    elsewhere.StepIt();
    other.StepIt();
    EXPECT_FALSE(progress.bar()->isVisible());
    EXPECT_EQ(progress.GetPos(), 0);
    EXPECT_TRUE(other.bar()->isVisible());
    EXPECT_TRUE(elsewhere.bar()->isVisible());
}

TEST(Progress, ThePumpPaintsAndThrowsTheUsersInputAway)
{
    KeyWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 1));
    ui::test::processEvents();
    // postEvent only queues the key, and Qt then owns the event, so it is still pending when the
    // pump runs.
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

TEST(Progress, ThePumpRepaintsButNoTimerTicksMeanwhile)
{
    KeyWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 1));
    ui::test::processEvents();
    PaintCounter counter;
    wnd.widget()->installEventFilter(&counter);
    // A 1 ms timer followed by a 20 ms sleep is overdue by the time the pump runs, so zero ticks
    // means it was held back, not that it was not yet due.
    wnd.SetTimer(5, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // update() only schedules a repaint; the paint event counted below is delivered later, while
    // the pump runs.
    wnd.widget()->update();
    ui::PaintOnlyPump pump;
    pump.handlePaintOnly();
    EXPECT_GE(counter.paints, 1) << "the window painted itself";
    EXPECT_EQ(wnd.ticks, 0) << "a tick could start a second request inside the running one";
    // The timer was only skipped.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ui::test::processEvents();
    EXPECT_GE(wnd.ticks, 1);
    wnd.KillTimer(5);
    wnd.widget()->removeEventFilter(&counter);
}

}  // namespace
