// The data editor against the simulated controller through the network library, dfrrlkd on
// a pty and the link: live values every 100 ms, forcing held by the controller, unforce all,
// one value and the retained values written, the retained read with live values off, rows
// removed while animating, and the access-level gate before anything is written.

#include "workbench/dataeditor/tests/DataEditorPackage.h"
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/shell/CAnimation.h"

using namespace mztest;

namespace {

// Drives the open data editor through the main frame's commands and checks both ends: the page's
// rows and the simulated controller's objects and forcing tables. Tests call connectAndOpen first,
// since view() and page() need an open editor frame, then add rows and run commands. Values read
// from the controller arrive with the view's timer and are awaited with waitFor, while writes and
// forcings are checked as soon as the command returns. Message boxes and modal dialogs run inside
// the command, so their answers are queued before it.
const std::vector<std::string> kProgram = {"LD%I0.1", "ST%Q0.1", "END"};

// %MW objects: segment 104, type 7, the word's number; field 0.
uint16_t word(const SimController& c, uint16_t n) { return c.object(104, 7, n, 0); }

// Fixture for one connected frame per test; the base class supplies frame, session, sim_ and the
// message box hook, and this class adds the editor and a hook for its modal dialogs.
class DataEditorOnline : public PackageOnlineSuite {
protected:
    DataEditorOnline() : PackageOnlineSuite("dataeditor_online_") {}

    static void SetUpTestSuite()
    {
        dataeditor::registerModule();
        PackageOnlineSuite::SetUpTestSuite();
    }
    void prepareController(SimController& sim) override { sim.setTwelveChannels(); }
    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that function; the macro stops here
        // too, before frame is dereferenced.
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        frame->widget()->resize(900, 600);
    }
    void TearDown() override
    {
        if (frame && frame->dataFrame) {
            // A changed page asks a question when it closes. Clearing the flag first lets WM_CLOSE
            // go through without an answer, and the editor is gone before the base class takes
            // down the rest.
            if (CData_View* v = view()) v->page().modified = false;
            frame->dataFrame->SendMessage(WM_CLOSE);
        }
        PackageOnlineSuite::TearDown();
    }

    void connectAndOpen()
    {
        ASSERT_NO_FATAL_FAILURE(newBuiltApplication(kProgram));
        ASSERT_NO_FATAL_FAILURE(connectOverwriting());
        ASSERT_NE(openDataEditor(frame), nullptr);
    }
    CData_View* view() const
    {
        // Null while no editor is open or when the active view has another type. TearDown tests
        // for this; page() does not, so it may be called only with the editor open.
        return frame->dataFrame ? dynamic_cast<CData_View*>(frame->dataFrame->GetActiveView()) : nullptr;
    }
    CDataPage& page() { return view()->page(); }
    void addRows(const std::vector<const char*>& names)
    {
        // Rows start with no symbol, a retained value of 0 and format 0, which is decimal. Tests
        // find them again by name through rowOf, so they do not depend on where each one is
        // placed.
        for (const char* n : names) ASSERT_TRUE(page().addObject(n, "", true, 0, 0)) << n;
    }
    int rowOf(const char* name) { return page().find(name); }
    // Sets the current and the clicked row together, so both name the same row for the command
    // that follows. The object must already be in the page.
    void select(const char* name) { page().current = page().clicked = rowOf(name); }
    ui::test::ModalDialogHook dialogs;
};

TEST_F(DataEditorOnline, LiveValuesFollowTheController)
{
    connectAndOpen();
    addRows({"%MW10", "%Q0.1"});
    sim_->setObject(104, 7, 10, 0, 1234);
    ASSERT_TRUE(frame->runCommand(ID_DATA_ANIMATION));
    CData_View* v = view();
    EXPECT_TRUE(v->animating());
    EXPECT_EQ(v->TimerInterval(DATA_VIEW_TIMER), 100);
    EXPECT_EQ(v->GetDocument()->GetTitle(), messageText(1778));
    CDataRow& w = page().row(rowOf("%MW10"));
    // hasCurrent is tested along with the value because a row has no current value until a first
    // reading arrives.
    ASSERT_TRUE(waitFor([&] { return w.hasCurrent && w.current == 1234; }));
    EXPECT_NE(page().rowText(rowOf("%MW10")).find("  1234"), std::string::npos);

    // A change on the controller's side shows at a later tick.
    sim_->setObject(104, 7, 10, 0, 4321);
    EXPECT_TRUE(waitFor([&] { return w.current == 4321; }));
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());

    // While they run, reading the retained values copies the live ones at once.
    ASSERT_TRUE(frame->runCommand(ID_DATA_READ_RETAINED));
    // With live values on there is no separate read to wait for: the 4321 already shown becomes
    // the retained value before the command returns.
    EXPECT_FALSE(v->retainedReadPending());
    EXPECT_EQ(w.retained, 4321u);

    // The same command switches live values off. Timer, table and title are checked without
    // waiting, so all three must be back to rest when it returns.
    ASSERT_TRUE(frame->runCommand(ID_DATA_ANIMATION));
    EXPECT_FALSE(v->animating());
    EXPECT_EQ(v->timerId(), 0u);
    EXPECT_EQ(v->liveTable()->itemCount(), 0);
    EXPECT_EQ(v->GetDocument()->GetTitle(), messageText(1777));
}

TEST_F(DataEditorOnline, ForcedOutputShowsFUntilUnforceAll)
{
    connectAndOpen();
    addRows({"%Q0.1", "%MW3"});
    ASSERT_TRUE(frame->runCommand(ID_DATA_ANIMATION));
    select("%Q0.1");
    ASSERT_TRUE(frame->runCommand(ID_DATA_FORCE_1));
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());
    // The controller holds the force: output 1 of module 0 is channel 4 + 1 of its table.
    EXPECT_EQ(sim_->forcingTable(0)[8] & 0x20, 0x20);
    CDataRow& q = page().row(rowOf("%Q0.1"));
    ASSERT_TRUE(waitFor([&] { return q.forced && q.hasCurrent && q.current == 1; }));
    // The name fills columns 0 to 11, column 12 holds the F or a space, and the value starts at
    // column 14.
    EXPECT_EQ(page().rowText(rowOf("%Q0.1")).substr(12, 4), "F 1 ");

    // Forcing needs a discrete input or output.
    select("%MW3");
    // runCommand is true because the command ran; the refusal shows only as message 1767.
    ASSERT_TRUE(frame->runCommand(ID_DATA_FORCE_1));
    EXPECT_EQ(askedIds(), std::vector<long>{1767});

    ASSERT_TRUE(frame->runCommand(ID_DATA_UNFORCE_ALL));
    EXPECT_EQ(sim_->forcingTable(0)[8], 0);
    // Both modules get the clearing write, although only module 0 held a force.
    EXPECT_EQ(sim_->forcingWrites(0).back(), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(sim_->forcingWrites(1).back(), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_TRUE(waitFor([&] { return !q.forced; }));
    // Only the F goes; the value column still reads 1.
    EXPECT_EQ(page().rowText(rowOf("%Q0.1")).substr(12, 4), "  1 ");
}

TEST_F(DataEditorOnline, OneValueAndTheRetainedValuesArriveOnTheController)
{
    connectAndOpen();
    addRows({"%MW10", "%KW2", "%MW11"});
    select("%MW10");
    // Queued before the command, because the modal dialog opens and closes within runCommand.
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_WRITE_VALUE)->SetWindowText("777");
        d.button(IDOK)->click();
    });
    ASSERT_TRUE(frame->runCommand(ID_DATA_WRITE_VALUE));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, int(IDD_WRITE_VALUE));
    EXPECT_EQ(word(*sim_, 10), 777);
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());

    // setRetained changes the page alone. The controller's %MW10 still holds 777, so reading 55
    // afterwards proves that the retained write took place. 0xBEEF has its top bit set and must
    // arrive with all 16 bits intact.
    page().row(rowOf("%MW10")).setRetained(55);
    page().row(rowOf("%MW11")).setRetained(0xBEEF);
    page().row(rowOf("%KW2")).setRetained(9);
    ASSERT_TRUE(frame->runCommand(ID_DATA_WRITE_RETAINED));
    EXPECT_EQ(word(*sim_, 10), 55);
    EXPECT_EQ(word(*sim_, 11), 0xBEEF);
    // The constant word is not written: the list of what was not names it.
    ASSERT_EQ(boxes.asked().size(), 1u);
    // One box carries both message numbers, which is why one box gives two entries.
    EXPECT_EQ(askedIds(), (std::vector<long>{1779, 6}));
    EXPECT_NE(boxes.asked()[0].text.find("%KW2"), std::string::npos);
}

TEST_F(DataEditorOnline, RetainedReadCompletesWithLiveValuesOff)
{
    connectAndOpen();
    addRows({"%MW20", "%MW21"});
    sim_->setObject(104, 7, 20, 0, 20);
    sim_->setObject(104, 7, 21, 0, 2121);
    CData_View* v = view();
    // With live values on, the retained read would finish at once and the pending state below
    // would not be reached.
    ASSERT_FALSE(v->animating());
    ASSERT_TRUE(frame->runCommand(ID_DATA_READ_RETAINED));
    EXPECT_TRUE(v->retainedReadPending());
    ASSERT_TRUE(waitFor([&] { return !v->retainedReadPending(); }));
    EXPECT_EQ(page().row(rowOf("%MW20")).retained, 20u);
    EXPECT_EQ(page().row(rowOf("%MW21")).retained, 2121u);
    // Its timer and its table go with it; live values stay off.
    EXPECT_TRUE(waitFor([&] { return v->timerId() == 0; }, 1000));
    EXPECT_EQ(v->liveTable()->itemCount(), 0);
    EXPECT_FALSE(v->animating());
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());
}

TEST_F(DataEditorOnline, RowsRemovedWhileAnimatingLeaveNoReference)
{
    connectAndOpen();
    addRows({"%MW1", "%MW2", "%MW3"});
    ASSERT_TRUE(frame->runCommand(ID_DATA_ANIMATION));
    CData_View* v = view();
    select("%MW2");
    ASSERT_TRUE(frame->runCommand(ID_DATA_DELETE));
    EXPECT_EQ(v->liveTable()->findItem("%MW2"), nullptr);
    EXPECT_EQ(v->liveTable()->itemCount(), 2);

    // Edited to another object: the old name leaves, the new one is read.
    select("%MW1");
    dialogs.queue([](CDialog& d) {
        d.edit(IDC_DATA_NAME)->SetWindowText("%MW7");
        d.button(IDOK)->click();
    });
    // Enter on the view opens the edit dialog for the selected row, and SendMessage returns only
    // after the queued callback has closed it.
    v->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(v->liveTable()->findItem("%MW1"), nullptr);
    ASSERT_NE(v->liveTable()->findItem("%MW7"), nullptr);
    sim_->setObject(104, 7, 7, 0, 77);
    CDataRow& seven = page().row(rowOf("%MW7"));
    EXPECT_TRUE(waitFor([&] { return seven.hasCurrent && seven.current == 77; }));

    // The last rows deleted: live values stop and nothing stays in the table.
    while (page().count() > 0) ASSERT_TRUE(frame->runCommand(ID_DATA_DELETE));
    // No animation command was sent: deleting the last row is what ends the live values. The timer
    // may take a little longer to go, so it is awaited below.
    EXPECT_FALSE(v->animating());
    EXPECT_EQ(v->liveTable()->itemCount(), 0);
    EXPECT_TRUE(page().modified);
    EXPECT_TRUE(waitFor([&] { return v->timerId() == 0; }, 1000));
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());
}

TEST_F(DataEditorOnline, NothingIsWrittenAtOperatorLevel)
{
    connectAndOpen();
    addRows({"%MW10", "%Q0.1"});
    // The controller's application gets a password that the session does not hold.
    Bytes image = sim_->image();
    plcimage::Image sealed{};
    std::copy(image.begin(), image.end(), sealed.begin());
    // The password field is 8 bytes, here three letters and five zeros, so memcpy replaces all of
    // it where a string copy would stop at the first zero. Sealing follows, once the content is
    // final.
    std::memcpy(&sealed[plcimage::ident::kPassword], "ABC\0\0\0\0\0", 8);
    plcimage::seal(sealed);
    sim_->setImage(Bytes(sealed.begin(), sealed.end()));
    session->setPassword("");
    // Earlier forcing writes are counted first, so the check at the end sees only what the five
    // commands add.
    const int forcings = int(sim_->forcingWrites(0).size());
    // The controller holds 1 and the row's retained value is 2, so a write that slipped through
    // would show as 2.
    sim_->setObject(104, 7, 10, 0, 1);
    page().row(rowOf("%MW10")).setRetained(2);

    select("%Q0.1");
    for (UINT id :
         {ID_DATA_FORCE_1, ID_DATA_UNFORCE, ID_DATA_UNFORCE_ALL, ID_DATA_WRITE_RETAINED, ID_DATA_WRITE_VALUE}) {
        SCOPED_TRACE(id);
        boxes.clear();
        boxes.queueAnswer(IDCANCEL);  // stay at operator level
        ASSERT_TRUE(frame->runCommand(id));
        EXPECT_EQ(askedIds(), std::vector<long>{5210});
    }
    // The access question comes before the value dialog, so a cancelled one leaves the dialog
    // unopened.
    EXPECT_TRUE(dialogs.runs().empty());
    EXPECT_EQ(int(sim_->forcingWrites(0).size()), forcings);
    EXPECT_EQ(word(*sim_, 10), 1);
}

// With MZ_SCREENSHOT_DIR set, writes the picture of the animated editor with a forced output.
TEST_F(DataEditorOnline, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    connectAndOpen();
    page().current = 0;
    addRows({"%TM0", "%Q0.1", "%I0.2", "%MW10", "%MW11"});
    // Format 1 shows hexadecimal and format 2 binary, so the picture has both beside the decimal
    // rows.
    page().row(rowOf("%MW10")).format = 1;
    page().row(rowOf("%MW11")).format = 2;
    page().row(rowOf("%MW10")).setRetained(0x00FF);
    sim_->setObject(104, 7, 10, 0, 0x1234);
    sim_->setObject(104, 7, 11, 0, 5);
    ASSERT_TRUE(frame->runCommand(ID_DATA_ANIMATION));
    select("%Q0.1");
    ASSERT_TRUE(frame->runCommand(ID_DATA_FORCE_1));
    CDataRow& q = page().row(rowOf("%Q0.1"));
    ASSERT_TRUE(waitFor([&] { return q.forced; }));
    frame->dataFrame->MDIActivate();
    frame->dataFrame->widget()->resize(760, 320);
    // The condition is never true, so this just lets events and timer ticks run for the whole
    // interval before the picture is taken.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(saveDataPicture(frame->widget(), ui::toCp936(frame->widget()->windowTitle()),
                                std::string(dir) + "/data-editor-animated.png"));
}

}  // namespace
