// Record sets on a SQLite file of the test's own: moves and their ends, edits, additions,
// deletion, find, bookmarks, and values that reach the file as data, never as SQL.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/recordset/Recordset.h"
#include "tests/support/TempFolder.h"

using rs::Value;

namespace {

// Each test gets a new file holding Items, with the rows a, b (null Note) and c, and the rowless
// table Empty, so no test sees another's changes.
class RecordsetFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.path("list.db");
        // The tables are made through SQLite itself because Connection opens only a file that
        // exists.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE Items (Name TEXT, Note TEXT);"
                               "INSERT INTO Items VALUES ('a', 'one'), ('b', NULL), ('c', 'three');"
                               "CREATE TABLE Empty (Name TEXT);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        conn_.ConnectionString = path_;
        conn_.Open();
    }
    // Reads the table through a second record set, so a test sees what SQLite holds and not what
    // its own record set remembers. A null name comes out as <null>.
    std::vector<std::string> names()
    {
        rs::Recordset r;
        r.Open("SELECT Name FROM Items ORDER BY rowid", conn_, rs::adOpenStatic, rs::adLockReadOnly);
        std::vector<std::string> out;
        for (; !r.EOF_(); r.MoveNext()) out.push_back(r.field(0L).value_or("<null>"));
        return out;
    }
    // Gives the number of the rs::Error that op throws, or 0 when it throws nothing; no error
    // constant is 0. Other exceptions pass through and fail the test.
    static long errorOf(const std::function<void()>& op)
    {
        try {
            op();
        } catch (const rs::Error& e) {
            return e.number();
        }
        return 0;
    }

    // Members are destroyed in reverse order, so conn_ closes the database before dir_ goes.
    mztest::TempFolder dir_{"recordset"};
    std::string path_;
    rs::Connection conn_;
};

TEST(ConnectionString, NamesTheDatabaseFile)
{
    struct Case {
        const char* text;
        const char* path;
    } cases[] = {
        {"/tmp/x.db", "/tmp/x.db"},
        {"  /tmp/x.db ", "/tmp/x.db"},
        {"Provider=Jet;Data Source=/tmp/y.db;Mode=Share", "/tmp/y.db"},
        {"data source = /tmp/z.db", "/tmp/z.db"},
        {"Provider=Jet;Mode=Share", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(rs::Connection::databasePath(c.text), c.path) << c.text;
}

TEST_F(RecordsetFile, OpeningWhatDoesNotExistRaisesTheProvidersError)
{
    rs::Connection missing;
    missing.ConnectionString = dir_.path("none.db");
    EXPECT_EQ(errorOf([&] { missing.Open(); }), rs::kErrProvider);
    EXPECT_FALSE(missing.isOpen());
    rs::Recordset r;
    EXPECT_EQ(errorOf([&] { r.Open("NoSuchTable", conn_); }), rs::kErrProvider);
    EXPECT_EQ(errorOf([&] { r.Open("SELECT * FROM Nowhere", conn_); }), rs::kErrProvider);
    // The failed opens leave the record set closed, so the move below raises kErrObjectClosed and
    // not kErrNoCurrentRecord.
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(errorOf([&] { r.MoveNext(); }), rs::kErrObjectClosed);
}

TEST_F(RecordsetFile, MovesStopAtBothEndsAndRaiseBeyondThem)
{
    rs::Recordset r;
    r.Open("Items", conn_);
    EXPECT_FALSE(r.BOF());
    EXPECT_EQ(r.field("Name"), Value("a"));
    // One step before the first record is a legal position, BOF; only the next step back raises.
    // MoveLast then works from BOF, as it does not depend on the position.
    r.MovePrevious();
    EXPECT_TRUE(r.BOF());
    EXPECT_FALSE(r.EOF_());
    EXPECT_EQ(errorOf([&] { r.MovePrevious(); }), rs::kErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { (void)r.field("Name"); }), rs::kErrNoCurrentRecord);
    r.MoveLast();
    EXPECT_EQ(r.field("name"), Value("c")) << "field names in any case";
    r.MoveNext();
    EXPECT_TRUE(r.EOF_());
    EXPECT_EQ(errorOf([&] { r.MoveNext(); }), rs::kErrNoCurrentRecord);
    r.MoveFirst();
    r.MoveNext();
    EXPECT_EQ(r.field(1L), std::nullopt) << "a null stays null";
    EXPECT_EQ(r.RecordCount(), 3);
}

// Only a set without records is at BOF and EOF together. Delete is refused here too, as it needs a
// current record.
TEST_F(RecordsetFile, AnEmptySetIsAtBothEndsAndHasNoFirstRecord)
{
    rs::Recordset r;
    r.Open("Empty", conn_);
    EXPECT_TRUE(r.BOF());
    EXPECT_TRUE(r.EOF_());
    EXPECT_EQ(errorOf([&] { r.MoveFirst(); }), rs::kErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { r.MoveLast(); }), rs::kErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { r.Delete(); }), rs::kErrNoCurrentRecord);
}

TEST_F(RecordsetFile, EditsAndAdditionsReachTheFileAsData)
{
    rs::Recordset r;
    r.Open("Items", conn_);
    // Pasted into a statement, this text would drop the table. That names() later finds all four
    // rows shows it was stored as a plain value.
    const std::string hostile = "x'); DROP TABLE Items; --";
    r.setField("Name", hostile);
    r.Update();
    EXPECT_EQ(r.field("Name"), Value(hostile));
    r.AddNew();
    r.setField("Note", std::nullopt);
    r.setField("Name", Value("d\"quoted\""));
    r.Update();
    EXPECT_EQ(r.field("Name"), Value("d\"quoted\"")) << "the new record is current";
    EXPECT_EQ(names(), (std::vector<std::string>{hostile, "b", "c", "d\"quoted\""}));
    EXPECT_EQ(errorOf([&] { r.setField("Nope", Value("v")); }), rs::kErrItemNotFound);
}

// Nothing is assigned after AddNew, so the move writes a row of nulls: the count goes from 3 to 4
// and the new name reads as <null>.
TEST_F(RecordsetFile, AMoveWritesThePendingAddition)
{
    rs::Recordset r;
    r.Open("Items", conn_);
    r.MoveLast();
    r.AddNew();
    r.MoveFirst();
    EXPECT_EQ(r.RecordCount(), 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "<null>"}));
}

TEST_F(RecordsetFile, DeleteFindAndBookmarks)
{
    rs::Recordset r;
    r.Open("Items", conn_);
    r.MoveNext();
    const long atB = r.Bookmark();
    r.Find("Name", Value("c"));
    ASSERT_FALSE(r.EOF_());
    EXPECT_EQ(r.field("Note"), Value("three"));
    r.setBookmark(atB);
    EXPECT_EQ(r.field("Name"), Value("b"));
    // The search starts at b and a lies before it, so it runs to EOF. The bookmark then leads back
    // from there.
    r.Find("Name", Value("a"));
    EXPECT_TRUE(r.EOF_()) << "find searches from the current record on";
    r.setBookmark(atB);
    r.Delete();
    // After Delete the position stays on the removed record, which has no fields to read, and its
    // bookmark is refused.
    EXPECT_EQ(errorOf([&] { (void)r.field("Name"); }), rs::kErrNoCurrentRecord);
    EXPECT_EQ(errorOf([&] { r.setBookmark(atB); }), rs::kErrInvalidArgument);
    r.MoveNext();
    EXPECT_EQ(r.field("Name"), Value("c"));
    r.MovePrevious();
    EXPECT_EQ(r.field("Name"), Value("a")) << "the deleted record is skipped";
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
}

// Reading one row from a leaves the cursor on b. Asking for five from c gives the one row left and
// ends at EOF without an error.
TEST_F(RecordsetFile, RowsReadAdvanceTheCursor)
{
    rs::Recordset r;
    r.Open("Items", conn_);
    auto rows = r.GetRows(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<Value>{Value("a"), Value("one")}));
    EXPECT_EQ(r.field("Name"), Value("b"));
    r.MovePrevious();
    EXPECT_EQ(r.field("Name"), Value("a"));
    r.MoveLast();
    EXPECT_EQ(r.GetRows(5).size(), 1u);
    EXPECT_TRUE(r.EOF_());
}

// The default lock allows updates, but a SELECT source makes the set read-only anyway. Only a and
// c have a Note, hence the count of 2.
TEST_F(RecordsetFile, AQueryIsReadOnly)
{
    rs::Recordset r;
    r.Open("SELECT Name FROM Items WHERE Note IS NOT NULL", conn_);
    EXPECT_EQ(r.RecordCount(), 2);
    EXPECT_EQ(errorOf([&] { r.AddNew(); }), rs::kErrNotUpdatable);
    EXPECT_EQ(errorOf([&] { r.setField("Name", Value("z")); }), rs::kErrNotUpdatable);
}

TEST_F(RecordsetFile, ARecordDeletedElsewhereIsNoCurrentRecord)
{
    rs::Recordset r;
    r.Open("Items", conn_);
    rs::Connection other;
    other.ConnectionString = path_;
    other.Open();
    ASSERT_EQ(sqlite3_exec(other.handle(), "DELETE FROM Items WHERE Name = 'b'", nullptr, nullptr, nullptr), SQLITE_OK);
    // The key of b was collected at open, but its row is read only now and is gone, so the move
    // goes on to c.
    r.MoveNext();
    EXPECT_EQ(r.field("Name"), Value("c"));
}

}  // namespace
