// The tables of the system settings, the input functions, the ports, the pulse output and the
// fast counter, read from a real object list: the rows each value gives and the layout that
// lines them up under their borders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CConfigPortText.h"
#include "workbench/config/CConfigPulseText.h"
#include "workbench/config/CConfigSystemRegister.h"
#include "workbench/config/CConfigSystemText.h"
#include "workbench/config/CConfigViewModel.h"
#include "workbench/config/CFastCounterText.h"

namespace {

// The tables come in code page 936 while the literals here are UTF-8. In the code page a Chinese
// character takes two bytes, and the widths in these tests count bytes.
std::string cp(const std::string& utf8) { return vqCodePage::fromUtf8(utf8.c_str()); }

// Splits at line feeds. A closing line feed adds no empty entry, but an empty line within the text
// does: "a\n\nb\n" gives three lines. An empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        // After a last line without a line feed this is one past the size, which ends the loop.
        start = end + 1;
    }
    return out;
}

// A row padded under a border of width characters (bytes of code page 936).
std::string row(const std::string& utf8, size_t width)
{
    std::string r = cp(utf8);
    // The closing bar is part of width, so the text is filled to width - 1: 63 bytes and the bar
    // for a border of 64. A text already longer is not cut, and width must be at least 1 because
    // the subtraction is unsigned.
    if (r.size() < width - 1) r.append(width - 1 - r.size(), ' ');
    return r + "|";
}

// Compares whole lines, so padding and the closing bar must match too.
bool hasLine(const std::vector<std::string>& ls, const std::string& line)
{
    for (const std::string& l : ls)
        if (l == line) return true;
    return false;
}

bool hasLineStarting(const std::vector<std::string>& ls, const std::string& start)
{
    // Searching backwards from position 0 can match only at the start of the line.
    for (const std::string& l : ls)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

// Fixture that stores values, runs one formatter and returns its text, mostly as lines. Each
// helper builds a new formatter on the object list, so a test can change values and format again.
class SystemTablesTest : public ApplicationFixture {
protected:
    void TearDown() override
    {
        // Drops a transaction that a failed assertion in one of the setters left open, before the
        // base class takes the application down.
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList* objects() { return app->GetObjList(); }

    // Several values in one transaction, so that a record's checks see them together.
    void set(std::initializer_list<std::pair<const char*, unsigned>> values)
    {
        ASSERT_TRUE(objects()->startConfigTransaction());
        for (const auto& [name, value] : values) {
            vqReference ref;
            ASSERT_TRUE(objects()->getReference(vqString(name), ref, 1, 0)) << name;
            ASSERT_TRUE(ref.write(vqValue(value, 0))) << name << "=" << value;
            ASSERT_TRUE(objects()->write(ref)) << name << "=" << value;
        }
        // Nothing is stored until here. If an ASSERT above fails, the helper returns early and the
        // transaction stays open until TearDown.
        ASSERT_TRUE(objects()->completeConfigTransaction());
    }
    // Takes exactly eight bytes, with no terminator needed. Shorter names must be padded by the
    // caller.
    void setName(const char* eight)
    {
        ASSERT_TRUE(objects()->startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects()->getReference(vqString("%APP.NAME"), ref, 2, 0));
        // The length goes with the pointer, so a zero inside the name is written like any other
        // byte.
        ASSERT_TRUE(ref.write(vqValue(reinterpret_cast<const unsigned char*>(eight), 8)));
        ASSERT_TRUE(objects()->write(ref));
        ASSERT_TRUE(objects()->completeConfigTransaction());
    }
    // Takes the formatter as a pointer to member, so one helper serves the tables of
    // CConfigSystemText that share this signature.
    std::vector<std::string> table(vqStatus (CConfigSystemText::*format)(std::string&))
    {
        CConfigSystemText t(objects());
        std::string out;
        EXPECT_TRUE((t.*format)(out));
        return lines(out);
    }
    std::vector<std::string> progPort()
    {
        CConfigPortText t(objects());
        std::string out;
        EXPECT_TRUE(t.formatProgPort(out));
        return lines(out);
    }
    std::vector<std::string> extPort()
    {
        CConfigPortText t(objects());
        std::string out;
        EXPECT_TRUE(t.formatExtPort(out));
        return lines(out);
    }
    std::string pulse()
    {
        CConfigPulseText t(objects());
        std::string out;
        EXPECT_TRUE(t.formatPlsPwm(out));
        return out;
    }
    // Without a status pointer a failed format is a test failure. A test that expects the failure
    // passes one and judges the code itself.
    std::string counter(vqStatus* status = nullptr)
    {
        CFastCounterText t(objects());
        std::string out;
        vqStatus st = t.formatFastCounter(out);
        if (status) *status = st;
        else EXPECT_TRUE(st) << st.code();
        return out;
    }
    static std::string padded(const char* symbol)
    {
        // A symbol field is 32 bytes wide. The symbol must not be longer, since the difference is
        // unsigned and would wrap to a huge count.
        return std::string(symbol) + std::string(32 - strlen(symbol), ' ');
    }
};

// Every line between the first and the last border is as wide as the border.
void expectAligned(const std::vector<std::string>& ls, size_t from, size_t to)
{
    // to is included in the range. The check also catches an empty table, where ls.size() - 1
    // wraps to the largest value.
    ASSERT_LT(to, ls.size());
    for (size_t i = from; i <= to; ++i) EXPECT_EQ(ls[i].size(), ls[from].size()) << "line " << i << ": " << ls[i];
}

TEST_F(SystemTablesTest, ScanModeNormalAndPeriodic)
{
    set({{"%CYCLE.TIME", 0}});
    auto ls = table(&CConfigSystemText::formatScanMode);
    // Top border, one row, bottom border; these tables have no title line.
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_EQ(ls[1], row("| 扫描模式             | 常规", 64));
    expectAligned(ls, 0, 2);
    set({{"%CYCLE.TIME", 20}});
    ls = table(&CConfigSystemText::formatScanMode);
    // The number fills three places from the left: 20 is followed by a blank before MS, while 150
    // further down touches it.
    EXPECT_EQ(ls[1], row("| 扫描模式             | 定期，周期 = 20 MS", 64));
    set({{"%CYCLE.TIME", 150}});
    EXPECT_EQ(table(&CConfigSystemText::formatScanMode)[1], row("| 扫描模式             | 定期，周期 = 150MS", 64));
}

TEST_F(SystemTablesTest, RunStopInputAndSafetyOutputRowsWithTheSymbolOfTheirIo)
{
    // The symbol is entered for the input itself, and the row must find it through the stored
    // code.
    symbol(*app, "%I0.2", "START", "");
    set({{"%RS.IN", 0}, {"%SEC.OUT", 0}});
    auto rs = table(&CConfigSystemText::formatRunStopInput);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[1], row("| 运行/停止输入        | 无", 64));
    set({{"%RS.IN", 3}, {"%SEC.OUT", 2}});
    rs = table(&CConfigSystemText::formatRunStopInput);
    // Code 3 is %I0.2 because 0 is kept for no input. The output counts the same way, so 2 gives
    // %Q0.1 below.
    EXPECT_EQ(rs[1], row("| 运行/停止输入        | %I0.2 START", 64));
    expectAligned(rs, 0, 2);
    auto sec = table(&CConfigSystemText::formatSafetyOutput);
    EXPECT_EQ(sec[1], row("| PLC 状态（安全）     | %Q0.1", 64));
    expectAligned(sec, 0, 2);
}

TEST_F(SystemTablesTest, InputFilteringOneRowPerBlock)
{
    set({{"%FILT.BLK0", 0}, {"%FILT.BLK1", 2}, {"%FILT.BLK2", 1}});
    auto ls = table(&CConfigSystemText::formatInputFilter);
    ASSERT_EQ(ls.size(), 6u);
    EXPECT_EQ(ls[0], cp("输入滤波配置"));
    // The codes of the filter are 0 for none, 1 for 3 ms and 2 for 12 ms; the second block tries 2
    // and the third 1.
    EXPECT_EQ(ls[2], row("| %I0.0-%I0.3  | 没有滤波", 32));
    EXPECT_EQ(ls[3], row("| %I0.4-%I0.7  | 12 ms", 32));
    EXPECT_EQ(ls[4], row("| %I0.8-%I0.13 | 3 ms", 32));
    expectAligned(ls, 1, 5);
}

TEST_F(SystemTablesTest, ApplicationNameWholeOrToItsFirstZero)
{
    setName("ABCDEFGH");
    auto ls = table(&CConfigSystemText::formatAppName);
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_NE(ls[1].find("| ABCDEFGH "), std::string::npos) << ls[1];
    expectAligned(ls, 0, 2);
    // Eight bytes again: X, Y, the zero and five Z.
    setName("XY\0ZZZZZ");
    ls = table(&CConfigSystemText::formatAppName);
    // The blank after XY shows that padding follows the name at once; the bytes behind the zero
    // must not appear.
    EXPECT_NE(ls[1].find("| XY "), std::string::npos) << ls[1];
    EXPECT_EQ(ls[1].find("ZZ"), std::string::npos);
}

TEST_F(SystemTablesTest, LatchingInputsYesNoAndTheInputsSymbols)
{
    symbol(*app, "%I0.3", "CATCH", "");
    set({{"%CAPT.IN3", 1}});
    auto ls = table(&CConfigSystemText::formatLatchInputs);
    ASSERT_EQ(ls.size(), 9u);
    EXPECT_EQ(ls[5], cp("|  %I0.3  |  是      | ") + padded("CATCH") + " |");
    EXPECT_EQ(ls[2], cp("|  %I0.0  |  否      | ") + padded("") + " |");
    expectAligned(ls, 1, 8);
}

TEST_F(SystemTablesTest, ProgrammingPortRowsFollowItsType)
{
    // For each type, whether the address and timeout rows appear, and the wording of the type. The
    // words are padded to the same length, so one row pattern fits the five types.
    const struct {
        unsigned type;
        bool address, timeout;
        const char* word;
    } cases[] = {
        {0, false, false, "ASCII             "}, {1, true, true, "FERRO-LINK   Slave"},
        {2, false, true, "FERRO-LINK  Master"},  {3, false, false, "Modbus       Slave"},
        {4, false, false, "Modbus      Master"},
    };
    for (const auto& c : cases) {
        set({{"%PROG.TYP", c.type},
             {"%PROG.SLVADDR", 5},
             {"%PROG.TIMEOUT", 7},
             {"%PROG.STOP", 0},
             {"%PROG.PARITY", 0}});
        auto ls = progPort();
        EXPECT_TRUE(hasLine(ls, cp("| 类型           | ") + c.word + "           |")) << c.type;
        // Compares presence with the expected flag, so a row shown for the wrong type fails as
        // well as a missing one. The address has two digits with leading zeros.
        EXPECT_EQ(hasLine(ls, cp("| Slave 地址     | 05                           |")), c.address) << c.type;
        // The timeout has three digits with leading zeros: 7 gives 007.
        EXPECT_EQ(hasLine(ls, cp("| 超时（字符）   | 007                          |")), c.timeout) << c.type;
        // Code 0 is one stop bit, so the number shown is not the stored code.
        EXPECT_TRUE(hasLine(ls, cp("| 停止位         | 1                            |"))) << c.type;
        EXPECT_TRUE(hasLine(ls, cp("| 极性           | 奇数                         |"))) << c.type;
        expectAligned(ls, 1, ls.size() - 1);
    }
}

TEST_F(SystemTablesTest, ExtensionPortStationsOrSerialSettings)
{
    set({{"%XBNET.TYP", 0}, {"%XBNET.STWO", 2}, {"%XBNET.PARITY", 0}, {"%XBNET.BAUD", 4}});
    auto ls = extPort();
    // A stored 2 means yes for PLC 2, shown as a word and not as the code.
    EXPECT_TRUE(hasLine(ls, cp("| PLC 2          | 是                           |")));
    EXPECT_TRUE(hasLineStarting(ls, cp("| IO 扩展 ")));
    EXPECT_TRUE(hasLineStarting(ls, cp("| PLC 4 ")));
    EXPECT_TRUE(hasLine(ls, cp("| 位/秒          | 115000                       |")));
    // With stations the serial rows must be absent; their stored values play no part.
    EXPECT_FALSE(hasLineStarting(ls, cp("| 极性")));
    EXPECT_FALSE(hasLineStarting(ls, "| Slave"));
    set({{"%XBNET.TYP", 1}, {"%XBNET.SLVADDR", 5}, {"%XBNET.STOP", 1}});
    ls = extPort();
    // The parity code is still the 0 stored above, which is even on this port, while 0 is odd on
    // the programming port. The two tables cannot share one word list.
    EXPECT_TRUE(hasLine(ls, cp("| 极性           | 偶数                         |")));
    // Code 1 means two stop bits.
    EXPECT_TRUE(hasLine(ls, cp("| 停止位         | 2                            |")));
    EXPECT_TRUE(hasLine(ls, cp("| Slave 地址     | 05                           |")));
    EXPECT_FALSE(hasLineStarting(ls, "| PLC 2"));
    // The type row's width is the message's own.
    ls.erase(ls.begin() + 2);
    expectAligned(ls, 1, ls.size() - 1);
}

TEST_F(SystemTablesTest, PulseOutputNotConfiguredPlsWithItsCountingLoopAndPwmWithoutAdjust)
{
    set({{"%PLS.TYP", 0}});
    auto ls = lines(pulse());
    // Title, border, the row saying not configured, border and an empty line.
    ASSERT_EQ(ls.size(), 5u);
    EXPECT_EQ(ls[2], cp("| %PLS/%PWM :  未    配    置                                   |"));
    EXPECT_EQ(ls[3], "+---------------------------------------------------------------+");
    EXPECT_EQ(ls[4], "");

    // The counting loop uses %I0.0, so its row has to pick up this symbol.
    symbol(*app, "%I0.0", "PULSES", "");
    set({{"%PLS.TYP", 2}, {"%PLS.TB", 5}, {"%PLS.SP", 120}, {"%PLS.LOOP", 1}, {"%PLS.ADJ", 1}});
    ls = lines(pulse());
    // The width is taken from the border's text, so the expected rows need no separate number.
    const size_t width = std::string("+--------------------+------------------------------------------+").size();
    EXPECT_TRUE(hasLine(ls, row("| 预设               | 120", width)));
    // The row appears because base code 5 and loop 1 come together.
    EXPECT_TRUE(hasLine(ls, row("| %PLS 计数循环      | %I0.0 |" + padded("PULSES"), width)));
    EXPECT_TRUE(hasLine(ls, row("| 调整               | 是", width)));
    // The stored base code 5 is shown as .1 ms.
    EXPECT_TRUE(hasLine(ls, cp("| 时基               | .1 ms                                   |")));

    set({{"%PLS.TB", 0}});
    ls = lines(pulse());
    // %PLS.LOOP is still 1, but with another base the loop has no meaning and its row goes. The
    // adjust row does not depend on the base and stays.
    EXPECT_FALSE(hasLineStarting(ls, cp("| %PLS 计数循环")));
    EXPECT_TRUE(hasLineStarting(ls, cp("| 调整")));

    set({{"%PLS.TYP", 1}});
    ls = lines(pulse());
    EXPECT_TRUE(hasLineStarting(ls, "| %PLS/%PWM : %PWM "));
    // %PLS.ADJ is still 1 as well; a %PWM has no adjust, so the type alone hides the row. The
    // preset row remains.
    EXPECT_FALSE(hasLineStarting(ls, cp("| 调整")));
    EXPECT_TRUE(hasLineStarting(ls, cp("| 预设")));
}

TEST_F(SystemTablesTest, FastCounterRowsFollowItsFunction)
{
    set({{"%FC.TYP", 0}});
    auto ls = lines(counter());
    // As for the pulse output, a counter that is off gives a short table, here with its bottom
    // border as the last line.
    ASSERT_EQ(ls.size(), 5u);
    EXPECT_EQ(ls[2], row("| %FC    : 未配置          ", 70));
    EXPECT_EQ(ls[4], "+--------------------------------------------------------------------+");

    set({{"%FC.TYP", 33}});
    ls = lines(counter());
    // 33 is 0x21, the frequency kind with bit 0 set and bit 1 clear. The clear bit 1 is why the
    // enable input below says NONE.
    EXPECT_TRUE(hasLineStarting(ls, cp("| 输入              | %I0.0 |")));
    EXPECT_TRUE(hasLine(ls, cp("| 启用输入          | NONE  |                                        |")));
    EXPECT_FALSE(hasLineStarting(ls, cp("| 阈值")));
    EXPECT_FALSE(hasLineStarting(ls, cp("| 预设")));
    expectAligned(ls, 1, ls.size() - 1);

    set({{"%FC.TYP", 128}, {"%FC.SS0", 250}});
    ls = lines(counter());
    // Thresholds have five digits with leading zeros, which holds the largest value, 65535.
    EXPECT_TRUE(hasLine(ls, cp("| 阈值 0            | 00250                                          |")));
    EXPECT_FALSE(hasLineStarting(ls, cp("| 向下计数输入")));
    EXPECT_FALSE(hasLineStarting(ls, cp("| 调整")));
    // The two blanks after the word keep this from matching the row of the preset input, which
    // begins with the same characters.
    EXPECT_FALSE(hasLineStarting(ls, cp("| 预设  ")));
}

TEST_F(SystemTablesTest, UpDownCounterShowsItsInputsThresholdsAndReflexMatrix)
{
    // The symbol is on %I0.4, the input for reading the counter, which appears since %FC.CAPT is
    // 1.
    symbol(*app, "%I0.4", "CAPTURE", "");
    set({{"%FC.TYP", 66},
         {"%FC.ADJ", 0},
         {"%FC.PRS", 0},
         {"%FC.CAPT", 1},
         {"%FC.SP", 7},
         {"%FC.SS0", 10},
         {"%FC.SS1", 20},
         {"%FC.RFX", 1},
         {"%FC.INF", 2},
         {"%FC.MID", 0},
         {"%FC.SUP", 6}});
    const std::string text = counter();
    const auto ls = lines(text);
    // 66 is 0x42: up/down counting with %I0.2 as the enable input. In the matrix a column is one
    // stored mask and a row one output, with bit 1 for %Q0.1 and bit 2 for %Q0.2. The mask 2 below
    // S0 sets %Q0.1 alone, 0 between the thresholds sets neither, and 6 above S1 sets both.
    const std::vector<std::string> expected = {
        row("| %FC    : 上/下计数器     ", 70),
        row("| 变量：", 70),
        cp("+---I/O-------------+------------------------------------------------+"),
        row("| 输入              | %I0.0 |" + padded(""), 70),
        row("| 启用输入          | %I0.2 |" + padded(""), 70),
        cp("| 预设输入          | 无    |                                        |"),
        row("| 向下计数输入      | %I0.3 |" + padded(""), 70),
        row("| 读取计数器输入    | %I0.4 |" + padded("CAPTURE"), 70),
        "+-------------------+------------------------------------------------+",
        cp("| 预设              | 00007                                          |"),
        row("| 调整              | 否", 70),
        cp("| 阈值 0            | 00010                                          |"),
        cp("| 阈值 1            | 00020                                          |"),
        "+-------------------+------------------------------------------------+",
        "",
        cp("阈值输出：%Q0.1-%Q0.2 "),
        "",
        "          Val<S0<S1  S0<Val<S1  S0<S1<Val",
        "        +----------+----------+----------+",
        " %Q0.1  |    1     |    0     |    1     |",
        "        +----------+----------+----------+",
        " %Q0.2  |    0     |    0     |    1     |",
        "        +----------+----------+----------+",
    };
    // The first two lines, title and border, are left out of expected, so its entry i is line i +
    // 2.
    ASSERT_EQ(ls.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ls[i + 2], expected[i]) << "line " << i + 2;
}

TEST_F(SystemTablesTest, FastCounterKindOfNoFunctionGivesOutOfRangeAndNoText)
{
    set({{"%FC.TYP", 1}});
    vqStatus st;
    // Type 1 has none of the kind bits 0x20, 0x40 or 0x80. The status is passed so that the
    // failure reaches the check below, and the text must be empty, not half a table.
    EXPECT_EQ(counter(&st), "");
    EXPECT_EQ(st.code(), 1750);
}

TEST_F(SystemTablesTest, TheViewShowsEveryRegisteredTableWhole)
{
    config::registerSystemConfig();
    // Registering twice must do no harm, so a caller need not know whether it has been done.
    config::registerSystemConfig();
    // For each kind, a piece of text that its table must contain. The application name has no
    // heading, so its border serves.
    const struct {
        CConfigViewModel::Kind kind;
        const char* somewhere;
    } cases[] = {
        {CConfigViewModel::AppName, "+------"},
        {CConfigViewModel::ScanMode, "扫描模式"},
        {CConfigViewModel::RunStopInput, "运行/停止输入"},
        {CConfigViewModel::SafetyOutput, "PLC 状态"},
        {CConfigViewModel::InputFilter, "输入滤波配置"},
        {CConfigViewModel::LatchInputs, "锁存输入配置"},
        {CConfigViewModel::ProgPort, "编程口配置"},
        {CConfigViewModel::ExtPort, "扩展口配置"},
        {CConfigViewModel::PlsPwm, "%PLS/%PWM"},
        {CConfigViewModel::FastCounter, "高速计数器配置"},
    };
    // One view shows the tables one after the other, so each show must replace the lines of the
    // kind before.
    CConfigViewModel view(objects());
    for (const auto& c : cases) {
        EXPECT_TRUE(view.show(c.kind)) << c.kind;
        bool found = false;
        // A match anywhere in a line is enough; the exact layout is tested above.
        for (const std::string& l : view.lines()) found = found || l.find(cp(c.somewhere)) != std::string::npos;
        EXPECT_TRUE(found) << c.kind;
        // The title is a single blank for each of these kinds, not an empty text.
        EXPECT_EQ(view.title(), " ");
    }
}

}  // namespace
