// The find and replace dialogs over a program, driven offscreen as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/search/CSearchDialogs.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

// Records what the dialogs tell their host, so a test can check which lines were shown or reloaded
// and in what order. mayChangeProgram answers with allow and counts the questions, refused ones
// included.
struct FakeView : CSearchHost {
    void showFound(const CSearchCriteria& c) override { shown.push_back(c.currentLine); }
    void replaced(int line) override { reloads.push_back(line); }
    bool mayChangeProgram() override
    {
        ++gateAsked;
        return allow;
    }
    std::vector<long> shown;
    std::vector<int> reloads;
    int gateAsked = 0;
    bool allow = true;
};

class SearchDialogsTest : public ApplicationFixture {
protected:
    // DoModal returns only when the dialog has ended, so the function that drives it must be
    // queued before this call. criteria and view belong to the fixture: a match left by one dialog
    // is where the next one in the same test goes on.
    template <class Dialog> int run(Dialog& d, int mode = CSearchEngine::ListView)
    {
        d.program = app->GetLA();
        d.objects = app->GetObjList();
        d.criteria = &criteria;
        d.mode = mode;
        d.host = &view;
        return d.DoModal();
    }
    // Kind position, find and replace texts, then a button.
    static void fill(CDialog& d, int kindPosition, const char* find, const char* replace = nullptr)
    {
        d.combo(IDC_SEARCH_KIND)->SetCurSel(kindPosition);
        d.SetDlgItemText(IDC_FIND_TEXT, find);
        // Without a replacement the field is left alone, since the find dialog is filled through
        // here too.
        if (replace) d.SetDlgItemText(IDC_REPLACE_TEXT, replace);
    }
    static void press(CDialog& d, int id) { d.SendMessage(WM_COMMAND, id, 0); }
    // The message numbers of the recorded boxes in one list, in the order shown; loops over cases
    // clear the recorder first.
    std::vector<long> shownIds() const
    {
        std::vector<long> ids;
        for (const auto& r : boxes.asked())
            for (long id : r.ids) ids.push_back(id);
        return ids;
    }
    std::string line(int i)
    {
        vqString t;
        app->GetLA()->operator[](i).text(t, 0, 0, 0);
        vqString c;
        t.compress(c);
        return c.charText();
    }

    CSearchCriteria criteria;
    FakeView view;
    vqMessageBoxRecorder boxes;
    ui::test::ModalDialogHook dialogs;
};

TEST_F(SearchDialogsTest, FindChecksItsTextBeforeItSearches)
{
    load(*app, {"LD %M3", "ST %Q0.1", "LD %I0.0", "ST %M3"});
    // Position 1 expects a number in this dialog: 12A gives 2762 in the list view and -3 gives
    // 2763 in the ladder view. Where shown is empty the message numbers are not compared; for %XX9
    // the test only asks for some message.
    const struct {
        int position;
        int mode;
        const char* text;
        std::vector<long> shown;
        bool ended;
    } cases[] = {
        {0, CSearchEngine::ListView, "", {}, false},  // an empty text does nothing
        {1, CSearchEngine::ListView, "12A", {2762}, false},
        {1, CSearchEngine::LadderView, "-3", {2763}, false},
        {0, CSearchEngine::ListView, "%M9", {2755}, false},
        {0, CSearchEngine::ListView, "%XX9", {}, false},  // refused by the object list
        {0, CSearchEngine::ListView, "%m3", {}, true},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // Starts as true so that, for the refused cases, a dialog that never ran fails the
        // comparison.
        bool ended = true;
        dialogs.queue([&](CDialog& d) {
            fill(d, c.position, c.text);
            press(d, IDOK);
            ended = d.isEnded();
            // A dialog that refused its text is still open and has to be cancelled for DoModal to
            // return.
            if (!ended) press(d, IDCANCEL);
        });
        CFindDlg find;
        run(find, c.mode);
        EXPECT_EQ(ended, c.ended) << c.text;
        if (!c.shown.empty()) {
            EXPECT_EQ(shownIds(), c.shown) << c.text;
        }
        if (std::string(c.text) == "%XX9") {
            EXPECT_FALSE(boxes.asked().empty());
        }
        if (c.ended) {
            EXPECT_TRUE(find.found);
            EXPECT_EQ(find.result, 1);
            EXPECT_EQ(criteria.currentLine, 1);
            EXPECT_EQ(std::string(criteria.findText.charText()), "%M3") << "upper-cased";
        }
    }
}

TEST_F(SearchDialogsTest, ALineNumberBeyondTheLastIsTheLastControllerLine)
{
    load(*app, {"LD %M3", "", "ST %Q0.1"});
    dialogs.queue([](CDialog& d) {
        fill(d, 1, "99999");
        press(d, IDOK);
    });
    CFindDlg find;
    EXPECT_EQ(run(find), IDOK);
    EXPECT_EQ(find.result, 1);
    EXPECT_FALSE(find.found);
    EXPECT_EQ(criteria.currentLine, app->GetLA()->kmbToLine(8999));
}

TEST_F(SearchDialogsTest, FindNextStepsToTheEndAndCloses)
{
    load(*app, {"LD %M3", "ST %Q0.1", "LD %I0.0", "ST %M3"});
    dialogs.queue([](CDialog& d) {
        fill(d, 0, "%M3");
        press(d, IDOK);
    });
    CFindDlg find;
    run(find);
    ASSERT_TRUE(find.found);
    dialogs.queue([](CDialog& d) {
        press(d, IDOK);
        EXPECT_FALSE(d.isEnded());
        press(d, IDOK);
        EXPECT_TRUE(d.isEnded());
    });
    CFindNextDlg next;
    run(next);
    EXPECT_EQ(view.shown, (std::vector<long>{4}));
    EXPECT_EQ(shownIds(), (std::vector<long>{2755}));
}

TEST_F(SearchDialogsTest, ReplaceChecksTheReplacementAgainstTheFoundOperand)
{
    load(*app, {"LD %M3", "ST %Q0.1", "LD %C1.D", "ST %MW2:X0", "[%MW4 := %MW5]"});
    const struct {
        int position;
        const char* find;
        const char* replace;
        long message;
    } cases[] = {
        {0, "%MW4", "%M4", 2756},  // a word by a bit
        {0, "%C1", "%TM1", 2758},  // a counter by a timer
        {1, "   ", "X", 2766},     // blanks only
        {0, "%M3", "%XX", 0},      // refused by the object list: its own message
    };
    for (const auto& c : cases) {
        boxes.clear();
        dialogs.queue([&](CDialog& d) {
            fill(d, c.position, c.find, c.replace);
            press(d, IDOK);
            EXPECT_FALSE(d.isEnded()) << c.find;
            press(d, IDCANCEL);
        });
        CReplaceDlg replace;
        run(replace);
        ASSERT_FALSE(boxes.asked().empty()) << c.find;
        // 0 stands for a message whose number is not fixed here; the test then only requires that
        // one was shown.
        if (c.message) {
            EXPECT_EQ(shownIds(), std::vector<long>{c.message}) << c.find;
        }
    }
}

TEST_F(SearchDialogsTest, TheLabelsLettersMoveBetweenTheFieldsAndTypeNothing)
{
    load(*app, {"LD %M3", "ST %Q0.1"});
    dialogs.queue([](CDialog& d) {
        QWidget* find = d.GetDlgItem(IDC_FIND_TEXT)->widget();
        QWidget* replace = d.GetDlgItem(IDC_REPLACE_TEXT)->widget();
        find->setFocus();
        QTest::keyClicks(find, "%M3");
        // "&Remplacer par:" goes to the replacement, whatever comes between them in the tab order.
        QTest::keyClick(find, Qt::Key_R, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), replace);
        // Typed into whatever has the focus, so the text reaches the second field only if the
        // shortcut moved there.
        QTest::keyClicks(QApplication::focusWidget(), "%M4");
        // "Re&chercher" goes back to the text to find.
        QTest::keyClick(replace, Qt::Key_C, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), find);
        // The exact texts show that neither shortcut letter was typed, and the index 0 that
        // neither changed the selection of the list.
        EXPECT_EQ(d.GetDlgItemText(IDC_FIND_TEXT), "%M3");
        EXPECT_EQ(d.GetDlgItemText(IDC_REPLACE_TEXT), "%M4");
        EXPECT_EQ(d.combo(IDC_SEARCH_KIND)->GetCurSel(), 0);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CReplaceDlg replace;
    run(replace);
    dialogs.queue([](CDialog& d) {
        QWidget* kind = d.GetDlgItem(IDC_SEARCH_KIND)->widget();
        kind->setFocus();
        QTest::keyClick(kind, Qt::Key_C, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(IDC_FIND_TEXT)->widget());
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CFindDlg find;
    run(find);
    // The checks above sit inside queued functions; both must have run or they would have checked
    // nothing.
    EXPECT_EQ(dialogs.runs().size(), 2u);
}

TEST_F(SearchDialogsTest, ReplaceAllReportsTheCountAndTheLinesChange)
{
    load(*app, {"LD %M3", "ST %Q0.1", "LD %I0.0", "ST %M3"});
    dialogs.queue([](CDialog& d) {
        fill(d, 0, "%M3", "%M4");
        press(d, IDC_REPLACE_ALL_FIRST);
    });
    CReplaceDlg replace;
    EXPECT_EQ(run(replace), IDOK);
    EXPECT_FALSE(replace.found) << "no step dialog follows";
    EXPECT_EQ(line(1), "LD %M4");
    EXPECT_EQ(line(4), "ST %M4");
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2761});
    EXPECT_NE(boxes.asked()[0].text.find("2"), std::string::npos);
    // One reload for the whole run, with 0 in place of a line number.
    EXPECT_EQ(view.reloads, std::vector<int>{0});

    // Nothing left to match: 0 replacements, and the dialog closes.
    boxes.clear();
    dialogs.queue([](CDialog& d) {
        fill(d, 0, "%M3", "%M4");
        press(d, IDC_REPLACE_ALL_FIRST);
    });
    // The search ends without a match, yet the box is the 2761 count and not 2755.
    CReplaceDlg again;
    EXPECT_EQ(run(again), IDOK);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2761});
    EXPECT_NE(boxes.asked()[0].text.find("0"), std::string::npos);
}

TEST_F(SearchDialogsTest, TheStepDialogReplacesSkipsAndPassesTheWriteGate)
{
    load(*app, {"LD %M3", "ST %Q0.1", "LD %M3", "ST %M3"});
    dialogs.queue([](CDialog& d) {
        fill(d, 0, "%M3", "%M4");
        press(d, IDOK);
    });
    CReplaceDlg replace;
    run(replace);
    ASSERT_TRUE(replace.found);
    EXPECT_EQ(criteria.currentLine, 1);

    view.allow = false;
    dialogs.queue([this](CDialog& d) {
        press(d, IDOK);  // refused by the gate: nothing replaced, the dialog stays
        EXPECT_FALSE(d.isEnded());
        view.allow = true;
        press(d, IDOK);              // line 1 replaced, line 3 found
        press(d, IDC_REPLACE_NEXT);  // line 3 skipped, line 4 found
        press(d, IDCANCEL);
    });
    CReplaceStepDlg step;
    run(step);
    EXPECT_EQ(line(1), "LD %M4");
    EXPECT_EQ(line(3), "LD %M3");
    EXPECT_EQ(line(4), "ST %M3");
    EXPECT_EQ(view.shown, (std::vector<long>{3, 4}));
    // Asked once for the refused and once for the accepted replacement; skipping a match does not
    // ask.
    EXPECT_EQ(view.gateAsked, 2);
    ASSERT_FALSE(boxes.asked().empty());
    EXPECT_EQ(boxes.asked().back().ids, std::vector<long>{2761});

    // Cancel straight away reports 0.
    boxes.clear();
    dialogs.queue([](CDialog& d) { press(d, IDCANCEL); });
    CReplaceStepDlg idle;
    run(idle);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_NE(boxes.asked()[0].text.find("0"), std::string::npos);
}

TEST_F(SearchDialogsTest, TheRegionChoiceIsGreyedWithoutMarks)
{
    load(*app, {"LD %M3", "ST %Q0.1"});
    // The ladder view judges the region by its rungs, the list view further down by its lines:
    // there the rung marks are still -1 and the choice is enabled all the same.
    criteria.regionFirstRung = criteria.regionLastRung = -1;
    bool enabled = true;
    dialogs.queue([&](CDialog& d) {
        enabled = d.GetDlgItem(IDC_SEARCH_IN_REGION)->IsWindowEnabled();
        press(d, IDCANCEL);
    });
    CFindDlg ladder;
    run(ladder, CSearchEngine::LadderView);
    EXPECT_FALSE(enabled);

    criteria.regionFirstLine = 1;
    criteria.regionLastLine = 2;
    criteria.inRegion = 1;
    bool checked = false;
    dialogs.queue([&](CDialog& d) {
        enabled = d.GetDlgItem(IDC_SEARCH_IN_REGION)->IsWindowEnabled();
        checked = d.IsDlgButtonChecked(IDC_SEARCH_IN_REGION);
        press(d, IDCANCEL);
    });
    CFindDlg list;
    run(list, CSearchEngine::ListView);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(checked);
}

}  // namespace

namespace {

// Runs only when a directory is given. The pictures are taken inside the queued functions, since
// the dialog is open only while DoModal runs; the cancel then lets it return.
TEST_F(SearchDialogsTest, Screenshots)
{
    const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "MZ_SCREENSHOT_DIR not set";
    load(*app, {"LD %M3", "ST %Q0.1"});
    criteria.findText = "%M3";
    criteria.replaceText = "%M4";
    dialogs.queue([dir](CDialog& d) {
        EXPECT_TRUE(ui::test::saveScreenshot(&d, std::string(dir) + "/find-dialog.png"));
        press(d, IDCANCEL);
    });
    CFindDlg find;
    run(find);
    dialogs.queue([dir](CDialog& d) {
        EXPECT_TRUE(ui::test::saveScreenshot(&d, std::string(dir) + "/replace-dialog.png"));
        press(d, IDCANCEL);
    });
    CReplaceDlg replace;
    run(replace);
}

}  // namespace
