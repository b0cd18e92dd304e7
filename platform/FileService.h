// The file service: resolves resource names inside the asset folders, reads whole files with the
// asset scrambling removed, and owns the writable folder (settings, save file, log).
//
// Name resolution, for each asset root in order: the name as given, then under the folder its
// type suggests (.csb -> csb/, .tmx -> tmx/, .xml -> xml/, .json -> json/, .png/.plist -> game/),
// then under the remaining asset folders. The first hit wins; a miss is logged once per name.
// Names are relative; a name with a ".." component is refused, and an absolute path is accepted
// only when it lies inside an asset root or the writable folder (so a full path handed out by
// fullPathForFilename or getWritablePath can be read back).
#pragma once
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include "engine/base/Files.h"

namespace platform {

// Writes up to `size` bytes to `fd`; returns the count written or -1 (errno set). Replaceable so
// that tests can simulate a failing disk.
using ChunkWriter = std::function<ssize_t(int fd, const uint8_t* data, size_t size)>;

// Replaces the file at `path` atomically: the bytes go to a temporary file beside it, which is
// flushed to disk and renamed over the target. On any failure the old file is left untouched,
// the temporary file is removed, false is returned and `error` (when given) says why.
bool writeFileAtomic(const std::string& path, const uint8_t* data, size_t size,
                     std::string* error = nullptr, const ChunkWriter& writer = {});

enum class ReadStatus { Ok, Missing, Unreadable };
// Reads a whole file by OS path, telling a file that is not there from one that is there but
// cannot be read (permissions, an I/O error, a folder or a broken link in its place). `error`
// says why for Unreadable.
ReadStatus readWholeFile(const std::string& path, eng::Bytes& out, std::string* error = nullptr);
// True when anything (file, folder, link, even a dangling one) is at `path`.
bool pathTaken(const std::string& path);

// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string& path);

// $XDG_DATA_HOME/valkenrise/ (or ~/.local/share/valkenrise/ when unset or not absolute).
std::string defaultWritablePath();

// True when the name stays inside the folder it is looked up in: not absolute, no ".." component,
// no NUL byte, not empty.
bool isSafeRelativeName(std::string_view name);

class FileService : public eng::FileProvider {
public:
    // Roots are made absolute; an empty list means no assets (every lookup misses).
    explicit FileService(std::vector<std::string> assetRoots = {});

    void setAssetRoots(std::vector<std::string> roots);
    const std::vector<std::string>& assetRoots() const { return roots_; }
    // Adds a folder (relative to each root) to the "other asset folders" tried last.
    void addSearchFolder(const std::string& folder);

    // The scrambling key; defaults to the build's asset key.
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& key() const { return key_; }

    // eng::FileProvider
    std::string fullPathForFilename(const std::string& name) override;
    bool readBytes(const std::string& name, eng::Bytes& out) override;
    bool isFileExist(const std::string& name) override;
    std::string getWritablePath() override;

    // Told the full path of every asset read through readBytes or readText, from whichever thread
    // reads it (the replays' content fingerprint); null removes it.
    using ReadObserver = std::function<void(const std::string& path)>;
    void setReadObserver(ReadObserver observer);

    // Whole file as text, unscrambled (std::string keeps the terminating zero). Missing: "" + false.
    bool readText(const std::string& name, std::string& out);
    std::string getStringFromFile(const std::string& name);

    // The writable folder (ends with '/'); created when missing.
    bool setWritablePath(const std::string& folder);

    // Files in the writable folder, by relative name.
    std::string writableFilePath(const std::string& name);
    bool writableFileExists(const std::string& name);
    bool readWritable(const std::string& name, eng::Bytes& out); // unscrambled
    // Atomic replace of the raw bytes (the caller scrambles what must be scrambled).
    bool writeFile(const std::string& name, const eng::Bytes& data, std::string* error = nullptr);
    bool writeFile(const std::string& name, std::string_view data, std::string* error = nullptr);
    // Scrambles with the key and writes atomically.
    bool writeScrambled(const std::string& name, std::string_view data, std::string* error = nullptr);
    bool removeFile(const std::string& name);

private:
    // The type folder a name suggests ("" when none).
    static std::string typeFolder(const std::string& name);
    // Absolute path for an accepted absolute name, "" when it points outside the allowed folders.
    std::string acceptAbsolute(const std::string& name);
    std::string resolve(const std::string& name);
    bool readUnscrambled(const std::string& path, eng::Bytes& out);

    std::mutex mutex_; // the texture loader may resolve names from its worker thread
    std::vector<std::string> roots_;   // absolute, ending with '/'
    std::vector<std::string> folders_; // the asset folders, ending with '/'
    std::string key_;
    std::string writable_;
    bool writableReady_ = false;
    std::unordered_map<std::string, std::string> hits_;
    ReadObserver readObserver_;
    std::set<std::string> missesLogged_;
};

} // namespace platform
