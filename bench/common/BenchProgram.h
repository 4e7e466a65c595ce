// A program of the full length for the benchmarks of the ladder and the cross references: whole
// rungs of the families the ladder draws, numbers varied from rung to rung, every jump to one label.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/vqTableList.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"

namespace bench {

// Rungs of the families the ladder draws: series and parallel contacts, AND( and OR( groups,
// stack fans, comparisons and operations, a timer block, conditional jumps; with comments.
inline std::vector<std::string> ladderProgram(int lines)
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

// A line array of its own, on the local image, holding a program.
struct ProgramUnderTest {
    vqPlc plc;
    CODE4St context;
    vqTableList tables{context, 6};
    vqPLCObjectList objects{0, nullptr, &tables, &plc, nullptr};
    vqClipBoard clipboard{&tables, "clip.dbf"};
    vqLineArray la{nullptr, &plc, &tables, &clipboard, &objects};

    // False (and said) when the program did not load whole.
    bool load(const std::vector<std::string>& program)
    {
        vqString first(program[0].c_str());
        la.replaceLine(first, 1, vqLineArray::alwaysFALSE);
        for (size_t i = 1; i < program.size(); ++i) {
            vqString t(program[i].c_str());
            la.insert(t, int(i) + 1);
        }
        if (la.NumLines() == int(program.size())) return true;
        std::printf("loaded %d lines of %zu\n", la.NumLines(), program.size());
        return false;
    }
};

}  // namespace bench
