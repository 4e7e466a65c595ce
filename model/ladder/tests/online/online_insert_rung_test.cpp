// A rung stored from its grid while the program is connected to the simulated controller: the
// controller gets the new lines, and every refusal leaves program and controller as they were.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqTableList.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "tests/support/PlcRoadSuite.h"

using namespace mztest;

// The private flags of the line array.
struct vqLineArrayProbe {
    // Writes the flag straight into the array, so the fixture can mark its program validated
    // without running a validation.
    static void setValidated(vqLineArray& la) { la.validatedFlag = 1; }
};

namespace {

using V = std::vector<std::string>;

const V kProgram = {"LD %I0.1", "AND %I0.2", "ST %Q0.1", "(* SECOND *)", "LD %I0.3", "ST %Q0.2", "END"};

// Removes spaces and nothing else, so "LD   %I0.1" and "LD %I0.1" both compare as "LD%I0.1"
// whatever padding each side's text uses.
std::string unspaced(const char* s)
{
    std::string out;
    for (; *s; ++s)
        if (*s != ' ') out += *s;
    return out;
}

V unspacedAll(const V& lines)
{
    V out;
    for (const std::string& l : lines) out.push_back(unspaced(l.c_str()));
    return out;
}

// A contact on the rail and a coil: LD contact, ST coil.
vqLadderGrid contactAndCoil(const char* contact, const char* coil)
{
    vqLadderGrid g;
    g.setCell(0, 0, vqGraphic::kOpenContact, 0);
    g.cell(0, 0)->label = contact;
    // Links fill columns 1 to 9, joining the contact in column 0 to the coil in column 10; a gap
    // would leave the coil unconnected.
    for (int x = 1; x <= 9; ++x) g.setCell(x, 0, vqGraphic::kHLink, 0);
    g.setCell(10, 0, vqGraphic::kCoil, 0);
    g.cell(10, 0)->label = coil;
    return g;
}

// Each test starts connected, with program and controller in agreement. Member order matters:
// tables_ is built from context_, and app_ holds a raw pointer to the clipboard, so it is declared
// after it.
class OnlineInsertRung : public PlcRoadSuite {
protected:
    void SetUp() override
    {
        PlcRoadSuite::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be tested
        // here before plc_ is used.
        if (HasFatalFailure()) return;
        clipboard_ = std::make_unique<vqClipBoard>(&tables_, "clip.dbf");
        app_ = std::make_unique<vqApplication>(nullptr, plc_, &tables_, clipboard_.get());
        ASSERT_TRUE(app_->newApp());
        la_ = app_->GetLA();
        la_->clearApplication();
        for (size_t k = 0; k < kProgram.size(); ++k) {
            vqString t(kProgram[k].c_str());
            if (k == 0) la_->replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la_->insert(t, la_->NumLines() + 1);
        }
        vqLineArrayProbe::setValidated(*la_);
        ASSERT_TRUE(app_->createBinary());
        ASSERT_TRUE(app_->download());
        ASSERT_TRUE(app_->connect());
        // Establishes the starting agreement, so a later difference comes from the edit under
        // test.
        ASSERT_EQ(onController(), controllerLines());
        la_->disableUndo();
        // Cleared after loading, because expectUnchanged reads this flag to tell whether a refused
        // edit left a mark.
        la_->modified(0);
    }
    void TearDown() override
    {
        // The guard covers a SetUp that stopped before app_ was made. The application goes before
        // the clipboard it points to and before the base class's teardown.
        if (app_) app_->disconnect();
        app_.reset();
        clipboard_.reset();
        PlcRoadSuite::TearDown();
    }
    V programTexts()
    {
        V out;
        for (int i = 1; i <= la_->NumLines(); ++i) {
            vqString t;
            (*la_)[i].text(t, 0, 1, 0);
            out.push_back(unspaced(t));
        }
        return out;
    }
    V controllerLines()
    {
        V out;
        for (int i = 1; i <= la_->NumLines(); ++i) {
            // Lines with this bit, comments among them, are not in the controller's listing: the
            // seven lines of kProgram give six here.
            if (la_->Info(i) & 0x00100000) continue;
            vqString t;
            (*la_)[i].text(t, 0, 0, 0);
            out.push_back(unspaced(t));
        }
        return out;
    }
    V onController()
    {
        V out;
        unsigned n = 0;
        EXPECT_TRUE(plc_->NumberOfLine(n));
        // Controller lines count from 0, program lines from 1.
        for (unsigned k = 0; k < n; ++k) {
            // Zeroed on each pass, so a read that writes nothing adds an empty string and not the
            // previous line's text.
            char text[256] = {};
            EXPECT_TRUE(plc_->ReadLine(text, k)) << k;
            out.push_back(unspaced(text));
        }
        return out;
    }
    void expectUnchanged()
    {
        EXPECT_EQ(programTexts(), unspacedAll(kProgram));
        EXPECT_EQ(onController(), controllerLines());
        EXPECT_EQ(la_->SpecialStart(), -1) << "the block is closed";
        EXPECT_FALSE(la_->modified());
    }

    CODE4St context_;
    vqTableList tables_{context_, 6};
    vqMessageBoxRecorder boxes_;
    std::unique_ptr<vqClipBoard> clipboard_;
    std::unique_ptr<vqApplication> app_;
    vqLineArray* la_ = nullptr;
};

TEST_F(OnlineInsertRung, TheNewLinesReachTheController)
{
    vqLadderGrid g = contactAndCoil("%I0.5", "%Q0.5");
    g.comment[0] = "NEW";
    ASSERT_TRUE(la_->getRB()->insertRung(g, 1));
    EXPECT_EQ(programTexts(),
              unspacedAll({"LD %I0.1", "AND %I0.2", "ST %Q0.1", "(* NEW *)", "LD %I0.5", "ST %Q0.5", "END"}));
    EXPECT_EQ(onController(), controllerLines());
    EXPECT_EQ(la_->SpecialStart(), -1);
}

TEST_F(OnlineInsertRung, WhileTheControllerRunsNothingIsTouched)
{
    sim_->setRunning(true);
    // One entry is logged beforehand, so a count of 1 afterwards shows that the refused call
    // neither cleared the log nor added to it.
    la_->setLog("old entry");
    vqLadderGrid g = contactAndCoil("%I0.5", "%Q0.5");
    vqStatus s = la_->getRB()->insertRung(g, 1);
    EXPECT_EQ(s.code(), 5164);
    EXPECT_EQ(la_->loggedCount(), 1);
    sim_->setRunning(false);
    expectUnchanged();
}

TEST_F(OnlineInsertRung, ACommitRefusedBecauseTheControllerNowRunsPutsTheOldLinesBack)
{
    // The first state read (before anything is changed) is refused, so the edit goes ahead;
    // the commit's reads the controller running.
    sim_->setRunning(true);
    SimController::Misbehaviour refuse;
    refuse.reason = 8;
    refuse.code = 0x4F;
    sim_->misbehave(refuse);
    // Connecting and downloading may already have sent such requests, so the checks compare with
    // these counts and not with zero.
    const int states = sim_->seen(0x4F), deletes = sim_->seenSub(4), inserts = sim_->seenSub(2);
    la_->LAlogClear();
    vqLadderGrid g = contactAndCoil("%I0.5", "%Q0.5");
    vqStatus s = la_->getRB()->insertRung(g, 1);
    EXPECT_EQ(s.code(), 5164);
    EXPECT_EQ(sim_->seen(0x4F), states + 2) << "refused at the commit, not before";
    EXPECT_EQ(la_->loggedCount(), 0) << "the commit's refusal is returned, not logged";
    EXPECT_EQ(la_->undoAction(), 0);
    sim_->setRunning(false);
    expectUnchanged();
    // Equal counts show that the refusal came before any delete or insert request reached the
    // controller, so only the program had to be put back.
    EXPECT_EQ(sim_->seenSub(4), deletes);
    EXPECT_EQ(sim_->seenSub(2), inserts);
}

TEST_F(OnlineInsertRung, AnUnresolvedSymbolCancelsTheEditWhileConnected)
{
    // Only the contact's name is unresolved; the coil has a plain address, so the refusal comes
    // from the symbol.
    vqLadderGrid g = contactAndCoil("NOSUCH", "%Q0.5");
    vqStatus s = la_->getRB()->insertRung(g, 1);
    EXPECT_EQ(s.code(), 5042);
    expectUnchanged();
}

}  // namespace
