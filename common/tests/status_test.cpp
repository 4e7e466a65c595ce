/*
 * Exercises a status object that gathers numbered messages with their severity, and the message
 * boxes raised from them. A test logs or assigns ids, reads the resulting texts, then calls show
 * or question and inspects what the fixture's recorder took down; a chosen answer has to be queued
 * before the question is asked. Captions are shared by the whole process and change once a
 * question is asked, so the fixture resets them around its tests. The last two tests do without
 * the fixture: one sends the message to standard error, the other ends the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqMessageBoxRecorder.h"
#include "common/vqStatus.h"

namespace {

// Expected texts are typed in UTF-8 here, while the status returns them in the code page of the
// messages, so they are converted before comparing.
std::string gbk(const char* utf8) { return vqCodePage::fromUtf8(utf8); }

// The reset on both sides keeps a test that loads other captions from changing the upper-case ones
// expected elsewhere.
struct StatusTest : ::testing::Test {
    void SetUp() override { vqStatus::resetCaptions(); }
    void TearDown() override { vqStatus::resetCaptions(); }
    vqMessageBoxRecorder box;
};

TEST_F(StatusTest, InformationMessageMakesAFailureShownWithTheInformationCaption)
{
    vqStatus s;
    // With nothing logged the status is true and holds severity 2, the highest value used here;
    // logging can lower it to 1 or 0.
    EXPECT_TRUE(s);
    EXPECT_EQ(s.severity(), 2);
    s.log(7000);
    // Any logged message turns the status false, even an information message that leaves the
    // severity at 2.
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 7000);
    EXPECT_EQ(s.hasExternal(), 1);
    s.show(vqStatus::last);
    ASSERT_EQ(box.asked().size(), 1u);
    EXPECT_EQ(box.asked()[0].caption, "INFORMATION");
    EXPECT_EQ(box.asked()[0].icon, 2);
    EXPECT_EQ(box.asked()[0].buttons, 0);
    // The box text ends each entry with a newline, which error() does not add.
    EXPECT_EQ(box.asked()[0].text, gbk("正在确认程序...") + "\n");
    EXPECT_EQ(box.asked()[0].ids, std::vector<long>{7000});
}

TEST_F(StatusTest, SeverityOnlyFallsAndSurvivesFlush)
{
    // The severity is the minimum so far: 2 falls to 1 with id 6, to 0 with 1001, and 7000 cannot
    // raise it again.
    struct Step {
        long id;
        int severity;
    } steps[] = {
        {6, 1},     // FW
        {1001, 0},  // FE
        {7000, 0},  // FI keeps the error
    };
    vqStatus s;
    for (const Step& step : steps) {
        s.log(step.id, "x");
        EXPECT_EQ(s.severity(), step.severity) << step.id;
    }
    // Flushing drops the entries, so the status is true again, but severity 0 stays. That is why
    // the information message logged next is shown with the error caption and icon.
    s.flush();
    EXPECT_TRUE(s);
    s.log(7000);
    s.show(vqStatus::all);
    ASSERT_EQ(box.asked().size(), 1u);
    EXPECT_EQ(box.asked()[0].caption, "ERROR");
    EXPECT_EQ(box.asked()[0].icon, 0);
}

TEST_F(StatusTest, TechnicalMessageShowsAsMessageFiveWithItsId)
{
    vqStatus s;
    // The text of a technical message is replaced by message 5 with the id filled in, so the
    // argument passed here appears nowhere.
    s.log(1, "ignored argument");
    std::string expected = gbk("内部错误 #1. 请记录下此错误代码并与当地的柯凡达技术支持人员联系。 ");
    EXPECT_EQ(std::string(s.error(0)), expected);
    EXPECT_EQ(s.isTechnical(0), 1);
    EXPECT_EQ(s.hasExternal(), 0);
    EXPECT_EQ(s.code(), 1);
    EXPECT_EQ(s.severity(), 0);  // TE still lowers the severity
    // The constructor has to apply the same replacement as log().
    vqStatus built(2259);
    EXPECT_EQ(std::string(built.error(0)),
              gbk("内部错误 #2259. 请记录下此错误代码并与当地的柯凡达技术支持人员联系。 "));
}

TEST_F(StatusTest, MissingIdGivesTheDefaultTextWithoutChangingSeverity)
{
    vqStatus s;
    // An id without a text still makes an entry: it counts as technical and turns the status
    // false, yet the severity stays at its starting 2.
    s.log(1019);
    EXPECT_EQ(std::string(s.error(0)), "Error [1019], No error message available\n");
    EXPECT_EQ(s.isTechnical(0), 1);
    EXPECT_EQ(s.severity(), 2);
    EXPECT_EQ(s.code(), 1019);
    EXPECT_FALSE(s);
}

TEST_F(StatusTest, ErrorTextsAndBoxText)
{
    // The constructor makes the first entry and log() appends, so first means 1003 and last means
    // 1011.
    vqStatus s(1003);
    s.log(1011);
    std::string a = gbk("文件未找到"), b = gbk("无法读取文件");  // trailing blanks removed
    // error() joins the entries with nothing between them.
    EXPECT_EQ(std::string(s.error(vqStatus::all)), a + b);
    EXPECT_EQ(std::string(s.error(vqStatus::first)), a);
    EXPECT_EQ(std::string(s.error(vqStatus::last)), b);
    // An index outside the entries gives an empty text, and errorNum() gives 0, instead of
    // failing.
    EXPECT_EQ(std::string(s.error(5)), "");
    EXPECT_EQ(std::string(s.error(-1)), "");
    EXPECT_EQ(s.errorNum(1), 1011);
    EXPECT_EQ(s.errorNum(2), 0);
    EXPECT_EQ(s.numErrors(), 2);

    // Unlike error(), show() treats a selector it does not know, such as 7, as a request for all
    // entries.
    struct Case {
        int which;
        std::string text;
    } cases[] = {
        {vqStatus::first, a + "\n"},
        {vqStatus::last, b + "\n"},
        {vqStatus::all, a + "\n" + b + "\n"},
        {7, a + "\n" + b + "\n"},
    };
    for (const Case& c : cases) {
        box.clear();
        s.show(c.which);
        ASSERT_EQ(box.asked().size(), 1u);
        EXPECT_EQ(box.asked()[0].text, c.text) << c.which;
    }
}

TEST_F(StatusTest, BoxTextSkipsAnEntryThatDoesNotFitAndTriesLaterOnes)
{
    vqStatus s;
    // With the 9-byte prefix and a newline the first entry takes 610 bytes. The second would bring
    // the text to 1220 and is left out whole, while the short third one still fits at 621.
    s.log(2, std::string(600, 'a'));
    s.log(2, std::string(600, 'b'));
    s.log(2, "c");
    s.show(vqStatus::all);
    ASSERT_EQ(box.asked().size(), 1u);
    std::string prefix = gbk("外部错误 ");
    EXPECT_EQ(box.asked()[0].text, prefix + std::string(600, 'a') + "\n" + prefix + "c\n");
    // The ids list just the entries that made it into the text, two out of three.
    EXPECT_EQ(box.asked()[0].ids, (std::vector<long>{2, 2}));
}

TEST_F(StatusTest, EmptyStatusShowsNothingAndQuestionAnswersOne)
{
    vqStatus s;
    s.show(vqStatus::all);
    // With no entry there is nothing to ask, so the answer is 1 and no box is raised.
    EXPECT_EQ(s.question(vqStatus::last, 3502, 3501), 1);
    EXPECT_TRUE(box.asked().empty());
}

TEST_F(StatusTest, ZeroIds)
{
    vqStatus assigned(1003);
    // Assigning 0 empties a status that held a failure; building from 0 or logging 0 into an empty
    // one adds no entry.
    assigned = 0L;
    EXPECT_TRUE(assigned);
    EXPECT_EQ(assigned.numErrors(), 0);
    vqStatus built(0);
    EXPECT_TRUE(built);
    EXPECT_EQ(built.numErrors(), 0);
    vqStatus empty;
    empty.log(0);
    EXPECT_TRUE(empty);
    EXPECT_EQ(empty.numErrors(), 0);
}

TEST_F(StatusTest, LogZeroDoesNotTurnAFailureIntoSuccess)
{
    vqStatus s(1003);
    // Here log(0) differs from assigning 0: the entry already present stays.
    s.log(0);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 1003);
    EXPECT_EQ(s.numErrors(), 1);
}

TEST_F(StatusTest, PercentSignsFormattedByLogKeptByAssignment)
{
    // 5019 holds "%%MWi[%%MWj]".
    vqStatus logged;
    // log() runs the text through the formatter even without arguments, which turns each doubled
    // percent sign into one.
    logged.log(5019);
    EXPECT_NE(std::string(logged.error(0)).find("%MWi[%MWj]"), std::string::npos);
    EXPECT_EQ(std::string(logged.error(0)).find("%%"), std::string::npos);
    vqStatus assigned;
    // Assignment stores the text as the table has it, so the doubled signs remain.
    assigned = 5019;
    EXPECT_NE(std::string(assigned.error(0)).find("%%MWi[%%MWj]"), std::string::npos);
    EXPECT_EQ(assigned.code(), 5019);
    EXPECT_EQ(assigned.hasExternal(), 1);
}

TEST_F(StatusTest, ArgumentsAreFormattedByTheirKind)
{
    // Arguments may be a vqString, a std::string, a literal or a number; the conversion in the
    // message decides how each is read.
    vqString name("main");
    struct Case {
        vqStatus status;
        std::string text;
    } cases[] = {
        {vqStatus(3001, 12), gbk("行 12 中的指令错误。")},
        {vqStatus(1504, name), gbk("已对 main 做了修改，要保存修改吗？")},
        {vqStatus(1504, std::string("x")), gbk("已对 x 做了修改，要保存修改吗？")},
        {vqStatus(1504), gbk("已对  做了修改，要保存修改吗？")},        // missing argument: empty text
        {vqStatus(3001), gbk("行 0 中的指令错误。")},                   // missing argument: 0
        {vqStatus(3001, "text"), gbk("行 0 中的指令错误。")},           // a text for %d reads as 0
        {vqStatus(1504, 42), gbk("已对 42 做了修改，要保存修改吗？")},  // a number for %s shows its digits
        {vqStatus(5145, "%MW1", -32768L, 32767L), gbk("操作数 '%MW1' 只能赋予 [-32768..32767] 范围内的值。")},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(c.status.error(0)), c.text) << c.status.code();
}

TEST_F(StatusTest, FormatterFollowsPrintfRules)
{
    // Numbers are read as 32 bits, so -1 prints as ffffffff or 4294967295, and %hd keeps 16 bits,
    // making 65535 into -1. In "%5.1s" the precision first cuts "abc" to "a", then the width pads
    // it to five. %n prints nothing, while an unknown conversion or a lone percent sign at the end
    // is copied as it stands. A negative precision passed through * counts as none given.
    struct Case {
        const char* format;
        std::string text;
    } cases[] = {
        {"%04ld|%-3d|%c|%x|%X|%u", "0042|-7 |A|ffffffff|FF|4294967295"},
        {"%.2d-%s", "05-ab"},
        {"%5.1s|%%|%3s", "    a|%|  b"},
        {"%d%%", "1%"},
        {"%hd", "-1"},
        {"%n%q", "%q"},
        {"end %", "end %"},
        {"%.*s|%.s|%.*d", "abc||7"},
    };
    // Results pair with the cases by position, so a new format needs a line in both arrays, in the
    // same place.
    std::string results[] = {
        vqFormatMessage(cases[0].format, {42, -7, 'A', -1, 255, -1}),
        vqFormatMessage(cases[1].format, {5, "ab"}),
        vqFormatMessage(cases[2].format, {"abc", "b"}),
        vqFormatMessage(cases[3].format, {1}),
        vqFormatMessage(cases[4].format, {65535}),
        vqFormatMessage(cases[5].format, {0}),
        vqFormatMessage(cases[6].format, {}),
        vqFormatMessage(cases[7].format, {-1, "abc", "x", -3, 7}),
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(results[i], cases[i].text) << cases[i].format;
    // A width far beyond any message is bounded instead of exhausting memory.
    EXPECT_LE(vqFormatMessage("%999999999d", {1}).size(), 1100u);
}

TEST_F(StatusTest, LongMessagesAreCutAtACharacterBoundary)
{
    std::string longText;
    // 600 characters of two bytes plus the prefix make 1209 bytes, more than the 1023 that may
    // remain.
    for (int i = 0; i < 600; ++i) longText += gbk("中");
    vqStatus s(2, longText);
    std::string text(s.error(0));
    EXPECT_LE(text.size(), 1023u);
    // The size is 9 + 2n as long as no character is split, hence odd; an even size would mean that
    // half a character was left at the end.
    EXPECT_EQ(text.size() % 2, 1u);  // "外部错误 " is 9 bytes; whole two-byte characters follow
    vqStatus many;
    // The limit holds for the joined text too: three entries of 609 bytes would give 1827.
    for (int i = 0; i < 3; ++i) many.log(2, std::string(600, 'x'));
    EXPECT_LE(std::string(many.error(vqStatus::all)).size(), 1023u);
}

TEST_F(StatusTest, CopyAndAssignmentAreDeep)
{
    vqStatus a(1003);
    a.log(6, "w");
    vqStatus b(a);
    vqStatus c;
    c = a;
    // Emptying the source shows that both copies own their entries, along with code, severity and
    // texts.
    a.flush();
    for (const vqStatus* s : {&b, &c}) {
        EXPECT_EQ(s->numErrors(), 2);
        EXPECT_EQ(s->code(), 6);
        EXPECT_EQ(s->severity(), 0);
        EXPECT_EQ(s->hasExternal(), 1);
        EXPECT_EQ(std::string(s->error(1)), "w");
    }
    // Self-assignment must not release the entries before they are copied.
    c = c;
    EXPECT_EQ(c.numErrors(), 2);
}

TEST_F(StatusTest, QuestionButtonsAnswersAndCaptions)
{
    // Names in the order of the box's buttons: Yes then No, OK then Cancel; "" keeps the standard text.
    struct Case {
        // The result is 1 when the button for the first id is chosen. The pair 3502, 3501 gives a
        // Yes/No box, where the first id names the No button, so No returns 1 and Yes 0. The other
        // pairs give OK/Cancel, with the first id on OK. An id of 0 or one without a text leaves
        // that button its standard name.
        long first, second;
        int buttons;
        int answer;
        int result;
        std::vector<std::string> names;
    } cases[] = {
        {3502, 3501, 2, vqMessageBox::No, 1, {gbk("是"), gbk("否")}},
        {3502, 3501, 2, vqMessageBox::Yes, 0, {gbk("是"), gbk("否")}},
        {0, 0, 1, vqMessageBox::Ok, 1, {"", ""}},
        {0, 0, 1, vqMessageBox::Cancel, 0, {"", ""}},
        {2369, 2370, 1, vqMessageBox::Ok, 1, {gbk("断开(&D)"), gbk("重试(&R)")}},
        {2369, 2370, 1, vqMessageBox::Cancel, 0, {gbk("断开(&D)"), gbk("重试(&R)")}},
        {3502, 0, 1, vqMessageBox::Ok, 1, {gbk("否"), ""}},
        {1000, 2370, 1, vqMessageBox::Ok, 1, {"", gbk("重试(&R)")}},  // 1000 is not in the table
    };
    vqStatus s(3252);
    for (const Case& c : cases) {
        box.clear();
        // The answer is used up while question() runs, so it must be queued beforehand.
        box.queueAnswer(c.answer);
        EXPECT_EQ(s.question(vqStatus::last, c.first, c.second), c.result) << c.first << "," << c.second;
        ASSERT_EQ(box.asked().size(), 1u);
        EXPECT_EQ(box.asked()[0].buttons, c.buttons);
        EXPECT_EQ(box.asked()[0].buttonNames, c.names) << c.first << "," << c.second;
        // Asking a question loads the mixed-case captions in place of the upper-case ones a reset
        // leaves.
        EXPECT_EQ(box.asked()[0].caption, "Information");
    }
    // A box that only shows has no names.
    box.clear();
    s.show(vqStatus::last);
    ASSERT_EQ(box.asked().size(), 1u);
    EXPECT_TRUE(box.asked()[0].buttonNames.empty());
    // The captions from message 4 stay for later boxes.
    box.clear();
    vqStatus w(6, "x");
    w.show(vqStatus::last);
    EXPECT_EQ(box.asked()[0].caption, "Warning");
    vqStatus e(1003);
    e.show(vqStatus::last);
    EXPECT_EQ(box.asked()[1].caption, "Error");
}

// Both defaults lead to 1: in the Yes/No box it is the second button, in the OK/Cancel box the
// first.
TEST_F(StatusTest, DefaultAnswersWithoutAnAnswerQueued)
{
    vqStatus s(3252);
    EXPECT_EQ(s.question(vqStatus::last, 3502, 3501), 1);  // No is the default
    EXPECT_EQ(s.question(vqStatus::last, 0, 0), 1);        // OK is the default
}

TEST_F(StatusTest, ReportVqErrorModesAndIcons)
{
    // The exact names "NO" and "YES" give a Yes/No box in mode 0 as well as mode 1; lower-case
    // "no" does not match and gives OK/Cancel. Null names go with a plain OK box, and the unknown
    // type 7 gets the information icon.
    struct Case {
        int mode;
        int type;
        const char* b1;
        const char* b2;
        int buttons;
        int icon;
    } cases[] = {
        {1, 0, "NO", "YES", 2, 0},      {1, 1, "", "", 1, 1},      {0, 2, nullptr, nullptr, 0, 2},
        {5, 7, nullptr, nullptr, 0, 2}, {0, 0, "NO", "YES", 2, 0}, {1, 2, "no", "YES", 1, 2},
    };
    for (const Case& c : cases) {
        box.clear();
        vqErrorSystem::ReportVqError(c.mode, static_cast<vqErrorSystem::ErrorType>(c.type), "cap", "text", c.b1, c.b2);
        ASSERT_EQ(box.asked().size(), 1u);
        EXPECT_EQ(box.asked()[0].buttons, c.buttons) << c.mode;
        EXPECT_EQ(box.asked()[0].icon, c.icon) << c.type;
        EXPECT_EQ(box.asked()[0].caption, "cap");
    }
}

TEST(StatusFallback, WithoutABoxTheMessageGoesToStandardError)
{
    // install() returns the box that was in place, which is put back at the end so that later
    // tests are not left without one.
    vqMessageBox* previous = vqMessageBox::install(nullptr);
    vqStatus s(3252);
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.question(vqStatus::last, 3502, 3501), 1);
    std::string err = testing::internal::GetCapturedStderr();
    // The text is expected in UTF-8 here, so the literal is not passed through gbk().
    EXPECT_NE(err.find("是否希望保护 PLC 应用程序？"), std::string::npos) << err;
    // This test has no fixture, so it must undo the caption change made by question() itself.
    vqStatus::resetCaptions();
    vqMessageBox::install(previous);
}

TEST(StatusFatal, FatalErrorShowsBothMessagesAndExitsWithOne)
{
    // The call runs in a child process, so its exit does not end the test run. The pattern is
    // matched against the child's standard error, and the group in the middle lets it span the
    // line breaks between the two messages.
    EXPECT_EXIT(vqErrorSystem::vqFatalError(), ::testing::ExitedWithCode(1), "__BACKUP.MZ4(.|\n)*MZ4-62");
}

}  // namespace
