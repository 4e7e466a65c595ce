// The instruction-list editor's context without a window: margins, the selection of whole
// lines, the clipboard and undo refusals, the write-access gate and the values column.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "model/program/tests/application_fixture.h"
#include "workbench/listeditor/CListEditor.h"
#include "workbench/shell/CAnimation.h"

namespace {

// Records what the editor tells the user; the running state and the access level are set by
// the test.
class RecordingHost : public CListEditorHost {
public:
    int accessLevel() override { return level; }
    vqStatus checkPassword(long question) override
    {
        // Each question is kept, so a test can count how often the user was asked.
        questions.push_back(question);
        // An empty status grants the level; 2351 stands for the refusal.
        return grant ? vqStatus() : vqStatus(2351);
    }
    void showStatus(const vqStatus& status) override { shown.push_back(status.code()); }
    // A cleared status bar is logged as 0, in sequence with the messages.
    void clearStatus() override { shown.push_back(0); }
    void beep() override { ++beeps; }
    void showBox(const vqStatus& status, int) override { boxes.push_back(status.code()); }
    bool plcRunning(vqLineArray&) override { return running; }

    int level = 0;
    bool grant = false;
    bool running = false;
    int beeps = 0;
    std::vector<long> questions;
    std::vector<long> shown;
    std::vector<long> boxes;
};

}  // namespace

class ListEditorTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        load(*app, {"LD %I0.1", "(* pump *)", "AND %I0.2", "ST %Q0.1", "LD %I0.3", "ST %Q0.2", "END"});
        ini = folder.path("editor.prt");  // a print-profile name is taken as given
    }
    // A function, not part of SetUp, because the editor reads the access level and the profile
    // when it is made. Tests set both first.
    std::unique_ptr<CListEditor> makeEditor() { return std::make_unique<CListEditor>(host, *app, ini.c_str()); }
    // The editor's last status-bar message.
    long lastShown() const { return host.shown.empty() ? -1 : host.shown.back(); }

    RecordingHost host;
    std::string ini;
};

TEST_F(ListEditorTest, MarginShowsControllerNumberAndCompileState)
{
    std::vector<std::string> lines = {"", "(* heading *)", "LD PUMP", "LD %I0.1 AND", "ST %Q0.1"};
    for (int k = 0; k < 1001; ++k) lines.push_back("LD %I0.1");
    load(*app, lines);
    auto editor = makeEditor();
    struct Case {
        int line;
        const char* margin;
    } cases[] = {
        {1, "----  "},                                                // blank line
        {2, "----  "},                                                // comment line
        {3, "   0  "},                                                // unresolved symbol compiles with a warning
        {4, "   1? "},                                                // did not compile
        {5, "   2  "},      {6 + 7, "  10  "},                        // 11th instruction line
        {6 + 96, "  99  "}, {6 + 97, " 100  "}, {6 + 997, "1000  "},  // no leading blank from 1000 on
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(editor->linePrefix(c.line)), c.margin) << c.line;
}

// The first step with Shift selects the line itself. Later steps move the end where the caret
// stands, and stepping past the last remaining line clears the selection. A jump over the other
// end turns it round without that line: from 5..7 a jump up to 2 leaves 2..4, and from 3..6 a jump
// down to 7 leaves 7..7.
TEST_F(ListEditorTest, SelectionFollowsShiftKeys)
{
    auto editor = makeEditor();
    enum Op { Up, Down };
    // Each step: the operation with the caret's new line and the line it came from, then the
    // selection it leaves (first 0: none).
    struct Step {
        Op op;
        // previous equals line where a selection starts, as in {Down, 5, 5}. Afterwards it is the
        // line of the step before.
        int line, previous;
        int first, last;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"down, down, up, up clears a one-line selection started downwards",
         {{Down, 5, 5, 5, 5}, {Down, 6, 5, 5, 6}, {Up, 5, 6, 5, 5}, {Up, 4, 5, 0, 0}}},
        {"up, up, down, down clears a one-line selection started upwards",
         {{Up, 5, 5, 5, 5}, {Up, 4, 5, 4, 5}, {Down, 5, 4, 5, 5}, {Down, 6, 5, 0, 0}}},
        {"a jump upwards across the first line keeps the lines above it",
         {{Down, 5, 5, 5, 5}, {Down, 7, 5, 5, 7}, {Up, 2, 7, 2, 4}}},
        {"a jump downwards across the last line keeps the lines below it",
         {{Up, 6, 6, 6, 6}, {Up, 3, 6, 3, 6}, {Down, 7, 3, 7, 7}}},
        {"growing upwards from the first line", {{Up, 6, 6, 6, 6}, {Up, 5, 6, 5, 6}, {Up, 4, 5, 4, 6}}},
        {"growing downwards from the last line", {{Down, 2, 2, 2, 2}, {Down, 3, 2, 2, 3}, {Down, 4, 3, 2, 4}}},
    };
    for (const Case& c : cases) {
        // The cases share one editor, so each must start without a selection.
        editor->resetSelection();
        int k = 0;
        for (const Step& s : c.steps) {
            if (s.op == Up) editor->extendSelectionUp(s.line, s.previous);
            else editor->extendSelectionDown(s.line, s.previous);
            EXPECT_EQ(editor->selectionFirst(), s.first) << c.name << " step " << k;
            EXPECT_EQ(editor->selectionLast(), s.last) << c.name << " step " << k;
            // A first line of 0 stands for no selection, so the active flag has to agree with it.
            EXPECT_EQ(editor->selectionActive(), s.first != 0) << c.name << " step " << k;
            ++k;
        }
    }
    // None of these moves may raise the internal-error box that the next test provokes.
    EXPECT_TRUE(host.boxes.empty());
}

// An upward move must not end below the selection's last line, nor a downward move above its
// first. With 3..4 selected, up to 6 and down to 1 both break this, and each shows a box and
// leaves 3..4 in place.
TEST_F(ListEditorTest, ExtendingPastTheWrongEndIsAnInternalErrorThatChangesNothing)
{
    auto editor = makeEditor();
    editor->startSelection(3, 1);
    editor->extendSelectionDown(4, 3);
    editor->extendSelectionUp(6, 4);  // below the last line
    EXPECT_EQ(host.boxes, std::vector<long>{CListEditor::kInternalError});
    EXPECT_EQ(editor->selectionFirst(), 3);
    EXPECT_EQ(editor->selectionLast(), 4);
    editor->extendSelectionDown(1, 4);  // above the first line
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(editor->selectionFirst(), 3);
    EXPECT_EQ(editor->selectionLast(), 4);
}

// The return value is 1 only if a selection was there to clear, so a second call gives 0.
TEST_F(ListEditorTest, ClearSelectionSaysWhetherOneWasCleared)
{
    auto editor = makeEditor();
    EXPECT_EQ(editor->clearSelection(), 0);
    editor->startSelection(2, 0);
    EXPECT_EQ(editor->clearSelection(), 1);
    EXPECT_FALSE(editor->selectionActive());
    EXPECT_EQ(editor->clearSelection(), 0);
}

// What each clipboard action says, and whether it changed the program, for each state.
TEST_F(ListEditorTest, ClipboardRefusals)
{
    // A running controller refuses all four actions with one code and drops the selection.
    // Otherwise a missing selection stops cut and copy, and an existing one stops paste but stays.
    // Where two codes are listed, their order is checked as well.
    enum Action { Cut, Copy, Paste, Undo };
    struct Case {
        const char* name;
        Action action;
        bool running;
        bool selection;
        std::vector<long> shown;
        bool selectionAfter;
        int linesAfter;
    } cases[] = {
        {"cut while running", Cut, true, true, {CListEditor::kRunningRefusal}, false, 7},
        {"copy while running", Copy, true, true, {CListEditor::kRunningRefusal}, false, 7},
        {"paste while running", Paste, true, false, {CListEditor::kRunningRefusal}, false, 7},
        {"undo while running", Undo, true, true, {CListEditor::kRunningRefusal}, false, 7},
        {"cut without selection", Cut, false, false, {5401}, false, 7},
        {"copy without selection", Copy, false, false, {5401}, false, 7},
        {"paste over a selection", Paste, false, true, {5411}, true, 7},
        {"cut of lines 3..4", Cut, false, true, {5407, 5400}, false, 5},
        {"copy of lines 3..4", Copy, false, true, {5406, 5402}, true, 7},
        {"paste of an empty clipboard", Paste, false, false, {5408, 5405}, false, 7},
        {"undo with nothing to undo", Undo, false, false, {5409, 5122}, false, 7},
    };
    for (const Case& c : cases) {
        // The old application goes first, then an empty clipboard is put in place, and only then
        // is the new application made. Nothing that an earlier case cut or copied can be pasted in
        // a later one.
        app.reset();
        clipboard = std::make_unique<vqClipBoard>(&tables, "clip.dbf");  // empty
        app = makeApp();
        load(*app, {"LD %I0.1", "(* pump *)", "AND %I0.2", "ST %Q0.1", "LD %I0.3", "ST %Q0.2", "END"});
        // Loading must not leave an action behind, or the case with nothing to undo would find
        // one.
        app->GetLA()->disableUndo();
        auto editor = makeEditor();
        host.running = c.running;
        // Cleared after the editor is made, so that only codes from the action itself are
        // compared.
        host.shown.clear();
        if (c.selection) {
            editor->startSelection(3, 1);
            editor->extendSelectionDown(4, 3);
        }
        switch (c.action) {
        // cutSelection returns the first line it removed, here 3, or 0 if nothing was cut. Seven
        // lines afterwards mean that the cut was refused.
        case Cut: EXPECT_EQ(editor->cutSelection(), c.linesAfter == 7 ? 0 : 3) << c.name; break;
        case Copy: editor->copySelection(); break;
        case Paste: editor->pasteAt(2); break;
        case Undo: editor->undoLast(); break;
        }
        EXPECT_EQ(host.shown, c.shown) << c.name;
        EXPECT_EQ(editor->selectionActive(), c.selectionAfter) << c.name;
        EXPECT_EQ(app->GetLA()->NumLines(), c.linesAfter) << c.name;
    }
}

TEST_F(ListEditorTest, CutPasteAndUndoRestoreTheProgram)
{
    auto editor = makeEditor();
    // Read from the program and not copied from the literals, because the comment comes back in
    // capitals.
    const auto before = texts(*app);
    editor->startSelection(3, 1);
    editor->extendSelectionDown(4, 3);
    ASSERT_EQ(editor->cutSelection(), 3);
    EXPECT_EQ(texts(*app), (std::vector<std::string>{"LD %I0.1", "(* PUMP *)", "LD %I0.3", "ST %Q0.2", "END"}));
    editor->pasteAt(3);
    EXPECT_EQ(lastShown(), 5403);
    EXPECT_EQ(texts(*app), before);
    editor->undoLast();
    EXPECT_EQ(lastShown(), 5410);
    EXPECT_EQ(app->GetLA()->NumLines(), 5);
    EXPECT_FALSE(editor->selectionActive());
}

// undoLast does nothing and shows nothing when the last action is a typed line, which the program
// reports as 3. The assertion on undoAction makes sure this state is really reached.
TEST_F(ListEditorTest, UndoLeavesATypedLineAlone)
{
    auto editor = makeEditor();
    vqString t("LD %I0.5");
    ASSERT_TRUE(app->GetLA()->replaceLine(t, 1, vqLineArray::alwaysFALSE));
    app->GetLA()->setUndoTyping(1);
    ASSERT_EQ(app->GetLA()->undoAction(), 3);
    editor->undoLast();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(texts(*app)[0], "LD %I0.5");
}

// Animation blocks a paste, and the code has to be the one worded for pasting. The status text is
// converted to UTF-8 before it is searched, because the literal is UTF-8 and the message is in the
// program's code page.
TEST_F(ListEditorTest, PasteWhileAnimatingSpeaksOfPasting)
{
    auto editor = makeEditor();
    app->GetLA()->connect();
    editor->toggleAnimation(1, 7);
    ASSERT_TRUE(editor->animating());
    editor->pasteAt(2);
    EXPECT_EQ(host.shown, std::vector<long>{CListEditor::kPasteWhileAnimating});
    const std::string text = vqCodePage::toUtf8(vqStatus(CListEditor::kPasteWhileAnimating).error(0).charText());
    EXPECT_NE(text.find("粘贴"), std::string::npos) << text;
    EXPECT_EQ(app->GetLA()->NumLines(), 7);
    app->GetLA()->disconnect();
}

TEST_F(ListEditorTest, OperatorIsAskedOnceForTheAdministratorLevel)
{
    host.level = 1;
    auto editor = makeEditor();
    // Making the editor at level 1 withholds write access without asking; the question comes with
    // the first attempt to change the program.
    EXPECT_EQ(editor->writeAccess(), 0);
    editor->startSelection(3, 0);
    EXPECT_EQ(editor->cutSelection(), 0);
    EXPECT_EQ(host.questions, std::vector<long>{CListEditor::kAskAdministrator});
    EXPECT_EQ(app->GetLA()->NumLines(), 7);
    // Refused once: not asked again, and nothing changes.
    EXPECT_EQ(editor->cutSelection(), 0);
    // Undo passes the same gate as cut, so after the refusal it neither asks nor changes anything.
    editor->undoLast();
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(app->GetLA()->NumLines(), 7);
    // The level read again: asked again, and granted.
    editor->readAccessLevel();
    // Set only after the first refusal, so the second question is the one that is answered with a
    // grant.
    host.grant = true;
    EXPECT_EQ(editor->cutSelection(), 3);
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(editor->writeAccess(), 1);
    EXPECT_EQ(app->GetLA()->NumLines(), 6);
}

// Of these levels only 1 lacks write access. There mayChangeProgram asks for the password, and the
// host refuses it; at 0, 98 and 99 no question may come up.
TEST_F(ListEditorTest, AccessFollowsTheLevel)
{
    for (int level : {0, 1, 98, 99}) {
        host.level = level;
        auto editor = makeEditor();
        EXPECT_EQ(editor->writeAccess(), level == 1 ? 0 : 1) << level;
        EXPECT_EQ(editor->mayChangeProgram(), level != 1) << level;
        EXPECT_TRUE(host.questions.empty() || level == 1);
        // The host is shared by all levels, so a question asked at level 1 must not be counted at
        // 98.
        host.questions.clear();
    }
}

TEST_F(ListEditorTest, DeletingEveryLineLeavesOneBlankLine)
{
    auto editor = makeEditor();
    editor->startSelection(1, 1);
    editor->deleteSelectedLines(1, 7);
    EXPECT_EQ(app->GetLA()->NumLines(), 1);
    EXPECT_EQ(std::string(editor->linePrefix(1)), "----  ");
    EXPECT_FALSE(editor->selectionActive());
}

TEST_F(ListEditorTest, AnimationNeedsAConnectionAndClearsTheSelection)
{
    auto editor = makeEditor();
    editor->startSelection(2, 1);
    // Not connected yet, so the switch has no effect and the selection stays.
    editor->toggleAnimation(1, 7);
    EXPECT_FALSE(editor->animating());
    EXPECT_TRUE(editor->selectionActive());
    app->GetLA()->connect();
    editor->toggleAnimation(1, 7);
    EXPECT_TRUE(editor->animating());
    EXPECT_FALSE(editor->selectionActive());
    EXPECT_TRUE(editor->animationTable().active);
    EXPECT_EQ(editor->animationTable().itemCount(), 5);  // END has no operand
    editor->toggleAnimation(1, 7);
    EXPECT_FALSE(editor->animating());
    EXPECT_EQ(editor->animationTable().itemCount(), 0);
    // -1 marks that no rows are animated.
    EXPECT_EQ(editor->animatedFirst(), -1);
    app->GetLA()->disconnect();
}

// A scroll by one line exchanges only the operands of the lines that leave and enter, while a jump
// rebuilds the table. valuesValid tells the two apart: it stays 1 after the small steps and falls
// to 0 after the restart.
TEST_F(ListEditorTest, AnimatedRowsMoveByALineWithoutARestart)
{
    load(*app, {"LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2", "LD %I0.3", "ST %Q0.1", "LD %I0.4"});
    auto editor = makeEditor();
    app->GetLA()->connect();
    CAnimationTable& table = editor->animationTable();
    editor->toggleAnimation(1, 3);
    ASSERT_EQ(table.itemCount(), 3);
    // Set by hand, because no cycle runs in this test.
    table.valuesValid = 1;  // as after a complete cycle

    editor->setAnimatedRows(2, 4);  // one line down
    EXPECT_EQ(table.findItem("%I0.1"), nullptr);
    EXPECT_NE(table.findItem("%Q0.2"), nullptr);
    EXPECT_EQ(table.valuesValid, 1) << "a one-line scroll keeps the table running";

    editor->setAnimatedRows(3, 5);  // line 2 leaves: its %Q0.1 goes
    EXPECT_EQ(table.findItem("%Q0.1"), nullptr);
    EXPECT_NE(table.findItem("%I0.3"), nullptr);
    editor->setAnimatedRows(4, 6);  // %Q0.1 comes back with line 6
    EXPECT_EQ(table.findItem("%I0.2"), nullptr);
    EXPECT_NE(table.findItem("%Q0.1"), nullptr);
    EXPECT_EQ(table.itemCount(), 3);
    EXPECT_EQ(table.valuesValid, 1);

    editor->setAnimatedRows(1, 7);  // a jump: restarted
    EXPECT_EQ(table.itemCount(), 6);
    EXPECT_EQ(table.findItem("%Q0.1")->userCount, 2);
    EXPECT_EQ(table.valuesValid, 0);
    EXPECT_EQ(editor->animatedFirst(), 1);
    EXPECT_EQ(editor->animatedLast(), 7);
    app->GetLA()->disconnect();
}

TEST_F(ListEditorTest, ValuesColumn)
{
    load(*app, {"LD %I0.1", "(* note *)", "END", "LD [ %MW3 < %MW1 ]", "LD %I0.1"});
    app->GetLA()->connect();
    struct Case {
        const char* name;
        int hex;
        bool valid;
        int line;
        int pad;
        // Operand name, then its value and whether it is forced: {1, 1} on a bit shows "f 1". The
        // word 0xFFFF shows as -1, or as FFFF with the hexadecimal setting, where 26 becomes 1A.
        std::vector<std::pair<const char*, std::pair<unsigned, unsigned>>> values;
        std::string text;
    } cases[] = {
        {"one bit", 0, true, 1, 1, {{"%I0.1", {1, 0}}}, "1" + std::string(22, ' ')},
        {"forced bit", 0, true, 1, 0, {{"%I0.1", {1, 1}}}, "f 1"},
        {"before a complete cycle", 0, false, 1, 0, {{"%I0.1", {1, 0}}}, "* "},
        {"comment line", 0, true, 2, 1, {}, ""},
        {"beyond the last line", 0, true, 6, 1, {}, ""},
        {"no operand", 0, true, 3, 1, {}, std::string(23, ' ')},
        {"two operands", 0, true, 4, 0, {{"%MW3", {1, 0}}, {"%MW1", {0, 0}}}, "1/0"},
        {"two operands before a complete cycle", 0, false, 4, 1, {}, "* /* " + std::string(18, ' ')},
        {"signed word", 0, true, 4, 0, {{"%MW3", {0xFFFF, 0}}, {"%MW1", {7, 0}}}, "-1/7"},
        {"signed word in hexadecimal", 1, true, 4, 0, {{"%MW3", {0xFFFF, 0}}, {"%MW1", {26, 0}}}, "FFFF/1A"},
    };
    for (const Case& c : cases) {
        // Stored before the editor is made, which reads the setting from the profile at that
        // point.
        ASSERT_TRUE(vqUserProfile("AppDefaults", ini.c_str(), nullptr).setInteger("HexAnimation", c.hex));
        auto editor = makeEditor();
        // Fills the table with the operands of all five lines, so that findItem below can return
        // them.
        editor->toggleAnimation(1, 5);
        CAnimationTable& table = editor->animationTable();
        for (const auto& [name, v] : c.values) {
            CAnimationItem* item = table.findItem(name);
            ASSERT_NE(item, nullptr) << c.name << " " << name;
            ASSERT_TRUE(item->reference.write(v.first, v.second)) << c.name;
        }
        // Set after the toggle, since starting the animation resets it. With 0 each operand shows
        // a star in place of its value.
        table.valuesValid = c.valid ? 1 : 0;
        EXPECT_EQ(std::string(editor->valuesText(c.line, c.pad)), c.text) << c.name;
        EXPECT_TRUE(boxes.asked().empty()) << c.name;
    }
    app->GetLA()->disconnect();
}

TEST_F(ListEditorTest, SettingsRoundTrip)
{
    {
        // The inner block ends this profile object before the editor reads the same file.
        vqUserProfile p("AppDefaults", ini.c_str(), nullptr);
        ASSERT_TRUE(p.setInteger("DisplaySymbols", 0));
        ASSERT_TRUE(p.setInteger("BehaveOnLine", 1));
    }
    auto editor = makeEditor();
    EXPECT_EQ(editor->showSymbols(), 0);
    EXPECT_EQ(editor->behaveOnline(), 1);
    // HexAnimation was not written, so this is the editor's default.
    EXPECT_EQ(editor->hexAnimation(), 0);
    editor->setShowSymbols(1);
    editor->saveSettings();
    // Read through a new profile object with 0 as the default, so a 1 can only come from what
    // saveSettings wrote.
    EXPECT_EQ(vqUserProfile("AppDefaults", ini.c_str(), nullptr).getInteger("DisplaySymbols", 0), 1);
}
