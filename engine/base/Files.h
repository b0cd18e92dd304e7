// How the engine reads its resources. The engine never opens asset files itself: every loader
// (images, sheets, layouts, tile maps, particles, fonts, audio) asks the installed FileProvider,
// which the platform layer supplies (it resolves names against the asset folders and unscrambles).
// Without one installed, a plain provider reads files relative to the search folders as they are.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

using Bytes = std::vector<uint8_t>;

class FileProvider {
public:
    virtual ~FileProvider() = default;
    // Full path of a resource name, or "" when it is nowhere to be found.
    virtual std::string fullPathForFilename(const std::string& name) = 0;
    // Whole file as bytes (unscrambled); false when missing or unreadable.
    virtual bool readBytes(const std::string& name, Bytes& out) = 0;
    virtual bool isFileExist(const std::string& name) = 0;
    // Folder where the game may write (ends with '/').
    virtual std::string getWritablePath() = 0;
};

// Plain provider: search folders in order, no unscrambling.
class PlainFileProvider : public FileProvider {
public:
    std::vector<std::string> searchPaths; // each ends with '/'
    std::string writablePath = "./";
    std::string fullPathForFilename(const std::string& name) override;
    bool readBytes(const std::string& name, Bytes& out) override;
    bool isFileExist(const std::string& name) override;
    std::string getWritablePath() override { return writablePath; }
};

// The installed provider (never null). setFileProvider takes ownership.
FileProvider& files();
void setFileProvider(std::unique_ptr<FileProvider> provider);

// "a/b/../c.png" -> "a/c.png"; keeps a leading "../" that cannot be resolved.
std::string normalisePath(const std::string& path);
// The folder part of a name, with its trailing '/' ("" when there is none).
std::string folderOf(const std::string& path);

// Reads a file on disk by absolute or relative OS path (no search, no unscrambling).
bool readRawFile(const std::string& path, Bytes& out);

} // namespace eng
