// The key-value settings store: booleans, integers and texts under a key, kept as a small JSON file in
// the writable folder and written (atomically) on every set. Each value keeps its type: reading
// a key of the other type, or a missing key, gives the caller's default.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace platform {

class UserDefault {
public:
    static constexpr const char* kFileName = "UserDefault.json";

    // Loads <folder>/UserDefault.json when it exists; a malformed file is logged and ignored.
    explicit UserDefault(std::string folder);

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "") const;
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setStringForKey(const std::string& key, const std::string& value);
    bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
    void removeKey(const std::string& key);

    const std::string& filePath() const { return path_; }

private:
    void load();
    void flush();

    std::string path_;
    std::map<std::string, std::variant<bool, int, std::string>> values_;
};

// The game's store: created on first use in the file service's writable folder.
UserDefault& userDefault();
void installUserDefault(std::unique_ptr<UserDefault> store);

} // namespace platform
