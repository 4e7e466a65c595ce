/*
 * Runs the table layer against real files in a folder and checks return codes, field texts, record
 * order and the bytes left on disk. Most tests build a small symbol table from fixed rows, act on
 * it through a table handle, and often close and reopen it so that the files answer rather than
 * memory. A table has one current record and one selected tag, which the calls share, so a step
 * depends on where the previous seek, skip or tag selection left them. Later tests patch bytes at
 * computed offsets, or make renames and writes fail, to check that errors are reported and old
 * data stays.
 */
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/files/AsideFile.h"

#include "platform/xbase/tests/XbFixture.h"

namespace {

// Both helpers report trouble with EXPECT, which does not stop the test. Callers therefore check
// the returned table with ASSERT_TRUE before they use it.
class XbTableFile : public XbFolder {
protected:
    // Record numbers follow the order of the rows: the first row becomes record 1, so kRows[n - 1]
    // is record n. The result is null when the create fails; a failed append is reported but still
    // returns the table.
    std::unique_ptr<DATA4St> makeSymbols(const std::vector<Sym>& rows, const char* name = "VQ000000")
    {
        auto t = xbCreate(ctx_, path(name).c_str(), symbolFields(), symbolTags());
        EXPECT_TRUE(t) << ctx_.errorText;
        // Without this return the appends below would run on a null table.
        if (!t) return nullptr;
        for (const auto& r : rows) EXPECT_EQ(appendSym(t.get(), r), XB_OK) << xbLastError(t.get());
        return t;
    }
    // Records in the order of the tag, as resolved texts.
    std::vector<std::string> order(DATA4St* t, const char* tag, const char* field = "RESOLVED")
    {
        // Walks the table from the top with the tag selected. The tag stays selected and the
        // position is left at the end, so a caller that wants record order or another tag must
        // select again. An error in the walk ends it early and shows as a short list.
        std::vector<std::string> out;
        EXPECT_EQ(xbTagSelect(t, xbTag(t, tag)), XB_OK);
        for (int rc = xbTop(t); rc == XB_OK && !xbEof(t); rc = xbSkip(t, 1)) out.push_back(trimmed(xbField(t, field)));
        return out;
    }
};

// The rows give three different orders: by record number, by SORTORDR then RESOLVED, and by
// SYMBOLIC. %MW12 stands before %MW1 and has it as a prefix, which tests sorting and whole-key
// seeks. Row 3 has an empty comment and row 4 an empty symbol. Changing a row changes expected
// lists and record numbers in many tests.
const std::vector<XbFolder::Sym> kRows = {
    {"%MW12", "LEVEL", "tank level", 12, -1, 5},
    {"%MW1", "PUMP", "main pump", 1, -1, 5},
    {"%I0.3", "START", "", 0, 3, 1},
    {"%M3", "", "\xD6\xD0\xCE\xC4 comment", 3, -1, 4},  // a Chinese comment in code page 936
};

TEST_F(XbTableFile, CreatedTableReadsBackAfterReopen)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    // The close comes before the reopen so that the values read below come from the files.
    ASSERT_EQ(xbClose(t.get()), XB_OK);

    auto r = xbOpen(ctx_, path("VQ000000").c_str());
    ASSERT_TRUE(r) << ctx_.errorText;
    ASSERT_EQ(xbRecCount(r.get()), 4);
    for (long n = 1; n <= 4; ++n) {
        ASSERT_EQ(xbGo(r.get(), n), XB_OK);
        // Records count from 1, the vector from 0.
        const Sym& s = kRows[static_cast<size_t>(n - 1)];
        // The lower-case name finds the same field as RESOLVED would: field names ignore case.
        EXPECT_EQ(trimmed(xbField(r.get(), "resolved")), s.resolved);
        // xbStr returns the full width, so "PUMP" comes back with 35 blanks after it; tests that
        // compare texts go through trimmed().
        EXPECT_EQ(xbStr(xbField(r.get(), "SYMBOLIC")).size(), 39u) << "character fields are blank-padded";
        EXPECT_EQ(trimmed(xbField(r.get(), "SYMBOLIC")), s.symbolic);
        EXPECT_EQ(xbMemoStr(xbField(r.get(), "COMMENT")), s.comment);
        EXPECT_EQ(xbLong(xbField(r.get(), "XADDRESS")), s.x);
        EXPECT_EQ(xbLong(xbField(r.get(), "YADDRESS")), s.y);
        EXPECT_EQ(xbLong(xbField(r.get(), "SORTORDR")), s.sort);
        EXPECT_EQ(xbLong(xbField(r.get(), "TYPE")), 0) << "a blank number reads as 0";
    }
    // An unknown name gives a field that tests false, which a caller can check before use.
    EXPECT_FALSE(xbField(r.get(), "NOSUCH"));
    EXPECT_TRUE(std::filesystem::exists(path("VQ000000.DBT")));
    EXPECT_TRUE(std::filesystem::exists(path("VQ000000.MDX")));
}

TEST_F(XbTableFile, SeekMatchesWholeKeysWithTheTrailingBlank)
{
    // With a single key in the tag, each result below depends on how the sought key compares with
    // %MW12 alone.
    auto t = makeSymbols({{"%MW12", "LEVEL", "", 12, -1, 5}});
    ASSERT_TRUE(t);
    DATA4St* d = t.get();
    ASSERT_EQ(xbTagSelect(d, xbTag(d, "RSLV_SEEK")), XB_OK);
    // XB_AFTER means the seek stopped at a greater key, XB_EOF that there is none. "%MW1 " differs
    // from "%MW12" at the fifth character, where a blank sorts before '2', so the seek ends on the
    // greater key. "%MW2 " is already greater at the fourth character, so nothing follows it.
    // Without its trailing blank, "%MW1" would be a prefix of %MW12 and match it.
    struct Case {
        const char* key;
        int want;
        const char* why;
    } before[] = {
        {"%MW1 ", XB_AFTER, "%MW1 must not find %MW12"},
        {"%MW12 ", XB_OK, "whole key"},
        {"%MW12", XB_OK, "prefix"},
        {"%MW2 ", XB_EOF, "past every key"},
        {"%MW12               xyz", XB_OK, "longer than the key is cut to its length"},
    };
    for (const auto& c : before) EXPECT_EQ(xbSeek(d, c.key), c.want) << c.why;

    // The seek that gave XB_AFTER above must now give XB_OK, which shows that the tag takes up a
    // record appended after it was used.
    ASSERT_EQ(appendSym(d, {"%MW1", "PUMP", "", 1, -1, 5}), XB_OK);
    ASSERT_EQ(xbSeek(d, "%MW1 "), XB_OK);
    EXPECT_EQ(trimmed(xbField(d, "RESOLVED")), "%MW1");
    EXPECT_EQ(xbRecNo(d), 2);

    // Seek keys are upper case; the lower-case symbol is found through UPPER().
    ASSERT_EQ(appendSym(d, {"%MW7", "valve_a", "", 7, -1, 5}), XB_OK);
    ASSERT_EQ(xbTagSelect(d, xbTag(d, "SYMB_SEEK")), XB_OK);
    EXPECT_EQ(xbSeek(d, "VALVE_A "), XB_OK);
    EXPECT_EQ(xbRecNo(d), 3);

    // An empty TAG4St selects no tag and puts the table in record order. Skips still work there,
    // but a seek has no keys to compare.
    ASSERT_EQ(xbTagSelect(d, TAG4St{}), XB_OK);
    EXPECT_EQ(xbSeek(d, "X"), XB_ERR_TAG) << "seek needs a tag";
}

TEST_F(XbTableFile, TagsOrderTheRecords)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    EXPECT_EQ(order(t.get(), "RSLV_SORT"), (std::vector<std::string>{"%I0.3", "%M3", "%MW1", "%MW12"}));
    EXPECT_EQ(order(t.get(), "SYMB_SORT"), (std::vector<std::string>{"%M3", "%MW12", "%MW1", "%I0.3"}));
    std::vector<std::string> natural;
    // order() left SYMB_SORT selected, so the tag has to be cleared to see the records by number.
    ASSERT_EQ(xbTagSelect(t.get(), TAG4St{}), XB_OK);
    // Testing for XB_OK is enough to end the walk, because a skip past the last record returns
    // XB_EOF.
    for (int rc = xbTop(t.get()); rc == XB_OK; rc = xbSkip(t.get(), 1))
        natural.push_back(trimmed(xbField(t.get(), "RESOLVED")));
    EXPECT_EQ(natural, (std::vector<std::string>{"%MW12", "%MW1", "%I0.3", "%M3"}));

    // A record changed in place moves in the order once written.
    ASSERT_EQ(xbTagSelect(t.get(), xbTag(t.get(), "RSLV_SEEK")), XB_OK);
    ASSERT_EQ(xbSeek(t.get(), "%MW12 "), XB_OK);
    // The record is found through RSLV_SEEK, while the change affects the key of another tag,
    // RSLV_SORT. SORTORDR goes from 5 to 0, below the 1 of %I0.3, so %MW12 moves from last place
    // to first.
    ASSERT_EQ(xbAssignLong(xbField(t.get(), "SORTORDR"), 0), XB_OK);
    ASSERT_EQ(xbFlush(t.get()), XB_OK);
    EXPECT_EQ(order(t.get(), "RSLV_SORT").front(), "%MW12");
}

TEST_F(XbTableFile, SkipAndEndOfFile)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    DATA4St* d = t.get();
    ASSERT_EQ(xbTagSelect(d, xbTag(d, "RSLV_SORT")), XB_OK);
    ASSERT_EQ(xbTop(d), XB_OK);
    // In this tag the order is %I0.3, %M3, %MW1, %MW12. Two steps from the top reach %MW1; five
    // more would pass the fourth record, so the position becomes end of file.
    EXPECT_EQ(xbSkip(d, 2), XB_OK);
    EXPECT_EQ(trimmed(xbField(d, "RESOLVED")), "%MW1");
    EXPECT_EQ(xbSkip(d, 5), XB_EOF);
    EXPECT_TRUE(xbEof(d));
    EXPECT_EQ(xbRecNo(d), 5) << "end of file is one past the count";
    EXPECT_EQ(trimmed(xbField(d, "RESOLVED")), "") << "no record at end of file";
    EXPECT_EQ(xbSkip(d, -1), XB_OK) << "back from end of file to the last";
    EXPECT_EQ(trimmed(xbField(d, "RESOLVED")), "%MW12");
    // Skipping back too far reports XB_BOF but stays on the first record, so its fields can still
    // be read. This differs from end of file, where there is no record.
    EXPECT_EQ(xbSkip(d, -10), XB_BOF);
    EXPECT_TRUE(xbBof(d));
    EXPECT_EQ(trimmed(xbField(d, "RESOLVED")), "%I0.3");
    // A record number outside the table is an error, whereas a skip that runs over the end gives
    // XB_EOF.
    EXPECT_EQ(xbGo(d, 9), XB_ERR_RECORD);
    // Going to end of file on purpose is a success, so the return code is XB_OK and xbEof() tells
    // the position.
    EXPECT_EQ(xbGoEof(d), XB_OK);
    EXPECT_TRUE(xbEof(d));
    EXPECT_EQ(xbAssign(xbField(d, "RESOLVED"), "x"), XB_ERR_RECORD) << "nothing to write at end of file";

    auto empty = xbCreate(ctx_, path("EMPTY").c_str(), symbolFields(), symbolTags());
    ASSERT_TRUE(empty);
    // With no records the top is already the end of file, so a loop that tests for XB_OK never
    // enters its body.
    EXPECT_EQ(xbTop(empty.get()), XB_EOF);
    EXPECT_TRUE(xbEof(empty.get()));
    EXPECT_EQ(xbRecCount(empty.get()), 0);
}

TEST_F(XbTableFile, DeleteAndPackKeepNumbersDense)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    DATA4St* d = t.get();
    ASSERT_EQ(xbGo(d, 2), XB_OK);
    ASSERT_EQ(xbDelete(d), XB_OK);
    EXPECT_TRUE(xbDeleted(d));
    // The mark has to be written before the tag checks below, because the tag's filter depends on
    // it.
    ASSERT_EQ(xbFlush(d), XB_OK);
    EXPECT_EQ(xbRecCount(d), 4) << "marked, not yet removed";
    EXPECT_EQ(order(d, "RSLV_SORT").size(), 3u) << "the filter hides the marked record";
    // The exact result is left open; what matters is that the hidden key is not found.
    ASSERT_EQ(xbTagSelect(d, xbTag(d, "RSLV_SEEK")), XB_OK);
    EXPECT_NE(xbSeek(d, "%MW1 "), XB_OK);
    // From the marked record, skips go to its neighbours in the tag.
    ASSERT_EQ(xbTagSelect(d, xbTag(d, "RSLV_SORT")), XB_OK);
    for (long n : {1L, -1L}) {
        // Going by number reaches the marked record although the filter hides it from the tag. Its
        // old key %MW1 lies between %M3 and %MW12, so one step forward gives %MW12 and one step
        // back gives %M3.
        ASSERT_EQ(xbGo(d, 2), XB_OK);
        ASSERT_EQ(xbSkip(d, n), XB_OK);
        EXPECT_EQ(trimmed(xbField(d, "RESOLVED")), n > 0 ? "%MW12" : "%M3");
    }

    // The survivors close up: records 1, 3 and 4 become 1, 2 and 3. Record numbers kept from
    // before a pack are no longer valid.
    ASSERT_EQ(xbPack(d), XB_OK);
    EXPECT_EQ(xbRecCount(d), 3);
    std::vector<std::string> natural;
    ASSERT_EQ(xbTagSelect(d, TAG4St{}), XB_OK);
    for (long n = 1; n <= 3; ++n) {
        ASSERT_EQ(xbGo(d, n), XB_OK);
        // Text and memo are joined so that a memo attached to the wrong record after the move
        // would show.
        natural.push_back(trimmed(xbField(d, "RESOLVED")) + "|" + xbMemoStr(xbField(d, "COMMENT")));
    }
    EXPECT_EQ(natural,
              (std::vector<std::string>{"%MW12|tank level", "%I0.3|", std::string("%M3|") + kRows[3].comment}));
    ASSERT_EQ(xbTagSelect(d, xbTag(d, "RSLV_SEEK")), XB_OK);
    ASSERT_EQ(xbSeek(d, "%M3 "), XB_OK);
    EXPECT_EQ(xbRecNo(d), 3) << "tags follow the new numbers";

    // The packed files are what a reopen sees.
    ASSERT_EQ(xbClose(d), XB_OK);
    auto r = xbOpen(ctx_, path("VQ000000").c_str());
    ASSERT_TRUE(r) << ctx_.errorText;
    EXPECT_EQ(xbRecCount(r.get()), 3);
    ASSERT_EQ(xbGo(r.get(), 3), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(r.get(), "COMMENT")), kRows[3].comment);
}

TEST_F(XbTableFile, ZapRemovesARange)
{
    // Both ends of the range are included. An end past the count is cut back, so 3..99 removes
    // records 3 and 4. An end before the start, as in 3..2, removes nothing and still returns
    // XB_OK.
    struct Case {
        long first, last;
        std::vector<std::string> left;
    } cases[] = {
        {1, 4, {}},
        {2, 3, {"%MW12", "%M3"}},
        {3, 99, {"%MW12", "%MW1"}},
        {3, 2, {"%MW12", "%MW1", "%I0.3", "%M3"}},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case needs all four rows again, and xbCreate refuses a name that exists, so the
        // tables are named Z0, Z1 and so on.
        auto t = makeSymbols(kRows, ("Z" + std::to_string(i++)).c_str());
        ASSERT_TRUE(t);
        ASSERT_EQ(xbZap(t.get(), c.first, c.last), XB_OK);
        std::vector<std::string> left;
        for (int rc = xbTop(t.get()); rc == XB_OK; rc = xbSkip(t.get(), 1))
            left.push_back(trimmed(xbField(t.get(), "RESOLVED")));
        EXPECT_EQ(left, c.left) << c.first << ".." << c.last;
        EXPECT_EQ(xbRecCount(t.get()), static_cast<long>(c.left.size()));
        // The tag must have lost the removed records as well; entries left behind would make this
        // count larger than the table's.
        EXPECT_EQ(order(t.get(), "RSLV_SEEK").size(), c.left.size());
    }
}

TEST_F(XbTableFile, MemoRewritesAndCopies)
{
    auto t = makeSymbols({{"%MW1", "A", "short", 1, -1, 5}});
    ASSERT_TRUE(t);
    DATA4St* d = t.get();
    // 1500 characters fill three blocks of 512 bytes, so the text that follows goes from several
    // blocks to one.
    std::string longText(1500, 'x');
    ASSERT_EQ(xbGo(d, 1), XB_OK);
    ASSERT_EQ(xbMemoAssign(xbField(d, "COMMENT"), longText.c_str()), XB_OK);
    ASSERT_EQ(xbFlush(d), XB_OK);
    ASSERT_EQ(xbMemoAssign(xbField(d, "COMMENT"), "tiny"), XB_OK);
    ASSERT_EQ(xbFlush(d), XB_OK);
    // Measured after the rewrites, so the growth checked below comes from the copied record alone.
    auto memoSize = std::filesystem::file_size(path("VQ000000.DBT"));

    // A copied record gets its own memo text: changing it leaves the first one alone.
    ASSERT_EQ(xbAppendStart(d, 1), XB_OK);
    ASSERT_EQ(xbAssign(xbField(d, "RESOLVED"), "%MW2"), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "tiny");
    ASSERT_EQ(xbAppend(d), XB_OK);
    ASSERT_EQ(xbMemoAssign(xbField(d, "COMMENT"), "other"), XB_OK);
    // No flush comes before this move, yet "other" must be there when record 2 is read again:
    // leaving a record may not lose its change.
    ASSERT_EQ(xbGo(d, 1), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "tiny");
    ASSERT_EQ(xbGo(d, 2), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "other");
    // The copy took one new block for "tiny", and "other" fits in that same block. If the copy had
    // shared record 1's block, the file would not have grown and record 1 would have changed too.
    EXPECT_EQ(std::filesystem::file_size(path("VQ000000.DBT")), memoSize + 512) << "a short text reuses its block";

    // The byte 1A marks the end of a text in a memo file, so a text containing it would be cut
    // there when read back. It is refused instead of stored.
    EXPECT_EQ(xbMemoAssign(xbField(d, "COMMENT"), "bad\x1Amark"), XB_ERR_DATA);
    ASSERT_EQ(xbAppendStart(d, 0), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "") << "flag 0 starts with empty memos";
}

TEST_F(XbTableFile, AssignmentsAreBoundedByTheField)
{
    // The entry with a null name ends the list. A null tag list creates the table without tags.
    static const FIELD4INFO f[] = {{"NAME", 'C', 5, 0, 0}, {"NUM", 'N', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    auto t = xbCreate(ctx_, path("T").c_str(), f, nullptr);
    ASSERT_TRUE(t) << ctx_.errorText;
    DATA4St* d = t.get();
    // Fields can be assigned in the started record before it is appended.
    ASSERT_EQ(xbAppendStart(d, 0), XB_OK);
    // Texts that are too long are cut, but at character boundaries. "abcd" plus a two-byte
    // character is six bytes for a width of five; cutting at five would leave half a character, so
    // both bytes go and a blank takes their place.
    struct Case {
        const char* text;
        std::string stored;
        const char* why;
    } texts[] = {
        {"abcdefgh", "abcde", "cut to the width"},
        {"ab", "ab   ", "blank-padded"},
        {"abcd\xD6\xD0", "abcd ", "a double-byte character is not split"},
        {"", "     ", "empty"},
    };
    for (const auto& c : texts) {
        ASSERT_EQ(xbAssign(xbField(d, "NAME"), c.text), XB_OK);
        EXPECT_EQ(xbStr(xbField(d, "NAME")), c.stored) << c.why;
    }
    // Numbers are refused rather than cut, since fewer digits would be another value. The sign
    // takes a place: -999 fills the width of 4 and -1000 needs 5. The two refused values follow
    // -999, so that is what the field must still show.
    struct Num {
        long v;
        int rc;
        std::string stored;
    } nums[] = {
        {9999, XB_OK, "9999"}, {-999, XB_OK, "-999"}, {10000, XB_ERR_DATA, "-999"}, {-1000, XB_ERR_DATA, "-999"}};
    for (const auto& n : nums) {
        EXPECT_EQ(xbAssignLong(xbField(d, "NUM"), n.v), n.rc) << n.v;
        EXPECT_EQ(xbStr(xbField(d, "NUM")), n.stored) << n.v << " leaves the field as it was when refused";
    }
    // This ends the started record, which is why the same call right after it fails.
    EXPECT_EQ(xbAppend(d), XB_OK);
    EXPECT_EQ(xbAppend(d), XB_ERR_RECORD) << "append needs a started record";
}

TEST_F(XbTableFile, BadDescriptionsAreRefused)
{
    // An empty {} entry ends a field or tag list, so {{}} as tags means none. "ELEVENCHARS" has 11
    // characters, one more than a field name may have. "A" and "a" count as the same name because
    // names ignore case. Errors in fields give XB_ERR_DATA, errors in a tag's key or filter
    // XB_ERR_EXPR.
    struct Case {
        FIELD4INFO fields[3];
        TAG4INFO tags[2];
        int rc;
        const char* why;
    } cases[] = {
        {{{"A", 'C', 0, 0, 0}, {}}, {{}}, XB_ERR_DATA, "zero width"},
        {{{"A", 'C', 255, 0, 0}, {}}, {{}}, XB_ERR_DATA, "too wide"},
        {{{"A", 'X', 4, 0, 0}, {}}, {{}}, XB_ERR_DATA, "unknown type"},
        {{{"ELEVENCHARS", 'C', 4, 0, 0}, {}}, {{}}, XB_ERR_DATA, "name too long"},
        {{{"A", 'C', 4, 0, 0}, {"a", 'N', 4, 0, 0}, {}}, {{}}, XB_ERR_DATA, "name twice"},
        {{{}}, {{}}, XB_ERR_DATA, "no field"},
        {{{"A", 'C', 4, 0, 0}, {}}, {{"T", "UPPER(b)", nullptr, 0, 0}, {}}, XB_ERR_EXPR, "unknown field in a key"},
        {{{"A", 'N', 4, 0, 0}, {}}, {{"T", "a", nullptr, 0, 0}, {}}, XB_ERR_EXPR, "numeric key"},
        {{{"A", 'C', 4, 0, 0}, {}}, {{"T", "a", "a", 0, 0}, {}}, XB_ERR_EXPR, "filter not logical"},
    };
    int i = 0;
    for (auto& c : cases) {
        // A name of its own for each case keeps one case from being refused because of files from
        // another.
        std::string name = path("BAD" + std::to_string(i++));
        EXPECT_FALSE(xbCreate(ctx_, name.c_str(), c.fields, c.tags)) << c.why;
        EXPECT_EQ(ctx_.errorCode, c.rc) << c.why;
        // A refusal must come before the table file appears under its name, or leave none behind.
        EXPECT_FALSE(std::filesystem::exists(name + ".DBF")) << c.why;
    }
}

TEST_F(XbTableFile, SafetyGuardsAnExistingTable)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    ASSERT_EQ(xbClose(t.get()), XB_OK);
    // With the safety setting on, an existing table is refused.
    EXPECT_FALSE(xbCreate(ctx_, path("VQ000000").c_str(), symbolFields(), symbolTags()));
    EXPECT_EQ(ctx_.errorCode, XB_ERR_EXISTS);
    // From here on a create may replace the table.
    ctx_.safety = 0;
    // A create over it that fails leaves it whole.
    const std::string dbf = slurp(path("VQ000000.DBF")), memo = slurp(path("VQ000000.DBT"));
    files::setRenameForTests([](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    });
    auto failed = xbCreate(ctx_, path("VQ000000").c_str(), symbolFields(), symbolTags());
    // The hook is not tied to this table, so it is removed at once, before the create that has to
    // succeed.
    files::setRenameForTests(nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ctx_.errorCode, XB_ERR_WRITE);
    EXPECT_EQ(slurp(path("VQ000000.DBF")), dbf);
    EXPECT_EQ(slurp(path("VQ000000.DBT")), memo);
    // The three entries are the .DBF, .DBT and .MDX files, so the failed create left no work file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 3);
    auto again = xbCreate(ctx_, path("VQ000000").c_str(), symbolFields(), symbolTags());
    ASSERT_TRUE(again) << ctx_.errorText;
    EXPECT_EQ(xbRecCount(again.get()), 0);

    // Re-created without tags, the old tag file must not come back.
    ASSERT_EQ(xbClose(again.get()), XB_OK);
    // The old tag file still belongs to the same base name. If it stayed, the new table would show
    // tags it was created without.
    auto plain = xbCreate(ctx_, path("VQ000000").c_str(), symbolFields(), nullptr);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(xbTag(plain.get(), "RSLV_SEEK"));
}

TEST_F(XbTableFile, ClosedAndNullTablesFailCleanly)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    // The tag, the field and the copied handle are taken while the table is open, to be used after
    // it is closed.
    TAG4St tag = xbTag(t.get(), "SYMB_SORT");
    FIELD4St field = xbField(t.get(), "RESOLVED");
    DATA4St copy = *t;
    ASSERT_EQ(xbClose(t.get()), XB_OK);
    EXPECT_EQ(xbClose(t.get()), XB_OK) << "closing twice is harmless";
    EXPECT_EQ(xbAssign(field, "x"), XB_ERR_TABLE);
    EXPECT_EQ(xbStr(field), "");
    EXPECT_EQ(xbSkip(&copy, 1), XB_ERR_TABLE) << "a copy shares the closed table";
    // A null table gives each kind of call its own failure value: a status call XB_ERR_TABLE, the
    // count -1, a field lookup false. xbEof() answers true, so loops that run until end of file
    // stop.
    DATA4St* none = nullptr;
    EXPECT_EQ(xbTop(none), XB_ERR_TABLE);
    EXPECT_EQ(xbSeek(none, "%MW1 "), XB_ERR_TABLE);
    EXPECT_EQ(xbRecCount(none), -1);
    EXPECT_EQ(xbAppendStart(none, 1), XB_ERR_TABLE);
    EXPECT_FALSE(xbField(none, "RESOLVED"));
    EXPECT_TRUE(xbEof(none));

    // Tag numbers stay valid on the reopened table.
    auto r = xbOpen(ctx_, path("VQ000000").c_str());
    ASSERT_TRUE(r);
    // A tag is a number within the table and not a link to one open handle, so it compares equal
    // across the reopen. A number past the table's tags, such as 9, is refused when it is
    // selected.
    EXPECT_EQ(xbTag(r.get(), "SYMB_SORT"), tag);
    EXPECT_EQ(xbTagSelect(r.get(), tag), XB_OK);
    EXPECT_EQ(xbTagSelect(r.get(), TAG4St{9}), XB_ERR_TAG);
}

TEST_F(XbTableFile, ShortOrCorruptFilesGiveClearErrors)
{
    auto t = makeSymbols(kRows, "GOOD");
    ASSERT_TRUE(t);
    ASSERT_EQ(xbClose(t.get()), XB_OK);
    const std::string good = slurp(path("GOOD.DBF"));
    const std::string memo = slurp(path("GOOD.DBT"));
    const std::string tags = slurp(path("GOOD.MDX"));
    // The header length is a 16-bit value at bytes 8 and 9, low byte first. The casts are needed
    // because a plain char may be signed, and a byte of 80 hex or more would then turn into a
    // negative number.
    const size_t headerLen = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);

    // Each case damages one of the three files and keeps the other two good, so the error can be
    // traced to one cause. For the table and memo files, missing bytes give XB_ERR_READ and bytes
    // that contradict each other give XB_ERR_FORMAT; a damaged tag file gives XB_ERR_FORMAT in
    // either case. Strings holding zero bytes are built with an explicit length, since they would
    // otherwise end at the first zero.
    struct Case {
        const char* why;
        std::string dbf, dbt, mdx;
        int rc;
    } cases[] = {
        {"empty file", "", memo, tags, XB_ERR_READ},
        {"cut header", good.substr(0, 20), memo, tags, XB_ERR_READ},
        {"cut records", good.substr(0, good.size() - 100), memo, tags, XB_ERR_READ},
        {"not a table", std::string("\x42") + good.substr(1), memo, tags, XB_ERR_FORMAT},
        {"header length past the file", good.substr(0, 8) + "\xFF\x7F" + good.substr(10), memo, tags, XB_ERR_FORMAT},
        {"record length wrong", good.substr(0, 10) + "\x05" + good.substr(11), memo, tags, XB_ERR_FORMAT},
        {"no field terminator", good.substr(0, headerLen - 1) + "A" + good.substr(headerLen), memo, tags,
         XB_ERR_FORMAT},
        {"memo file too short", good, "ab", tags, XB_ERR_READ},
        {"bad next block", good, std::string("\xFF\xFF\x00\x00", 4) + memo.substr(4), tags, XB_ERR_FORMAT},
        {"tag file cut", good, memo, tags.substr(0, tags.size() - 3), XB_ERR_FORMAT},
        {"tag file not ours", good, memo, "garbage\n", XB_ERR_FORMAT},
        {"tag with a bad key", good, memo, std::string("MZXB-TAGS 1\nTAG\tX\t0\t0\tUPPER(nofield)\t\n"), XB_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        // The three files are written anew for each case, so damage from one case does not reach
        // the next.
        spit(path("BAD.DBF"), c.dbf);
        spit(path("BAD.DBT"), c.dbt);
        spit(path("BAD.MDX"), c.mdx);
        EXPECT_FALSE(xbOpen(ctx_, path("BAD").c_str())) << c.why;
        // A failed open returns no table to ask, so the code and text are read from the context.
        EXPECT_EQ(ctx_.errorCode, c.rc) << c.why << ": " << ctx_.errorText;
        EXPECT_NE(ctx_.errorText.find("BAD"), std::string::npos) << c.why << ": the text names the file";
    }
    // With good table and tag files, the absent memo file alone must make the open fail, with the
    // same code as an absent table.
    std::filesystem::remove(path("BAD.DBT"));
    spit(path("BAD.DBF"), good);
    spit(path("BAD.MDX"), tags);
    EXPECT_FALSE(xbOpen(ctx_, path("BAD").c_str())) << "memo file missing";
    EXPECT_EQ(ctx_.errorCode, XB_ERR_OPEN);
    EXPECT_FALSE(xbOpen(ctx_, path("NOSUCH").c_str()));
    EXPECT_EQ(ctx_.errorCode, XB_ERR_OPEN);

    // A memo block number past the end of the memo file reads as an error, not a crash.
    spit(path("BAD.DBT"), std::string("\x01\x00\x00\x00", 4) + memo.substr(4, 508));
    auto b = xbOpen(ctx_, path("BAD").c_str());
    ASSERT_TRUE(b) << ctx_.errorText;
    ASSERT_EQ(xbGo(b.get(), 1), XB_OK);
    // Record 1 was written with "tank level", so the empty text is the failure result. xbMemoStr()
    // has no return code, and xbLastError() is the way to tell it from an empty memo.
    EXPECT_EQ(xbMemoStr(xbField(b.get(), "COMMENT")), "");
    EXPECT_NE(xbLastError(b.get()).find("memo block"), std::string::npos);
}

TEST_F(XbTableFile, FailedWritesAreReported)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    DATA4St* d = t.get();
    // Closing and reopening puts everything on disk first, so the sizes taken below are those of a
    // finished table.
    ASSERT_EQ(xbClose(d), XB_OK);
    t = xbOpen(ctx_, path("VQ000000").c_str());
    ASSERT_TRUE(t);
    d = t.get();

    // Files cannot grow past the size limit: an append and a memo that must grow fail,
    // and nothing already stored is lost.
    auto size = std::filesystem::file_size(path("VQ000000.DBF"));
    auto memoSize = std::filesystem::file_size(path("VQ000000.DBT"));
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the table can report.
    auto oldSig = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again afterwards. At exactly the current size, existing records can be rewritten but one
    // more does not fit.
    lim.rlim_cur = size;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    int append = appendSym(d, {"%MW9", "NEW", "", 9, -1, 5});
    // The limit now sits at the memo file's size. The 3000 characters need six blocks of 512
    // bytes, more than the old text holds, so the memo file would have to grow.
    lim.rlim_cur = memoSize;
    setrlimit(RLIMIT_FSIZE, &lim);
    ASSERT_EQ(xbGo(d, 1), XB_OK);
    ASSERT_EQ(xbMemoAssign(xbField(d, "COMMENT"), std::string(3000, 'y').c_str()), XB_OK);
    // The result is kept and checked after the limit and the signal handler are restored.
    int flush = xbFlush(d);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSig);

    EXPECT_EQ(append, XB_ERR_WRITE);
    EXPECT_EQ(flush, XB_ERR_WRITE);
    EXPECT_NE(xbLastError(d).find("VQ000000"), std::string::npos);
    // The refused append is not counted, and the table file has its old length.
    EXPECT_EQ(xbRecCount(d), 4);
    EXPECT_EQ(std::filesystem::file_size(path("VQ000000.DBF")), size);
    // The refused change stays pending and is written once the disk takes it.
    ASSERT_EQ(xbClose(d), XB_OK);
    auto r = xbOpen(ctx_, path("VQ000000").c_str());
    ASSERT_TRUE(r) << ctx_.errorText;
    EXPECT_EQ(xbRecCount(r.get()), 4);
    ASSERT_EQ(xbGo(r.get(), 1), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(r.get(), "COMMENT")), std::string(3000, 'y'));
    ASSERT_EQ(xbGo(r.get(), 2), XB_OK);
    // The long text went to new space and did not run over the text of record 2.
    EXPECT_EQ(xbMemoStr(xbField(r.get(), "COMMENT")), "main pump");
}

// Numbers read from the files are checked before they are used: a memo block number, a
// number field read as a long, the length and decimals of STR() in a tag.
TEST_F(XbTableFile, OutOfRangeNumbersAreErrorsOfTheirField)
{
    auto t = makeSymbols({{"%MW1", "A", "first text", 1, -1, 5}, {"%MW2", "B", "second text", 2, -1, 5}});
    ASSERT_TRUE(t);
    ASSERT_EQ(xbClose(t.get()), XB_OK);
    const std::string good = slurp(path("VQ000000.DBF"));
    const std::string memo = slurp(path("VQ000000.DBT"));
    const size_t headerLen = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
    // The record length is stored like the header length, in bytes 10 and 11.
    const size_t recLen = static_cast<unsigned char>(good[10]) | (static_cast<unsigned char>(good[11]) << 8);
    // Header and record 1 are passed over first. Within record 2, one byte holds the deletion
    // mark, then come RESOLVED with 20 bytes and SYMBOLIC with 39.
    const size_t comment2 = headerLen + recLen + 1 + 20 + 39;  // record 2's COMMENT field

    // 4294967297 once wrapped to block 1, which holds record 1's text.
    for (const char* bad : {"4294967297", "9999999999", "        -1", "      1e10", "    1.5   "}) {
        SCOPED_TRACE(bad);
        std::string dbf = good;
        dbf.replace(comment2, 10, bad);
        spit(path("VQ000000.DBF"), dbf);
        // The pass ends by storing a new memo text, so the memo file is put back each time along
        // with the table.
        spit(path("VQ000000.DBT"), memo);
        auto b = xbOpen(ctx_, path("VQ000000").c_str());
        ASSERT_TRUE(b) << ctx_.errorText;
        DATA4St* d = b.get();
        // The open succeeds in spite of the bad number, which is checked when the field is used.
        ASSERT_EQ(xbGo(d, 2), XB_OK);
        EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "");
        EXPECT_NE(xbLastError(d).find("COMMENT"), std::string::npos) << xbLastError(d);
        // Copying a record includes its memo text, so the start has to read the bad number and
        // fails.
        EXPECT_EQ(xbAppendStart(d, 1), XB_ERR_FORMAT) << "a copy does not follow the number";
        ASSERT_EQ(xbGo(d, 2), XB_OK);
        // A pack copies the texts of the records it keeps, so it meets the same number. It must
        // fail before either file is replaced.
        EXPECT_EQ(xbPack(d), XB_ERR_FORMAT);
        EXPECT_EQ(slurp(path("VQ000000.DBF")), dbf) << "a failed pack leaves the table";
        EXPECT_EQ(slurp(path("VQ000000.DBT")), memo);
        // A new text for the record gets blocks of its own; record 1 keeps its text.
        ASSERT_EQ(xbMemoAssign(xbField(d, "COMMENT"), "new"), XB_OK);
        ASSERT_EQ(xbGo(d, 1), XB_OK);
        EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "first text");
        ASSERT_EQ(xbGo(d, 2), XB_OK);
        EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "new");
    }

    // A number field read as a long.
    static const FIELD4INFO nf[] = {{"BIG", 'N', 20, 0, 0}, {nullptr, 0, 0, 0, 0}};
    auto n = xbCreate(ctx_, path("N").c_str(), nf, nullptr);
    ASSERT_TRUE(n) << ctx_.errorText;
    // The cases sit on both sides of the limits: 9223372036854775807 still fits and one more does
    // not. A value that does not fit reads as 0 and sets the error text, since 0 alone would look
    // like a real number.
    struct Case {
        const char* text;
        long value;
        bool fits;
    } cases[] = {
        {"12345", 12345, true},
        {"-9223372036854775808", LONG_MIN, true},
        {"9223372036854775807", LONG_MAX, true},
        {"9223372036854775808", 0, false},
        {"99999999999999999999", 0, false},
        {"-9999999999999999999", 0, false},
    };
    // One blank record gives the loop a fixed place in the file to patch.
    ASSERT_EQ(xbAppendStart(n.get(), 0), XB_OK);
    ASSERT_EQ(xbAppend(n.get()), XB_OK);
    for (const Case& c : cases) {
        std::string image = std::string(20 - std::strlen(c.text), ' ') + c.text;
        std::string dbf = slurp(path("N.DBF"));
        // The table is closed before the patched file is written, so that the close cannot write
        // over it.
        ASSERT_EQ(xbClose(n.get()), XB_OK);
        // Counted from the end of the file: one byte for the end mark and 20 for the field give
        // 21.
        dbf.replace(dbf.size() - 21, 20, image);  // the one record, before the end mark
        spit(path("N.DBF"), dbf);
        n = xbOpen(ctx_, path("N").c_str());
        ASSERT_TRUE(n) << ctx_.errorText;
        EXPECT_EQ(xbLong(xbField(n.get(), "BIG")), c.value) << c.text;
        // The error text must be present exactly when the value does not fit, so a message on a
        // good number fails the test too.
        EXPECT_EQ(xbLastError(n.get()).find("does not fit a long") != std::string::npos, !c.fits) << c.text;
    }
    ASSERT_EQ(xbClose(n.get()), XB_OK);

    // STR() in a tag of the tag file.
    for (const char* key : {"STR(sortordr,99999999999)", "STR(sortordr,0)", "STR(sortordr,4,300)",
                            "STR(sortordr,4,sortordr)", "STR(sortordr,sortordr)"}) {
        // The loop above left a damaged table under this name. The good one goes back, so the tag
        // is the only fault.
        spit(path("VQ000000.DBF"), good);
        spit(path("VQ000000.MDX"), std::string("MZXB-TAGS 1\nTAG\tX\t0\t0\t") + key + "\t\n");
        EXPECT_FALSE(xbOpen(ctx_, path("VQ000000").c_str())) << key;
        EXPECT_EQ(ctx_.errorCode, XB_ERR_FORMAT) << key;
        EXPECT_NE(ctx_.errorText.find("STR()"), std::string::npos) << key << ": " << ctx_.errorText;
    }
}

// A pack writes the table and its memo file aside; whichever rename fails, the old pair stands.
TEST_F(XbTableFile, AFailedPackLeavesTheOldTableAndMemo)
{
    auto t = makeSymbols(kRows);
    ASSERT_TRUE(t);
    DATA4St* d = t.get();
    // A marked record gives the pack something to remove; a pack that wrongly went through would
    // change the bytes compared below.
    ASSERT_EQ(xbGo(d, 1), XB_OK);
    ASSERT_EQ(xbDelete(d), XB_OK);
    ASSERT_EQ(xbFlush(d), XB_OK);
    const std::string dbf = slurp(path("VQ000000.DBF")), memo = slurp(path("VQ000000.DBT"));
    // The hook compares path texts, so the paths are resolved first to match the names the rename
    // is given.
    const std::string dbfPath = std::filesystem::canonical(path("VQ000000.DBF")).string();
    const std::string memoPath = std::filesystem::canonical(path("VQ000000.DBT")).string();
    // The two files are replaced by separate renames, and each one is made to fail in turn. When
    // the second fails, the first has already happened and has to be undone.
    for (const std::string& failing : {dbfPath, memoPath}) {
        bool failed = false;  // the new file's rename only; putting the old one back works
        files::setRenameForTests([&](const char* from, const char* to) {
            // The name pattern picks out the work file as the source. Other renames go to the real
            // function, so the table can put its old files back.
            if (!failed && to == failing && std::string(from).find(".VQ000000.") != std::string::npos) {
                failed = true;
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        });
        int rc = xbPack(d);
        // The hook refers to variables of this pass and must be gone before they are.
        files::setRenameForTests(nullptr);
        EXPECT_EQ(rc, XB_ERR_WRITE) << failing;
        EXPECT_NE(xbLastError(d).find("rename"), std::string::npos) << xbLastError(d);
        EXPECT_EQ(slurp(path("VQ000000.DBF")), dbf) << failing;
        EXPECT_EQ(slurp(path("VQ000000.DBT")), memo) << failing;
        int inFolder = 0;
        // The comparison gives true or false, which adds 1 or 0 to the count.
        for (auto& e : std::filesystem::directory_iterator(dir_)) inFolder += e.is_regular_file();
        EXPECT_EQ(inFolder, 3) << "no work file or backup is left";
        // The table still reads its records and memo texts.
        ASSERT_EQ(xbGo(d, 2), XB_OK);
        EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "main pump");
    }
    // With renames working, the same handle packs successfully, so the failures left no lasting
    // state. Record 1 is gone and record 2 has become record 1.
    ASSERT_EQ(xbPack(d), XB_OK);
    EXPECT_EQ(xbRecCount(d), 3);
    ASSERT_EQ(xbGo(d, 1), XB_OK);
    EXPECT_EQ(xbMemoStr(xbField(d, "COMMENT")), "main pump");
}

TEST_F(XbTableFile, DescendingAndUniqueTags)
{
    static const FIELD4INFO f[] = {{"NAME", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
    // The last two numbers of a tag are unique and descending: DOWN is descending, ONCE is unique.
    static const TAG4INFO tg[] = {{"DOWN", "name", nullptr, 0, 1}, {"ONCE", "name", "", 1, 0}, {}};
    auto t = xbCreate(ctx_, path("D").c_str(), f, tg);
    ASSERT_TRUE(t) << ctx_.errorText;
    // The name "a" comes twice. Both records stay in the table and in DOWN, while ONCE lists a
    // single one of them.
    for (const char* n : {"b", "a", "c", "a"}) {
        ASSERT_EQ(xbAppendStart(t.get(), 0), XB_OK);
        ASSERT_EQ(xbAssign(xbField(t.get(), "NAME"), n), XB_OK);
        ASSERT_EQ(xbAppend(t.get()), XB_OK);
    }
    EXPECT_EQ(order(t.get(), "DOWN", "NAME"), (std::vector<std::string>{"c", "b", "a", "a"}));
    EXPECT_EQ(order(t.get(), "ONCE", "NAME"), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(xbTagSelect(t.get(), xbTag(t.get(), "DOWN")), XB_OK);
    EXPECT_EQ(xbSeek(t.get(), "b"), XB_OK);
    // Forward in a descending tag means towards smaller keys, so the record after "b" is an "a".
    EXPECT_EQ(xbSkip(t.get(), 1), XB_OK);
    EXPECT_EQ(trimmed(xbField(t.get(), "NAME")), "a");
}

// Records appended with no tag used in between reach the tags in one sorted pass (at the next
// use, or at open); the tags then hold, record by record, the order one insertion per append
// gives, also for descending and unique tags, duplicates and the empty key, and when a waiting
// record is rewritten before its tags were brought up to date.
TEST_F(XbTableFile, TagsBuiltInOnePassEqualTagsKeptOnEachAppend)
{
    static const FIELD4INFO f[] = {{"NAME", 'C', 3, 0, 0}, {"NUM", 'N', 3, 0, 0}, {nullptr, 0, 0, 0, 0}};
    // The tags combine filters, computed keys, descending order and uniqueness, alone and
    // together, so that each rule is also met by the sorted pass.
    static const TAG4INFO tg[] = {{"BYNAME", "UPPER(name)", ".NOT. DELETED()", 0, 0},
                                  {"NUMNAME", "STR(num+100,3,0) - name", "", 0, 0},
                                  {"DOWN", "name + STR(num,3,0)", "", 0, 1},
                                  {"ONCE", "name", ".NOT. DELETED()", 1, 0},
                                  {"ONCEDOWN", "STR(num,3,0)", "", 1, 1},
                                  {}};
    const char* const kTagNames[] = {"BYNAME", "NUMNAME", "DOWN", "ONCE", "ONCEDOWN"};
    // "" is the empty key; "a" and "A" are one key under UPPER(); a double-byte name too.
    const char* const names[] = {"", "a", "A", "b", "ab", "B", "\xB0\x61"};
    // The fixed seed repeats the same sequence of numbers on each run, so a failure can be
    // reproduced.
    std::mt19937 random(462);
    // The number runs from -4 to 7. With seven names that makes 84 possible rows, so 300 appends
    // are bound to hold many equal keys.
    auto row = [&] { return std::pair<std::string, long>(names[random() % 7], long(random() % 12) - 4); };
    auto each = xbCreate(ctx_, path("EACH").c_str(), f, tg);
    auto bulk = xbCreate(ctx_, path("BULK").c_str(), f, tg);
    ASSERT_TRUE(each && bulk) << ctx_.errorText;
    const TAG4St seekTag = xbTag(each.get(), "NUMNAME");
    // Both tables get identical records; useTag decides whether the tags are brought up to date
    // after each one or left waiting. A failed ASSERT in here leaves the lambda, not the whole
    // test.
    auto append = [&](DATA4St* t, const std::pair<std::string, long>& r, bool useTag) {
        ASSERT_EQ(xbAppendStart(t, 0), XB_OK);
        ASSERT_EQ(xbBlank(t), XB_OK);
        ASSERT_EQ(xbAssign(xbField(t, "NAME"), r.first.c_str()), XB_OK);
        ASSERT_EQ(xbAssignLong(xbField(t, "NUM"), r.second), XB_OK);
        ASSERT_EQ(xbAppend(t), XB_OK);
        if (useTag) {
            // A seek brings every tag up to date with the one record just appended.
            ASSERT_EQ(xbTagSelect(t, seekTag), XB_OK);
            // The key need not exist. XB_OK, XB_AFTER and XB_EOF are all accepted, and a lower
            // code is an error.
            ASSERT_GE(xbSeek(t, " 99"), XB_OK);
        }
    };
    auto batch = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const auto r = row();
            append(each.get(), r, true);
            append(bulk.get(), r, false);
        }
    };
    // Compares by record number, not by key text, so a different order among records with equal
    // keys is noticed.
    auto records = [](DATA4St* t, const char* tag) {
        std::vector<long> out;
        EXPECT_EQ(xbTagSelect(t, xbTag(t, tag)), XB_OK);
        for (int rc = xbTop(t); rc == XB_OK && !xbEof(t); rc = xbSkip(t, 1)) out.push_back(xbRecNo(t));
        return out;
    };
    auto sameOrders = [&](const char* when) {
        for (const char* tag : kTagNames) EXPECT_EQ(records(bulk.get(), tag), records(each.get(), tag)) << tag << when;
    };
    auto rewrite = [](DATA4St* t, long rec, const char* name, bool remove) {
        ASSERT_EQ(xbGo(t, rec), XB_OK);
        ASSERT_EQ(xbAssign(xbField(t, "NAME"), name), XB_OK);
        if (remove) {
            ASSERT_EQ(xbDelete(t), XB_OK);
        }
        ASSERT_EQ(xbFlush(t), XB_OK);
    };

    batch(300);
    // Here the tags of BULK are used for the first time, and its 300 waiting records go in
    // together.
    sameOrders(" after the first appends");
    // BYNAME is not unique and nothing is deleted yet, so every record is in it.
    EXPECT_EQ(records(bulk.get(), "BYNAME").size(), 300u);
    EXPECT_EQ(records(bulk.get(), "ONCE").size(), 7u);  // "a" and "A" are two keys without UPPER()

    // After this the orders come from the stored files, and they must still match those of EACH.
    ASSERT_EQ(xbClose(bulk.get()), XB_OK);
    bulk = xbOpen(ctx_, path("BULK").c_str());
    ASSERT_TRUE(bulk) << ctx_.errorText;
    sameOrders(" after a reopen");

    // Records rewritten and deleted, one of them still waiting for its tags.
    batch(40);
    for (DATA4St* t : {each.get(), bulk.get()}) {
        // Record 320 is one of those waiting, so its tag entries must come from the new name.
        // Records 7 and 12 are in the tags already, so their old entries have to go; 7 is also
        // deleted, which takes it out of the filtered tags.
        rewrite(t, 320, "a", false);
        rewrite(t, 7, "ab", true);
        rewrite(t, 12, "", false);
    }
    // More records queue up behind the rewrites, so the comparison covers rewritten and new
    // records brought in together.
    batch(40);
    sameOrders(" after rewrites and more appends");
}

}  // namespace

namespace {

// Every cut and every damaged header byte of a real table opens cleanly or is refused.
TEST_F(XbTableFile, DamagedTablesNeverCrash)
{
    auto t = makeSymbols(kRows, "GOOD");
    ASSERT_TRUE(t);
    ASSERT_EQ(xbClose(t.get()), XB_OK);
    const std::string good = slurp(path("GOOD.DBF"));
    const std::string memo = slurp(path("GOOD.DBT"));
    // The tag file stays good throughout, so a refusal comes from the table or the memo file.
    spit(path("BAD.MDX"), slurp(path("GOOD.MDX")));
    const size_t headerLen = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
    // Returns whether the table opened. Both outcomes are accepted here, but a refusal must carry
    // an error text.
    auto tryOpen = [&](const std::string& dbf, const std::string& dbt) {
        spit(path("BAD.DBF"), dbf);
        spit(path("BAD.DBT"), dbt);
        auto b = xbOpen(ctx_, path("BAD").c_str());
        if (!b) {
            EXPECT_FALSE(ctx_.errorText.empty());
            return false;
        }
        // Read everything it offers.
        for (int rc = xbTop(b.get()); rc == XB_OK; rc = xbSkip(b.get(), 1)) {
            xbStr(xbField(b.get(), "RESOLVED"));
            xbMemoStr(xbField(b.get(), "COMMENT"));
            xbLong(xbField(b.get(), "XADDRESS"));
        }
        return true;
    };
    int opened = 0;
    // Tries each length from 0 to the whole file and adds 1 for each that opens. The two expected
    // are the full size and one byte less, where just the end mark is missing.
    for (size_t len = 0; len <= good.size(); ++len) opened += tryOpen(good.substr(0, len), memo);
    EXPECT_EQ(opened, 2) << "only the whole file, with or without its end mark";
    for (size_t i = 0; i < headerLen; ++i) {
        std::string d = good;
        // Flips all eight bits of one header byte, so the value is sure to differ. The result is
        // ignored, because the test accepts either outcome.
        d[i] = static_cast<char>(~d[i]);
        tryOpen(d, memo);
    }
    // A step of 97 does not divide the block size of 512, so the cuts fall at changing places
    // inside the blocks.
    for (size_t len = 0; len <= memo.size(); len += 97) tryOpen(good, memo.substr(0, len));
}

}  // namespace
