/*
 * Runs handles of a vqTableList against real tables in a temporary folder, with limits of one or
 * two open tables. Each test opens or uses handles in a chosen order, so that the list has to
 * close the least recently used table, then checks which are open and what state a reopened one
 * has. The context belongs to the fixture and outlives the lists and handles, which are local to
 * the test bodies. Table pointers are taken again from use() after another table was opened, since
 * that may have closed theirs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/vqTableList.h"

namespace {

const FIELD4INFO kFields[] = {{"NAME", 'C', 8, 0, 0}, {"NUM", 'N', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
// Adding 1000 gives each key four digits: NUM 1 to 5 become 1001 to 1005, which sort as text in
// number order.
const TAG4INFO kTags[] = {{"BYNAME", "UPPER(name)", ".NOT. DELETED()", 0, 0},
                          {"BYNUM", "STR(num+1000,4,0)", ".NOT. DELETED()", 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

class TableListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
        std::string tmpl = (std::filesystem::temp_directory_path() / "vqtl.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& n) const { return (dir_ / n).string(); }

    // A table of rows "<prefix>1".."<prefix>n" with NUM n..1, so the tags order it differently.
    void fill(vqTableHandle& h, const std::string& prefix, int n)
    {
        // A failed ASSERT here leaves only fill, not the test that called it.
        ASSERT_EQ(h.create(path(prefix).c_str(), kFields, kTags), 0);
        DATA4St* t = h.use();
        for (int i = 1; i <= n; ++i) {
            ASSERT_EQ(xbAppendStart(t, 1), XB_OK);
            ASSERT_EQ(xbBlank(t), XB_OK);
            ASSERT_EQ(xbAssign(xbField(t, "NAME"), (prefix + std::to_string(i)).c_str()), XB_OK);
            ASSERT_EQ(xbAssignLong(xbField(t, "NUM"), n + 1 - i), XB_OK);
            ASSERT_EQ(xbAppend(t), XB_OK);
        }
    }
    static std::string name(DATA4St* t)
    {
        std::string s = xbStr(xbField(t, "NAME"));
        // The field is 8 wide; without its trailing blanks the value compares equal to a short
        // name such as "A4".
        s.resize(static_cast<size_t>(xbTrim(s.data(), static_cast<int>(s.size()))));
        return s;
    }

    std::filesystem::path dir_;
    CODE4St ctx_;
};

TEST_F(TableListTest, LeastRecentlyUsedIsClosedAndComesBackWhereItWas)
{
    ctx_.reportOpenErrors = 1;
    vqTableList list(ctx_, 2);
    EXPECT_EQ(ctx_.reportOpenErrors, 0) << "the list clears the context's report settings";
    vqTableHandle a(list), b(list), c(list);
    fill(a, "A", 5);
    DATA4St* ta = a.use();
    ASSERT_EQ(xbTagSelect(ta, xbTag(ta, "BYNUM")), XB_OK);
    ASSERT_EQ(xbTop(ta), XB_OK);
    // A's rows carry NUM 5 to 1, so BYNUM runs A5, A4, A3 and one step from the top is A4.
    ASSERT_EQ(xbSkip(ta, 1), XB_OK);
    ASSERT_EQ(name(ta), "A4");
    fill(b, "B", 3);
    fill(c, "C", 3);

    EXPECT_FALSE(a.isOpen()) << "opening C closes A, the least recently used";
    EXPECT_TRUE(b.isOpen());
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(a.name(), path("A")) << "the list keeps the name";

    // C was used after B, so B is the one that gives way.
    ta = a.use();
    ASSERT_TRUE(ta);
    EXPECT_TRUE(a.isOpen());
    EXPECT_FALSE(b.isOpen()) << "reopening A closes B";
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(name(ta), "A4") << "A comes back on its record";
    EXPECT_EQ(xbTagSelected(ta), xbTag(ta, "BYNUM")) << "with its tag";
    ASSERT_EQ(xbSkip(ta, 1), XB_OK);
    EXPECT_EQ(name(ta), "A3") << "and goes on in the tag's order";
}

TEST_F(TableListTest, EndOfFileAndAppendPositionsComeBack)
{
    // With room for one table, each create or use of another handle closes the table before it.
    vqTableList list(ctx_, 1);
    vqTableHandle a(list), b(list), e(list);
    fill(a, "A", 2);
    ASSERT_EQ(xbGoEof(a.use()), XB_OK);
    fill(b, "B", 1);
    ASSERT_EQ(xbAppendStart(b.use(), 1), XB_OK);
    ASSERT_EQ(e.create(path("E").c_str(), kFields, kTags), 0);  // empty: at end of file

    DATA4St* t = a.use();
    ASSERT_TRUE(t);
    EXPECT_TRUE(xbEof(t)) << "end of file is restored";
    // One step back from end of file reaches the last of the two records.
    EXPECT_EQ(xbSkip(t, -1), XB_OK);
    EXPECT_EQ(name(t), "A2");
    t = b.use();
    EXPECT_EQ(xbRecNo(t), 0) << "an append being prepared is started again";
    t = e.use();
    EXPECT_TRUE(xbEof(t));
    EXPECT_EQ(xbRecCount(t), 0);
}

TEST_F(TableListTest, UseOfTheHeadAndClosingChangeOnlyWhatTheyShould)
{
    vqTableList list(ctx_, 2);
    vqTableHandle a(list), b(list), c(list);
    fill(a, "A", 1);
    fill(b, "B", 1);
    DATA4St* tb = b.use();
    EXPECT_EQ(b.use(), tb) << "use of the head changes nothing";
    EXPECT_EQ(list.count(), 2);
    fill(c, "C", 1);  // closes A: B was used last
    EXPECT_FALSE(a.isOpen());
    EXPECT_TRUE(b.isOpen());

    // Closing a handle the list had closed changes neither the count nor the links.
    EXPECT_EQ(a.close(), 0);
    EXPECT_EQ(list.count(), 2);
    // Closing by the user drops the name, while a close by the list keeps it for the reopening.
    EXPECT_EQ(a.name(), "");
    EXPECT_EQ(a.use(), nullptr) << "a handle closed by its user stays closed";
    EXPECT_TRUE(b.isOpen());
    EXPECT_TRUE(c.isOpen());

    // B is now least recently used: a new open closes it, not C.
    ASSERT_TRUE(c.use());
    vqTableHandle d(list);
    ASSERT_EQ(d.open(path("A").c_str()), 0);
    EXPECT_FALSE(b.isOpen());
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(name(d.use()), "A1");

    EXPECT_EQ(c.close(), 0);
    EXPECT_EQ(list.count(), 1);
    // Closing C left one place free, so B reopens beside D.
    DATA4St copy = b;
    EXPECT_TRUE(b.isOpen()) << "the copy operator reopens too";
    EXPECT_EQ(name(&copy), "B1");
}

TEST_F(TableListTest, FailuresLeaveTheHandleClosed)
{
    vqTableList list(ctx_, 2);
    vqTableHandle a(list);
    EXPECT_EQ(a.open(path("NOSUCH").c_str()), 1);
    EXPECT_FALSE(a.isOpen());
    EXPECT_EQ(a.name(), "");
    EXPECT_EQ(list.count(), 0);
    // No field type 'X' is accepted, so create fails and nothing enters the list.
    const FIELD4INFO bad[] = {{"A", 'X', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
    EXPECT_EQ(a.create(path("BAD").c_str(), bad, nullptr), 1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(static_cast<DATA4St>(a).impl, nullptr);

    // A table removed while the list had it closed: use gives no table, calls on it fail.
    vqTableHandle b(list), c(list), d(list);
    fill(b, "B", 1);
    fill(c, "C", 1);
    fill(d, "D", 1);
    // Opening D closed B, leaving C and D open.
    ASSERT_FALSE(b.isOpen());
    std::filesystem::remove(path("B.DBF"));
    // Room is made before the open is tried: C is closed, B's file is missing, and D alone
    // remains.
    DATA4St* t = b.use();
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(xbSkip(t, 1), XB_ERR_TABLE);
    EXPECT_EQ(list.count(), 1) << "making room still closed one";
}

TEST_F(TableListTest, ReplacesALeftoverWorkFile)
{
    vqTableList list(ctx_, 2);
    {
        vqTableHandle a(list);
        fill(a, "A", 3);
    }
    EXPECT_EQ(list.count(), 0) << "a destroyed handle leaves the list";
    vqTableHandle b(list);
    // The files of the destroyed handle are still on disk with three records; create starts the
    // table empty.
    ASSERT_EQ(b.create(path("A").c_str(), kFields, kTags), 0);
    EXPECT_EQ(xbRecCount(b.use()), 0);
}

}  // namespace

namespace {

TEST_F(TableListTest, AListDestroyedFirstClosesItsTables)
{
    // The list is held by pointer so that it can go before its handle, the reverse of the usual
    // order of destruction.
    auto list = std::make_unique<vqTableList>(ctx_, 2);
    vqTableHandle a(*list);
    fill(a, "A", 2);
    ASSERT_EQ(xbGo(a.use(), 1), XB_OK);
    ASSERT_EQ(xbAssign(xbField(a.use(), "NAME"), "changed"), XB_OK);
    list.reset();  // writes the changed record; the handle no longer touches the list
    EXPECT_FALSE(a.isOpen());
    // A fresh context opens the table apart from the list, so the value read comes from the file.
    CODE4St ctx;
    auto t = xbOpen(ctx, path("A").c_str());
    ASSERT_TRUE(t);
    ASSERT_EQ(xbGo(t.get(), 1), XB_OK);
    EXPECT_EQ(name(t.get()), "changed");
}

}  // namespace
