// The instruction-list editor in the started package, offscreen, on a program of 8998 lines
// (the most a line array holds): Page Down from the first page to the last, each page painted
// by the window as the screen would get it. Prints the time per page (mean, median, worst).

// The program model before Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "common/vqFindFile.h"
#include "common/vqUserProfile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/TestHooks.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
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
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "bench_listeditor";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    listeditor::registerModule();

    // The package in a folder of its own, with the tables it reads.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_listeditor_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* table : {"RESWORD.TBL", "PLCCODE.TBL"})
        std::filesystem::copy_file(std::filesystem::path(vqFindFile::dataFolder()) / table, folder / table,
                                   std::filesystem::copy_options::overwrite_existing);
    ::setenv("MZ462WIN", folder.c_str(), 1);
    vqFindFile::resetInstallFolder();

    int result = 0;
    {
        CMainApp app;
        if (!app.InitInstance()) return 1;
        auto* frame = static_cast<CMainFrame*>(app.m_pMainWnd);
        CSessionManager& session = *frame->session;
        session.profile().setInteger("AutoOpenEditor", 0);
        if (!session.newApplication()) return 1;
        vqLineArray& la = *session.currentApplication()->GetLA();
        la.clearApplication();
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
            const auto start = std::chrono::steady_clock::now();
            view->SendMessage(WM_KEYDOWN, VK_NEXT);
            view->widget()->repaint();
            pages.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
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
            const auto start = std::chrono::steady_clock::now();
            view->OnDraw(&dc);
            textsMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++textPages;
            if (view->topLine() == top) break;
        }
        std::vector<double> sorted = pages;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double p : pages) sum += p;
        const bool reachedEnd = view->topLine() + view->rowsShown() - 1 == la.NumLines();
        if (pages.empty() || !reachedEnd) {
            std::printf("stopped at line %d of %d\n", view->topLine(), la.NumLines());
            result = 1;
        } else {
            std::printf("%d lines, %d rows a page, %zu pages: %.3f ms a page (median %.3f, worst %.3f; target 8 ms); "
                        "the rows' texts from the program alone %.3f ms a page\n",
                        lines, view->rowsShown(), pages.size(), sum / double(pages.size()), sorted[sorted.size() / 2],
                        sorted.back(), textPages ? textsMs / textPages : 0.0);
        }
        session.closeEditorWindows();
        ui::test::processEvents();
    }
    std::filesystem::remove_all(folder);
    return result;
}
