// The list view's current line without a window: typing, Enter and Insert, Backspace and
// Delete, and what submitting the line does offline, connected and with "BehaveOnLine".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "model/program/tests/application_fixture.h"
#include "workbench/listeditor/CListEditor.h"
#include "workbench/listeditor/CListLineEdit.h"

namespace {

// Drives the line editor through a real CListEditor and a loaded program, with a host that records
// messages in place of a user interface. Keys change the line's buffer, and submitting it carries
// the text into the program's line array, whose texts and line count are then compared. Refusals
// come back as codes in shown or boxes. A test sets the access level, program and profile first
// and then calls start, which builds the editor and the line on them.
class Host : public CListEditorHost {
public:
    int accessLevel() override { return level; }
    // Refuses every request for a higher level, so a test at level 1 stays without write access.
    vqStatus checkPassword(long) override { return vqStatus(2351); }
    void showStatus(const vqStatus& status) override { shown.push_back(status.code()); }
    // Recorded as 0, so a cleared status bar appears in sequence among the codes and is not
    // mistaken for silence.
    void clearStatus() override { shown.push_back(0); }
    void beep() override { ++beeps; }
    // Kept apart from shown, because closeLine is expected to report a lost edit in both places.
    void showBox(const vqStatus& status, int) override { boxes.push_back(status.code()); }
    bool plcRunning(vqLineArray&) override { return running; }

    int level = 0;
    bool running = false;
    int beeps = 0;
    std::vector<long> shown;
    std::vector<long> boxes;
};

}  // namespace

class LineEditTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        load(*app, {"LD %I0.1", "ST %Q0.1", "", "LD %I0.2", "", "ST %Q0.2", "END"});
        ini = folder.path("editor.prt");
    }
    // Not part of SetUp, because the editor takes over the access level and the profile settings
    // when it is made. Tests that loop over cases call it again for a fresh editor and line.
    void start()
    {
        editor = std::make_unique<CListEditor>(host, *app, ini.c_str());
        // Until the focus has been noted, commitLine submits nothing, and the tests that expect a
        // stored line would find the old text.
        editor->noteFocusSeen();
        line = std::make_unique<CListLineEdit>(*editor);
    }
    void type(const std::string& text)
    {
        // The cast keeps bytes above 127 positive where char is signed, as the bytes of
        // double-byte characters can be.
        for (char c : text) line->typeChar(static_cast<unsigned char>(c));
    }
    vqLineArray& la() { return *app->GetLA(); }

    // Members are destroyed in reverse order, so the line goes before the editor it was built on,
    // and the editor before this host.
    Host host;
    std::string ini;
    std::unique_ptr<CListEditor> editor;
    std::unique_ptr<CListLineEdit> line;
};

// The 150 characters go in without a beep, and the next one is refused, beeps once and leaves the
// buffer as it was. The limit acts at a length of exactly 150: a buffer that inserted text has
// brought to 160 grows to 161.
TEST_F(LineEditTest, TypingStopsAtExactly150Bytes)
{
    start();
    line->load(3);
    type(std::string(150, 'A'));
    ASSERT_EQ(line->buffer().size(), 150u);
    EXPECT_EQ(host.beeps, 0);
    EXPECT_EQ(line->typeChar('B'), CListLineEdit::Result::Refused);
    EXPECT_EQ(line->buffer(), std::string(150, 'A'));
    EXPECT_EQ(host.beeps, 1);

    // A longer buffer, from inserted text, still takes typing.
    line->load(5);
    line->insertText(std::string(160, 'C').c_str());
    EXPECT_EQ(line->typeChar('D'), CListLineEdit::Result::LineChanged);
    EXPECT_EQ(line->buffer(), std::string(160, 'C') + "D");
}

TEST_F(LineEditTest, TypedLineIsCompiledAndEnterOpensTheNextLine)
{
    start();
    line->load(3);
    type("LD %I0.5\r");
    EXPECT_EQ(line->currentLine(), 4);
    EXPECT_TRUE(line->buffer().empty());
    EXPECT_EQ(la().NumLines(), 8);
    EXPECT_EQ(texts(*app)[2], "LD %I0.5");
    EXPECT_EQ(std::string(editor->linePrefix(3)), "   2  ");
    EXPECT_EQ(std::string(editor->linePrefix(4)), "----  ");

    // Enter on an unchanged line submits it all the same and opens a line below.
    line->load(1);
    EXPECT_EQ(line->typeChar('\r'), CListLineEdit::Result::LineOpened);
    EXPECT_EQ(line->currentLine(), 2);
    EXPECT_EQ(la().NumLines(), 9);
}

TEST_F(LineEditTest, EnterAndInsertOnAFullProgramKeepTheCaretAndSaySo)
{
    // With kMaxLines lines there is no room to open another, so both Enter and Insert must fail
    // with 5002 and leave the caret on its line.
    std::vector<std::string> lines(vqLineArray::kMaxLines, "");
    lines[0] = "LD %I0.1";
    load(*app, lines);
    start();
    line->load(1);
    EXPECT_EQ(line->typeChar('\r'), CListLineEdit::Result::Refused);
    EXPECT_EQ(line->currentLine(), 1);
    EXPECT_EQ(line->buffer(), "LD    %I0.1");  // as the model writes it
    EXPECT_EQ(host.shown.back(), 5002);

    // Insert goes through its own method, so the full program is tried again from a blank line.
    line->load(4);
    EXPECT_EQ(line->insertLine(), CListLineEdit::Result::Refused);
    EXPECT_EQ(line->currentLine(), 4);
    EXPECT_EQ(la().NumLines(), vqLineArray::kMaxLines);
    EXPECT_EQ(host.shown.back(), 5002);
}

TEST_F(LineEditTest, InsertOpensAnEmptyLineInPlace)
{
    start();
    line->load(2);
    EXPECT_EQ(line->insertLine(), CListLineEdit::Result::LineOpened);
    EXPECT_EQ(line->currentLine(), 2);
    EXPECT_EQ(la().NumLines(), 8);
    EXPECT_EQ(texts(*app)[1], "");
    EXPECT_EQ(texts(*app)[2], "ST %Q0.1");
}

TEST_F(LineEditTest, BackspaceAndDeleteAtTheEdgesOfLines)
{
    using R = CListLineEdit::Result;
    struct Case {
        const char* name;
        std::vector<std::string> program;
        int line;
        // When false, the caret stays at column 0, where load leaves it.
        bool toEnd;
        bool backspace;
        R result;
        int currentAfter;
        int caretAfter;
        int linesAfter;
    } cases[] = {
        {"backspace at column 0 of an empty line 1", {"", "LD %I0.1"}, 1, false, true, R::None, 1, 0, 2},
        {"backspace at column 0 of an empty line 5 goes to the end of line 4",
         {"LD %I0.1", "ST %Q0.1", "LD %I0.2", "ST %Q0.2", "", "END"},
         5,
         false,
         true,
         R::LineDeleted,
         4,
         11,
         5},
        {"backspace at column 0 of a line with text", {"LD %I0.1", "ST %Q0.1"}, 2, false, true, R::None, 2, 0, 2},
        {"backspace at the end takes one character", {"LD %I0.1", "ST %Q0.1"}, 2, true, true, R::LineChanged, 2, 10, 2},
        {"delete at the end of a line with text", {"LD %I0.1", "ST %Q0.1"}, 1, true, false, R::None, 1, 11, 2},
        {"delete on an empty line that is not the last",
         {"LD %I0.1", "", "END"},
         2,
         false,
         false,
         R::LineDeleted,
         2,
         0,
         2},
        {"delete on an empty last line", {"LD %I0.1", ""}, 2, false, false, R::None, 2, 0, 2},
        {"delete at column 0 of a line with text", {"LD %I0.1", "END"}, 1, false, false, R::LineChanged, 1, 0, 2},
    };
    for (const Case& c : cases) {
        load(*app, c.program);
        // A new editor and line for each case, so no caret or selection is carried over from the
        // one before.
        start();
        line->load(c.line);
        if (c.toEnd) line->caretEnd();
        const R r = c.backspace ? line->backspace() : line->deleteKey();
        EXPECT_EQ(int(r), int(c.result)) << c.name;
        EXPECT_EQ(line->currentLine(), c.currentAfter) << c.name;
        EXPECT_EQ(line->caretColumn(), c.caretAfter) << c.name;
        EXPECT_EQ(la().NumLines(), c.linesAfter) << c.name;
    }
}

TEST_F(LineEditTest, DeletingMarkedLinesWhileRunningIsRefused)
{
    start();
    editor->startSelection(2, 1);
    editor->extendSelectionDown(3, 2);
    host.running = true;
    EXPECT_EQ(line->deleteKey(), CListLineEdit::Result::Refused);
    EXPECT_EQ(host.shown, std::vector<long>{CListLineEdit::kMarkedLinesInRun});
    EXPECT_FALSE(editor->selectionActive());
    EXPECT_EQ(la().NumLines(), 7);

    host.running = false;
    editor->startSelection(2, 1);
    editor->extendSelectionDown(3, 2);
    EXPECT_EQ(line->deleteKey(), CListLineEdit::Result::LineDeleted);
    EXPECT_EQ(la().NumLines(), 5);
    EXPECT_EQ(line->currentLine(), 2);
    EXPECT_EQ(line->buffer(), "LD    %I0.2");
}

// commitLine returns true when the caret must stay. An invalid line holds it when connected or
// when BehaveOnLine is 1; otherwise the line is stored with its error and the caret may leave.
TEST_F(LineEditTest, LeavingAnInvalidLine)
{
    struct Case {
        const char* name;
        bool connected;
        int behaveOnline;
        bool stays;
    } cases[] = {
        {"offline", false, 0, false},
        {"offline with BehaveOnLine", false, 1, true},
        {"connected", true, 0, true},
    };
    for (const Case& c : cases) {
        load(*app, {"LD %I0.1", "ST %Q0.1", "END"});
        // Written before start, because the editor reads its settings from this profile when it is
        // made.
        ASSERT_TRUE(vqUserProfile("AppDefaults", ini.c_str(), nullptr).setInteger("BehaveOnLine", c.behaveOnline));
        start();
        if (c.connected) la().connect();
        // Drops the codes of the previous case and of the set-up, so that the single message
        // counted below comes from commitLine.
        host.shown.clear();
        line->load(2);
        line->caretEnd();
        // Makes "ST    %Q0.1 AND", which does not compile.
        type(" AND");
        EXPECT_EQ(line->commitLine(), c.stays) << c.name;
        EXPECT_EQ(line->modified(), c.stays) << c.name;
        ASSERT_EQ(host.shown.size(), 1u) << c.name;
        EXPECT_NE(host.shown[0], 0) << c.name;
        if (!c.stays) {
            // The first four characters are the controller number; the error mark follows them.
            EXPECT_EQ(std::string(editor->linePrefix(2)).substr(4), "? ") << c.name;
        }
        if (c.connected) {
            EXPECT_EQ(texts(*app)[1], "ST %Q0.1") << c.name << ": left as it was";
        }
        // Also reached in the offline cases, so that the next program is loaded without a
        // connection.
        la().disconnect();
    }
}

TEST_F(LineEditTest, ACutCommentIsAccepted)
{
    start();
    line->load(3);
    // This is 12 + 130 + 3 = 145 bytes, below the typing limit of 150, so the whole text reaches
    // the buffer and only the submission shortens the comment.
    type("LD %I0.3 (* " + std::string(130, 'C') + " *)");
    // False lets the caret leave: the cut is a notice, not a refusal, and the line no longer
    // counts as modified.
    EXPECT_FALSE(line->commitLine());
    EXPECT_EQ(host.shown, std::vector<long>{CListLineEdit::kCommentCut});
    EXPECT_FALSE(line->modified());
}

TEST_F(LineEditTest, NothingIsSubmittedBeforeTheFocusOrWhileAnimating)
{
    // Built by hand because start would note the focus. Typing already works in this state, but
    // the commit leaves the stored line unchanged.
    editor = std::make_unique<CListEditor>(host, *app, ini.c_str());
    line = std::make_unique<CListLineEdit>(*editor);
    line->load(1);
    line->caretEnd();
    type("3");
    EXPECT_EQ(line->buffer(), "LD    %I0.13");
    EXPECT_FALSE(line->commitLine());
    EXPECT_EQ(texts(*app)[0], "LD %I0.1");

    editor->noteFocusSeen();
    la().connect();
    // Animation needs the connection made just before. From here typing returns None and leaves
    // the buffer alone, and commitLine reports no reason to stay.
    editor->toggleAnimation(1, 7);
    ASSERT_TRUE(editor->animating());
    EXPECT_EQ(line->typeChar('4'), CListLineEdit::Result::None);
    EXPECT_EQ(line->buffer(), "LD    %I0.13");
    EXPECT_FALSE(line->commitLine());
    la().disconnect();
}

TEST_F(LineEditTest, AnOperatorRefusedTheAdministratorLevelCannotType)
{
    // Set before start, since the editor reads the level when it is made. The host refuses the
    // password, so the three edits return None and change neither the buffer nor the line count.
    host.level = 1;
    start();
    line->load(1);
    EXPECT_EQ(line->typeChar('X'), CListLineEdit::Result::None);
    EXPECT_EQ(line->backspace(), CListLineEdit::Result::None);
    EXPECT_EQ(line->insertLine(), CListLineEdit::Result::None);
    EXPECT_EQ(line->buffer(), "LD    %I0.1");  // as the model writes it
    EXPECT_EQ(la().NumLines(), 7);
}

// Columns count bytes. After "(* " the character takes columns 3 and 4 and the A stands at 5, so
// the arrows jump between 3 and 5, and a caret set to 4 goes back to 3. Backspace and Delete take
// both bytes at once, since half a character would spoil the text.
TEST_F(LineEditTest, CaretNeverStandsInsideADoubleByteCharacter)
{
    const std::string pump = vqCodePage::fromUtf8("泵");
    // The column numbers below depend on a length of two bytes in the program's code page.
    ASSERT_EQ(pump.size(), 2u);
    start();
    line->load(3);
    line->insertText(("(* " + pump + "A *)").c_str());
    line->setCaretColumn(3);
    line->caretRight();
    EXPECT_EQ(line->caretColumn(), 5);
    line->caretLeft();
    EXPECT_EQ(line->caretColumn(), 3);
    line->setCaretColumn(4);
    EXPECT_EQ(line->caretColumn(), 3);
    line->setCaretColumn(5);
    line->backspace();
    EXPECT_EQ(line->buffer(), "(* A *)");
    EXPECT_EQ(line->caretColumn(), 3);
    line->insertText(pump.c_str());
    line->setCaretColumn(3);
    line->deleteKey();
    EXPECT_EQ(line->buffer(), "(* A *)");
}

// closeLine returns true when the edit is lost. Offline even an invalid line is stored, so nothing
// is lost. Connected, the program refuses it and keeps "LD %I0.1", and the user gets one box with
// the code that the status bar shows.
TEST_F(LineEditTest, AnEditThatCannotBeStoredWhenTheViewGoesIsReported)
{
    struct Case {
        const char* name;
        bool connected;
        const char* typed;
        bool lost;
        const char* stored;
    } cases[] = {
        {"valid, offline", false, "LD %I0.7", false, "LD %I0.7"},
        {"invalid, offline: stored with its error", false, "LD %I0.7 AND", false, "LD %I0.7 AND"},
        {"invalid, connected: lost", true, "LD %I0.7 AND", true, "LD %I0.1"},
    };
    for (const Case& c : cases) {
        load(*app, {"LD %I0.1", "ST %Q0.1", "END"});
        start();
        if (c.connected) la().connect();
        host.boxes.clear();
        line->load(1);
        // Empties the line one character at a time from its end, so that the typed text replaces
        // the old instruction and is not added to it.
        while (!line->buffer().empty()) {
            line->caretEnd();
            line->backspace();
        }
        type(c.typed);
        EXPECT_EQ(line->closeLine(), c.lost) << c.name;
        EXPECT_EQ(host.boxes.size(), c.lost ? 1u : 0u) << c.name;
        if (c.lost) {
            EXPECT_EQ(host.boxes[0], host.shown.back()) << c.name << ": the same refusal as in the status bar";
        }
        la().disconnect();
        EXPECT_EQ(texts(*app)[0], c.stored) << c.name;
    }
}
