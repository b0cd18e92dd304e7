// Small file helpers shared by the content tool. All paths are std::filesystem paths; errors
// are reported by exceptions carrying the path, so the caller can name the file in its log line.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vkc {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Throws std::runtime_error("<path>: <reason>") when the file cannot be read.
Bytes readFile(const fs::path& path);
std::string readTextFile(const fs::path& path);

// Writes through a temporary file in the same folder and renames it over the target, so a
// failed or interrupted build never leaves a half-written asset behind. Creates parent folders.
void writeFileAtomic(const fs::path& path, const Bytes& data);
void writeFileAtomic(const fs::path& path, const std::string& data);

// 64-bit FNV-1a; used for change detection only, not for security.
uint64_t hashBytes(const uint8_t* data, size_t size, uint64_t seed = 0xcbf29ce484222325ull);
inline uint64_t hashBytes(const Bytes& b) { return hashBytes(b.data(), b.size()); }
uint64_t hashString(const std::string& s, uint64_t seed = 0xcbf29ce484222325ull);
std::string hex64(uint64_t v);

// Path relative to `base`, with '/' separators (the form asset names take).
std::string relativeName(const fs::path& path, const fs::path& base);

} // namespace vkc
