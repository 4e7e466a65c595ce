/*
 * Tests dialogs, message boxes, and the file and print dialogs by acting as their user. Most
 * dialog tests queue a driver in a ModalDialogHook and call DoModal(); the driver works the
 * controls inside the modal loop, and what follows DoModal() checks the result or the hook's
 * record. EveryKindDlg, a dialog with many kinds of control, serves many of these tests and logs
 * its notifications as text. Where a real box or the real modal loop is under test, a single-shot
 * timer is set beforehand to click in it, because the call blocks until it is answered.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/vqCodePage.h"
#include "common/vqStatus.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"

namespace {

// The ids must run on without a gap: EveryKindDlg binds its handlers in a loop from IDC_LABEL to
// IDC_OWNER, so a new id belongs between these two. IDC_R1 to IDC_R3 must also stay adjacent,
// since CheckRadioButton takes them as a range.
enum {
    IDC_LABEL = 100,
    IDC_EDIT,
    IDC_NUMBER,
    IDC_UPPER,
    IDC_PASSWORD,
    IDC_READONLY,
    IDC_MULTI,
    IDC_LIMITED,
    IDC_PUSH,
    IDC_CHECK,
    IDC_GROUP1,
    IDC_R1,
    IDC_R2,
    IDC_R3,
    IDC_GROUP2,
    IDC_S1,
    IDC_S2,
    IDC_COMBO,
    IDC_DROPLIST,
    IDC_LIST,
    IDC_REPORT,
    IDC_SPIN,
    IDC_PROGRESS,
    IDC_DATE,
    IDC_OWNER,
};

// The order of the entries is part of the tests. A label's mnemonic goes to the control after it,
// and a group box's to the radios after it, so moving IDC_EDIT away from the label or a radio out
// of its group changes where Alt plus a letter leads. The last value of IDC_LIMITED, 4, is its
// text limit in bytes.
const DlgTemplate everyKind = {
    900,
    "Essai",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    0,
    {
        {IDC_LABEL, CtlKind::Static, "&Nom:"},
        {IDC_EDIT, CtlKind::Edit, ""},
        {IDC_NUMBER, CtlKind::Edit, "", 0, 0, 0, 0, ES_NUMBER},
        {IDC_UPPER, CtlKind::Edit, "", 0, 0, 0, 0, ES_UPPERCASE},
        {IDC_PASSWORD, CtlKind::Edit, "", 0, 0, 0, 0, ES_PASSWORD},
        {IDC_READONLY, CtlKind::Edit, "", 0, 0, 0, 0, ES_READONLY},
        {IDC_MULTI, CtlKind::Edit, "", 0, 0, 0, 0, ES_MULTILINE},
        {IDC_LIMITED, CtlKind::Edit, "", 0, 0, 0, 0, 0, 4},
        {IDC_PUSH, CtlKind::Button, "&Appliquer"},
        {IDC_CHECK, CtlKind::CheckBox, "&Option"},
        {IDC_GROUP1, CtlKind::GroupBox, "T&ype"},
        {IDC_R1, CtlKind::Radio, "TON"},
        {IDC_R2, CtlKind::Radio, "TOF"},
        {IDC_R3, CtlKind::Radio, "TP"},
        {IDC_GROUP2, CtlKind::GroupBox, "&Réglage"},
        {IDC_S1, CtlKind::Radio, "Non"},
        {IDC_S2, CtlKind::Radio, "Oui"},
        {IDC_COMBO, CtlKind::ComboBox, ""},
        {IDC_DROPLIST, CtlKind::DropDownList, ""},
        {IDC_LIST, CtlKind::ListBox, ""},
        {IDC_REPORT, CtlKind::ListCtrl, ""},
        {IDC_SPIN, CtlKind::Spin, ""},
        {IDC_PROGRESS, CtlKind::Progress, ""},
        {IDC_DATE, CtlKind::DateTimePicker, ""},
        {IDC_OWNER, CtlKind::OwnerDrawButton, ""},
        {IDOK, CtlKind::DefButton, "&OK"},
        {IDCANCEL, CtlKind::Button, "&Annuler"},
    },
};

// Records every notification in arrival order as "id:code".
class EveryKindDlg : public CDialog {
public:
    EveryKindDlg() : CDialog(everyKind)
    {
        // Binds each id to all the codes, even those its control has no use for, so that an
        // unexpected notification lands in events and breaks the comparison. LBN_SELCHANGE needs
        // no entry of its own: it has the same number as CBN_SELCHANGE.
        for (int id = IDC_LABEL; id <= IDC_OWNER; ++id)
            for (UINT code : {BN_CLICKED, EN_CHANGE, EN_KILLFOCUS, CBN_SELCHANGE, LBN_DBLCLK, CBN_EDITCHANGE,
                              CBN_KILLFOCUS, NM_CLICK, NM_DBLCLK, UDN_DELTAPOS, DTN_DATETIMECHANGE})
                OnNotify(static_cast<UINT>(id), code,
                         [this, id, code] { events.push_back(std::to_string(id) + ":" + std::to_string(code)); });
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        initText = GetDlgItemText(IDC_EDIT);
        SetDlgItemText(IDC_EDIT, "12");
        combo(IDC_DROPLIST)->AddString("A");
        combo(IDC_DROPLIST)->AddString("B");
        listBox(IDC_LIST)->AddString("un");
        listBox(IDC_LIST)->AddString("deux");
        listCtrl(IDC_REPORT)->InsertColumn(0, "Nom");
        listCtrl(IDC_REPORT)->InsertColumn(1, "Valeur");
        listCtrl(IDC_REPORT)->InsertItem(0, "%M0");
        listCtrl(IDC_REPORT)->SetItemText(0, 1, "1");
        // The buddy shows the spin's position as its text. That is why a step of the spin also
        // brings an EN_CHANGE from IDC_NUMBER, and why that field reads "3" once the position is
        // 3.
        spin(IDC_SPIN)->SetBuddy(GetDlgItem(IDC_NUMBER));
        spin(IDC_SPIN)->SetRange(0, 3);
        if (timerMs) SetTimer(7, timerMs);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override
    {
        if (id == 7) ++ticks;
    }
    void OnOK() override
    {
        // Read before the base class ends the dialog, so that a test can still check the value
        // after DoModal() has returned.
        okValue = GetDlgItemInt(IDC_EDIT);
        CDialog::OnOK();
    }
    std::vector<std::string> events;
    std::string initText;
    UINT okValue = 0;
    // Must be set before DoModal(), as OnInitDialog reads it once; at 0 no timer is started.
    int timerMs = 0;
    int ticks = 0;
};

std::string ev(int id, UINT code) { return std::to_string(id) + ":" + std::to_string(code); }

TEST(Dialog, NotificationsArriveInOrderAndProgrammaticSetsOnlyWhereThePlatformSendsThem)
{
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    std::vector<std::string> seen;
    hook.queue([&](CDialog& d) {
        auto& me = static_cast<EveryKindDlg&>(d);
        // OnInitDialog's programmatic set of the edit notified once.
        EXPECT_EQ(me.events, std::vector<std::string>{ev(IDC_EDIT, EN_CHANGE)});
        me.events.clear();
        d.edit(IDC_EDIT)->SetFocus();
        // The field holds "12" from OnInitDialog, so typing 3 makes "123", the number okValue has
        // after OK.
        d.edit(IDC_EDIT)->userType("3");
        d.combo(IDC_DROPLIST)->SetCurSel(0);  // programmatic: silent
        d.listBox(IDC_LIST)->SetCurSel(0);    // programmatic: silent
        d.button(IDC_R2)->click();
        d.button(IDC_CHECK)->click();
        d.combo(IDC_DROPLIST)->userSelect(1);
        d.listBox(IDC_LIST)->userSelect(1);
        // Row 1 was selected just before, so this double click on row 0 sends a selection change
        // first and then LBN_DBLCLK. Together with userSelect(1) that makes the two LBN_SELCHANGE
        // entries in the expected list.
        d.listBox(IDC_LIST)->userDoubleClick(0);
        d.listCtrl(IDC_REPORT)->userDoubleClick(0);
        // One step brings two entries: UDN_DELTAPOS from the spin, then EN_CHANGE from its buddy,
        // whose text has changed.
        d.spin(IDC_SPIN)->step(+1);
        SYSTEMTIME t;
        t.wYear = 2024;
        t.wMonth = 2;
        t.wDay = 29;
        d.dateTime(IDC_DATE)->userSetTime(t);
        d.edit(IDC_MULTI)->SetFocus();  // the first edit loses the focus
        ui::test::processEvents();
        // Copied before OK is clicked, so that nothing sent while the dialog closes gets into the
        // comparison.
        seen = me.events;
        d.button(IDOK)->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        ev(IDC_EDIT, EN_CHANGE),
                        ev(IDC_R2, BN_CLICKED),
                        ev(IDC_CHECK, BN_CLICKED),
                        ev(IDC_DROPLIST, CBN_SELCHANGE),
                        ev(IDC_LIST, LBN_SELCHANGE),
                        ev(IDC_LIST, LBN_SELCHANGE),
                        ev(IDC_LIST, LBN_DBLCLK),
                        ev(IDC_REPORT, NM_DBLCLK),
                        ev(IDC_SPIN, UDN_DELTAPOS),
                        ev(IDC_NUMBER, EN_CHANGE),
                        ev(IDC_DATE, DTN_DATETIMECHANGE),
                        ev(IDC_EDIT, EN_KILLFOCUS),
                    }));
    EXPECT_EQ(dlg.okValue, 123u);
    ASSERT_EQ(hook.runs().size(), 1u);
    EXPECT_EQ(hook.runs()[0].templateId, 900);
    EXPECT_TRUE(hook.runs()[0].endedByDriver);
}

TEST(Dialog, ControlsReachedByIdKeepTheirState)
{
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    hook.queue([](CDialog& d) {
        // The range from IDC_R1 to IDC_R3 is the group: the third argument is checked and the
        // others in the range are cleared.
        d.CheckRadioButton(IDC_R1, IDC_R3, IDC_R3);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R3), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R1), 0u);
        // Radio groups are apart: a click in the second leaves the first as it is.
        d.button(IDC_S2)->click();
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R3), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_S2), 1u);
        d.button(IDC_R1)->click();
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R1), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R3), 0u);
        // A click on a checked radio leaves it checked.
        d.button(IDC_R1)->click();
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R1), 1u);
        // All unchecked is a state the dialogs use.
        d.CheckRadioButton(IDC_R1, IDC_R3, 0);
        // The sum is 0 only when none of the three is checked. The id 0 passed above lies outside
        // the range, so the call clears the group and checks nothing.
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_R1) + d.IsDlgButtonChecked(IDC_R2) + d.IsDlgButtonChecked(IDC_R3), 0u);

        // Previous and Next are hidden this way by the configuration dialogs.
        d.GetDlgItem(IDC_PUSH)->SendMessage(BM_SETSTYLE, WS_DISABLED, TRUE);
        d.GetDlgItem(IDC_PUSH)->SendMessage(WM_SETREDRAW, FALSE, 0);
        // The two messages act apart: BM_SETSTYLE with WS_DISABLED takes away the enabled state,
        // and WM_SETREDRAW with FALSE the visible one. WM_SETREDRAW with TRUE brings the button
        // back into view further down.
        EXPECT_FALSE(d.GetDlgItem(IDC_PUSH)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_PUSH)->IsWindowVisible());
        auto& me = static_cast<EveryKindDlg&>(d);
        me.events.clear();
        // A click on a button that is disabled and hidden must be dropped, so events, emptied just
        // above, has to stay empty.
        d.button(IDC_PUSH)->click();
        EXPECT_TRUE(me.events.empty());
        d.GetDlgItem(IDC_PUSH)->SendMessage(WM_SETREDRAW, TRUE, 0);
        EXPECT_TRUE(d.GetDlgItem(IDC_PUSH)->IsWindowVisible());
        d.GetDlgItem(IDC_R2)->EnableWindow(FALSE);
        EXPECT_FALSE(d.GetDlgItem(IDC_R2)->IsWindowEnabled());
        d.GetDlgItem(IDC_PUSH)->ShowWindow(SW_HIDE);
        EXPECT_FALSE(d.GetDlgItem(IDC_PUSH)->IsWindowVisible());
        EXPECT_EQ(d.GetDlgItem(9999), nullptr);

        d.SetDlgItemText(IDC_MULTI, "a\r\nb");
        // The CR LF pair must come back unchanged, whatever the widget itself uses for a line end.
        EXPECT_EQ(d.GetDlgItemText(IDC_MULTI), "a\r\nb");
        EXPECT_EQ(d.listCtrl(IDC_REPORT)->GetItemText(0, 1), "1");
        d.progress(IDC_PROGRESS)->SetRange(0, 10);
        d.progress(IDC_PROGRESS)->SetStep(4);
        d.progress(IDC_PROGRESS)->StepIt();
        EXPECT_EQ(d.progress(IDC_PROGRESS)->GetPos(), 4);
        // OnInitDialog set the range to 0 to 3, so 9 is cut to 3, and the buddy's text follows the
        // cut value rather than the one asked for.
        d.spin(IDC_SPIN)->SetPos(9);
        EXPECT_EQ(d.spin(IDC_SPIN)->GetPos(), 3);
        EXPECT_EQ(d.GetDlgItemText(IDC_NUMBER), "3");
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Dialog, EditStylesShapeWhatTheUserTypes)
{
    struct Case {
        int id;
        std::string typed;
        std::string expected;
        const char* why;
    };
    // The limit of IDC_LIMITED counts bytes in the program's code page, not characters. In its
    // second row "a" takes 1 byte and each Chinese character 2, which makes 5; after the first
    // Chinese character 3 are used, and the one byte left cannot hold half of the next.
    const std::vector<Case> cases = {
        {IDC_NUMBER, "1a2", "12", "digits only"},
        {IDC_UPPER, "abc1", "ABC1", "upper case"},
        {IDC_LIMITED, "abcdef", "abcd", "four bytes"},
        {IDC_LIMITED, "a" + vqCodePage::fromUtf8("中文"), "a" + vqCodePage::fromUtf8("中"),
         "a Chinese character counts two bytes"},
        {IDC_READONLY, "x", "", "read-only"},
    };
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    hook.queue([&](CDialog& d) {
        for (const Case& c : cases) {
            // Emptied before each row because IDC_LIMITED comes up twice, and text left from the
            // first row would use up the limit.
            d.SetDlgItemText(c.id, "");
            // The read-only field is typed into only if Qt does not report it as read-only. Should
            // the style be lost, the "x" goes in and the comparison with the empty text fails.
            if (c.id != IDC_READONLY) d.edit(c.id)->userType(c.typed);
            else if (!static_cast<QLineEdit*>(d.GetDlgItem(c.id)->widget())->isReadOnly())
                d.edit(c.id)->userType(c.typed);
            EXPECT_EQ(d.GetDlgItemText(c.id), c.expected) << c.why;
        }
        EXPECT_EQ(static_cast<QLineEdit*>(d.GetDlgItem(IDC_PASSWORD)->widget())->echoMode(), QLineEdit::Password);
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST(Dialog, AltAndAMnemonicMovesTheFocusAndNeverTypesItsLetter)
{
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    hook.queue([](CDialog& d) {
        auto widget = [&d](int id) { return d.GetDlgItem(id)->widget(); };
        auto focused = [&d]() {
            // Goes from Qt's focus widget back to the window it belongs to; 0 means that no window
            // of a dialog control has the focus.
            CWnd* w = CWnd::FromWidget(QApplication::focusWidget());
            return w ? w->GetDlgCtrlID() : 0;
        };
        // Checks the second radio of the second group, so that Alt+R has to find IDC_S2 and not
        // simply the group's first radio. The first group stays unchecked for the Alt+Y row.
        d.button(IDC_S2)->click();
        struct Case {
            int from;
            Qt::Key key;
            int to;
            const char* why;
        } cases[] = {
            {IDC_NUMBER, Qt::Key_N, IDC_EDIT, "a label: the control after it"},
            {IDC_EDIT, Qt::Key_R, IDC_S2, "a group box: the checked radio of the group after it"},
            {IDC_EDIT, Qt::Key_Y, IDC_R1, "a group box with none checked: its first radio"},
        };
        for (const Case& c : cases) {
            // Each row sets its own starting point, so the focus left by the row before does not
            // matter.
            widget(c.from)->setFocus();
            QTest::keyClick(widget(c.from), c.key, Qt::AltModifier);
            EXPECT_EQ(focused(), c.to) << c.why;
        }
        // No letter reached a field, and the label still reads without its "&".
        EXPECT_EQ(d.GetDlgItemText(IDC_EDIT), "12");
        EXPECT_EQ(d.GetDlgItemText(IDC_NUMBER), "");
        EXPECT_EQ(d.GetDlgItemText(IDC_LABEL), "Nom:");
        // A letter no control has: nothing typed, a beep.
        const int beeps = MessageBeepCount();
        widget(IDC_EDIT)->setFocus();
        QTest::keyClick(widget(IDC_EDIT), Qt::Key_Z, Qt::AltModifier);
        EXPECT_EQ(d.GetDlgItemText(IDC_EDIT), "12");
        EXPECT_EQ(focused(), IDC_EDIT);
        // Compared with the count taken just before the key, because the counter may already hold
        // earlier beeps.
        EXPECT_EQ(MessageBeepCount(), beeps + 1);
        // Without Alt the letter is typed.
        QTest::keyClick(widget(IDC_EDIT), Qt::Key_Z);
        EXPECT_EQ(d.GetDlgItemText(IDC_EDIT), "12z");
        // A control after the label that is disabled is passed over.
        d.GetDlgItem(IDC_EDIT)->EnableWindow(FALSE);
        QTest::keyClick(widget(IDC_NUMBER), Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(focused(), IDC_NUMBER);
        d.button(IDCANCEL)->click();
    });
    dlg.DoModal();
    ASSERT_EQ(hook.runs().size(), 1u);
}

TEST(Dialog, AReadOnlyFieldLooksReadOnly)
{
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    hook.queue([](CDialog& d) {
        auto* readOnly = qobject_cast<QLineEdit*>(d.GetDlgItem(IDC_READONLY)->widget());
        auto* field = qobject_cast<QLineEdit*>(d.GetDlgItem(IDC_EDIT)->widget());
        ASSERT_TRUE(readOnly && field);
        // The dialog's own background is the measure: a read-only field must have it as its Base
        // colour, an editable one must not. No fixed colour is written down, so the test does not
        // depend on the theme.
        const QColor face = d.widget()->palette().color(QPalette::Window);
        EXPECT_TRUE(readOnly->isReadOnly());
        EXPECT_EQ(readOnly->palette().color(QPalette::Base), face);
        EXPECT_NE(field->palette().color(QPalette::Base), face);
        // Typing leaves it as it is.
        QTest::keyClicks(readOnly, "abc");
        EXPECT_EQ(d.GetDlgItemText(IDC_READONLY), "");
        // Made read-only and back by the program.
        const QColor white = field->palette().color(QPalette::Base);
        d.edit(IDC_EDIT)->SetReadOnly(TRUE);
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(field->palette().color(QPalette::Base), face);
        d.edit(IDC_EDIT)->SetReadOnly(FALSE);
        EXPECT_FALSE(field->isReadOnly());
        EXPECT_EQ(field->palette().color(QPalette::Base), white);
        d.button(IDCANCEL)->click();
    });
    dlg.DoModal();
    // Shows that the driver was really run; without a run none of the checks inside it would have
    // been made.
    ASSERT_EQ(hook.runs().size(), 1u);
}

TEST(Dialog, GetDlgItemIntTranslatesOnlyNumbers)
{
    struct Case {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    // The rows sit at the edges of 32 bits. Unsigned, 4294967295 is the largest value and one more
    // fails; signed, 2147483647 is the largest, so 2147483648 fails. A signed -5 comes back as the
    // UINT with the same bits, 4294967291. A leading blank is accepted, but a letter after the
    // digits fails the whole text, and a failure gives 0.
    const Case cases[] = {
        {"12", TRUE, 12, TRUE},
        {" 7", TRUE, 7, TRUE},
        {"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {"-5", FALSE, 0, FALSE},
        {"", TRUE, 0, FALSE},
        {"1x", TRUE, 0, FALSE},
        {"4294967295", FALSE, 4294967295u, TRUE},
        {"4294967296", FALSE, 0, FALSE},
        {"2147483648", TRUE, 0, FALSE},
    };
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    hook.queue([&](CDialog& d) {
        for (const Case& c : cases) {
            d.SetDlgItemText(IDC_EDIT, c.text);
            // -1 is neither TRUE nor FALSE, so a call that left ok untouched would fail the check
            // below.
            BOOL ok = -1;
            EXPECT_EQ(d.GetDlgItemInt(IDC_EDIT, &ok, c.isSigned), c.value) << c.text;
            EXPECT_EQ(ok, c.translated) << c.text;
        }
    });
    dlg.DoModal();
}

TEST(Dialog, ModalRunKeepsTimersTickingAndAnUnendedRunIsCancelled)
{
    ui::test::ModalDialogHook hook;
    EveryKindDlg dlg;
    dlg.timerMs = 5;
    hook.queue([](CDialog& d) {
        auto& me = static_cast<EveryKindDlg&>(d);
        // Waits for two ticks but gives up after two seconds, so a timer that does not fire shows
        // up as a failed check on ticks instead of a test that hangs.
        QElapsedTimer clock;
        clock.start();
        while (me.ticks < 2 && clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Leaves without ending the dialog.
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_GE(dlg.ticks, 2);
    ASSERT_EQ(hook.runs().size(), 1u);
    // The result alone cannot tell who ended the dialog, as a driver may choose IDCANCEL as well;
    // this flag can.
    EXPECT_FALSE(hook.runs()[0].endedByDriver);
    // The timer went with the window.
    EXPECT_FALSE(dlg.HasTimer(7));
}

TEST(Dialog, EscapeAndCloseGoThroughOnCancel)
{
    // Counts the calls to OnCancel and passes them on, since the base class is what ends the
    // dialog.
    struct CountingDlg : EveryKindDlg {
        void OnCancel() override
        {
            ++cancels;
            CDialog::OnCancel();
        }
        int cancels = 0;
    };
    ui::test::ModalDialogHook hook;
    CountingDlg dlg;
    hook.queue([](CDialog& d) { QTest::keyClick(d.widget(), Qt::Key_Escape); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The count is the real proof. The hook gives an unended dialog the same IDCANCEL, but through
    // EndDialog and not through OnCancel, so the result would look right even if Escape did
    // nothing.
    EXPECT_EQ(dlg.cancels, 1);
    // The same object is run a second time, so the count goes on from 1 to 2.
    hook.queue([](CDialog& d) { d.SendMessage(WM_CLOSE); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancels, 2);
}

// Enter presses the default button; in a dialog without one it is OK, as for the in-place
// field that has no button at all. A multi-line edit keeps its Enter.
TEST(Dialog, EnterPressesTheDefaultButtonOrElseIsOk)
{
    enum { IDC_FIELD = 300, IDC_LINES, IDC_GO };
    // Has no button at all, which is what makes Enter in its single-line field mean OK. It also
    // lacks WS_CAPTION, which the frameless check at the end of the test relies on.
    const DlgTemplate bare = {
        901,
        "",
        WS_POPUP,
        80,
        40,
        {
            {IDC_FIELD, CtlKind::Edit, "", 0, 0, 80, 12},
            {IDC_LINES, CtlKind::Edit, "", 0, 14, 80, 24, ES_MULTILINE},
        },
    };
    const DlgTemplate withDefault = {
        902,
        "Essai",
        WS_POPUP | WS_CAPTION,
        0,
        0,
        {
            {IDC_FIELD, CtlKind::Edit, ""},
            {IDC_GO, CtlKind::DefButton, "&Go"},
        },
    };
    // Enter in the single-line field of bare ends the dialog with IDOK, while the multi-line field
    // keeps the key and the dialog runs on. In withDefault the key presses IDC_GO, whose handler
    // sets go and does not end the dialog, hence -1 together with true.
    struct Case {
        const DlgTemplate* t;
        int focus;
        int result;  // -1: still running when the driver is done
        bool go;
    } cases[] = {
        {&bare, IDC_FIELD, IDOK, false},
        {&bare, IDC_LINES, -1, false},
        {&withDefault, IDC_FIELD, -1, true},
    };
    ui::test::ModalDialogHook hook;
    for (const Case& c : cases) {
        // A new dialog for each row, so that neither an ended state nor a handler is carried over.
        CDialog dlg(*c.t);
        bool go = false;
        dlg.OnCommandId(IDC_GO, [&] { go = true; });
        int result = 0;
        hook.queue([&](CDialog& d) {
            QWidget* w = d.GetDlgItem(c.focus)->widget();
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
            // Read inside the driver: as soon as the driver returns, the hook ends a dialog that
            // is still running with IDCANCEL, and the -1 rows could no longer be told apart.
            result = d.isEnded() ? d.result() : -1;
        });
        dlg.DoModal();
        EXPECT_EQ(result, c.result) << c.t->id << " " << c.focus;
        EXPECT_EQ(go, c.go) << c.t->id;
    }
    // Without a caption the popup has no frame: it stands exactly where it is put.
    CDialog popup(bare);
    bool frameless = false;
    hook.queue([&](CDialog& d) { frameless = d.widget()->windowFlags().testFlag(Qt::FramelessWindowHint); });
    popup.DoModal();
    EXPECT_TRUE(frameless);
}

// Each key goes to the dialog's PreTranslateMessage once, before the control with the focus: a
// key it takes never reaches the control, one it leaves does; Alt+letter is not offered.
TEST(Dialog, KeysAreOfferedToTheDialogOnceBeforeTheFocusedControl)
{
    enum { IDC_FIELD = 310, IDC_GO };
    const DlgTemplate t = {
        903,
        "Essai",
        WS_POPUP | WS_CAPTION,
        0,
        0,
        {
            {IDC_FIELD, CtlKind::Edit, ""},
            {IDC_GO, CtlKind::Button, "&Go"},
        },
    };
    struct KeyDlg : CDialog {
        explicit KeyDlg(const DlgTemplate& t) : CDialog(t) {}
        BOOL PreTranslateMessage(MSG* msg) override
        {
            // hwnd carries the CWnd of the window the key is meant for, so its control id shows
            // that the key was offered before that control had it.
            auto* w = static_cast<CWnd*>(msg->hwnd);
            offered.push_back({UINT(msg->wParam), w ? w->GetDlgCtrlID() : 0});
            // TRUE takes the key. This holds for X alone, so the other keys go on to the control
            // after they have been noted.
            return msg->message == WM_KEYDOWN && msg->wParam == 'X';
        }
        std::vector<std::pair<UINT, int>> offered;
    };
    ui::test::ModalDialogHook hook;
    KeyDlg dlg(t);
    int clicks = 0;
    dlg.OnCommandId(IDC_GO, [&] { ++clicks; });
    std::string typed;
    hook.queue([&](CDialog& d) {
        QWidget* field = d.GetDlgItem(IDC_FIELD)->widget();
        field->setFocus();
        // The dialog takes the x, so the field ends up with "ab" although three letters were sent.
        QTest::keyClicks(field, "axb");
        QTest::keyClick(field, Qt::Key_G, Qt::AltModifier);
        typed = d.GetDlgItemText(IDC_FIELD);
        QWidget* go = d.GetDlgItem(IDC_GO)->widget();
        go->setFocus();
        // The button passes B on to the dialog, which is not asked again; Space clicks.
        QTest::keyClick(go, Qt::Key_B);
        // Alt+G above may already have clicked the button, so the count is taken afresh and just
        // the difference is checked.
        const int before = clicks;
        QTest::keyClick(go, Qt::Key_Space);
        EXPECT_EQ(clicks, before + 1);
    });
    dlg.DoModal();
    EXPECT_EQ(typed, "ab");
    // wParam holds virtual keys, so a typed "a" is noted as 'A'. B is there twice because it was
    // pressed twice, once in the field and once on the button. Alt+G has no entry, as it is not
    // offered.
    const std::vector<std::pair<UINT, int>> offered = {
        {'A', IDC_FIELD}, {'X', IDC_FIELD}, {'B', IDC_FIELD}, {'B', IDC_GO}, {VK_SPACE, IDC_GO}};
    EXPECT_EQ(dlg.offered, offered);
}

TEST(Dialog, MissingTemplateFailsTheModalRun)
{
    // No template has this id, so there is nothing to build the window from. DoModal() must say so
    // with -1, a value that no button id can be mistaken for.
    CDialog dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST(MessageBoxes, StatusBoxesAreAnsweredThroughTheHook)
{
    // Sends the boxes of vqStatus through the message box code, where the hook can answer them.
    // The uninstall at the end of the test undoes it for the tests that follow.
    ui::installStatusMessageBox();
    ui::test::MessageBoxHook hook;

    vqStatus error(2350);
    error.show(1);
    ASSERT_EQ(hook.asked().size(), 1u);
    EXPECT_EQ(hook.asked()[0].ids, std::vector<long>{2350});
    EXPECT_EQ(hook.asked()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(hook.asked()[0].text.empty());

    // Yes/No with No the default: with nothing queued the box answers No.
    vqStatus q(3257);
    // The returned number has to be read with the kind of box in mind: in this Yes/No box No gives
    // 1 and Yes gives 0, while the cancelled OK/Cancel box further down gives 0 too.
    EXPECT_EQ(q.question(1, 3502, 3501), 1);
    EXPECT_EQ(hook.asked()[1].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(hook.asked()[1].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    // The buttons say what the messages naming them say.
    EXPECT_EQ(hook.asked()[1].shownButtons, (std::vector<std::string>{"是", "否"}));
    hook.queueAnswer(IDYES);
    EXPECT_EQ(q.question(1, 3502, 3501), 0);
    // OK/Cancel.
    hook.queueAnswer(IDCANCEL);
    EXPECT_EQ(q.question(1, 0, 0), 0);
    // asked() goes on growing: entry 0 is the status box, 1 and 2 are the two Yes/No questions and
    // 3 is this one. After clear() the count starts again at 0.
    EXPECT_EQ(hook.asked()[3].type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(hook.asked()[3].shownButtons, (std::vector<std::string>{"OK", "Cancel"}));
    hook.queueAnswer(IDCANCEL);
    EXPECT_EQ(q.question(1, 2369, 2370), 0);
    EXPECT_EQ(hook.asked()[4].shownButtons, (std::vector<std::string>{"断开(&D)", "重试(&R)"}));
    hook.clear();

    // A box of the windows themselves, with caption and icon.
    hook.queueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "txt", "ExitWarning", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(hook.asked()[0].caption, "ExitWarning");
    EXPECT_EQ(hook.asked()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
    ui::uninstallStatusMessageBox();
}

// Shows the request in a real box, offscreen, and answers it with its first button; the
// texts its buttons showed.
std::vector<std::string> shownByARealBox(const ui::MessageBoxRequest& request)
{
    std::vector<std::string> texts;
    // Set before messageBox(), which blocks until the box is answered. The timer fires once the
    // box's own event loop runs, and by then the box is the active modal widget.
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* b : box->buttons()) texts.push_back(b->text().toStdString());
        // The click closes the box, and that is what lets messageBox() return.
        if (!box->buttons().isEmpty()) box->buttons().front()->click();
    });
    ui::messageBox(request);
    return texts;
}

TEST(MessageBoxes, TheFieldThatHadTheFocusHasItBackAfterTheBox)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    field->setFocus();
    // The focus comes only after the window has become active, which can take several rounds of
    // the event loop. The limit of one second turns a window that does not get it into a failed
    // assertion.
    QElapsedTimer waited;
    waited.start();
    while (QApplication::focusWidget() != field && waited.elapsed() < 1000) QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    ui::MessageBoxRequest ok;
    ok.text = "x";
    EXPECT_EQ(shownByARealBox(ok).size(), 1u);
    // Giving the window its activation back is done by events, and these must have run before the
    // focus is compared.
    ui::test::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Typing goes on into it.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(field->text(), QString("a"));
}

TEST(MessageBoxes, StandardButtonsSpeakTheLanguageOfTheMessages)
{
    ui::MessageBoxRequest ok;
    ok.text = vqCodePage::fromUtf8("按“确定”继续");
    ok.type = MB_OK;
    ui::MessageBoxRequest okCancel = ok;
    okCancel.type = MB_OKCANCEL;
    // Copied from okCancel, so the kind of box is the same and the button names are the one
    // difference.
    ui::MessageBoxRequest named = okCancel;
    named.buttonNames = {vqCodePage::fromUtf8("断开(&D)"), vqCodePage::fromUtf8("重试(&R)")};

    ASSERT_TRUE(ui::installStandardTexts(2052)) << "Qt's translations are not installed";
    EXPECT_EQ(shownByARealBox(ok), std::vector<std::string>{"确定"});
    // The two texts are searched for instead of compared in order, because a real box arranges its
    // buttons by the platform's style. messageBoxButtons() has a fixed order and is compared as a
    // whole.
    const std::vector<std::string> both = shownByARealBox(okCancel);
    EXPECT_NE(std::find(both.begin(), both.end(), "确定"), both.end());
    EXPECT_NE(std::find(both.begin(), both.end(), "取消"), both.end());
    const std::vector<std::string> own = shownByARealBox(named);
    EXPECT_NE(std::find(own.begin(), own.end(), "断开(&D)"), own.end());
    EXPECT_NE(std::find(own.begin(), own.end(), "重试(&R)"), own.end());
    EXPECT_EQ(ui::messageBoxButtons(okCancel), (std::vector<std::string>{"确定", "取消"}));

    // A folder without the translations: the English texts, and no failure beyond the answer.
    const std::string empty = ::testing::TempDir() + "no_translations";
    std::filesystem::create_directories(empty);
    // The Chinese texts are still installed at this point. The failed call must take them away as
    // well, or the next check would find "确定" instead of "OK".
    EXPECT_FALSE(ui::installStandardTexts(2052, empty));
    EXPECT_EQ(ui::messageBoxButtons(ok), std::vector<std::string>{"OK"});
    EXPECT_TRUE(ui::installStandardTexts(1033));
    // The texts hold for the whole program, so they are removed here to give later tests the plain
    // English buttons.
    ui::removeStandardTexts();
    EXPECT_EQ(ui::messageBoxButtons(okCancel), (std::vector<std::string>{"OK", "Cancel"}));
}

TEST(FileDialogs, ChoicesComeFromTheHook)
{
    ui::test::FileDialogHook hook;
    OPENFILENAME ofn;
    ofn.filters = {{"Application (*.mz4)", "*.mz4"}, {"Binary (*.app)", "*.app"}};
    ofn.title = "Sélection de fichier";
    // The index counts from 1, so 2 stands for the second filter, the one for *.app; the record
    // must come back with both the path and this index.
    hook.queueChoice("/tmp/x/prog.app", 2);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(ofn.file, "/tmp/x/prog.app");
    EXPECT_EQ(ofn.fileTitle, "prog.app");
    EXPECT_EQ(ofn.nFilterIndex, 2);
    hook.queueCancel();
    EXPECT_FALSE(GetSaveFileName(&ofn));
    // A path longer than the buffer is refused rather than cut.
    ofn.nMaxFile = 8;
    // The path has 21 bytes and the buffer 8, so the hook returns FALSE before it writes to the
    // record.
    hook.queueChoice("/a/very/long/path.mz4");
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // The cancelled and the refused call are recorded as well, which makes three; entry 1 is the
    // one that asked for a name to save under.
    ASSERT_EQ(hook.asked().size(), 3u);
    EXPECT_TRUE(hook.asked()[1].save);
    EXPECT_EQ(hook.asked()[0].record.title, "Sélection de fichier");
}

}  // namespace

#include "platform/ui/DocView.h"

namespace {

TEST(PrintDialogs, SetupChoicesBecomeTheApplicationsPrinterSettings)
{
    CWinApp app("test");
    ui::test::PrintDialogHook hook;
    hook.queuePrint([](PRINTDLG& pd) {
        EXPECT_TRUE(pd.Flags & PD_PRINTSETUP);
        pd.printerName = "Bureau";
        pd.landscape = 1;
        return true;
    });
    app.OnFilePrintSetup();
    // Starts as a fresh record, so the values checked below can only come from the application's
    // settings.
    PRINTDLG now;
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&now));
    EXPECT_EQ(now.printerName, "Bureau");
    EXPECT_EQ(now.landscape, 1);
    // Cancel keeps them.
    hook.queuePrint([](PRINTDLG& pd) {
        // The record is changed and then cancelled, so the settings must be kept apart from the
        // record the dialog works on until it is accepted.
        pd.printerName = "Autre";
        return false;
    });
    app.OnFilePrintSetup();
    ASSERT_TRUE(app.GetPrinterDeviceDefaults(&now));
    EXPECT_EQ(now.printerName, "Bureau");
    // The printer setup goes through the same answer as the print dialog and so counts here, the
    // cancelled one included.
    EXPECT_EQ(hook.printAsked(), 2);

    PAGESETUPDLG page;
    hook.queuePageSetup([](PAGESETUPDLG& p) {
        p.marginLeft = 250;
        return true;
    });
    EXPECT_TRUE(PageSetupDlg(&page));
    EXPECT_EQ(page.marginLeft, 250);
    // The one queued answer was used by the call before, and an empty queue returns FALSE.
    EXPECT_FALSE(PageSetupDlg(&page)) << "nothing queued: cancelled";
}

}  // namespace

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The real box: its default button answers when the user presses Enter.
TEST(MessageBoxes, TheRealBoxHasTheRightDefaultButtonAndTexts)
{
    struct Case {
        UINT type;
        int expected;
    };
    // The expected values agree with MessageBoxHook::defaultAnswer(): MB_YESNO with MB_DEFBUTTON2
    // gives IDNO there too, and MB_YESNOCANCEL with MB_DEFBUTTON3 gives IDCANCEL. Tests that queue
    // no answer depend on this match.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    };
    for (const Case& c : cases) {
        QString caption, text;
        // Caption and text are copied while the box is open and compared after MessageBox() has
        // returned, when the box can no longer be asked.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            box->defaultButton()->click();
        });
        // MessageBox() takes its text in the program's code page, so the UTF-8 literal is
        // converted first; the box must then show the same characters again.
        std::string chinese = vqCodePage::fromUtf8("是否保存？");
        EXPECT_EQ(MessageBox(nullptr, chinese.c_str(), "ExitWarning", c.type | MB_ICONQUESTION), c.expected) << c.type;
        EXPECT_EQ(caption, QString("ExitWarning"));
        EXPECT_EQ(text, QString::fromUtf8("是否保存？"));
    }
}

}  // namespace

namespace {

TEST(Dialog, TheRealModalLoopEndsWithTheButtonThatEndsIt)
{
    // No ModalDialogHook is installed here, so DoModal() runs its own loop instead of handing the
    // dialog to a driver.
    EveryKindDlg dlg;
    dlg.timerMs = 1;
    // 50 ms against a timer of 1 ms leaves room for ticks before OK is clicked.
    QTimer::singleShot(50, [&] {
        ASSERT_TRUE(dlg.IsModalRunning());
        dlg.SetDlgItemText(IDC_EDIT, "77");
        dlg.button(IDOK)->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // OnOK has read the text that was set just before the click, in place of the "12" from
    // OnInitDialog.
    EXPECT_EQ(dlg.okValue, 77u);
    EXPECT_GT(dlg.ticks, 0) << "the dialog's timer ticked inside its own loop";
    EXPECT_FALSE(dlg.IsWindow());
}

}  // namespace
