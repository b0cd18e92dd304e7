/*
 * Works out heroine prices in two currencies, takes payments from the profile and raises levels.
 * Prices start as a currency code with an amount and become a gold and diamond pair, which the
 * wording and the payment both read. Paying and levelling never call each other, so the caller has
 * to join them.
 */
#include "screens/HeroineRules.h"

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PlaneData.h"

namespace heroine {

namespace {

constexpr int kUpgradeAchievement = 3; // achievement trigger type: plane upgrades

} // namespace

Price inCurrency(int code, int amount) {
    // The conditional chooses which member is assigned and the other stays 0: code 1 with 1200
    // gives 1200 gold, code 2 with 60 gives 60 diamonds.
    Price p;
    (code == kGold ? p.gold : p.diamonds) = amount;
    return p;
}

Price buyPrice(const plane_BaseData& record) { return inCurrency(record.priceTpye, record.priceNum); }

Price upgradePrice(const PLANE_DATA& plane) { return inCurrency(plane.costType, plane.costNum); }

bool atMaxLevel(const PLANE_DATA& plane) { return plane.level >= plane.base.maxLevel; }

Price maxLevelPrice(const PLANE_DATA& plane) {
    Price total;
    if (!plane.table) return total;
    // Row L holds the price of going from L to L + 1.
    for (int level = plane.level; level < plane.base.maxLevel; ++level) {
        const plane_GrowthData* row = plane.table->getGrowthDataByIDLevel(plane.base.id, level);
        // A step counts only when its target row exists too. From level 3 with a maximum of 6 and
        // rows up to 5, the prices on rows 3 and 4 are summed.
        if (!row || !plane.table->getGrowthDataByIDLevel(plane.base.id, level + 1)) break;
        const Price step = inCurrency(row->costType, row->costNum);
        total.gold += step.gold;
        total.diamonds += step.diamonds;
    }
    return total;
}

std::string priceWords(const Price& price) {
    const std::string gold = std::to_string(price.gold) + "金币";
    const std::string diamonds = std::to_string(price.diamonds) + "钻石";
    if (price.gold > 0 && price.diamonds > 0) return gold + "和" + diamonds;
    // A price of zero in both currencies falls through to the gold wording, "0金币".
    return price.diamonds > 0 ? diamonds : gold;
}

PLANE_DATA* owned(int id) {
    for (PLANE_DATA* p : BaseGameData::getInstance()->getAllPlanes())
        if (p && p->base.id == id) return p;
    return nullptr;
}

Paid pay(const Price& price) {
    BaseGameData* data = BaseGameData::getInstance();
    // Both balances are checked before anything is removed, so a shortage of diamonds cannot leave
    // the gold already spent.
    if (data->getGoldNum() < price.gold) return Paid::ShortOfGold;
    if (data->getDiamondNum() < price.diamonds) return Paid::ShortOfDiamonds;
    if (price.gold > 0) data->removeGold(price.gold);
    if (price.diamonds > 0) data->removeDiamond(price.diamonds);
    return Paid::Yes;
}

bool levelUp(PLANE_DATA& plane) {
    if (atMaxLevel(plane)) return false;
    const int before = plane.level;
    plane.levelUP(); // stops (and logs) where the growth table has no row
    // An unchanged level is the sign that levelUP stopped, and the upgrade counter must not move
    // then.
    if (plane.level == before) return false;
    BaseGameData::getInstance()->addNumofUpdataPlane();
    return true;
}

// Each gained level goes through levelUp, so rising from 3 to 7 adds four to the upgrade counter.
int raiseToMax(PLANE_DATA& plane) {
    int gained = 0;
    while (levelUp(plane)) ++gained;
    return gained;
}

bool upgradeAchievementReached(int before, int after) {
    auto* table = GameDataManger::getInstance()->getData<AchievementData>("AchievementData");
    if (!table) return false;
    for (achievement_Data* a : table->getAllAchievementData())
        if (a->triggerType == kUpgradeAchievement && a->triggerData1 > before && a->triggerData1 <= after) return true;
    return false;
}

} // namespace heroine
