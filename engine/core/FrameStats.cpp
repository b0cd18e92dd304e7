/*
 * Collects per-frame durations in seconds and turns them into a two-line text report in
 * milliseconds and megabytes. Samples pile up in memory for the whole run and are sorted only when
 * summary asks for it. Memory readings come from Linux interfaces.
 */
#include "engine/core/FrameStats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace eng {

double FrameStats::now() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only differences between two calls mean
    // something.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

uint64_t FrameStats::peakResidentBytes() {
    rusage ru{};
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return uint64_t(ru.ru_maxrss) * 1024; // kilobytes on Linux
}

uint64_t FrameStats::residentBytes() {
    std::ifstream in("/proc/self/statm");
    // The first two fields of statm are total and resident size in pages; the total is read just
    // to reach the second.
    uint64_t pages = 0, resident = 0;
    if (!(in >> pages >> resident)) return 0;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

void FrameStats::addLogic(double seconds) {
    logic_.push_back(seconds);
    if (logic_.size() % kSampleFrames == 0) resident_.push_back(residentBytes());
}

// Takes its own copy, so sorting leaves the recorded frame order alone.
FrameStats::Spread FrameStats::spread(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    // With 10 samples, q 0.5 gives rank 5, index 4, and q 0.99 gives ceil(9.9) = 10, index 9. The
    // empty case must return earlier, since size() - 1 would wrap.
    auto rank = [&](double q) { return v[std::min(v.size() - 1, size_t(std::ceil(q * double(v.size()))) - 1)]; };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = v.back();
    return s;
}

std::string FrameStats::summary(bool rasterised) const {
    Spread l = spread(logic_), d = spread(draw_);
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "stats: frames=%zu logic ms median=%.3f p99=%.3f max=%.3f | %s ms median=%.3f p99=%.3f max=%.3f | "
                  "peak memory=%.1f MB",
                  logic_.size(), l.median * 1e3, l.p99 * 1e3, l.max * 1e3, rasterised ? "draw" : "draw (walk only)",
                  d.median * 1e3, d.p99 * 1e3, d.max * 1e3, double(peakResidentBytes()) / (1024.0 * 1024.0));
    std::string out = buf;
    // The interval is written out in the text, so it has to change together with kSampleFrames.
    out += "\nstats: resident MB every 1000 frames:";
    for (uint64_t r : resident_) {
        std::snprintf(buf, sizeof buf, " %.1f", double(r) / (1024.0 * 1024.0));
        out += buf;
    }
    return out;
}

} // namespace eng
