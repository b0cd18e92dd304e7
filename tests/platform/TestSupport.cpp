/*
 * Provides the scratch folder and the log recorder of the tests: the first ties a uniquely named
 * directory to an object's lifetime, the second keeps lines from a registered log sink for
 * searching.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"

namespace fs = std::filesystem;

namespace pftest {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vkplatform-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so it needs a writable buffer.
    char* made = ::mkdtemp(tmpl.data());
    path_ = std::string(made ? made : tmpl.c_str()) + "/";
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::put(const std::string& rel, const std::string& content) const {
    fs::path p = fs::path(path_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string TempDir::get(const std::string& rel) const {
    std::ifstream in(fs::path(path_) / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

LogCapture::LogCapture() {
    id_ = eng::addLogSink([this](const std::string& l) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(l);
    });
}
// The sink captured this, so it must be unregistered before the members go.
LogCapture::~LogCapture() { eng::removeLogSink(id_); }

int LogCapture::count(const std::string& needle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

} // namespace pftest
