/*
 * Resolves resource names to disk paths, reads whole files into memory and holds the one installed
 * provider. The plain provider's lookups all go through fullPathForFilename, so an existence test
 * and a read agree on which file a name means.
 */
#include "engine/base/Files.h"

#include <cstdio>
#include <sys/stat.h>

namespace eng {

std::string normalisePath(const std::string& path) {
    std::vector<std::string> parts;
    bool absolute = !path.empty() && path[0] == '/';
    size_t i = 0;
    // The bound includes path.size() so that the last segment is handled too; a trailing '/' only
    // yields an empty part, which is dropped.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." cancels a real folder but never an earlier unresolved "..", so "../../a"
            // stays whole; at the root it is discarded, so "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    return out;
}

std::string folderOf(const std::string& path) {
    size_t s = path.find_last_of('/');
    return s == std::string::npos ? "" : path.substr(0, s + 1);
}

bool readRawFile(const std::string& path, Bytes& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error, so the stream is asked before it is closed.
    // On an error, out keeps the bytes read so far.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

static bool regularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string PlainFileProvider::fullPathForFilename(const std::string& name) {
    if (name.empty()) return "";
    if (name[0] == '/') return regularFile(name) ? name : "";
    // The first match wins, and the working directory is tried only after every search folder.
    for (const auto& sp : searchPaths)
        if (regularFile(sp + name)) return sp + name;
    if (regularFile(name)) return name;
    return "";
}

bool PlainFileProvider::readBytes(const std::string& name, Bytes& out) {
    std::string p = fullPathForFilename(name);
    return !p.empty() && readRawFile(p, out);
}

bool PlainFileProvider::isFileExist(const std::string& name) { return !fullPathForFilename(name).empty(); }

namespace {
std::unique_ptr<FileProvider>& provider() {
    static std::unique_ptr<FileProvider> p = std::make_unique<PlainFileProvider>();
    return p;
}
} // namespace

FileProvider& files() { return *provider(); }
void setFileProvider(std::unique_ptr<FileProvider> p) {
    // Replacing the provider destroys the old one, so a reference from files() must not be kept
    // across this call. Null leaves the current provider in place.
    if (p) provider() = std::move(p);
}

} // namespace eng
