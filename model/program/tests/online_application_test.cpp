// The application connected to the simulated controller through dfrrlkd on a pty: its transfers,
// and the block changes, their undo and the special block with the controller kept in step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqTableList.h"
#include "model/program/vqApplication.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SimController.h"
#include "tests/support/PlcRoadSuite.h"
#include "tests/support/SlaveRoad.h"

using namespace mztest;

// The private flags of the line array.
struct vqLineArrayProbe {
    // Marks the program as validated without running a validation, so that a test can go straight
    // on to building the binary.
    static void setValidated(vqLineArray& la) { la.validatedFlag = 1; }
};

namespace {

const std::vector<std::string> kProgram = {
    "LD %I0.1", "AND %I0.2", "ST %Q0.1", "(* SECOND RUNG *)", "LD %I0.3",
    "ST %Q0.2", "%L4:",      "LD %I0.4", "ST %Q0.3",          "END",
};

// The two sides may space their text differently, so blanks are dropped before comparing. This
// also removes blanks inside comments, which is why expected lists go through unspacedAll.
std::string unspaced(const char* s)
{
    std::string out;
    for (; *s; ++s)
        if (*s != ' ') out += *s;
    return out;
}

}  // namespace

// An application with a simulated controller behind it. SetUp makes the clipboard and the
// application and then calls startWith, which leaves both sides holding kProgram with the link
// open. Tests edit through la_ and compare the program with what the controller reads out.
class OnlineApplication : public mztest::PlcRoadSuite {
protected:
    void SetUp() override
    {
        PlcRoadSuite::SetUp();
        // A failed ASSERT in the base class only leaves the base's SetUp, so the failure has to be
        // looked for here before plc_ is used.
        if (HasFatalFailure()) return;
        plc_->SetLocalApp();
        clipboard_ = std::make_unique<vqClipBoard>(&tables_, "clip.dbf");
        app_ = std::make_unique<vqApplication>(nullptr, plc_, &tables_, clipboard_.get());
        ASSERT_TRUE(app_->newApp());
        la_ = app_->GetLA();
        startWith(kProgram);
    }
    // The program built offline, sent to the controller whole, then connected.
    void startWith(const std::vector<std::string>& lines)
    {
        // A test may call this again while connected, so the link is dropped before the program is
        // rebuilt.
        ASSERT_TRUE(app_->disconnect());
        load(lines);
        vqLineArrayProbe::setValidated(*la_);
        ASSERT_TRUE(app_->createBinary());
        ASSERT_TRUE(la_->binaryUpToDate());
        ASSERT_TRUE(app_->download());
        ASSERT_TRUE(app_->connect());
        ASSERT_TRUE(plc_->IsPlcApp());
        // Both sides must agree before a test begins, or a later difference would say nothing
        // about the edit under test.
        ASSERT_EQ(onController(), controllerLinesOfProgram());
        // Loading the program consists of edits too. Undo is reset so that a test finds its own
        // change there and not the loading.
        la_->disableUndo();
    }
    void TearDown() override
    {
        // The link is closed while the simulated controller still exists. The application then
        // goes before the clipboard, whose raw pointer it was given. SetUp may have stopped early,
        // hence the test for null.
        if (app_) app_->disconnect();
        app_.reset();
        clipboard_.reset();
        plc_->SetLocalApp();
        sim_.reset();
    }

    void load(const std::vector<std::string>& lines)
    {
        la_->clearApplication();
        for (size_t k = 0; k < lines.size(); ++k) {
            vqString t(lines[k].c_str());
            // A cleared program still has one line, so the first text replaces it and the others
            // are appended. Inserting the first one as well would leave a line too many.
            if (k == 0) la_->replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la_->insert(t, la_->NumLines() + 1);
        }
        ASSERT_EQ(la_->NumLines(), int(lines.size()));
    }
    // The program's lines that the controller holds (neither blank nor comment).
    std::vector<std::string> controllerLinesOfProgram()
    {
        std::vector<std::string> out;
        for (int i = 1; i <= la_->NumLines(); ++i) {
            if (la_->Info(i) & 0x00100000) continue;
            vqString t;
            (*la_)[i].text(t, 0, 0, 0);
            out.push_back(unspaced(t));
        }
        return out;
    }
    // Comment lines are kept here, unlike in controllerLinesOfProgram, so the result can be
    // compared with the whole program.
    std::vector<std::string> programTexts()
    {
        std::vector<std::string> out;
        for (int i = 1; i <= la_->NumLines(); ++i) {
            vqString t;
            (*la_)[i].text(t, 0, 1, 0);
            out.push_back(unspaced(t));
        }
        return out;
    }
    // The program as the controller reads it out.
    std::vector<std::string> onController()
    {
        std::vector<std::string> out;
        unsigned n = 0;
        EXPECT_TRUE(plc_->NumberOfLine(n));
        // The controller numbers its lines from 0, the line array from 1.
        for (unsigned k = 0; k < n; ++k) {
            char text[256] = {};
            EXPECT_TRUE(plc_->ReadLine(text, k)) << k;
            out.push_back(unspaced(text));
        }
        return out;
    }
    void expectInStep(const std::vector<std::string>& program)
    {
        // The first check fixes what the PC holds, the second that the controller has the same
        // without comments. Either alone would miss a change that reached one side.
        EXPECT_EQ(programTexts(), program);
        EXPECT_EQ(onController(), controllerLinesOfProgram());
    }
    static std::vector<std::string> unspacedAll(const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines) out.push_back(unspaced(l.c_str()));
        return out;
    }

    CODE4St context_;
    vqTableList tables_{context_, 6};
    vqMessageBoxRecorder boxes_;
    std::unique_ptr<vqClipBoard> clipboard_;
    std::unique_ptr<vqApplication> app_;
    // Owned by app_ and valid only as long as it lives.
    vqLineArray* la_ = nullptr;
};

TEST_F(OnlineApplication, BlockChangesAndTheirUndoReachTheController)
{
    const std::vector<std::string> original = unspacedAll(kProgram);
    struct Case {
        const char* what;
        vqStatus (*change)(vqLineArray&);
        // Ranges include both ends: cutting 2 to 5 takes four of ten lines and leaves 6, deleting
        // 1 to 3 leaves 7, and pasting two leaves 12. Cutting everything leaves 1, as a program is
        // never without a line here.
        size_t linesAfter;
    };
    const Case cases[] = {
        {"cut", [](vqLineArray& l) { return l.cut(2, 5); }, 6},
        {"delete", [](vqLineArray& l) { return l.deleteLines(1, 3); }, 7},
        {"cut everything", [](vqLineArray& l) { return l.cut(1, l.NumLines()); }, 1},
        {"paste",
         [](vqLineArray& l) {
             EXPECT_TRUE(l.copy(5, 6));
             return l.paste(2, 1);
         },
         12},
    };
    // Each case ends by undoing its change, which is also what gives the next one the original ten
    // lines to work on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.change(*la_));
        EXPECT_EQ(la_->NumLines(), int(c.linesAfter));
        EXPECT_EQ(onController(), controllerLinesOfProgram());
        int line = 0;
        ASSERT_TRUE(la_->undo(line));
        expectInStep(original);
    }
}

TEST_F(OnlineApplication, PasteOfALabelThatExistsIsRefusedWhole)
{
    const std::vector<std::string> original = unspacedAll(kProgram);
    ASSERT_TRUE(la_->copy(6, 8));  // ST, the label, LD
    // The copied block holds "%L4:", which the program already defines. The ST in front of it
    // would be acceptable, yet it isn't inserted either.
    vqStatus s = la_->paste(1, 1);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 5120);
    expectInStep(original);
    EXPECT_EQ(la_->undoAction(), 2);
    int line = 0;
    ASSERT_TRUE(la_->undo(line)) << "a paste of no lines undoes to nothing";
    EXPECT_EQ(line, 1);
    expectInStep(original);
}

TEST_F(OnlineApplication, RungReplacedThroughTheSpecialBlock)
{
    la_->setSpecial(5, 6, 1);
    vqString a("LD %I0.5"), b("AND %I0.6"), c("ST %Q0.5");
    ASSERT_TRUE(la_->insertSpecial(a));
    ASSERT_TRUE(la_->insertSpecial(b));
    ASSERT_TRUE(la_->insertSpecial(c));
    // Staged lines are not on the controller yet.
    EXPECT_EQ(onController(), unspacedAll({"LD %I0.1", "AND %I0.2", "ST %Q0.1", "LD %I0.3", "ST %Q0.2",
                                           "%L4:", "LD %I0.4", "ST %Q0.3", "END"}));
    ASSERT_TRUE(la_->insertSpecialLines());
    expectInStep(unspacedAll({"LD %I0.1", "AND %I0.2", "ST %Q0.1", "(* SECOND RUNG *)", "LD %I0.5", "AND %I0.6",
                              "ST %Q0.5", "%L4:", "LD %I0.4", "ST %Q0.3", "END"}));
    EXPECT_EQ(la_->SpecialStart(), -1);

    // Withdrawn: the controller never sees the new lines.
    const std::vector<std::string> now = programTexts();
    la_->setSpecial(1, 3, 1);
    ASSERT_TRUE(la_->insertSpecial(a));
    la_->cancelInsertSpecial();
    expectInStep(now);
}

TEST_F(OnlineApplication, RungRefusedWhileTheControllerRunsPutsTheOldLinesBack)
{
    const std::vector<std::string> original = unspacedAll(kProgram);
    // Cleared first, so that the check after the refusal can tell whether the failed commit marked
    // the program as changed.
    la_->modified(0);
    sim_->setRunning(true);
    la_->setSpecial(1, 3, 1);
    vqString a("LD %I0.7"), b("ST %Q0.7");
    ASSERT_TRUE(la_->insertSpecial(a));
    ASSERT_TRUE(la_->insertSpecial(b));
    // Counted after staging and just before the commit, so a difference could only come from the
    // commit.
    const int deletes = sim_->seenSub(4), inserts = sim_->seenSub(2);
    vqStatus s = la_->insertSpecialLines();
    EXPECT_EQ(s.code(), 5164);
    EXPECT_EQ(la_->SpecialStart(), -1) << "the block is closed";
    EXPECT_EQ(la_->undoAction(), 0);
    EXPECT_FALSE(la_->modified());
    sim_->setRunning(false);
    expectInStep(original);
    EXPECT_EQ(sim_->seenSub(4), deletes);
    EXPECT_EQ(sim_->seenSub(2), inserts);
}

TEST_F(OnlineApplication, UploadAndDisconnect)
{
    ASSERT_TRUE(app_->disconnect());
    EXPECT_FALSE(app_->isConnected());
    EXPECT_FALSE(plc_->IsPlcApp());
    EXPECT_FALSE(la_->connected());
    ASSERT_TRUE(app_->upload());
    // The controller's bytes are copied into an Image so that both sides of the comparison have
    // the same type.
    EXPECT_EQ(plcimage::Image(plcimage::localImage()), [&] {
        plcimage::Image i{};
        const Bytes b = sim_->image();
        std::copy(b.begin(), b.end(), i.begin());
        return i;
    }());
}

TEST_F(OnlineApplication, RungRefusedByTheControllerLeavesBothAlike)
{
    // The controller refuses the commit's first program request: the old lines still to be
    // deleted, or (a new rung) the first line sent. The program keeps what the controller
    // keeps, and the block is closed.
    const std::vector<std::string> original = unspacedAll(kProgram);
    // The range 5 to 4 ends before it starts: it covers no old lines, so the block is a new rung
    // and the commit has nothing to delete.
    for (const auto& range : {std::pair{5, 6}, std::pair{5, 4}}) {
        SCOPED_TRACE(std::to_string(range.first) + ".." + std::to_string(range.second));
        // Each round starts from a freshly loaded program and a new connection, so the first
        // refusal can't influence the second.
        startWith(kProgram);
        la_->setSpecial(range.first, range.second, 1);
        vqString a("LD %I0.5"), b("ST %Q0.5");
        ASSERT_TRUE(la_->insertSpecial(a));
        ASSERT_TRUE(la_->insertSpecial(b));
        SimController::Misbehaviour refuse;
        refuse.reason = 8;
        refuse.code = 0x90;
        // Armed after the staging, which sends no program lines, so that the refusal meets the
        // commit.
        sim_->misbehave(refuse);
        vqStatus s = la_->insertSpecialLines();
        EXPECT_FALSE(s);
        EXPECT_EQ(la_->SpecialStart(), -1);
        EXPECT_EQ(la_->undoAction(), 0);
        expectInStep(original);
    }
}
