// The benchmarks' timing: milliseconds on the steady clock, and the figures of a series of runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds from start to now.
inline double since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double best = 0;
    double mean = 0;
    double median = 0;  // the upper of the middle two of an even count
    double worst = 0;
};

// The figures of a series of times; all nought for none.
inline Figures figures(std::vector<double> ms)
{
    Figures f;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    f.best = ms.front();
    f.mean = sum / double(ms.size());
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    return f;
}

}  // namespace bench
