/*
 * Sends each finished line to stderr, an optional file and the registered sinks, in that order.
 * One mutex guards the file, the quiet flag and the sink table, so settings can change while other
 * threads log.
 */
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace eng {
namespace {
std::mutex g_mutex;
FILE* g_file = nullptr;
bool g_quiet = false;
int g_nextSink = 1;
std::map<int, LogSink>& sinks() {
    static std::map<int, LogSink> s;
    return s;
}
} // namespace

void logLine(const std::string& line) {
    std::map<int, LogSink> copy;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_quiet) std::fprintf(stderr, "%s\n", line.c_str());
        if (g_file) {
            std::fprintf(g_file, "%s\n", line.c_str());
            std::fflush(g_file);
        }
        // Sinks run from this copy once the lock is gone; the mutex is not recursive, so a sink
        // that removed itself would otherwise deadlock.
        copy = sinks();
    }
    for (auto& [id, sink] : copy) sink(line);
}

void log(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 2047 characters plus the terminating null.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    logLine(buf);
}

void setLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_file) std::fclose(g_file);
    g_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void setLogQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_quiet = quiet;
}

int addLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    int id = g_nextSink++;
    sinks()[id] = std::move(sink);
    return id;
}

void removeLogSink(int id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    sinks().erase(id);
}

} // namespace eng
