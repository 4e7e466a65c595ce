// Times the download of a whole application image (start, 69 segments of at most 121 bytes,
// end) and its upload (69 reads), the way the package makes them: the client's transfer
// routines -> network library -> dfrrlkd -> pty -> the simulated controller polling the PC
// as link master. A pty moves bytes at once, so the time measured is the software's own. It is
// set beside the time that the characters of the transfer take on a line at 9600 and 115200
// baud (11 bits a character): the frames both ways, their acknowledgements and the poll that
// lets each frame out, counted on the controller's side; the polls the PC answers with a bare
// EOT (the line idling between requests) are left out, since a real line spends that time
// anyway.
//
//   bench_plc_download [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/common/CountingPeer.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "plc/vqPlcTransfer.h"
#include "tests/support/DaemonRunner.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PtyPeerRunner.h"
#include "tests/support/SimController.h"
#include "tests/support/SimPeer.h"

using namespace mztest;

namespace {

using bench::CountingPeer;
using bench::lineMs;

struct Round {
    double ms;
    std::size_t chars;
};

void report(const char* what, std::vector<Round> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.ms < b.ms; });
    const Round& median = rounds[rounds.size() / 2];
    const double worst = rounds.back().ms;
    const double at115 = lineMs(median.chars, 115200), at96 = lineMs(median.chars, 9600);
    std::printf("%s\n", what);
    std::printf("  software time: median %.2f ms, slowest %.2f ms (%zu rounds)\n", median.ms, worst, rounds.size());
    std::printf("  on the line: %zu characters; %.1f ms at 115200 baud, %.1f ms at 9600 baud\n", median.chars, at115,
                at96);
    std::printf("  software share: %.2f %% of the 115200-baud time (slowest %.2f %%), %.3f %% at 9600\n",
                100.0 * median.ms / at115, 100.0 * worst / at115, 100.0 * median.ms / at96);
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;

    SimLinkMaster master({1});
    master.setPollGapMs(0);  // unpaced: the next poll as soon as the PC has answered
    SimController plc;
    plc.attach(master);
    CountingPeer line(master);
    PtyPair pty;
    PtyPeerRunner runner(pty, line);

    DaemonRunner daemon;
    std::string why;
    if (!bench::startLineDaemon(daemon, pty, &why)) return fail(why);
    runner.start();

    plcx::SetTargetPlc(true);
    plcx::WriteAddress("0.5.0");
    if (const int r = plcx::LinkOpen("FRRLK01")) return fail("link open: " + std::to_string(r));

    plcimage::Image image{};
    std::mt19937 random(1);
    for (auto& b : image) b = uint8_t(random());
    plcimage::Image back{};

    // Warm-up: the link settles and every page is touched.
    if (plcx::DownloadImage(image.data()) != 0) return fail("warm-up download");
    std::vector<Round> down, up;
    for (int i = 0; i < rounds; ++i) {
        line.take();
        auto t0 = std::chrono::steady_clock::now();
        const uint8_t r = plcx::DownloadImage(image.data());
        auto t1 = std::chrono::steady_clock::now();
        if (r != 0) return fail("download " + std::to_string(r));
        down.push_back({std::chrono::duration<double, std::milli>(t1 - t0).count(), line.take()});

        t0 = std::chrono::steady_clock::now();
        const uint8_t u = plcx::UploadImage(back.data(), false);
        t1 = std::chrono::steady_clock::now();
        if (u != 0) return fail("upload " + std::to_string(u));
        up.push_back({std::chrono::duration<double, std::milli>(t1 - t0).count(), line.take()});
        if (back != image) return fail("the upload differs from the download");
    }
    plcx::LinkClose();
    runner.stop();
    daemon.stop();

    std::printf("whole application image, %zu bytes\n", image.size());
    report("download (71 requests):", down);
    report("upload (69 requests):", up);
    return 0;
}
