/*
 * Lays out text in lines and pages and sends it to a printer or a file. open() picks the target,
 * putstr() and putch() start a page when its first character arrives, and close() writes what is
 * held back, finishes the page and ends the job. linesOnPage_ drives the paging: -1 means no page
 * is open, and linesLeftOnPage() tells when bottomOfPage() is due. Between keepStart() and
 * keepEnd() characters collect in kept_ instead. The first output error sets failed_; counting
 * then goes on, but no more text is sent.
 */
#include "common/vqPrintManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqPrinter.h"

namespace {

constexpr int kPrintfMax = 511;
constexpr int kKeptMax = 31;
constexpr int kA4Length = 2970;
constexpr long kMsgPrinterNotReady = 2600;
constexpr long kMsgCannotCreate = 1008;
constexpr long kMsgCannotWrite = 1016;

int g_printerJobs = 0;  // printer jobs open in the process (one at a time)

// Length of s cut to at most max bytes of code page 936 without splitting a character.
size_t cutLength(const char* s, size_t max) { return vqCodePage::cutLength(s, strnlen(s, max + 1), max); }

// s padded with blanks and cut to exactly width bytes.
std::string padCut(const char* s, int width)
{
    std::string out;
    if (s) out.assign(s, cutLength(s, static_cast<size_t>(width)));
    // A null s becomes all blanks. A double-byte character that would cross the limit is left out
    // whole: three of them in a width of 5 give 4 bytes and one blank.
    out.resize(static_cast<size_t>(width), ' ');
    return out;
}

std::string messageText(long id) { return std::string(static_cast<const char*>(vqStatus(id).error(0))); }

}  // namespace

vqPrintManager::vqPrintManager() = default;

vqPrintManager::~vqPrintManager() { close(); }

// --- settings ------------------------------------------------------------------------

void vqPrintManager::TopTitle(int n, const char* text)
{
    if (n < 1) return;
    while (top_.length() < n) top_.push("", 0);
    top_.set(n, text);
}

void vqPrintManager::BottomTitle(int n, const char* text)
{
    if (n < 1) return;
    while (bottom_.length() < n) bottom_.push("", 0);
    bottom_.set(n, text);
}

// With the default settings a new page has 60 - 1 - 3 - 0 - 0 - 2 = 54. At 0 there is still room
// for one line, as putch() ends the page only below 0.
int vqPrintManager::linesLeftOnPage() const
{
    return linesPerPage_ - topAdjust_ - bottomMargin_ - topMargin_ - linesOnPage_ - 2;
}

int vqPrintManager::charPerLine(unsigned char compressed) const
{
    int n = compressed ? charsPerLineCompressed_ : charsPerLine_;
    return n - leftAdjust_ - rightMargin_ - leftMargin_;
}

unsigned char vqPrintManager::Compress(unsigned char on)
{
    unsigned char old = compressed_;
    compressed_ = on;
    return old;
}

unsigned char vqPrintManager::Bold(unsigned char on)
{
    unsigned char old = bold_;
    bold_ = on;
    return old;
}

unsigned char vqPrintManager::Italic(unsigned char on)
{
    unsigned char old = italic_;
    italic_ = on;
    return old;
}

void vqPrintManager::Before(const char* text)
{
    before_.assign(text ? text : "", text ? cutLength(text, kKeptMax) : 0);
}

void vqPrintManager::After(const char* text) { after_.assign(text ? text : "", text ? cutLength(text, kKeptMax) : 0); }

void vqPrintManager::LadderDrawing(int on)
{
    ladderDrawing_ = on;
    if (on) appliAbort_ = 0;
}

void vqPrintManager::buildString(const char* designer, const char* company, const char* date, const char* program,
                                 const char* version, const char* plc, char* line1, char* line2)
{
    std::string l1 = padCut(messageText(3753).c_str(), 12) + ": " + padCut(designer, 14) + " " +
                     padCut(messageText(3754).c_str(), 12) + ": " + padCut(company, 14) + " " +
                     padCut(messageText(3755).c_str(), 5) + ": " + padCut(date, 10);
    std::string l2 = padCut(messageText(3756).c_str(), 12) + ": " + padCut(program, 14) + " " +
                     padCut(messageText(3757).c_str(), 12) + ": " + padCut(version, 14) + " " +
                     padCut(messageText(3758).c_str(), 5) + ": " + padCut(plc, 12);
    if (line1) std::snprintf(line1, buildLine1Size, "%s", l1.c_str());
    if (line2) std::snprintf(line2, buildLine2Size, "%s", l2.c_str());
}

void vqPrintManager::addPgNum(int messageId)
{
    std::string s = padCut(messageText(3759).c_str(), 10) + ": " + messageText(messageId);
    if (s.size() < 56) s.resize(56, ' ');
    s += messageText(3760) + ": &p";
    // bottomOfPage() writes no line end after title 1, so in a file the title brings its own. The
    // output and file name must be set before this call.
    if (printsToFile()) s += '\n';
    BottomTitle(1, s.c_str());
}

// --- the job -------------------------------------------------------------------------

int vqPrintManager::open()
{
    keeping_ = bold_ = compressed_ = italic_ = 0;
    startOfLine_ = keptPending_ = 1;
    linesOnPage_ = -1;
    pageCount_ = 0;
    kept_ = vqPrnQueue();
    // A job still open is ended before failed_ is reset, since closeFile() and closePrinter() act
    // on it. Its kept lines and bottom titles are dropped; call close() first to have them
    // written.
    if (file_) closeFile();
    if (jobOpen_) closePrinter();
    failed_ = false;
    error_.flush();
    place_.clear();
    placeIsFile_ = false;
    if (printsToFile()) {
        if (!openFile()) return 0;
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(fileName_, ec);
        place_ = ec ? fileName_ : whole.lexically_normal().string();
        placeIsFile_ = true;
        return 1;
    }
    if (!openPrinter()) return 0;
    place_ = printer_->outputFile();
    placeIsFile_ = !place_.empty();
    if (!placeIsFile_) place_ = printer_->printerName();
    return 1;
}

bool vqPrintManager::printsToFile() const
{
    if (output_ != 1) return false;
    std::string name = fileName_;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    // Just one colon is removed, after the trailing blanks: " prn: " is the printer, while "PRN :"
    // keeps its inner blank, has four characters and counts as a file.
    if (!name.empty() && name.back() == ':') name.pop_back();
    std::size_t first = name.find_first_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first);
    if (name.size() != 3) return true;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name != "PRN";
}

bool vqPrintManager::openFile()
{
    if (fileName_.empty()) {
        error_.log(kMsgCannotCreate);
        return false;
    }
    struct stat st;
    bool exists = ::stat(fileName_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe is written in place.
        file_ = std::fopen(fileName_.c_str(), "w");
        filePath_ = fileName_;
    } else {
        // Written aside and renamed at the end, so a failed job leaves the old file.
        if (aside_.open(fileName_)) file_ = aside_.stream();
        if (!file_) aside_.abandon();
        filePath_ = aside_.tempPath();
    }
    if (!file_) {
        error_.log(kMsgCannotCreate);
        return false;
    }
    return true;
}

// Equal paths mean the target was opened in place, as a job written aside has its temporary path
// here; so the file name must not change while a job is open. Buffered data may fail to be written
// only now, so a failed close counts as a write error.
void vqPrintManager::closeFile()
{
    if (filePath_ == fileName_) {
        // A device written in place.
        if (std::fclose(file_) != 0 && !failed_) fileFailed();
    } else if (failed_) {
        aside_.abandon();  // closes the stream; the old file stays
    } else if (!aside_.commit()) {
        fileFailed();
    }
    file_ = nullptr;
    filePath_.clear();
}

bool vqPrintManager::openPrinter()
{
    printer_ = vqPrinter::installed();
    vqPaperSettings paper;
    if (!printer_ || !printer_->defaultSettings(paper) || !printer_->createContext(paper)) {
        error_.log(kMsgPrinterNotReady, port_);
        printer_ = nullptr;
        return false;
    }
    int dpi = printer_->pixelsPerInchY();
    // 3/28 inch in device units: 600 dpi gives -64 and 300 dpi gives -32.
    int height = -static_cast<int>(std::lround(3.0 * dpi / 28.0));
    if (!printer_->createFont("Courier New", height, 400, true)) {
        printer_->releaseContext();
        error_.log(kMsgPrinterNotReady, port_);
        printer_ = nullptr;
        return false;
    }
    jobOpen_ = 1;
    appliAbort_ = 0;
    ++g_printerJobs;
    printer_->enableMainWindow(false);
    printer_->showProgress();
    vqPrinter::clearUserAbort();
    int h = 0, w = 0;
    bool started = printer_->startDoc("MZ462Print");
    if (started) printer_->textMetrics(h, w);
    // A height of 0 is refused because the line count below divides by it.
    if (!started || h <= 0) {
        printer_->enableMainWindow(true);
        printer_->hideProgress();
        printer_->releaseContext();
        --g_printerJobs;
        jobOpen_ = 0;
        printer_ = nullptr;
        error_.log(kMsgPrinterNotReady, port_);
        return false;
    }
    charHeight_ = h;
    charWidth_ = w;
    col_ = row_ = 0;
    long lines = printer_->verticalResolution() / h;
    // Only paper of A4 length uses the measured count. In landscape it is scaled by width over
    // length: 100 lines become 100 * 2100 / 2970 = 70.
    if (paper.length != kA4Length) lines = paper.landscape ? 40 : 60;
    else if (paper.landscape) lines = lines * paper.width / kA4Length;
    // Kept in one byte: a count that does not fit is held at the largest, not wrapped.
    linesPerPage_ = static_cast<unsigned char>(lines < 1 ? 1 : (lines > 255 ? 255 : lines));
    return true;
}

void vqPrintManager::closePrinter()
{
    printer_->enableMainWindow(true);
    printer_->hideProgress();
    // After a failure endDoc() is not tried, but the context is still released and the job count
    // lowered.
    if (!failed_ && !printer_->endDoc()) printerFailed();
    printer_->releaseContext();
    jobOpen_ = 0;
    --g_printerJobs;
    printer_ = nullptr;
}

void vqPrintManager::close()
{
    if (!active()) return;
    // The kept block goes first, as it can fill or start a page. A page with a finished line then
    // gets its bottom titles, and one without is just ended.
    if (keeping_) keepEnd();
    if (linesOnPage_ > 0) bottomOfPage();
    else if (jobOpen_ && linesOnPage_ == 0 && printing() && !printer_->endPage())
        printerFailed();  // a started page is ended, so what it holds is not lost
    if (jobOpen_) closePrinter();
    if (file_) closeFile();
}

void vqPrintManager::SetAppliAbort()
{
    appliAbort_ = 1;
    close();
}

void vqPrintManager::flush()
{
    if (file_ && !failed_ && std::fflush(file_) != 0) fileFailed();
}

void vqPrintManager::printerFailed()
{
    if (failed_) return;
    // Set before the message is shown, so output tried meanwhile is dropped and cannot report a
    // second error.
    failed_ = true;
    error_.log(kMsgPrinterNotReady, port_);
    error_.show(vqStatus::last);
}

void vqPrintManager::fileFailed()
{
    if (failed_) return;
    failed_ = true;
    error_.log(kMsgCannotWrite);
    error_.show(vqStatus::last);
}

// --- output --------------------------------------------------------------------------

void vqPrintManager::putRaw(const char* s, int n)
{
    if (n <= 0) return;
    if (file_) {
        if (!failed_ && std::fwrite(s, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) fileFailed();
        return;
    }
    // Columns are counted in bytes, so a double-byte character takes two. The column moves on even
    // when nothing is drawn after a failure.
    if (printing() && !printer_->textOut(col_ * charWidth_, row_ * charHeight_, s, n)) printerFailed();
    col_ += n;
}

// A file needs real blanks, while on the printer moving the column is enough. A negative count
// does nothing, which titleLine() relies on when its parts do not fit.
void vqPrintManager::blanks(int n)
{
    if (n <= 0) return;
    if (file_) putRaw(std::string(static_cast<size_t>(n), ' ').c_str(), n);
    else col_ += n;
}

void vqPrintManager::rawNewLine()
{
    ++linesOnPage_;
    if (file_) {
        putRaw("\n", 1);
    } else {
        col_ = 0;
        ++row_;
    }
    startOfLine_ = 1;
}

void vqPrintManager::linePrefix()
{
    blanks(leftAdjust_);
    blanks(leftMargin_);
    startOfLine_ = 0;
}

void vqPrintManager::topOfPage()
{
    if (pageCount_ > 0) col_ = row_ = 0;
    if (jobOpen_) {
        if (printing() && !printer_->startPage()) printerFailed();
        if (printer_) printer_->setProgressPage(pageCount_ + 1);
    }
    ++pageCount_;
    // Set before the top titles are printed, so that "&p" in them gives this page's number.
    symbols_.set('p', std::to_string(pageCount_).c_str());
    linesOnPage_ = 0;
    for (int i = 0; i < topAdjust_; ++i) rawNewLine();
    for (int n = 1; n <= topMargin_; ++n) {
        blanks(leftAdjust_);
        titleLine(top_.at(n));
        rawNewLine();
    }
    pgNb_ = pageCount_;
    // rawNewLine() counted the top lines, but linesLeftOnPage() subtracts them as margins already,
    // so the count restarts.
    linesOnPage_ = 0;
    startOfLine_ = 1;
    col_ = 0;
}

void vqPrintManager::bottomOfPage()
{
    while (linesLeftOnPage() > 0) rawNewLine();
    // The loop above pads until no lines are left: a default page broken after 10 lines gets 44
    // line ends. Titles run from the highest number down, so title 1 is the last line.
    for (int n = bottomMargin_; n >= 1; --n) {
        blanks(leftAdjust_);
        titleLine(bottom_.at(n));
        if (n > 1) rawNewLine();
    }
    pgNb_ = pageCount_;
    linesOnPage_ = -1;
    startOfLine_ = 1;
    if (jobOpen_) {
        if (printing() && !printer_->endPage()) printerFailed();
        // Keeps the windows painted and the Cancel button alive.
        if (printer_) printer_->pumpMessages();
    }
}

// Sorts the characters into three parts, then places them: "&lJob&rPage &p" on page 3 gives "Job"
// on the left and "Page 3" on the right. An "&" at the very end is plain text, and l, c and r are
// taken before any symbol is looked up.
void vqPrintManager::titleLine(const vqString& title)
{
    std::string part[3];
    int cur = 0;
    const char* t = title;
    for (size_t i = 0; t[i]; ++i) {
        char c = t[i];
        if (c != '&' || !t[i + 1]) {
            part[cur] += c;
            continue;
        }
        char tag = t[++i];
        if (tag == 'l' || tag == 'c' || tag == 'r') {
            cur = tag == 'l' ? 0 : (tag == 'c' ? 1 : 2);
            continue;
        }
        vqString sym = symbols_.at(tag);
        if (sym.length() == 0) {
            part[cur] += '&';
            part[cur] += tag;
            continue;
        }
        part[cur] += static_cast<const char*>(sym);
        if (tag == 'p') pgNb_ = std::atoi(sym);
    }
    int L = static_cast<int>(part[0].size()), C = static_cast<int>(part[1].size()),
        R = static_cast<int>(part[2].size());
    int W = charPerLine(0);
    putRaw(part[0].data(), L);
    // The right part ends 2 columns before the line does. With W 74 and parts of 10, 6 and 8
    // bytes, P is 37 - 3 - 10 = 24, and 74 - 2 - 10 - 24 - 6 - 8 = 24 blanks follow the centre,
    // ending at column 72.
    int P = W / 2 - C / 2 - L;
    blanks(P);
    putRaw(part[1].data(), C);
    if (R > 0) {
        blanks(W - 2 - L - P - C - R);
        putRaw(part[2].data(), R);
    }
}

// A newline only notes that the next character opens a new entry, so a block's final newline adds
// none to the number keepEnd() compares with the lines left. A form feed is dropped, as it would
// split the block.
void vqPrintManager::keptPutch(int c)
{
    if (c == '\n') {
        kept_.addToStr('\n', 0);
        keptPending_ = 1;
        return;
    }
    if (c == '\f') return;
    if (keptPending_) {
        kept_.push("", 0);
        keptPending_ = 0;
    }
    kept_.addToStr(c, 0);
}

void vqPrintManager::putch(int c)
{
    if (!active()) return;
    if (keeping_) {
        keptPutch(c);
        return;
    }
    // This precedes the tests below, so a form feed with no page open outputs a page with just its
    // titles.
    if (linesOnPage_ < 0) topOfPage();
    if (c == '\n') {
        rawNewLine();
        // On a default page the 55th line end brings the count to -1 and finishes the page.
        if (linesLeftOnPage() < 0) bottomOfPage();
    } else if (c == '\f') {
        bottomOfPage();
    } else {
        if (startOfLine_) linePrefix();
        char ch = static_cast<char>(c);
        putRaw(&ch, 1);
    }
}

void vqPrintManager::putstr(const char* text)
{
    if (!text || !active()) return;
    if (keeping_ || file_) {
        for (const char* p = text; *p; ++p) putch(static_cast<unsigned char>(*p));
        return;
    }
    // On the printer, runs of single-byte text and runs of double-byte text are drawn at once.
    const char* p = text;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n' || c == '\f') {
            putch(c);
            ++p;
            continue;
        }
        const char* start = p;
        // Sent through putch(), the text would be drawn byte by byte, tearing double-byte
        // characters. A run is not wrapped, however long it is.
        bool high = c >= 128;
        while (*p) {
            unsigned char d = static_cast<unsigned char>(*p);
            if (d == '\n' || d == '\f' || (d >= 128) != high) break;
            ++p;
        }
        if (linesOnPage_ < 0) topOfPage();
        if (startOfLine_) linePrefix();
        putRaw(start, static_cast<int>(p - start));
    }
}

void vqPrintManager::printf(const char* format, ...)
{
    if (!format) return;
    char buf[kPrintfMax + 1];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    putstr(buf);
}

void vqPrintManager::keepStart()
{
    keeping_ = 1;
    keptPending_ = 1;
}

void vqPrintManager::keepEnd()
{
    // Cleared first, because putstr() would otherwise put each pulled line back into kept_ and the
    // loop below would not end.
    keeping_ = 0;
    if (!active()) {
        kept_ = vqPrnQueue();
        return;
    }
    // After 50 lines a default page has 4 left, so a block of 6 moves to a new page. A block
    // longer than a page is still split by putch().
    if (linesOnPage_ >= 0 && linesLeftOnPage() < kept_.length()) bottomOfPage();
    while (kept_.length() > 0) putstr(kept_.pull());
}

bool vqPrintManager::userCancelled() const { return !printsToFile() && GetUserAbort(); }

unsigned char GetUserAbort()
{
    // Lets the progress dialog handle its Cancel button while a listing runs.
    if (g_printerJobs > 0 && vqPrinter::installed()) vqPrinter::installed()->pumpMessages();
    // The flag outlasts the job until openPrinter() clears it. The output methods do not test it,
    // so the code printing a listing has to ask and stop.
    return vqPrinter::userAborted() ? 1 : 0;
}
