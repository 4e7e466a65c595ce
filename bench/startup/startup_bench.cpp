// Start-up benchmark: from the start of a fresh process to the main window
// shown and painted, as the program starts (QApplication, CMainApp::InitInstance,
// the first paint). Each run is a new process, so loading the libraries and
// fonts counts; the figures are wall-clock milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The child: start-up, then report when the window is up.
int child(double started, int fd)
{
    int argc = 1;
    char name[] = "mz462win";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    CMainApp app;
    if (!app.InitInstance()) return 1;
    auto* frame = static_cast<CMainFrame*>(app.m_pMainWnd);
    QApplication::processEvents();
    frame->mainWindow()->repaint();
    if (!frame->mainWindow()->isVisible()) return 1;
    double shown = nowMs() - started;
    if (write(fd, &shown, sizeof shown) != static_cast<ssize_t>(sizeof shown)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(std::atof(argv[3]), std::atoi(argv[2]));
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> figures;
    for (int i = 0; i < runs; ++i) {
        int pipefd[2];
        if (pipe(pipefd) != 0) return 1;
        double started = nowMs();
        pid_t pid = fork();
        if (pid == 0) {
            close(pipefd[0]);
            // A fresh program image, as a user's start gives.
            std::string fd = std::to_string(pipefd[1]);
            std::string t0 = std::to_string(started);
            execl("/proc/self/exe", argv[0], "--child", fd.c_str(), t0.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipefd[1]);
        double shown = -1;
        ssize_t got = read(pipefd[0], &shown, sizeof shown);
        close(pipefd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got != static_cast<ssize_t>(sizeof shown) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        figures.push_back(shown);
    }
    std::sort(figures.begin(), figures.end());
    std::printf("start-up to shown main window, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", runs,
                figures.front(), figures[figures.size() / 2], figures.back());
    return figures[figures.size() / 2] < 1000.0 ? 0 : 1;
}
