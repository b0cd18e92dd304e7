/*
 * Turns resource names into paths, reads and unscrambles files, and replaces files in the writable
 * folder in one step. Asset reads pass through resolve, which searches the roots and remembers
 * hits, then readUnscrambled, then the read observer. Writable files get their path from
 * writableFilePath, which vets the name, and are written by writeFileAtomic. The lookup tables,
 * writable path and observer are changed under one non-recursive mutex, while file contents are
 * read and written outside it.
 */
#include "platform/FileService.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/Log.h"
#include "platform/Scramble.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

const char* const kTypeFolders[] = {"csb/", "tmx/", "xml/", "json/", "game/"};

// stat follows links, so a link to a regular file counts, while a folder, a pipe or a dangling
// link doesn't.
bool regularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The closing slash makes the prefix tests in acceptAbsolute stop at a folder boundary: "/data/a/"
// is no prefix of "/data/ab/x".
std::string withSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// Normalises by text alone, without resolving links, just as acceptAbsolute does with names, so
// that the two can be compared as prefixes.
std::string absoluteFolder(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(fs::path(p), ec);
    if (ec) a = fs::path(p);
    return withSlash(a.lexically_normal().string());
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Compares whole components: "a/../b" is caught, "a..b" is not. A trailing slash yields one last
// empty component, which the <= in the loop allows for.
bool hasDotDot(std::string_view name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

ssize_t posixWrite(int fd, const uint8_t* data, size_t size) { return ::write(fd, data, size); }

std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

} // namespace

bool isSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    // The system calls take C strings, which end at the first NUL, so the path opened would differ
    // from the name checked.
    if (name.find('\0') != std::string_view::npos) return false;
    return !hasDotDot(name);
}

// Leaves out empty unless the result is Ok; error is set for Unreadable and left alone for
// Missing.
ReadStatus readWholeFile(const std::string& path, eng::Bytes& out, std::string* error) {
    out.clear();
    auto unreadable = [&](const char* what, int err) {
        if (error) *error = std::string(what) + " " + path + ": " + std::strerror(err);
        out.clear();
        return ReadStatus::Unreadable;
    };
    // Non-blocking, so that a pipe in the file's place cannot stall the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved first, because the lstat in pathTaken can overwrite errno.
        int err = errno;
        // A dangling link also fails with ENOENT, but something is there, so it counts as
        // Unreadable rather than Missing.
        if (err == ENOENT && !pathTaken(path)) return ReadStatus::Missing;
        return unreadable("cannot open", err);
    }
    struct stat st;
    // Examining the open descriptor rather than the path ensures that the file checked is the file
    // read.
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return unreadable("cannot examine", err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return unreadable("not a regular file:", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return unreadable("cannot read", err);
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool pathTaken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool makeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    // The answer comes from looking at the folder, since create_directories also returns false
    // when it already existed.
    return fs::is_directory(fs::path(path), ec);
}

std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : homeFolder() + "/.local/share";
    return withSlash(base) + "valkenrise/";
}

bool writeFileAtomic(const std::string& path, const uint8_t* data, size_t size, std::string* error,
                     const ChunkWriter& writer) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    // Placed in the target's own folder because rename can't move a file across file systems.
    std::string tmpl = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("cannot create a temporary file beside " + path + ": " + std::strerror(errno));
    const std::string tmp = tmpl;
    auto abandon = [&](const std::string& what) {
        // close and unlink may change errno before the message is built.
        int saved = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(what + " " + tmp + ": " + std::strerror(saved));
    };
    // mkstemp creates 0600; settings and saves are ordinary user files.
    ::fchmod(fd, 0644);
    const ChunkWriter& write = writer ? writer : ChunkWriter(posixWrite);
    size_t done = 0;
    while (done < size) {
        // A short write just advances done: with size 10 and 4 bytes accepted, the next call gets
        // data + 4 and size 6.
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A count of 0 sets no errno, so EIO stands in for the message; retrying instead could
            // loop forever.
            if (n == 0) errno = EIO;
            return abandon("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on incomplete contents.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    // abandon isn't used here, as it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot close " + tmp + ": " + std::strerror(saved));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        return fail("cannot rename " + tmp + " to " + path + ": " + std::strerror(saved));
    }
    // Make the rename itself durable.
    std::string dir = fs::path(path).parent_path().string();
    // A bare file name has no parent part and lives in the current folder.
    if (dir.empty()) dir = ".";
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // The new file is already in place by now, so a failure to open or flush the folder isn't
    // reported.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

FileService::FileService(std::vector<std::string> assetRoots) : key_(assetKey()) {
    for (const char* f : kTypeFolders) folders_.push_back(f);
    setAssetRoots(std::move(assetRoots));
}

void FileService::setAssetRoots(std::vector<std::string> roots) {
    std::lock_guard<std::mutex> lock(mutex_);
    roots_.clear();
    for (auto& r : roots)
        if (!r.empty()) roots_.push_back(absoluteFolder(r));
    // Remembered hits hold full paths under the old roots, and names that missed there deserve a
    // fresh log line.
    hits_.clear();
    missesLogged_.clear();
}

void FileService::addSearchFolder(const std::string& folder) {
    if (!isSafeRelativeName(folder)) {
        eng::log("FileService: search folder refused: %s", folder.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string f = withSlash(folder);
    if (std::find(folders_.begin(), folders_.end(), f) == folders_.end()) folders_.push_back(f);
    // A folder added last is still tried in the first root before the second root is searched, so
    // it can take precedence over a remembered hit.
    hits_.clear();
}

// The dot must lie in the last component: "v1.2/readme" gives "", while "maps/One.TMX" gives
// "tmx/".
std::string FileService::typeFolder(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return "";
    std::string ext = name.substr(dot + 1);
    // Taking unsigned char matters: tolower is undefined for negative values other than EOF, which
    // a plain char may hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "csb") return "csb/";
    if (ext == "tmx") return "tmx/";
    if (ext == "xml") return "xml/";
    if (ext == "json") return "json/";
    if (ext == "png" || ext == "plist") return "game/";
    return "";
}

// Called from resolve with mutex_ held. The ".." test comes before normalising, which would fold
// such components away.
std::string FileService::acceptAbsolute(const std::string& name) {
    if (hasDotDot(name) || name.find('\0') != std::string::npos) return "";
    std::string p = fs::path(name).lexically_normal().string();
    for (const auto& r : roots_)
        if (startsWith(p, r)) return p;
    if (writableReady_ && startsWith(p, writable_)) return p;
    return "";
}

// Called with mutex_ held.
std::string FileService::resolve(const std::string& name) {
    if (!name.empty() && name.front() == '/') {
        std::string p = acceptAbsolute(name);
        if (p.empty()) {
            // insert reports whether the name is new, which limits the log to one line per name
            // until the roots are set again.
            if (missesLogged_.insert(name).second)
                eng::log("FileService: refused path outside the asset and writable folders: %s", name.c_str());
            return "";
        }
        return regularFile(p) ? p : "";
    }
    if (!isSafeRelativeName(name)) {
        if (missesLogged_.insert(name).second) eng::log("FileService: refused file name: %s", name.c_str());
        return "";
    }
    // Hits are returned without checking the disk again. Misses aren't remembered, so a file that
    // appears later is found.
    if (auto it = hits_.find(name); it != hits_.end()) return it->second;
    const std::string typed = typeFolder(name);
    for (const auto& root : roots_) {
        // For "a.tmx" under root "/r/" the order is /r/a.tmx, /r/tmx/a.tmx, /r/csb/a.tmx,
        // /r/xml/a.tmx and so on; the type folder is skipped in the loop as it has had its turn.
        std::vector<std::string> candidates{root + name};
        if (!typed.empty()) candidates.push_back(root + typed + name);
        for (const auto& f : folders_)
            if (f != typed) candidates.push_back(root + f + name);
        for (auto& c : candidates) {
            if (regularFile(c)) {
                hits_[name] = c;
                return c;
            }
        }
    }
    if (missesLogged_.insert(name).second) eng::log("FileService: file not found: %s", name.c_str());
    return "";
}

std::string FileService::fullPathForFilename(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return resolve(name);
}

bool FileService::isFileExist(const std::string& name) { return !fullPathForFilename(name).empty(); }

bool FileService::readUnscrambled(const std::string& path, eng::Bytes& out) {
    if (!eng::readRawFile(path, out)) {
        eng::log("FileService: cannot read %s", path.c_str());
        out.clear();
        return false;
    }
    // The same call with the same key also scrambles in writeScrambled, so both sides must agree
    // on the key.
    scramble(out, key_);
    return true;
}

void FileService::setReadObserver(ReadObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    readObserver_ = std::move(observer);
}

bool FileService::readBytes(const std::string& name, eng::Bytes& out) {
    std::string path = fullPathForFilename(name);
    if (path.empty()) {
        out.clear();
        return false;
    }
    if (!readUnscrambled(path, out)) return false;
    ReadObserver observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock and called after its release, so the observer may itself use the
        // service without deadlock.
        observer = readObserver_;
    }
    if (observer) observer(path);
    return true;
}

bool FileService::readText(const std::string& name, std::string& out) {
    eng::Bytes bytes;
    if (!readBytes(name, bytes)) {
        out.clear();
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Returns "" for a missing file as well as an empty one; readText tells them apart.
std::string FileService::getStringFromFile(const std::string& name) {
    std::string s;
    readText(name, s);
    return s;
}

bool FileService::setWritablePath(const std::string& folder) {
    std::string abs = absoluteFolder(folder.empty() ? defaultWritablePath() : folder);
    bool ok = makeFolders(abs);
    if (!ok) eng::log("FileService: cannot create the writable folder %s", abs.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded even when the folder couldn't be created, so later calls keep this path and their
    // writes try to create it again.
    writable_ = abs;
    writableReady_ = true;
    return ok;
}

std::string FileService::getWritablePath() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock ends with this block because setWritablePath takes the same mutex.
        if (writableReady_) return writable_;
    }
    setWritablePath(defaultWritablePath());
    std::lock_guard<std::mutex> lock(mutex_);
    return writable_;
}

std::string FileService::writableFilePath(const std::string& name) {
    if (!isSafeRelativeName(name)) {
        eng::log("FileService: refused writable file name: %s", name.c_str());
        return "";
    }
    return getWritablePath() + name;
}

bool FileService::writableFileExists(const std::string& name) {
    std::string p = writableFilePath(name);
    return !p.empty() && regularFile(p);
}

bool FileService::readWritable(const std::string& name, eng::Bytes& out) {
    std::string p = writableFilePath(name);
    out.clear();
    // Checking first makes an absent file a quiet false, without the log line readUnscrambled
    // writes on failure.
    if (p.empty() || !regularFile(p)) return false;
    return readUnscrambled(p, out);
}

bool FileService::writeFile(const std::string& name, const eng::Bytes& data, std::string* error) {
    std::string p = writableFilePath(name);
    std::string why;
    bool ok = false;
    if (p.empty()) {
        why = "refused file name " + name;
    } else {
        std::string parent = fs::path(p).parent_path().string();
        if (!makeFolders(parent)) why = "cannot create folder " + parent;
        else ok = writeFileAtomic(p, data.data(), data.size(), &why);
    }
    if (!ok) eng::log("FileService: write failed: %s", why.c_str());
    // On success why is empty, so a message left in error from an earlier call is cleared.
    if (error) *error = why;
    return ok;
}

bool FileService::writeFile(const std::string& name, std::string_view data, std::string* error) {
    return writeFile(name, eng::Bytes(data.begin(), data.end()), error);
}

bool FileService::writeScrambled(const std::string& name, std::string_view data, std::string* error) {
    // Scrambling works in place, hence the copy; the caller's data stays as it was.
    eng::Bytes bytes(data.begin(), data.end());
    scramble(bytes, key_);
    return writeFile(name, bytes, error);
}

bool FileService::removeFile(const std::string& name) {
    std::string p = writableFilePath(name);
    if (p.empty()) return false;
    if (::unlink(p.c_str()) != 0) {
        // An absent file gives false without a log line; true means that this call removed it.
        if (errno != ENOENT) eng::log("FileService: cannot delete %s: %s", p.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace platform
