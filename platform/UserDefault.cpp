/*
 * Keeps the settings in a map and mirrors them to one JSON file. The constructor reads the file
 * once, getters look only at the map, and each setter rewrites the whole file through flush().
 * userDefault() creates the shared store on first use unless installUserDefault() has put one
 * there.
 */
#include "platform/UserDefault.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/base/Files.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "platform/FileService.h"

namespace platform {

UserDefault::UserDefault(std::string folder) {
    // An empty folder stays empty, which makes path_ relative to the working directory; "data"
    // gives "data/UserDefault.json".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    makeFolders(folder.empty() ? "." : folder);
    path_ = folder + kFileName;
    load();
}

void UserDefault::load() {
    eng::Bytes bytes;
    if (!eng::readRawFile(path_, bytes)) return; // first run: no file yet
    rapidjson::Document doc;
    std::string why;
    if (!eng::json::parse(doc, reinterpret_cast<const char*>(bytes.data()), bytes.size(), &why) || !doc.IsObject()) {
        // why is empty when the text parsed but its root is, for example, an array.
        eng::log("UserDefault: ignoring malformed %s (%s)", path_.c_str(), why.empty() ? "not an object" : why.c_str());
        return;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        // The JSON type decides the stored type: true is a bool, 1 an int. A value such as 1.5,
        // null or 3000000000 is skipped, and the next flush() writes the file without it.
        if (it->value.IsBool()) values_[key] = it->value.GetBool();
        else if (it->value.IsInt()) values_[key] = it->value.GetInt();
        else if (it->value.IsString()) values_[key] = std::string(it->value.GetString(), it->value.GetStringLength());
        else eng::log("UserDefault: ignoring key %s of unsupported type", key.c_str());
    }
}

void UserDefault::flush() {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    // The map is sorted by key, so equal settings give the same file whatever order they were set
    // in.
    for (const auto& [key, value] : values_) {
        w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
        if (std::holds_alternative<bool>(value)) w.Bool(std::get<bool>(value));
        else if (std::holds_alternative<int>(value)) w.Int(std::get<int>(value));
        else {
            const std::string& text = std::get<std::string>(value);
            w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
    }
    w.EndObject();
    std::string error;
    // After a failed write the new value stays in memory, and the next set tries to save it again.
    if (!writeFileAtomic(path_, reinterpret_cast<const uint8_t*>(buf.GetString()), buf.GetSize(), &error))
        eng::log("UserDefault: settings not saved: %s", error.c_str());
}

bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) const {
    auto it = values_.find(key);
    // std::get would throw on another type, so a stored 1 read as a bool gives the default.
    if (it == values_.end() || !std::holds_alternative<bool>(it->second)) return defaultValue;
    return std::get<bool>(it->second);
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<int>(it->second)) return defaultValue;
    return std::get<int>(it->second);
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return defaultValue;
    return std::get<std::string>(it->second);
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    // Replaces the type along with the value when the key held a bool or an int.
    values_[key] = value;
    flush();
}

void UserDefault::setBoolForKey(const std::string& key, bool value) {
    values_[key] = value;
    flush();
}

void UserDefault::setIntegerForKey(const std::string& key, int value) {
    values_[key] = value;
    flush();
}

void UserDefault::removeKey(const std::string& key) {
    if (values_.erase(key)) flush();
}

namespace {
std::unique_ptr<UserDefault>& installed() {
    static std::unique_ptr<UserDefault> store;
    return store;
}
} // namespace

UserDefault& userDefault() {
    auto& s = installed();
    // The writable path is asked for only here, so a store installed earlier keeps the default one
    // from being created.
    if (!s) s = std::make_unique<UserDefault>(eng::files().getWritablePath());
    return *s;
}

// Destroys the previous store, so references obtained from userDefault() before must not be used
// afterwards. Installing null makes the next userDefault() create the default store again.
void installUserDefault(std::unique_ptr<UserDefault> store) { installed() = std::move(store); }

} // namespace platform
