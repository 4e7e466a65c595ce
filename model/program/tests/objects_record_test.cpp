/*
 * Checks how a vqPLCObject is filled, bounded and stored, both as one line of text and as a record
 * of a table on disk. Most tests copy a prototype out of the object table, change it through the
 * setters and compare the getters or the stored form. The text tests write with one object and
 * read with another, so a value can only arrive through the line. The table tests need a fixed
 * order: create the files, which leaves the handle closed, open the handle, then append or move to
 * a record before reading and writing fields.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/vqTableList.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqPLCObjectList.h"

namespace fs = std::filesystem;

namespace {

// A type that the table lacks yields a shared default object of type 1000, so a mistyped number
// shows up as failed expectations and not as a crash. Callers copy the result before changing it.
const vqPLCObject& kind(int type)
{
    for (const vqPLCObject& o : vqPLCObjectList::objectTable)
        if (o.getType() == type) return o;
    static vqPLCObject none;
    return none;
}

std::string textForm(const vqPLCObject& o)
{
    char line[vqPLCObject::lineBufferSize];
    int n = o.putDataToBuffer(line, sizeof line);
    // The returned count leaves out the terminating zero. On failure it is -1 against an empty
    // line, so this check fails as well.
    EXPECT_EQ(n, static_cast<int>(std::string(line).size()));
    return line;
}

TEST(ObjectsRecord, UndefinedObject)
{
    vqPLCObject o;
    EXPECT_EQ(o.getType(), 1000);
    EXPECT_EQ(o.getXAddr(), -1);
    EXPECT_EQ(o.getYAddr(), -1);
    EXPECT_EQ(o.ownedBy(), -1);
    EXPECT_EQ(o.getInfo(), 1);
    EXPECT_EQ(o.getSortOrder(), -1);
    o.setComment("pump");
    // An empty address or symbol is written as a lone "$" so that the blanks still separate a
    // fixed number of words. The comment comes last and ends with "$", which lets it contain
    // blanks. Here 1000 is the type and the 1 after it, past one more word, is the info value.
    EXPECT_EQ(textForm(o), "$ $ 0 0 -1 -1 1000 -1 1 -1 pump$");
}

TEST(ObjectsRecord, TextFormRoundTrip)
{
    // The last symbol below has 39 characters, the widest that setSymbolic takes.
    struct Case {
        const char* resolved;
        const char* symbol;
        const char* comment;
    } cases[] = {
        {"", "", ""},                 // two "$" words and a lone "$"
        {"%MW12", "LEVEL", "a  b "},  // inner and trailing blanks survive
        {"%I0.3", "", "x$y"},         // a "$" inside the comment
        {"", "ALONE", "1"},
        {"%TM31", "T_39_CHARACTERS_LONG_SYMBOL_ABCDEFGHIJK", "c"},
    };
    for (const Case& c : cases) {
        vqPLCObject o(kind(9));
        ASSERT_TRUE(o.setResolved(c.resolved));
        ASSERT_TRUE(o.setSymbolic(c.symbol));
        o.setComment(c.comment);
        o.ownedBy(7);
        o.used(1);
        std::string line = textForm(o);
        // A default object has type 1000 and no owner, so the 9 and the 7 expected below must come
        // out of the line.
        vqPLCObject back;
        ASSERT_EQ(back.getDataFromBuffer(line.c_str()), 0) << line;
        EXPECT_STREQ(back.resolvedText(), c.resolved) << line;
        EXPECT_STREQ(back.symbolicText(), c.symbol) << line;
        EXPECT_STREQ(back.commentText(), c.comment) << line;
        EXPECT_EQ(back.getType(), 9);
        EXPECT_EQ(back.ownedBy(), 7);
        EXPECT_TRUE(back.used());
        EXPECT_EQ(back.getXAddr(), o.getXAddr());
        // Never set in this test: 3300 is the sort order of prototype 9, carried through the line.
        EXPECT_EQ(back.getSortOrder(), 3300);
    }
}

// A lone "$" is the mark for an empty text, so a symbol that is exactly "$" can't be told from no
// symbol at all.
TEST(ObjectsRecord, DollarSymbolReadsBackEmpty)
{
    vqPLCObject o;
    o.setSymbolic("$");
    vqPLCObject back;
    ASSERT_EQ(back.getDataFromBuffer(textForm(o).c_str()), 0);
    EXPECT_STREQ(back.symbolicText(), "");
}

TEST(ObjectsRecord, MalformedLinesAreRefused)
{
    // Each width is one past the limit: 20 for the address, 39 for the symbol. The comment case
    // has 516 letters and the closing "$", 517 characters after the last blank.
    std::string wideWord(21, 'A');
    std::string wideSymbol(40, 'B');
    std::string longComment(516, 'c');
    const std::string cases[] = {
        "",                                                 // nothing
        "$ $ 0 0 -1 -1 1000 -1 1",                          // fewer than ten blanks
        wideWord + " $ 0 0 -1 -1 1000 -1 1 -1 x$",          // address wider than its field
        "$ " + wideSymbol + " 0 0 -1 -1 1000 -1 1 -1 x$",   // symbol wider than its field
        "$ $ 0 0 -1 -1 1000 -1 1 -1 " + longComment + "$",  // comment beyond 516 bytes
        "$ $ 0 0 99999999999 -1 1000 -1 1 -1 x$",           // number beyond 32 bits
    };
    for (const std::string& line : cases) {
        // The object starts with contents of its own, to show that a refused line changes neither
        // address nor type, even when the bad number comes after words that were readable.
        vqPLCObject o(kind(20));
        o.setResolved("%MW1");
        EXPECT_EQ(o.getDataFromBuffer(line.c_str()), -1) << line;
        EXPECT_STREQ(o.resolvedText(), "%MW1");
        EXPECT_EQ(o.getType(), 20);
    }
}

TEST(ObjectsRecord, TextFormThatDoesNotFitIsRefused)
{
    vqPLCObject o;
    o.setComment(std::string(600, 'x').c_str());
    char line[vqPLCObject::lineBufferSize];
    EXPECT_EQ(o.putDataToBuffer(line, sizeof line), -1);
    // A refusal leaves an empty string in the buffer, not a line cut short.
    EXPECT_STREQ(line, "");
    // Even the default object's line, "$ $ 0 0 -1 -1 1000 -1 1 -1 $", takes 28 characters.
    char small[8];
    vqPLCObject empty;
    EXPECT_EQ(empty.putDataToBuffer(small, sizeof small), -1);
}

TEST(ObjectsRecord, SetResolvedTakesInstanceNumbers)
{
    struct Case {
        int kindType;
        const char* text;
        int x, y;
    } cases[] = {
        {17, "%I1.12", 1, 12}, {30, "-25", -25, -1}, {30, "+7", 7, -1}, {20, "%MW12", 12, -1},  // y is left as it was
        {33, "SR3", 3, -1},    {29, "%L5", 5, -1},
    };
    // The indices are read out of the text: "%I1.12" gives x 1 and y 12, while a text with one
    // number sets x and leaves y at the prototype's -1. A leading sign counts, so "-25" gives x
    // -25.
    for (const Case& c : cases) {
        vqPLCObject o(kind(c.kindType));
        EXPECT_TRUE(o.setResolved(c.text));
        EXPECT_EQ(o.getXAddr(), c.x) << c.text;
        EXPECT_EQ(o.getYAddr(), c.y) << c.text;
        EXPECT_STREQ(o.resolvedText(), c.text);
    }
    vqPLCObject o(kind(20));
    o.setResolved("%MW4");
    // A refused text reports 2005 and the former address stays in place.
    vqStatus st = o.setResolved(std::string(21, '9').c_str());  // wider than its field
    EXPECT_EQ(st.code(), 2005);
    EXPECT_STREQ(o.resolvedText(), "%MW4");
    st = o.setSymbolic(std::string(40, 'S').c_str());
    EXPECT_EQ(st.code(), 2005);
    EXPECT_STREQ(o.symbolicText(), "");
}

TEST(ObjectsRecord, IndexRangesByKind)
{
    // A pair of -1 means that the kind has no such index. Kind 17 has both, x from 0 to 5 and y
    // from 0 to 15; kind 30 spans the signed 16-bit numbers on x alone.
    struct Case {
        int type;
        int xmin, xmax, ymin, ymax;
    } cases[] = {
        {0, -1, -1, -1, -1},
        {9, 0, 31, -1, -1},
        {10, 0, 15, -1, -1},
        {11, 0, 3, -1, -1},
        {13, 0, 7, -1, -1},
        {16, 0, 127, -1, -1},
        {17, 0, 5, 0, 15},
        {20, 0, 511, -1, -1},
        {21, 1, 5, 0, 3},
        {22, 1, 5, 0, 1},
        {23, 0, 63, -1, -1},
        {26, -1, -1, -1, -1},
        {30, -32768, 32767, -1, -1},
        {31, 0, 5, -1, -1},
        {35, 1, 3, -1, -1},
        {1000, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        vqPLCObject o(kind(c.type));
        int a, b, d, e;
        o.getAddrRange(a, b, d, e);
        EXPECT_EQ(a, c.xmin) << c.type;
        EXPECT_EQ(b, c.xmax) << c.type;
        EXPECT_EQ(d, c.ymin) << c.type;
        EXPECT_EQ(e, c.ymax) << c.type;
    }
}

TEST(ObjectsRecord, InfoBits)
{
    vqPLCObject app(kind(0));  // info 2: not removable, not commentable
    EXPECT_FALSE(app.isRemovable());
    EXPECT_FALSE(app.isCommentable());
    vqPLCObject mw(kind(20));
    EXPECT_TRUE(mw.isRemovable());
    EXPECT_TRUE(mw.isCommentable());
    mw.used(1);
    // The arguments of the bit calls are masks, not bit numbers. The value goes from 1 to 5 with
    // used(1), back to 1 with used(0), to 3 with mask 2, which blocks removal, and to 0 when mask
    // 3 clears both low bits.
    EXPECT_EQ(mw.getInfo(), 5);
    mw.used(0);
    mw.setInfoBit(2);
    EXPECT_FALSE(mw.isRemovable());
    mw.clearInfoBit(3);
    EXPECT_EQ(mw.getInfo(), 0);
}

class ObjectsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mz-objects-table-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The path has no extension; the table's files add .DBF, .DBT and .MDX to it.
        name = (dir / "SYM").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string name;
    CODE4St context;
    // Built from context, so it has to be declared after it: members are initialised in
    // declaration order.
    vqTableList list{context, 6};
};

TEST_F(ObjectsTable, CreateLeavesTheTableClosedAndEmpty)
{
    vqTableHandle h(list);
    ASSERT_EQ(vqObjBase::create(h, name.c_str()), 0);
    EXPECT_FALSE(h.isOpen());
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) EXPECT_TRUE(fs::exists(name + ext)) << ext;
    ASSERT_EQ(h.open(name.c_str()), 0);
    EXPECT_EQ(xbRecCount(h.use()), 0);
    for (const char* tag : {"RSLV_SEEK", "RSLV_SORT", "SYMB_SEEK", "SYMB_SORT"})
        EXPECT_TRUE(bool(xbTag(h.use(), tag))) << tag;
    h.close();
    vqObjBase::destroy(name.c_str());
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) EXPECT_FALSE(fs::exists(name + ext)) << ext;
    vqObjBase::destroy(name.c_str());  // nothing left: does nothing
}

TEST_F(ObjectsTable, CreateOnABareContext)
{
    // This overload answers the other way round from the one taking a handle: nonzero means the
    // table was made, 0 that it was not.
    EXPECT_NE(vqObjBase::create(context, name.c_str()), 0);
    // With safety set, CodeBase refuses to create over an existing file.
    context.safety = 1;
    context.reportOpenErrors = 0;
    EXPECT_EQ(vqObjBase::create(context, name.c_str()), 0);  // exists: not created
}

TEST_F(ObjectsTable, AppendReadWriteFields)
{
    vqTableHandle h(list);
    ASSERT_EQ(vqObjBase::create(h, name.c_str()), 0);
    ASSERT_EQ(h.open(name.c_str()), 0);
    vqPLCObject a(kind(20));
    a.setResolved("%MW7");
    a.setComment("level\r\nsecond line");
    ASSERT_EQ(a.append(h), 0);
    EXPECT_EQ(a.recno(), 1);
    vqPLCObject b(kind(9));
    b.setResolved("%TM2");
    b.setSymbolic("TIMER");
    ASSERT_EQ(b.append(h), 0);
    EXPECT_EQ(b.recno(), 2);

    // readIn takes the record the table stands on, so the position is set first.
    ASSERT_EQ(xbGo(h.use(), 1), 0);
    vqPLCObject r;
    ASSERT_EQ(r.readIn(h), 0);
    EXPECT_EQ(r.recno(), 1);
    EXPECT_STREQ(r.resolvedText(), "%MW7");
    EXPECT_STREQ(r.symbolicText(), "");  // a blank field reads back empty
    EXPECT_STREQ(r.commentText(), "level\r\nsecond line");
    EXPECT_EQ(r.getType(), 20);
    EXPECT_EQ(r.getXAddr(), 7);
    EXPECT_EQ(r.getYAddr(), -1);
    EXPECT_EQ(r.getSortOrder(), 1800);

    r.setSymbolic("LEVEL");
    ASSERT_EQ(r.writeSYMBOLIC(h), 0);
    r.ownedBy(25);
    ASSERT_EQ(r.writeOut(h, 1), 0);
    // Moving away and back makes the next read fetch record 1 again after the two writes.
    ASSERT_EQ(xbGo(h.use(), 2), 0);
    ASSERT_EQ(xbGo(h.use(), 1), 0);
    vqPLCObject again;
    ASSERT_EQ(again.readIn(h), 0);
    EXPECT_STREQ(again.symbolicText(), "LEVEL");
    EXPECT_EQ(again.ownedBy(), 25);

    // A number wider than its field is refused, and the record keeps its value.
    vqPLCObject wide(kind(30));
    wide.setResolved("1234567");  // XADDRESS holds 6 digits
    EXPECT_NE(wide.writeXADDRESS(h), 0);
    EXPECT_NE(wide.append(h), 0);
    // The refused append added no record to the two above.
    EXPECT_EQ(xbRecCount(h.use()), 2);
}

TEST_F(ObjectsTable, MissingFieldGivesMinusOne)
{
    // Just two of the record's fields exist here. Whatever touches another one gives -1, while
    // writeRESOLVED still succeeds; the null entries end the lists.
    const FIELD4INFO fields[] = {{"RESOLVED", 'C', 20, 0, 0}, {"SYMBOLIC", 'C', 39, 0, 0}, {nullptr, 0, 0, 0, 0}};
    const TAG4INFO tags[] = {{nullptr, nullptr, nullptr, 0, 0}};
    vqTableHandle h(list);
    ASSERT_EQ(h.create(name.c_str(), fields, tags), 0);
    vqPLCObject o(kind(20));
    o.setResolved("%MW1");
    EXPECT_EQ(o.append(h), -1);
    EXPECT_EQ(o.writeTYPE(h), -1);
    EXPECT_EQ(o.writeRESOLVED(h), 0);
    vqPLCObject r;
    EXPECT_EQ(r.readIn(h), -1);
}

}  // namespace
