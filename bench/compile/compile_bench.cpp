// Compiles a generated program of 8998 instruction-list lines (the largest program a line
// array holds) with one compiler, as an import or an upload does, and prints the rate.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/vqTableList.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqPLCObjectList.h"

namespace {

std::vector<std::string> generateProgram(int lines)
{
    // One rung of each family, numbered so that operands vary.
    const char* rung[] = {
        "LD    %I0.{0}",
        "AND   %M{1}",
        "ORN   %Q0.{2}",
        "ST    %Q0.{3}",
        "LD    [ %MW{4} < {5} ]",
        "[ %MW{4} := %MW{6} + {5} ]",
        "BLK   %TM{7}",
        "IN",
        "OUT_BLK",
        "LD    Q",
        "ST    %M{1}",
        "END_BLK",
        "LD    %I0.{0}                 (* start of the pump *)",
        "(* a comment line *)",
        "",
        "JMPC  %L{8}",
        "%L{8}:",
        "[ %MW{4} := SHL( %MW{6}, 2 ) ]",
        "AND(N %I0.{2}",
        ")",
    };
    const int n = int(sizeof rung / sizeof rung[0]);
    std::vector<std::string> program;
    program.reserve(size_t(lines));
    for (int i = 0; i < lines; ++i) {
        const int values[9] = {i % 16,   i % 120,       (i + 3) % 16, (i + 5) % 16, i % 500,
                               i % 1000, (i + 7) % 500, i % 32,       i % 16};
        std::string t;
        for (const char* p = rung[i % n]; *p; ++p) {
            if (p[0] == '{' && p[1] >= '0' && p[1] <= '8' && p[2] == '}') {
                t += std::to_string(values[p[1] - '0']);
                p += 2;
            } else {
                t += *p;
            }
        }
        program.push_back(t);
    }
    return program;
}

}  // namespace

int main()
{
    const int lines = 8998;
    std::vector<std::string> program = generateProgram(lines);
    CODE4St context;
    vqTableList tables(context, 6);
    vqPLCObjectList objects(0, nullptr, &tables, nullptr, nullptr);
    vqLineBuilder builder(&objects);
    vqLine line;
    line.setObjList(&objects);

    int failed = 0;
    double best = 1e9, first = 0;
    for (int run = 0; run < 5; ++run) {
        failed = 0;
        auto start = std::chrono::steady_clock::now();
        for (const std::string& text : program) {
            vqString t(text.c_str());
            if (!builder.compileLine(&line, t)) ++failed;
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (run == 0) first = ms;
        if (ms < best) best = ms;
    }
    // The first run meets every address for the first time; later runs find them known.
    std::printf("%d lines: first run %.2f ms (%.0f lines per second), best of 5 %.2f ms (%.0f lines per "
                "second); %d refused\n",
                lines, first, lines / first * 1000.0, best, lines / best * 1000.0, failed);
    return failed == 0 ? 0 : 1;
}
