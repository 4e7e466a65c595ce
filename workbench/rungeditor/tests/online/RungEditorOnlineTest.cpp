// The rung editor connected to the simulated controller through the real road (the network
// library, dfrrlkd on a pty, the link): a rung stored while the controller runs is refused and
// stays in the editor; once the controller stops, the same rung reaches its program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/rungeditor/CRungView.h"
#include "workbench/shell/tests/PackageFixture.h"

#include <QTest>

using namespace mztest;

namespace {

const std::vector<std::string> kProgram = {"LD %I0.0", "ST %Q0.0", "LD %I0.2", "ST %Q0.1", "END"};

class RungEditorOnline : public ::testing::Test, public PackageUnderTest {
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
        rungeditor::registerModule();
        ASSERT_TRUE(start("rungeditor_online_"));
        session->plc().WriteAdrFrlk("0.5.0");
        session->profile().setInteger("AutoOpenEditor", 0);
        frame->widget()->resize(1000, 760);
    }
    void TearDown() override
    {
        boxes.clear();
        for (int k = 0; k < 4; ++k) boxes.queueAnswer(IDYES);
        if (session) session->closeEditorWindows();
        ui::test::processEvents();
        if (session && session->connectedIndex != -1) session->disconnect();
        stop();
        sim_.reset();
    }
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
    CRung_View* rungView() const
    {
        CMDIChildWnd* f = frame->rungFrame;
        return f ? dynamic_cast<CRung_View*>(f->GetActiveView()) : nullptr;
    }

    inline static ControllerRoad* road_ = nullptr;
    inline static std::string failure_;
    std::unique_ptr<SimController> sim_;
    ui::test::MessageBoxHook boxes;
};

}  // namespace

TEST_F(RungEditorOnline, StoringWhileTheControllerRunsIsRefusedAndTheRungStays)
{
    connect();
    frame->openLadderEditor();
    ui::test::processEvents();
    ASSERT_NE(frame->ladderFrame, nullptr);
    ASSERT_NE(rungeditor::openRungEditor(*frame, 0, false), nullptr);
    ui::test::processEvents();
    CRung_View* view = rungView();
    ASSERT_NE(view, nullptr);
    CRungEditor& ed = view->editor();
    ASSERT_EQ(ed.grid->cell(0, 0)->code, 2u);
    ed.currentElement = 3;
    ed.applyTool(0, 0);
    ASSERT_TRUE(ed.modified);
    const std::vector<std::string> before = controllerLines();

    sim_->setRunning(true);
    EXPECT_TRUE(frame->runCommand(ID_RUNG_VALIDATE));
    ui::test::processEvents();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{3010});
    ASSERT_EQ(rungView(), view);
    EXPECT_TRUE(ed.modified);
    EXPECT_EQ(ed.grid->cell(0, 0)->code, 3u);
    EXPECT_EQ(controllerLines(), before);
    EXPECT_EQ(programLines(false)[0], "LD%I0.0");

    sim_->setRunning(false);
    boxes.clear();
    EXPECT_TRUE(frame->runCommand(ID_RUNG_VALIDATE));
    for (int k = 0; k < 4; ++k) ui::test::processEvents();
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(frame->rungFrame, nullptr);
    EXPECT_EQ(programLines(false)[0], "LDN%I0.0");
    EXPECT_EQ(controllerLines(), programLines(false));
}
