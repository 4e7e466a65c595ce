// The drum and schedule-block tables, read from a real object list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigDrumOutput.h"
#include "workbench/config/CConfigDrumTable.h"
#include "workbench/config/CConfigScheduleTable.h"
#include "workbench/config/CConfigViewModel.h"

namespace {

// Converts expected text from the UTF-8 of this source to the code page the tables are built in.
// Comparisons and row widths therefore count code page bytes, two for each Chinese character.
std::string cp(const char* utf8) { return vqCodePage::fromUtf8(utf8); }

// Splits at line feeds. A final line feed adds no empty row, but a blank line in the text does
// count: "a\n\nb\n" gives a, an empty row and b.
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

// A text shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Each test stores attributes in the real list, has one drum or schedule block formatted, and
// compares the result row by row.
class DrumTableTest : public ApplicationFixture {
protected:
    void TearDown() override
    {
        // Clears a transaction that a failed set may have left open, before the base fixture tears
        // down.
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }
    // Completes its own transaction each time, so the tables are formatted from completed values
    // and several calls can follow one another.
    void set(const char* name, unsigned w0, unsigned w1 = 0)
    {
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString(name), ref, 1, 0)) << name;
        ASSERT_TRUE(ref.write(vqValue(w0, w1))) << name;
        ASSERT_TRUE(objects().write(ref)) << name;
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // Gives an address a symbol; unlike set, it needs no configuration transaction around it.
    void setSymbol(const char* address, const char* symbol)
    {
        vqString a(address), s(symbol), c("");
        ASSERT_TRUE(objects().updateEntry(a, s, c)) << address;
    }
    // Formats through a new CConfigText each time, so a call depends only on what the list holds
    // now.
    std::vector<std::string> drum(int d)
    {
        CConfigText text(&objects());
        std::string out;
        EXPECT_TRUE(config::formatDrum(text, out, d));
        return lines(out);
    }
    std::vector<std::string> schedule(int n)
    {
        CConfigText text(&objects());
        std::string out;
        EXPECT_TRUE(config::formatSchedule(text, out, n));
        return lines(out);
    }
    vqMessageBoxRecorder boxes;
};

TEST(DrumOutputWord, EncodesAndDecodesEveryKindOfOutput)
{
    // In a %Q word the second hex digit is twice the module number, plus 1 for outputs 0 to 7; the
    // low byte is a one-bit mask. So 0x2201 is module 1, upper group, mask bit 0: output 8. In a
    // %M word that digit is the byte number: 0x8F80 is 15 * 8 + 7 = 127.
    struct Case {
        uint32_t word;
        const char* text;
    } cases[] = {
        {0x2120, "%Q0.5"}, {0x2002, "%Q0.9"}, {0x2308, "%Q1.3"}, {0x2201, "%Q1.8"},
        {0x8110, "%M12"},  {0x8F80, "%M127"}, {0x8001, "%M0"},   {0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(config::drumOutputText(c.word), c.text) << std::hex << c.word;
    EXPECT_EQ(config::drumOutputWordQ(0, 5), 0x2120);
    EXPECT_EQ(config::drumOutputWordQ(0, 9), 0x2002);
    EXPECT_EQ(config::drumOutputWordQ(1, 3), 0x2308);
    EXPECT_EQ(config::drumOutputWordM(12), 0x8110);
    EXPECT_EQ(config::drumOutputWordM(127), 0x8F80);
    // Encoding and decoding again must give the same address for all 20 outputs here and all 128
    // %M bits below.
    for (int m = 0; m <= 1; ++m)
        for (int k = 0; k <= 9; ++k)
            EXPECT_EQ(config::drumOutputText(config::drumOutputWordQ(m, k)),
                      "%Q" + std::to_string(m) + "." + std::to_string(k));
    for (int k = 0; k <= 127; ++k)
        EXPECT_EQ(config::drumOutputText(config::drumOutputWordM(k)), "%M" + std::to_string(k));
    // A word that names no output is never shown as one.
    EXPECT_EQ(config::drumOutputText(0x0100), "16#0100");
    // An empty mask gives 0, just as bit 0 does, so the result alone cannot tell the two apart.
    EXPECT_EQ(config::BitNumberOfMask(0), 0);
    EXPECT_EQ(config::BitNumberOfMask(0x100), 0);  // only bits 0 to 7 count
    // With several bits set the lowest one counts: 0x0C has bits 2 and 3.
    EXPECT_EQ(config::BitNumberOfMask(0x0C), 2);
    EXPECT_EQ(config::BitNumberOfMask(0x80), 7);
}

TEST_F(DrumTableTest, StepsAndOutputsOfOneDrum)
{
    set("%DR0.NBSTEP", 2);
    set("%DR0.STEP0", 0x0005);
    set("%DR0.STEP2", 0x8001);
    set("%DR0.BIT0", 0x2308);
    set("%DR0.BIT1", 0x2002);
    set("%DR0.BIT2", 0x8F80);
    set("%DR0.BIT3", 0);
    setSymbol("%Q1.3", "LAMPE");
    const std::vector<std::string> rows = drum(0);
    // The terms follow the layout. The second 3 after the single row is the three steps, from
    // .NBSTEP 2, and 16 is the output rows, which do not depend on the step count. The total is
    // 29, so the last index is 28.
    ASSERT_EQ(rows.size(), 3u + 1u + 3u + 3u + 1u + 16u + 1u + 1u);
    EXPECT_EQ(rows[0], cp("鼓控制器配置"));
    EXPECT_EQ(rows[2], cp("|            鼓 %DR0   步数：3                                  |"));
    // Bits run from left to right starting at bit 0, so 0x0005 marks the first and third columns.
    EXPECT_EQ(rows[7], cp("| 步骤 0   | 1  0  1  0  0  0  0  0  0  0  0  0  0  0  0  0     |"));
    EXPECT_EQ(rows[9], cp("| 步骤 2   | 1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  1     |"));
    // The symbol field is 32 wide: LAMPE takes 5 and 27 blanks fill it. The other 12 blanks are
    // the 2 and 10 written separately in the rows without a symbol.
    EXPECT_EQ(rows[11], cp("|  位 0    | %Q1.3  LAMPE") + std::string(27 + 12, ' ') + "|");
    EXPECT_EQ(rows[12], cp("|  位 1    | %Q0.9  ") + std::string(32, ' ') + "  " + std::string(10, ' ') + "|");
    EXPECT_EQ(rows[13], cp("|  位 2    | %M127  ") + std::string(32, ' ') + "  " + std::string(10, ' ') + "|");
    // A word of 0 shows the text for none, whose 2 bytes and 50 blanks fill the 52 bytes of the
    // column.
    EXPECT_EQ(rows[14], cp("|  位 3    |无") + std::string(50, ' ') + "|");
    EXPECT_EQ(rows[27], "+----------+----------------------------------------------------+");
    EXPECT_EQ(rows[28], "");
    // The title rows and the closing blank row are outside the frame, so only rows 3 to 27 share
    // the width of 65 bytes.
    for (size_t r = 3; r < 28; ++r) EXPECT_EQ(rows[r].size(), 65u) << r << ": " << rows[r];
}

TEST_F(DrumTableTest, OneStepDrumShowsOneStepRow)
{
    set("%DR3.NBSTEP", 0);
    const std::vector<std::string> rows = drum(3);
    // A stored 0 still means one step, so the heading of the outputs follows directly after step
    // 0.
    EXPECT_TRUE(startsWith(rows[7], cp("| 步骤 0   |")));
    EXPECT_EQ(rows[8], cp("+--输出----+----------------------------------------------------+"));
}

TEST_F(DrumTableTest, TheWindowShowsTheFourDrumsThroughTheRegisteredTable)
{
    set("%DR0.NBSTEP", 2);
    set("%DR0.BIT0", config::drumOutputWordQ(1, 3));
    // The view finds the drum table through this registration, so it has to come before show.
    config::registerDrumScheduleTables();
    CConfigViewModel view(&objects());
    ASSERT_TRUE(view.show(CConfigViewModel::Drums));
    int heads = 0;
    bool q13 = false;
    for (const std::string& line : view.lines()) {
        if (line == cp("鼓控制器配置")) ++heads;
        if (startsWith(line, cp("|  位 0    | %Q1.3 "))) q13 = true;
    }
    // The title is printed once per drum, so counting it proves that each of the four drums was
    // formatted.
    EXPECT_EQ(heads, 4);
    EXPECT_TRUE(q13);
    EXPECT_EQ(view.title(), " ");
}

TEST_F(DrumTableTest, UnconfiguredBlockIsThreeLines)
{
    set("%SCH5.CONF", 0);
    const std::vector<std::string> rows = schedule(5);
    // Without a configuration the block shrinks to its heading between two borders, with no
    // parameter rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "+-------------------------------------------------------------------+");
    EXPECT_EQ(rows[1], cp("|        调度模块 (RTC) 5  : 未配置                                 |"));
    EXPECT_EQ(rows[2], rows[0]);
}

TEST_F(DrumTableTest, ConfiguredBlockShowsOutputDatesTimesAndDays)
{
    set("%SCH5.CONF", 1);
    set("%SCH5.OUT", 0x11, 4);
    set("%SCH5.SDATE", 3, 5);
    set("%SCH5.EDATE", 11, 20);
    set("%SCH5.STIME", 7, 0);
    set("%SCH5.ETIME", 18, 30);
    set("%SCH5.WEEK", 0x1F);
    const std::vector<std::string> rows = schedule(5);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1], cp("|        调度模块 (RTC) 5  : 已配置                                 |"));
    EXPECT_EQ(rows[2], cp("+--参数-------------------+-------配置------------------------------+"));
    EXPECT_EQ(rows[3], cp("| 输出位                  | %Q1.4  ") + std::string(32, ' ') + " |");
    // The date is stored month first but shown day first: 3 and 5 give 05 and the name of March.
    EXPECT_EQ(rows[4], cp("| 起始->结束日期          | 05-三月 -> 20-十一月                    |"));
    EXPECT_EQ(rows[5], cp("| 每日起始->结束时间      | 07:00  -> 18:30                         |"));
    // Bit 0 is Monday, so 0x1F marks Monday to Friday, and the two clear bits show xxx.
    EXPECT_EQ(rows[6], cp("| 星期                    |一-二-三-四-五-xxx-xxx             |"));
    EXPECT_EQ(rows[7], "+-------------------------+-----------------------------------------+");
    // The week row is not measured, as its width changes with the days set: a day's character
    // takes two bytes, xxx three.
    for (size_t r : {size_t(1), size_t(3), size_t(5)}) EXPECT_EQ(rows[r].size(), 69u) << rows[r];
}

TEST_F(DrumTableTest, OutputKindsAndAnEmptyWeek)
{
    // Kind 0x00 is a %M bit and 0x10 an output of module 0; the test above has 0x11 for module 1.
    // The second word is the plain number, not a mask as in the drum words.
    struct Case {
        unsigned kind, bit;
        const char* row;
    } cases[] = {
        {0x00, 127, "| 输出位                  | %M127  "},
        {0x10, 9, "| 输出位                  | %Q0.9  "},
    };
    set("%SCH0.CONF", 1);
    set("%SCH0.SDATE", 1, 1);
    set("%SCH0.EDATE", 12, 31);
    set("%SCH0.WEEK", 0);
    for (const Case& c : cases) {
        set("%SCH0.OUT", c.kind, c.bit);
        const std::vector<std::string> rows = schedule(0);
        ASSERT_EQ(rows.size(), 8u);
        // The 32 blanks are the empty symbol field, since neither address has a symbol.
        EXPECT_EQ(rows[3], cp(c.row) + std::string(32, ' ') + " |");
        EXPECT_EQ(rows[6], cp("| 星期                    | xxx-xxx-xxx-xxx-xxx-xxx-xxx             |"));
    }
}

}  // namespace
