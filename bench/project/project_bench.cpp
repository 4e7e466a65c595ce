// Saves an application whose program holds 8998 lines (the most a program holds) with a few
// hundred symbols, then opens the file into another application, as the shell does: every line
// compiled again, the rung index and the label tables rebuilt. Prints the time of each run and
// checks that the program came back.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/vqTableList.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"

namespace {

// Contacts, coils, comparisons, operations, a timer block, jumps and labels, comments.
std::vector<std::string> generateProgram(int lines)
{
    std::vector<std::string> program;
    // The loop counts lines, not rungs. Four rungs in turn give 4 + 2 + 7 + 5 = 18 lines, so 8998
    // lines are 499 full turns (8982 lines) and 16 more: rungs of 4, 2 and 7 lines, then the first
    // three lines of a jump rung.
    for (int r = 0; int(program.size()) < lines; ++r) {
        const std::string i = std::to_string(r % 14), m = std::to_string(r % 200), q = std::to_string(r % 10),
                          w = std::to_string(r % 500), l = std::to_string(r % 16);
        // The symbol operand takes its number from r % 200, so it stays within SYM0 to SYM199, the
        // entries main puts in the object list.
        const std::vector<std::string> rung =
            r % 4 == 0 ? std::vector<std::string>{"(* rung " + std::to_string(r) + " *)", "LD %I0." + i, "AND SYM" + m,
                                                  "ST %Q0." + q + " (* coil *)"}
            : r % 4 == 1 ? std::vector<std::string>{"LD [ %MW" + w + " < 100 ]", "[ %MW" + w + " := %MW" + m + " + 1 ]"}
            : r % 4 == 2
                ? std::vector<std::string>{"BLK %TM" + std::to_string(r % 32),
                                           "LD %I0." + i,
                                           "IN",
                                           "OUT_BLK",
                                           "LD Q",
                                           "ST %M" + m,
                                           "END_BLK"}
                : std::vector<std::string>{"LD %M" + m, "JMPC %L" + l, "%L" + l + ":", "LD %I0." + i, "ST %M" + m};
        for (const std::string& t : rung) {
            // Cuts the last rung short at the exact count; this leaves the inner loop only, and
            // the outer condition then ends the generation.
            if (int(program.size()) == lines) break;
            program.push_back(t);
        }
    }
    return program;
}

// The steady clock never goes back, so a change of the system time during a run cannot distort a
// figure.
double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main()
{
    const int lines = vqLineArray::kMaxLines;
    const std::vector<std::string> program = generateProgram(lines);
    char folder[] = "/tmp/mz-bench-project-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so the array must be writable and the
    // paths can be built from it only afterwards.
    if (!::mkdtemp(folder)) return 2;
    const std::string file = std::string(folder) + "/big.mz4";

    vqPlc plc;
    CODE4St context;
    vqTableList tables(context, 6);
    vqClipBoard clipboard(&tables, "clip.dbf");
    vqUserProfile profile("AppDefaults", (std::string(folder) + "/mz462.prt").c_str(), nullptr);

    vqApplication author(&profile, &plc, &tables, &clipboard);
    author.newApp();
    author.Name(vqString(file.c_str()));
    for (int k = 0; k < 200; ++k) {
        vqString a(("%M" + std::to_string(k)).c_str()), s(("SYM" + std::to_string(k)).c_str()), c("a symbol");
        author.GetObjList()->updateEntry(a, s, c);
    }
    vqLineArray& la = *author.GetLA();
    la.clearApplication();
    for (int k = 0; k < lines; ++k) {
        vqString t(program[size_t(k)].c_str());
        if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
        else la.insert(t, la.NumLines() + 1);
    }
    if (la.NumLines() != lines) {
        std::fprintf(stderr, "program of %d lines, %d expected\n", la.NumLines(), lines);
        return 1;
    }

    const int runs = 5;
    std::vector<double> saves, opens;
    for (int r = 0; r < runs; ++r) {
        auto t = std::chrono::steady_clock::now();
        vqStatus s = author.save(1);
        saves.push_back(msSince(t));
        if (!s) {
            std::fprintf(stderr, "save failed: %ld\n", s.code());
            return 1;
        }
        // A new reader for each run, so that no open finds the program of an earlier one. It is
        // built before the clock starts and destroyed after it is read, so neither counts in the
        // open time.
        vqApplication reader(&profile, &plc, &tables, &clipboard);
        t = std::chrono::steady_clock::now();
        s = reader.open(file.c_str());
        opens.push_back(msSince(t));
        if (!s || reader.GetLA()->NumLines() != lines) {
            std::fprintf(stderr, "open failed: %ld, %d lines\n", s.code(), reader.GetLA()->NumLines());
            return 1;
        }
        for (int i = 1; i <= lines; i += 997) {
            vqString a, b;
            // Both texts come from line objects with the same arguments, so the saved program is
            // compared with the reopened one and not with the generator's strings.
            la[i].text(a, 0, 1, 0);
            (*reader.GetLA())[i].text(b, 0, 1, 0);
            if (std::string(a) != std::string(b)) {
                std::fprintf(stderr, "line %d differs\n", i);
                return 1;
            }
        }
        std::printf("run %d: save %.1f ms, open %.1f ms\n", r + 1, saves.back(), opens.back());
    }
    // Sorted only after the loop, whose printout needs the latest run at the back; index 5 / 2 = 2
    // is then the median.
    std::sort(saves.begin(), saves.end());
    std::sort(opens.begin(), opens.end());
    std::printf("project of %d lines, %ld bytes: save %.1f ms, open %.1f ms (median of %d; target under 200 ms each)\n",
                lines, long(std::filesystem::file_size(file)), saves[runs / 2], opens[runs / 2], runs);
    std::filesystem::remove_all(folder);
    return 0;
}
