// The configuration dialogs and window against the simulated controller through the network
// library, dfrrlkd on a pty and the link: what OK and Validate commit reaches the controller,
// and a running controller refuses it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/config/CConfigWindow.h"
#include "workbench/config/CConstantsDlg.h"
#include "workbench/config/CCounterDlg.h"
#include "workbench/config/CSessionConfigAccess.h"
#include "workbench/config/CTimerDlg.h"
#include "workbench/shell/tests/PackageFixture.h"
#include "workbench/shell/tests/online/PackageOnlineSuite.h"
#include "workbench/shell/ShellIds.h"

// Qt after the program model: its "slots" keyword would stand for a member name there.
#include "platform/ui/Controls.h"
#include "platform/ui/tests/QtApp.h"

using namespace mztest;

namespace {

// Makes configuration edits as a user would and checks what a simulated controller ends up
// holding. The tests start from an application built from this three-line program and connect
// through the base suite. A queued callback plays the user inside a modal dialog, so it has to be
// queued before the call that opens the dialog. Success is judged from outside: the controller's
// image before and after, and the value read back in a fresh transaction. In the last test the
// change is made in the window before connecting, and validate() carries it over.
const std::vector<std::string> kProgram = {"LD%I0.1", "ST%Q0.1", "END"};

class ConfigOnline : public PackageOnlineSuite {
protected:
    ConfigOnline() : PackageOnlineSuite("config_online_") {}

    void SetUp() override
    {
        config::registerModule();
        // A fatal failure inside the base SetUp only returns from that function. The wrapper stops
        // this one too, so the lines below don't use a session that was never set up.
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        newBuiltApplication(kProgram);
        access = std::make_unique<CSessionConfigAccess>(*session);
    }
    void TearDown() override
    {
        // The window goes first, then any transaction it left, then the link. DestroyWindow asks
        // no question, so a failed test can't leave a message box waiting here.
        if (auto* f = dynamic_cast<CConfig_Frm*>(frame ? frame->configFrame : nullptr)) f->DestroyWindow();
        ui::test::processEvents();
        if (session && session->currentApplication()) objects().cancelConfigTransaction();
        if (session && session->connectedIndex != -1) session->disconnect();
        // The access object was built on *session, so it is released before the base class takes
        // the package down.
        access.reset();
        PackageOnlineSuite::TearDown();
    }
    void connect()
    {
        ASSERT_NO_FATAL_FAILURE(connectOverwriting());
        ASSERT_TRUE(session->plc().IsPlcApp());
    }
    vqPLCObjectList& objects() const { return *session->currentApplication()->GetObjList(); }
    // What the controller holds: its configuration read again over the link.
    unsigned controllerValue(const std::string& name)
    {
        // The read has a transaction of its own, so none may be open when this is called.
        // Cancelling ends it without writing anything.
        EXPECT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString(name.c_str()), ref, 2, 0)) << name;
        const unsigned v = ref.getValueAsUInt();
        EXPECT_TRUE(objects().cancelConfigTransaction());
        return v;
    }
    CConfigDialogRequest request(CConfigViewModel::Kind kind, int instance)
    {
        CConfigDialogRequest r;
        r.kind = kind;
        r.instance = instance;
        r.application = session->currentApplication();
        // The request gets a plain pointer. The fixture keeps ownership, and access must outlive
        // the dialog.
        r.access = access.get();
        return r;
    }
    static void retype(CDialog& d, int id, const std::string& text)
    {
        d.edit(id)->SetWindowText("");
        d.edit(id)->userType(text);
    }

    std::unique_ptr<CSessionConfigAccess> access;
    ui::test::ModalDialogHook dialogs;
};

TEST_F(ConfigOnline, EachDialogsOkReachesTheController)
{
    connect();
    struct Case {
        CConfigViewModel::Kind kind;
        int instance;
        const char* name;
        std::function<void(CDialog&)> change;
        unsigned expected;
    };
    const Case cases[] = {
        {CConfigViewModel::Timers, 5, "%TM5.SP", [](CDialog& d) { retype(d, IDC_TIMER_PRESET, "1234"); }, 1234},
        {CConfigViewModel::Counters, 3, "%C3.SP", [](CDialog& d) { retype(d, IDC_COUNTER_PRESET, "77"); }, 77},
        {CConfigViewModel::Registers, 1, "%R1.TYP", [](CDialog& d) { d.button(IDC_REGISTER_LIFO)->click(); }, 1},
        {CConfigViewModel::Constants, 9, "%KW9", [](CDialog& d) { d.edit(IDC_CONSTANT_VALUE)->SetWindowText("-2"); },
         0xFFFE},
    };
    for (const Case& c : cases) {
        // Taken anew for each case. The previous case has already changed the image, so a single
        // early snapshot would let a case that wrote nothing pass.
        const auto before = sim_->image();
        // Capturing c by reference is sound because the callback runs inside openConfigDialog
        // below, while c is still in scope.
        dialogs.queue([&c](CDialog& d) {
            c.change(d);
            d.button(IDOK)->click();
            EXPECT_TRUE(d.isEnded()) << c.name;
        });
        EXPECT_TRUE(openConfigDialog(request(c.kind, c.instance))) << c.name;
        EXPECT_NE(sim_->image(), before) << c.name;
        // Only the low 16 bits are compared. The text "-2" is the word 0xFFFE, and the mask drops
        // whatever a wider value may carry above it.
        EXPECT_EQ(controllerValue(c.name) & 0xFFFFu, c.expected) << c.name;
    }
    EXPECT_TRUE(askedIds().empty()) << ::testing::PrintToString(askedIds());
}

TEST_F(ConfigOnline, RunningControllerRefusesOkUntilItStops)
{
    connect();
    sim_->setRunning(true);
    const auto before = sim_->image();
    // Both attempts happen within one run of the dialog: the refused OK must leave it open with
    // its typed value, or the second OK would have nothing to commit.
    dialogs.queue([this, &before](CDialog& d) {
        retype(d, IDC_COUNTER_PRESET, "55");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_EQ(askedIds(), std::vector<long>{3010});
        EXPECT_EQ(sim_->image(), before);
        // The change is still pending: a second OK after the stop commits it.
        sim_->setRunning(false);
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    // True here comes from the second OK, since the first neither ended the dialog nor touched the
    // image.
    EXPECT_TRUE(openConfigDialog(request(CConfigViewModel::Counters, 2)));
    EXPECT_EQ(controllerValue("%C2.SP"), 55u);
}

TEST_F(ConfigOnline, ValidateCommitsTheWindowsChangeIntoTheController)
{
    ASSERT_TRUE(frame->runCommand(ID_CONFIG_EDITOR));
    ASSERT_TRUE(frame->runCommand(ID_CONFIG_TIMERS));
    auto* f = dynamic_cast<CConfig_Frm*>(frame->configFrame);
    ASSERT_NE(f, nullptr);
    CConfig_View* v = f->configView();
    // The bar starts on row 0, so five steps down reach row 5, which is %TM5.
    for (int i = 0; i < 5; ++i) v->SendMessage(WM_KEYDOWN, VK_DOWN);
    dialogs.queue([](CDialog& d) {
        retype(d, IDC_TIMER_PRESET, "4321");
        // Next stores the preset of timer 5 before moving on, so the Cancel that follows gives up
        // only the timer shown after it.
        d.button(IDC_TIMER_NEXT)->click();
        d.button(IDCANCEL)->click();
    });
    v->SendMessage(WM_KEYDOWN, VK_RETURN);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    ASSERT_TRUE(v->model()->changed());

    // Connected while the window holds its change: Validate checks the controller first.
    connect();
    sim_->setRunning(true);
    v->validate();
    // Only 3010 appears: the running controller is noticed before the 2414 question is put, and
    // the window stays open with its change.
    EXPECT_EQ(askedIds(), std::vector<long>{3010});
    ASSERT_NE(frame->configFrame, nullptr);

    // Empties the record of the first attempt, so that the exact comparison below sees only the
    // second one.
    boxes.clear();
    sim_->setRunning(false);
    boxes.queueAnswer(IDOK);  // 2414
    v->validate();
    ui::test::processEvents();
    EXPECT_EQ(askedIds(), std::vector<long>{2414});
    EXPECT_EQ(frame->configFrame, nullptr);
    EXPECT_EQ(controllerValue("%TM5.SP"), 4321u);
}

}  // namespace
