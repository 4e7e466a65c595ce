// The configuration printer and the session's print job in the started package, on the corpus
// program of the ladder's golden files.

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include "model/ladder/tests/pumpStation.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/vqCodePage.h"
#include "common/vqPrintManager.h"
#include "common/vqPrinterRecorder.h"
#include "common/vqUserProfile.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/QtPrinter.h"
#include "workbench/config/CConfigDrumTable.h"
#include "workbench/config/CConfigPortText.h"
#include "workbench/config/CConfigPulseText.h"
#include "workbench/config/CConfigScheduleTable.h"
#include "workbench/config/CConfigSystemText.h"
#include "workbench/config/CConfigText.h"
#include "workbench/config/CFastCounterText.h"
#include "workbench/printing/CConfigPrinter.h"
#include "workbench/printing/CPrintJob.h"
#include "workbench/printing/CPrintSetup.h"
#include "workbench/printing/CPrintingModule.h"
#include "workbench/shell/CPrintOptions.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/xref/CXrefTable.h"
#include "workbench/xref/XrefModule.h"
#include "tests/support/SourceFolder.h"

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns, so golden files and printed pages compare byte for byte. A
// file that cannot be opened reads as an empty string, with no failure of its own.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the package with a new application holding the pump station program, and answers its
// message boxes and modal dialogs through the two hooks. Tests set up the session's print manager
// and options, run the job on the frame and read back the file, the recorder or the boxes.
struct PrintJobTest : ::testing::Test, PackageUnderTest {
    void SetUp() override
    {
        // Both modules are registered before start(), so the frame comes up with the cross
        // reference and the print commands in place.
        xref::registerModule();
        printing::registerModule();
        ASSERT_TRUE(start("print_job_"));
        ASSERT_TRUE(session->newApplication());
        // The unnamed application's profile lives in the process's work folder: each test its own.
        fs::remove(session->printProfilePath());
        vqApplication* app = session->currentApplication();
        vqLineArray& la = *app->GetLA();
        ASSERT_TRUE(loadPumpStation(la, *app->GetObjList(), [&la](const std::vector<std::string>& lines) {
            for (size_t k = 0; k < lines.size(); ++k) {
                vqString t(lines[k].c_str());
                if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
                else la.insert(t, la.NumLines() + 1);
            }
        }));
    }
    void TearDown() override { stop(); }

    vqPLCObjectList* objects() { return session->currentApplication()->GetObjList(); }
    CPrintOptions& options() { return session->printOptions(); }
    vqPrintManager& printer() { return session->printManager(); }
    // Sets the session's own print manager, the one printApplication prints through, so a test
    // calls this before it starts the job. 1 chooses the file output and 0 the printer.
    void toFile(const fs::path& path)
    {
        printer().PrinterOrFile(1);
        printer().FileName(path.c_str());
    }
    // The cover page of the profile, printed alone into a file without a left margin.
    void printCover(const fs::path& profile, std::string& printed)
    {
        // A manager of its own leaves the output and margins of the session's manager as they
        // were.
        vqPrintManager pm;
        const fs::path out = folder / "cover.txt";
        pm.PrinterOrFile(1);
        pm.FileName(out.c_str());
        pm.LeftAdjust(0);
        // A fatal assertion can leave a void function only. That is why the text comes back
        // through a parameter, and why callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
        // well.
        ASSERT_EQ(pm.open(), 1);
        printing::printCoverPage(pm, profile.string());
        // The job is closed before the file is read, so that the text compared is that of a
        // finished job.
        pm.close();
        printed = readFile(out);
    }
    // The configuration printed alone into a file of plain pages (no margins, no titles).
    std::string configPrinted(const ConfigPrintFlags& flags, vqStatus* result = nullptr)
    {
        vqPrintManager pm;
        const fs::path out = folder / "config.txt";
        pm.PrinterOrFile(1);
        pm.FileName(out.c_str());
        pm.TopAdjust(0);
        pm.LeftAdjust(0);
        pm.BottomMargin(0);
        // This function returns a value, so it cannot use a fatal assertion: after a failed open
        // it reports the failure and goes on.
        EXPECT_EQ(pm.open(), 1);
        vqStatus st = CConfigPrinter(&pm, objects()).print(flags);
        pm.close();
        // Success is expected here for every caller, also for the one that cancels the job
        // beforehand. The result parameter hands out the status for further checks.
        EXPECT_TRUE(st) << st.code();
        if (result) *result = st;
        return readFile(out);
    }

    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
};

// Lines of a printed file, without the line feed.
std::vector<std::string> linesOf(const std::string& text)
{
    // Splits at line feeds, so a carriage return stays at the end of its line. A final line feed
    // adds no empty line, while an empty line in the middle is kept: "a\n\nb\n" gives "a", "" and
    // "b".
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each of want's lines appears in got, in this order.
bool inOrder(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    // Counts how many of the wanted lines have been met so far; other lines may stand between
    // them. With got a, x, b the wanted a, b moves the count 0, 1, 1, 2 and succeeds, while b, a
    // stops at 1 and fails. An empty want succeeds at once, so callers make sure there is
    // something to look for.
    size_t at = 0;
    for (const std::string& line : got)
        if (at < want.size() && line == want[at]) ++at;
    return at == want.size();
}

// Expected wording is looked up by its message number, so the tests follow the message texts and
// do not repeat them.
std::string text(long id) { return CConfigText::messageText(id).charText(); }

// The tables each configuration flag prints, from the formatters the window uses.
std::vector<std::string> sectionText(vqPLCObjectList* o, int flag)
{
    // The case numbers are the indexes of ConfigPrintFlags::section and must stay in step with the
    // configuration printer. The formatters append to t, so a case may call several in the order
    // their tables are printed. A number without a case gives no lines.
    std::string t;
    CConfigText f(o);
    switch (flag) {
    case 1: f.formatConstants(t, true, false); break;
    case 2: f.formatCounters(t); break;
    case 3:
        for (int d = 0; d < config::drumCount; ++d) config::formatDrum(f, t, d);
        break;
    case 4: CFastCounterText(o).formatFastCounter(t); break;
    case 5: CConfigSystemText(o).formatInputFilter(t); break;
    case 6:
        CConfigPortText(o).formatExtPort(t);
        CConfigPortText(o).formatProgPort(t);
        break;
    case 7: CConfigSystemText(o).formatLatchInputs(t); break;
    case 8: CConfigPulseText(o).formatPlsPwm(t); break;
    case 9: f.formatRegisters(t); break;
    case 10:
        for (int b = 0; b < config::scheduleCount; ++b) {
            // The heading is put before every block, not once for the whole section; the test of
            // the flags counts these headings.
            t += text(3586) + "\n";
            config::formatSchedule(f, t, b);
        }
        break;
    case 11: {
        CConfigSystemText sys(o);
        t = text(3576) + "\n";
        sys.formatAppName(t);
        sys.formatScanMode(t);
        sys.formatRunStopInput(t);
        sys.formatSafetyOutput(t);
        break;
    }
    case 12: f.formatTimers(t, false); break;
    }
    return linesOf(t);
}

TEST_F(PrintJobTest, WithNoSectionChosenTheConfigurationIsOneNewline)
{
    ConfigPrintFlags none;
    // The flags are cleared one by one, so the test does not depend on what a new ConfigPrintFlags
    // has switched on.
    for (unsigned char& f : none.section) f = 0;
    none.section[0] = 1;  // not the configuration printer's business
    const std::string got = configPrinted(none);

    // The expected text comes from a second manager with the same margins that prints a single
    // newline. Whatever the manager itself adds on opening and closing is then the same on both
    // sides.
    vqPrintManager pm;
    const fs::path out = folder / "newline.txt";
    pm.PrinterOrFile(1);
    pm.FileName(out.c_str());
    pm.TopAdjust(0);
    pm.LeftAdjust(0);
    pm.BottomMargin(0);
    ASSERT_EQ(pm.open(), 1);
    pm.newLine();
    pm.close();
    EXPECT_EQ(got, readFile(out));
}

TEST_F(PrintJobTest, EachFlagPrintsItsOwnTablesAndNoOther)
{
    vqPLCObjectList* o = objects();
    // Thirteen places let the flag number be the index directly; place 0 stays empty.
    std::vector<std::string> sections[13];
    for (int flag = 1; flag <= 12; ++flag) sections[flag] = sectionText(o, flag);
    for (int flag = 1; flag <= 12; ++flag) {
        ConfigPrintFlags only;
        for (unsigned char& f : only.section) f = 0;
        only.section[flag] = 1;
        const std::vector<std::string> got = linesOf(configPrinted(only));
        // inOrder accepts an empty list, so without this check a section that formats to nothing
        // would pass unnoticed.
        ASSERT_FALSE(sections[flag].empty()) << flag;
        EXPECT_TRUE(inOrder(got, sections[flag])) << "flag " << flag;
        for (int other = 1; other <= 12; ++other) {
            // The other section may have a higher number than the flag in hand and so not have
            // passed the check for emptiness yet; front() must not be called on an empty one.
            if (other == flag || sections[other].empty()) continue;
            const std::string& title = sections[other].front();
            EXPECT_TRUE(std::find(got.begin(), got.end(), title) == got.end()) << flag << " printed " << other;
        }
        if (flag == 10) {
            // inOrder lets extra lines through, so a heading printed too often would not be
            // noticed there. The exact count settles it.
            EXPECT_EQ(std::count(got.begin(), got.end(), text(3586)), 16) << "one heading before each block";
        }
    }
    // The I/O extension: the extension port's table before the programming port's.
    std::string ext, prog;
    CConfigPortText(o).formatExtPort(ext);
    CConfigPortText(o).formatProgPort(prog);
    // The flags are built inside the call: a lambda clears them all, sets number 6 and is run at
    // once.
    const std::string both = configPrinted([] {
        ConfigPrintFlags f;
        for (unsigned char& x : f.section) x = 0;
        f.section[6] = 1;
        return f;
    }());
    // The position is checked first because npos is the largest value and would say nothing useful
    // in the comparison that follows.
    ASSERT_NE(both.find(linesOf(ext).front()), std::string::npos);
    EXPECT_LT(both.find(linesOf(ext).front()), both.find(linesOf(prog).front()));
}

TEST_F(PrintJobTest, CancelStopsAPrinterJobInTheTimersButNotAFileJob)
{
    ConfigPrintFlags flags;
    for (unsigned char& f : flags.section) f = 0;
    // The timers are printed before the counters although their flag has the higher number. A
    // Cancel inside the timers must therefore leave the counters out altogether.
    flags.section[12] = 1;
    flags.section[2] = 1;
    const std::vector<std::string> timers = sectionText(objects(), 12);
    std::string timerText;
    // The lines are joined without line feeds, because the recorder holds pieces of drawn text and
    // not lines. Both sides are then compared as one run of characters.
    for (const std::string& l : timers) timerText += l;

    {
        vqPrinterRecorder recorder;
        // The first pumps are the tests before the table; Cancel comes a few characters in.
        recorder.cancelAtPump = 20;
        vqPrintManager pm;
        pm.PrinterOrFile(0);
        ASSERT_EQ(pm.open(), 1);
        const vqStatus st = CConfigPrinter(&pm, objects()).print(flags);
        // 5409 is the status of a job the user has cancelled; the test of the whole job expects
        // the same number.
        EXPECT_EQ(st.code(), 5409);
        std::string drawn;
        for (const std::string& t : recorder.texts()) drawn += t;
        EXPECT_FALSE(drawn.empty());
        // This manager keeps its default margins, so leading blanks are dropped first. Position 0
        // then means that the drawn text is a beginning of the timers' text: it stopped part of
        // the way and nothing came out of order.
        EXPECT_EQ(timerText.find(drawn.substr(drawn.find_first_not_of(' '))), 0u) << "only the start of the timers";
        EXPECT_EQ(drawn.find(sectionText(objects(), 2).front()), std::string::npos) << "no counters";
        // The job was closed: what follows goes nowhere.
        const size_t calls = recorder.calls.size();
        pm.putstr("after\n");
        pm.close();
        EXPECT_EQ(recorder.calls.size(), calls);
        // The abort mark belongs to vqPrinter as a class and outlives this recorder. Left set, it
        // would still be there for jobs printed later in the process.
        vqPrinter::clearUserAbort();
    }

    const std::string plain = configPrinted(flags);
    // The Cancel is given before the job starts, so a file job that looked at the mark would stop
    // at its first test of it. The output must equal that of the undisturbed run.
    vqPrinter::cancelJob();
    vqStatus st;
    const std::string cancelled = configPrinted(flags, &st);
    vqPrinter::clearUserAbort();
    EXPECT_TRUE(st);
    EXPECT_EQ(cancelled, plain) << "a file job is never stopped";
}

TEST(PrintJobParts, EndLineCrLf)
{
    // Carriage returns and line feeds at the end are stripped in whatever order and number they
    // stand, then one pair is added. "abc\r\n\r\n" loses four characters and gains two; the
    // carriage return inside "a\rb" is not at the end and stays.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "\r\n"}, {"abc", "abc\r\n"}, {"abc\r\n\r\n", "abc\r\n"}, {"\n\r", "\r\n"}, {"a\rb", "a\rb\r\n"},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        printing::endLineCrLf(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

// The print profile of the corpus application: titles, a title block, a cover whose values have
// different numbers of lines (one comment line too long for its column, cut where a Chinese
// character would straddle the border) and comments over several lines.
void writeProfile(const std::string& path)
{
    vqUserProfile head("Header.Footer", path.c_str(), "");
    head.setString("@TopTitle1", "&lPump station&rMZ462");
    // Of the top titles the first and third are given and the second is left out, so the golden
    // file also covers a gap between title lines.
    head.setString("@TopTitle3", "&c-- &p --");
    head.setString("@BottomTitle1", "Site Nord");
    head.setString("@Designer", "R. Ferrand");
    head.setString("@Company", "Atelier 12");
    head.setString("@Date", "2024-03-05");
    head.setString("@Program", "PUMP");
    head.setString("@Revision", "B");
    head.setString("@PLC", "MZ4-62");
    vqUserProfile cover("Cover", path.c_str(), "");
    // The source holds this title in UTF-8, whereas the profile and the printed file use the code
    // page's bytes; the conversion comes before the text is stored.
    cover.setString("@Title", vqCodePage::fromUtf8("泵站 Pump station").c_str());
    // Values of several lines go through saveText, single ones through setString. Two dates, three
    // authors and one version make the cover's columns run out at different rows.
    cover.saveText("@Date", "2024-03-05\r\n2024-04-11");
    cover.saveText("@Author", "R. Ferrand\r\nM. Oyelaran\r\nL. Wu");
    cover.saveText("@Version", "A");
    cover.saveText("@CoverComments",
                   vqCodePage::fromUtf8("First release, the pump's la泵站\r\nAlarm fan added").c_str());
    vqUserProfile comments("Comments", path.c_str(), "");
    comments.saveText("@Comments",
                      vqCodePage::fromUtf8("Level switch moved to %I0.5.\r\n注释：定时器 1 秒。\r\n").c_str());
}

// Pages of a printed file by the part their footer names and the page number it gives.
struct Page {
    std::string part;
    int number;
};
// Gives one entry for each footer line, so the size of the result is the number of printed pages.
// Lines that do not hold both footer words are passed over.
std::vector<Page> pagesOf(const std::string& printed)
{
    const std::string section = text(3759), pageWord = text(3760);
    std::vector<Page> pages;
    for (const std::string& line : linesOf(printed)) {
        const size_t s = line.find(section), p = line.find(pageWord + ": ");
        if (s == std::string::npos || p == std::string::npos) continue;
        // The part's name lies between the first ": " after the section word and the page word,
        // padded with blanks. If the words were Section and Page, "Section: Timers  Page: 7" has
        // its colon at 7 and the page word at 17: eight characters from 9 on give "Timers  ",
        // trimmed to "Timers", and the number is read from 23.
        const size_t colon = line.find(": ", s);
        std::string part = line.substr(colon + 2, p - colon - 2);
        part.erase(part.find_last_not_of(' ') + 1);
        pages.push_back({part, std::atoi(line.c_str() + p + pageWord.size() + 2)});
    }
    return pages;
}

TEST_F(PrintJobTest, TheWholeApplicationToAFileEqualsItsGoldenFile)
{
    // The profile must be in place before the job starts, since the titles, the cover and the
    // comments are read from it.
    writeProfile(session->printProfilePath());
    const fs::path out = folder / "job.txt";
    toFile(out);
    // Room for every title line the profile gives.
    printer().TopMargin(3);
    printer().BottomMargin(6);
    vqStatus st = printing::printApplication(*frame);
    EXPECT_TRUE(st) << st.code();
    // The output file is new in this test's folder, so the question about overwriting does not
    // come up.
    EXPECT_TRUE(boxes.asked().empty());
    const std::string got = readFile(out);
    const fs::path golden = mztest::sourceFolder(__FILE__) / "data" / "print_job.txt";
    // With MZ_WRITE_GOLDEN set to 1 the golden file is written from the present output first, and
    // the comparison below then has to succeed. Such a run proves nothing: look at the changed
    // file before keeping it.
    if (const char* w = std::getenv("MZ_WRITE_GOLDEN"); w && *w == '1') std::ofstream(golden, std::ios::binary) << got;
    EXPECT_EQ(got, readFile(golden));

    // The whole cross reference: every element and the full range, kept for the window; the
    // table made for the job is gone with it.
    const CXrefOptions& x = xref::optionsOf(*frame);
    EXPECT_TRUE(x.allElements && x.wholeProgram);
    EXPECT_EQ(x.start, 0);
    EXPECT_EQ(x.end, 8999);
    EXPECT_EQ(frame->crossRefTable, nullptr);
    EXPECT_EQ(printer().LadderDrawing(), 0) << "the ladder's mark is cleared after its part";
}

TEST_F(PrintJobTest, TheContentsGiveThePageEachPartStartsOn)
{
    // Parts are taken away one after another from the front of the job, so the same later part
    // starts on a different page in each case.
    const struct {
        bool cover;
        bool symbols;
        bool xref;
    } cases[] = {{true, true, true}, {false, true, true}, {false, false, true}, {false, false, false}};
    for (const auto& c : cases) {
        options().coverPage = c.cover;
        options().symbols = c.symbols;
        options().xref = c.xref;
        const fs::path out = folder / "contents.txt";
        toFile(out);
        // The cases share one file name. A file left from the case before would bring up the
        // overwrite question, for which no answer is queued.
        std::filesystem::remove(out);
        ASSERT_TRUE(printing::printApplication(*frame));
        const std::string printed = readFile(out);
        const std::vector<Page> pages = pagesOf(printed);
        ASSERT_FALSE(pages.empty());
        // The contents are the last part printed, behind the pages they list.
        EXPECT_EQ(pages.back().part, text(3770));
        // The comments page comes with the cover page only.
        EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [](const Page& p) { return p.part == text(3763); }),
                  c.cover ? 1 : 0);
        // The entries after the heading: title, dots to 70 characters, the page number.
        const std::vector<std::string> lines = linesOf(printed);
        const std::string heading = std::string(30, ' ') + text(3770);
        auto at = std::find(lines.begin(), lines.end(), heading);
        ASSERT_NE(at, lines.end());
        int entries = 0;
        for (++at; at != lines.end(); ++at) {
            // The first character is the blank of the left margin. Without dropping it, the
            // columns below would all be one higher.
            const std::string line = at->empty() ? *at : at->substr(1);
            // Four dots in a row mark an entry; blank lines, title lines and footers have none and
            // are skipped.
            const size_t dots = line.find("....");
            if (dots == std::string::npos) continue;
            ++entries;
            const std::string part = line.substr(0, dots);
            // Title and dots together fill columns 0 to 69, so a title of 10 characters is
            // followed by 60 dots and the number starts at 70.
            ASSERT_EQ(line.find_first_not_of('.', dots), size_t(70)) << line;
            const int number = std::atoi(line.c_str() + 70);
            ASSERT_GE(number, 1);
            // The number is used as an index into pages just below, so both its limits are fatal
            // checks.
            ASSERT_LE(size_t(number), pages.size()) << part;
            EXPECT_EQ(pages[number - 1].part, part) << "page " << number;
            // An entry must name the first page of its part, not just one of them. For number 3,
            // pages[2] has to be the part and pages[1] a different one; page 1 has nothing before
            // it to compare.
            if (number > 1) {
                EXPECT_NE(pages[number - 2].part, part) << part << " starts on page " << number;
            }
        }
        // The cover brings two entries, its own and that of the comments page. Three entries are
        // there in every case, and symbols and cross reference count one each when switched on: 7
        // in the first case, 3 in the last.
        EXPECT_EQ(entries, (c.cover ? 2 : 0) + 3 + c.symbols + c.xref) << c.cover << c.symbols << c.xref;
    }
}

TEST_F(PrintJobTest, ADeclinedOverwritePrintsNothing)
{
    const fs::path out = folder / "old.txt";
    std::ofstream(out) << "kept";
    toFile(out);
    // The answer is queued before the job, since the box opens and is answered inside
    // printApplication.
    boxes.queueAnswer(IDCANCEL);
    const vqStatus st = printing::printApplication(*frame);
    // The status carries the number of the question itself, so a caller can tell a declined
    // overwrite from a failure.
    EXPECT_EQ(st.code(), 1774);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{1774});
    EXPECT_EQ(readFile(out), "kept");

    // The file still exists after the refusal, so the question comes again and needs a second
    // answer.
    boxes.queueAnswer(IDOK);
    EXPECT_TRUE(printing::printApplication(*frame));
    EXPECT_NE(readFile(out), "kept");
}

TEST_F(PrintJobTest, CancelAtThePrinterEndsTheJobInTheStatusBar)
{
    vqPrinterRecorder recorder;
    printer().PrinterOrFile(0);
    recorder.cancelAtPump = 40;  // in the configuration, after the cover and comments pages
    const vqStatus st = printing::printApplication(*frame);
    // Cleared as soon as the job has returned, because the mark would otherwise outlast this test
    // and be seen by the next printer job.
    vqPrinter::clearUserAbort();
    EXPECT_EQ(st.code(), 5409);
    EXPECT_TRUE(boxes.asked().empty()) << "the user's own Cancel is not put in a box";
    // The message for the cancelled job goes into the first pane of the status bar instead of a
    // box.
    EXPECT_EQ(session->statusBar->GetPaneText(0), std::string(vqStatus(5409).error(0).charText()));
    std::string drawn;
    for (const std::string& t : recorder.texts()) drawn += t;
    EXPECT_NE(drawn.find(text(3769)), std::string::npos) << "the cover page was printed";
    EXPECT_EQ(drawn.find(text(3768)), std::string::npos) << "no ladder page";
    const size_t calls = recorder.calls.size();
    printer().putstr("after\n");
    EXPECT_EQ(recorder.calls.size(), calls) << "the job was closed";
}

TEST_F(PrintJobTest, APrinterThatCannotOpenIsSaidWithItsName)
{
    vqPrinterRecorder recorder;
    recorder.hasPrinter = false;
    printer().PrinterOrFile(0);
    // The name is set although the output is the printer: the message must show which printer
    // could not be opened, and this is where it comes from.
    printer().FileName("LPT9");
    const vqStatus st = printing::printApplication(*frame);
    EXPECT_EQ(st.code(), 2600);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{2600});
    EXPECT_NE(boxes.asked()[0].text.find("LPT9"), std::string::npos);
    // Nothing may have been drawn, as the job has to end at the failed open.
    EXPECT_TRUE(recorder.texts().empty());
}

TEST_F(PrintJobTest, TheFramesCrossReferenceTableIsUsedAndKept)
{
    vqApplication* app = session->currentApplication();
    auto* table = new CXrefTable(app->GetLA(), app->GetObjList(), session->tableList());
    // The table is handed to the frame before the job and not deleted here. The job must fill and
    // use this one and leave the pointer alone, unlike a table it makes for itself, after which
    // the pointer is null again.
    frame->crossRefTable = table;
    // Everything except the cross reference is switched off, so the name searched for in the
    // output can come from that part alone. Place 0 of the configuration flags is the switch for
    // the whole configuration.
    for (unsigned char* part : {&options().symbols, &options().list, &options().ladder, &options().coverPage,
                                &options().summary, &options().configSections.section[0]})
        *part = 0;
    const fs::path out = folder / "xref.txt";
    toFile(out);
    ASSERT_TRUE(printing::printApplication(*frame));
    EXPECT_EQ(frame->crossRefTable, table);
    EXPECT_GT(table->recordCount(), 0) << "generated for the job";
    EXPECT_NE(readFile(out).find("PUMP_RUN_TIMER"), std::string::npos);
}

TEST_F(PrintJobTest, ThePrintCommandRunsTheJobOnOk)
{
    EXPECT_TRUE(frame->commandState(ID_FILE_PRINT).enabled);
    const fs::path out = folder / "command.txt";
    toFile(out);
    // The reaction to the dialog is queued first, because SendMessage returns only after the modal
    // dialog has been closed.
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    // Cancel in the dialog must not even create the output file; that also keeps the overwrite
    // question away from the run with OK.
    EXPECT_FALSE(fs::exists(out));
    dialogs.queue([](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK, 0); });
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    EXPECT_TRUE(fs::exists(out));
    ASSERT_EQ(dialogs.runs().size(), 2u);

    session->monitoring = 1;
    EXPECT_FALSE(frame->commandState(ID_FILE_PRINT).enabled);
    // Monitoring is switched off again before TearDown stops the package.
    session->monitoring = 0;
}

// Counts the page objects in the raw bytes of a PDF. The tree that holds the pages is marked
// "/Type /Pages" and contains the same key, so a match followed by s is not counted: one tree node
// and three pages give 3. The length test keeps the look at the next character inside the string.
int pdfPages(const std::string& pdf)
{
    int n = 0;
    const std::string key = "/Type /Page";
    for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
        if (at + key.size() < pdf.size() && pdf[at + key.size()] != 's') ++n;
    return n;
}

// The same job through the interface's printer into a PDF. MZ_PRINT_JOB_PDF names a file to keep
// it in (for the page images of the documentation).
TEST_F(PrintJobTest, TheWholeApplicationReachesAPdf)
{
    writeProfile(session->printProfilePath());
    const char* keep = std::getenv("MZ_PRINT_JOB_PDF");
    const std::string path = keep && *keep ? keep : (folder / "job.pdf").string();
    // A PDF kept from an earlier run is removed, so that the pages counted below belong to this
    // one.
    fs::remove(path);
    ui::QtPrinter qt;
    qt.setPdfOutput(path);
    // The installed printer is a local object, so the previous one is put back right after the
    // job, before qt goes out of scope.
    vqPrinter* previous = vqPrinter::install(&qt);
    printer().PrinterOrFile(0);
    const vqStatus st = printing::printApplication(*frame);
    vqPrinter::install(previous);
    EXPECT_TRUE(st) << st.code();
    EXPECT_FALSE(printer().outputError().code());
    EXPECT_TRUE(boxes.asked().empty());
    // As many pages as the file job has.
    const fs::path out = folder / "job.txt";
    toFile(out);
    ASSERT_TRUE(printing::printApplication(*frame));
    // More than one page is required, so that the comparisons below cannot be met by an empty or
    // single-page job.
    ASSERT_GT(qt.pagesPrinted(), 1);
    EXPECT_EQ(int(pagesOf(readFile(out)).size()), qt.pagesPrinted());
    EXPECT_EQ(pdfPages(readFile(path)), qt.pagesPrinted());
}

// The output is chosen in the print setup as a user does (the file button, the name typed), then
// the print command runs: "PRN" is the printer (here the PDF that stands for it, or a printer of
// the tests), never a file of that name; the message pane says where the job went.
TEST_F(PrintJobTest, ThePrintOutputPrnIsThePrinterAndThePaneSaysWhere)
{
    const fs::path here = folder / "cwd";
    fs::create_directories(here);
    const fs::path was = fs::current_path();
    // Typed names without a folder are taken relative to the working folder. Moving it into the
    // test's own folder shows whether a file called PRN is created, and where listing.txt ends up.
    fs::current_path(here);
    const std::string pdf = (folder / "printer.pdf").string();
    struct Case {
        const char* typed;
        bool pdfPrinter;  // else a printer of the tests named "Office"
        // The number of the message expected in the pane: 7034 names a file and 7033 a printer.
        // The place is the text put into that message.
        long said;
        std::string place;
    };
    // The name is tried in capitals and in small letters, as both must mean the printer. In the
    // third case the PDF printer is installed too, but must stay unused because an ordinary file
    // name was typed.
    const Case cases[] = {
        {"PRN", true, 7034, pdf},
        {"prn", false, 7033, "Office"},
        {"listing.txt", true, 7034, (here / "listing.txt").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The PDF of the case before must go, since its existence is what shows below whether the
        // printer was used.
        fs::remove(pdf);
        ui::QtPrinter qt;
        qt.setPdfOutput(pdf);
        vqPrinterRecorder recorder;
        recorder.name = "Office";
        // The two printers have different types, so one branch is cast to their common base for
        // the conditional to have a type.
        vqPrinter* previous = vqPrinter::install(c.pdfPrinter ? static_cast<vqPrinter*>(&qt) : &recorder);
        dialogs.queue([&](CDialog& d) {
            // On its circle: a radio button takes clicks on its circle and its label only.
            QAbstractButton* file = d.button(IDC_SETUP_FILE)->button();
            QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, QPoint(6, file->height() / 2));
            QWidget* name = d.edit(IDC_SETUP_FILE_NAME)->widget();
            // Control and A select the name already in the field, so the typed one replaces it
            // instead of being added to it.
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, c.typed);
            QTest::mouseClick(d.button(IDOK)->button(), Qt::LeftButton);
        });
        ASSERT_TRUE(frame->runCommand(ID_FILE_PRINT_SETUP));
        // The setup keeps the choice of the file output even for PRN. The name is recognised as
        // the printer when the job runs, not by a changed setting here.
        EXPECT_EQ(printer().PrintOrF(), 1) << "the file output chosen";
        dialogs.queue([](CDialog& d) { QTest::mouseClick(d.button(IDOK)->button(), Qt::LeftButton); });
        ASSERT_TRUE(frame->runCommand(ID_FILE_PRINT));
        vqPrinter::install(previous);
        EXPECT_TRUE(boxes.asked().empty());
        EXPECT_FALSE(fs::exists(here / "PRN"));
        EXPECT_FALSE(fs::exists(here / "prn"));
        // The PDF may exist just when the job went to the printer and that printer was the PDF
        // one, which is the first case. One side of the name comparison is a std::string, so the
        // characters are compared and not the pointers.
        EXPECT_EQ(fs::exists(pdf), c.typed != std::string("listing.txt") && c.pdfPrinter);
        EXPECT_TRUE(c.pdfPrinter || !recorder.texts().empty()) << "the printer printed";
        // This holds for listing.txt alone: its place is neither the PDF nor a printer's name, so
        // it can be checked as a file with something in it.
        if (c.place != pdf && c.pdfPrinter) {
            EXPECT_GT(fs::file_size(c.place), 0u);
        }
        EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), std::string(vqStatus(c.said, c.place.c_str()).error(0)));
        boxes.clear();
    }
    fs::current_path(was);
}

TEST_F(PrintJobTest, ACoverValueLongerThanItsColumnIsCutAtItsBorder)
{
    // Written by hand: the dialog's own text wrapping never stores such a line.
    const fs::path profile = folder / "cut.prt";
    // The comment column is 33 bytes wide. After 31 letters the first Chinese character takes
    // bytes 32 and 33 and just fits; the second lies beyond the border and is dropped.
    const std::string longLine = std::string(31, 'x') + vqCodePage::fromUtf8("泵站");
    std::ofstream(profile, std::ios::binary)
        << "[Cover]\r\n@Title=T\r\n@Date=2024-03-05 and more\r\n@CoverComments=" << longLine << "\r\n";
    std::string printed;
    ASSERT_NO_FATAL_FAILURE(printCover(profile, printed));
    const std::vector<std::string> lines = linesOf(printed);
    // The columns are 10, 16, 8 and 33 wide. The date is cut to its first 10 characters, which
    // removes " and more", and the items without a value are filled with blanks.
    const std::string row = "|2024-03-05|" + std::string(16, ' ') + "|" + std::string(8, ' ') + "|" +
                            std::string(31, 'x') + vqCodePage::fromUtf8("泵") + "|";
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), row) != lines.end())
        << "a double-byte character is not split at the border";
}

TEST_F(PrintJobTest, ACoverTextWrittenByHandIsPrintedLineByLine)
{
    // The item's lines as an editor writes them: without the carriage return of stored lines.
    const fs::path profile = folder / "hand.prt";
    // The item's own line is empty and its text follows on the next lines, up to the next line
    // that starts a new item. The version stays on the item's line, so both ways of writing meet
    // in one cover.
    std::ofstream(profile, std::ios::binary)
        << "[Cover]\r\n@Title=T\r\n@Author=\r\nLi Wei\r\nR. Ferrand\r\n@Version=2\r\n";
    std::string printed;
    ASSERT_NO_FATAL_FAILURE(printCover(profile, printed));
    const std::vector<std::string> lines = linesOf(printed);
    auto has = [&lines](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    // The empty rest of the item's own line makes no row: the first author stands beside the
    // version, and the second has a row with the version column blank.
    EXPECT_TRUE(has("|          |Li Wei          |2       |                                 |")) << printed;
    EXPECT_TRUE(has("|          |R. Ferrand      |        |                                 |")) << printed;
}

TEST_F(PrintJobTest, TheCoverAndCommentsTheProfileDialogsWroteArePrinted)
{
    // The entries are made in the controls and stored by OK, so the job below reads what the
    // dialogs themselves put into the profile.
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_COVER_TITLE, "Station de pompage Nord-Est");
        d.SetDlgItemText(IDC_COVER_AUTHOR, "Li Wei\r\nR. Ferrand");
        d.SetDlgItemText(IDC_COVER_VERSION, "2");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    CCoverPageDlg cover;
    // The dialog gets its session before DoModal, which it needs to find the profile of this
    // application.
    cover.session = session;
    cover.DoModal();
    dialogs.queue([](CDialog& d) {
        d.SetDlgItemText(IDC_COMMENTS_TEXT, "Version 2\r\nsecond line");
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    CCommentsDlg comments;
    comments.session = session;
    comments.DoModal();

    // Just the cover page stays switched on. The comments page has no switch in this list because
    // it comes along with the cover.
    for (unsigned char* part : {&options().symbols, &options().xref, &options().list, &options().ladder,
                                &options().summary, &options().configSections.section[0]})
        *part = 0;
    const fs::path out = folder / "cover.txt";
    toFile(out);
    ASSERT_TRUE(printing::printApplication(*frame));
    const std::vector<std::string> lines = linesOf(readFile(out));
    auto has = [&lines](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    // A title longer than the cover's 20 characters is cut, not left out.
    EXPECT_TRUE(has(" " + std::string(30, ' ') + "Station de pompage N"));
    // The leading blank is the left margin of the session's print manager; the tests that print
    // the cover alone set that margin to 0 and have none.
    EXPECT_TRUE(has(" |          |Li Wei          |2       |                                 |"));
    EXPECT_TRUE(has(" |          |R. Ferrand      |        |                                 |"));
    EXPECT_TRUE(has(" Version 2"));
    EXPECT_TRUE(has(" second line"));
}

TEST_F(PrintJobTest, AnOutputThatFailsIsNoSuccess)
{
    printer().PrinterOrFile(1);
    // On Linux this device can be opened for writing but reports a full disk when data reaches it,
    // so the job gets past its opening and fails in the output.
    printer().FileName("/dev/full");
    boxes.queueAnswer(IDOK);  // it exists: written over
    const vqStatus st = printing::printApplication(*frame);
    EXPECT_FALSE(st);
    // The job must return the error the print manager has recorded, not a general one of its own.
    EXPECT_EQ(st.code(), printer().outputError().code());
    // The question, then the write error once.
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{1774});
}

}  // namespace
