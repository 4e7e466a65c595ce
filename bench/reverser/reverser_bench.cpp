// Converts every user rung of a generated program of 8998 lines (the most a line array holds)
// into a ladder grid, and checks the whole program; prints the time of each and their sum.
// Every generated rung can be drawn, so a rung that gives no grid fails the run.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/BenchProgram.h"
#include "bench/common/BenchTimer.h"
#include "common/vqTableList.h"
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"

int main()
{
    const int lines = vqLineArray::kMaxLines;
    const std::vector<std::string> program = bench::ladderProgram(lines);
    bench::ProgramUnderTest loaded;
    if (!loaded.load(program)) return 1;
    vqLineArray& la = loaded.la;
    vqRungBuilder* rb = la.getRB();
    const int userRungs = rb->numRungs();

    double bestConvert = 1e9, bestCheck = 1e9, bestSum = 1e9;
    int drawn = 0, refused = 0, firstRefused = -1, errors = 0;
    vqLadderGrid grid;
    for (int run = 0; run < 5; ++run) {
        // Each run starts from unchecked rungs, as after loading a program.
        for (int r = 0; r <= la.getRA()->NumRungs(); ++r) la.getRA()->rungReversible(r, -1);
        drawn = refused = 0;
        auto start = bench::Clock::now();
        for (int u = 0; u < userRungs; ++u) {
            vqStatus s = rb->buildGrid(grid, u);
            if (s) {
                ++drawn;
            } else {
                if (firstRefused < 0) firstRefused = u;
                ++refused;
            }
        }
        const double convert = bench::since(start);
        start = bench::Clock::now();
        la.validate(0);
        const double check = bench::since(start);
        errors = la.loggedErrors();
        if (convert < bestConvert) bestConvert = convert;
        if (check < bestCheck) bestCheck = check;
        if (convert + check < bestSum) bestSum = convert + check;
    }
    std::printf("%d lines, %d user rungs: %d drawn, %d refused; conversion best %.2f ms, check best %.2f ms "
                "(%d errors, valid %d); together best %.2f ms (target 100 ms)\n",
                lines, userRungs, drawn, refused, bestConvert, bestCheck, errors, int(la.validated()), bestSum);
    if (refused) std::printf("first refused user rung %d\n", firstRefused);
    return refused == 0 && la.validated() ? 0 : 1;
}
