// Times a whole download the way a user makes it: the package's "PC => AP" command, offscreen,
// with its progress bars and questions (answered at once), against the simulated controller
// through the network library, dfrrlkd at 115200 baud and a pty. The command opens the
// communication, reads the controller's identity and state, asks, sends the whole image
// (start, 69 segments, end, initialise), reads the checksum back and closes. A pty moves bytes
// at once, so the time measured is the software's own; on a line the characters of the
// transfer take their wire time besides (counted on the controller's side, as
// bench_plc_download counts them). The user-interface thread's processor time is given too.
//
//   bench_package_download [rounds]
#include "bench/common/BenchPackage.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchTimer.h"
#include "bench/common/CountingPeer.h"
#include "plc/vqPlc.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimController.h"
#include "tests/support/SimPeer.h"
#include "workbench/Modules.h"
#include "workbench/shell/ShellIds.h"

using namespace mztest;

namespace {

double threadCpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;

    SimLinkMaster master({1, 2, 3});
    master.setPollGapMs(0);  // unpaced: the next poll as soon as the PC has answered
    SimController plc;
    plc.setIdentification({0x00, 11, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 17});
    plc.attach(master);
    bench::CountingPeer line(master);
    PtyPair pty;
    PtyPeerRunner runner(pty, line);

    DaemonRunner daemon;
    std::string why;
    if (!bench::startLineDaemon(daemon, pty, &why)) return fail(why);
    runner.start();

    bench::PackageBench package("bench_package_download");
    workbench::registerModules();
    if (!package.start()) return fail("the package did not start");
    package.session->plc().WriteAdrFrlk("0.5.0");
    // A program of a few hundred lines; the image is whole whatever its length.
    vqLineArray& la = package.program();
    for (int i = 0; i < 200; ++i) {
        const std::string a = "LD %I0." + std::to_string(i % 9), b = "ST %Q0." + std::to_string(i % 7);
        vqString ta(a.c_str()), tb(b.c_str());
        if (i == 0) la.replaceLine(ta, 1, vqLineArray::alwaysFALSE);
        else la.insert(ta, la.NumLines() + 1);
        la.insert(tb, la.NumLines() + 1);
    }
    vqString end("END");
    la.insert(end, la.NumLines() + 1);
    la.validate(0);
    if (!la.validated() || !package.session->currentApplication()->createBinary()) return fail("program not built");

    ui::test::MessageBoxHook boxes;
    std::vector<double> wall, cpu;
    std::vector<std::size_t> chars;
    for (int i = 0; i <= rounds; ++i) {
        boxes.clear();
        boxes.queueAnswer(IDOK);  // overwrite the controller's application
        boxes.queueAnswer(IDNO);  // no protection
        const int segments = plc.seenSub(39);
        line.take();
        const double cpu0 = threadCpuMs();
        const auto t0 = bench::Clock::now();
        if (!package.frame->runCommand(ID_PC_TO_PLC)) return fail("the command is not available");
        const double ms = bench::since(t0);
        const double used = threadCpuMs() - cpu0;
        const std::size_t n = line.take();
        if (plc.seenSub(39) - segments != 69) return fail("the whole image did not go");
        if (i == 0) continue;  // warm-up: the link settles, every page is touched
        wall.push_back(ms);
        cpu.push_back(used);
        chars.push_back(n);
    }
    package.end();
    runner.stop();
    daemon.stop();

    std::sort(chars.begin(), chars.end());
    const std::size_t n = chars[chars.size() / 2];
    const bench::Figures w = bench::figures(wall), c = bench::figures(cpu);
    const double wire = bench::lineMs(n, 115200);
    std::printf("PC => AP, the whole command (%d rounds)\n", rounds);
    std::printf("  software time: median %.0f ms, best %.0f ms, slowest %.0f ms\n", w.median, w.best, w.worst);
    std::printf("  user-interface thread's processor time: median %.0f ms\n", c.median);
    std::printf("  on the line: %zu characters, %.0f ms at 115200 baud\n", n, wire);
    std::printf("  on a 115200-baud line: about %.0f ms (wire time + software), budget %.0f ms (wire time + 2 s)\n",
                wire + w.median, wire + 2000.0);
    // Within the budget when even the slowest round's software time fits in the two seconds.
    return w.worst <= 2000.0 ? 0 : 1;
}
