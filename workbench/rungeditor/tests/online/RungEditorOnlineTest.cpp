// The rung editor connected to the simulated controller through the real road (the network
// library, dfrrlkd on a pty, the link): a rung stored while the controller runs is refused and
// stays in the editor; once the controller stops, the same rung reaches its program.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/rungeditor/CRungView.h"

using namespace mztest;

namespace {

const std::vector<std::string> kProgram = {"LD %I0.0", "ST %Q0.0", "LD %I0.2", "ST %Q0.1", "END"};

class RungEditorOnline : public PackageOnlineSuite {
protected:
    RungEditorOnline() : PackageOnlineSuite("rungeditor_online_") {}

    void SetUp() override
    {
        ladderview::registerModule();
        rungeditor::registerModule();
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        frame->widget()->resize(1000, 760);
    }
    void TearDown() override
    {
        boxes.clear();
        for (int k = 0; k < 4; ++k) boxes.queueAnswer(IDYES);
        if (session) session->closeEditorWindows();
        ui::test::processEvents();
        PackageOnlineSuite::TearDown();
    }
    void connect()
    {
        ASSERT_NO_FATAL_FAILURE(newBuiltApplication(kProgram));
        ASSERT_NO_FATAL_FAILURE(connectOverwriting());
        ASSERT_TRUE(session->currentApplication()->GetLA()->connected());
    }
    CRung_View* rungView() const
    {
        CMDIChildWnd* f = frame->rungFrame;
        return f ? dynamic_cast<CRung_View*>(f->GetActiveView()) : nullptr;
    }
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
    const std::vector<std::string> before = controllerProgram();

    sim_->setRunning(true);
    EXPECT_TRUE(frame->runCommand(ID_RUNG_VALIDATE));
    ui::test::processEvents();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{3010});
    ASSERT_EQ(rungView(), view);
    EXPECT_TRUE(ed.modified);
    EXPECT_EQ(ed.grid->cell(0, 0)->code, 3u);
    EXPECT_EQ(controllerProgram(), before);
    EXPECT_EQ(programLines(false)[0], "LD%I0.0");

    sim_->setRunning(false);
    boxes.clear();
    EXPECT_TRUE(frame->runCommand(ID_RUNG_VALIDATE));
    for (int k = 0; k < 4; ++k) ui::test::processEvents();
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(frame->rungFrame, nullptr);
    EXPECT_EQ(programLines(false)[0], "LDN%I0.0");
    EXPECT_EQ(controllerProgram(), programLines(false));
}
