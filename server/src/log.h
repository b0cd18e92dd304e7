// One-line log records on stderr. Never pass secrets or connection URLs here.
#pragma once

#include <cstdarg>

namespace vk::server {

void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void setLogQuiet(bool quiet);

}  // namespace vk::server
