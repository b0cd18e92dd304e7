// The engine log: printf-style lines to stderr and, once a folder is set, to a file there.
// Tests can capture lines with a sink. Log lines carry no behaviour.
#pragma once
#include <functional>
#include <string>

namespace eng {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

// Writes the log also to <folder>/valkenrise.log (appending). Empty folder closes the file.
void setLogFile(const std::string& path);
// Silences stderr output (the file and the sinks still receive lines).
void setLogQuiet(bool quiet);

using LogSink = std::function<void(const std::string&)>;
// Adds a sink receiving every line; returns an id for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int id);

} // namespace eng
