// The program as plain instruction-list text: the plain and the exchange export, the import of
// a text file line by line through the compiler, and the printed listing in one or two columns.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/vqPrintManager.h"
#include "model/program/vqLineInfo.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"

namespace {

constexpr unsigned long kNotController = vqInfo::kNotController;
constexpr unsigned long kHeaderLine = vqInfo::kHeadLine;
// Counted without the line end; a carriage return before the newline is taken off before this
// limit is applied.
constexpr size_t kImportLineMax = 254;

constexpr long kCannotOpen = 5099, kDiskError = 6010, kExported = 2105, kOnline = 5044, kNotText = 5144,
               kImportGone = 5198, kImportErrors = 5100, kImportClean = 5101, kTooManyErrors = 5192,
               kProgramFull = 5002, kCancelled = 5409;

bool fileExists(const std::string& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

}  // namespace

vqStatus vqLineArray::exportProgram(vqString& fileName) { return exportProgram(fileName, 1, numLines); }

// The range is clipped to the program, so 0 to 9999 writes every line of a shorter one and an
// empty range leaves an empty file. An existing file is truncated on opening, before any line is
// written.
vqStatus vqLineArray::exportProgram(vqString& fileName, int first, int last)
{
    std::ofstream out(static_cast<const char*>(fileName), std::ios::out | std::ios::trunc);
    if (!out) return vqStatus(kCannotOpen);
    for (int i = std::max(first, 1); i <= last && i <= numLines; ++i) {
        vqString text;
        (*this)[i].text(text, 0, 1, 0);
        out << static_cast<const char*>(text) << '\n';
        // Flushed line by line so that a write error shows in the stream state at once and stops
        // the export there.
        out.flush();
        if (!out) return vqStatus(kDiskError);
    }
    // Closing can still fail on the last data, hence one more test before success is reported.
    out.close();
    if (!out) return vqStatus(kDiskError);
    return vqStatus(kExported, fileName);
}

// Writes one phrase per rung, taking the rung borders from the rung builder; without a builder
// only the PROGRAM frame comes out. The stream stays open for the caller, and its state, not the
// returned status, tells whether the writing worked.
vqStatus vqLineArray::exportMZ4mList(std::ofstream& stream)
{
    auto put = [&](const char* text) {
        stream << text << '\n';
        stream.flush();
    };
    auto putLine = [&](int i) {
        vqLine& line = (*this)[i];
        vqString text;
        // Comment lines keep their comment; instructions are written without theirs.
        line.text(text, 0, line.getInstruc() == vqCode::kCommentLine ? 1 : 0, 0);
        put(text);
    };
    put("PROGRAM");
    vqRungBuilder* builder = rungBuilder.get();
    for (int u = 0; builder && u < builder->numRungs(); ++u) {
        int h = builder->hLine(u);
        const int b = builder->bLine(u), e = builder->eLine(u);
        // Header lines before the label (or step) line are phrases of their own.
        while (h < b - 1 && !(infoOf(h) & kHeaderLine)) {
            put("(*PHRASE*)");
            putLine(h);
            put("(*END_PHRASE*)");
            ++h;
        }
        put("(*PHRASE*)");
        for (int i = h; i <= e; ++i) {
            const unsigned long code = static_cast<unsigned long>(uint32_t(Instruc(i)));
            // Blank and comment lines are dropped only from b on; those between h and b are the
            // rung's heading and stay.
            if (i >= b && (code == vqCode::kEmptyLine || code == vqCode::kCommentLine)) continue;
            putLine(i);
        }
        put("(*END_PHRASE*)");
    }
    put("END_PROGRAM");
    return vqStatus();
}

vqStatus vqLineArray::importProgram()
{
    vqString name("list.in");
    return importProgram(name, 0);
}

// Reads the file into memory, checks it, then appends each line through insert(), which compiles
// it. Lines with errors are logged rather than ending the import, and the log's count decides the
// status returned.
vqStatus vqLineArray::importProgram(vqString& fileName, int)
{
    if (connectedFlag) return vqStatus(kOnline);
    const std::string name = static_cast<const char*>(fileName);
    // Binary, so that carriage returns arrive on every platform and are stripped below in one way.
    std::ifstream in(name, std::ios::binary);
    if (!in) return vqStatus(kCannotOpen);

    // The whole file is read and checked before anything goes into the program: a file that
    // is not text imports nothing.
    std::vector<std::string> lines;
    {
        std::string line;
        bool started = false;
        char c;
        bool any = false;
        while (in.get(c)) {
            any = true;
            if (c == '\0') return vqStatus(kNotText);
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // Empty lines are skipped only until the first line with text; later ones are kept
                // as blank program lines. The lines "", "A", "", "B" give "A", "", "B".
                if (started || !line.empty()) {
                    lines.push_back(line);
                    started = true;
                }
                line.clear();
                continue;
            }
            line += c;
            // One byte more than the limit is let through, because the last one may be a carriage
            // return not yet stripped; the loop after the reading rejects a line that is really
            // 255 long. Stopping here also keeps a file without line ends from being read whole.
            if (line.size() > kImportLineMax + 1) return vqStatus(kNotText);
        }
        if (in.bad()) return vqStatus(kNotText);
        // The last line may lack its newline and would otherwise be lost.
        if (any && !line.empty()) {
            if (line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        for (const std::string& l : lines)
            if (l.size() > kImportLineMax) return vqStatus(kNotText);
    }
    in.close();
    if (lines.empty()) {
        LAlogClear();
        return vqStatus(kNotText);
    }

    // A lone, unmodified blank line only stands for an empty program, so it gives way to the
    // import; any other program is kept and the text goes after it.
    if (numLines == 1 && uint32_t(Instruc(1)) == vqCode::kEmptyLine && !modifiedFlag) deleteLine(1);
    const int first = numLines + 1;
    LAlogClear();
    // Takes back everything from the first imported line on; a program left empty gets its blank
    // line again, as it must not stay without lines.
    auto undoImport = [&] {
        if (numLines >= first) removeLines(first, numLines);
        if (numLines == 0) insertBlankLine(1);
    };
    for (const std::string& l : lines) {
        vqString text(l.c_str());
        vqStatus st = insert(text, numLines + 1);
        // A full program ends the import at once; the lines already inserted stay.
        if (st.code() == kProgramFull) return st;
        // The line was appended last, so numLines is its own number in the log.
        if (!st) LAlog(numLines, st, 1);
    }
    if (!fileExists(name)) {
        undoImport();
        LAlogClear();
        return vqStatus(kImportGone);
    }
    const int errors = loggedErrors();
    if (errors >= kMaxLoggedErrors) return vqStatus(kTooManyErrors);
    if (errors) return vqStatus(kImportErrors, errors);
    return vqStatus(kImportClean);
}

vqStatus vqLineArray::printList(vqPrintManager& printer, int from, int to, unsigned char symbolic,
                                unsigned char byControllerNumbers, unsigned char withNumbers, unsigned char twoColumns,
                                unsigned char compressed)
{
    auto abort = [&] {
        printer.SetAppliAbort();
        return vqStatus(kCancelled);
    };
    if (printer.userCancelled()) return abort();
    int a = from, b = to;
    if (byControllerNumbers) {
        a = from <= 0 ? 1 : kmbToLine(from - 1) + 1;
        b = kmbToLine(to) <= numLines ? kmbToLine(to) : numLines;
    }
    a = std::max(a, 1);
    b = std::min(b, numLines);
    vqLine::printColumns = printer.charPerLine(compressed);
    // Width of the prefix printed below: four characters of number or dashes and one space.
    vqLine::lineIndent = 5;

    if (!twoColumns) {
        for (int i = a; i <= b; ++i) {
            if (printer.userCancelled()) return abort();
            vqLine& line = (*this)[i];
            char prefix[16];
            if ((infoOf(i) & kNotController) || !withNumbers) std::snprintf(prefix, sizeof prefix, "----");
            else std::snprintf(prefix, sizeof prefix, "%4d", mapLine(i));
            vqString text;
            line.print(text, symbolic, 1, 0);
            printer.keepStart();
            printer.printf("%s %s", prefix, static_cast<const char*>(text));
            printer.newLine();
            printer.keepEnd();
        }
        return vqStatus();
    }

    // Two columns: the controller lines only, without comments.
    std::vector<int> shown;
    for (int i = a; i <= b; ++i)
        if (!(infoOf(i) & kNotController)) shown.push_back(i);
    // At least one row, since the page loop advances by 2 * rows and would never end with zero.
    const int rows =
        std::max(1, int(printer.pageSize()) - 2 - printer.TopMargin() - printer.BottomMargin() - printer.TopAdjust());
    auto entry = [&](int i) {
        vqString text;
        (*this)[i].print(text, symbolic, 1, 1);
        char number[16];
        std::snprintf(number, sizeof number, " %04d", mapLine(i));
        std::string e = std::string(number) + " " + static_cast<const char*>(text);
        // Pads the left entry so that the right column starts at position 40. The number and its
        // spaces take 6 characters, which leaves 34 for the text; a longer text is not cut but
        // pushes the right entry along.
        if (e.size() < 40) e.append(40 - e.size(), ' ');
        return e;
    };
    // Entries run down the left column, then down the right. With 50 rows, the first row pairs
    // entries 0 and 50, and the next page starts at entry 100.
    for (size_t page = 0; page < shown.size(); page += size_t(2 * rows)) {
        for (int r = 0; r < rows && page + size_t(r) < shown.size(); ++r) {
            if (printer.userCancelled()) return abort();
            std::string row = entry(shown[page + size_t(r)]);
            const size_t right = page + size_t(rows + r);
            // On the last page the right column may be shorter or missing; the left entry then
            // stands alone.
            if (right < shown.size()) row += entry(shown[right]);
            printer.printf("%s", row.c_str());
            printer.newLine();
        }
    }
    return vqStatus();
}

vqStatus vqLineArray::printLadder(vqPrintManager& printer, int from, int to, unsigned char symbolic,
                                  unsigned char showSymbols)
{
    if (printer.userCancelled()) {
        printer.SetAppliAbort();
        return vqStatus(kCancelled);
    }
    return rungBuilder->print(printer, from, to, symbolic, showSymbols);
}
