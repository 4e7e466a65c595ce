// The ladder view in the started package, offscreen, on a program of 200 rungs of contacts,
// coils, comparisons, operations, blocks and labels: its rung window filled to 20 rungs and
// painted whole into an image as tall as those rungs, many times. Prints the time per paint
// (mean, median, worst), and the time to build the 20 rungs' grids and layouts once.

// The program model before Qt, whose "slots" macro it would meet.
#include "model/ladder/vqRungBuilder.h"
#include "bench/common/BenchPackage.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QWidget>

#include "bench/common/BenchTimer.h"
#include "platform/ui/CDC.h"
#include "platform/ui/TestHooks.h"
#include "workbench/ladderview/CLadderView.h"

namespace {

// The lines of rung r, one of five kinds in turn.
std::vector<std::string> rung(int r)
{
    const std::string i = std::to_string(r % 8), m = std::to_string(r % 100);
    switch (r % 5) {
    case 0:
        return {"(* rung " + std::to_string(r) + " *)", "LD %I0." + i, "OR %Q0." + i, "ANDN %I1." + i, "ST %Q0." + i};
    case 1: return {"LDR %I0." + i, "AND %M" + m, "XOR %M" + std::to_string((r + 1) % 100), "STN %Q1." + i};
    case 2: return {"LD [%MW" + m + " > " + std::to_string(r) + "]", "[ %MW" + m + " := %MW" + m + " + 1 ]"};
    case 3:
        return {"BLK %TM" + std::to_string(r % 16), "LD %I0." + i, "IN", "OUT_BLK", "LD Q", "ST %Q0." + i, "END_BLK"};
    default: return {"LD %I1." + i, "MPS", "AND %M" + m, "S %M" + m, "MPP", "ANDN %M" + m, "R %M" + m};
    }
}

}  // namespace

int main()
{
    bench::PackageBench package("bench_ladderview");
    ladderview::registerModule();

    int result = 0;
    {
        if (!package.start()) return 1;
        CMainFrame* frame = package.frame;
        vqLineArray& la = package.program();
        bool first = true;
        for (int r = 0; r < 200; ++r)
            for (const std::string& l : rung(r)) {
                vqString t(l.c_str());
                if (first) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
                else la.insert(t, la.NumLines() + 1);
                first = false;
            }
        frame->widget()->resize(1000, 760);
        frame->openLadderEditor();
        ui::test::processEvents();
        auto* view = frame->ladderFrame ? dynamic_cast<CLadder_View*>(frame->ladderFrame->GetActiveView()) : nullptr;
        if (!view) {
            std::printf("the ladder view did not open\n");
            return 1;
        }
        frame->ladderFrame->widget()->resize(900, 640);
        ui::test::processEvents();
        CLadderEditor& editor = view->editor();

        // The window's 20 rungs, from rung 50.
        const auto loadStart = bench::Clock::now();
        editor.clearWindow();
        for (int r = 50; r < 70; ++r) editor.loadAt(r);
        const double loadMs = bench::since(loadStart);
        int height = 0;
        for (int i = 0; i <= editor.lastIndex(); ++i)
            height += (editor.layout(i)->usedRows + 1) * vqLadderGrid::gridNodeY;
        if (editor.lastIndex() != 19) {
            std::printf("the window holds %d rungs\n", editor.lastIndex() + 1);
            return 1;
        }

        CImageDC dc(900, height);
        CLadderPainter& painter = view->painter();
        std::vector<double> paints;
        for (int k = 0; k < 200; ++k) {
            const auto start = bench::Clock::now();
            painter.paint(dc, editor, CRect(0, 0, 900, height), 0, 0);
            paints.push_back(bench::since(start));
        }
        const int shown = painter.lastVisibleSlot - painter.firstVisibleSlot + 1;
        const bench::Figures f = bench::figures(paints);
        if (shown != 20 || !painter.problems().empty()) {
            std::printf("painted %d rungs, %zu cells not drawn\n", shown, painter.problems().size());
            result = 1;
        } else {
            std::printf("ladder view: %d rungs (%d x %d pixels) painted %zu times: mean %.2f ms, median %.2f ms, "
                        "worst %.2f ms (target under 16 ms); the 20 rungs' grids and layouts built in %.2f ms\n",
                        shown, 900, height, paints.size(), f.mean, f.median, f.worst, loadMs);
        }
        package.end();
    }
    return result;
}
