// Shared helpers of the platform tests: a scratch folder and log capture.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Files.h"

namespace pftest {

// A fresh folder under the system temp folder, removed again by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; } // ends with '/'
    // Writes raw bytes at path()/rel, creating folders.
    void put(const std::string& rel, const std::string& content) const;
    std::string get(const std::string& rel) const; // raw bytes, "" when missing

private:
    std::string path_;
};

// Collects the engine log lines written while it lives (from any thread).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    int count(const std::string& needle) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int id_;
};

} // namespace pftest
