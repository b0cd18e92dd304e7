/*
 * Formats one record per call and writes it to stderr behind a UTC time stamp, unless a shared
 * atomic flag silences it.
 */
#include "log.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace vk::server {
namespace {
std::atomic<bool> gQuiet{false};
}

void setLogQuiet(bool quiet) { gQuiet = quiet; }

void logLine(const char* fmt, ...) {
    if (gQuiet) return;
    char line[1024];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    size_t n = std::strftime(line, sizeof line, "%Y-%m-%dT%H:%M:%SZ ", &tm);
    va_list ap;
    va_start(ap, fmt);
    // The stamp takes 21 bytes, so text past 1002 characters is cut.
    std::vsnprintf(line + n, sizeof line - n, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s\n", line);
}

}  // namespace vk::server
