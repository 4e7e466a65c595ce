// The instruction-list editor in the started package, offscreen, on a program of 8998 lines
// (the most a line array holds): Page Down from the first page to the last, each page painted
// by the window as the screen would get it. Prints the time per page (mean, median, worst).

// The program model before Qt, whose "slots" macro it would meet.
#include "bench/common/BenchPackage.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QWidget>

#include "bench/common/BenchTimer.h"
#include "platform/ui/CDC.h"
#include "platform/ui/TestHooks.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/shell/ShellIds.h"

namespace {

// Contacts, comparisons, operations, blocks, labels, comments and blank lines.
std::string line(int k)
{
    const int r = k / 6;
    switch (k % 12) {
    case 0: return "LD    %I0." + std::to_string(r % 14);
    case 1: return "AND   %M" + std::to_string(r % 120) + "      (* interlock *)";
    case 2: return "ST    %Q0." + std::to_string(r % 10);
    case 3: return "(* a comment line of the program *)";
    case 4: return "LD    [ %MW" + std::to_string(r % 500) + " < " + std::to_string(r % 1000) + " ]";
    case 5: return "[ %MW" + std::to_string(r % 500) + " := %MW" + std::to_string((r + 7) % 500) + " + 3 ]";
    case 6: return "";
    case 7: return "LD    %I0." + std::to_string((r + 3) % 14);
    case 8: return "OR    %M" + std::to_string(r % 120);
    case 9: return "ANDN  %I0." + std::to_string((r + 5) % 14);
    case 10: return "ST    %M" + std::to_string((r + 1) % 120);
    default: return "LDN   %Q0." + std::to_string(r % 10);
    }
}

}  // namespace

int main()
{
    bench::PackageBench package("bench_listeditor");
    listeditor::registerModule();

    int result = 0;
    {
        if (!package.start()) return 1;
        CMainFrame* frame = package.frame;
        vqLineArray& la = package.program();
        const int lines = vqLineArray::kMaxLines;
        for (int k = 0; k < lines; ++k) {
            vqString t(line(k).c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        if (la.NumLines() != lines) {
            std::printf("loaded %d lines of %d\n", la.NumLines(), lines);
            return 1;
        }
        frame->widget()->resize(1000, 760);
        frame->runCommand(ID_LIST_EDITOR);
        ui::test::processEvents();
        auto* listFrame = dynamic_cast<CList_Frm*>(frame->listFrame);
        CList_View* view = listFrame ? listFrame->listView() : nullptr;
        if (!view) {
            std::printf("the list editor did not open\n");
            return 1;
        }
        listFrame->widget()->resize(900, 640);
        view->SetFocus();
        ui::test::processEvents();

        std::vector<double> pages;
        view->widget()->repaint();
        while (view->topLine() + view->rowsShown() - 1 < la.NumLines()) {
            const int top = view->topLine();
            const auto start = bench::Clock::now();
            view->SendMessage(WM_KEYDOWN, VK_NEXT);
            view->widget()->repaint();
            pages.push_back(bench::since(start));
            if (view->topLine() == top) break;
        }
        // The rows' texts alone, from the program, into a context that records without drawing.
        view->goToLine(1);
        double textsMs = 0;
        int textPages = 0;
        while (view->topLine() + view->rowsShown() - 1 < la.NumLines()) {
            const int top = view->topLine();
            view->SendMessage(WM_KEYDOWN, VK_NEXT);
            CRecordingDC dc;
            const auto start = bench::Clock::now();
            view->OnDraw(&dc);
            textsMs += bench::since(start);
            ++textPages;
            if (view->topLine() == top) break;
        }
        const bench::Figures f = bench::figures(pages);
        const bool reachedEnd = view->topLine() + view->rowsShown() - 1 == la.NumLines();
        if (pages.empty() || !reachedEnd) {
            std::printf("stopped at line %d of %d\n", view->topLine(), la.NumLines());
            result = 1;
        } else {
            std::printf("%d lines, %d rows a page, %zu pages: %.3f ms a page (median %.3f, worst %.3f; target 8 ms); "
                        "the rows' texts from the program alone %.3f ms a page\n",
                        lines, view->rowsShown(), pages.size(), f.mean, f.median, f.worst,
                        textPages ? textsMs / textPages : 0.0);
        }
        package.end();
    }
    return result;
}
