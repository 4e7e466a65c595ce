// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"

#include "workbench/printing/CPrintJob.h"

#include <memory>
#include <sys/stat.h>
#include <vector>

#include "common/vqCodePage.h"
#include "common/vqPrintManager.h"
#include "common/vqUserProfile.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/Controls.h"
#include "workbench/printing/CConfigPrinter.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CPrintOptions.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/xref/CXrefTable.h"
#include "workbench/xref/XrefModule.h"

namespace printing {

namespace {

constexpr long kOverwrite = 1774;
constexpr long kNotReady = 2600;
constexpr long kNoXrefMemory = 2502;
constexpr long kCancelled = 5409;
constexpr long kPrinting = 7014;
constexpr long kPrintedToPrinter = 7033, kPrintedToFile = 7034;
// Ids of the part titles: addPgNum() takes the id itself, while the contents page turns it into
// words through text().
enum : long {
    kCoverTitle = 3769,
    kCommentsTitle = 3763,
    kConfigTitle = 3764,
    kSymbolsTitle = 3765,
    kXrefTitle = 3766,
    kListTitle = 3767,
    kLadderTitle = 3768,
    kContentsTitle = 3770,
};
constexpr long kDateHead = 3755, kAuthorHead = 3761, kVersionHead = 3762;
constexpr size_t kContentsWidth = 70;

// Gets a message's wording by logging its id in a scratch status and reading the last entry back.
// Nothing is shown to the user.
std::string text(long id)
{
    vqStatus s;
    s.log(id);
    return s.error(vqStatus::last).charText();
}

// Padded with blanks to width; a longer text is cut, never inside a double-byte character.
std::string column(const std::string& s, size_t width)
{
    std::string out = s.substr(0, vqCodePage::cutLength(s.data(), s.size(), width));
    out.resize(width, ' ');
    return out;
}

// Unlike column(), this never cuts: a text longer than width is returned whole and pushes what
// follows it to the right.
std::string padded(const std::string& s, size_t width)
{
    std::string out = s;
    if (out.size() < width) out.resize(width, ' ');
    return out;
}

std::string profileString(vqUserProfile& p, const char* key, unsigned size)
{
    // One zeroed byte more than getString() is told about, so the result ends in a null even when
    // all size characters are filled.
    std::vector<char> buffer(size + 1, '\0');
    p.getString(key, "", buffer.data(), size);
    return buffer.data();
}

std::string profileText(vqUserProfile& p, const char* key)
{
    // getText() is given no buffer size, so the room has to come from textRoom() for the same key.
    std::vector<char> buffer(vqUserProfile::textRoom(key) + 1, '\0');
    p.getText(key, buffer.data());
    return buffer.data();
}

// A value's lines, split at CR (the LF after it skipped) or at a LF alone: the lines of a
// text written by hand come without the CR that every stored line carries.
std::vector<std::string> linesOf(std::string value)
{
    // Closes the last line, so the loop below stores it like the others. An empty value becomes a
    // lone CR LF and gives one empty line, not none.
    endLineCrLf(value);
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else {
            line += value[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void setTitles(vqPrintManager& printer, const std::string& profile)
{
    vqUserProfile p("Header.Footer", profile.c_str(), "");
    for (int n = 1; n <= 3; ++n) {
        const std::string top = "@TopTitle" + std::to_string(n), bottom = "@BottomTitle" + std::to_string(n);
        printer.TopTitle(n, profileString(p, top.c_str(), 131).c_str());
        printer.BottomTitle(7 - n, profileString(p, bottom.c_str(), 131).c_str());
    }
    const std::string designer = profileString(p, "@Designer", 31), company = profileString(p, "@Company", 31),
                      date = profileString(p, "@Date", 31), program = profileString(p, "@Program", 31),
                      revision = profileString(p, "@Revision", 31), plc = profileString(p, "@PLC", 31);
    char line1[vqPrintManager::buildLine1Size] = {}, line2[vqPrintManager::buildLine2Size] = {};
    printer.buildString(designer.c_str(), company.c_str(), date.c_str(), program.c_str(), revision.c_str(), plc.c_str(),
                        line1, line2);
    printer.BottomTitle(3, line1);
    printer.BottomTitle(2, line2);
}

// An empty path counts as absent. Only the success of stat() is tested, so a directory of that
// name counts as existing.
bool fileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Prints from the frame's table when there is one; otherwise a table is made here, lent to the
// frame for the length of the job and destroyed on return.
vqStatus printCrossReferences(CMainFrame& frame, vqApplication& app)
{
    CSessionManager& s = *frame.session;
    CXrefOptions& options = xref::optionsOf(frame);
    const bool whole = s.printOptions().xrefPart == 0;
    // The options are held by reference, so widening them to every element and the whole program
    // is not confined to a local copy.
    if (whole) {
        options.allElements = 1;
        options.wholeProgram = 1;
        for (unsigned char& e : options.elements) e = 1;
        options.start = 0;
        options.end = 8999;
    }
    std::unique_ptr<CXrefTable> made;
    CXrefTable* table = frame.crossRefTable;
    if (!table) {
        CSessionManager* session = &s;
        auto progress = [session](const char* t) {
            if (session->statusBar) session->statusBar->SetPaneText(0, t);
        };
        made = std::make_unique<CXrefTable>(app.GetLA(), app.GetObjList(), s.tableList(), progress);
        table = made.get();
        frame.crossRefTable = table;  // the frame's while the job prints
    }
    vqStatus st;
    if (!table->isOpen()) {
        st.log(kNoXrefMemory);
    } else {
        // A table made here is still empty and must be generated. One the frame already had is
        // reused unless it is out of date, or the whole program is wanted and it covers only a
        // part.
        if (made || !table->isUpToDate(0) || (whole && !table->isComplete())) {
            bool done = false;
            st = table->generate(options, done);
        }
        // A status tests true on success, so a failed generate() skips the printing and its status
        // is what the caller gets.
        if (st) st = table->print(s.printManager(), options);
    }
    // Must come before the return: made destroys its table there, and the frame would be left with
    // a dangling pointer. A table the frame owned beforehand stays in place.
    if (made) frame.crossRefTable = nullptr;
    return st;
}

}  // namespace

void endLineCrLf(std::string& text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Reached for an empty text too, which becomes CR LF alone.
    text += "\r\n";
}

void printCoverPage(vqPrintManager& printer, const std::string& profile)
{
    vqUserProfile p("Cover", profile.c_str(), "");
    // The dialog takes a longer title: it is cut to the cover's 20 characters, not dropped.
    std::string title = profileString(p, "@Title", 131);
    title.resize(vqCodePage::cutLength(title.data(), title.size(), 20));
    printer.putstr((std::string(30, ' ') + title + "\n\n").c_str());
    // The leading blank stands over the first bar of the table. With headings that fit, the last
    // three start at columns 13, 30 and 39, one past the left edge of their cells at 12, 29 and
    // 38.
    const std::string head = " " + padded(text(kDateHead), 12) + padded(text(kAuthorHead), 17) +
                             padded(text(kVersionHead), 9) + padded(text(kCommentsTitle), 34) + "\n";
    printer.putstr(head.c_str());
    // The dash runs repeat the cell widths 10, 16, 8 and 33 used for the rows below; change both
    // together or the bars no longer line up.
    const std::string rule = "+" + std::string(10, '-') + "+" + std::string(16, '-') + "+" + std::string(8, '-') + "+" +
                             std::string(33, '-') + "+\n";
    printer.putstr(rule.c_str());

    const char* keys[4] = {"@Date", "@Author", "@Version", "@CoverComments"};
    const size_t widths[4] = {10, 16, 8, 33};
    std::vector<std::string> values[4];
    size_t rows = 0;
    for (int i = 0; i < 4; ++i) {
        // Each value gives at least one line, so the table has at least one row even when the
        // profile holds nothing.
        values[i] = linesOf(profileText(p, keys[i]));
        rows = std::max(rows, values[i].size());
    }
    for (size_t r = 0; r < rows; ++r) {
        std::string row = "|";
        // The tallest column sets the number of rows; the shorter ones are filled with blank
        // cells.
        for (int i = 0; i < 4; ++i) row += column(r < values[i].size() ? values[i][r] : std::string(), widths[i]) + "|";
        printer.putstr((row + "\n").c_str());
    }
    printer.putstr(rule.c_str());
}

void printComments(vqPrintManager& printer, const std::string& profile)
{
    vqUserProfile p("Comments", profile.c_str(), "");
    std::string comments = profileText(p, "@Comments");
    // Leaves exactly one line end after the last line, before the loop drops the CRs: "a\r\nb" is
    // printed as "a\nb\n".
    endLineCrLf(comments);
    std::string out;
    for (char c : comments)
        if (c != '\r') out += c;
    printer.putstr(out.c_str());
}

// Runs the job in a fixed order: overwrite question, open, titles, cover and comments, the chosen
// parts, then the contents page. Page numbers are gathered on the way, which is why the contents
// can only come last. Having no application open counts as a success with nothing printed.
vqStatus printApplication(CMainFrame& frame)
{
    CSessionManager& s = *frame.session;
    vqApplication* app = s.currentApplication();
    if (!app) return vqStatus();
    vqPrintManager& printer = s.printManager();
    const CPrintOptions& o = s.printOptions();
    const std::string profile = s.printProfilePath();

    // Asked before open(), so a refusal leaves the job unstarted and hands back the 1774 status
    // itself.
    if (printer.printsToFile() && fileExists(printer.FileName().charText())) {
        vqStatus ask(kOverwrite);
        if (!ask.question(0, 0, 0)) return ask;
    }
    if (!printer.open()) {
        vqStatus st(kNotReady, printer.FileName());
        st.show(vqStatus::last);
        s.clearMessage();
        printer.close();
        // Said to the user; the caller learns it too rather than a success.
        return st;
    }
    printer.setPgNb(1);
    // Counts the choices that are on, the cover and the summary included. A list with a contents
    // page makes 2, so shift is 1.
    const int chosen = (o.configSections.section[0] == 1) + (o.symbols == 1) + (o.xref == 1) + (o.list == 1) +
                       (o.ladder == 1) + (o.coverPage == 1) + (o.summary == 1);
    const int shift = chosen != 1 ? 1 : 0;
    bool firstPart = true;
    s.showMessage(kPrinting);
    setTitles(printer, profile);

    struct Entry {
        long title;
        int page;
    };
    std::vector<Entry> contents;
    if (o.coverPage == 1) {
        printer.addPgNum(kCoverTitle);
        printCoverPage(printer, profile);
        printer.newPage();
        // The page is noted after newPage() here, whereas the parts further down note theirs
        // before they print.
        contents.push_back({kCoverTitle, printer.pgNb()});
        printer.addPgNum(kCommentsTitle);
        printComments(printer, profile);
        printer.newPage();
        contents.push_back({kCommentsTitle, printer.pgNb()});
        firstPart = false;
    }
    // The cover functions return no status, so a Cancel made while they print is picked up here.
    // The later parts report it through their own status.
    if (printer.userCancelled()) {
        printer.SetAppliAbort();
        vqStatus st(kCancelled);
        s.showStatus(st);
        return st;
    }

    vqLineArray* la = app->GetLA();
    vqPLCObjectList* objects = app->GetObjList();
    vqSymPrintData symbols;
    symbols.unused = o.symbols;
    symbols.order = o.symbolOrder;
    // Only range choice 2 uses the bounds the user entered; any other value prints 0 to 9999.
    const int listFrom = o.listRange == 2 ? o.listFrom : 0, listTo = o.listRange == 2 ? o.listTo : 9999;
    const int ladderFrom = o.ladderRange == 2 ? o.ladderFrom : 0, ladderTo = o.ladderRange == 2 ? o.ladderTo : 9999;
    struct Part {
        bool on;
        long title;
        std::function<vqStatus()> print;
    };
    // The table's order is the printing order. The functions capture locals by reference, so they
    // may be called only while this function runs.
    const Part parts[] = {
        {o.configSections.section[0] == 1, kConfigTitle,
         [&] { return CConfigPrinter(&printer, objects).print(o.configSections); }},
        {o.symbols == 1, kSymbolsTitle, [&] { return objects->print(printer, symbols); }},
        {o.xref == 1, kXrefTitle, [&] { return printCrossReferences(frame, *app); }},
        {o.list == 1, kListTitle,
         [&] {
             return la->printList(printer, listFrom, listTo, o.listOneColumnSymbols, 1, 1, o.listTwoColumnsAddresses,
                                  0);
         }},
        {o.ladder == 1, kLadderTitle,
         [&] {
             // The status is kept aside so that LadderDrawing(0) is called whether or not the
             // ladder printed.
             vqStatus st = la->printLadder(printer, ladderFrom, ladderTo, o.ladderOneLineSymbols, o.ladderFourLines);
             printer.LadderDrawing(0);
             return st;
         }},
    };
    for (const Part& part : parts) {
        if (!part.on) continue;
        printer.addPgNum(part.title);
        // The first part is listed at the current page, later ones at shift pages more: with
        // pgNb() at 4, a second part is listed at 5. A printed cover already counts as the first
        // part.
        contents.push_back({part.title, printer.pgNb() + (firstPart ? 0 : shift)});
        firstPart = false;
        vqStatus st = part.print();
        // The first failure ends the job: the remaining parts and the contents page are not
        // printed. A Cancel goes to the status bar, any other failure is shown as a message.
        if (!st) {
            if (st.code() == kCancelled) s.showStatus(st);
            else st.show(vqStatus::last);
            printer.close();
            return st;
        }
        printer.newPage();
    }

    if (o.summary == 1) {
        const std::string line = std::string(29, ' ') + text(kContentsTitle) + "\n\n";
        printer.addPgNum(kContentsTitle);
        printer.putstr(line.c_str());
        for (const Entry& e : contents) {
            std::string entry = text(e.title);
            // Dots lead up to the page number: a title of 12 characters gets 58 of them. A title
            // of 70 or more is kept whole, without dots.
            if (entry.size() < kContentsWidth) entry.resize(kContentsWidth, '.');
            entry += std::to_string(e.page) + "\n\n";
            printer.putstr(entry.c_str());
        }
    }
    printer.close();
    // An output error was shown by the print manager; the job did not print.
    if (printer.outputError().code()) {
        s.clearMessage();
        return printer.outputError();
    }
    // Said where it went: a printer, the PDF that stands for it, or the file.
    s.showStatus(vqStatus(printer.placeIsFile() ? kPrintedToFile : kPrintedToPrinter, printer.place().c_str()));
    return vqStatus();
}

}  // namespace printing
