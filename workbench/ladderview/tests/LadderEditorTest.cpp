// The ladder editing context without a window: settings, the rung window, the cursor, the
// marked range, the block commands behind their gates and the live references of a line.
#include <gtest/gtest.h>

#include "common/vqUserProfile.h"
#include "model/ladder/vqRungBuilder.h"
#include "workbench/ladderview/tests/LadderFixture.h"
#include "workbench/shell/CAnimation.h"

using namespace ladderinfo;

// A test loads its program first and makes the editor over it, then reads the results from the
// recording host, the program's lines or the window of loaded rungs.
class LadderEditorTest : public LadderFixture {};

TEST_F(LadderEditorTest, SettingsReadWithTheirDefaultsAndAllSixWrittenBack)
{
    loadRungs(3);
    CLadderEditor& ed = makeEditor();
    EXPECT_EQ(ed.setting(kShowGrid), 0);
    EXPECT_EQ(ed.setting(kShowHeader), 1);
    EXPECT_EQ(ed.setting(kBehaveOnLine), 0);
    EXPECT_EQ(ed.setting(kHexAnimation), 0);
    EXPECT_EQ(ed.setting(kDisplaySymbols), 1);
    EXPECT_EQ(ed.setting(kLadderInformation), 0);
    EXPECT_EQ(ed.rungBuilder().ladderViewOpen, 1);

    ed.setSetting(kLadderInformation, 2);
    ed.saveSettings();
    vqUserProfile written("AppDefaults", ini.c_str(), "PATH");
    // 77 is what getInteger gives for an absent key, and these five settings hold 0 or 1 here, so
    // another result than 77 means the key was written.
    for (const char* key : {"ShowGrid", "ShowHeader", "BehaveOnLine", "HexAnimation", "DisplaySymbols"})
        EXPECT_NE(written.getInteger(key, 77), 77) << key;
    EXPECT_EQ(written.getInteger("LadderInformation", 77), 2);
    // The reset destroys the editor that ed refers to, so the flag is read through the
    // application's own rung builder from here on.
    editor.reset();
    EXPECT_EQ(app->GetLA()->getRB()->ladderViewOpen, 0);
}

TEST_F(LadderEditorTest, RungWindowLoadsAroundRungsAndRefusesWhatIsNotThere)
{
    // Three rungs have the indexes 0 to 2 and the insertion rung follows at 3, which makes 4 the
    // first index that cannot be loaded.
    loadRungs(3);
    CLadderEditor& ed = makeEditor();
    EXPECT_EQ(ed.loadAt(4), nullptr);  // past the insertion rung
    CRungLayout* first = ed.startWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ed.grid(0)->userRung, 0);
    EXPECT_EQ(ed.loadBefore(first), nullptr);
    CRungLayout* second = ed.loadAfter(first);
    CRungLayout* third = ed.loadAfter(second);
    CRungLayout* insertion = ed.loadAfter(third);
    ASSERT_NE(insertion, nullptr);
    EXPECT_EQ(ed.grid(3)->headKind, vqNewRung);
    EXPECT_EQ(std::string(ed.grid(3)->comment[0]), messageText(5500));
    EXPECT_EQ(ed.loadAfter(insertion), nullptr);
    EXPECT_EQ(ed.lastIndex(), 3);
    EXPECT_EQ(ed.topRung(), 0);
    EXPECT_EQ(ed.lastLoadedRung(), 3);

    // Window positions shift when an entry is removed: position 0 now holds user rung 1, so a
    // window index must not be taken for a rung number.
    ed.removeFromWindow(first);
    EXPECT_EQ(ed.grid(0)->userRung, 1);
    EXPECT_EQ(ed.topRung(), 1);
    CRungLayout* back = ed.loadBefore(ed.layout(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ed.grid(0)->userRung, 0);
    EXPECT_EQ(ed.grid(1)->userRung, 1);

    // A layout that is not in the window is an internal error and changes nothing. (Not the
    // first one again: the window freed it, and a layout loaded since may have its address.)
    vqLadderGrid strayGrid;
    // The stray layout shares the editor's info but has a grid of its own, so its edit objects do
    // not land in a loaded rung.
    CRungLayout stray(0, 0, 200, 7 * vqLadderGrid::gridNodeY, &ed.info(), &strayGrid, 0);
    ed.removeFromWindow(&stray);
    EXPECT_EQ(host.boxes, std::vector<long>{6666});
    EXPECT_EQ(ed.lastIndex(), 3);

    // The mark is set so that the test can see clearWindow drop it along with the entries.
    ed.markRung(1);
    ed.clearWindow();
    EXPECT_EQ(ed.lastIndex(), -1);
    EXPECT_EQ(ed.markFirst(), -1);
}

// Columns are held to 0 to 10 and rows to at most 6. Row -1 is a position of its own and is kept,
// while -2 becomes 0: {12, -1, 2} gives column 10 and row -1, {3, -2, 1} gives row 0.
TEST_F(LadderEditorTest, CursorIsClampedAndAChangeAsksForARefresh)
{
    loadRungs(3);
    CLadderEditor& ed = makeEditor();
    ed.resetWindow();
    struct Case {
        int column, row, rung;
        int wantColumn, wantRow;
    } cases[] = {
        {3, -2, 1, 3, 0},
        {3, 9, 1, 3, 6},
        {12, -1, 2, 10, -1},
        {-4, 2, 0, 0, 2},
    };
    for (const Case& c : cases) {
        ed.setRefreshNeeded(false);
        ed.setCursor(c.column, c.row, c.rung);
        EXPECT_EQ(ed.cursorColumn(), c.wantColumn);
        EXPECT_EQ(ed.cursorRow(), c.wantRow);
        EXPECT_EQ(ed.info().word[kCursorRow], c.wantRow);
        EXPECT_EQ(ed.info().word[kCursorRung], c.rung);
        EXPECT_TRUE(ed.refreshNeeded());
    }
    // The last case left the cursor at column 0, row 2, rung 0. Setting the same position again is
    // no change and must not ask for a refresh.
    ed.setRefreshNeeded(false);
    ed.setCursor(0, 2, 0);
    EXPECT_FALSE(ed.refreshNeeded());
}

// In a step, rung is where the move arrives and other is where it came from; equal numbers start a
// mark on that rung. The mark remembers its direction: after {Down, 3, 3} a move up to 2 unmarks,
// whereas after {Up, 5, 5} a move up to 4 grows the range to 4 to 5.
TEST_F(LadderEditorTest, MarkedRangeFollowsTheShiftedMoves)
{
    loadRungs(8);
    CLadderEditor& ed = makeEditor();
    ed.resetWindow();
    enum Op { Up, Down };
    struct Step {
        Op op;
        int rung, other;
        int first, last;
    };
    // When a move jumps over the whole range, the rung the mark started from drops out. With 3 to
    // 5 marked downwards, a move up to 1 leaves 1 to 2.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"up one rung above a single rung marked downwards unmarks it", {{Down, 3, 3, 3, 3}, {Up, 2, 3, -1, -1}}},
        {"down one rung below a single rung marked upwards unmarks it", {{Up, 3, 3, 3, 3}, {Down, 4, 3, -1, -1}}},
        {"growing downwards", {{Down, 2, 2, 2, 2}, {Down, 3, 2, 2, 3}, {Down, 5, 3, 2, 5}}},
        {"growing upwards", {{Up, 5, 5, 5, 5}, {Up, 4, 5, 4, 5}, {Up, 1, 4, 1, 5}}},
        {"a jump upwards across the range keeps the rungs above it",
         {{Down, 3, 3, 3, 3}, {Down, 5, 3, 3, 5}, {Up, 1, 5, 1, 2}}},
        {"a jump downwards across the range keeps the rungs below it",
         {{Up, 5, 5, 5, 5}, {Up, 3, 5, 3, 5}, {Down, 7, 3, 6, 7}}},
        {"shrinking from below", {{Down, 2, 2, 2, 2}, {Down, 4, 2, 2, 4}, {Up, 3, 4, 2, 3}}},
        {"past the insertion rung nothing changes", {{Down, 2, 2, 2, 2}, {Down, 9, 2, 2, 2}}},
    };
    for (const Case& c : cases) {
        ed.clearMark();
        int k = 0;
        for (const Step& s : c.steps) {
            if (s.op == Up) ed.extendUp(s.rung, s.other);
            else ed.extendDown(s.rung, s.other);
            EXPECT_EQ(ed.markFirst(), s.first) << c.name << " step " << k;
            EXPECT_EQ(ed.markLast(), s.last) << c.name << " step " << k;
            ++k;
        }
    }
    ed.markRung(3);
    EXPECT_TRUE(ed.isMarked(3));
    EXPECT_FALSE(ed.isMarked(4));
    // Rung 99 does not exist, and asking for it also takes away the mark on rung 3.
    ed.markRung(99);
    EXPECT_EQ(ed.markFirst(), -1);
}

TEST_F(LadderEditorTest, ChangesPassTheGatesInOrder)
{
    loadRungs(4);
    CLadderEditor& ed = makeEditor();
    ed.resetWindow();
    const auto before = lines();
    // The first two rows leave the later obstacles in place too, so the message that comes out
    // tells which gate is tested first. The password is granted in the first three rows, and the
    // empty question list shows that it was not even asked for.
    struct Case {
        const char* name;
        bool animating, running, editorBusy, grant;
        long message;  // 0: silent refusal
    } cases[] = {
        {"animation first", true, true, true, true, 5216},
        {"then the running controller", false, true, true, true, 5164},
        {"then a rung editor at work", false, false, true, true, 5336},
        {"then the password, silently", false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        ed.setSetting(kAnimating, c.animating);
        host.running = c.running;
        ed.rungBuilder().rungEditorOpen = c.editorBusy;
        host.grant = c.grant;
        for (auto command : {&CLadderEditor::cutRungs, &CLadderEditor::pasteRungs, &CLadderEditor::undo}) {
            host.status.clear();
            host.questions.clear();
            const int beeps = host.beeps;
            // Cutting needs a marked rung and pasting is refused while one is marked, so the mark
            // is taken off again for paste. Otherwise that refusal could be mistaken for the gate
            // under test.
            ed.markRung(1);
            if (command == &CLadderEditor::pasteRungs) ed.clearMark();
            (ed.*command)();
            if (c.message) {
                EXPECT_EQ(host.lastStatus(), messageText(c.message)) << c.name;
                EXPECT_EQ(host.beeps, beeps + 1) << c.name;
                EXPECT_TRUE(host.questions.empty()) << c.name;
            } else {
                EXPECT_TRUE(host.status.empty()) << c.name;
                EXPECT_EQ(host.questions, std::vector<long>{5210}) << c.name;
            }
        }
        EXPECT_EQ(lines(), before) << c.name;
    }
    // Copying changes nothing and is allowed while animating.
    ed.setSetting(kAnimating, 1);
    // The password is still refused from the last case, so the message for a finished copy shows
    // that copying does not depend on it either.
    ed.markRung(1);
    ed.copyRungs();
    EXPECT_EQ(host.lastStatus(), messageText(5402));
}

TEST_F(LadderEditorTest, CutPasteAndUndoMoveWholeRungs)
{
    loadRungs(5);
    CLadderEditor& ed = makeEditor();
    // This link records the requests and loads nothing, so the window stays as each command leaves
    // it.
    struct View : CLadderViewLink {
        void goToRung(int rung, int) override { shown.push_back(rung); }
        void repaint() override { ++repaints; }
        std::vector<int> shown;
        int repaints = 0;
    } view;
    ed.setView(&view);
    ed.resetWindow();
    const auto original = lines();

    ed.cutRungs();
    EXPECT_EQ(host.lastStatus(), messageText(5401));  // nothing marked

    // Rung r has the lines at index 2r and 2r + 1, so rungs 1 and 2 are the four lines at 2 to 5
    // that are erased from the expected text below.
    ed.extendDown(1, 1);
    ed.extendDown(2, 1);
    ed.cutRungs();
    EXPECT_EQ(host.lastStatus(), messageText(5400));
    EXPECT_EQ(ed.markFirst(), -1);
    EXPECT_EQ(ed.lastIndex(), -1);  // rebuilt by the view
    EXPECT_EQ(view.shown, std::vector<int>{1});
    std::vector<std::string> cut = original;
    cut.erase(cut.begin() + 2, cut.begin() + 6);
    EXPECT_EQ(lines(), cut);

    // Paste before rung 2 of what is left.
    loadAll(ed);
    // The cut emptied the window, so it had to be loaded again before the cursor is placed. Rung 2
    // of the three left begins at line index 4, where the pasted lines are expected.
    ed.setCursor(0, 0, 2);
    ed.markRung(0);
    ed.pasteRungs();
    EXPECT_EQ(host.lastStatus(), messageText(5411));
    ed.clearMark();
    ed.pasteRungs();
    EXPECT_EQ(host.lastStatus(), messageText(5403));
    std::vector<std::string> pasted = cut;
    pasted.insert(pasted.begin() + 4, original.begin() + 2, original.begin() + 6);
    EXPECT_EQ(lines(), pasted);

    ed.resetWindow();
    // One undo takes back one command: the paste goes and the earlier cut stays.
    ed.undo();
    EXPECT_EQ(host.lastStatus(), messageText(5410));
    EXPECT_EQ(lines(), cut);
    EXPECT_GE(view.repaints, 3);
    // The editor lives until TearDown but view ends with this test, so the link is taken away
    // first.
    ed.setView(nullptr);
}

TEST_F(LadderEditorTest, PasteWithAnEmptyClipboardOnlySaysSo)
{
    loadRungs(2);
    CLadderEditor& ed = makeEditor();
    ed.resetWindow();
    const int loaded = ed.lastIndex();
    ed.pasteRungs();
    EXPECT_EQ(host.lastStatus(), messageText(5405));
    EXPECT_EQ(ed.lastIndex(), loaded);  // the window stays
}

TEST_F(LadderEditorTest, DeleteActsOnTheRangeOrTheChosenRungAndKeepsListNeighbours)
{
    loadRungs(5);
    CLadderEditor& ed = makeEditor();
    ed.resetWindow();
    const auto original = lines();
    vqRungBuilder& rb = ed.rungBuilder();

    // The end marker cannot be deleted.
    ed.deleteRungs(rb.numRungs());
    EXPECT_EQ(lines(), original);

    // A range that ends on the end marker deletes up to the last real rung.
    rb.toggleListLadder(2);
    ed.extendDown(3, 3);
    ed.extendDown(4, 3);
    ed.extendDown(5, 4);  // the end marker
    ASSERT_EQ(ed.markLast(), 5);
    ed.deleteRungs();
    // The message carries the number of rungs deleted. Three are marked, but the end marker does
    // not count, so it is 2.
    vqStatus done(7027, 2);
    EXPECT_EQ(host.lastStatus(), std::string(done.error(0)));
    std::vector<std::string> left = original;
    left.erase(left.begin() + 6, left.begin() + 10);
    EXPECT_EQ(lines(), left);
    EXPECT_TRUE(rb.showAsList(2));

    // Nothing marked: the rung asked for, whichever holds the cursor.
    ed.resetWindow();
    // The cursor is on rung 0 and rung 1 is asked for, so the lines at index 2 and 3 must go and
    // rung 0 must stay.
    ed.setCursor(0, 0, 0);
    ed.deleteRungs(1);
    left.erase(left.begin() + 2, left.begin() + 4);
    EXPECT_EQ(lines(), left);
    EXPECT_TRUE(rb.showAsList(1));  // the list rung moved up one place
    EXPECT_FALSE(rb.showAsList(0));
}

TEST_F(LadderEditorTest, JumpsAreClampedToTheProgram)
{
    loadRungs(3);
    CLadderEditor& ed = makeEditor();
    struct View : CLadderViewLink {
        void goToRung(int rung, int) override { shown = rung; }
        void repaint() override {}
        // No clamped jump gives -9, so a 0 seen later must come from a goToRung call.
        int shown = -9;
    } view;
    ed.setView(&view);
    vqStatus s;
    ed.jumpToRung(s, -3);
    EXPECT_EQ(view.shown, 0);
    EXPECT_EQ(s.code(), 5214);
    vqStatus e;
    ed.jumpToRung(e, 17);
    EXPECT_EQ(view.shown, 3);
    EXPECT_EQ(e.code(), 5213);
    ed.jumpToLine(4);  // the second rung's store
    EXPECT_EQ(view.shown, 1);
    ed.setView(nullptr);
}

TEST_F(LadderEditorTest, AnimationNeedsTheControllerAndBlocksNameTheirAttributes)
{
    loadSample();
    CLadderEditor& ed = makeEditor();
    ed.toggleAnimation();
    EXPECT_FALSE(ed.animating());  // not linked to the controller

    vqRungBuilder& rb = ed.rungBuilder();
    const int blk = rb.hLine(laddersample::kTimer);  // BLK %TM1
    // A block is entered in the table under its attributes, a contact under its plain operand. The
    // contact is added as well so that removing the block can be seen to leave it alone.
    ed.addAnimation(blk, 1);
    CAnimationTable& table = ed.animationTable();
    EXPECT_NE(table.findItem("%TM1.V"), nullptr);
    EXPECT_NE(table.findItem("%TM1.P"), nullptr);
    const int contact = rb.hLine(laddersample::kEdges);  // LDR %I0.2
    ed.addAnimation(contact, 1);
    EXPECT_NE(table.findItem("%I0.2"), nullptr);
    ed.removeAnimation(blk, 1);
    EXPECT_EQ(table.findItem("%TM1.V"), nullptr);
    EXPECT_NE(table.findItem("%I0.2"), nullptr);
}
