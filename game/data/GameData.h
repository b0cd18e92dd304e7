// The configuration tables: one table object per content family, read once from the JSON files
// under "json/" and registered by name. Tables own their records and never change after loading.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GameDataManger;

// Common base of every table class.
class GameData {
public:
    virtual ~GameData() = default;
    // Reads the table's files; false when one of them could not be read (records read before
    // the failure stay).
    virtual bool readLocalData() = 0;

    GameDataManger* getOwner() const { return owner_; }
    void setOwner(GameDataManger* owner) { owner_ = owner; }
    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

protected:
    GameData() = default;
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

private:
    GameDataManger* owner_ = nullptr;
    std::string name_;
};

// Records owned by a table, in file order. Accessors hand out copies of the pointer list.
template <class T>
class RecordList {
public:
    T* add() {
        items_.push_back(std::make_unique<T>());
        return items_.back().get();
    }
    std::vector<T*> all() const {
        std::vector<T*> out;
        out.reserve(items_.size());
        for (const auto& p : items_) out.push_back(p.get());
        return out;
    }
    size_t size() const { return items_.size(); }
    T* at(size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
    // First record (in file order) that satisfies `pred`, or null.
    template <class P>
    T* find(P pred) const {
        for (const auto& p : items_)
            if (pred(*p)) return p.get();
        return nullptr;
    }
    void clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// The registry of all tables (process-wide).
class GameDataManger {
public:
    static GameDataManger* getInstance();
    // Destroys every table and the registry (used when the process shuts down and by tests).
    static void destroyInstance();

    // Creates, reads and registers the 13 tables in their fixed order. Each table is registered
    // whether or not reading succeeded; the result is true when every table read completely.
    bool RegisterAllDataMode();
    void RegisterData(GameData* data, const char* name);
    // First registered table of that name, or null.
    GameData* getDataByName(const char* name) const;
    template <class T>
    T* getData(const char* name) const {
        return dynamic_cast<T*>(getDataByName(name));
    }
    void clearDataByName(const char* name);
    // Destroys every table, last registered first.
    void clearAllData();

    // Names of the tables whose reading failed in the last RegisterAllDataMode.
    const std::vector<std::string>& failedTables() const { return failed_; }

private:
    GameDataManger() = default;
    ~GameDataManger();

    std::vector<std::pair<GameData*, std::string>> datas_;
    std::vector<std::string> failed_;
    static GameDataManger* instance_;
};
