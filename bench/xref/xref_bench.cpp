// Generates the cross-references of a generated program of 8998 lines (the most a line array
// holds) by line and by rung, writes the listing of each, and prints the times (target: a
// generation under 200 ms). The rungs' reversibility is checked before the timing, as an
// editor that showed the program has done.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "common/vqTableList.h"
#include "common/vqWorkFolder.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"
#include "workbench/xref/CXrefTable.h"

namespace {

// Rungs of the families the ladder draws: series and parallel contacts, AND( and OR( groups,
// stack fans, comparisons and operations, a timer block, conditional jumps; with comments.
std::vector<std::string> generateProgram(int lines)
{
    const std::vector<std::vector<std::string>> rungs = {
        {"LD    %I0.{0}", "AND   %M{1}", "ORN   %Q0.{2}", "ST    %Q0.{3}"},
        {"(* a comment line *)", "LD    [ %MW{4} < {5} ]", "[ %MW{4} := %MW{6} + {5} ]"},
        {"BLK   %TM{7}", "LD    %I0.{0}", "IN", "OUT_BLK", "LD    Q", "ST    %M{1}", "END_BLK"},
        {"", "LD    %I0.{0}", "AND(N %I0.{2}", "OR    %M{1}", ")", "ST    %Q0.{3}"},
        {"LD    %I0.{0}", "OR(   %I0.{2}", "ANDR  %I0.{0}", ")", "MPS", "AND   %M{1}", "ST    %Q0.{3}", "MRD",
         "S     %M{1}", "MPP", "ANDN  %I0.{2}", "R     %M{1}"},
        {"LD    %M{1}", "JMPC  %L{8}"},
    };
    std::vector<std::string> program;
    program.reserve(size_t(lines));
    // Whole rungs only, leaving room for the label rung at the end.
    const int room = lines - 3;
    for (int r = 0;; ++r) {
        const std::vector<std::string>& rung = rungs[size_t(r) % rungs.size()];
        if (int(program.size() + rung.size()) > room) break;
        const int values[9] = {r % 14, r % 120, (r + 3) % 14, (r + 5) % 10, r % 500, r % 1000, (r + 7) % 500,
                               r % 32, 0};
        for (const std::string& pattern : rung) {
            std::string t;
            for (size_t p = 0; p < pattern.size(); ++p) {
                if (pattern[p] == '{' && p + 2 < pattern.size() && pattern[p + 2] == '}') {
                    t += std::to_string(values[pattern[p + 1] - '0']);
                    p += 2;
                } else {
                    t += pattern[p];
                }
            }
            program.push_back(t);
        }
    }
    while (int(program.size()) + 2 <= room) {
        program.push_back("LD    %I0.1");
        program.push_back("ST    %Q0.1");
    }
    if (int(program.size()) < room) program.push_back("(* the last rung *)");
    // The label every jump goes to, once.
    program.push_back("%L0:");
    program.push_back("LD    %I0.0");
    program.push_back("ST    %Q0.0");
    return program;
}

}  // namespace

int main()
{
    const int lines = vqLineArray::kMaxLines;
    const std::vector<std::string> program = generateProgram(lines);
    vqPlc plc;
    CODE4St context;
    vqTableList tables(context, 6);
    vqPLCObjectList objects(0, nullptr, &tables, &plc, nullptr);
    vqClipBoard clipboard(&tables, "clip.dbf");
    vqLineArray la(nullptr, &plc, &tables, &clipboard, &objects);
    vqString t0(program[0].c_str());
    la.replaceLine(t0, 1, vqLineArray::alwaysFALSE);
    for (int i = 1; i < lines; ++i) {
        vqString t(program[size_t(i)].c_str());
        la.insert(t, i + 1);
    }
    if (la.NumLines() != lines) {
        std::printf("loaded %d lines of %d\n", la.NumLines(), lines);
        return 1;
    }
    for (int u = 0; u < la.getRB()->numRungs(); ++u) la.getRB()->reversible(u);

    CXrefTable xref(&la, &objects, tables);
    const std::string listing = CXrefTable::newListingPath();
    for (int byLine = 1; byLine >= 0; --byLine) {
        CXrefOptions o;
        o.allElements = 1;
        o.wholeProgram = 1;
        o.end = 8999;
        o.byLine = byLine;
        std::vector<double> generations, listings;
        for (int run = 0; run < 5; ++run) {
            bool done = false;
            auto start = bench::Clock::now();
            xref.generate(o, done);
            const double g = bench::since(start);
            start = bench::Clock::now();
            vqStatus st = xref.writeListing(listing.c_str(), o);
            const double l = bench::since(start);
            if (!done || !st) {
                std::printf("generation or listing failed\n");
                return 1;
            }
            generations.push_back(g);
            listings.push_back(l);
        }
        const bench::Figures gf = bench::figures(generations), lf = bench::figures(listings);
        std::printf("%d lines by %s: %ld records, %ld listing lines; generation best %.2f ms, median %.2f ms "
                    "(target 200 ms), listing best %.2f ms, median %.2f ms\n",
                    lines, byLine ? "line" : "rung", xref.recordCount(), xref.listingLines(), gf.best, gf.median,
                    lf.best, lf.median);
    }
    std::remove(listing.c_str());
    return 0;
}
