/*
 * Owns the configuration tables and serves them by name through a singleton created on first use.
 * Loading builds a table, reads it and then appends it to one list; lookups and removals by name
 * scan that list from the front. Load order matters, because a table that is still reading can
 * find only those registered before it.
 */
#include "data/GameData.h"

#include "data/BulletData.h"
#include "data/EnemyData.h"
#include "data/ListData.h"
#include "data/MissionData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"
#include "engine/base/Log.h"

GameDataManger* GameDataManger::instance_ = nullptr;

GameDataManger* GameDataManger::getInstance() {
    if (!instance_) instance_ = new GameDataManger();
    return instance_;
}

void GameDataManger::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

GameDataManger::~GameDataManger() { clearAllData(); }

namespace {

template <class T>
bool registerTable(GameDataManger* registry, const char* name, std::vector<std::string>& failed) {
    T* table = new T();
    table->setOwner(registry);
    table->setName(name);
    bool ok = table->readLocalData();
    if (!ok) failed.emplace_back(name);
    // Registered even when reading failed: lookups into it then miss.
    registry->RegisterData(table, name);
    return ok;
}

} // namespace

bool GameDataManger::RegisterAllDataMode() {
    // Only the failure list is reset. Tables from an earlier call stay registered ahead of the new
    // ones and keep answering lookups, so clearAllData must come before a reload.
    failed_.clear();
    // The bullet table comes first: enemies, partners and planes resolve bullet ids through it.
    registerTable<BulletData>(this, "BulletData", failed_);
    registerTable<PetData>(this, "PetData", failed_);
    registerTable<EnemyData>(this, "EnemyData", failed_);
    registerTable<PropsData>(this, "PropsData", failed_);
    registerTable<PlaneData>(this, "PlaneData", failed_);
    registerTable<RechargeData>(this, "RechargeData", failed_);
    registerTable<RewardData>(this, "RewardData", failed_);
    registerTable<CapsuleoutGoldData>(this, "CapsuleoutGoldData", failed_);
    registerTable<CapsuleoutDiamondData>(this, "CapsuleoutDiamondData", failed_);
    registerTable<AchievementData>(this, "AchievementData", failed_);
    registerTable<ShopData>(this, "ShopData", failed_);
    registerTable<MissionData>(this, "MissionData", failed_);
    registerTable<TipsData>(this, "TipsData", failed_);
    return failed_.empty();
}

// Takes ownership: the table is later deleted here, so it must come from new. A null table or name
// is ignored and ownership stays with the caller. Duplicate names are accepted.
void GameDataManger::RegisterData(GameData* data, const char* name) {
    if (!data || !name) return;
    datas_.emplace_back(data, name);
}

GameData* GameDataManger::getDataByName(const char* name) const {
    if (!name) return nullptr;
    for (const auto& [data, n] : datas_)
        if (n == name) return data;
    return nullptr;
}

void GameDataManger::clearDataByName(const char* name) {
    if (!name) return;
    for (auto it = datas_.begin(); it != datas_.end(); ++it) {
        if (it->second == name) {
            // The pointer is copied out first because erase invalidates the iterator. Only the
            // first match goes, so a later table of the same name becomes visible to lookups.
            GameData* data = it->first;
            datas_.erase(it);
            delete data;
            return;
        }
    }
}

// Going from the back destroys the bullet table after the enemy table, which holds pointers into
// its records.
void GameDataManger::clearAllData() {
    while (!datas_.empty()) {
        GameData* data = datas_.back().first;
        datas_.pop_back();
        delete data;
    }
}
