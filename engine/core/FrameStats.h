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
    // Also samples the resident memory every kSampleFrames logic steps.
    void addLogic(double seconds);
    void addDraw(double seconds) { draw_.push_back(seconds); }
    // Peak resident memory of the process so far, in bytes (0 when the system cannot tell).
    static uint64_t peakResidentBytes();
    // Current resident memory of the process, in bytes (0 when the system cannot tell).
    static uint64_t residentBytes();
    // Two lines: "stats: frames=N logic ms median=.. p99=.. max=.. | draw ms ... | peak memory=.. MB"
    // and "stats: resident MB every 1000 frames: ..." (the memory after frame 1000, 2000, ...).
    std::string summary(bool rasterised) const;
    static constexpr size_t kSampleFrames = 1000;
    // Resident bytes after every kSampleFrames steps.
    const std::vector<uint64_t>& residentSamples() const { return resident_; }

    struct Spread {
        double median = 0, p99 = 0, max = 0;
    };
    // Nearest-rank percentiles of the samples (all zero when there are none).
    static Spread spread(std::vector<double> samples);

private:
    std::vector<double> logic_, draw_;
    std::vector<uint64_t> resident_;
};

} // namespace eng
