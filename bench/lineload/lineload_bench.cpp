// Loads a generated program of 8998 lines (the most a line array holds) into a line array, as
// an import or an upload does: every line compiled, inserted, the rung index, the user rungs
// and the label tables kept up to date. Prints the time of each run and checks the result.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "common/vqTableList.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"

namespace {

// Rungs of every kind: contacts, comparisons, operations, a function block, jumps to labels,
// comments and blank lines, numbered so that operands vary.
std::vector<std::string> generateProgram(int lines)
{
    const std::vector<std::vector<std::string>> rungs = {
        {"LD    %I0.{0}", "AND   %M{1}", "ORN   %Q0.{2}", "ST    %Q0.{3}"},
        {"(* a comment line *)", "LD    [ %MW{4} < {5} ]", "[ %MW{4} := %MW{6} + {5} ]"},
        {"BLK   %TM{7}", "LD    %I0.{0}", "IN", "OUT_BLK", "LD    Q", "ST    %M{1}", "END_BLK"},
        {"", "LD    %I0.{0}                 (* start of the pump *)", "AND(N %I0.{2}", "OR    %M{1}", ")",
         "ST    %Q0.{3}"},
        {"LD    %M{1}", "JMPC  %L{8}", "%L{8}:", "LD    %I0.{2}", "[ %MW{4} := SHL( %MW{6}, 2 ) ]"},
    };
    std::vector<std::string> program;
    program.reserve(size_t(lines));
    for (int r = 0; int(program.size()) < lines; ++r) {
        const int values[9] = {r % 14,   r % 120,       (r + 3) % 14, (r + 5) % 10, r % 500,
                               r % 1000, (r + 7) % 500, r % 32,       r % 16};
        for (const std::string& pattern : rungs[size_t(r) % rungs.size()]) {
            if (int(program.size()) == lines) break;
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

    double best = 1e9, first = 0;
    int failed = 0, rungs = 0, userRungs = 0, labels = 0;
    for (int run = 0; run < 5; ++run) {
        vqLineArray la(nullptr, &plc, &tables, &clipboard, &objects);
        failed = 0;
        const auto start = bench::Clock::now();
        // The first line takes the place of the new program's blank line.
        vqString t0(program[0].c_str());
        if (!la.replaceLine(t0, 1, vqLineArray::alwaysFALSE)) ++failed;
        for (int i = 1; i < lines; ++i) {
            vqString t(program[size_t(i)].c_str());
            vqStatus s = la.insert(t, i + 1);
            // A label defined again is reported and taken, as offline.
            if (!s && s.code() != 5008) ++failed;
        }
        const double ms = bench::since(start);
        if (run == 0) first = ms;
        if (ms < best) best = ms;
        if (la.NumLines() != lines) {
            std::printf("loaded %d lines of %d\n", la.NumLines(), lines);
            return 1;
        }
        rungs = la.getRA()->NumRungs();
        userRungs = la.getRB()->numRungs();
        labels = 0;
        for (int n = 0; n < 16; ++n) labels += la.labelCount(n, vqLabelHead);
    }
    std::printf("%d lines (%d rungs, %d user rungs, %d labels): first run %.2f ms, best of 5 %.2f ms "
                "(target 100 ms); %d refused\n",
                lines, rungs, userRungs, labels, first, best, failed);
    return failed == 0 ? 0 : 1;
}
