/*
 * Builds a throwaway asset folder and writable folder under /tmp and puts the engine's global
 * state on top of them for one test at a time. The constructor scrambles the fixture tables into
 * the asset folder and installs a file service that reads there. registerTables and loadProfile
 * then destroy the singletons and create them again, so a test sees what is on disk and not what
 * an earlier profile held in memory. The functions that look into the writable folder flush the
 * live profile first, because its saves are written by another thread.
 */
#include "DataTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "engine/base/Log.h"
#include "platform/HostBridge.h"
#include "platform/Scramble.h"

namespace fs = std::filesystem;

namespace datatest {
namespace {

void writeRaw(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened inserts no characters, so the result is an empty string and not
    // an error.
    s << in.rdbuf();
    return s.str();
}

} // namespace

DataEnv::DataEnv() {
    // mkdtemp writes the chosen name into this buffer, so it has to be a writable array.
    char tmpl[] = "/tmp/vkdata-XXXXXX";
    root_ = std::string(::mkdtemp(tmpl)) + "/";
    assets_ = root_ + "assets/";
    data_ = root_ + "data/";
    for (const auto& e : fs::recursive_directory_iterator(VK_DATA_FIXTURES)) {
        if (!e.is_regular_file()) continue;
        putAsset(fs::relative(e.path(), VK_DATA_FIXTURES).string(), readRaw(e.path().string()));
    }
    auto service = std::make_unique<platform::FileService>(std::vector<std::string>{assets_});
    service->setWritablePath(data_);
    // The pointer is taken before ownership moves to the engine; it is valid until the destructor
    // installs another provider.
    files_ = service.get();
    eng::setFileProvider(std::move(service));
    // The profile reads the host's sound choice; none by default.
    ::unsetenv("VALKENRISE_SOUND");
    platform::HostBridge::instance().setSoundPreference(-1);
    eng::setLogQuiet(true);
}

DataEnv::~DataEnv() {
    BaseGameData::destroyInstance();
    GameDataManger::destroyInstance();
    eng::setFileProvider(std::make_unique<eng::PlainFileProvider>());
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void DataEnv::putAsset(const std::string& rel, const std::string& plainText) const {
    std::string bytes = plainText;
    platform::scramble(bytes, platform::assetKey());
    writeRaw(assets_ + rel, bytes);
}

void DataEnv::removeAsset(const std::string& rel) const { fs::remove(assets_ + rel); }

void DataEnv::putSave(const std::string& plainText, const std::string& key) const {
    std::string bytes = plainText;
    platform::scramble(bytes, key.empty() ? platform::assetKey() : std::string_view(key));
    writeRaw(data_ + BaseGameData::kSaveFile, bytes);
}

// What the profile handed to its writer thread is on disk before the folder is looked at.
static void settleSaves() {
    // Asking isExist first avoids creating a profile merely to look at the folder.
    if (BaseGameData::isExist()) BaseGameData::getInstance()->flushSave();
}

std::string DataEnv::saveText() const {
    settleSaves();
    std::string bytes = readRaw(data_ + BaseGameData::kSaveFile);
    // Scrambling a second time with the same key gives the text back.
    platform::scramble(bytes, platform::assetKey());
    return bytes;
}

std::string DataEnv::rawWritable(const std::string& rel) const {
    settleSaves();
    return readRaw(data_ + rel);
}

bool DataEnv::writableExists(const std::string& rel) const {
    settleSaves();
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(data_ + rel));
}

std::vector<std::string> DataEnv::writableFiles() const {
    settleSaves();
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(data_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> DataEnv::corruptCopies() const {
    std::vector<std::string> out;
    for (const auto& name : writableFiles())
        if (name.rfind(BaseGameData::kBadSavePrefix, 0) == 0) out.push_back(name);
    return out;
}

bool DataEnv::registerTables() {
    BaseGameData::destroyInstance();
    GameDataManger::destroyInstance();
    return GameDataManger::getInstance()->RegisterAllDataMode();
}

BaseGameData* DataEnv::loadProfile() {
    // Pointers to the earlier profile are dead after this.
    BaseGameData::destroyInstance();
    BaseGameData* p = BaseGameData::getInstance();
    p->LoadLocalData();
    return p;
}

LogCapture::LogCapture() {
    // The sink holds this object's address until the destructor removes it.
    id_ = eng::addLogSink([this](const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() { eng::removeLogSink(id_); }

int LogCapture::count(const std::string& needle) const {
    int n = 0;
    // Counts matching lines; two hits in one line add one.
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

} // namespace datatest
