// The configuration window's view without a window: kinds, rows, selection and header pane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigText.h"
#include "workbench/config/CConfigViewModel.h"

namespace {

// The view returns its text in the application's code page, where a Chinese character takes two
// bytes, so each expected literal is converted from UTF-8 before it is compared, searched for or
// measured.
std::string cp(const char* utf8) { return vqCodePage::fromUtf8(utf8); }

// Gives each test an application whose four registers have type 0, because the register table
// cannot be built from the type a new application holds. The tests then put their own view over
// the application's object list.
class ConfigViewTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        // A new application's registers hold a type the catalogue refuses.
        vqPLCObjectList& o = *app->GetObjList();
        // The types are changed inside a configuration transaction that is completed before the
        // test body runs, so the views start from finished values. A failed assertion here also
        // keeps the test body from running.
        ASSERT_TRUE(o.startConfigTransaction());
        // Each name is resolved to a reference, the value is put into that reference, and only the
        // write on the object list hands it over to the application.
        for (const char* n : {"%R0.TYP", "%R1.TYP", "%R2.TYP", "%R3.TYP"}) {
            vqReference ref;
            ASSERT_TRUE(o.getReference(vqString(n), ref, 1, 0));
            ASSERT_TRUE(ref.write(vqValue(1, 0)));
            ASSERT_TRUE(o.write(ref));
        }
        ASSERT_TRUE(o.completeConfigTransaction());
    }
};

// The mapping between command and kind is checked in both directions, so two commands cannot share
// a kind unnoticed.
TEST(ConfigViewKinds, EachCommandShowsItsKind)
{
    // The commands run from 32771 to 32786 without a gap, one per kind. Only the first four are
    // list kinds, the ones with a selectable row per instance.
    const struct {
        long command;
        CConfigViewModel::Kind kind;
        bool list;
    } cases[] = {
        {32771, CConfigViewModel::Timers, true},        {32772, CConfigViewModel::Counters, true},
        {32773, CConfigViewModel::Constants, true},     {32774, CConfigViewModel::Registers, true},
        {32775, CConfigViewModel::Drums, false},        {32776, CConfigViewModel::FastCounter, false},
        {32777, CConfigViewModel::PlsPwm, false},       {32778, CConfigViewModel::InputFilter, false},
        {32779, CConfigViewModel::LatchInputs, false},  {32780, CConfigViewModel::RunStopInput, false},
        {32781, CConfigViewModel::SafetyOutput, false}, {32782, CConfigViewModel::ScanMode, false},
        {32783, CConfigViewModel::AppName, false},      {32784, CConfigViewModel::ExtPort, false},
        {32785, CConfigViewModel::ProgPort, false},     {32786, CConfigViewModel::Schedule, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConfigViewModel::kindOfCommand(c.command), c.kind) << c.command;
        EXPECT_EQ(CConfigViewModel::commandOfKind(c.kind), c.command) << c.command;
        EXPECT_EQ(CConfigViewModel::isListKind(c.kind), c.list) << c.command;
    }
    // These are the direct neighbours of the range, 32771 - 1 and 32786 + 1. Both must give None
    // and not the nearest kind.
    EXPECT_EQ(CConfigViewModel::kindOfCommand(32770), CConfigViewModel::None);
    EXPECT_EQ(CConfigViewModel::kindOfCommand(32787), CConfigViewModel::None);
}

TEST_F(ConfigViewTest, ListKindsShowOneRowPerInstanceUnderTheirTitle)
{
    // The row count is the number of instances, so the 4 for registers matches %R0 to %R3 set up
    // by the fixture. Only the start of a title is compared, because the columns after it are not
    // the point here.
    const struct {
        CConfigViewModel::Kind kind;
        size_t rows;
        const char* prefix;
        const char* titleStart;
    } cases[] = {
        {CConfigViewModel::Timers, 32, "  %TM", " %TM    类型"},
        {CConfigViewModel::Counters, 16, "  %C", " %C        预置值"},
        {CConfigViewModel::Constants, 64, " %KW", " %KW   十进制"},
        {CConfigViewModel::Registers, 4, "  %R", " %R       类型"},
    };
    CConfigViewModel view(app->GetObjList());
    for (const auto& c : cases) {
        ASSERT_TRUE(view.show(c.kind));
        ASSERT_EQ(view.lines().size(), c.rows);
        for (size_t i = 0; i < c.rows; ++i) {
            // Searching backwards from position 0 can match only at position 0, which makes this a
            // prefix test. For timer 12 the line must begin with "  %TM12".
            EXPECT_EQ(view.lines()[i].rfind(c.prefix + std::to_string(i), 0), 0u) << view.lines()[i];
            // Rows of a list kind carry no column borders; these appear only in whole tables such
            // as the one twoLineTable builds.
            EXPECT_EQ(view.lines()[i].find('|'), std::string::npos);
        }
        EXPECT_EQ(view.title().rfind(cp(c.titleStart), 0), 0u) << view.title();
        EXPECT_EQ(view.currentInstance(), 0);
        EXPECT_EQ(view.highlightedRow(), 0);
    }
    // A kind that is neither a list nor registered with a table can still be shown. Its title is
    // one blank and -1 stands for no instance and no row. This holds only while no table is
    // registered for ScanMode, and registrations are shared by all views.
    ASSERT_TRUE(view.show(CConfigViewModel::ScanMode));
    EXPECT_EQ(view.title(), " ");
    EXPECT_EQ(view.currentInstance(), -1);
    EXPECT_EQ(view.highlightedRow(), -1);
    EXPECT_FALSE(view.canEdit());
}

// Follows instance and highlighted row together, since a click can make them differ while up and
// down keep them equal.
TEST_F(ConfigViewTest, UpDownAndClickMoveTheSelection)
{
    CConfigViewModel view(app->GetObjList());
    ASSERT_TRUE(view.show(CConfigViewModel::Registers));
    view.up();  // row 0: only scrolls
    EXPECT_EQ(view.currentInstance(), 0);
    view.down();
    EXPECT_EQ(view.currentInstance(), 1);
    EXPECT_EQ(view.highlightedRow(), 1);
    // From row 1 the three steps give 2, 3 and 3 again: the selection stops at the last of the
    // four registers and does not wrap to row 0.
    view.down();
    view.down();
    view.down();  // the last row stays
    EXPECT_EQ(view.currentInstance(), 3);
    view.up();
    EXPECT_EQ(view.currentInstance(), 2);
    EXPECT_EQ(view.highlightedRow(), 2);
    view.click(1);
    EXPECT_EQ(view.currentInstance(), 1);
    EXPECT_TRUE(view.canEdit());
    view.click(9);  // below the rows: highlighted, not an instance, nothing to edit
    EXPECT_EQ(view.highlightedRow(), 9);
    EXPECT_EQ(view.currentInstance(), 1);
    EXPECT_FALSE(view.canEdit());
    // Showing another kind also drops the highlight left on row 9. Without instances, neither a
    // click nor a step may create a selection.
    ASSERT_TRUE(view.show(CConfigViewModel::Drums));
    view.click(0);
    view.down();
    EXPECT_EQ(view.currentInstance(), -1);
    EXPECT_EQ(view.highlightedRow(), -1);
}

TEST_F(ConfigViewTest, TheHeaderPaneFollowsTheScrollWithoutSplittingACharacter)
{
    CConfigViewModel view(app->GetObjList());
    ASSERT_TRUE(view.show(CConfigViewModel::Timers));
    const std::string title = view.title();  // " %TM    类型 调整 ..."
    // The title opens with one blank, "%TM" and four blanks, so the first double-byte character
    // starts at byte 8. The cases below are built round this offset.
    const size_t lead = title.find(cp("类"));
    ASSERT_NE(lead, std::string::npos);
    // The column counts bytes. Column 8 starts on a whole character and shows the title from
    // there. Column 9 falls on its second byte, so a blank takes the place of that half and the
    // text goes on from byte 10, which keeps the columns aligned with the rows. At or past the end
    // the pane gets one blank, not an empty text.
    const struct {
        int column;
        std::string shown;
    } cases[] = {
        {0, title},
        {3, title.substr(3)},
        {static_cast<int>(lead), title.substr(lead)},
        {static_cast<int>(lead) + 1, " " + title.substr(lead + 2)},
        // The title ends with a double-byte character: its last byte is that character's half.
        {static_cast<int>(title.size()) - 2, title.substr(title.size() - 2)},
        {static_cast<int>(title.size()) - 1, " "},
        {static_cast<int>(title.size()), " "},
        {500, " "},
    };
    for (const auto& c : cases) EXPECT_EQ(view.headerFrom(c.column), c.shown) << c.column;
    ASSERT_TRUE(view.show(CConfigViewModel::PlsPwm));
    EXPECT_EQ(view.headerFrom(0), " ");
}

TEST(ConfigViewLines, LinesAreSplitAndCutBetweenCharacters)
{
    // The lengths in the cases count on this character taking exactly two bytes, so that is
    // asserted first.
    const std::string wide = cp("中");
    ASSERT_EQ(wide.size(), 2u);
    const std::string a253(253, 'a'), a254(254, 'a');
    // A line holds at most 254 bytes and the rest is dropped, not carried to a new line. 254
    // letters plus "b" lose the "b". 253 letters plus a wide character make 255 bytes, so the
    // whole character goes and 253 remain. 252 letters plus the wide character make exactly 254
    // and stay whole.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\ntail", {"one"}},  // text after the last line feed is not a line
        {"\n\n", {"", ""}},
        {a254 + "b\n", {a254}},
        {a253 + wide + "\n", {a253}},  // the character would straddle the limit
        {a253.substr(1) + wide + "\n", {a253.substr(1) + wide}},
    };
    for (const auto& c : cases) EXPECT_EQ(CConfigViewModel::splitLines(c.text), c.lines) << c.text.size();
}

}  // namespace

namespace {
// Stands in for a real table formatter. It appends to the text it is given and ends both lines
// with a line feed, because splitLines ignores text after the last one.
vqStatus twoLineTable(vqPLCObjectList*, std::string& out)
{
    out += "+--+\n|ab|\n";
    return vqStatus();
}
}  // namespace

TEST_F(ConfigViewTest, ARegisteredKindShowsItsWholeTableWithoutRows)
{
    CConfigViewModel view(app->GetObjList());
    // Registration is static and not tied to a view: this view was constructed earlier and still
    // finds the table when it shows the kind. The number selects the message that becomes the
    // title.
    CConfigViewModel::registerTable(CConfigViewModel::ScanMode, twoLineTable, 3600);
    // A list kind keeps its own formatter.
    CConfigViewModel::registerTable(CConfigViewModel::Timers, twoLineTable);
    ASSERT_TRUE(view.show(CConfigViewModel::ScanMode));
    EXPECT_EQ(view.lines(), (std::vector<std::string>{"+--+", "|ab|"}));
    EXPECT_EQ(view.title(), CConfigText::messageText(3600).charText());
    EXPECT_EQ(view.currentInstance(), -1);
    ASSERT_TRUE(view.show(CConfigViewModel::Timers));
    // 32 rows instead of the two lines of the registered table show that the registration for a
    // list kind had no effect.
    EXPECT_EQ(view.lines().size(), 32u);
    // A null formatter removes the registration. Without this step the table would stay for later
    // tests in the same process, and the one expecting a blank ScanMode title would fail.
    CConfigViewModel::registerTable(CConfigViewModel::ScanMode, nullptr);
    ASSERT_TRUE(view.show(CConfigViewModel::ScanMode));
    EXPECT_TRUE(view.lines().empty());
}
