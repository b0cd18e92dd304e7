/*
 * Reads whole files into memory, writes them by way of a temporary file, and provides the hashes
 * and relative names used by the content tool. Both writeFileAtomic overloads end in writeRaw,
 * which holds the only write path. Failures to read or write surface as exceptions that start with
 * a path.
 */
#include "FileUtil.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace vkc {

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot open for reading");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw std::runtime_error(path.string() + ": cannot determine size");
    in.seekg(0, std::ios::beg);
    Bytes data(static_cast<size_t>(size));
    // An empty file skips the read and yields an empty vector.
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size))
        throw std::runtime_error(path.string() + ": read failed");
    return data;
}

std::string readTextFile(const fs::path& path) {
    Bytes b = readFile(path);
    return std::string(b.begin(), b.end());
}

namespace {
void writeRaw(const fs::path& path, const void* data, size_t size) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) throw std::runtime_error(path.parent_path().string() + ": " + ec.message());
    }
    fs::path tmp = path;
    // The process id and the atomic counter keep threads and parallel runs from sharing a
    // temporary file, even when they write the same target.
    tmp += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error(tmp.string() + ": cannot open for writing");
        if (size > 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Pushes buffered bytes out so that a late failure, such as a full disk, is seen before
        // the rename. The enclosing block then closes the stream.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            throw std::runtime_error(path.string() + ": write failed");
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error(path.string() + ": " + ec.message());
    }
}
} // namespace

void writeFileAtomic(const fs::path& path, const Bytes& data) {
    writeRaw(path, data.data(), data.size());
}
void writeFileAtomic(const fs::path& path, const std::string& data) {
    writeRaw(path, data.data(), data.size());
}

// Passing an earlier result as seed continues that hash, as if both byte ranges had been joined.
uint64_t hashBytes(const uint8_t* data, size_t size, uint64_t seed) {
    uint64_t h = seed;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

uint64_t hashString(const std::string& s, uint64_t seed) {
    return hashBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size(), seed);
}

std::string hex64(uint64_t v) {
    // Sixteen digits plus the terminator; 255 becomes "00000000000000ff".
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Works on the path text without touching the disk: "out/ui/a.png" against "out" gives "ui/a.png".
std::string relativeName(const fs::path& path, const fs::path& base) {
    return path.lexically_relative(base).generic_string();
}

} // namespace vkc
