// The system, port, pulse-output and fast-counter dialogs offscreen in the started package:
// their controls by id, the conflicts the validation shows, the tables after a change, and
// every dialog's values after the configuration window's Validate, a save and a reopen.
#include "workbench/config/tests/ui/ConfigUiFixture.h"

#include "platform/ui/tests/UserInput.h"

#include <cstdlib>
#include <functional>

#include "common/vqCodePage.h"
#include "workbench/config/CConfigPortDlg.h"
#include "workbench/config/CConfigPulseDlg.h"
#include "workbench/config/CConfigSystemDlg.h"
#include "workbench/config/CConfigSystemRegister.h"
#include "workbench/config/CConfigWindowModel.h"
#include "workbench/config/CFastCounterDlg.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

using Kind = CConfigViewModel::Kind;

// Expected texts are written here in UTF-8 and converted to the code page that the tables and
// message boxes use.
std::string cp(const char* utf8) { return vqCodePage::fromUtf8(utf8); }

// The whole text at once, as a paste gives it: one change.
void paste(CDialog& d, int id, const char* text) { d.edit(id)->SetWindowText(text); }

// A control that does not exist counts as not enabled, so a wrong id makes an expectation of true
// fail instead of crashing the test.
bool enabled(CDialog& d, int id)
{
    CWnd* w = d.GetDlgItem(id);
    return w && w->IsWindowEnabled();
}

// Adds a one-call way to open a dialog kind with a driver, and readers for the resulting table and
// for the messages shown.
class SystemDialogsTest : public ConfigUiTest {
protected:
    void SetUp() override
    {
        ConfigUiTest::SetUp();
        config::registerSystemConfig();
    }
    // Runs the kind's dialog with driver; the window's transaction when window is given.
    bool run(Kind kind, std::function<void(CDialog&)> driver, CConfigWindowModel* window = nullptr)
    {
        // The driver is queued first because openConfigDialog runs the dialog to its end before it
        // returns; the driver must therefore close it with OK or Cancel.
        dialogs.queue(std::move(driver));
        CConfigDialogRequest r = request(kind, 0);
        // The flag and the pointer are derived from the same argument, so they cannot disagree:
        // without a window the dialog stores by itself.
        r.inWindow = window != nullptr;
        r.window = window;
        return openConfigDialog(r);
    }
    std::vector<std::string> table(Kind kind)
    {
        // A view made for this call shows the values stored now, so table must be called after the
        // dialog has closed.
        CConfigViewModel view(&objects());
        EXPECT_TRUE(view.show(kind));
        return view.lines();
    }
    // Finds the text anywhere in a line, so a single cell can be checked without writing out the
    // row before it.
    static bool has(const std::vector<std::string>& lines, const std::string& part)
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Looks through the messages collected since the last boxes.clear(), so a test that expects
    // the same id twice has to clear in between.
    bool wasShown(long id) const
    {
        const std::vector<long> ids = shownIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

// The first dialog stores input 2 as latched. The second then offers the same input for run/stop
// and must refuse it at OK with message 2016, which shows that the check reads the stored
// configuration and not just its own fields.
TEST_F(SystemDialogsTest, LatchingAnInputAndChoosingItForRunStopShowsTheConflict)
{
    run(Kind::LatchInputs, [](CDialog& d) {
        EXPECT_TRUE(checked(d, IDC_LATCH_NO2));
        d.button(IDC_LATCH_YES2)->click();
        screenshot(&d, "config-system-latch.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(read("%CAPT.IN2"), 1u);
    run(Kind::RunStopInput, [this](CDialog& d) {
        EXPECT_TRUE(checked(d, IDC_RUNSTOP_NONE));
        d.button(IDC_RUNSTOP_I2)->click();
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_TRUE(wasShown(2016)) << shownIds().size();
        // The choice stays for the user to change.
        EXPECT_TRUE(checked(d, IDC_RUNSTOP_I2));
        screenshot(&d, "config-system-runstop.png");
        d.button(IDCANCEL)->click();
    });
    // The refused choice was cancelled, so run/stop keeps the stored 0, which stands for no input.
    EXPECT_EQ(read("%RS.IN"), 0u);
    EXPECT_FALSE(transactionOpen());
}

TEST_F(SystemDialogsTest, ProgrammingPortTypesGreyTheFieldsAndTheTableShowsTheParity)
{
    set("%PROG.BAUD", 3);
    run(Kind::ProgPort, [this](CDialog& d) {
        // A stored rate without a button: none checked.
        for (int id : {IDC_PROG_9600, IDC_PROG_19200, IDC_PROG_1200, IDC_PROG_2400, IDC_PROG_4800})
            EXPECT_FALSE(checked(d, id)) << id;
        // Choosing the slave type fills in defaults: address 1 and even parity, which are seen
        // here without having been entered.
        d.button(IDC_PROG_MODBUS_SLAVE)->click();
        EXPECT_EQ(textOf(d, IDC_PROG_SLAVE), "1");
        EXPECT_TRUE(checked(d, IDC_PROG_EVEN));
        EXPECT_TRUE(enabled(d, IDC_PROG_SLAVE));
        // Pasted as one change, so the refusal puts back the whole earlier address. This port
        // refuses 98, while the extension port below accepts it.
        paste(d, IDC_PROG_SLAVE, "98");
        EXPECT_TRUE(wasShown(1750));
        EXPECT_EQ(textOf(d, IDC_PROG_SLAVE), "1");
        // This type has fixed line settings: 9600, 8 bits, odd parity and 1 stop bit are checked
        // and greyed, and only the timeout stays open.
        d.button(IDC_PROG_LINK_MASTER)->click();
        for (int id : {IDC_PROG_SLAVE, IDC_PROG_9600, IDC_PROG_4800, IDC_PROG_ODD, IDC_PROG_8BITS, IDC_PROG_2STOP})
            EXPECT_FALSE(enabled(d, id)) << id;
        EXPECT_TRUE(enabled(d, IDC_PROG_TIMEOUT));
        EXPECT_TRUE(checked(d, IDC_PROG_9600) && checked(d, IDC_PROG_8BITS));
        EXPECT_TRUE(checked(d, IDC_PROG_ODD) && checked(d, IDC_PROG_1STOP));
        screenshot(&d, "config-port-prog.png");
        // The master type opens the parity again but has no address of its own, so the slave field
        // stays greyed.
        d.button(IDC_PROG_MODBUS_MASTER)->click();
        EXPECT_TRUE(enabled(d, IDC_PROG_EVEN));
        EXPECT_FALSE(enabled(d, IDC_PROG_SLAVE));
        d.button(IDC_PROG_NOPARITY)->click();
        // 29 can be typed but is refused at OK, and the dialog stays open. The range cannot be
        // checked while typing, because a valid 120 starts as 1 and 12.
        retype(d, IDC_PROG_TIMEOUT, "29");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        retype(d, IDC_PROG_TIMEOUT, "120");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(read("%PROG.TYP"), 4u);
    // The stored 3 is replaced by 0, the 9600 that the link master choice had checked.
    EXPECT_EQ(read("%PROG.BAUD"), 0u);
    EXPECT_EQ(read("%PROG.TIMEOUT"), 120u);
    // The parity cell must show the Chinese word for none, following the no-parity button clicked
    // last.
    const auto lines = table(Kind::ProgPort);
    EXPECT_TRUE(has(lines, cp("| 极性           | 无 "))) << lines.size();
}

// Rate 4 has no button in the dialog but is a value the table can show. Pressing OK without
// choosing a rate must keep it and not replace it with a default.
TEST_F(SystemDialogsTest, ProgrammingPortKeepsAStoredRateAndABlankAddressBecomesOne)
{
    set("%PROG.TYP", 1);
    set("%PROG.BAUD", 4);
    set("%PROG.SLVADDR", 3);
    set("%PROG.TIMEOUT", 60);
    run(Kind::ProgPort, [this](CDialog& d) {
        EXPECT_EQ(textOf(d, IDC_PROG_SLAVE), "3");
        // A blank address is allowed while typing. The first OK refuses it and writes 1 into the
        // field, and the second OK accepts that 1.
        retype(d, IDC_PROG_SLAVE, "");
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_TRUE(wasShown(1750));
        EXPECT_EQ(textOf(d, IDC_PROG_SLAVE), "1");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(read("%PROG.SLVADDR"), 1u);
    EXPECT_EQ(read("%PROG.BAUD"), 4u);
    // The rate still appears in the table after the store, so the missing button has not cost the
    // user the value.
    EXPECT_TRUE(has(table(Kind::ProgPort), "115000"));
}

TEST_F(SystemDialogsTest, ExtensionPortTypesRatesAndStations)
{
    run(Kind::ExtPort, [this](CDialog& d) {
        // The Modbus type opens the address and the lower rates and greys the second PLC choice.
        // The PLC type further down does the opposite.
        d.button(IDC_EXT_MODBUS)->click();
        EXPECT_TRUE(checked(d, IDC_EXT_9600));
        EXPECT_TRUE(enabled(d, IDC_EXT_4800) && enabled(d, IDC_EXT_SLAVE));
        EXPECT_FALSE(enabled(d, IDC_EXT_AP2_YES));
        // Typed digit by digit, 98 is accepted. The paste of 99 is a single change that is refused
        // as a whole, so 98 comes back and not a lone 9.
        retype(d, IDC_EXT_SLAVE, "98");
        EXPECT_EQ(textOf(d, IDC_EXT_SLAVE), "98");
        paste(d, IDC_EXT_SLAVE, "99");
        EXPECT_EQ(textOf(d, IDC_EXT_SLAVE), "98");
        // The type change also moves the rate from 9600 to 19200. 9600 can still be chosen, while
        // 4800, the address and the parity are greyed.
        d.button(IDC_EXT_PLC)->click();
        EXPECT_TRUE(checked(d, IDC_EXT_19200));
        EXPECT_FALSE(enabled(d, IDC_EXT_4800) || enabled(d, IDC_EXT_SLAVE) || enabled(d, IDC_EXT_ODD));
        EXPECT_TRUE(enabled(d, IDC_EXT_9600) && enabled(d, IDC_EXT_AP2_YES));
        d.button(IDC_EXT_AP2_YES)->click();
        screenshot(&d, "config-port-ext.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    // The second PLC is stored as 2 for yes, and rate 1 is the 19200 that came with the PLC type.
    EXPECT_EQ(read("%XBNET.STWO"), 2u);
    EXPECT_EQ(read("%XBNET.BAUD"), 1u);
    EXPECT_TRUE(has(table(Kind::ExtPort), cp("| PLC 2          | 是")));
}

TEST_F(SystemDialogsTest, PlsOnATenthMillisecondBaseCountingOnI00ShowsItsRow)
{
    run(Kind::PlsPwm, [this](CDialog& d) {
        EXPECT_TRUE(checked(d, IDC_PULSE_NONE));
        EXPECT_FALSE(enabled(d, IDC_PULSE_PRESET));
        d.button(IDC_PULSE_PLS)->click();
        EXPECT_TRUE(enabled(d, IDC_PULSE_PRESET) && enabled(d, IDC_PULSE_ADJUST_YES));
        // Counting on %I0.0 is tied to the time base: it is greyed at 10 ms and opens at a tenth
        // of a millisecond.
        d.button(IDC_PULSE_10MS)->click();
        EXPECT_FALSE(enabled(d, IDC_PULSE_COUNT_I00));
        // The preset is typed while the base is still 10 ms and the base is changed afterwards, so
        // the pair is judged at OK. There 300 is refused with message 2409 for the shorter base,
        // and 100 is accepted.
        retype(d, IDC_PULSE_PRESET, "300");
        d.button(IDC_PULSE_TENTH_MS)->click();
        EXPECT_TRUE(enabled(d, IDC_PULSE_COUNT_I00));
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_TRUE(wasShown(2409));
        retype(d, IDC_PULSE_PRESET, "100");
        d.button(IDC_PULSE_COUNT_I00)->click();
        d.button(IDC_PULSE_ADJUST_YES)->click();
        screenshot(&d, "config-pls-dialog.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(read("%PLS.TYP"), 2u);
    EXPECT_EQ(read("%PLS.LOOP"), 1u);
    // The row for the counting loop must name %I0.0, the input chosen by the button.
    const auto lines = table(Kind::PlsPwm);
    EXPECT_TRUE(has(lines, cp("| %PLS 计数循环      | %I0.0 |")));
    EXPECT_TRUE(has(lines, cp("| 预设               | 100")));

    // A %PWM shows its own object's values and writes neither loop nor adjust.
    run(Kind::PlsPwm, [](CDialog& d) {
        // The second run opens with what the first one stored, so the change to %PWM starts from a
        // configured %PLS with its loop set.
        EXPECT_TRUE(checked(d, IDC_PULSE_PLS) && checked(d, IDC_PULSE_COUNT_I00));
        d.button(IDC_PULSE_PWM)->click();
        EXPECT_FALSE(enabled(d, IDC_PULSE_ADJUST_YES) || enabled(d, IDC_PULSE_COUNT_I00));
        d.button(IDC_PULSE_1S)->click();
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    // Type 1 is the %PWM, where the %PLS above was stored as 2. The loop reads 0 again, and its
    // row must be gone from the table.
    EXPECT_EQ(read("%PLS.TYP"), 1u);
    EXPECT_EQ(read("%PLS.LOOP"), 0u);
    EXPECT_FALSE(has(table(Kind::PlsPwm), cp("计数循环")));
}

// The expected rows follow from the clicks: an up/down counter takes %I0.0 and %I0.3, reading adds
// %I0.4, and numbers are shown with five digits, so 500 becomes 00500.
TEST_F(SystemDialogsTest, UpDownFastCounterShowsItsInputsThresholdsAndReflexMatrix)
{
    run(Kind::FastCounter, [](CDialog& d) {
        EXPECT_TRUE(checked(d, IDC_FC_NONE));
        EXPECT_FALSE(enabled(d, IDC_FC_THRESHOLD0));
        d.button(IDC_FC_UPDOWN)->click();
        EXPECT_TRUE(enabled(d, IDC_FC_PRESET) && enabled(d, IDC_FC_READ_I04) && enabled(d, IDC_FC_ADJUST_YES));
        EXPECT_FALSE(enabled(d, IDC_FC_10KHZ));
        // The reflex matrix stays greyed until the reflex outputs are chosen, even though the
        // counter type has already opened the other fields.
        EXPECT_FALSE(enabled(d, IDC_FC_INF_Q1));
        retype(d, IDC_FC_PRESET, "500");
        retype(d, IDC_FC_THRESHOLD0, "100");
        retype(d, IDC_FC_THRESHOLD1, "200");
        d.button(IDC_FC_READ_I04)->click();
        d.button(IDC_FC_REFLEX_Q)->click();
        EXPECT_TRUE(enabled(d, IDC_FC_INF_Q1) && enabled(d, IDC_FC_SUP_Q2));
        // The matrix has a row for each output and columns for below, between and above the
        // thresholds. Output 1 is set below and above, giving 1 0 1, and output 2 only above,
        // giving 0 0 1.
        d.button(IDC_FC_INF_Q1)->click();
        d.button(IDC_FC_SUP_Q1)->click();
        d.button(IDC_FC_SUP_Q2)->click();
        screenshot(&d, "config-fastcounter-dialog.png");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    EXPECT_EQ(read("%FC.TYP"), 0x40u);
    const auto lines = table(Kind::FastCounter);
    for (const char* row :
         {"| 输入              | %I0.0 |", "| 向下计数输入      | %I0.3 |", "| 读取计数器输入    | %I0.4 |",
          "| 预设              | 00500", "| 阈值 0            | 00100", "| 阈值 1            | 00200",
          " %Q0.1  |    1     |    0     |    1     |", " %Q0.2  |    0     |    0     |    1     |"})
        EXPECT_TRUE(has(lines, cp(row))) << row;
}

TEST_F(SystemDialogsTest, EmptyCounterFieldsAreRefusedAtOkAndANinthNameCharacterIsRefused)
{
    run(Kind::FastCounter, [this](CDialog& d) {
        d.button(IDC_FC_UP)->click();
        retype(d, IDC_FC_THRESHOLD0, "7");
        // Emptying the field shows no message, since a user clears it on the way to a new number.
        // The blank is refused at OK.
        retype(d, IDC_FC_THRESHOLD1, "");
        EXPECT_FALSE(wasShown(1750));
        d.button(IDOK)->click();
        EXPECT_FALSE(d.isEnded());
        EXPECT_TRUE(wasShown(1750));
        // Only the blank field is replaced by 0; the 7 typed in the other threshold survives the
        // refusal.
        EXPECT_EQ(textOf(d, IDC_FC_THRESHOLD1), "0");
        EXPECT_EQ(textOf(d, IDC_FC_THRESHOLD0), "7");
        d.button(IDCANCEL)->click();
    });
    EXPECT_EQ(read("%FC.TYP"), 0u);
    // The record still holds the message from the counter dialog, and the name dialog below counts
    // exactly one.
    boxes.clear();
    run(Kind::AppName, [this](CDialog& d) {
        // The first eight letters are accepted one by one. The ninth brings up the message and is
        // dropped, leaving the eight in place.
        retype(d, IDC_APPNAME_NAME, "ABCDEFGHI");
        ASSERT_EQ(boxes.asked().size(), 1u);
        EXPECT_EQ(boxes.asked()[0].text, cp("8 Caractères max."));
        EXPECT_EQ(textOf(d, IDC_APPNAME_NAME), "ABCDEFGH");
        d.button(IDOK)->click();
        EXPECT_TRUE(d.isEnded());
    });
    unsigned char bytes[8] = {};
    vqReference ref;
    ASSERT_TRUE(objects().getReference(vqString("%APP.NAME"), ref, 2, 0));
    ref.getValueAsBytes(bytes, 8);
    // The eight bytes are compared with their length given, since a name that fills the field has
    // no zero byte to end it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "ABCDEFGH");
}

// The name field as a user meets it: its text is selected on opening, so what is typed
// replaces it (the new application's eight full stops too); a name ends at its first zero byte
// (an image whose name is zeros), which leaves room for what is typed after it.
TEST_F(SystemDialogsTest, TheNameFieldTakesWhatIsTypedIntoIt)
{
    // Reads the stored bytes anew on each call, with their full length, so that blanks and zeros
    // after the name can be compared.
    const auto name = [this] {
        unsigned char bytes[8] = {};
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString("%APP.NAME"), ref, 2, 0));
        ref.getValueAsBytes(bytes, 8);
        return std::string(reinterpret_cast<char*>(bytes), 8);
    };
    // The first case relies on the new application's name being eight full stops; if that default
    // changed, the cases would no longer show what they are meant to.
    ASSERT_EQ(name(), "........");
    const struct {
        const char* stored;  // 8 bytes
        const char* shown;
        bool atEnd;  // End pressed before typing
        const char* typed;
        const char* kept;
    } cases[] = {
        {"........", "........", false, "AB", "AB      "},
        {"\0\0\0\0\0\0\0\0", "", false, "PUMP1", "PUMP1   "},
        {"AB\0\0\0\0\0\0", "AB", true, "CDEFGH", "ABCDEFGH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The starting name is written straight into the object list and not through the dialog,
        // which could not leave zero bytes in it.
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString("%APP.NAME"), ref, 1, 0));
        // The length 8 is passed along because a text with zero bytes would otherwise end at the
        // first of them.
        ASSERT_TRUE(ref.write(vqValue(reinterpret_cast<const unsigned char*>(c.stored), 8)));
        ASSERT_TRUE(objects().write(ref));
        ASSERT_TRUE(objects().completeConfigTransaction());
        boxes.clear();
        run(Kind::AppName, [&c](CDialog& d) {
            QWidget* field = d.GetDlgItem(IDC_APPNAME_NAME)->widget();
            // The field must have the focus as soon as the dialog opens, as the keys below are
            // meant for a user who has not clicked anywhere.
            EXPECT_EQ(QApplication::focusWidget(), field);
            EXPECT_EQ(d.GetDlgItemText(IDC_APPNAME_NAME), c.shown);
            // End drops the selection, so the typing is added: AB and CDEFGH make exactly eight
            // characters. Had the zeros after AB counted as characters, there would be no room
            // left.
            if (c.atEnd) QTest::keyClick(field, Qt::Key_End);
            // Real key events are sent, so the selection and the cursor take part, unlike when a
            // text is set from the program.
            QTest::keyClicks(field, c.typed);
            EXPECT_TRUE(ui::test::clickButton(d.button(IDOK)));
        });
        // The limit of eight must not bring up a message in these cases, since the typed text
        // replaces the selected one or fits after it.
        EXPECT_TRUE(boxes.asked().empty()) << boxes.asked()[0].text;
        EXPECT_EQ(name(), c.kept);
    }
}

TEST_F(SystemDialogsTest, TheTypeGroupsLetterGoesToTheCheckedTypeAndTypesNothing)
{
    run(Kind::ProgPort, [](CDialog& d) {
        // The slave type is chosen first because it opens the address field, which must be enabled
        // to take the focus below.
        d.button(IDC_PROG_MODBUS_SLAVE)->click();
        QWidget* slave = d.GetDlgItem(IDC_PROG_SLAVE)->widget();
        const std::string before = d.GetDlgItemText(IDC_PROG_SLAVE);
        slave->setFocus();
        // Alt+T must reach the checked button of the type group. The address field, which has the
        // focus, must neither keep it nor take the letter as text.
        QTest::keyClick(slave, Qt::Key_T, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_PROG_MODBUS_SLAVE)->widget());
        EXPECT_EQ(d.GetDlgItemText(IDC_PROG_SLAVE), before);
        d.button(IDCANCEL)->click();
    });
}

// Ten dialogs are filled in under one window transaction, validated, saved, replaced by a new
// application and read back from the file. The checks also cover controls that were never clicked,
// so defaults and empty cells have to survive as well.
TEST_F(SystemDialogsTest, EveryDialogsValuesComeBackAfterValidateSaveAndReopen)
{
    // One window serves the whole first loop, so later dialogs see the pending values of earlier
    // ones and everything is stored by a single validate.
    CConfigWindowModel window(application(), access.get());
    // The values of the steps must not conflict, since each dialog has to accept OK: run/stop
    // takes input 5, while the latches take 1 and 4. Anyone adding a step has to keep its inputs
    // and outputs apart from the others.
    const struct Step {
        Kind kind;
        std::function<void(CDialog&)> set;
        std::function<void(CDialog&)> check;
    } steps[] = {
        {Kind::AppName, [](CDialog& d) { retype(d, IDC_APPNAME_NAME, "ROUND"); },
         [](CDialog& d) { EXPECT_EQ(textOf(d, IDC_APPNAME_NAME), "ROUND   "); }},
        {Kind::ScanMode,
         [](CDialog& d) {
             d.button(IDC_SCAN_PERIODIC)->click();
             // Choosing the periodic scan offers 10, so the 25 typed next differs from the default
             // and shows that the typed value is the one kept.
             EXPECT_EQ(textOf(d, IDC_SCAN_PERIOD), "10");
             retype(d, IDC_SCAN_PERIOD, "25");
         },
         [](CDialog& d) {
             EXPECT_TRUE(checked(d, IDC_SCAN_PERIODIC));
             EXPECT_TRUE(enabled(d, IDC_SCAN_PERIOD));
             EXPECT_EQ(textOf(d, IDC_SCAN_PERIOD), "25");
         }},
        {Kind::RunStopInput, [](CDialog& d) { d.button(IDC_RUNSTOP_I5)->click(); },
         [](CDialog& d) { EXPECT_TRUE(checked(d, IDC_RUNSTOP_I5)); }},
        {Kind::SafetyOutput, [](CDialog& d) { d.button(IDC_SAFETY_Q3)->click(); },
         [](CDialog& d) { EXPECT_TRUE(checked(d, IDC_SAFETY_Q3)); }},
        {Kind::InputFilter,
         [](CDialog& d) {
             d.button(IDC_FILTER0_3MS)->click();
             d.button(IDC_FILTER2_NONE)->click();
         },
         [](CDialog& d) {
             EXPECT_TRUE(checked(d, IDC_FILTER0_3MS));
             EXPECT_TRUE(checked(d, IDC_FILTER2_NONE));
         }},
        {Kind::LatchInputs,
         [](CDialog& d) {
             d.button(IDC_LATCH_YES1)->click();
             d.button(IDC_LATCH_YES4)->click();
         },
         [](CDialog& d) {
             EXPECT_TRUE(checked(d, IDC_LATCH_YES1) && checked(d, IDC_LATCH_YES4));
             // Inputs 0 and 5 were not touched and must still be unlatched, so the stored latches
             // have not spread to their neighbours.
             EXPECT_TRUE(checked(d, IDC_LATCH_NO0) && checked(d, IDC_LATCH_NO5));
         }},
        {Kind::ProgPort,
         [](CDialog& d) {
             d.button(IDC_PROG_MODBUS_SLAVE)->click();
             retype(d, IDC_PROG_SLAVE, "17");
             d.button(IDC_PROG_19200)->click();
             d.button(IDC_PROG_2STOP)->click();
             retype(d, IDC_PROG_TIMEOUT, "100");
         },
         [](CDialog& d) {
             EXPECT_TRUE(checked(d, IDC_PROG_MODBUS_SLAVE) && checked(d, IDC_PROG_19200));
             // Even parity was not clicked: it came with the slave type and must have been stored
             // like a value the user entered.
             EXPECT_TRUE(checked(d, IDC_PROG_2STOP) && checked(d, IDC_PROG_EVEN));
             EXPECT_EQ(textOf(d, IDC_PROG_SLAVE), "17");
             EXPECT_EQ(textOf(d, IDC_PROG_TIMEOUT), "100");
         }},
        {Kind::ExtPort,
         [](CDialog& d) {
             d.button(IDC_EXT_MODBUS)->click();
             retype(d, IDC_EXT_SLAVE, "98");
             retype(d, IDC_EXT_TIMEOUT, "50");
             d.button(IDC_EXT_7BITS)->click();
             d.button(IDC_EXT_ODD)->click();
         },
         [](CDialog& d) {
             // The 9600 was not clicked either, but came with the Modbus type.
             EXPECT_TRUE(checked(d, IDC_EXT_MODBUS) && checked(d, IDC_EXT_9600));
             EXPECT_TRUE(checked(d, IDC_EXT_7BITS) && checked(d, IDC_EXT_ODD));
             EXPECT_EQ(textOf(d, IDC_EXT_SLAVE), "98");
             EXPECT_EQ(textOf(d, IDC_EXT_TIMEOUT), "50");
         }},
        {Kind::PlsPwm,
         [](CDialog& d) {
             d.button(IDC_PULSE_PLS)->click();
             d.button(IDC_PULSE_10MS)->click();
             retype(d, IDC_PULSE_PRESET, "4000");
             d.button(IDC_PULSE_ADJUST_YES)->click();
         },
         [](CDialog& d) {
             EXPECT_TRUE(checked(d, IDC_PULSE_PLS) && checked(d, IDC_PULSE_10MS));
             // With the 10 ms base there is no counting on %I0.0, so the answer No must come back
             // along with the clicked values.
             EXPECT_TRUE(checked(d, IDC_PULSE_ADJUST_YES) && checked(d, IDC_PULSE_COUNT_NO));
             EXPECT_EQ(textOf(d, IDC_PULSE_PRESET), "4000");
         }},
        {Kind::FastCounter,
         [](CDialog& d) {
             d.button(IDC_FC_UPDOWN)->click();
             retype(d, IDC_FC_PRESET, "500");
             retype(d, IDC_FC_THRESHOLD0, "100");
             retype(d, IDC_FC_THRESHOLD1, "200");
             d.button(IDC_FC_ADJUST_YES)->click();
             d.button(IDC_FC_REFLEX_Q)->click();
             d.button(IDC_FC_INF_Q1)->click();
             d.button(IDC_FC_SUP_Q2)->click();
         },
         [](CDialog& d) {
             EXPECT_TRUE(checked(d, IDC_FC_UPDOWN) && checked(d, IDC_FC_ADJUST_YES) && checked(d, IDC_FC_REFLEX_Q));
             EXPECT_TRUE(checked(d, IDC_FC_PRESET_NONE) && checked(d, IDC_FC_READ_NONE));
             EXPECT_EQ(textOf(d, IDC_FC_PRESET), "500");
             EXPECT_EQ(textOf(d, IDC_FC_THRESHOLD0), "100");
             EXPECT_EQ(textOf(d, IDC_FC_THRESHOLD1), "200");
             EXPECT_TRUE(checked(d, IDC_FC_INF_Q1) && checked(d, IDC_FC_SUP_Q2));
             // Three of the cells left empty are checked too, so a matrix that came back full or
             // shifted would fail.
             EXPECT_FALSE(checked(d, IDC_FC_MID_Q1) || checked(d, IDC_FC_SUP_Q1) || checked(d, IDC_FC_INF_Q2));
         }},
    };
    for (const Step& s : steps) {
        // Each step changes something, so each run must report true; a step whose values equalled
        // the defaults would break this.
        EXPECT_TRUE(run(
            s.kind,
            [&s](CDialog& d) {
                s.set(d);
                d.button(IDOK)->click();
                // The template's id is printed on failure, because the same lines serve every step
                // and would not show which dialog refused.
                EXPECT_TRUE(d.isEnded()) << d.dialogTemplate()->id;
            },
            &window))
            << s.kind;
    }
    EXPECT_TRUE(window.changed());
    // Validate asks for confirmation, and the answer must be waiting before it is called.
    boxes.queueAnswer(IDOK);  // 2414
    ASSERT_TRUE(window.validate());
    // No input is stored as 0, so the inputs are counted from 1: input 5 is stored as 6.
    EXPECT_EQ(read("%RS.IN"), 6u);

    const std::string path = (package.folder / "round.mz4").string();
    // The name has to be set before the save, as save itself is given no path; the same path is
    // used for opening.
    application()->Name(vqString(path.c_str()));
    ASSERT_TRUE(application()->save(0));
    // The new application clears the values from memory. Without this step the checks below could
    // pass on what was left there, even if the file held nothing.
    ASSERT_TRUE(application()->newApp());
    ASSERT_EQ(read("%RS.IN"), 0u);  // the defaults in between
    ASSERT_TRUE(application()->open(path.c_str()));

    // The dialogs are opened standalone this time and cancelled after the check, so reading one
    // kind cannot alter what the next one shows.
    for (const Step& s : steps)
        run(s.kind, [&s](CDialog& d) {
            s.check(d);
            d.button(IDCANCEL)->click();
        });
    // Each step was run once to set and once to check: with ten steps that makes twenty dialogs,
    // so none was skipped or opened twice.
    EXPECT_EQ(dialogs.runs().size(), 2 * std::size(steps));
    EXPECT_FALSE(transactionOpen());
}

// With MZ_SCREENSHOT_DIR set, the dialogs not pictured by the tests above.
TEST_F(SystemDialogsTest, Screenshots)
{
    // Nothing is checked here beyond opening the dialogs, so without a folder for the pictures the
    // test is skipped and not counted as passed.
    if (!std::getenv("MZ_SCREENSHOT_DIR")) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    const struct {
        Kind kind;
        const char* file;
        std::function<void(CDialog&)> prepare;
    } shots[] = {
        {Kind::AppName, "config-system-appname.png", [](CDialog& d) { retype(d, IDC_APPNAME_NAME, "PUMPS"); }},
        {Kind::ScanMode, "config-system-scanmode.png", [](CDialog& d) { d.button(IDC_SCAN_PERIODIC)->click(); }},
        {Kind::SafetyOutput, "config-system-safety.png", [](CDialog& d) { d.button(IDC_SAFETY_Q1)->click(); }},
        {Kind::InputFilter, "config-system-filter.png", [](CDialog& d) { d.button(IDC_FILTER2_3MS)->click(); }},
    };
    for (const auto& s : shots)
        run(s.kind, [&s](CDialog& d) {
            // The dialog is put into a telling state first and cancelled after the picture, so
            // nothing is stored and the order of the shots does not matter.
            s.prepare(d);
            screenshot(&d, s.file);
            d.button(IDCANCEL)->click();
        });
}

}  // namespace
