// The operations panel, the clock and the EEPROM backup against the simulated controller
// through the network library, dfrrlkd on a pty and the link.
#include <array>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/vqStatus.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"
#include "workbench/plcdialogs/CPlcDialogs.h"
#include "workbench/plcdialogs/CPlcOperationsDlg.h"
#include "workbench/plcdialogs/PlcDialogsModule.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/PackageFixture.h"
#include "workbench/shell/tests/WindowPicture.h"
#include "workbench/shell/tests/online/PackageOnlineSuite.h"

// Qt after the program model: its "slots" keyword would stand for a member name there.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

using namespace mztest;

namespace {

using Clock = std::chrono::steady_clock;

// Module 0's forcing table: 16 channels, the outputs from channel 9; forced channels m.
std::array<uint8_t, 16> forcing(std::initializer_list<int> forced)
{
    // Bytes not set below stay zero. Channel m has bit m % 8 of byte 8 + m / 8, so channels 0 to 7
    // fall in t[8] and 8 to 15 in t[9].
    std::array<uint8_t, 16> t{};
    t[4] = 16;
    t[6] = 1 << 1;  // the boundary: channel 9
    // The OR keeps bits set by earlier channels. For channels 11 and 12, t[9 + 1 - 1] takes 1 << 3
    // and then 1 << 4, which makes t[9] 0x18.
    for (int m : forced) t[9 + m / 8 - 1] = uint8_t(t[9 + m / 8 - 1] | (1 << (m % 8)));
    return t;
}

// Fixture for the tests below. A test prepares the simulator, queues what the dialogs and message
// boxes will be answered with, runs a frame command, and then checks what reached the simulator
// and what the session was left with.
class PlcDialogsOnline : public PackageOnlineSuite {
protected:
    PlcDialogsOnline() : PackageOnlineSuite("plcdialogs_online_") {}

    void SetUp() override
    {
        plcdialogs::registerModule();
        // A fatal failure in the base set-up ends this one here, before sim_ is used.
        ASSERT_NO_FATAL_FAILURE(PackageOnlineSuite::SetUp());
        // The panel's words: scan times, station 5, potentiometers, the clock 31/12/2000 09:05:07.
        const std::pair<uint16_t, uint16_t> words[] = {{31, 15},     {30, 7},     {32, 3},      {70, 0x00A0},
                                                       {112, 42},    {113, 77},   {53, 0x2000}, {52, 0x1231},
                                                       {51, 0x0905}, {50, 0x0700}};
        // Words 53 down to 50 hold the clock in BCD: 0x2000 is the year, 0x1231 month and day,
        // 0x0905 hour and minute, and 0x0700 has the seconds in its high byte.
        for (const auto& [address, value] : words) sim_->setObject(104, 9, address, 0, value);
        // Inputs 1 and 4 on; output 0 on, output 2 forced on, output 3 forced off.
        sim_->setObject(141, 0, 1, 0, 1 << 1);
        // The value carries the channel's own bit position, not a plain 1: input 4 is 1 << 4, as
        // output 2 below is 1 << 2.
        sim_->setObject(141, 0, 4, 0, 1 << 4);
        sim_->setObject(142, 0, 0, 0, 1);
        sim_->setObject(142, 0, 2, 0, 1 << 2);
        // Outputs start at channel 9, so outputs 2 and 3 are channels 11 and 12. The table says
        // only that they are forced. The direction comes from the values above: output 2 has its
        // bit set, output 3 was given none.
        sim_->setForcingTable(0, forcing({9 + 2, 9 + 3}));
    }
    // The package ends as a test left it, connected or not.
    void TearDown() override
    {
        // This override stands in for the base TearDown and does not call it, so the shutdown is
        // done here: the road is stopped while the simulator still exists.
        stop();
        sim_.reset();
    }
    // Ticks the panel's timer until done says so or two seconds pass.
    static bool tickUntil(CPlcOperationsDlg& d, const std::function<bool()>& done)
    {
        // The limit uses a steady clock, so a change of the system time cannot stretch or cut it.
        // The condition is first asked after one tick, never before, and is asked again on each
        // pass, so it may also collect what it sees.
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            // The timer message is fired by hand, so the test does not wait for the panel's real
            // interval.
            ui::test::fireTimer(&d, OPS_TIMER);
            ui::test::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The window and a caption band with its title, as a user sees it.
    static bool savePicture(QWidget* w, const std::string& path)
    {
        return saveTitledPicture(w, w->windowTitle(), path, 24);
    }
    // Puts a built application into the controller, so that it may run; no application is
    // left open on the PC.
    void downloadApplication(const char* password = "")
    {
        // Builds a three-line program, turns it into a binary, writes it to the controller and
        // releases it again. The caller starts with a loaded controller and an open count of zero,
        // which the tests check again after the panel closes.
        ASSERT_TRUE(session->newApplication());
        vqLineArray& la = *session->currentApplication()->GetLA();
        la.clearApplication();
        for (const char* line : {"LD %I0.1", "ST %Q0.1", "END"}) {
            vqString t(line);
            // The cleared application still has one line, so LD replaces it and the others are
            // appended: ST at 2, END at 3. The text is compared as well, because the count is
            // still 1 when ST comes and ST would otherwise overwrite LD.
            if (la.NumLines() == 1 && std::string(line) == "LD %I0.1") la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        la.validate(0);
        ASSERT_TRUE(session->currentApplication()->createBinary());
        // The password goes in after the binary is built and before it is written, so that the
        // image reaching the controller carries it.
        if (*password) protectLocal(password);
        vqPlc& plc = session->plc();
        ASSERT_TRUE(plc.OpenCommunication());
        ASSERT_TRUE(plc.WriteLocalAppToPlc());
        plc.CloseCommunication();
        session->releaseApplication();
        ASSERT_EQ(session->openCount, 0);
    }
    // Writes the password straight into the local image, past the session, so that a test can have
    // a protected application whose password the session does not know.
    static void protectLocal(const char* password)
    {
        plcimage::Image& image = plcimage::localImage();
        char field[8] = {};
        // The field is eight bytes, zero-filled. At most seven characters are kept and a
        // terminator follows, so "ABC" becomes three letters and five zeros.
        std::snprintf(field, sizeof field, "%s", password);
        std::memcpy(&image[plcimage::ident::kPassword], field, 8);
        // Sealing comes last so that it works on the image with the password already in it.
        plcimage::seal(image);
    }
    // Runs the operations command with driver inside the panel.
    void operations(std::function<void(CPlcOperationsDlg&)> driver)
    {
        // The driver is queued first because the command runs the panel modally and comes back
        // only when the panel has closed. Each driver must therefore close the panel itself, and
        // it may capture the test's locals by reference.
        dialogs.queue([driver](CDialog& d) {
            // The hook hands over whichever dialog opens next. The cast makes the test fail if
            // that is not the operations panel.
            auto* ops = dynamic_cast<CPlcOperationsDlg*>(&d);
            ASSERT_NE(ops, nullptr);
            driver(*ops);
        });
        EXPECT_TRUE(frame->runCommand(ID_PLC_OPERATIONS));
    }

    // Answers modal dialogs from its queue and records those that ran. A nested dialog is queued
    // from inside the outer one's driver, just before the command that opens it.
    ui::test::ModalDialogHook dialogs;
};

TEST_F(PlcDialogsOnline, ThePanelShowsTheControllerLive)
{
    // No application is downloaded in this test, so the simulator is switched to running directly.
    // That is why RUN is disabled and STOP enabled when the panel opens.
    sim_->setRunning(true);
    // Set at the driver's end, so a driver that never ran or left early at a failed ASSERT is
    // noticed after the command.
    bool shown = false;
    operations([&](CPlcOperationsDlg& d) {
        // The words of the title are taken from the numbered status texts, so only the
        // controller's name and the versions are literal here.
        EXPECT_EQ(d.GetWindowText(), std::string(static_cast<const char*>(vqStatus(2268).error(0))) + " SIMPLC - " +
                                         static_cast<const char*>(vqStatus(2269).error(0)) + " 1.0 - 0.5.0");
        EXPECT_EQ(d.inputCount(), 9);
        EXPECT_EQ(d.outputCount(), 7);
        // Nine inputs have lamps 0 to 8, so lamp 9 must not be drawn. Seven outputs end at lamp 6
        // in the same way.
        EXPECT_TRUE(d.lampDrawn(IDC_LAMP_INPUT0 + 8));
        EXPECT_FALSE(d.lampDrawn(IDC_LAMP_INPUT0 + 9));
        EXPECT_FALSE(d.lampDrawn(IDC_LAMP_OUTPUT0 + 7));
        EXPECT_FALSE(d.GetDlgItem(IDC_OPS_RUN)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_OPS_STOP)->IsWindowEnabled());
        // The values arrive with the timer. Once the clock is shown, the fields below can be
        // compared without further waiting, so a timeout here ends the driver.
        ASSERT_TRUE(tickUntil(d, [&] { return d.GetDlgItemText(IDC_OPS_TIME) == "09:05:07"; }));
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_DATE), "31/12/2000");
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_SCAN_MAX), "15");
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_SCAN_LAST), "7");
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_SCAN_MIN), "3");
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_STATION), static_cast<const char*>(vqStatus(2275).error(0)));
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_POT0), "42");
        EXPECT_EQ(d.GetDlgItemText(IDC_OPS_POT1), "77");
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_OPS_RAM_EXECUTABLE));  // the controller holds no application
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_OPS_FORCED));
        // Version 0x10 is below the green limit: lit lamps are red.
        const std::vector<LampImage> inputs = {LampOff, LampRed, LampOff, LampOff, LampRed,
                                               LampOff, LampOff, LampOff, LampOff};
        for (int n = 0; n < 9; ++n) EXPECT_EQ(d.lampImage(IDC_LAMP_INPUT0 + n), inputs[n]) << "input " << n;
        EXPECT_EQ(d.lampImage(IDC_LAMP_OUTPUT0 + 0), LampRed);
        EXPECT_EQ(d.lampImage(IDC_LAMP_OUTPUT0 + 1), LampOff);
        EXPECT_EQ(d.lampImage(IDC_LAMP_OUTPUT0 + 2), LampForced1Red);
        EXPECT_EQ(d.lampImage(IDC_LAMP_OUTPUT0 + 3), LampForced0);

        // RUN blinks at each new set of values while ERR stays off.
        std::vector<LampImage> run;
        tickUntil(d, [&] {
            // Only a change of picture is recorded, so four entries stand for three changes,
            // however many ticks passed between them.
            if (run.empty() || run.back() != d.lampImage(IDC_LAMP_RUN)) run.push_back(d.lampImage(IDC_LAMP_RUN));
            EXPECT_EQ(d.lampImage(IDC_LAMP_ERR), LampOff);
            return run.size() >= 4;
        });
        // The result of the wait is not looked at; a timeout shows here as too few pictures.
        ASSERT_GE(run.size(), 4u);
        for (size_t i = 1; i < run.size(); ++i) {
            EXPECT_TRUE(run[i] == LampGreen || run[i] == LampOff);
            EXPECT_NE(run[i], run[i - 1]);
        }

        if (const char* dir = std::getenv("MZ_SCREENSHOT_DIR"); dir && *dir) {
            d.widget()->show();
            ui::test::processEvents();
            EXPECT_TRUE(savePicture(d.widget(), std::string(dir) + "/plc-operations-running.png"));
        }
        shown = true;
        d.SendMessage(WM_COMMAND, IDC_OPS_CLOSE, 0);
    });
    EXPECT_TRUE(shown);
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_PLC_OPERATIONS);
    EXPECT_TRUE(boxes.asked().empty()) << ::testing::PrintToString(askedIds());
    // Closed as it was opened: communication, application and target given back.
    EXPECT_FALSE(session->plc().IsOpenCommunication());
    EXPECT_EQ(session->openCount, 0);
    EXPECT_FALSE(session->plc().IsPlcApp());
    EXPECT_EQ(session->modePane, 2);
}

TEST_F(PlcDialogsOnline, RunStopAndInitReachTheController)
{
    downloadApplication();
    operations([&](CPlcOperationsDlg& d) {
        ASSERT_TRUE(d.GetDlgItem(IDC_OPS_RUN)->IsWindowEnabled());
        boxes.queueAnswer(IDOK);
        // SendMessage returns when the command is done, its question included. The answer must be
        // queued before it, and the simulator can be checked right after it.
        d.SendMessage(WM_COMMAND, IDC_OPS_RUN, 0);
        EXPECT_TRUE(sim_->running());
        EXPECT_FALSE(d.GetDlgItem(IDC_OPS_RUN)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_OPS_STOP)->IsWindowEnabled());

        // Stopped with %S8 set: outputs are held off, a forced one is drawn unlit.
        sim_->setBit(6, 8, true);
        boxes.queueAnswer(IDOK);
        d.SendMessage(WM_COMMAND, IDC_OPS_STOP, 0);
        EXPECT_FALSE(sim_->running());
        EXPECT_TRUE(d.GetDlgItem(IDC_OPS_RUN)->IsWindowEnabled());
        // The buttons follow the command at once, but the lamps follow the next values read, so
        // this check has to tick first. Output 0 still has its bit set and is nevertheless drawn
        // off.
        EXPECT_TRUE(tickUntil(d, [&] { return d.lampImage(IDC_LAMP_OUTPUT0 + 2) == LampForced1Unlit; }));
        EXPECT_EQ(d.lampImage(IDC_LAMP_OUTPUT0 + 0), LampOff);
        EXPECT_EQ(d.lampImage(IDC_LAMP_RUN), LampOff);

        // Requests are counted from here rather than from zero, so that any sent earlier do not
        // matter.
        const int inits = sim_->seen(0x33);
        boxes.queueAnswer(IDOK);
        d.SendMessage(WM_COMMAND, IDC_OPS_INIT, 0);
        EXPECT_EQ(sim_->seen(0x33), inits + 1);
        // Cancelled at its question, init sends nothing.
        boxes.queueAnswer(IDCANCEL);
        d.SendMessage(WM_COMMAND, IDC_OPS_INIT, 0);
        EXPECT_EQ(sim_->seen(0x33), inits + 1);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);  // Escape leaves as Close does
    });
    // The questions in the order of the commands: run, stop, and init twice, since the cancelled
    // init asks as well.
    EXPECT_EQ(askedIds(), (std::vector<long>{2265, 2264, 2266, 2266}));
    EXPECT_FALSE(session->plc().IsOpenCommunication());
    EXPECT_EQ(session->openCount, 0);
}

TEST_F(PlcDialogsOnline, RefusalsOfTheControllerAreShown)
{
    downloadApplication();
    operations([&](CPlcOperationsDlg& d) {
        // The refusal is armed inside the driver, when the download and the opening of the panel
        // are already over, so that it meets the RUN request and not one of theirs.
        sim_->misbehave({SimController::Misbehaviour::Kind::Refuse, 8, 0, 0, uint8_t(0x24), 1});
        boxes.queueAnswer(IDOK);
        d.SendMessage(WM_COMMAND, IDC_OPS_RUN, 0);
        EXPECT_FALSE(sim_->running());
        d.SendMessage(WM_COMMAND, IDC_OPS_CLOSE, 0);
    });
    const std::vector<long> ids = askedIds();
    // Guards the access to ids[0]. The refusal's own number is left open; only the question's
    // number and the total of two boxes are fixed.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], 2265);
    EXPECT_EQ(boxes.asked().size(), 2u);  // the question, then the refusal
}

TEST_F(PlcDialogsOnline, SetTimeSendsTheClockWithTheControllersWeekDay)
{
    struct Case {
        // The third field, the day of the week, is 0 in every case, so the expected week day can
        // only come from the date itself. The controller counts from Monday as 0: Sunday is 6,
        // Friday 4. SYSTEMTIME would count Sunday as 0.
        SYSTEMTIME date;
        std::array<uint8_t, 8> bcd;  // week day, second, minute, hour, day, month, year, century
    };
    // 7 January 2001 was a Sunday, 8 January a Monday; 31 December 1999 a Friday.
    const Case cases[] = {
        {{2001, 1, 0, 7, 13, 45, 30, 0}, {0x06, 0x30, 0x45, 0x13, 0x07, 0x01, 0x01, 0x20}},
        {{2001, 1, 0, 8, 0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x01, 0x20}},
        {{1999, 12, 0, 31, 23, 59, 58, 0}, {0x04, 0x58, 0x59, 0x23, 0x31, 0x12, 0x99, 0x19}},
    };
    for (const Case& c : cases) {
        // Names the failing case by its date as one number, such as 20010107 for 7 January 2001.
        SCOPED_TRACE(c.date.wYear * 10000 + c.date.wMonth * 100 + c.date.wDay);
        operations([&](CPlcOperationsDlg& d) {
            // The clock dialog is expected to open with the controller's time, so the panel must
            // have read it first. Setting the clock leaves words 50 to 53 of the simulator as they
            // were, so each case starts from the same date.
            ASSERT_TRUE(tickUntil(d, [&] { return d.GetDlgItemText(IDC_OPS_DATE) == "31/12/2000"; }));
            dialogs.queue([&](CDialog& clock) {
                SYSTEMTIME shown;
                clock.dateTime(IDC_CLOCK_DATE)->GetTime(shown);
                EXPECT_EQ(shown.wDay, 31);
                EXPECT_EQ(shown.wYear, 2000);
                clock.dateTime(IDC_CLOCK_TIME)->GetTime(shown);
                EXPECT_EQ(shown.wHour, 9);
                EXPECT_EQ(shown.wSecond, 7);
                // Both controls get the whole structure, one for its date part and the other for
                // its time part. What is sent must join the two.
                clock.dateTime(IDC_CLOCK_DATE)->userSetTime(c.date);
                clock.dateTime(IDC_CLOCK_TIME)->userSetTime(c.date);
                clock.SendMessage(WM_COMMAND, IDOK, 0);
            });
            d.SendMessage(WM_COMMAND, IDC_OPS_SET_CLOCK, 0);
            d.SendMessage(WM_COMMAND, IDC_OPS_CLOSE, 0);
        });
        // The time sent is accepted under clock 3 or clock 4. If neither matches, the value of
        // clock 4 is the one reported.
        const auto got = sim_->clock(3) == c.bcd ? sim_->clock(3) : sim_->clock(4);
        EXPECT_EQ(got, c.bcd);
        EXPECT_TRUE(boxes.asked().empty());
    }
}

TEST_F(PlcDialogsOnline, TheEepromBackupTakesItsOptionsAndShowsARefusedOne)
{
    // Protected and master: the backup is made and the copy loads at power-up.
    dialogs.queue([](CDialog& d) {
        d.button(IDC_EEPROM_PROTECT)->click();
        d.button(IDC_EEPROM_MASTER)->click();
        d.SendMessage(WM_COMMAND, IDC_EEPROM_OK, 0);
    });
    EXPECT_TRUE(frame->runCommand(ID_PLC_TO_EEPROM));
    EXPECT_FALSE(sim_->eeprom().empty());
    EXPECT_EQ(sim_->image()[SimController::kProtectedByte], 1);
    EXPECT_EQ(sim_->image()[SimController::kAutoloadByte], 1);
    // Text 7019 in the status bar marks a complete backup; the second half expects any other text
    // there.
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), static_cast<const char*>(vqStatus(7019).error(0)));
    EXPECT_FALSE(session->plc().IsOpenCommunication());

    // The autoload refused, the protection done: the backup is still made, and the refusal shown.
    road_->renewController(sim_);
    sim_->setIdentification({0x00, 11, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 17});
    dialogs.queue([this](CDialog& d) {
        // With the controller as the target already, the next sub-request is the autoload's.
        session->plc().SetPlcApp();
        sim_->misbehave({SimController::Misbehaviour::Kind::Refuse, 9, 0, 0, uint8_t(0x90), 1});
        d.button(IDC_EEPROM_PROTECT)->click();
        d.SendMessage(WM_COMMAND, IDC_EEPROM_OK, 0);
    });
    EXPECT_TRUE(frame->runCommand(ID_PLC_TO_EEPROM));
    // The driver made the controller the target by itself, so the test also puts the local
    // application back by itself.
    session->plc().SetLocalApp();
    EXPECT_FALSE(sim_->eeprom().empty());
    EXPECT_EQ(sim_->image()[SimController::kProtectedByte], 1);
    EXPECT_EQ(boxes.asked().size(), 1u);
    EXPECT_NE(frame->m_wndStatusBar.GetPaneText(0), static_cast<const char*>(vqStatus(7019).error(0)));
}

TEST_F(PlcDialogsOnline, ControllerChangesPassTheAccessLevelGate)
{
    // The controller's application has a password the session does not hold.
    downloadApplication("ABC");
    // The password is now only in the controller's image. With the session's one emptied, each
    // change has to pass the question for the level.
    session->setPassword("");
    const auto before = sim_->clock(3);
    operations([&](CPlcOperationsDlg& d) {
        // One cancel is enough: the level is asked before the command's own question, so 2265 and
        // 2266 do not appear in the list below.
        boxes.queueAnswer(IDCANCEL);  // not to the administrator level
        d.SendMessage(WM_COMMAND, IDC_OPS_RUN, 0);
        EXPECT_FALSE(sim_->running());
        const int inits = sim_->seen(0x33);
        boxes.queueAnswer(IDCANCEL);
        d.SendMessage(WM_COMMAND, IDC_OPS_INIT, 0);
        EXPECT_EQ(sim_->seen(0x33), inits);
        // The clock dialog does open. The level is asked only when its OK is about to send the
        // time, so the dialog needs its own entry in the queue.
        dialogs.queue([](CDialog& clock) { clock.SendMessage(WM_COMMAND, IDOK, 0); });
        boxes.queueAnswer(IDCANCEL);
        d.SendMessage(WM_COMMAND, IDC_OPS_SET_CLOCK, 0);
        d.SendMessage(WM_COMMAND, IDC_OPS_CLOSE, 0);
    });
    EXPECT_EQ(askedIds(), (std::vector<long>{5210, 5210, 5210}));
    EXPECT_EQ(sim_->clock(3), before);

    // An open application with a password: the EEPROM backup asks before it opens anything.
    boxes.clear();
    ASSERT_TRUE(session->newApplication());
    protectLocal("ABC");
    session->setPassword("");
    const int subRequests = sim_->seen(0x90);
    boxes.queueAnswer(IDCANCEL);
    EXPECT_TRUE(frame->runCommand(ID_PLC_TO_EEPROM));
    EXPECT_EQ(askedIds(), std::vector<long>{5210});
    EXPECT_EQ(sim_->seen(0x90), subRequests);
    EXPECT_EQ(dialogs.runs().size(), 2u);  // the panel and its clock, no EEPROM dialog
}

TEST_F(PlcDialogsOnline, DetailsReadTheStateAndTheLastStopFromTheController)
{
    // A controller with a schedule block, its RAM application valid and executable.
    std::array<uint8_t, 13> state{};
    // The bits add up to 0x46 with all other bytes zero. Three of the boxes below are checked and
    // 1467 stays clear.
    state[11] = 0x40 | 0x04 | 0x02;
    sim_->overrideState(state);
    // The same BCD layout as the clock words: 57 is the year, 56 month and day, 55 hour and
    // minute, 54 the seconds in the high byte. 0x0315 is shown as 15/3, without a leading zero for
    // the month.
    const std::pair<uint16_t, uint16_t> stop[] = {{57, 0x2024}, {56, 0x0315}, {55, 0x1042}, {54, 0x3300}};
    for (const auto& [address, value] : stop) sim_->setObject(104, 9, address, 0, value);
    operations([&](CPlcOperationsDlg& d) {
        dialogs.queue([](CDialog& details) {
            EXPECT_EQ(details.GetDlgItemText(IDC_DETAILS_STOP_TEXT), "15/3/2024    10:42:33");
            EXPECT_TRUE(details.IsDlgButtonChecked(1465));
            EXPECT_TRUE(details.IsDlgButtonChecked(1466));
            EXPECT_TRUE(details.IsDlgButtonChecked(1426));
            EXPECT_FALSE(details.IsDlgButtonChecked(1467));
            details.SendMessage(WM_COMMAND, IDOK, 0);
        });
        d.SendMessage(WM_COMMAND, IDC_OPS_DETAILS, 0);
        d.SendMessage(WM_COMMAND, IDC_OPS_CLOSE, 0);
    });
    ASSERT_EQ(dialogs.runs().size(), 2u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_PLC_DETAILS);  // the inner one ends first
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(PlcDialogsOnline, WhileConnectedTheImportAndTheVersionAreRefused)
{
    ASSERT_TRUE(session->newApplication());
    vqLineArray& la = *session->currentApplication()->GetLA();
    la.clearApplication();
    for (const char* line : {"LD %I0.1", "ST %Q0.1", "END"}) {
        vqString t(line);
        if (std::string(line) == "LD %I0.1") la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
        else la.insert(t, la.NumLines() + 1);
    }
    la.validate(0);
    ASSERT_TRUE(session->currentApplication()->createBinary());
    boxes.queueAnswer(IDOK);  // the empty controller takes the program
    EXPECT_EQ(session->connect(), 0);
    // Everything below is about the connected state, so the test ends here if the connection was
    // not made.
    ASSERT_EQ(session->connectedIndex, 0) << ::testing::PrintToString(askedIds());
    boxes.clear();

    // Watches for a file dialog: the import must be refused before the user is asked for a file.
    ui::test::FileDialogHook files;
    EXPECT_TRUE(frame->runCommand(ID_IMPORT_ASCII));
    EXPECT_EQ(askedIds(), std::vector<long>{5044});
    EXPECT_TRUE(files.asked().empty());

    boxes.clear();
    const unsigned version = session->plc().ReadAppVers();
    dialogs.queue([version](CDialog& d) {
        // The button depends on the present version, so that OK asks for a real change and the
        // refusal has something to refuse.
        d.button(version == 2 ? IDC_VERSION_2B : IDC_VERSION_MCR)->click();
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(frame->runCommand(ID_CHANGE_PLC_VERSION));
    EXPECT_EQ(session->plc().ReadAppVers(), version);
    EXPECT_EQ(boxes.asked().size(), 1u);  // the PLC object's refusal
    session->disconnect();
}

TEST_F(PlcDialogsOnline, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    // Without a directory there is nothing to save, and the test is reported as skipped instead of
    // passed.
    if (!dir || !*dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const std::string out(dir);
    bool saved = false;
    operations([&](CPlcOperationsDlg& d) {
        // Waits for the first values so that the picture shows a filled panel.
        tickUntil(d, [&] { return d.GetDlgItemText(IDC_OPS_TIME) == "09:05:07"; });
        d.widget()->show();
        ui::test::processEvents();
        saved = savePicture(d.widget(), out + "/plc-operations-stopped.png");
        d.SendMessage(WM_COMMAND, IDC_OPS_CLOSE, 0);
    });
    EXPECT_TRUE(saved);

    ASSERT_TRUE(session->newApplication());
    // Cleared before each dialog, so that a picture saved earlier cannot stand for one whose
    // dialog never opened.
    saved = false;
    dialogs.queue([&](CDialog& d) {
        d.widget()->show();
        ui::test::processEvents();
        saved = savePicture(d.widget(), out + "/preferences.png");
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    frame->runCommand(ID_PREFERENCES);
    EXPECT_TRUE(saved);

    for (const auto& [id, name] : std::vector<std::pair<UINT, std::string>>{{ID_PLC_TO_EEPROM, "plc-eeprom"},
                                                                            {ID_CHANGE_PLC_VERSION, "plc-version"}}) {
        saved = false;
        dialogs.queue([&, name](CDialog& d) {
            d.widget()->show();
            ui::test::processEvents();
            saved = savePicture(d.widget(), out + "/" + name + ".png");
            // Each dialog is left by Cancel, so taking its picture starts no backup and changes no
            // version.
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        frame->runCommand(id);
        EXPECT_TRUE(saved) << name;
    }

    frame->widget()->resize(760, 300);
    frame->ShowWindow(SW_SHOW);
    // The bars are brought up to date and pending events handled before the picture is taken, so
    // that it shows the window at its new size.
    frame->updateBars();
    ui::test::processEvents();
    EXPECT_TRUE(savePicture(frame->widget(), out + "/toolbar-main.png"));
}

}  // namespace
