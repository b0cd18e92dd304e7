// Scratch asset and writable folders for the data tests, filled with the fixture tables
// (scrambled with the build key, as the content build writes them), plus log capture.
#pragma once
#include <string>
#include <vector>

#include "platform/FileService.h"

class BaseGameData;

namespace datatest {

class DataEnv {
public:
    // Copies tests/fixtures/data into a fresh asset folder and installs a file service on it.
    DataEnv();
    ~DataEnv();
    DataEnv(const DataEnv&) = delete;
    DataEnv& operator=(const DataEnv&) = delete;

    const std::string& root() const { return root_; }
    const std::string& dataDir() const { return data_; }
    platform::FileService& files() { return *files_; }

    // Replaces (or adds) an asset file, scrambled with the build key.
    void putAsset(const std::string& rel, const std::string& plainText) const;
    void removeAsset(const std::string& rel) const;
    // Writes the save file scrambled with `key` (the build key by default).
    void putSave(const std::string& plainText, const std::string& key = "") const;
    // The save file, unscrambled with the build key ("" when missing).
    std::string saveText() const;
    std::string rawWritable(const std::string& rel) const;
    bool writableExists(const std::string& rel) const;
    // Sorted names in the writable folder (after the profile's pending saves landed).
    std::vector<std::string> writableFiles() const;
    // The dated copies of corrupt save files, oldest first.
    std::vector<std::string> corruptCopies() const;

    // Destroys and re-creates the registry with all 13 tables; true when all read.
    bool registerTables();
    // A fresh profile that ran LoadLocalData.
    BaseGameData* loadProfile();

private:
    std::string root_, assets_, data_;
    platform::FileService* files_ = nullptr;
};

// Collects the engine log lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    int count(const std::string& needle) const;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    int id_;
};

} // namespace datatest
