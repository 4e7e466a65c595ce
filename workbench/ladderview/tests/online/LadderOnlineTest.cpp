// The ladder view connected to the simulated controller through the real road (the network
// library, dfrrlkd on a pty, the link): an operand typed in place and the rungs cut, pasted and
// undone reach the controller's program as they reach the PC's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"

using namespace mztest;

namespace {

const std::vector<std::string> kProgram = {"LD %I0.0", "ANDN %I0.1", "ST %Q0.0", "LD %I0.2",
                                           "ST %Q0.1", "LD %I0.3",   "ST %Q0.2", "END"};

class LadderOnline : public ::testing::Test, public PackageUnderTest {
protected:
    static void SetUpTestSuite()
    {
        road_ = new ControllerRoad;
        failure_.clear();
        std::string why;
        if (!road_->start(&why)) failure_ = "daemon: " + why;
        plcx::SetLinkTimes({2000, 1500});
    }
    static void TearDownTestSuite()
    {
        plcx::SetLinkTimes({});
        plcx::WriteAddress("0.254.0");
        delete road_;
        road_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(failure_.empty()) << failure_;
        road_->renewController(sim_);
        sim_->setIdentification({0x00, 11, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 17});
        ladderview::registerModule();
        ASSERT_TRUE(start("ladder_online_"));
        session->plc().WriteAdrFrlk("0.5.0");
        session->profile().setInteger("AutoOpenEditor", 0);
        frame->widget()->resize(1000, 760);
    }
    void TearDown() override
    {
        if (session) session->closeEditorWindows();
        ui::test::processEvents();
        if (session && session->connectedIndex != -1) session->disconnect();
        stop();
        sim_.reset();
    }
    // A built application downloaded to the empty controller, online.
    void connect()
    {
        ASSERT_TRUE(session->newApplication());
        vqLineArray& la = *session->currentApplication()->GetLA();
        la.clearApplication();
        for (size_t k = 0; k < kProgram.size(); ++k) {
            vqString t(kProgram[k].c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        la.validate(0);
        ASSERT_TRUE(la.validated());
        ASSERT_TRUE(session->currentApplication()->createBinary());
        boxes.queueAnswer(IDOK);  // overwrite
        EXPECT_EQ(session->connect(), 0);
        ASSERT_EQ(session->connectedIndex, 0);
        ASSERT_TRUE(la.connected());
        boxes.clear();
    }
    CLadder_View* openLadder()
    {
        frame->openLadderEditor();
        ui::test::processEvents();
        auto* view = frame->ladderFrame ? dynamic_cast<CLadder_View*>(frame->ladderFrame->GetActiveView()) : nullptr;
        if (!view) return nullptr;
        frame->ladderFrame->widget()->resize(900, 640);
        ui::test::processEvents();
        view->Invalidate();
        view->UpdateWindow();
        ui::test::processEvents();
        return view;
    }
    // The controller's program, read back line by line, blanks taken out.
    std::vector<std::string> controllerLines()
    {
        vqPlc& plc = session->plc();
        const bool wasOpen = plc.IsOpenCommunication();
        if (!wasOpen) {
            EXPECT_TRUE(plc.OpenCommunication());
        }
        const bool wasPlc = plc.IsPlcApp();
        plc.SetPlcApp();
        unsigned n = 0;
        EXPECT_TRUE(plc.NumberOfLine(n));
        std::vector<std::string> out;
        for (unsigned i = 0; i < n; ++i) {
            char text[256] = "";
            EXPECT_TRUE(plc.ReadLine(text, i, sizeof text));
            out.push_back(unspaced(text));
        }
        if (!wasPlc) plc.SetLocalApp();
        if (!wasOpen) plc.CloseCommunication();
        return out;
    }
    std::vector<std::string> pcLines() const { return programLines(false); }

    inline static ControllerRoad* road_ = nullptr;
    inline static std::string failure_;
    std::unique_ptr<SimController> sim_;
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
};

}  // namespace

TEST_F(LadderOnline, AnOperandTypedInPlaceRewritesTheControllersLine)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(controllerLines()[1], "ANDN%I0.1");
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_INPLACE_EDIT)->SetWindowText("%I0.3");
        d.OnOK();
    });
    const vqGridNode& cell = *view->editor().grid(0)->cell(1, 0);
    const int x = (cell.rect[0] + cell.rect[2]) / 2, y = (cell.rect[1] + cell.rect[3]) / 2;
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(unsigned(x), unsigned(y)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(pcLines()[1], "ANDN%I0.3");
    EXPECT_EQ(controllerLines()[1], "ANDN%I0.3");
    EXPECT_EQ(controllerLines(), pcLines());
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderOnline, MarkedRungsCutPasteAndUndoInTheControllerToo)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    CLadderEditor& ed = view->editor();
    const auto original = pcLines();
    ASSERT_EQ(controllerLines(), original);

    ed.extendDown(1, 1);
    ASSERT_TRUE(frame->runCommand(ID_EDIT_CUT_VIEW));
    std::vector<std::string> cut = original;
    cut.erase(cut.begin() + 3, cut.begin() + 5);
    EXPECT_EQ(pcLines(), cut);
    EXPECT_EQ(controllerLines(), cut);

    view->model().goToRung(2, 0);  // before END
    ASSERT_TRUE(frame->runCommand(ID_EDIT_PASTE_VIEW));
    std::vector<std::string> pasted = cut;
    pasted.insert(pasted.begin() + 5, original.begin() + 3, original.begin() + 5);
    EXPECT_EQ(pcLines(), pasted);
    EXPECT_EQ(controllerLines(), pasted);

    ASSERT_TRUE(frame->runCommand(ID_EDIT_UNDO_VIEW));
    EXPECT_EQ(pcLines(), cut);
    EXPECT_EQ(controllerLines(), cut);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(LadderOnline, NothingChangesWhileTheControllerRuns)
{
    connect();
    CLadder_View* view = openLadder();
    ASSERT_NE(view, nullptr);
    sim_->setRunning(true);
    const auto before = controllerLines();
    view->editor().extendDown(1, 1);
    ASSERT_TRUE(frame->runCommand(ID_EDIT_CUT_VIEW));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), std::string(vqStatus(5164).error(0)));
    EXPECT_EQ(controllerLines(), before);
    EXPECT_EQ(pcLines(), before);
    sim_->setRunning(false);
}
