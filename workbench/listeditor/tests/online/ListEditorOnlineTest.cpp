// The list editor connected to the simulated controller through the network library, dfrrlkd
// on a pty and the link: an edit reaches the controller, the refusals while it runs, and the
// live values of the shown lines.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/vqUserProfile.h"
#include "model/program/vqValue.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcIdentity.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/listeditor/CListEditor.h"
#include "workbench/listeditor/CListLineEdit.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/ShellIds.h"

#include <QTest>

using namespace mztest;

namespace {

std::string messageText(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

const std::vector<std::string> kProgram = {"LD %M7", "AND %M8", "ST %M9", "LD %M10", "ST %M11", "END"};

class ListEditorOnline : public PackageOnlineSuite {
protected:
    ListEditorOnline() : PackageOnlineSuite("listeditor_online_") {}

    void SetUp() override
    {
        listeditor::registerModule();
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        ASSERT_NO_FATAL_FAILURE(newBuiltApplication(kProgram));
        ASSERT_NO_FATAL_FAILURE(connectOverwriting());
        frame->runCommand(ID_LIST_EDITOR);
        ui::test::processEvents();
        auto* f = dynamic_cast<CList_Frm*>(frame->listFrame);
        ASSERT_NE(f, nullptr);
        view = f->listView();
        ASSERT_NE(view, nullptr);
        view->SetFocus();
        ui::test::processEvents();
    }
    void TearDown() override
    {
        if (session) session->closeEditorWindows();
        ui::test::processEvents();
        PackageOnlineSuite::TearDown();
    }

    vqLineArray& la() { return *session->currentApplication()->GetLA(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(view->widget(), k, m);
        ui::test::processEvents();
    }
    void type(const char* s)
    {
        QTest::keyClicks(view->widget(), s);
        ui::test::processEvents();
    }
    std::string pane() const { return frame->m_wndStatusBar.GetPaneText(0); }
    // The values column of the shown lines, as the view draws it.
    std::vector<std::string> valuesDrawn()
    {
        CRecordingDC dc;
        view->OnDraw(&dc);
        std::vector<std::string> out;
        for (const auto& c : dc.callsOf("TextOut"))
            if (c.args[0] == 6 * view->charWidth()) out.push_back(unspaced(c.text.c_str()));
        return out;
    }
    // Ticks the view's animation timer until done() holds (the engine's batches take the road).
    bool tickUntil(const std::function<bool()>& done)
    {
        for (int tick = 0; tick < 2000; ++tick) {
            if (done()) return true;
            ui::test::fireTimer(view, CList_View::kAnimationTimer);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    CList_View* view = nullptr;
};

TEST_F(ListEditorOnline, AnEditReachesTheController)
{
    ASSERT_EQ(controllerProgram().size(), kProgram.size());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Insert);
    type("AND %M12");
    key(Qt::Key_Down);
    EXPECT_EQ(view->currentLine(), 4);
    const auto lines = controllerProgram();
    ASSERT_EQ(lines.size(), kProgram.size() + 1);
    EXPECT_EQ(lines[2], "AND%M12");
    EXPECT_EQ(lines[3], "ST%M9");

    // A bad line is held while connected, and the controller keeps its program.
    key(Qt::Key_Up);
    key(Qt::Key_End);
    type("X");
    key(Qt::Key_Down);
    EXPECT_EQ(view->currentLine(), 3);
    EXPECT_TRUE(view->line()->modified());
    EXPECT_FALSE(pane().empty());
    EXPECT_EQ(controllerProgram()[2], "AND%M12");
}

TEST_F(ListEditorOnline, ReplaceAllReachesTheController)
{
    ui::test::ModalDialogHook dialogs;
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(1594, "%M8");
        d.SetDlgItemText(1590, "%M4");
        d.SendMessage(WM_COMMAND, 3, 0);  // replace all
    });
    frame->runCommand(ID_EDIT_REPLACE_VIEW);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(controllerProgram()[1], "AND%M4");

    // While the controller runs, Replace is refused before any dialog opens.
    sim_->setRunning(true);
    boxes.clear();
    frame->runCommand(ID_EDIT_REPLACE_VIEW);
    EXPECT_EQ(dialogs.runs().size(), 1u);
    ASSERT_FALSE(boxes.asked().empty());
    EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{2765});
    sim_->setRunning(false);
}

TEST_F(ListEditorOnline, WhileTheControllerRunsItsRefusalsAreShown)
{
    sim_->setRunning(true);
    const auto before = controllerProgram();
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(view->editor()->selectionActive());
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(pane(), messageText(5157));
    EXPECT_EQ(la().NumLines(), int(kProgram.size()));

    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(view->editor()->selectionActive());
    key(Qt::Key_Delete);
    EXPECT_EQ(pane(), messageText(5158));
    EXPECT_FALSE(view->editor()->selectionActive());

    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane(), messageText(5157));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane(), messageText(5157));

    boxes.clear();
    EXPECT_FALSE(view->mayReplace());
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{CList_View::kReplaceWhileRunning});

    // A line the controller may not change in RUN: the edit is dropped at the next move.
    key(Qt::Key_Insert);
    type("LD %M13");
    key(Qt::Key_Down);
    EXPECT_EQ(pane(), messageText(3010));
    EXPECT_FALSE(view->line()->modified());
    EXPECT_EQ(controllerProgram(), before);
}

TEST_F(ListEditorOnline, AnimationShowsLiveValuesAndFollowsThem)
{
    sim_->setBit(5, 7, true);  // %M7
    // A line copied first, so that Paste is on offer.
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(pane(), messageText(5402));
    ASSERT_TRUE(frame->commandState(ID_ANIMATION).enabled);
    ASSERT_TRUE(frame->runCommand(ID_ANIMATION));
    ASSERT_TRUE(view->editor()->animating());
    EXPECT_EQ(view->GetDocument()->GetTitle(), messageText(5154));
    EXPECT_FALSE(view->IsCaretShown());
    EXPECT_TRUE(view->HasTimer(CList_View::kAnimationTimer));

    ASSERT_TRUE(tickUntil([&] { return view->editor()->animationTable().valuesValid != 0; }));
    auto values = valuesDrawn();
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[0], "1");
    EXPECT_EQ(values[1], "0");
    EXPECT_EQ(values[5], "") << "END has no operand";
    // The current line is framed in red while animating.
    CRecordingDC dc;
    view->OnDraw(&dc);
    ASSERT_EQ(dc.callsOf("Rectangle").size(), 1u);

    // No paste, no block and no replace while animating, each with its own word.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pane(), messageText(CListEditor::kPasteWhileAnimating));
    key(Qt::Key_F9);
    EXPECT_EQ(la().NumLines(), int(kProgram.size()));
    EXPECT_FALSE(view->mayReplace());
    EXPECT_EQ(pane(), messageText(CList_View::kReplaceWhileAnimating));

    // Typing is refused; the values follow the controller.
    const int beeps = MessageBeepCount();
    key(Qt::Key_Left);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    type("Q");
    EXPECT_EQ(unspaced(view->line()->buffer().c_str()), "LD%M7");
    EXPECT_FALSE(view->line()->modified());
    sim_->setBit(5, 7, false);
    sim_->setBit(5, 8, true);
    frame->liveValuesChanged = 0;
    ASSERT_TRUE(tickUntil([&] {
        const auto v = valuesDrawn();
        return v.size() > 1 && v[0] == "0" && v[1] == "1";
    }));

    // Communication closing switches the editor back to editing.
    session->disconnect();
    ui::test::processEvents();
    EXPECT_FALSE(view->editor()->animating());
    EXPECT_FALSE(view->HasTimer(CList_View::kAnimationTimer));
    EXPECT_EQ(view->GetDocument()->GetTitle(), messageText(5153));
}

TEST_F(ListEditorOnline, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    frame->widget()->resize(900, 600);
    frame->listFrame->widget()->resize(700, 420);
    sim_->setBit(5, 7, true);
    sim_->setBit(5, 10, true);
    ASSERT_TRUE(frame->runCommand(ID_ANIMATION));
    ASSERT_TRUE(tickUntil([&] { return view->editor()->animationTable().valuesValid != 0; }));
    key(Qt::Key_Down);
    ui::test::processEvents();
    EXPECT_TRUE(ui::test::saveScreenshot(frame, std::string(dir) + "/listeditor-animation.png"));
}

}  // namespace
