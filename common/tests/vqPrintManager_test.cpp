/*
 * Runs whole print jobs and compares what they produce: the bytes of a file, or the list of calls
 * a recording printer received. A job goes from open through putstr, putch or printf to close, and
 * the manager keeps its margins, titles and symbols for the next job. Page layout, title markup,
 * kept blocks and failures are tried on files, while fonts, drawing positions, cancelling and
 * printer errors are tried on the recorder. Message boxes are recorded too, which shows whether a
 * failure is reported once or left to the caller. The queue of tagged strings is tested by itself.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqPrintManager.h"
#include "common/vqPrinterRecorder.h"
#include "common/vqPrnQueue.h"
#include "platform/files/AsideFile.h"

namespace {

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Looks the text up by its message number, so the expected title lines follow the message texts
// instead of repeating them.
std::string label(long id) { return std::string(static_cast<const char*>(vqStatus(id).error(0))); }

// Gives each test a folder of its own and a manager set to write out.txt there. The folder is
// removed in TearDown, before the members are destroyed, so a test should close its job itself.
class PrintFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vqpm.XXXXXX").string();
        // mkdtemp replaces the X's in the string it is given, so tmpl holds the real folder name
        // only after this call.
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
        out_ = (dir_ / "out.txt").string();
        pm_.PrinterOrFile(1);
        pm_.FileName(out_.c_str());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Prints body as one complete job and returns the file. Reading has to wait for close, which
    // puts out the last page's bottom and puts the finished file in place. Margins and titles set
    // earlier stay in force, so one test can call this several times.
    std::string run(const std::string& body)
    {
        EXPECT_EQ(pm_.open(), 1);
        pm_.putstr(body.c_str());
        pm_.close();
        return slurp(out_);
    }

    std::filesystem::path dir_;
    std::string out_;
    vqPrintManager pm_;
    vqMessageBoxRecorder boxes_;
};

TEST(PrintManager, Defaults)
{
    vqPrintManager pm;
    EXPECT_EQ(pm.PrintOrF(), 0);
    EXPECT_EQ(pm.pageSize(), 60);
    EXPECT_EQ(pm.pgNb(), 1);
    EXPECT_STREQ(pm.GetFormat(), "A4");
    EXPECT_STREQ(pm.FileName(), "PRN");
    EXPECT_EQ(pm.charPerLine(0), 74);
    EXPECT_EQ(pm.charPerLine(1), 74);
    EXPECT_EQ(pm.linesLeftOnPage(), 55) << "no page started";
    EXPECT_EQ(pm.TopMargin(), 0);
    EXPECT_EQ(pm.BottomMargin(), 3);
    EXPECT_EQ(pm.TopAdjust(), 1);
    EXPECT_EQ(pm.LeftAdjust(), 1);
    EXPECT_EQ(pm.Compress(1), 0);
    EXPECT_EQ(pm.Compress(0), 1);
    pm.Before("0123456789012345678901234567890123456789");
    EXPECT_EQ(std::string(pm.Before()).size(), 31u) << "at most 31 characters kept";
    std::string chinese;
    for (int i = 0; i < 16; ++i) chinese += "\xD6\xD0";
    // Sixteen characters of two bytes make 32 bytes. A plain cut at 31 would leave half a
    // character, so 15 characters, 30 bytes, remain.
    pm.After(chinese.c_str());
    EXPECT_EQ(std::string(pm.After()).size(), 30u) << "a double-byte character is not split";
    pm.TopTitle(3, "third");
    EXPECT_STREQ(pm.TopTitle(1), "") << "lines 1 and 2 are added empty";
    EXPECT_STREQ(pm.TopTitle(2), "");
    EXPECT_STREQ(pm.TopTitle(3), "third");
    EXPECT_STREQ(pm.TopTitle(4), "");
}

TEST_F(PrintFile, OneShortPageByteForByte)
{
    pm_.TopMargin(2);
    pm_.BottomMargin(2);
    pm_.TopTitle(1, "T1");
    pm_.TopTitle(2, "&rp&p");
    pm_.BottomTitle(1, "B1");
    // A title with only a left part is followed by the blanks before its (empty) centre.
    auto left = [](const std::string& l) { return " " + l + std::string(37 - l.size(), ' '); };
    // Top adjust line, two top titles (the right part ends two before the line end).
    const std::string top = std::string("\n") + left("T1") + "\n" + " " + std::string(70, ' ') + "p1\n";
    // Body room: 60 - 1 - 2 - 2 - 2 = 53 lines; the bottom fills the rest, then titles 2 and 1.
    EXPECT_EQ(run("ab\ncd\n"), top + " ab\n cd\n" + std::string(51, '\n') + left("") + "\n" + left("B1"));
    // The fill makes up for the missing line feed: there are 1 + 52 line feeds between top and
    // bottom here, against 2 + 51 when the last line was finished.
    EXPECT_EQ(run("ab\ncd"), top + " ab\n cd" + std::string(52, '\n') + left("") + "\n" + left("B1"))
        << "a partial last line";
    EXPECT_EQ(run("cd"), top + " cd") << "a page without a finished line gets no bottom";
}

TEST_F(PrintFile, FiftyFiveBodyLinesAPage)
{
    std::string body;
    for (int i = 1; i <= 56; ++i) body += "L" + std::to_string(i) + "\n";
    std::string got = run(body);
    std::string page1 = "\n";
    for (int i = 1; i <= 55; ++i) page1 += " L" + std::to_string(i) + "\n";
    const std::string empty = " " + std::string(37, ' ');  // an empty title: left adjust, centring blanks
    page1 += empty + "\n" + empty + "\n" + empty;          // bottom titles 3, 2 and 1
    ASSERT_EQ(got.substr(0, page1.size()), page1);
    // Six characters cover the line feed, the left adjust blank, "L56" and its own line feed, so
    // no form feed stands between the pages of a file.
    EXPECT_EQ(got.substr(page1.size(), 6), "\n L56\n") << "the 56th line starts page 2";
    EXPECT_EQ(pm_.pgNb(), 2);
}

TEST_F(PrintFile, TitleParts)
{
    // The centre part starts at 37, half of the 74 characters, less half its own length rounded
    // down: "C" at 37 - 0 and "MID" at 37 - 1 = 36. In the first case L, 36 blanks, C, 33 blanks
    // and R add up to 72.
    struct Case {
        const char* title;
        std::string want;
        const char* why;
    } cases[] = {
        {"&lL&cC&rR", "L" + std::string(36, ' ') + "C" + std::string(33, ' ') + "R", "C at 37, R ends at 72"},
        {"&cMID", std::string(36, ' ') + "MID", "centred"},
        {"page &p", "page 1", "page number"},
        {"&x stays", "&x stays", "empty symbol keeps &x"},
        {"&d", "2026", "symbol"},
        {"end&", "end&", "& at the end is printed"},
    };
    pm_.TopMargin(1);
    pm_.setSymbol('d', "2026");
    for (const auto& c : cases) {
        pm_.TopTitle(1, c.title);
        std::string got = run("x\n");
        ASSERT_GT(got.size(), 2u);
        std::string line = got.substr(1, got.find('\n', 1) - 1);  // after the top adjust line
        // For an all-blank line the search gives npos, and npos + 1 is 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);               // the blanks before an empty centre part
        EXPECT_EQ(line, " " + c.want) << c.why;
    }
    pm_.TopTitle(1, "&lL&cC&rR");
    std::string got = run("x\n");
    std::string line = got.substr(1, got.find('\n', 1) - 1);
    // One is taken off here and below because the line still begins with the left adjust blank.
    EXPECT_EQ(line.find('C') - 1, 37u);
    EXPECT_EQ(line.size() - 1, static_cast<size_t>(pm_.charPerLine(0) - 2)) << "R ends two before the line end";
}

TEST_F(PrintFile, KeptBlocks)
{
    // 50 lines leave 4 (54 - 50): a block of 10 goes to the next page whole.
    std::string body;
    for (int i = 1; i <= 50; ++i) body += "L\n";
    ASSERT_EQ(pm_.open(), 1);
    pm_.putstr(body.c_str());
    ASSERT_EQ(pm_.linesLeftOnPage(), 4);
    pm_.keepStart();
    for (int i = 1; i <= 10; ++i) {
        pm_.printf("K%d\n", i);
        if (i == 5) pm_.putch('\f');  // dropped inside a kept block
    }
    EXPECT_EQ(pm_.pgNb(), 1) << "nothing printed while keeping";
    // The block is measured only now: 10 lines against the 4 that are left, so the page is ended
    // first and then the block is put out. On the new page 54 - 10 = 44 lines remain.
    pm_.keepEnd();
    EXPECT_EQ(pm_.pgNb(), 2);
    EXPECT_EQ(pm_.linesLeftOnPage(), 44) << "the block is on the new page";
    pm_.close();
    std::string got = slurp(out_);
    size_t k1 = got.find(" K1\n");
    ASSERT_NE(k1, std::string::npos);
    // The blank ends the last bottom title of page 1 and the line feed is the top adjust line of
    // page 2, so nothing of the block was left behind on page 1.
    EXPECT_EQ(got.substr(k1 - 2, 2), " \n") << "the block starts after the page's bottom and top";
    EXPECT_NE(got.find(" K5\n K6\n"), std::string::npos) << "the form feed was dropped";

    // A block that fits stays on the page.
    ASSERT_EQ(pm_.open(), 1);
    pm_.putstr("a\n");
    pm_.keepStart();
    pm_.putstr("b\nc\n");
    pm_.keepEnd();
    EXPECT_EQ(pm_.pgNb(), 1);
    // The new job counts from a fresh page: one line before the block and two in it leave 54 - 3 =
    // 51.
    EXPECT_EQ(pm_.linesLeftOnPage(), 51);
    pm_.close();
}

TEST_F(PrintFile, TitleBlockAndPartFooter)
{
    char l1[vqPrintManager::buildLine1Size], l2[vqPrintManager::buildLine2Size];
    pm_.buildString("Designer name too long", "ACME", "2026-12-21", "PROG", "1.0",
                    "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4x", l1, l2);
    // The three fields take 12 + 2 + 14, 12 + 2 + 14 and 5 + 2 + 10 characters, and a blank after
    // each of the first two makes 75.
    EXPECT_EQ(std::string(l1).size(), 75u);
    EXPECT_EQ(std::string(l2).size(), 77u);
    // Padding first and cutting afterwards gives exactly w characters for a short label as well as
    // for one that is too long.
    auto field = [](const std::string& lab, int w) {
        return (lab + std::string(static_cast<size_t>(w), ' ')).substr(0, static_cast<size_t>(w)) + ": ";
    };
    EXPECT_EQ(std::string(l1), field(label(3753), 12) + "Designer name " + " " + field(label(3754), 12) +
                                   "ACME          " + " " + field(label(3755), 5) + "2026-12-21");
    // The name has 13 bytes, six double-byte characters and an x, so the cut at 12 falls between
    // characters.
    EXPECT_EQ(std::string(l2).substr(65), "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4") << "PLC cut to 12";

    pm_.addPgNum(3769);
    std::string b1 = pm_.BottomTitle(1).charText();
    std::string head = field(label(3759), 10) + label(3769);
    // The page label starts at column 56 whatever the length of the text before it. The "&p" stays
    // as markup in the title and becomes a number only when a page is printed.
    EXPECT_EQ(b1, head + std::string(56 - head.size(), ' ') + label(3760) + ": &p\n")
        << "file mode ends with a line feed";
    pm_.PrinterOrFile(0);
    pm_.addPgNum(3769);
    EXPECT_EQ(std::string(pm_.BottomTitle(1).charText()).back(), 'p');
}

TEST_F(PrintFile, OutputFileErrorsAreReported)
{
    // Cannot be created.
    pm_.FileName((dir_ / "no" / "such" / "dir.txt").string().c_str());
    EXPECT_EQ(pm_.open(), 0);
    EXPECT_EQ(pm_.outputError().code(), 1008);
    pm_.putstr("dropped\n");  // printing to a closed job does nothing

    // A device that refuses writes: the failure is shown when the job closes.
    pm_.FileName("/dev/full");
    // On Linux this device opens normally and fails each write with "no space left", so the error
    // can appear only after open has succeeded.
    ASSERT_EQ(pm_.open(), 1);
    // A status tests true when it holds no error, so this also shows that the 1008 of the failed
    // open is gone.
    EXPECT_TRUE(pm_.outputError()) << "open starts with no error";
    pm_.putstr("x\n");
    pm_.close();
    EXPECT_EQ(pm_.outputError().code(), 1016);
    // A single box means the failed open above showed none; only the failure found at close did.
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].ids, std::vector<long>{1016});

    // A full disk: the old file is left as it was.
    pm_.FileName(out_.c_str());
    {
        std::ofstream(out_) << "old contents";
    }
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, and that is what the job must report.
    auto oldSig = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // The job writes at least 200 x 25 = 5000 bytes, far over this limit. Only the soft limit is
    // lowered, so it can be raised again afterwards.
    lim.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    ASSERT_EQ(pm_.open(), 1);
    for (int i = 0; i < 200; ++i) pm_.putstr("a line that will not fit\n");
    pm_.close();
    // The limit and the signal handling belong to the whole process, so both are put back before
    // anything is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSig);
    EXPECT_EQ(pm_.outputError().code(), 1016);
    EXPECT_EQ(boxes_.asked().size(), 2u) << "shown once for the job";
    EXPECT_EQ(slurp(out_), "old contents");
    int leftovers = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) leftovers += e.path().filename() != "out.txt";
    EXPECT_EQ(leftovers, 0) << "the work file is removed";

    // The rename over the old file fails: reported, and the old file stays.
    files::setRenameForTests([](const char*, const char*) {
        errno = EIO;
        return -1;
    });
    ASSERT_EQ(pm_.open(), 1);
    pm_.putstr("new contents\n");
    pm_.close();
    // The replacement is global and would make the file jobs of later tests fail if it stayed.
    files::setRenameForTests(nullptr);
    EXPECT_EQ(pm_.outputError().code(), 1016);
    EXPECT_EQ(slurp(out_), "old contents");
    leftovers = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) leftovers += e.path().filename() != "out.txt";
    EXPECT_EQ(leftovers, 0) << "the work file is removed";
}

// Leaves the manager at its default, the printer. The manager is declared last and therefore
// destroyed first, while the recorders still exist.
class PrintPrinter : public ::testing::Test {
protected:
    vqPrinterRecorder printer_;
    vqMessageBoxRecorder boxes_;
    vqPrintManager pm_;
};

TEST_F(PrintPrinter, OpensWithFontAndPageLength)
{
    // The first two numbers are the paper's length and width, and 1 as the third means landscape.
    // A4 landscape gives 66 x 2100 / 2970 = 46.67, cut to 46.
    struct Case {
        vqPaperSettings paper;
        long lines;
        const char* why;
    } cases[] = {
        {{2970, 2100, 0}, 66, "A4 portrait: 3300 / 50"},
        {{2970, 2100, 1}, 46, "A4 landscape: 66 x 2100 / 2970"},
        {{2794, 2159, 0}, 60, "other paper, portrait"},
        {{2794, 2159, 1}, 40, "other paper, landscape"},
    };
    for (const auto& c : cases) {
        printer_.paper = c.paper;
        printer_.calls.clear();
        ASSERT_EQ(pm_.open(), 1);
        EXPECT_EQ(pm_.pageSize(), c.lines) << c.why;
        pm_.close();
    }
    // The calls are cleared for each case, so this is the last one alone. Nothing was printed in
    // it, and no startPage appears: a page begins with the first output, not with open.
    std::vector<std::string> want = {"defaultSettings",
                                     "createContext 2794 2159 1",
                                     "createFont Courier New -32 400 fixed",
                                     "mainWindow off",
                                     "showProgress",
                                     "startDoc MZ462Print",
                                     "mainWindow on",
                                     "hideProgress",
                                     "endDoc",
                                     "releaseContext"};
    EXPECT_EQ(printer_.calls, want);

    printer_.paper = vqPaperSettings{};
    printer_.charHeight = 1;  // a count past one byte is held at 255, not wrapped
    ASSERT_EQ(pm_.open(), 1);
    EXPECT_EQ(pm_.pageSize(), 255);
    pm_.close();
}

TEST_F(PrintPrinter, DrawsRunsAtTheirCells)
{
    ASSERT_EQ(pm_.open(), 1);
    // A run ends where single-byte and double-byte characters meet. A cell is 25 units wide and a
    // double-byte character fills two, so the runs start in columns 1, 3 and 5, at 25, 75 and 125.
    // The literal is split because "c" and "d" would otherwise be read as part of the hex escape.
    pm_.putstr("ab\xD6\xD0"
               "cd\nx");
    pm_.close();
    std::vector<std::string> texts;
    for (auto& c : printer_.calls)
        if (c.rfind("text", 0) == 0 || c == "startPage" || c == "endPage") texts.push_back(c);
    // Row 0 is the top adjust line; the left adjust puts the body in column 1 (25 units).
    std::vector<std::string> want = {"startPage",      "text 25 50 ab", "text 75 50 \xD6\xD0",
                                     "text 125 50 cd", "text 25 100 x", "endPage"};
    EXPECT_EQ(texts, want);
}

TEST_F(PrintPrinter, UserAbortAndPumping)
{
    ASSERT_EQ(pm_.open(), 1);
    EXPECT_EQ(GetUserAbort(), 0) << "cleared by open";
    printer_.cancelAtPump = 0;
    EXPECT_EQ(GetUserAbort(), 1) << "Cancel pressed in the dialog";
    // Aborting ends the job without a call to close; the printer context is already released when
    // it returns.
    pm_.SetAppliAbort();
    EXPECT_EQ(printer_.calls.back(), "releaseContext");
    printer_.cancelAtPump = -1;
    ASSERT_EQ(pm_.open(), 1);
    EXPECT_EQ(GetUserAbort(), 0) << "a new job starts uncancelled";
    pm_.putch('\f');
    EXPECT_NE(std::find(printer_.calls.begin(), printer_.calls.end(), "pump"), printer_.calls.end())
        << "the interface is pumped after each page";
    pm_.close();
}

TEST_F(PrintPrinter, PrinterErrorsAreReported)
{
    {
        vqPrinter* saved = vqPrinter::install(nullptr);
        EXPECT_EQ(pm_.open(), 0) << "no printer installed";
        EXPECT_EQ(pm_.outputError().code(), 2600);
        // The recorder must be installed again, or the cases below would all fail for want of a
        // printer and not for the call they name.
        vqPrinter::install(saved);
    }
    struct Case {
        const char* call;
        int openResult;
        const char* why;
    } cases[] = {
        {"defaultSettings", 0, "no default printer"},
        {"createFont", 0, "font"},
        {"startDoc", 0, "document"},
        {"textOut", 1, "drawing"},
        {"endPage", 1, "page end"},
        {"endDoc", 1, "document end"},
    };
    // Each case makes one printer call fail. If open fails, the job never starts and no box is
    // shown; if a later call fails, open succeeds and the failure is shown once, although three
    // lines and a page end follow it.
    for (const auto& c : cases) {
        printer_.failCall = c.call;
        printer_.calls.clear();
        boxes_.clear();
        EXPECT_EQ(pm_.open(), c.openResult) << c.why;
        if (c.openResult) {
            pm_.putstr("one\ntwo\nthree\n");
            pm_.close();
            EXPECT_EQ(boxes_.asked().size(), 1u) << c.why << ": shown once";
        } else {
            EXPECT_TRUE(boxes_.asked().empty()) << c.why << ": the caller shows a failed open";
            // The counts are compared, not fixed at 1, because a failure before the window is
            // turned off rightly gives 0 and 0.
            EXPECT_EQ(std::count(printer_.calls.begin(), printer_.calls.end(), "mainWindow off"),
                      std::count(printer_.calls.begin(), printer_.calls.end(), "mainWindow on"))
                << c.why << ": the main window is enabled again";
        }
        EXPECT_EQ(pm_.outputError().code(), 2600) << c.why;
        int drawn = 0;
        for (auto& l : printer_.calls) drawn += l.rfind("text", 0) == 0;
        if (std::string(c.call) == "textOut") {
            EXPECT_EQ(drawn, 1) << "output after the failure is dropped";
        }
    }
}

TEST(PrnQueue, Operations)
{
    vqPrnQueue q;
    EXPECT_STREQ(q.pop(), "");
    EXPECT_STREQ(q.pull(), "");
    // Position 0 means the newest entry; in an empty list there is none, so one is made to hold
    // the character.
    q.addToStr('x', 0);
    EXPECT_EQ(q.length(), 1) << "an empty list gets an entry";
    EXPECT_STREQ(q.at(1), "x");
    q.push("second", 's');
    q.push("third", 't');
    q.push("again", 's');
    struct Case {
        // The strings are fetched while the table is built, before the calls to set below change
        // the entries.
        vqString got;
        const char* want;
        const char* why;
    } cases[] = {
        {q.at(1), "x", "1 is the oldest"},
        {q.at(4), "again", "newest"},
        {q.at(0), "", "below range"},
        {q.at(5), "", "above range"},
        {q.at('s'), "again", "newest with the tag"},
        {q.at('z'), "", "no such tag"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want) << c.why;
    // A position outside the list is ignored, whereas a tag that is not found, such as 'n' below,
    // adds a new entry.
    q.set(9, "nothing");
    EXPECT_EQ(q.length(), 4);
    // Two entries carry 's'; the newest, number 4, is replaced and number 2 keeps its text.
    q.set('s', "S");
    EXPECT_STREQ(q.at(4), "S");
    EXPECT_STREQ(q.at(2), "second");
    q.set('n', "new");
    EXPECT_EQ(q.length(), 5);
    q.addToStr('!', 2);
    q.addToStr('?', 0);
    EXPECT_STREQ(q.at(2), "second!");
    // pop takes the newest entry and pull the oldest, so 5 - 2 = 3 remain.
    EXPECT_STREQ(q.pop(), "new?");
    EXPECT_STREQ(q.pull(), "x");
    EXPECT_EQ(q.length(), 3);
}

}  // namespace

namespace {

// Runs in dir while it lives (a file output named without a folder lands there).
struct InFolder {
    explicit InFolder(const std::filesystem::path& dir) : was(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    // Going back matters because TearDown removes the folder, and the process must not be left
    // standing in it.
    ~InFolder() { std::filesystem::current_path(was); }
    std::filesystem::path was;
};

TEST_F(PrintFile, PrnIsThePrinterAndTheJobKnowsWhereItWent)
{
    vqPrinterRecorder printer;
    printer.name = "Office";
    InFolder here(dir_);
    struct Case {
        const char* name;
        bool printer;
    };
    // Case, blanks around the name and a final colon make no difference, but the rest must be
    // exactly PRN: a longer or shorter name is an ordinary file.
    const Case cases[] = {
        {"PRN", true},      {"prn", true},      {" PRN ", true}, {"PRN:", true},
        {"PRN.txt", false}, {"PRINTER", false}, {"PR", false},   {"listing.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.calls.clear();
        // File output is chosen for every name, so it is the name alone that sends a job to the
        // printer.
        pm_.PrinterOrFile(1);
        pm_.FileName(c.name);
        EXPECT_EQ(pm_.printsToFile(), !c.printer);
        ASSERT_EQ(pm_.open(), 1);
        pm_.putstr("line\n");
        pm_.close();
        const bool printed = std::find(printer.calls.begin(), printer.calls.end(), "endDoc") != printer.calls.end();
        EXPECT_EQ(printed, c.printer);
        EXPECT_EQ(pm_.placeIsFile(), !c.printer);
        if (c.printer) {
            EXPECT_EQ(pm_.place(), "Office");
            // The current folder is dir_, so a file wrongly opened under the name PRN would be
            // found here.
            EXPECT_FALSE(std::filesystem::exists(dir_ / "PRN")) << "no file stands for the printer";
        } else {
            EXPECT_EQ(pm_.place(), (dir_ / c.name).string()) << "the file's whole path";
            EXPECT_EQ(slurp(pm_.place()).substr(0, 1), "\n");
            std::filesystem::remove(pm_.place());
        }
    }
    // The printer chosen outright.
    pm_.PrinterOrFile(0);
    ASSERT_EQ(pm_.open(), 1);
    pm_.close();
    // The file name is still "listing.txt" from the last case; with the printer chosen the name
    // has no say.
    EXPECT_EQ(pm_.place(), "Office");
    EXPECT_FALSE(pm_.placeIsFile());
    EXPECT_TRUE(boxes_.asked().empty());
}

}  // namespace
