// The drum, schedule-block, change-password and instance-number dialogs offscreen, opened as the
// package opens them, with what they leave in the object list and the session.
#include "workbench/config/tests/ui/ConfigUiFixture.h"

#include <cstdlib>
#include <filesystem>

#include "common/vqCodePage.h"
#include "workbench/config/CChangePasswordDlg.h"
#include "workbench/config/CConfigDrumDlg.h"
#include "workbench/config/CConfigDrumModule.h"
#include "workbench/config/CConfigScheduleDlg.h"
#include "workbench/config/CConfigWindowModel.h"
#include "workbench/config/CInstanceNumberDlg.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/WindowPicture.h"

namespace {

// With MZ_SCREENSHOT_DIR set, the dialog's picture with its caption drawn above it.
void savePicture(CDialog& d, const char* name)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QWidget* w = d.widget();
    // A failed ASSERT leaves only this helper; the driver that called it goes on and still closes
    // its dialog.
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(saveTitledPicture(w, w->windowTitle(), (std::filesystem::path(dir) / name).string()));
}

// The table lines are held in the program's code page, so UTF-8 literals are converted before they
// are compared with them.
std::string cp(const char* utf8) { return vqCodePage::fromUtf8(utf8); }

// Adds to the fixture what these tests read back by other ways than the dialogs: the table text,
// the raw password bytes and the session's access level.
class DrumScheduleDialogTest : public ConfigUiTest {
protected:
    void SetUp() override
    {
        // Before the frame is made: its commands are registered as it is built.
        config::registerDrumSchedule();
        ConfigUiTest::SetUp();
    }
    // Stores two words under one name, in a transaction of its own that is complete on return, so
    // a dialog opened afterwards finds the values stored. For example 6 and 15 in %SCH2.STIME are
    // shown as 06:15.
    void setPair(const std::string& name, unsigned w0, unsigned w1)
    {
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString(name.c_str()), ref, 2, 0));
        ASSERT_TRUE(ref.write(vqValue(w0, w1)));
        ASSERT_TRUE(objects().write(ref));
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // A new view is built on each call, so the lines come from the object list as it is now and
    // not from an earlier display.
    std::vector<std::string> tableLines(CConfigViewModel::Kind kind)
    {
        CConfigViewModel view(&objects());
        view.show(kind);
        return view.lines();
    }
    // Only the start of a line is compared, so an expected text may stop after the cell of
    // interest and leave the rest of the row open.
    static bool hasLine(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    std::string storedPassword()
    {
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString("%APP.PASW"), ref, 2, 0));
        unsigned char bytes[8] = {};
        ref.getValueAsBytes(bytes, 8);
        // The length is given explicitly so that zero bytes and trailing blanks stay in the
        // result; the tests tell the two kinds of padding apart.
        return std::string(reinterpret_cast<const char*>(bytes), 8);
    }
    int level()
    {
        // Starts at -1, which is neither of the levels the tests expect (0 and 1), so a call that
        // sets nothing cannot pass for a real level.
        int l = -1;
        package.session->getAccessLevel(l);
        return l;
    }
    static bool enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
};

// The step count is stored less one: 2 in the object is shown as 3 steps and comes back as 2 after
// OK. Each step has a word with one bit per output, so the box of step 2 and output 15 is bit 15
// of STEP2.
TEST_F(DrumScheduleDialogTest, DrumStepsAndAnOutputTypedInLowerCaseReachTheTable)
{
    set("%DR0.NBSTEP", 2);
    CConfigDialogResult result;
    dialogs.queue([this](CDialog& d) {
        EXPECT_EQ(textOf(d, IDC_DRUM_STEPS), "3");
        // With three steps, the boxes of steps 0 to 2 can be used and those of steps 3 to 7 are
        // greyed.
        for (int s = 0; s < 8; ++s) EXPECT_EQ(enabled(d, CConfigDrumFrame::stepBoxId(s, 4)), s < 3) << s;
        // Standalone, the dialog edits a single drum, so the navigation buttons are hidden; the
        // window test below expects them visible.
        EXPECT_FALSE(d.GetDlgItem(IDC_DRUM_NEXT)->IsWindowVisible());
        d.button(CConfigDrumFrame::stepBoxId(0, 0))->click();
        d.button(CConfigDrumFrame::stepBoxId(2, 15))->click();
        retype(d, CConfigDrumFrame::outputEditId(0), "%q1.3");
        retype(d, CConfigDrumFrame::outputEditId(1), "%M12");
        savePicture(d, "config-drum.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_TRUE(openConfigDialog(request(CConfigViewModel::Drums, 0, &result)));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_CONFIG_DRUM);
    EXPECT_TRUE(result.closedWithOk);
    EXPECT_EQ(read("%DR0.NBSTEP"), 2u);
    // The masks look only at the clicked box of each step: output 0 is bit 0 (0x0001) and output
    // 15 is bit 15 (0x8000).
    EXPECT_EQ(read("%DR0.STEP0") & 1u, 1u);
    EXPECT_EQ(read("%DR0.STEP2") & 0x8000u, 0x8000u);
    EXPECT_EQ(read("%DR0.BIT0"), 0x2308u);
    EXPECT_EQ(read("%DR0.BIT1"), 0x8110u);
    EXPECT_FALSE(transactionOpen());

    // The table is read from the object list after the dialog has closed. The output typed as
    // %q1.3 must appear there in capitals.
    const std::vector<std::string> lines = tableLines(CConfigViewModel::Drums);
    EXPECT_TRUE(hasLine(lines, cp("|  位 0    | %Q1.3 ")));
    EXPECT_TRUE(hasLine(lines, cp("|  位 1    | %M12  ")));
    // Shown again as stored.
    dialogs.queue([](CDialog& d) {
        EXPECT_EQ(textOf(d, CConfigDrumFrame::outputEditId(0)), "%Q1.3");
        EXPECT_TRUE(checked(d, CConfigDrumFrame::stepBoxId(0, 0)));
        d.button(IDCANCEL)->click();
    });
    EXPECT_FALSE(openConfigDialog(request(CConfigViewModel::Drums, 0)));
}

// Drum 3 is the last one, so Next leads to 0 and Previous from 0 leads back to 3. Moving on also
// checks and stores the drum being left, which is why a refused field keeps the dialog on drum 3.
TEST_F(DrumScheduleDialogTest, DrumInTheWindowRefusalsKeepTheDrumAndNextWraps)
{
    CConfigWindowModel window(application(), access.get());
    CConfigDialogRequest r = request(CConfigViewModel::Drums, 3);
    r.inWindow = true;
    r.window = &window;
    dialogs.queue([this](CDialog& d) {
        EXPECT_TRUE(d.GetDlgItem(IDC_DRUM_NEXT)->IsWindowVisible());
        retype(d, CConfigDrumFrame::outputEditId(3), "%Q2.3");
        d.button(IDC_DRUM_NEXT)->click();
        EXPECT_EQ(textOf(d, IDC_DRUM_INSTANCE), "3");
        EXPECT_EQ(shownIds(), std::vector<long>{2404});
        // The box record is emptied after each check, so that the next comparison with a single id
        // sees only the new message.
        boxes.clear();
        retype(d, CConfigDrumFrame::outputEditId(3), "%Q0.9");
        // An emptied step count is refused as a blank: 1750 and one step.
        d.edit(IDC_DRUM_STEPS)->SetWindowText("");
        // The output is acceptable by now, so the blank step count alone holds the dialog on this
        // drum.
        d.button(IDC_DRUM_NEXT)->click();
        EXPECT_EQ(textOf(d, IDC_DRUM_STEPS), "1");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        // The step count put back is applied at once: with one step, the boxes of step 1 are
        // greyed.
        EXPECT_FALSE(enabled(d, CConfigDrumFrame::stepBoxId(1, 0)));
        boxes.clear();
        // Both fields are now acceptable, so this click stores drum 3 and wraps to drum 0.
        d.button(IDC_DRUM_NEXT)->click();
        EXPECT_EQ(textOf(d, IDC_DRUM_INSTANCE), "0");
        d.button(IDC_DRUM_PREVIOUS)->click();
        EXPECT_EQ(textOf(d, IDC_DRUM_INSTANCE), "3");
        // Coming back shows the output from the window's transaction, which proves that leaving
        // the drum stored it.
        EXPECT_EQ(textOf(d, CConfigDrumFrame::outputEditId(3)), "%Q0.9");
        d.button(IDCANCEL)->click();
    });
    // True although the dialog was cancelled: the step from drum 3 to drum 0 had already written
    // drum 3 into the window's transaction, and Cancel does not take that back.
    EXPECT_TRUE(openConfigDialog(r));
    EXPECT_TRUE(window.changed());
    EXPECT_EQ(read("%DR3.BIT3"), 0x2002u);  // pending in the window's transaction
    // One step is stored as 0, since the object holds the count less one.
    EXPECT_EQ(read("%DR3.NBSTEP"), 0u);
}

TEST_F(DrumScheduleDialogTest, ScheduleBlockWeekdaysShowsItsDatesWithTheMonthNames)
{
    dialogs.queue([this](CDialog& d) {
        CComboBox* months = d.combo(IDC_SCHEDULE_START_MONTH);
        ASSERT_EQ(months->GetCount(), 12);
        EXPECT_EQ(months->GetLBText(0), "Janvier");
        // A block that is not configured has its fields greyed; ticking the configured box below
        // opens them.
        EXPECT_FALSE(enabled(d, IDC_SCHEDULE_OUTPUT));
        // The instance is chosen before anything else is filled in, so that the values go to block
        // 5 and not to block 0, with which the dialog opened.
        retype(d, IDC_SCHEDULE_INSTANCE, "5");
        d.button(IDC_SCHEDULE_CONFIGURED)->click();
        EXPECT_TRUE(enabled(d, IDC_SCHEDULE_OUTPUT));
        EXPECT_TRUE(enabled(d, IDC_SCHEDULE_SUNDAY));
        retype(d, IDC_SCHEDULE_OUTPUT, "%q0.4");
        months->userSelect(2);  // March
        retype(d, IDC_SCHEDULE_START_DAY, "5");
        d.combo(IDC_SCHEDULE_END_MONTH)->userSelect(10);  // November
        retype(d, IDC_SCHEDULE_END_DAY, "20");
        retype(d, IDC_SCHEDULE_START_TIME, "7");
        // The time is completed when the field loses the focus, so the notification is sent by
        // hand: 7 becomes 07:00.
        d.edit(IDC_SCHEDULE_START_TIME)->notify(EN_KILLFOCUS);
        EXPECT_EQ(textOf(d, IDC_SCHEDULE_START_TIME), "07:00");
        retype(d, IDC_SCHEDULE_STOP_TIME, "18:30");
        // Monday to Friday, whatever the block showed.
        const int days[] = {IDC_SCHEDULE_MONDAY, IDC_SCHEDULE_TUESDAY,  IDC_SCHEDULE_WEDNESDAY, IDC_SCHEDULE_THURSDAY,
                            IDC_SCHEDULE_FRIDAY, IDC_SCHEDULE_SATURDAY, IDC_SCHEDULE_SUNDAY};
        for (int k = 0; k < 7; ++k)
            if (checked(d, days[k]) != (k < 5)) d.button(days[k])->click();
        savePicture(d, "config-schedule.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_TRUE(openConfigDialog(request(CConfigViewModel::Schedule, 0)));
    EXPECT_TRUE(shownIds().empty());
    EXPECT_EQ(read("%SCH5.CONF"), 1u);
    // Each weekday is one bit, and Monday to Friday are the five lowest: 1 + 2 + 4 + 8 + 16 = 31,
    // or 0x1F.
    EXPECT_EQ(read("%SCH5.WEEK"), 0x1Fu);
    EXPECT_FALSE(transactionOpen());

    // The table has its own month names: the list in the dialog begins with Janvier, while the
    // rows here show the months in Chinese. Days that are not chosen appear as xxx.
    const std::vector<std::string> lines = tableLines(CConfigViewModel::Schedule);
    EXPECT_TRUE(hasLine(lines, cp("|        调度模块 (RTC) 5  : 已配置")));
    EXPECT_TRUE(hasLine(lines, cp("| 起始->结束日期          | 05-三月 -> 20-十一月")));
    EXPECT_TRUE(hasLine(lines, cp("| 每日起始->结束时间      | 07:00  -> 18:30")));
    EXPECT_TRUE(hasLine(lines, cp("| 星期                    |一-二-三-四-五-xxx-xxx")));
    EXPECT_TRUE(hasLine(lines, cp("| 输出位                  | %Q0.4  ")));
}

TEST_F(DrumScheduleDialogTest, ScheduleRefusalsPutTheFieldsBackAndKeepTheDialogOpen)
{
    // Block 2 is stored as configured with a start time of 06:15, so that there is a known value
    // for a refused time to fall back to.
    setPair("%SCH2.CONF", 1, 0);
    setPair("%SCH2.STIME", 6, 15);
    dialogs.queue([this](CDialog& d) {
        retype(d, IDC_SCHEDULE_INSTANCE, "2");
        EXPECT_TRUE(checked(d, IDC_SCHEDULE_CONFIGURED));
        EXPECT_EQ(textOf(d, IDC_SCHEDULE_START_TIME), "06:15");
        // Minute 60 is out of range. The refusal comes when the field loses the focus and puts
        // back the last good time, not a blank.
        retype(d, IDC_SCHEDULE_START_TIME, "7:60");
        d.edit(IDC_SCHEDULE_START_TIME)->notify(EN_KILLFOCUS);
        EXPECT_EQ(textOf(d, IDC_SCHEDULE_START_TIME), "06:15");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        boxes.clear();
        // 31 April passes the field and is refused at OK.
        d.combo(IDC_SCHEDULE_END_MONTH)->userSelect(3);
        retype(d, IDC_SCHEDULE_END_DAY, "31");
        d.edit(IDC_SCHEDULE_END_DAY)->notify(EN_KILLFOCUS);
        EXPECT_TRUE(shownIds().empty());
        retype(d, IDC_SCHEDULE_OUTPUT, "%M3");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_EQ(shownIds(), std::vector<long>{2407});
        boxes.clear();
        // A blank day is noticed only at OK, which shows 1750, writes 1 into the field and leaves
        // the dialog open.
        d.edit(IDC_SCHEDULE_START_DAY)->SetWindowText("");
        d.button(IDOK)->click();
        EXPECT_EQ(textOf(d, IDC_SCHEDULE_START_DAY), "1");
        EXPECT_EQ(shownIds(), std::vector<long>{1750});
        d.button(IDCANCEL)->click();
    });
    // Nothing was stored, because each OK was refused and the dialog was then cancelled. The
    // configured flag read below is still the one written by setPair.
    EXPECT_FALSE(openConfigDialog(request(CConfigViewModel::Schedule, 0)));
    EXPECT_FALSE(transactionOpen());
    EXPECT_EQ(read("%SCH2.CONF"), 1u);
}

TEST_F(DrumScheduleDialogTest, ChangePasswordStoresItPaddedAndTheSessionTakesIt)
{
    // The password is set in both places: the image holds what the application asks for, the
    // session holds what the user gave. Level 0 results when they agree.
    setImagePassword("SECRET");
    package.session->setPassword("SECRET");
    ASSERT_EQ(level(), 0);
    // The command can be used at level 0 but is greyed while the session is monitoring, so the
    // flag is cleared again before the command is run.
    EXPECT_TRUE(package.frame->commandState(ID_CHANGE_PASSWORD).enabled);
    package.session->monitoring = 1;
    EXPECT_FALSE(package.frame->commandState(ID_CHANGE_PASSWORD).enabled);
    package.session->monitoring = 0;
    dialogs.queue([this](CDialog& d) {
        retype(d, IDC_CHANGE_PASSWORD_OLD, "secret");
        retype(d, IDC_CHANGE_PASSWORD_NEW, "ABCD");
        retype(d, IDC_CHANGE_PASSWORD_CONFIRM, "ABCD");
        EXPECT_EQ(textOf(d, IDC_CHANGE_PASSWORD_OLD), "SECRET");  // the field turns letters to capitals
        savePicture(d, "password-change.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    // The dialog is opened through the frame's command and not directly, so the command's wiring
    // is tested too.
    EXPECT_TRUE(package.frame->runCommand(ID_CHANGE_PASSWORD));
    ASSERT_EQ(dialogs.runs().size(), 1u);
    EXPECT_EQ(dialogs.runs()[0].templateId, IDD_CHANGE_PASSWORD);
    EXPECT_TRUE(shownIds().empty());
    // The object has eight bytes; a shorter password is filled up with blanks, while the session
    // compares it without them.
    EXPECT_EQ(storedPassword(), "ABCD    ");
    EXPECT_TRUE(package.session->isPasswordEqual("ABCD"));
    // The level stays 0 only if the session takes over the new password; with the old one it would
    // no longer match the image.
    EXPECT_EQ(level(), 0);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(DrumScheduleDialogTest, WrongOldPasswordLeavesTheLevelAsItWas)
{
    setImagePassword("SECRET");
    // As the image holds it (zero padded); read once a transaction has reloaded it.
    const std::string before("SECRET\0\0", 8);
    // The session once holds the right password (level 0) and once none (level 1). Both must keep
    // their level after the refusals.
    struct Case {
        const char* session;
        int level;
    } cases[] = {{"SECRET", 0}, {"", 1}};
    for (const Case& c : cases) {
        package.session->setPassword(c.session);
        ASSERT_EQ(level(), c.level);
        dialogs.queue([this](CDialog& d) {
            // The first text is the beginning of the right password, the second is blank. In the
            // second case the blank equals the session's own password and is still refused, so the
            // check is made against the stored password.
            for (const char* old : {"SECR", ""}) {
                retype(d, IDC_CHANGE_PASSWORD_OLD, old);
                retype(d, IDC_CHANGE_PASSWORD_NEW, "ABCD");
                retype(d, IDC_CHANGE_PASSWORD_CONFIRM, "ABCD");
                d.button(IDOK)->click();
                EXPECT_FALSE(d.isEnded());
                EXPECT_EQ(shownIds(), std::vector<long>{2350}) << old;
                boxes.clear();
            }
            d.button(IDCANCEL)->click();
        });
        EXPECT_TRUE(package.frame->runCommand(ID_CHANGE_PASSWORD));
        EXPECT_EQ(level(), c.level);
        // Still padded with zeros: a store through the dialog would have left blanks instead.
        EXPECT_EQ(storedPassword(), before);
    }
}

TEST_F(DrumScheduleDialogTest, StepCounterInstanceNumberThroughTheEntryPoint)
{
    dialogs.queue([this](CDialog& d) {
        EXPECT_EQ(textOf(d, IDC_INSTANCE_NUMBER), "3");
        // Setting the whole text at once is one change. Both 8, which is past the last instance,
        // and a blank put 0 into the field with message 1750.
        for (const char* refused : {"8", ""}) {
            d.edit(IDC_INSTANCE_NUMBER)->SetWindowText(refused);
            EXPECT_EQ(textOf(d, IDC_INSTANCE_NUMBER), "0") << refused;
            EXPECT_EQ(shownIds(), std::vector<long>{1750}) << refused;
            boxes.clear();
        }
        d.edit(IDC_INSTANCE_NUMBER)->SetWindowText("5");
        savePicture(d, "instance-number.png");
        d.button(IDOK)->click();
    });
    // The variable goes both ways: its value is shown when the dialog opens, and the accepted
    // number is returned in it.
    int instance = 3;
    bool modified = false;
    EXPECT_TRUE(config::askInstanceNumber(config::InstanceKind::StepCounter, instance, modified));
    EXPECT_EQ(dialogs.runs().back().templateId, IDD_STEP_COUNTER);
    EXPECT_EQ(instance, 5);
    EXPECT_TRUE(modified);

    // OK without an edit still returns true; that nothing changed is told by the modified flag
    // alone, which is reset to false here after the true of the first call.
    dialogs.queue([](CDialog& d) { d.button(IDOK)->click(); });
    EXPECT_TRUE(config::askInstanceNumber(config::InstanceKind::ShiftRegister, instance, modified));
    EXPECT_EQ(dialogs.runs().back().templateId, IDD_SHIFT_REGISTER);
    EXPECT_EQ(instance, 5);
    EXPECT_FALSE(modified);

    dialogs.queue([](CDialog& d) {
        d.edit(IDC_INSTANCE_NUMBER)->SetWindowText("2");
        d.button(IDCANCEL)->click();
    });
    // Cancel returns false and leaves the caller's number at 5, although 2 had been typed and was
    // acceptable.
    EXPECT_FALSE(config::askInstanceNumber(config::InstanceKind::StepCounter, instance, modified));
    EXPECT_EQ(instance, 5);
}

}  // namespace
