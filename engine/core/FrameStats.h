// Timing of a run, frame by frame: the logic step and the draw (or the walk that stands in for it
// when nothing is rasterised), summarised at the end as median, 99th percentile and maximum, with
// the process's peak resident memory. Used by --stats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

class FrameStats {
public:
    // Monotonic seconds.
    static double now();
    void addLogic(double seconds) { logic_.push_back(seconds); }
    void addDraw(double seconds) { draw_.push_back(seconds); }
    // Peak resident memory of the process so far, in bytes (0 when the system cannot tell).
    static uint64_t peakResidentBytes();
    // Current resident memory of the process, in bytes (0 when the system cannot tell).
    static uint64_t residentBytes();
    // One line: "stats: frames=N logic ms median=.. p99=.. max=.. | draw ms ... | peak memory=.. MB".
    std::string summary(bool rasterised) const;

    struct Spread {
        double median = 0, p99 = 0, max = 0;
    };
    // Nearest-rank percentiles of the samples (all zero when there are none).
    static Spread spread(std::vector<double> samples);

private:
    std::vector<double> logic_, draw_;
};

} // namespace eng
