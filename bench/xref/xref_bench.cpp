// Generates the cross-references of a generated program of 8998 lines (the most a line array
// holds) by line and by rung, writes the listing of each, and prints the times (target: a
// generation under 200 ms). The rungs' reversibility is checked before the timing, as an
// editor that showed the program has done.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/BenchProgram.h"
#include "bench/common/BenchTimer.h"
#include "common/vqTableList.h"
#include "common/vqWorkFolder.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"
#include "workbench/xref/CXrefTable.h"

int main()
{
    const int lines = vqLineArray::kMaxLines;
    const std::vector<std::string> program = bench::ladderProgram(lines);
    bench::ProgramUnderTest loaded;
    if (!loaded.load(program)) return 1;
    vqLineArray& la = loaded.la;
    for (int u = 0; u < la.getRB()->numRungs(); ++u) la.getRB()->reversible(u);

    CXrefTable xref(&la, &loaded.objects, loaded.tables);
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
