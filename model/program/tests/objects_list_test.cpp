/*
 * Exercises vqPLCObjectList from end to end: turning texts into references, keeping addresses,
 * symbols and comments in a temporary table, and storing that table in files. The fixture gives
 * each test its own install folder with a short reserved-word file and replaces the PLC by a
 * counting fake, reached through static hooks. Folder and hooks must be in place before a list is
 * constructed, because the constructor reads the word file and calls the default-application hook.
 * Refusals are checked by status code, mostly together with proof that neither the records nor the
 * change flags moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/vqDataFile.h"
#include "common/vqFindFile.h"
#include "common/vqMessageBoxRecorder.h"
#include "common/vqTableList.h"
#include "common/vqWorkFolder.h"
#include "model/program/vqPLCObjectList.h"

namespace fs = std::filesystem;

namespace {

// Stands for the PLC object: the hooks reach it through the list's opaque pointer.
struct FakePlc {
    // The counters show whether a call reached the PLC at all; value is the single memory cell
    // that the read and write hooks share.
    int reads = 0, writes = 0, recordsRead = 0, recordsWritten = 0, defaults = 0;
    unsigned value = 0;
};

// Valid only because plcPtr() made the vqPlc pointer from a FakePlc. The object is never used as a
// real vqPlc.
FakePlc* fake(vqPlc& p) { return reinterpret_cast<FakePlc*>(&p); }

// The hooks capture nothing and find their counters through the PLC argument, so one set serves
// any list built with a fake.
vqPlcHooks fakeHooks()
{
    vqPlcHooks h;
    h.createDefaultApp = [](vqPlc& p) {
        ++fake(p)->defaults;
        return vqStatus();
    };
    // A read goes from the fake's cell into the reference, and the write hook below goes the other
    // way.
    h.readReference = [](vqPlc& p, vqReference& r) {
        ++fake(p)->reads;
        return r.write(vqValue(fake(p)->value, 0));
    };
    h.writeReference = [](vqPlc& p, vqReference& r) {
        ++fake(p)->writes;
        fake(p)->value = r.getValueAsUInt();
        return vqStatus();
    };
    // The PLC record: one long.
    h.readIn = [](vqPlc& p, vqDataFile& f) {
        // Counts only when the number 4242 from writeOut comes back, so a section read from the
        // wrong position does not pass as a PLC record.
        long v = 0;
        vqStatus st = f.read(v);
        if (st && v == 4242) ++fake(p)->recordsRead;
        return st;
    };
    h.writeOut = [](vqPlc& p, vqDataFile& f) {
        ++fake(p)->recordsWritten;
        return f.write(4242L);
    };
    return h;
}

class ObjectsList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the X characters in place, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/mz-objects-list-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        writeWords("4\nAND\nLD\nOR\nST\nXOR\n");  // XOR lies beyond the count
        ::setenv("MZ462WIN", dir.c_str(), 1);
        // Comes after the environment variable is set and before makeList(), so that the list
        // looks for RESWORD.TBL in this test's folder.
        vqFindFile::resetInstallFolder();
        vqPLCObjectList::setPlcHooks(fakeHooks());
        list = makeList();
    }
    void TearDown() override
    {
        // The list goes first, while hooks and folder still exist. The hooks are static and are
        // emptied so that they do not reach the next test.
        list.reset();
        vqPLCObjectList::setPlcHooks(vqPlcHooks());
        ::unsetenv("MZ462WIN");
        vqFindFile::resetInstallFolder();
        fs::remove_all(dir);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a list reads it.
    void writeWords(const std::string& text) { std::ofstream(dir / "RESWORD.TBL") << text; }
    // Each call builds a list with a table of its own, while all of them share the fixture's table
    // context. Without a PLC, value access is refused, but addresses still resolve.
    std::unique_ptr<vqPLCObjectList> makeList(bool withPlc = true)
    {
        return std::make_unique<vqPLCObjectList>(0, nullptr, &tables, withPlc ? plcPtr() : nullptr, nullptr);
    }
    vqPlc* plcPtr() { return reinterpret_cast<vqPlc*>(&plc); }

    // updateEntry() takes its texts by reference and turns address and symbol into upper case in
    // place, so the literals are copied into named strings first.
    vqStatus entry(const char* a, const char* s, const char* c)
    {
        vqString A(a), S(s), C(c);
        return list->updateEntry(A, S, C);
    }
    long records() { return xbRecCount(list->getSymbolTable().use()); }
    // Address, symbol and comment of every record, in symbol order.
    std::vector<std::string> contents(vqPLCObjectList& l)
    {
        std::vector<std::string> out;
        DATA4St* t = l.getSymbolTable().use();
        // Reading follows the symbol index, which puts records without a symbol first. The loop
        // ends at the end of the table or at the first move that does not return 0.
        xbTagSelect(t, xbTag(t, "SYMB_SORT"));
        for (int r = xbTop(t); r == 0 && !xbEof(t); r = xbSkip(t, 1)) {
            vqPLCObject o;
            EXPECT_EQ(o.readIn(l.getSymbolTable()), 0);
            out.push_back(std::string(o.resolvedText()) + "|" + o.symbolicText() + "|" +
                          static_cast<const char*>(o.commentText()));
        }
        return out;
    }
    std::vector<std::string> contents() { return contents(*list); }

    fs::path dir;
    CODE4St context;
    // Declared before the list and therefore destroyed after it, since the list works on these
    // tables until its own end.
    vqTableList tables{context, 6};
    FakePlc plc;
    vqMessageBoxRecorder boxes;
    std::unique_ptr<vqPLCObjectList> list;
};

struct Resolve {
    const char* text;
    long code;  // 0: resolves
    // Addresses that do not apply are -1. An index behind an object with one address fills both y
    // and z, as in "%MW12:X3" with 12, 3, 3. With two addresses it goes to z alone: "%IW1.1:X7"
    // gives 1, 1, 7.
    int kind, attr, x, y, z;
    const char* resolved;
};

// The refusals fall into two groups: 2003 for a suffix or index that the object does not offer,
// such as bit 16 of a word, and 2005 for a text that names no valid object. A table must also end
// within the words: "%MW500:20" would run to 519 while the last word is 511. Constants resolve to
// decimal text, so "16#7FFF" becomes "32767".
TEST_F(ObjectsList, ResolvesReferenceTexts)
{
    const Resolve cases[] = {
        {"%MW12", 0, 20, 83, 12, -1, -1, "%MW12"},
        {"%MW012", 0, 20, 83, 12, -1, -1, "%MW12"},  // leading zeros
        {"%mw12", 0, 20, 83, 12, -1, -1, "%MW12"},   // case
        {"  %MW12 rest of line", 0, 20, 83, 12, -1, -1, "%MW12"},
        {"%MW512", 2005, 0, 0, 0, 0, 0, nullptr},  // instances 0-511
        {"%I0.3", 0, 17, 79, 0, 3, -1, "%I0.3"},
        {"%I0.16", 2005, 0, 0, 0, 0, 0, nullptr},
        {"%IW1.1:X7", 0, 21, 86, 1, 1, 7, "%IW1.1:X7"},
        {"%IW0.1:X7", 2005, 0, 0, 0, 0, 0, nullptr},  // input words count modules from 1
        {"%TM3.P", 0, 9, 54, 3, -1, -1, "%TM3.P"},
        {"%TM3", 0, 9, 110, 3, -1, -1, "%TM3"},
        {"%TM32", 2005, 0, 0, 0, 0, 0, nullptr},
        {"%MW12:X3", 0, 20, 84, 12, 3, 3, "%MW12:X3"},
        {"%MW12:X16", 2003, 0, 0, 0, 0, 0, nullptr},
        {"%MW10:5", 0, 20, 106, 10, 5, 5, "%MW10:5"},
        {"%MW500:20", 2005, 0, 0, 0, 0, 0, nullptr},  // beyond the last word
        {"%M16:8", 0, 16, 101, 16, 8, 8, "%M16:8"},
        {"%M8:8", 0, 16, 101, 8, 8, 8, "%M8:8"},
        {"%M10:8", 2005, 0, 0, 0, 0, 0, nullptr},  // not a multiple of 8
        {"%M8:17", 2003, 0, 0, 0, 0, 0, nullptr},  // length 1-16
        {"%FILT.BLK2", 0, 2, 15, 2, 2, 2, "%FILT.BLK2"},
        {"%FILT.BLK3", 2003, 0, 0, 0, 0, 0, nullptr},
        {"%CAPT.IN3", 0, 5, 21, 3, 3, 3, "%CAPT.IN3"},
        {"%FC.S1", 0, 7, 36, 1, 1, 1, "%FC.S1"},
        {"%DR1.STEP4", 0, 11, 64, 1, 4, 4, "%DR1.STEP4"},
        {"%SBR2.5", 0, 13, 91, 2, 5, 5, "%SBR2.5"},
        {"%APP.NAME", 0, 0, 1, -1, -1, -1, "%APP.NAME"},
        {"%TM3.XYZ", 2003, 0, 0, 0, 0, 0, nullptr},
        {"%XYZ12", 2005, 0, 0, 0, 0, 0, nullptr},
        {"123", 0, 30, 136, 123, -1, -1, "123"},
        {"-5", 0, 30, 136, -5, -1, -1, "-5"},
        {"+7", 0, 30, 136, 7, -1, -1, "+7"},
        {"16#7FFF", 0, 30, 136, 32767, -1, -1, "32767"},
        {"#FF", 0, 30, 136, 255, -1, -1, "255"},
        {"16#8000", 2005, 0, 0, 0, 0, 0, nullptr},  // beyond 32767
        {"40000", 2005, 0, 0, 0, 0, 0, nullptr},
        {"%L5", 0, 29, 135, 5, -1, -1, "%L5"},
        {"%L5:", 0, 29, 139, 5, -1, -1, "%L5:"},
        {"SR3", 0, 33, 137, 3, -1, -1, "SR3"},
        {"SR3:", 0, 33, 138, 3, -1, -1, "SR3:"},
        {"MOTOR", 2005, 0, 0, 0, 0, 0, nullptr},  // no such symbol
        {"", 2005, 0, 0, 0, 0, 0, nullptr},
    };
    for (const Resolve& c : cases) {
        vqReference ref;
        // The third argument 1 resolves the text without reading a value; 2 also fetches the value
        // from the PLC. The fourth allows the symbol table to be used.
        vqStatus st = list->getReference(c.text, ref, 1, 1);
        if (c.code) {
            EXPECT_EQ(st.code(), c.code) << c.text;
            // After a refusal the address fields are not looked at; the zeros in those rows are
            // mere fillers.
            continue;
        }
        ASSERT_TRUE(st) << c.text << " gave " << st.code();
        EXPECT_EQ(ref.getObjectType(), c.kind) << c.text;
        EXPECT_EQ(ref.getAttrType(), c.attr) << c.text;
        EXPECT_EQ(ref.getXAddr(), c.x) << c.text;
        EXPECT_EQ(ref.getYAddr(), c.y) << c.text;
        EXPECT_EQ(ref.getZAddr(), c.z) << c.text;
        vqString res;
        ref.getResolved(res);
        EXPECT_STREQ(res, c.resolved) << c.text;
        EXPECT_TRUE(ref.defined()) << c.text;
    }
}

TEST_F(ObjectsList, OverLongTextIsRefused)
{
    std::string text = "%MW" + std::string(81, '1');  // 84 characters
    vqReference ref;
    vqStatus st = list->getReference(text.c_str(), ref, 1, 1);
    EXPECT_EQ(st.code(), 2005);
    EXPECT_FALSE(ref.defined());
    // Within the limit, a symbol wider than its field is no symbol and no match.
    ASSERT_TRUE(entry("%MW1", std::string(39, 'A').c_str(), ""));
    st = list->getReference((std::string(39, 'A') + "B").c_str(), ref, 1, 1);
    EXPECT_EQ(st.code(), 2005);
}

// A suffix behind a symbol is applied to the address of that symbol: "TIMER1.P" finds %TM1 and
// then its attribute 54, the same one that "%TM3.P" has. The symbolic form keeps the suffix as
// well. Symbols are matched in either case, but suffixes only in capitals.
TEST_F(ObjectsList, SymbolsWithSuffixes)
{
    ASSERT_TRUE(entry("%TM1", "TIMER1", "delay"));
    ASSERT_TRUE(entry("%MW4", "VALVE", ""));
    struct Case {
        const char* text;
        unsigned char useSymbols;
        long code;
        int attr;
        const char* resolved;
        const char* symbol;
    } cases[] = {
        {"TIMER1", 1, 0, 110, "%TM1", "TIMER1"},
        {"timer1", 1, 0, 110, "%TM1", "TIMER1"},  // found whatever its case
        {"TIMER1.P", 1, 0, 54, "%TM1.P", "TIMER1.P"},
        {"timer1.Q", 1, 0, 56, "%TM1.Q", "TIMER1.Q"},
        {"TIMER1.p", 1, 2003, 0, nullptr, nullptr},  // suffix must be in capitals
        {"TIMER1.XYZ", 1, 2003, 0, nullptr, nullptr},
        {"VALVE:X3", 1, 0, 84, "%MW4:X3", "VALVE:X3"},
        {"%TM1", 1, 0, 110, "%TM1", "TIMER1"},  // an address carries its symbol
        {"%TM1", 0, 0, 110, "%TM1", ""},
        {"TIMER1", 0, 2005, 0, nullptr, nullptr},  // without the table no symbol
    };
    for (const auto& c : cases) {
        vqReference ref;
        // With useSymbols at 0 the table is left out in both directions: a symbol is unknown, and
        // an address comes back without its symbol.
        vqStatus st = list->getReference(c.text, ref, 1, c.useSymbols);
        if (c.code) {
            EXPECT_EQ(st.code(), c.code) << c.text;
            continue;
        }
        ASSERT_TRUE(st) << c.text << " gave " << st.code();
        EXPECT_EQ(ref.getAttrType(), c.attr) << c.text;
        vqString s;
        ref.getResolved(s);
        EXPECT_STREQ(s, c.resolved) << c.text;
        ref.getSymbolic(s);
        EXPECT_STREQ(s, c.symbol) << c.text;
    }
    vqReference ref;
    ASSERT_TRUE(list->getReference("TIMER1", ref, 1, 1));
    vqString comment;
    ref.getComment(comment);
    EXPECT_STREQ(comment, "delay");
}

// The codes tell the faults apart: 2008 for a wrong first character, 2009 for a wrong later one,
// 2010 for a reserved word and 2005 for too great a length. Accented capitals in Latin-1 count as
// letters, while 0xD7, the multiplication sign between them, does not. Blanks may trail a name but
// not split it.
TEST_F(ObjectsList, SymbolRules)
{
    struct Case {
        const char* symbol;
        long code;
    } cases[] = {
        {"", 0},          {"MOTOR", 0},     {"pump_2", 0},  {"\xC9TAT", 0},
        {"A\xC0\xDF", 0}, {"MOTOR  ", 0},  // only white space after the name
        {"1ABC", 2008},   {"_X", 2008},     {"%MW1", 2008}, {"\xD7X", 2008},
        {"AND", 2010},    {"and", 2010},    {"ST", 2010},   {"XOR", 0},  // beyond the file's count
        {"MOT-OR", 2009}, {"MOT OR", 2009},
    };
    for (const auto& c : cases) {
        vqString s(c.symbol);
        vqStatus st = list->isValidSymbolic(s);
        EXPECT_EQ(st.code(), c.code) << c.symbol;
    }
    // 39 characters is the longest symbol accepted, one less than this.
    vqString wide(std::string(40, 'S').c_str());
    EXPECT_EQ(list->isValidSymbolic(wide).code(), 2005);
    vqString max39(std::string(39, 'S').c_str());
    EXPECT_TRUE(list->isValidSymbolic(max39));
}

TEST_F(ObjectsList, ReservedWordFile)
{
    struct Case {
        const char* file;
        std::vector<const char*> reserved;
        std::vector<const char*> not_reserved;
        long shown;
    } cases[] = {
        {"2 AND OR LD", {"AND", "OR"}, {"LD"}, 0},
        {"words AND", {}, {"AND", "WORDS"}, 0},  // no count: no words
        {"", {}, {"AND"}, 0},
        {"3 AND OR\n", {"AND", "OR"}, {"ST"}, 0},  // fewer words than counted
    };
    for (const auto& c : cases) {
        writeWords(c.file);
        boxes.clear();
        // The word file is read while a list is constructed, so each case needs a new list after
        // its file is written.
        auto l = makeList();
        for (const char* w : c.reserved) {
            vqString s(w);
            EXPECT_TRUE(l->isReservedWord(s)) << c.file << ": " << w;
        }
        for (const char* w : c.not_reserved) {
            vqString s(w);
            EXPECT_FALSE(l->isReservedWord(s)) << c.file << ": " << w;
        }
        EXPECT_TRUE(boxes.asked().empty()) << c.file;
    }
    // A word beyond 79 characters stops the list with a clear message.
    writeWords("3 AND " + std::string(80, 'W') + " OR");
    boxes.clear();
    auto l = makeList();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{1013});
    vqString a("AND"), o("OR");
    EXPECT_TRUE(l->isReservedWord(a));
    EXPECT_FALSE(l->isReservedWord(o));
    // A missing file is shown once and leaves no word reserved.
    fs::remove(dir / "RESWORD.TBL");
    boxes.clear();
    l = makeList();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2012});
    EXPECT_FALSE(l->isReservedWord(a));
}

// Works with the real word file. Only as many words as its count says are examined, in the byte
// order of strcmp().
TEST_F(ObjectsList, ShippedReservedWordsAreSortedAndReserved)
{
    std::ifstream in(std::string(MZ_SOURCE_DATA_DIR) + "/RESWORD.TBL");
    ASSERT_TRUE(in);
    long count = 0;
    in >> count;
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    ASSERT_GE(static_cast<long>(words.size()), count);
    ASSERT_GT(count, 0);
    for (long i = 1; i < count; ++i) EXPECT_LT(std::strcmp(words[i - 1].c_str(), words[i].c_str()), 0) << words[i];
    // SetUp() has already put its short word list there, so the copy has to be allowed to
    // overwrite it.
    fs::copy_file(std::string(MZ_SOURCE_DATA_DIR) + "/RESWORD.TBL", dir / "RESWORD.TBL",
                  fs::copy_options::overwrite_existing);
    auto l = makeList();
    for (long i = 0; i < count; ++i) {
        vqString s(words[i].c_str());
        EXPECT_TRUE(l->isReservedWord(s)) << words[i];
        // The first character is checked before the word list, so a reserved word that does not
        // begin with a letter is reported as 2008 and not as 2010.
        EXPECT_EQ(l->isValidSymbolic(s).code(), std::isalpha(static_cast<unsigned char>(words[i][0])) ? 2010 : 2008);
    }
}

// The steps build on each other: each one starts from the records the previous one left. Expected
// contents are in symbol order, so a record that gains, loses or changes its symbol may also
// change its place.
TEST_F(ObjectsList, UpdateEntryCases)
{
    // Nothing at all: refused, nothing changes.
    EXPECT_EQ(entry("", "", "").code(), 2108);
    EXPECT_EQ(entry("", "", "comment only").code(), 2108);
    EXPECT_EQ(records(), 0);
    EXPECT_FALSE(list->isChangedForXref(0));

    // New address with a new symbol; texts are taken in upper case, in place.
    vqString A("%mw1"), S("level"), C("tank");
    ASSERT_TRUE(list->updateEntry(A, S, C));
    EXPECT_STREQ(A, "%MW1");
    EXPECT_STREQ(S, "LEVEL");
    // Three independent flags serve three readers. The argument 1 clears a flag as it is read, yet
    // the modified flag below is still set after all three have been cleared.
    EXPECT_TRUE(list->isChangedForXref(1));
    EXPECT_TRUE(list->isChangedForSymedt(1));
    EXPECT_TRUE(list->isChangedForVQAPP(1));
    EXPECT_TRUE(list->readModifiedFlag());
    EXPECT_EQ(contents(), (std::vector<std::string>{"%MW1|LEVEL|tank"}));

    // A symbol without an address, then joined to an address without a symbol.
    ASSERT_TRUE(entry("", "SPARE", "free"));
    ASSERT_TRUE(entry("%MW2", "", "two"));
    // Two records hold the halves, one with the symbol and one with the address. Joining them
    // leaves a single record, so the table has two rows and not three.
    ASSERT_TRUE(entry("%MW2", "SPARE", "joined"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"%MW1|LEVEL|tank", "%MW2|SPARE|joined"}));

    // The same record: only its comment changes.
    ASSERT_TRUE(entry("%MW2", "SPARE", "new comment"));
    // A symbol moves to a new address.
    ASSERT_TRUE(entry("%MW3", "LEVEL", "moved"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"%MW3|LEVEL|moved", "%MW2|SPARE|new comment"}));
    // An address loses its symbol.
    ASSERT_TRUE(entry("%MW2", "", "kept"));
    EXPECT_EQ(contents(), (std::vector<std::string>{"%MW2||kept", "%MW3|LEVEL|moved"}));

    // A symbol held by another address: a duplicate, nothing changes.
    ASSERT_TRUE(entry("%MW4", "OTHER", ""));
    // Clears the flag first, so that a change made by the refused call would be visible.
    list->isChangedForXref(1);
    vqStatus st = entry("%MW4", "LEVEL", "x");
    EXPECT_EQ(st.code(), 2106);
    // The message names both the symbol and the address that holds it.
    EXPECT_NE(std::string(st.error(vqStatus::last)).find("LEVEL"), std::string::npos);
    EXPECT_NE(std::string(st.error(vqStatus::last)).find("%MW3"), std::string::npos);
    EXPECT_FALSE(list->isChangedForXref(0));
    EXPECT_EQ(records(), 3);

    // Refusals before any change.
    EXPECT_EQ(entry("%TM1.P", "PRESET", "").code(), 2109);  // an attribute takes no symbol
    EXPECT_EQ(entry("%MW999", "X", "").code(), 2005);
    EXPECT_EQ(entry("%MW5", "9LIVES", "").code(), 2008);
    EXPECT_EQ(entry("%MW5", "OR", "").code(), 2010);
    // A text of 21 characters is too long for an address. The checks in this group run before the
    // table is touched, so the count remains 3: %MW2, %MW3 and %MW4.
    EXPECT_EQ(entry(std::string(21, '%').c_str(), "X", "").code(), 2005);
    EXPECT_EQ(entry("%MW5", std::string(40, 'X').c_str(), "").code(), 2005);
    EXPECT_EQ(entry("%MW5", "LONG", std::string(530, 'c').c_str()).code(), 1013);
    EXPECT_EQ(records(), 3);
    // A comment full of format directives is kept as text.
    ASSERT_TRUE(entry("%MW5", "FMT", "%s%n%d 100%"));
    auto all = contents();
    EXPECT_NE(std::find(all.begin(), all.end(), "%MW5|FMT|%s%n%d 100%"), all.end());
}

TEST_F(ObjectsList, CreateDefaultClearsFlagsKeepsTable)
{
    ASSERT_TRUE(entry("%MW1", "A", ""));
    // Constructing the list has already called the hook, so the test compares against the count at
    // this point.
    int before = plc.defaults;
    ASSERT_TRUE(list->createDefault());
    EXPECT_EQ(plc.defaults, before + 1);
    EXPECT_FALSE(list->readModifiedFlag());
    EXPECT_FALSE(list->isChangedForXref(0));
    EXPECT_FALSE(list->isChangedForSymedt(0));
    EXPECT_FALSE(list->isChangedForVQAPP(0));
    EXPECT_EQ(records(), 1);
}

// Both lookups ignore case but need the whole text: with %MW12 and LEVEL stored, neither "%MW1"
// nor "LEV" is found. An empty text is not found either.
TEST_F(ObjectsList, ExistenceChecks)
{
    ASSERT_TRUE(entry("%MW12", "LEVEL", ""));
    struct Case {
        const char* text;
        bool symbol;
        bool exists;
    } cases[] = {
        {"LEVEL", true, true},  {"level", true, true},  {"LEV", true, false},   {"", true, false},
        {"%MW12", false, true}, {"%mw12", false, true}, {"%MW1", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        vqString s(c.text);
        bool got = c.symbol ? list->SymbolIsExisting(s) : list->AddressIsExisting(s);
        EXPECT_EQ(got, c.exists) << c.text;
    }
    EXPECT_TRUE(list->checkPresenceOfSymbols());
}

// add() sets the change flag only when it appends a record. The flag is cleared after the first
// call, so the second add of the same address shows that nothing was done.
TEST_F(ObjectsList, AddWriteSymbolicAndComment)
{
    vqReference ref;
    ASSERT_TRUE(list->getReference("%MW7", ref, 1, 1));
    ASSERT_TRUE(list->add(ref));
    EXPECT_TRUE(list->isChangedForXref(1));
    ASSERT_TRUE(list->add(ref));  // present: not changed
    EXPECT_FALSE(list->isChangedForXref(1));
    EXPECT_EQ(records(), 1);

    vqString sym("STEP");
    // The address is in the table already, so symbol and comment go into its record and the count
    // stays at 1.
    ASSERT_TRUE(list->writeSymbolic(ref, sym));
    vqString cmt("the step counter");
    ASSERT_TRUE(list->writeComment(ref, cmt));
    EXPECT_EQ(contents(), (std::vector<std::string>{"%MW7|STEP|the step counter"}));
    vqString bad("2STEP");
    EXPECT_EQ(list->writeSymbolic(ref, bad).code(), 2008);
    vqString huge(std::string(600, 'c').c_str());
    EXPECT_EQ(list->writeComment(ref, huge).code(), 1013);

    // An address not yet in the table is appended.
    vqReference other;
    ASSERT_TRUE(list->getReference("%MW8", other, 1, 1));
    vqString sym2("EIGHT");
    ASSERT_TRUE(list->writeSymbolic(other, sym2));
    EXPECT_EQ(records(), 2);
    // A reference with neither address nor symbol cannot take a comment.
    vqReference empty;
    EXPECT_EQ(list->writeComment(empty, cmt).code(), 2005);
}

// With the table closed, adding and updating give 2001 and leave the flags alone, so a lost change
// is not reported as made.
TEST_F(ObjectsList, FailedAppendIsReported)
{
    vqReference ref;
    ASSERT_TRUE(list->getReference("%MW7", ref, 1, 1));
    list->getSymbolTable().close();  // the table is gone: nothing can be appended
    vqStatus st = list->add(ref);
    EXPECT_FALSE(st);
    EXPECT_EQ(st.code(), 2001);
    EXPECT_FALSE(list->isChangedForXref(0));
    EXPECT_EQ(entry("%MW8", "EIGHT", "").code(), 2001);
}

TEST_F(ObjectsList, ValuesGoThroughThePlc)
{
    plc.value = 321;
    vqReference ref;
    // Mode 2 resolves the address and reads the value in the same call, so the fake counts one
    // read before list->read() is used.
    ASSERT_TRUE(list->getReference("%MW3", ref, 2, 0));
    EXPECT_EQ(plc.reads, 1);
    EXPECT_EQ(ref.getValueAsUInt(), 321u);
    // Changes the value held in the reference only. The fake's cell follows when list->write()
    // calls the write hook.
    ASSERT_TRUE(ref.write(vqValue(99, 0)));
    ASSERT_TRUE(list->write(ref));
    EXPECT_EQ(plc.value, 99u);
    ASSERT_TRUE(list->read(ref));
    EXPECT_EQ(plc.reads, 2);

    // An undefined reference gives 2007. The same calls with a resolved reference on a list
    // without a PLC give 2006, also when getReference() is asked to read the value.
    vqReference undefinedRef;
    EXPECT_EQ(list->read(undefinedRef).code(), 2007);
    EXPECT_EQ(list->write(undefinedRef).code(), 2007);

    auto noPlc = makeList(false);
    EXPECT_EQ(noPlc->read(ref).code(), 2006);
    EXPECT_EQ(noPlc->write(ref).code(), 2006);
    EXPECT_EQ(noPlc->getReference("%MW3", ref, 2, 0).code(), 2006);
    EXPECT_GE(plc.defaults, 1);  // createDefault reached the PLC object of the first list
}

TEST_F(ObjectsList, AttributeLists)
{
    vqString names[vqPLCObjectList::maxAttrNames];
    // Starts at a value that no list can have, so the call has to set it.
    int count = -5;
    ASSERT_EQ(list->getAttrList("%FC", names, count, 0), 0);
    const char* fc[] = {".TYP", ".SS0", ".SS1", ".ADJ", ".SP",  ".RFX", ".INF", ".MID", ".SUP",
                        ".P",   ".V",   ".S0",  ".S1",  ".TH0", ".TH1", ".F",   ".PRS", ".CAPT"};
    ASSERT_EQ(count, 18);
    for (int i = 0; i < 18; ++i) EXPECT_STREQ(names[i], fc[i]) << i;

    // A template with an index is spelled out once for each index: 8 steps fill 0 to 7, 16 bits
    // fill 8 to 23, and four single names follow, 28 in all.
    ASSERT_EQ(list->getAttrList("%DR1", names, count, 0), 0);
    ASSERT_EQ(count, 28);
    EXPECT_STREQ(names[0], ".STEP0");
    EXPECT_STREQ(names[7], ".STEP7");
    EXPECT_STREQ(names[8], ".BIT0");
    EXPECT_STREQ(names[23], ".BIT15");
    EXPECT_STREQ(names[24], ".NBSTEP");
    EXPECT_STREQ(names[27], ".F");

    // The configuration list is the full list without its 7 running values, in the same order: 18
    // less 7 is 11.
    ASSERT_EQ(list->getConfigAttrList("%FC", names, count), 0);
    const char* cfg[] = {".TYP", ".SS0", ".SS1", ".ADJ", ".SP", ".RFX", ".INF", ".MID", ".SUP", ".PRS", ".CAPT"};
    ASSERT_EQ(count, 11);
    for (int i = 0; i < 11; ++i) EXPECT_STREQ(names[i], cfg[i]) << i;

    // 256 steps of a sequencer stop at 29 names.
    ASSERT_EQ(list->getAttrList("%SC1", names, count, 0), 0);
    // The count reports all 256 steps although names stop at index 28. A loop over the names must
    // be bounded by the array size and not by the count.
    EXPECT_EQ(count, 256);
    EXPECT_STREQ(names[28], ".28");
    EXPECT_EQ(list->getAttrList("%NOPE", names, count, 0), -1);
}

// The four numbers are the low and high end of the first address and then of the second, with -1
// where an object has none. Word kind 20 runs from 0 to 511, and input word kind 21 starts its
// first address at 1. An unknown kind returns -1 and sets the outputs to -1.
TEST_F(ObjectsList, InstanceRanges)
{
    int a, b, c, d;
    ASSERT_EQ(list->getInstanceRange(20, a, b, c, d), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 511);
    EXPECT_EQ(c, -1);
    ASSERT_EQ(list->getInstanceRange(21, a, b, c, d), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(list->getInstanceRange(99, a, b, c, d), -1);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(d, -1);
    vqReference ref;  // the cache it set does not mislead the next resolution
    ASSERT_TRUE(list->getReference("%MW5", ref, 1, 0));
    EXPECT_EQ(ref.getObjectType(), 20);
    ASSERT_TRUE(list->getReference("%IW1.2", ref, 1, 0));
    EXPECT_EQ(ref.getObjectType(), 21);
}

// A table name is "VQ" and six digits in the work folder, without an extension. A leftover file
// under number n + 1 makes the next list take n + 2, so files of others are not overwritten.
// Destroying a list removes its own three files, and the test removes the leftover itself.
TEST_F(ObjectsList, TemporaryTablesInTheWorkFolder)
{
    std::string name(list->tableName());
    EXPECT_EQ(name.rfind(vqWorkFolder::path(), 0), 0u) << name;
    EXPECT_TRUE(fs::exists(name + ".DBF"));
    int n = std::stoi(name.substr(name.size() - 6));
    char next[16];
    std::snprintf(next, sizeof next, "VQ%06d", n + 1);
    std::ofstream(vqWorkFolder::file(next) + ".DBF") << "leftover";
    auto second = makeList();
    char expected[16];
    std::snprintf(expected, sizeof expected, "VQ%06d", n + 2);
    EXPECT_EQ(std::string(second->tableName()), vqWorkFolder::file(expected));
    std::string secondName(second->tableName());
    second.reset();
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) EXPECT_FALSE(fs::exists(secondName + ext)) << ext;
    fs::remove(vqWorkFolder::file(next) + ".DBF");
}

// Folders occupy the 51 names after the current one, so the fifty tries all find their name taken,
// and creating the table under the last name fails. The list still exists after the message box:
// addresses resolve, while changing or saving the table is refused.
TEST_F(ObjectsList, TableThatCannotBeMadeIsShownAndRefusesChanges)
{
    std::string name(list->tableName());
    int n = std::stoi(name.substr(name.size() - 6));
    // Fifty names are tried; the fifty-first is used even though a folder holds its place.
    std::vector<std::string> blockers;
    for (int i = 1; i <= 51; ++i) {
        char base[16];
        std::snprintf(base, sizeof base, "VQ%06d", n + i);
        blockers.push_back(vqWorkFolder::file(base) + ".DBF");
        fs::create_directory(blockers.back());
    }
    boxes.clear();
    auto broken = makeList();
    // The last blocker without the four characters ".DBF" is the table name.
    EXPECT_EQ(std::string(broken->tableName()), blockers.back().substr(0, blockers.back().size() - 4));
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2000});
    vqReference ref;
    EXPECT_TRUE(broken->getReference("%MW3", ref, 1, 1));  // the catalogue still answers
    vqString a("%MW3"), s("X"), c("");
    EXPECT_EQ(broken->updateEntry(a, s, c).code(), 2001);
    EXPECT_FALSE(broken->checkPresenceOfSymbols());
    vqDataFile f;
    ASSERT_TRUE(f.openForWrite((dir / "x.mz4").c_str(), vqVersion(1, 0), nullptr));
    EXPECT_EQ(broken->writeOut(f, 0).code(), 2002);
    f.close();
    // The list ends before the folders that stand in for its files are removed.
    broken.reset();
    for (const std::string& b : blockers) fs::remove(b);
}

// ---- sections -----------------------------------------------------------------------------

class ObjectsSection : public ObjectsList {
protected:
    std::string path(const char* n) { return (dir / n).string(); }
    // Four differently shaped records: complete, without a symbol, without an address, and with a
    // line break in the comment. Repeated and trailing blanks in a comment must survive too.
    void fill()
    {
        ASSERT_TRUE(entry("%MW1", "LEVEL", "tank level"));
        ASSERT_TRUE(entry("%TM2", "", "a  b "));
        ASSERT_TRUE(entry("", "SPARE", ""));
        ASSERT_TRUE(entry("%I0.3", "START", "push button\r\nleft"));
    }
    // The file is closed even when writing fails. A writing error is returned first; otherwise the
    // result of close() counts, since data can still fail to reach the disk there.
    vqStatus save(vqPLCObjectList& l, const std::string& p, unsigned char header)
    {
        vqDataFile f;
        vqStatus st = f.openForWrite(p.c_str(), vqVersion(1, 0), nullptr);
        if (!st) return st;
        st = l.writeOut(f, header);
        vqStatus cl = f.close();
        return st ? cl : st;
    }
    // merge at 1 adds to the table, at 0 it replaces the content. header tells a symbol file,
    // which has a title and no PLC record, from a section of a project file.
    vqStatus load(vqPLCObjectList& l, const std::string& p, unsigned char merge, unsigned char header)
    {
        vqDataFile f;
        vqStatus st = f.openForRead(p.c_str());
        if (!st) return st;
        st = l.readIn(f, merge, header);
        f.close();
        return st;
    }
    // A data file written record by record.
    void writeRaw(const std::string& p, const std::vector<std::string>& texts, long count, bool header)
    {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(p.c_str(), vqVersion(1, 0), nullptr));
        if (header) {
            f.write("MZ462 SYMBOL TABLE");
            // The type of the argument fixes the width in the file: an int takes two bytes and a
            // long four, so the count below must stay a long.
            f.write(100);
            f.write("RIZOZARED");
        }
        f.write(count);
        for (const std::string& t : texts) f.write(t.c_str());
        ASSERT_TRUE(f.close());
    }
};

// Saving a project section writes the PLC record and clears the project's change flag. Loading it
// into a second list without merge replaces that list's content: OLD vanishes, and STALE, entered
// in the first list after saving, does not appear.
TEST_F(ObjectsSection, ProjectSectionRoundTrip)
{
    fill();
    ASSERT_TRUE(list->isChangedForVQAPP(0));
    ASSERT_TRUE(save(*list, path("app.mz4"), 0));
    EXPECT_EQ(plc.recordsWritten, 1);
    EXPECT_FALSE(list->isChangedForVQAPP(0));

    auto other = makeList();
    ASSERT_TRUE(entry("%MW9", "STALE", ""));  // in the first list only
    vqString a("%MW50"), s("OLD"), c("");
    ASSERT_TRUE(other->updateEntry(a, s, c));
    ASSERT_TRUE(load(*other, path("app.mz4"), 0, 0));
    EXPECT_EQ(plc.recordsRead, 1);
    // Objects without a symbol come first, then by symbol.
    EXPECT_EQ(contents(*other), (std::vector<std::string>{"%TM2||a  b ", "%MW1|LEVEL|tank level", "|SPARE|",
                                                          "%I0.3|START|push button\r\nleft"}));
    // Resolving by symbol shows that the loaded records can be found through the index, not just
    // listed.
    vqReference ref;
    ASSERT_TRUE(other->getReference("START", ref, 1, 1));
    EXPECT_EQ(ref.getXAddr(), 0);
    EXPECT_EQ(ref.getYAddr(), 3);
}

// An entry of the file is skipped when its address or its symbol is present already. %MW1 collides
// by address and SPARE by symbol, so two of the four are counted and two are added. LEVEL is
// dropped with its record, because the existing name of %MW1 stays.
TEST_F(ObjectsSection, SymbolFileMergesAndCountsExisting)
{
    fill();
    ASSERT_TRUE(save(*list, path("syms.sym"), 1));
    EXPECT_EQ(plc.recordsWritten, 0);  // no PLC record in a symbol file

    auto other = makeList();
    vqString a("%MW1"), s("OTHERNAME"), c("mine");
    ASSERT_TRUE(other->updateEntry(a, s, c));  // same address: kept, not overwritten
    vqString a2(""), s2("SPARE"), c2("");
    ASSERT_TRUE(other->updateEntry(a2, s2, c2));  // same symbol
    // Both flags are cleared here, so that the checks after loading see only what the merge
    // changed.
    other->isChangedForXref(1);
    other->isChangedForVQAPP(1);
    vqStatus st = load(*other, path("syms.sym"), 1, 1);
    // Code 2107 carries the number of entries skipped; the other records have been added all the
    // same.
    EXPECT_EQ(st.code(), 2107);
    EXPECT_NE(std::string(st.error(vqStatus::last)).find("<2>"), std::string::npos);
    EXPECT_EQ(plc.recordsRead, 0);
    EXPECT_TRUE(other->isChangedForXref(0));
    EXPECT_TRUE(other->isChangedForVQAPP(0));
    EXPECT_EQ(contents(*other), (std::vector<std::string>{"%TM2||a  b ", "%MW1|OTHERNAME|mine", "|SPARE|",
                                                          "%I0.3|START|push button\r\nleft"}));
    // Everything present already: nothing added, all counted.
    st = load(*other, path("syms.sym"), 1, 1);
    EXPECT_EQ(st.code(), 2107);
    EXPECT_NE(std::string(st.error(vqStatus::last)).find("<4>"), std::string::npos);
    EXPECT_EQ(contents(*other).size(), 4u);
}

// Fixes the exact bytes of a symbol file: title, version, marker and count, then one text line for
// each record, ended by "$".
TEST_F(ObjectsSection, SymbolFileWrittenFieldByField)
{
    ASSERT_TRUE(entry("%MW1", "A", "c"));
    ASSERT_TRUE(save(*list, path("one.sym"), 1));
    std::ifstream in(path("one.sym"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line = "%MW1 A 1 1 1 -1 20 -1 1 1800 c$";
    std::string expect;
    // A record is its length in two bytes, low byte first, followed by the body.
    auto rec = [&](const std::string& body) {
        expect += static_cast<char>(body.size() & 0xFF);
        expect += static_cast<char>(body.size() >> 8);
        expect += body;
    };
    // A text takes two records: its size including the closing zero, as a two-byte number, and
    // then the characters with that zero. "RIZOZARED" has 9 letters, so the first body holds 10
    // and the second is 10 bytes long.
    auto text = [&](const std::string& t) {
        rec(std::string{static_cast<char>((t.size() + 1) & 0xFF), static_cast<char>((t.size() + 1) >> 8)});
        rec(t + std::string(1, '\0'));
    };
    text("MZ462 SYMBOL TABLE");
    // The length is given explicitly because the zero byte would otherwise end the string. 100 is
    // 0x64 in two bytes, and the count of 1 below takes four.
    rec(std::string("\x64\x00", 2));
    text("RIZOZARED");
    rec(std::string("\x01\x00\x00\x00", 4));
    text(line);
    // Guards substr(), which throws when the start lies beyond the end. The 8 bytes ahead of the
    // symbol table's own data are not compared.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(8), expect);
}

TEST_F(ObjectsSection, BadSymbolFiles)
{
    std::string good = "%MW1 A 1 1 1 -1 20 -1 1 1800 c$";
    // Headers are written by hand here.
    auto writeHead = [&](const std::string& p, const std::string& title, int version, const std::string& marker,
                         long count, const std::vector<std::string>& recs) {
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(p.c_str(), vqVersion(1, 0), nullptr));
        f.write(title.c_str());
        f.write(version);
        f.write(marker.c_str());
        f.write(count);
        for (const std::string& r : recs) f.write(r.c_str());
        ASSERT_TRUE(f.close());
    };
    struct HeadCase {
        std::string title;
        int version;
        std::string marker;
        long count;
        std::vector<std::string> recs;
        long code;
        // The number of records in the table afterwards. Records read before a bad one remain, so
        // the row with "garbage" ends in an error and still has one.
        size_t added;
    } cases[] = {
        {"MZ462 SYMBOL TABLE", 100, "RIZOZARED", 5, {good}, 2107, 1},  // fewer records than counted
        {"NOT A SYMBOL TABLE", 100, "RIZOZARED", 1, {good}, 1004, 0},
        {"MZ462 SYMBOL TABLE", 101, "RIZOZARED", 1, {good}, 1004, 0},
        {"MZ462 SYMBOL TABLE", 100, "OTHER", 1, {good}, 1004, 0},
        {"MZ462 SYMBOL TABLE", 100, "RIZOZARED", 2, {good, "garbage"}, 1004, 1},  // a record that is no object
        {"MZ462 SYMBOL TABLE", 100, "RIZOZARED", 1, {std::string(600, 'x') + "          $"}, 1004, 0},
    };
    int i = 0;
    for (const HeadCase& c : cases) {
        std::string p = path(("bad" + std::to_string(i++) + ".sym").c_str());
        writeHead(p, c.title, c.version, c.marker, c.count, c.recs);
        // A new list for each row, so that added counts only what this file brought.
        auto l = makeList();
        vqStatus st = load(*l, p, 1, 1);
        EXPECT_EQ(st.code(), c.code) << c.title << " " << c.version << " " << c.marker;
        EXPECT_EQ(contents(*l).size(), c.added) << c.title;
    }
    // A file that ends before its count.
    {
        std::string p = path("short.sym");
        vqDataFile f;
        ASSERT_TRUE(f.openForWrite(p.c_str(), vqVersion(1, 0), nullptr));
        f.write("MZ462 SYMBOL TABLE");
        f.write(100);
        f.write("RIZOZARED");
        ASSERT_TRUE(f.close());
        // Here the count itself is missing, which is an error, while a count larger than the
        // number of records, as in the first row above, just ends the reading.
        EXPECT_EQ(load(*list, p, 1, 1).code(), 1004);
    }
    // A project section read without merge empties the table first.
    ASSERT_TRUE(entry("%MW9", "OLD", ""));
    writeRaw(path("section.mz4"), {good}, 1, false);
    vqPlcHooks h = fakeHooks();
    // An empty hook makes the list read no PLC record. The usual one would take a number out of
    // this file, where none was written for it.
    h.readIn = nullptr;  // this file carries no PLC record
    vqPLCObjectList::setPlcHooks(h);
    ASSERT_TRUE(load(*list, path("section.mz4"), 0, 0));
    EXPECT_EQ(contents(), (std::vector<std::string>{"%MW1|A|c"}));
}

}  // namespace
