// The list tables of timers, counters, constants and registers, read from a real object list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigText.h"

namespace {

// Expected rows are converted because the tables are in the code page, where a Chinese character
// counts two bytes.
std::string cp(const char* utf8) { return vqCodePage::fromUtf8(utf8); }
std::string blanks(size_t n) { return std::string(n, ' '); }

// Splits at line feeds without an empty entry for the closing one, so the size of the result is
// the number of rows including title and borders.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

class ConfigTextTest : public ApplicationFixture {
protected:
    // The PLC object's image is the process's: a transaction a failed test left open is dropped.
    void TearDown() override
    {
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }

    // A configuration value is written inside a transaction: its own one unless one is open.
    void set(const char* name, unsigned value)
    {
        // With open_ set the test runs the transaction itself, and starting a second one would be
        // refused.
        if (!open_) {
            ASSERT_TRUE(objects().startConfigTransaction());
        }
        // A failed assertion in write returns from write alone; this function goes on and still
        // completes its transaction.
        write(name, value);
        if (!open_) {
            ASSERT_TRUE(objects().completeConfigTransaction());
        }
    }
    // Writes one value and needs an open transaction, from set or from the test.
    void write(const char* name, unsigned value)
    {
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString(name), ref, 1, 0)) << name;
        ASSERT_TRUE(ref.write(vqValue(value, 0))) << name << "=" << value;
        ASSERT_TRUE(objects().write(ref)) << name;
    }
    // Set by the test right after it starts a transaction and reset after it ends one. Nothing
    // keeps it in step with the object list by itself.
    bool open_ = false;

    void setSymbol(const char* address, const char* symbol)
    {
        vqString a(address), s(symbol), c("");
        ASSERT_TRUE(objects().updateEntry(a, s, c)) << address;
    }
    // A new application's registers hold a type the catalogue refuses: every test sets them.
    void setRegisters(unsigned r0, unsigned r1, unsigned r2, unsigned r3)
    {
        set("%R0.TYP", r0);
        set("%R1.TYP", r1);
        set("%R2.TYP", r2);
        set("%R3.TYP", r3);
    }
    // Writes the four values of one timer. Each is a transaction of its own unless open_ is set,
    // so a check between them sees the new values mixed with old ones.
    void setTimer(int i, unsigned type, unsigned base, unsigned preset, unsigned adjust)
    {
        const std::string n = "%TM" + std::to_string(i);
        set((n + ".TYP").c_str(), type);
        set((n + ".TB").c_str(), base);
        set((n + ".SP").c_str(), preset);
        set((n + ".ADJ").c_str(), adjust);
    }
};

TEST_F(ConfigTextTest, TimerRowsInBothLayouts)
{
    // One timer and its expected row. In the window layout the adjust column moves in front of the
    // base, otherwise it comes last. The base codes are 0 for 10 ms, 1 for 100 ms, 2 for 1 s, 3
    // for 1 mn and 4 for 1 ms.
    struct Case {
        int instance;
        unsigned type, base, preset, adjust;
        bool window;
        const char* row;  // before the symbol
    } cases[] = {
        {0, 0, 2, 5, 1, false, "| %TM0  | TON | 1 s    | 0005 | 是 |"},
        {0, 0, 2, 5, 1, true, "| %TM0  | TON |是 | 1 s    | 0005 | "},
        {12, 2, 0, 9999, 0, true, "| %TM12 | TP  |否 | 10 ms  | 9999 | "},
        {12, 2, 0, 9999, 0, false, "| %TM12 | TP  | 10 ms  | 9999 | 否 |"},
        {31, 1, 3, 0, 0, false, "| %TM31 | TOF | 1 mn   | 0000 | 否 |"},
        {7, 1, 3, 7, 1, true, "| %TM7  | TOF |是 | 1 mn   | 0007 | "},
        {9, 0, 4, 120, 0, false, "| %TM9  | TON | 1 ms   | 0120 | 否 |"},
    };
    // Values of earlier cases stay stored, so each case looks only at the row of its own timer.
    for (const Case& c : cases) {
        setTimer(c.instance, c.type, c.base, c.preset, c.adjust);
        std::string out;
        CConfigText text(&objects());
        ASSERT_TRUE(text.formatTimers(out, c.window));
        const std::vector<std::string> rows = lines(out);
        // Title and heading, 32 timers, bottom border.
        ASSERT_EQ(rows.size(), 2u + 32u + 1u);
        EXPECT_EQ(rows[2 + c.instance], cp(c.row) + blanks(32) + "|") << c.row;
    }
}

// Every row of a table is as wide, in bytes, as its border: the two-byte words line up.
TEST_F(ConfigTextTest, RowsAreAsWideAsTheirBorders)
{
    // The adjust words are two bytes per character and the constant is the longest negative
    // number, values likely to push a column out of place.
    setTimer(3, 2, 1, 42, 1);
    set("%C4.SP", 17);
    set("%C4.ADJ", 1);
    set("%KW5", 0x8000);
    setRegisters(0, 1, 0, 1);
    CConfigText text(&objects());
    // rows is the number of instances each table must list, whether or not they were given values
    // here.
    struct Table {
        const char* name;
        std::string out;
        size_t rows;
    } tables[] = {{"timers", {}, 32}, {"counters", {}, 16}, {"constants", {}, 64}, {"registers", {}, 4}};
    ASSERT_TRUE(text.formatTimers(tables[0].out, false));
    ASSERT_TRUE(text.formatCounters(tables[1].out));
    ASSERT_TRUE(text.formatConstants(tables[2].out, true, false));
    ASSERT_TRUE(text.formatRegisters(tables[3].out));
    for (const Table& t : tables) {
        const std::vector<std::string> l = lines(t.out);
        // The three further lines are title, heading and bottom border.
        ASSERT_EQ(l.size(), t.rows + 3) << t.name;
        const std::string& border = l.back();
        EXPECT_EQ(border[0], '+') << t.name;
        EXPECT_EQ(l[1].size(), border.size()) << t.name;
        // Leaves out the title, which has no fixed width, and the border that serves as the
        // measure.
        for (size_t r = 2; r < l.size() - 1; ++r) EXPECT_EQ(l[r].size(), border.size()) << t.name << " row " << r - 2;
        EXPECT_EQ(t.out.back(), '\n') << t.name;
        // Lines end in a bare line feed; a carriage return would count as one byte of the row and
        // spoil the widths.
        EXPECT_EQ(t.out.find('\r'), std::string::npos) << t.name;
    }
    EXPECT_EQ(lines(tables[0].out)[0], cp("定时器配置"));
    EXPECT_EQ(lines(tables[1].out)[1].substr(0, 6), "+-%C--");
}

TEST_F(ConfigTextTest, CounterAndRegisterRows)
{
    set("%C0.SP", 5);
    set("%C0.ADJ", 1);
    set("%C15.SP", 9999);
    set("%C15.ADJ", 0);
    // Register type 0 is FIFO and 1 is LIFO, so only %R2 differs.
    setRegisters(0, 0, 1, 0);
    CConfigText text(&objects());
    std::string counters, registers;
    ASSERT_TRUE(text.formatCounters(counters));
    ASSERT_TRUE(text.formatRegisters(registers));
    const std::vector<std::string> c = lines(counters), r = lines(registers);
    EXPECT_EQ(c[2], cp("| %C0    |      5    |   是    |") + blanks(32) + "|");
    EXPECT_EQ(c[17], cp("| %C15   |   9999    |   否    |") + blanks(32) + "|");
    EXPECT_EQ(r[2], "| %R0  |   FIFO   |" + blanks(32) + "|");
    EXPECT_EQ(r[4], "| %R2  |   LIFO   |" + blanks(32) + "|");
}

TEST_F(ConfigTextTest, ConstantRowsInEveryNotation)
{
    // The word is read as signed for the decimal column: 0xFFFF gives -1 and 0x8000 gives -32768,
    // and a blank takes the sign's place for positive values. The characters come high byte first,
    // so 0x4142 is AB. Bytes from 0x20 to 0x7E are shown as they are, while with dots 0x1F and
    // 0x7F become a dot. The window layout writes the hexadecimal value with 16# in front.
    struct Case {
        unsigned value;
        bool dots, window;
        const char* row;  // before the symbol
    } cases[] = {
        {0x4142, true, false, "|%KW3 | 16706|4142|0100000101000010|  'AB'  |"},
        {0xFFFF, true, false, "|%KW3 |-1    |FFFF|1111111111111111|  '..'  |"},
        {0x8000, true, false, "|%KW3 |-32768|8000|1000000000000000|  '..'  |"},
        {0x7FFF, true, false, "|%KW3 | 32767|7FFF|0111111111111111|  '..'  |"},
        {0, true, false, "|%KW3 | 0    |0000|0000000000000000|  '..'  |"},
        {0x207E, true, false, "|%KW3 | 8318 |207E|0010000001111110|  ' ~'  |"},
        {0x1F7F, true, false, "|%KW3 | 8063 |1F7F|0001111101111111|  '..'  |"},
        {0x4142, true, true, "|%KW3 | 16706 |     16#4142    |0100000101000010|  'AB'  |"},
        {0xFFFE, true, true, "|%KW3 |-2     |     16#FFFE    |1111111111111110|  '..'  |"},
        // Without dots a zero byte ends the cell, which keeps five characters.
        {0x4100, false, false, "|%KW3 | 16640|4100|0100000100000000|  'A |"},
        {0x0041, false, false, "|%KW3 | 65   |0041|0000000001000001|  '  |"},
        {0x4142, false, false, "|%KW3 | 16706|4142|0100000101000010|  'AB'  |"},
    };
    for (const Case& c : cases) {
        set("%KW3", c.value);
        std::string out;
        CConfigText text(&objects());
        ASSERT_TRUE(text.formatConstants(out, c.dots, c.window));
        const std::vector<std::string> rows = lines(out);
        ASSERT_EQ(rows.size(), 2u + 64u + 1u);
        EXPECT_EQ(rows[2 + 3], std::string(c.row) + blanks(32) + "|") << c.row;
    }
}

TEST_F(ConfigTextTest, SymbolsArePaddedAndNeverCut)
{
    const std::string longSymbol(39, 'P');  // the longest the list takes
    setRegisters(0, 0, 0, 0);
    setSymbol("%TM4", "PUMP_DELAY");
    setSymbol("%TM5", longSymbol.c_str());
    setSymbol("%R3", "QUEUE");
    CConfigText text(&objects());
    std::string timers, registers;
    ASSERT_TRUE(text.formatTimers(timers, false));
    ASSERT_TRUE(text.formatRegisters(registers));
    const std::vector<std::string> t = lines(timers);
    const std::string shortRow = t[2 + 4];
    // The last 33 bytes are the 32 of the symbol field and the closing bar.
    EXPECT_EQ(shortRow.substr(shortRow.size() - 33), "PUMP_DELAY" + blanks(22) + "|");
    // Here 39 characters and the bar; the symbol fills the field without a blank.
    EXPECT_EQ(t[2 + 5].substr(t[2 + 5].size() - 40), longSymbol + "|");
    // The row grows by 39 - 32 = 7 bytes, so a long symbol breaks the alignment and is not cut.
    EXPECT_EQ(t[2 + 5].size(), shortRow.size() + 7);
    EXPECT_EQ(lines(registers)[5], "| %R3  |   FIFO   |QUEUE" + blanks(27) + "|");
}

TEST_F(ConfigTextTest, TheTablesShowThePendingValuesOfATransaction)
{
    // Committed first, so 10 is the value that must return after the cancel.
    setTimer(5, 0, 1, 10, 0);
    ASSERT_TRUE(objects().startConfigTransaction());
    // Tells set to write into the transaction just started. Without it, set would try to start
    // another one and fail.
    open_ = true;
    set("%TM5.SP", 250);
    std::string during, after;
    {
        // A new formatter for each reading, so nothing kept from the first can hide the change.
        CConfigText text(&objects());
        ASSERT_TRUE(text.formatTimers(during, true));
    }
    ASSERT_TRUE(objects().cancelConfigTransaction());
    // Reset together with the cancel, so a later set would again use a transaction of its own.
    open_ = false;
    {
        CConfigText text(&objects());
        ASSERT_TRUE(text.formatTimers(after, true));
    }
    EXPECT_NE(lines(during)[2 + 5].find("| 0250 |"), std::string::npos) << lines(during)[2 + 5];
    EXPECT_NE(lines(after)[2 + 5].find("| 0010 |"), std::string::npos) << lines(after)[2 + 5];
}

// A read that fails ends the table at that row, without its bottom border.
int failingTimer = -1;

TEST_F(ConfigTextTest, AFailingReadEndsTheTableAndIsReturned)
{
    // Works on a copy of the current hooks, so the other hooks keep their behaviour when it is put
    // back.
    vqPlcHooks hooks = vqPLCObjectList::plcHooks();
    // The hook captures nothing, so it learns which timer shall fail from the variable outside the
    // test.
    hooks.readReference = [](vqPlc& p, vqReference& r) {
        // Object type 9 is the timers. Reads of other objects, and of other timers, go on to the
        // PLC.
        if (r.getObjectType() == 9 && r.getXAddr() == failingTimer) return vqStatus(3020);
        return p.ReadReference(r);
    };
    vqPLCObjectList::setPlcHooks(hooks);
    failingTimer = 6;
    std::string out = "kept\n";
    CConfigText text(&objects());
    vqStatus st = text.formatTimers(out, false);
    // Reset before the checks, since a failing ASSERT would leave the test early. With -1 no timer
    // matches and the hook passes each read on.
    failingTimer = -1;
    EXPECT_FALSE(st);
    EXPECT_EQ(st.code(), 3020);
    const std::vector<std::string> l = lines(out);
    // The text is appended to what out held before, and the rows finished before the failure stay
    // in it.
    ASSERT_EQ(l.size(), 1u + 2u + 6u);  // what was there, the header, %TM0 to %TM5
    EXPECT_EQ(l[0], "kept");
    EXPECT_EQ(l.back().substr(0, 7), "| %TM5 ");
}

TEST_F(ConfigTextTest, ANameTheListRefusesIsShownAndGivesABlankSymbol)
{
    // Catches the message, so that the refused name can be counted as one box.
    vqMessageBoxRecorder boxes;
    CConfigText text(&objects());
    vqString symbol("stale");
    vqStatus st = text.getPaddedSymbol(vqString("%NOSUCH7"), symbol);
    // The refused name is not passed on as an error: the caller gets a usable blank symbol, and a
    // table can go on with its row.
    EXPECT_TRUE(st);
    EXPECT_EQ(boxes.asked().size(), 1u);
    // The old content must be gone, replaced by a full field of 32 blanks.
    EXPECT_EQ(std::string(symbol.charText()), blanks(32));
    unsigned value = 1234;
    EXPECT_FALSE(text.readUInt(vqString("%NOSUCH7"), value));
    // Unlike the symbol, a failed read returns an error and leaves the caller's value as it was.
    EXPECT_EQ(value, 1234u);
}

TEST(ConfigTextHelpers, NumbersBitsAndRowEnds)
{
    // Numbers are filled with blanks on the right up to the width, with the sign counted, and a
    // longer number is kept whole: 123 in two places stays 123.
    EXPECT_EQ(CConfigText::formatPaddedNumber(5, 2), "5 ");
    EXPECT_EQ(CConfigText::formatPaddedNumber(12, 2), "12");
    EXPECT_EQ(CConfigText::formatPaddedNumber(123, 2), "123");
    EXPECT_EQ(CConfigText::formatPaddedNumber(-4, 4), "-4  ");
    EXPECT_EQ(CConfigText::isBitSet(0x80000000ul, 31), 1);
    EXPECT_EQ(CConfigText::isBitSet(0x1ul, 32), 1);  // bit modulo 32
    EXPECT_EQ(CConfigText::isBitSet(0x2ul, 0), 0);
    // The arguments are the length at the start of the row, its full width and the length now. The
    // width includes the bar and the line feed: 14 - 10 = 4 bytes are written, so two blanks, the
    // bar and the line feed make 8.
    EXPECT_EQ(CConfigText::closeRow(10, 8, 14), "  |\n");  // 4 bytes written, 8 wide
    // 6 bytes and the two of the ending fill the width exactly, so there is no padding.
    EXPECT_EQ(CConfigText::closeRow(0, 8, 6), "|\n");
    EXPECT_EQ(CConfigText::closeRow(0, 8, 20), "|\n");  // an over-long row is not cut
}

TEST(ConfigTextHelpers, RowsOnlyDropsTitleAndBordersAndKeepsDoubleByteCharacters)
{
    // "\x81\x7c" is one double-byte character whose second byte is the separator's code.
    const std::string table = "TITLE\n+-a-+-b-+\n| x | \x81\x7c |\n| y | z |\n+---+---+\n";
    // Separators turn into blanks and are not removed, so the columns keep their place. A bar that
    // is the second byte of a character must stay, or the character would be destroyed.
    EXPECT_EQ(CConfigText::rowsOnly(table), "  x   \x81\x7c  \n  y   z  \n");
    // A table cut short by a failed read has no bottom border to drop.
    EXPECT_EQ(CConfigText::rowsOnly("TITLE\n+---+\n| x |\n"), "  x  \n");
    EXPECT_EQ(CConfigText::rowsOnly(""), "");
}

TEST_F(ConfigTextTest, InTheWindowRowNIsInstanceN)
{
    setTimer(5, 1, 1, 33, 0);
    std::string out;
    CConfigText text(&objects());
    ASSERT_TRUE(text.formatTimers(out, true));
    // Without title and borders the line index is the instance number, which lets a selected line
    // be used directly as a timer number.
    const std::vector<std::string> rows = lines(CConfigText::rowsOnly(out));
    ASSERT_EQ(rows.size(), 32u);
    // The blank after the number matters: without it %TM1 would also match the row of %TM10.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(rows[i].rfind("  %TM" + std::to_string(i) + " ", 0), 0u) << rows[i];
    // The bars have become blanks and the columns follow the window layout, with the adjust word
    // in front of the base. The 35 bytes count that word as two.
    EXPECT_EQ(rows[5].substr(0, 35), cp("  %TM5    TOF  否   100 ms   0033  "));
    EXPECT_EQ(rows[5].find('|'), std::string::npos);
}

}  // namespace
