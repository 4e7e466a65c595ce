// The ladder print: each user rung that can be drawn as a boxed header and its grid rows as
// character drawings (six lines a row with symbols, three without), long instruction texts as
// footnotes below the rung, and the other rungs as their instruction-list lines under a title.
// Bytes of 128 or more are remapped to the printer's code page 850, whose box-drawing
// characters the drawings of the program's own fonts were made with.
#include <algorithm>
#include <array>
#include <string>

#include "common/vqPrintManager.h"
#include "common/vqUserProfile.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"

namespace {

constexpr long kCancelled = 5409, kRungTitle = 5341, kDrawFailed = 5126;
// Footnotes one rung can have. The print stops at the first empty entry, so the array has to be
// filled without gaps.
constexpr int kFootnotes = 35;
// Characters in a header line, both borders included. A comment is padded to 120, gets a closing
// bar and is printed behind a bar and a blank: 123 together.
constexpr size_t kWidth = 123;

using Remap = std::array<unsigned char, 256>;

// Latin-1 0xA0..0xFF in code page 850.
constexpr unsigned char kLatin[96] = {
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

// The program's own box-drawing bytes 0x80..0x9F; 0x00 ends the line.
constexpr unsigned char kBoxes[32] = {
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xD9, 0xDA, 0x00, 0x00,
    0xDF, 0xDC, 0xDB, 0xBA, 0xB9, 0xBB, 0xC8, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xBC, 0xC9, 0xFE, 0x00,
};

// Starts with each byte mapped to itself, then overwrites the upper half: 32 entries from 0x80 and
// 96 from 0xA0 make up its 128.
Remap headerTable()
{
    Remap t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = static_cast<unsigned char>(i);
    for (int i = 0; i < 32; ++i) t[size_t(0x80 + i)] = kBoxes[i];
    for (int i = 0; i < 96; ++i) t[size_t(0xA0 + i)] = kLatin[i];
    return t;
}

// In the drawing the letters that code page 850 keeps below 0xA0 would read as box parts.
Remap rungTable()
{
    Remap t = headerTable();
    t[0x89] = 0xB3;
    // Each listed byte prints as one blank, which keeps the characters after it in their columns.
    for (unsigned char b : {0xA3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC9, 0xD6, 0xD7, 0xD8, 0xDC, 0xE0, 0xE2, 0xE4, 0xE5, 0xE7,
                            0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xEE, 0xEF, 0xF2, 0xF4, 0xF6, 0xF8, 0xF9, 0xFB, 0xFC, 0xFF})
        t[b] = 0x20;
    return t;
}

// Bytes below 0x80 stay as they are, the others go through the table. A result of 0 ends the text,
// so whatever follows 0x8E, 0x8F or 0x9F is dropped.
std::string remap(const std::string& text, const Remap& table)
{
    std::string out;
    // Has to be unsigned: a signed char is negative from 0x80 up and would miss the test below.
    for (unsigned char c : text) {
        const unsigned char m = c >= 0x80 ? table[c] : c;
        if (m == 0) break;
        out += char(m);
    }
    return out;
}

// Marks the job as aborted and supplies the status to return, so the cancel tests end alike.
vqStatus abortJob(vqPrintManager& printer)
{
    printer.SetAppliAbort();
    return vqStatus(kCancelled);
}

std::string rungTitle(int u)
{
    return std::string("<<<  ") + static_cast<const char*>(vqStatus(kRungTitle, u).error(0)) + "  >>>";
}

// A rung without a head gives an empty text, which printHeader tests before it adds a gap.
std::string headText(const vqLadderGrid& grid, bool boxed)
{
    const std::string n = std::to_string(grid.headNumber);
    switch (grid.headKind) {
    case vqLabelHead: return "%L" + n + ":" + (boxed ? "     " : "");
    case vqSubroutineHead: return "SR" + n + ":" + (boxed ? "     " : "");
    case vqInitialStepHead: return "=*=" + n;
    case vqStepHead: return "-*-" + n;
    case vqPostHead: return "=*= POST";
    default: return "";
    }
}

// Longer text is left as it is, not cut.
void padTo(std::string& text, size_t n)
{
    if (text.size() < n) text.append(n - text.size(), ' ');
}

}  // namespace

// One grid serves the whole range: printRung fills it anew for each drawn rung, and done frees it
// on every way out. The first rung with a failed status ends the print.
vqStatus vqRungBuilder::print(vqPrintManager& printer, int from, int to, unsigned char symbolic,
                              unsigned char showSymbols)
{
    delete printGrid;
    printGrid = new vqLadderGrid;
    auto done = [&](vqStatus status) {
        delete printGrid;
        printGrid = nullptr;
        return status;
    };
    // Cuts the range to the existing rungs; if nothing is left, the loop does not run and the
    // print succeeds.
    from = std::max(from, first);
    to = std::min(to, last);
    for (int u = from; u <= to; ++u) {
        if (printer.userCancelled()) return done(abortJob(printer));
        if (reversible(u) == 1 && showAsList(u) == 0) {
            // The print manager's own mark for a ladder rung: the job stays the job it was.
            printer.LadderDrawing(1);
            vqStatus status = printRung(printer, u, symbolic, 0, *printGrid, showSymbols);
            if (!status) return done(status);
        } else {
            printer.Compress(1);
            printer.printf("%s\n\n", rungTitle(u).c_str());
            lineArray->printList(printer, hLine(u), eLine(u), symbolic, 0, 0, 0, 1);
            printer.Compress(0);
        }
    }
    return done(vqStatus());
}

// Draws one rung from printGrid. With useGrid the caller's grid is copied and drawn as given;
// otherwise the rung is built from the program, into print's grid if there is one, else into a
// temporary one.
vqStatus vqRungBuilder::printRung(vqPrintManager& printer, int u, unsigned char symbolic, unsigned char useGrid,
                                  vqLadderGrid& grid, unsigned char showSymbols)
{
    if (printer.userCancelled()) return abortJob(printer);
    vqLadderGrid* const callers = printGrid;
    vqLadderGrid* own = nullptr;
    if (useGrid || !printGrid) {
        own = useGrid ? new vqLadderGrid(grid) : new vqLadderGrid;
        printGrid = own;
    }
    // Frees the temporary grid and puts back the pointer found on entry. Returns from here on must
    // go through it, or printGrid would be left pointing at the temporary grid.
    auto done = [&](vqStatus status) {
        if (own) {
            delete own;
            printGrid = callers;
        }
        return status;
    };
    if (!useGrid) {
        printGrid->clear();
        vqStatus status = buildGrid(*printGrid, u);
        // The rung falls back to its list lines, yet the failed status is still returned, which
        // also ends a print of several rungs.
        if (!status) {
            printer.printf("%s\n\n", rungTitle(printGrid->userRung).c_str());
            lineArray->printList(printer, hLine(u), eLine(u), symbolic, 0, 0, 0, 0);
            return done(status);
        }
    }

    printer.Compress(1);
    printer.keepStart();
    printHeader(printer);

    // One past the last row with a nonempty cell: empty rows in between are drawn, trailing ones
    // are not, and an empty grid gives just the header.
    int rows = 0;
    for (int y = 0; y < vqLadderGrid::kRows; ++y)
        for (int x = 0; x < vqLadderGrid::kColumns; ++x)
            if (printGrid->cell(x, y)->code != 0) rows = y + 1;

    // printLines is used from 0 to 5 with symbols and from 2 to 4 without; the line that starts
    // with a plus is then 3 instead of 4.
    const int firstLine = showSymbols ? 0 : 2, lastLine = showSymbols ? 5 : 4;
    const int connection = showSymbols ? 4 : 3;
    const Remap table = rungTable();
    vqString footnotes[kFootnotes];
    for (int y = 0; y < rows; ++y) {
        if (printer.userCancelled()) return done(abortJob(printer));
        for (int k = firstLine; k <= lastLine; ++k) printLines[k] = k == connection ? "+" : "|";
        for (unsigned x = 0; x < unsigned(vqLadderGrid::kColumns);) {
            unsigned w = 0;
            // DrawCell reports the cell's width in w. A width of 0 counts as a failure, since x
            // would not move and the loop would not end.
            if (DrawCell(unsigned(y), x, &w, symbolic, showSymbols, footnotes) || w == 0) {
                // The kept block stays open until the job closes; nothing of it is lost.
                return done(vqStatus(kDrawFailed, printGrid->userRung));
            }
            x += w;
        }
        for (int k = firstLine; k <= lastLine; ++k) {
            printLines[k] += '|';
            if (printer.userCancelled()) return done(abortJob(printer));
            printer.printf("%s\n", remap(printLines[k], table).c_str());
        }
    }
    for (int i = 0; i < kFootnotes && footnotes[i].length(); ++i)
        printer.printf("(%d) %s\n", i + 1, remap(static_cast<const char*>(footnotes[i]), table).c_str());
    printer.keepEnd();
    printer.Compress(0);
    printer.flush();
    return done(vqStatus());
}

// Reads printGrid, so printRung has to set and fill it before the call.
void vqRungBuilder::printHeader(vqPrintManager& printer)
{
    const vqLadderGrid& grid = *printGrid;
    const int u = grid.userRung;
    vqUserProfile defaults("AppDefaults", "mz462.ini", nullptr);
    if (defaults.getInteger("ShowHeader", 1) != 0) {
        const std::string border = "+" + std::string(kWidth - 2, '-') + "+";
        printer.newLine();
        printer.putstr(border.c_str());
        // The leading line break counts in the padding: 122 characters hold 121 printed ones, and
        // the closing blank and bar bring them to 123.
        std::string title = "\n| " + rungTitle(u);
        const std::string head = headText(grid, true);
        if (!head.empty()) title += "  " + head;
        padTo(title, kWidth - 1);
        title += " |";
        printer.printf("%s\n", title.c_str());
        // Every comment line of the rung's header, also those beyond the grid's five.
        const Remap table = headerTable();
        // A grid with a negative rung number has no lines in the program to read, so the loop does
        // not run.
        for (int l = u >= 0 ? hLine(u) : 1; u >= 0 && l < bLine(u); ++l) {
            if (lineArray->Instruc(l) != 0x0F00) continue;
            std::string text = (*lineArray)[l].comment();
            size_t at = text.find("(* ");
            if (at != std::string::npos) text.erase(at, 3);
            at = text.find("*)");
            if (at != std::string::npos) text.erase(at, 2);
            padTo(text, kWidth - 3);
            text += "|";
            printer.printf("| %s\n", remap(text, table).c_str());
        }
        printer.printf("%s\n", border.c_str());
    } else {
        // Without the box, the header is a single line of the same width that holds just the head.
        std::string line = "|";
        const std::string head = headText(grid, false);
        if (!head.empty()) line += " " + head;
        padTo(line, kWidth - 1);
        line += "|";
        printer.newLine();
        printer.putstr(line.c_str());
    }
    printer.newLine();
}
