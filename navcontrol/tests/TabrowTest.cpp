// The record navigation control offscreen on a SQLite file of the test's own: its layout in
// twips, its saved properties, the data request's messages and reuse, and the four buttons at
// both ends of the record set.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "navcontrol/Tabrow.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "tests/support/TempFolder.h"

using namespace tabrow;

namespace {

TEST(TabrowLayout, ButtonsAtTheEndsAndTheLabelBetween)
{
    // For 4000 by 400: last starts at 4000 - 300 - 60 = 3640, next at 3640 - 300 = 3340, the label
    // at 600 after two buttons, and its width is 3340 - 600 = 2740. At width 900 next starts at
    // 240, left of the label's 600, so the difference of -360 becomes 0. Button heights are H - 60
    // and have no such floor, hence -60 for the empty control.
    struct Case {
        float W, H;
        float prevLeft, nextLeft, lastLeft, labelLeft, labelWidth, buttonHeight;
    } cases[] = {
        {4000, 400, 300, 3340, 3640, 600, 2740, 340},
        {1260, 300, 300, 600, 900, 600, 0, 240},  // exactly room for the buttons
        {900, 300, 300, 240, 540, 600, 0, 240},   // narrower: the label keeps a width of 0
        {0, 0, 300, -660, -360, 600, 0, -60},
    };
    for (const Case& c : cases) {
        const Layout l = layoutTabrow(c.W, c.H, kButtonTwips, 195);
        EXPECT_EQ(l.picture.width, c.W);
        EXPECT_EQ(l.picture.height, c.H);
        EXPECT_EQ(l.first.left, 0);
        EXPECT_EQ(l.prev.left, c.prevLeft) << c.W;
        EXPECT_EQ(l.next.left, c.nextLeft) << c.W;
        EXPECT_EQ(l.last.left, c.lastLeft) << c.W;
        EXPECT_EQ(l.label.left, c.labelLeft) << c.W;
        EXPECT_EQ(l.label.width, c.labelWidth) << c.W;
        EXPECT_EQ(l.label.height, 195);
        // The label is centred in the height less 60: for H = 400 that is 170 - 97.5 = 72.5.
        EXPECT_EQ(l.label.top, (c.H - 60) / 2 - 97.5f) << c.W;
        for (const Box* b : {&l.first, &l.prev, &l.next, &l.last}) {
            EXPECT_EQ(b->height, c.buttonHeight);
            EXPECT_EQ(b->width, kButtonTwips);
            EXPECT_EQ(b->top, 0);
        }
    }
}

// Records the names reported to it in order, so tests can check which setters notify and that
// loading does not.
struct Form : Container {
    std::string displayName() const override { return "Tabrow1"; }
    void propertyChanged(const std::string& name) override { changed.push_back(name); }
    std::vector<std::string> changed;
};

// Each test gets its own database file, form window and initialised control. Members are destroyed
// in reverse order, so the control goes before the parent, the form it refers to and the folder
// holding its file.
class TabrowOnAForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.path("data.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        // Three rows give a first, a middle and a last record; Vacant opens without error but has
        // no record to stand on.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE Items (Name TEXT);"
                               "INSERT INTO Items VALUES ('a'), ('b'), ('c');"
                               "CREATE TABLE Vacant (Name TEXT);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(parent_.Create(nullptr, "form", WS_VISIBLE, CRect(0, 0, 400, 100), nullptr, 0));
        ASSERT_TRUE(control_.Create(&parent_, CRect(10, 10, 200, 40), 100));
        control_.InitProperties();
    }
    // Opens the record set over source and returns it.
    rs::Recordset* open(const char* source)
    {
        control_.setConnectionString(path_);
        control_.setRecordSource(source);
        return control_.GetDataMember();
    }
    // A null field reads as "<null>", which is how the tests recognise a record added without a
    // name.
    std::string name(rs::Recordset* r) { return r->field(0L).value_or("<null>"); }
    void press(UINT id) { control_.button(id)->click(); }
    std::vector<std::string> asked() const
    {
        std::vector<std::string> out;
        for (const auto& r : boxes_.asked()) out.push_back(r.text);
        return out;
    }

    mztest::TempFolder dir_{"tabrow"};
    std::string path_;
    Form form_;
    CWnd parent_;
    Tabrow control_{form_};
    ui::test::MessageBoxHook boxes_;
};

TEST_F(TabrowOnAForm, TheLayoutOfA4000By400Control)
{
    control_.resizeTwips(4000, 400);
    const Layout& l = control_.layout();
    EXPECT_EQ(l.last.left, 3640);
    EXPECT_EQ(l.next.left, 3340);
    EXPECT_EQ(l.label.left, 600);
    EXPECT_EQ(l.label.width, 2740);
    EXPECT_EQ(l.first.height, 340);
    EXPECT_GT(l.label.height, 0) << "the text height of the control's font";
    CRect r;
    control_.GetDlgItem(Tabrow::IDC_LAST)->GetWindowRect(&r);
    // Twips become pixels at 15 to one: 300 / 15 = 20, and 340 / 15 = 22.67, which is expected as
    // 23.
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 23);
    // Here next starts at 600 - 360 = 240, left of the label's 600, so the width is held at 0, on
    // the real window as well.
    control_.resizeTwips(600, 400);
    EXPECT_EQ(control_.layout().label.width, 0) << "never below zero";
    control_.GetDlgItem(Tabrow::IDC_CAPTION)->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 0);
}

TEST_F(TabrowOnAForm, PropertiesAreSavedWithTheirDefaultsLeftOut)
{
    EXPECT_EQ(control_.Caption(), "Tabrow1") << "a new control is captioned with its name";
    // Every property still equals its default, the caption included, since its default is the name
    // on the form. The bag therefore stays empty.
    PropertyBag fresh;
    control_.WriteProperties(fresh);
    EXPECT_EQ(fresh.size(), 0u);

    control_.setCaption("Clients");
    control_.setRecordSource("Items");
    control_.setBOFAction(adStayBOF);
    control_.setEOFAction(adDoAddNew);
    control_.setConnectionString(path_);
    // The exact list also shows that InitProperties in SetUp sent no notice.
    EXPECT_EQ(form_.changed,
              (std::vector<std::string>{"Caption", "RecordSource", "BOFAction", "EOFAction", "ConnectionString"}));
    PropertyBag bag;
    control_.WriteProperties(bag);
    EXPECT_EQ(bag.size(), 5u);

    // A separate form with its own list, so that notices from the loading control cannot mix with
    // those above.
    Form other;
    CWnd host;
    ASSERT_TRUE(host.Create(nullptr, "form", WS_VISIBLE, CRect(0, 0, 400, 100), nullptr, 0));
    Tabrow loaded(other);
    ASSERT_TRUE(loaded.Create(&host, CRect(0, 0, 200, 30), 1));
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Caption(), "Clients");
    EXPECT_EQ(loaded.RecordSource(), "Items");
    EXPECT_EQ(loaded.BOFAction(), adStayBOF);
    EXPECT_EQ(loaded.EOFAction(), adDoAddNew);
    EXPECT_EQ(loaded.ConnectionString(), path_);
    EXPECT_TRUE(other.changed.empty()) << "reading is not a change";

    // Values absent from the bag go back to their defaults; what was loaded before does not
    // linger.
    loaded.ReadProperties(PropertyBag());
    EXPECT_EQ(loaded.Caption(), "Tabrow1");
    EXPECT_EQ(loaded.EOFAction(), adDoMoveLast);
    EXPECT_EQ(loaded.RecordSource(), "");
}

TEST_F(TabrowOnAForm, TheDataRequestTellsWhatIsMissingAndReusesWhatItOpened)
{
    // The connection is checked before the source, and blanks count as missing. "x" is enough to
    // pass the first check, so the fourth and fifth cases are the ones that reach the opening
    // itself.
    struct Case {
        std::string connection, source, message;
    } cases[] = {
        {"", "Items", "No ConnectionString Specified!"},
        {"   ", "Items", "No ConnectionString Specified!"},
        {"x", " ", "No RecordSource Specified!"},
        {"/nonexistent/none.db", "Items", "Error: -2147467259\r\n\r\n"},
        {path_, "NoSuchTable", "Error: -2147467259\r\n\r\n"},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        control_.setConnectionString(c.connection);
        control_.setRecordSource(c.source);
        EXPECT_EQ(control_.GetDataMember(), nullptr) << c.message;
        ASSERT_EQ(boxes_.asked().size(), 1u) << c.message;
        // Just the start is compared; the description that follows the error code is left open.
        EXPECT_EQ(boxes_.asked()[0].text.substr(0, c.message.size()), c.message);
        EXPECT_EQ(boxes_.asked()[0].caption, "Tabrow1");
        // A failed request leaves nothing behind, so the next one starts afresh.
        EXPECT_EQ(control_.RecordSet(), nullptr);
    }

    boxes_.clear();
    rs::Recordset* r = open("Items");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(name(r), "a");
    EXPECT_EQ(control_.RecordSet(), r);
    // Moves off the first record, so that a reopened set, which would start at "a", could be told
    // from a reused one.
    r->MoveLast();
    // With an empty connection string a new opening would end in a message. Getting r back without
    // one shows that an open set is returned before the properties are looked at.
    control_.setConnectionString("");
    control_.setRecordSource("Vacant");
    EXPECT_EQ(control_.GetDataMember("any"), r) << "the open record set is reused";
    EXPECT_EQ(name(r), "c") << "and keeps its place";
    EXPECT_TRUE(asked().empty());
    // The control owns the record set, so r is invalid after this.
    control_.Terminate();
    EXPECT_EQ(control_.RecordSet(), nullptr);
}

TEST_F(TabrowOnAForm, ButtonsAtTheEnds)
{
    press(Tabrow::IDC_NEXT);
    press(Tabrow::IDC_FIRST);
    EXPECT_TRUE(asked().empty()) << "without a record set the buttons do nothing";

    // The end actions are read at each press, so the test can switch them while the record set
    // stays open.
    control_.setEOFAction(adDoAddNew);
    control_.setBOFAction(adStayBOF);
    rs::Recordset* r = open("Items");
    ASSERT_NE(r, nullptr);
    press(Tabrow::IDC_LAST);
    EXPECT_EQ(name(r), "c");
    press(Tabrow::IDC_NEXT);
    EXPECT_TRUE(r->EOF_()) << "next on the last record moves to the end";
    EXPECT_FALSE(r->editPending());
    press(Tabrow::IDC_NEXT);
    EXPECT_TRUE(r->editPending()) << "next at the end adds a record";
    // Moving away stores the pending record: 3 + 1 = 4. It also puts the cursor on the first
    // record for the presses that follow.
    press(Tabrow::IDC_FIRST);
    EXPECT_EQ(r->RecordCount(), 4) << "the added record was stored by the move";

    // The first press steps from the first record to the beginning; BOFAction comes into play at
    // the second, when the set is already there.
    press(Tabrow::IDC_PREV);
    EXPECT_TRUE(r->BOF());
    press(Tabrow::IDC_PREV);
    EXPECT_TRUE(r->BOF()) << "stay at the beginning";

    control_.setBOFAction(adDoMoveFirst);
    press(Tabrow::IDC_PREV);
    EXPECT_EQ(name(r), "a");
    control_.setEOFAction(adStayEOF);
    // Last goes to the added record, one next reaches the end, and the second next finds
    // adStayEOF. The count of 4 below shows that nothing was added.
    press(Tabrow::IDC_LAST);
    press(Tabrow::IDC_NEXT);
    press(Tabrow::IDC_NEXT);
    EXPECT_TRUE(r->EOF_()) << "stay at the end";
    EXPECT_EQ(r->RecordCount(), 4);
    control_.setEOFAction(adDoMoveLast);
    press(Tabrow::IDC_NEXT);
    EXPECT_EQ(name(r), "<null>") << "back on the last record, the one added";
    EXPECT_TRUE(asked().empty());
}

TEST_F(TabrowOnAForm, RecordSetErrorsAreToldAndTheFormGoesOn)
{
    rs::Recordset* r = open("Vacant");
    ASSERT_NE(r, nullptr) << "an empty source is still data";
    EXPECT_TRUE(r->EOF_());
    press(Tabrow::IDC_FIRST);
    press(Tabrow::IDC_LAST);
    ASSERT_EQ(asked().size(), 2u);
    // The twelfth character is the carriage return, so the code must be exactly 3021 and not the
    // start of a longer number.
    EXPECT_EQ(asked()[0].substr(0, 12), "Error: 3021\r");
    press(Tabrow::IDC_NEXT);  // at the end: MoveLast of nothing
    EXPECT_EQ(asked().size(), 3u);
    // Adding needs no current record, so next now works on the empty set and the number of
    // messages stays at 3.
    control_.setEOFAction(adDoAddNew);
    press(Tabrow::IDC_NEXT);
    EXPECT_TRUE(r->editPending());
    EXPECT_EQ(asked().size(), 3u);
}

}  // namespace
