// The data page without its window: value texts in the four formats, the rows a name gives,
// the next and previous object, editing and deleting rows with live values on, and the page's
// file.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/program/tests/application_fixture.h"
#include "workbench/dataeditor/CDataPage.h"
#include "workbench/shell/CAnimation.h"

namespace {

// Copies the names in row order, so a comparison with an expected list checks positions as well as
// membership, and a list taken earlier still stands after the page has changed.
std::vector<std::string> names(const CDataPage& page)
{
    std::vector<std::string> out;
    for (int i = 0; i < page.count(); ++i) out.push_back(static_cast<const char*>(page.row(i).name));
    return out;
}

}  // namespace

TEST(DataFormat, EveryFormatReadsBackTheWordItShows)
{
    // The words sit on the edges of the text rules: a zero in the high or low byte, the backslash
    // in either byte, two control bytes, both sides of the sign change at 0x7FFF and 0x8000, and
    // two non-ASCII bytes.
    const uint32_t words[] = {0, 1, 0x41, 0x4100, 0x4142, 0x005C, 0x5C00, 0x0A0D, 0x7FFF, 0x8000, 0xFFFF, 0xB0A1};
    for (int format = 0; format < 4; ++format)
        for (uint32_t w : words) {
            const std::string text = dataformat::valueText(w, format);
            // 0xDEAD is not among the words, so a parse that returned true without storing a value
            // would fail the comparison below.
            uint32_t back = 0xDEAD;
            EXPECT_TRUE(dataformat::parse(text, format, true, back)) << format << " " << text;
            EXPECT_EQ(back, w) << format << " " << text;
        }
}

TEST(DataFormat, TextsOfAWord)
{
    // The backslashes are doubled for C++: "A\\x00" is the five characters A, \, x, 0, 0. For
    // 0x12345 the low half is 0x2345, which is 9029 in decimal.
    const struct {
        uint32_t value;
        int format;
        const char* dialog;
        const char* row;
    } cases[] = {
        {0xFFFF, 0, "-1", "-1"},           {0x12345, 0, "9029", "9029"},  // low 16 bits only
        {0x001F, 1, "001F", "16#001F"},    {0x0005, 2, "0000000000000101", "0000000000000101"},
        {0x4142, 3, "AB", "'AB'"},         {0x0041, 3, "A", "'A'"},
        {0x4100, 3, "A\\x00", "'A\\x00'"},  // a zero low byte is not lost
        {0x0000, 3, "\\x00", "'\\x00'"},   {0x5C41, 3, "\\\\A", "'\\\\A'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dataformat::valueText(c.value, c.format), c.dialog);
        EXPECT_EQ(dataformat::rowValueText(c.value, c.format), c.row);
    }
}

TEST(DataFormat, ParsingRefusesWhatTheFormatCannotHold)
{
    // 40000 depends on signedRange: refused with it, read as 0x9C40 without. 70000 and -32769 are
    // refused even without it, having no 16-bit form. Blanks around a number are accepted but not
    // one between digits, and an empty ASCII text reads as 0.
    const struct {
        const char* text;
        int format;
        bool signedRange;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"-1", 0, true, true, 0xFFFF}, {"40000", 0, true, false, 0},   {"40000", 0, false, true, 0x9C40},
        {" 12 ", 0, true, true, 12},   {"1 2", 0, true, false, 0},     {"1f", 1, true, true, 0x1F},
        {"12", 2, true, false, 0},     {"101", 2, true, true, 5},      {"", 3, true, true, 0},
        {"abc", 3, true, false, 0},    {"\\x4", 3, true, false, 0},    {"\\x41\\x42", 3, true, true, 0x4142},
        {"70000", 0, false, false, 0}, {"-32769", 0, false, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(dataformat::parse(c.text, c.format, c.signedRange, v), c.ok) << c.text;
        // The value is compared only for accepted texts; what a refused parse leaves in v is not
        // pinned down here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(DataFormat, FileCodesBothWays)
{
    // The code is not the format plus one: decimal (0) is stored as 2 and hexadecimal (1) as 1,
    // while binary and ASCII become 3 and 4.
    EXPECT_EQ(dataformat::fileCode(0, true), 2u);
    EXPECT_EQ(dataformat::fileCode(1, true), 1u);
    EXPECT_EQ(dataformat::fileCode(2, true), 3u);
    EXPECT_EQ(dataformat::fileCode(3, true), 4u);
    // Without a retained value the format is not stored either: ASCII gives code 0, which reads
    // back as decimal. The unknown code 9 falls back to decimal too.
    EXPECT_EQ(dataformat::fileCode(3, false), 0u);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(dataformat::formatOfCode(dataformat::fileCode(f, true)), f);
    EXPECT_EQ(dataformat::formatOfCode(0), 0);
    EXPECT_EQ(dataformat::formatOfCode(9), 0);
}

class DataPageTest : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        objects = app->GetObjList();
        page = std::make_unique<CDataPage>(objects);
    }
    void TearDown() override
    {
        // The page keeps a plain pointer to the application's object list, so it goes before the
        // base class takes the application down.
        page.reset();
        ApplicationFixture::TearDown();
    }
    void add(const char* name, uint32_t retained = 0, int format = 0)
    {
        // A failed ASSERT in a helper leaves only the helper; the calling test runs on, with the
        // failure recorded.
        ASSERT_TRUE(page->addObject(name, "", true, retained, format)) << name;
    }
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.path(name.c_str());
        // Binary mode keeps the bytes free of newline translation, and the temporary stream closes
        // at the end of this statement, so the file is complete before its path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    vqPLCObjectList* objects = nullptr;
    std::unique_ptr<CDataPage> page;
};

TEST_F(DataPageTest, AWholeTimerGivesItsAnimatableAttributesFirstOnTop)
{
    ASSERT_TRUE(page->addObject("%TM0", "", true, 0, 2));
    // Each component is inserted directly after the current row, which stays at 0. Arriving as P,
    // V, Q, they therefore end up as P, Q, V.
    EXPECT_EQ(names(*page), (std::vector<std::string>{"%TM0.P", "%TM0.Q", "%TM0.V"}));
    EXPECT_EQ(page->current, 0);
    EXPECT_TRUE(page->modified);
    for (int i = 0; i < page->count(); ++i) {
        EXPECT_TRUE(page->row(i).hasRetained);
        EXPECT_EQ(page->row(i).retained, 0u);
        // Format 2 was asked for, yet the rows of a whole object start in decimal.
        EXPECT_EQ(page->row(i).format, 0);
    }
}

TEST_F(DataPageTest, AWholeObjectStopsAtADuplicateOrAFullPage)
{
    add("%TM0.Q");
    vqStatus s = page->addObject("%TM0", "", true, 0, 0);
    EXPECT_EQ(s.code(), 1773);
    // There is no rollback: P and then V were placed after the current row before Q met its
    // duplicate, and both stay on the page.
    EXPECT_EQ(names(*page), (std::vector<std::string>{"%TM0.Q", "%TM0.V", "%TM0.P"}));

    page->removeAllRows();
    // 63 rows leave one free place, so the first component of the timer fits and the next one is
    // refused with 1772. Asking for a neighbour on the full page gives 1771 instead.
    for (int k = 0; k < 63; ++k) add(("%MW" + std::to_string(k)).c_str());
    s = page->addObject("%TM1", "", true, 0, 0);
    EXPECT_EQ(s.code(), 1772);
    EXPECT_EQ(page->count(), 64);
    EXPECT_TRUE(page->full());
    EXPECT_EQ(page->addAdjacent(true).code(), 1771);
}

TEST_F(DataPageTest, OneAttributeRefusals)
{
    add("%MW10");
    EXPECT_EQ(page->addObject("%MW10", "", true, 0, 0).code(), 1773);
    EXPECT_EQ(page->addObject("%TM0.TYP", "", true, 0, 0).code(), 1770);
    // Only the failure is checked for a name that does not resolve, not a particular code.
    EXPECT_FALSE(page->addObject("%ZZ1", "", true, 0, 0));
    EXPECT_EQ(page->count(), 1);
}

TEST_F(DataPageTest, ABitRowStartsInDecimalAndTheFormatCycles)
{
    // ASCII is asked for but a bit row starts in decimal; the cycle below still takes it through
    // all four formats.
    add("%M3", 1, 3);
    EXPECT_EQ(page->row(0).format, 0);
    std::vector<int> seen;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(page->nextFormat());
        seen.push_back(page->row(0).format);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0}));
    page->removeAllRows();
    EXPECT_EQ(page->nextFormat().code(), 1755);
}

TEST_F(DataPageTest, NextAndPreviousObject)
{
    int xmin, xmax, ymin, ymax;
    // The limits come from the object list, so the cases at the ends follow the model's own range
    // instead of fixed numbers.
    objects->getInstanceRange(20, xmin, xmax, ymin, ymax);
    const std::string last = "%MW" + std::to_string(xmax);
    int ixmin, ixmax, iymin, iymax;
    objects->getInstanceRange(17, ixmin, ixmax, iymin, iymax);
    // The carry cases step between %I0 and %I1, which needs more than one first number.
    ASSERT_LT(ixmin, ixmax);
    const struct {
        std::string from;
        bool next;
        std::string expected;  // empty: 1756
    } cases[] = {
        {"%MW9", true, "%MW10"},
        {"%MW9", false, "%MW8"},
        {last, true, ""},
        {"%MW0", false, ""},
        {"%I0." + std::to_string(iymax), true, "%I1." + std::to_string(iymin)},
        {"%I1." + std::to_string(iymin), false, "%I0." + std::to_string(iymax)},
        {"%I" + std::to_string(ixmax) + "." + std::to_string(iymax), true, ""},
        {"%MW5:X3", true, "%MW5:X4"},
    };
    // In a two-part address the second number moves first and carries into the first: the last %I0
    // address is followed by the first %I1 address, and back again. Only the end of both parts
    // gives 1756. For %MW5:X3 the bit moves and the word stays.
    for (const auto& c : cases) {
        vqStatus s;
        const vqString got = page->adjacentName(c.from.c_str(), c.next, s);
        EXPECT_EQ(std::string(got), c.expected) << c.from;
        if (c.expected.empty()) {
            EXPECT_EQ(s.code(), 1756) << c.from;
        }
    }
}

TEST_F(DataPageTest, AddNextMovesOntoTheNewRowWithTheRowsFormat)
{
    add("%MW9", 5, 1);
    ASSERT_TRUE(page->addAdjacent(true));
    EXPECT_EQ(names(*page), (std::vector<std::string>{"%MW9", "%MW10"}));
    EXPECT_EQ(page->current, 1);
    EXPECT_EQ(page->clicked, 1);
    EXPECT_EQ(page->row(1).format, 1);
    // The new row takes over the format but not the retained value 5, which belongs to %MW9.
    EXPECT_EQ(page->row(1).retained, 0u);
}

TEST_F(DataPageTest, EditingToAnotherNameKeepsThePlaceAndNeverLosesTheRow)
{
    for (const char* n : {"%MW1", "%MW2", "%MW3"}) add(n);
    page->current = page->clicked = 0;
    for (const int at : {0, 1, 2}) {
        SCOPED_TRACE(at);
        page->current = page->clicked = at;
        // Taken anew in each pass, because earlier passes have renamed rows: the last one starts
        // from %MW10, %MW11, %MW3.
        const std::vector<std::string> before = names(*page);
        // A name that is no object, one already on the page, one that cannot be shown.
        EXPECT_FALSE(page->editCurrent("%ZZ9", "", true, 0, 0));
        // The following row's name, wrapping from the last to the first, so it is a duplicate of
        // another row and never the edited row's own name.
        EXPECT_EQ(page->editCurrent(before[size_t(at + 1) % 3].c_str(), "", true, 0, 0).code(), 1773);
        EXPECT_EQ(page->editCurrent("%TM0.TYP", "", true, 0, 0).code(), 1770);
        EXPECT_EQ(names(*page), before);
        const std::string renamed = "%MW" + std::to_string(10 + at);
        ASSERT_TRUE(page->editCurrent(renamed.c_str(), "", true, 9, 2));
        std::vector<std::string> expected = before;
        expected[size_t(at)] = renamed;
        EXPECT_EQ(names(*page), expected);
        EXPECT_EQ(page->row(at).retained, 9u);
        EXPECT_EQ(page->row(at).format, 2);
    }
    // The same name keeps the row and takes the values.
    page->current = page->clicked = 1;
    // Row 1 became %MW11 in the second pass, so this is an edit under the same name. The format is
    // taken even though the retained value is dropped.
    ASSERT_TRUE(page->editCurrent("%MW11", "", false, 0, 3));
    EXPECT_FALSE(page->row(1).hasRetained);
    EXPECT_EQ(page->row(1).format, 3);
}

TEST_F(DataPageTest, LiveTableFollowsTheRows)
{
    CAnimationTable table(objects);
    // Set before any row is added, because a row's name joins the table at the moment the row is
    // added.
    page->setLiveTable(&table);
    add("%MW1");
    add("%M2");
    EXPECT_EQ(table.itemCount(), 2);
    page->current = page->clicked = 1;
    ASSERT_TRUE(page->editCurrent("%MW3", "", true, 0, 0));
    EXPECT_EQ(table.findItem("%M2"), nullptr);
    EXPECT_NE(table.findItem("%MW3"), nullptr);
    bool stop = false;
    ASSERT_TRUE(page->deleteCurrent(stop));
    EXPECT_FALSE(stop);
    EXPECT_EQ(table.itemCount(), 1);
    // No index is set in between: deleting the lower of two rows must leave current and clicked on
    // the remaining one.
    ASSERT_TRUE(page->deleteCurrent(stop));
    EXPECT_TRUE(stop);
    EXPECT_EQ(page->count(), 0);
    EXPECT_TRUE(page->modified);
    EXPECT_EQ(table.itemCount(), 0);
    EXPECT_EQ(page->deleteCurrent(stop).code(), 1755);
    // The table is a local and is destroyed before the fixture's page, so the page must let go of
    // it first.
    page->setLiveTable(nullptr);
}

TEST_F(DataPageTest, DeleteWithTheClickBelowTheLastRowIsRefused)
{
    add("%MW1");
    add("%MW2");
    // current still names a row; the click outside the rows 0 and 1 is enough to refuse the
    // deletion.
    page->clicked = 5;
    bool stop = false;
    EXPECT_EQ(page->deleteCurrent(stop).code(), 1755);
    EXPECT_EQ(page->count(), 2);
}

TEST_F(DataPageTest, RowText)
{
    add("%MW10", 0x4100, 3);
    char expected[100];
    // The name is padded to 12 characters, the live and retained columns to 22 each, and the
    // symbol follows unpadded. A row without a live value shows the star.
    std::snprintf(expected, sizeof expected, "%-12s%-22s%-22s%s", "%MW10", "   *  ", "'A\\x00'", "");
    EXPECT_EQ(page->rowText(0), expected);
    page->row(0).hasCurrent = true;
    page->row(0).current = 0xFFFF;
    page->row(0).forced = true;
    page->row(0).format = 0;
    page->row(0).symbol = "PUMP";
    // One format serves both value columns: in decimal the live 0xFFFF shows as -1 and the
    // retained 0x4100 as 16640. The F marks a forced value.
    std::snprintf(expected, sizeof expected, "%-12s%-22s%-22s%s", "%MW10", "F -1", "16640", "PUMP");
    EXPECT_EQ(page->rowText(0), expected);
}

TEST_F(DataPageTest, SavedPageOpensWithTheSameRowsValuesAndFormats)
{
    add("%MW1", 0x1234, 1);
    add("%M5", 1, 0);
    add("%MW7", 0x4100, 3);
    page->row(1).hasRetained = false;
    const std::string file = folder.path("page.dat");
    ASSERT_TRUE(page->save(*plc, file.c_str()));
    EXPECT_FALSE(page->modified);

    CDataPage again(objects);
    // Set so that the load can be seen to clear it.
    again.modified = true;
    ASSERT_TRUE(again.load(*plc, file.c_str()));
    EXPECT_FALSE(again.modified);
    ASSERT_EQ(names(again), names(*page));
    for (int i = 0; i < again.count(); ++i) {
        SCOPED_TRACE(i);
        // The file does not bring back the absence of a retained value: the row saved without one
        // returns with a retained 0 in decimal.
        EXPECT_TRUE(again.row(i).hasRetained);
        EXPECT_EQ(again.row(i).retained, page->row(i).hasRetained ? page->row(i).retained : 0u);
        EXPECT_EQ(again.row(i).format, page->row(i).hasRetained ? page->row(i).format : 0);
    }
}

TEST_F(DataPageTest, AFileThatDoesNotLoadChangesNothing)
{
    add("%MW1", 3, 1);
    page->modified = true;
    const std::string good = folder.path("good.dat");
    ASSERT_TRUE(page->save(*plc, good.c_str()));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that cutting the file to 100 bytes below really shortens it.
    ASSERT_GT(bytes.size(), 100u);
    std::string badHeader = bytes;
    badHeader[0] = 9;
    // Two entries of one object.
    OBJECT twice[2] = {};
    std::strcpy(twice[0].name, "%MW4");
    std::strcpy(twice[1].name, "%MW4");
    const std::string duplicate = folder.path("twice.dat");
    // Written through the PLC directly, since a page refuses a second row of the same name. The
    // file itself is readable and fails only when its entries are resolved, which would expose a
    // load that cleared the rows too early.
    ASSERT_TRUE(plc->SaveKmbDataTable(twice, 2, duplicate.c_str()));

    CAnimationTable table(objects);
    page->setLiveTable(&table);
    // Cleared so that the flag checked in the loop comes from adding %MW2.
    page->modified = false;
    add("%MW2");
    const std::vector<std::string> before = names(*page);
    for (const std::string& file : {writeFile("short.dat", bytes.substr(0, 100)), writeFile("bad.dat", badHeader),
                                    duplicate, folder.path("missing.dat")}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(page->load(*plc, file.c_str()));
        EXPECT_EQ(names(*page), before);
        EXPECT_TRUE(page->modified);
        EXPECT_EQ(table.itemCount(), 1);  // %MW2: %MW1 was there before the table
    }
    // One that loads replaces the rows in the live table too.
    ASSERT_TRUE(page->load(*plc, good.c_str()));
    EXPECT_EQ(names(*page), std::vector<std::string>{"%MW1"});
    EXPECT_EQ(table.findItem("%MW2"), nullptr);
    // %MW1 was missing from the table before; the load builds its row anew, and this time it
    // joins.
    EXPECT_NE(table.findItem("%MW1"), nullptr);
    page->setLiveTable(nullptr);
}

TEST_F(DataPageTest, ValueChecksAgainstTheObject)
{
    // "-1" and "65535" both parse to 0xFFFF, yet %FC.V refuses the first and takes the second,
    // which is why the check needs the text beside the value. A bit takes 1 but not 2, and 10000
    // for %TM0.P fails the attribute's range check with 1750.
    const struct {
        const char* name;
        const char* text;
        int format;
        uint32_t value;
        long code;
    } cases[] = {
        {"%MW1", "-1", 0, 0xFFFF, 0}, {"%FC.V", "-1", 0, 0xFFFF, 1776}, {"%FC.V", "65535", 0, 0xFFFF, 0},
        {"%M1", "1", 0, 1, 0},        {"%M1", "2", 0, 2, 1776},         {"%TM0.P", "10000", 0, 10000, 1750},
        {"%TM0", "5", 0, 5, 0},
    };
    for (const auto& c : cases) {
        vqStatus s = dataformat::checkForObject(*objects, c.name, 0, c.text, c.format, c.value);
        // Success is counted as 0, so only a refusal has its code compared.
        EXPECT_EQ(s ? 0 : s.code(), c.code) << c.name << " " << c.text;
    }
}
