/*
 * Fills simple list tables, each from one JSON file. A readLocalData here adds one record per JSON
 * object and copies keys into the fields of the same name. It returns false only when the file
 * cannot be parsed, and none of these tables looks into another one, so their load order among
 * themselves is free.
 */
#include "data/ListData.h"

#include "data/JsonTable.h"

using datajson::Reader;

// Reads shop.json, while ShopData reads gift.json: the file names do not follow the class names.
bool RechargeData::readLocalData() {
    return datajson::forEachRecord("json/shop.json", [this](const Reader& r) {
        recharge_Data* d = records_.add();
        r.get("gold", d->gold);
        r.get("exchangeDiamond", d->exchangeDiamond);
        r.get("diamond", d->diamond);
        r.get("imageGold", d->imageGold);
        r.get("imageDiamond", d->imageDiamond);
    });
}

bool RewardData::readLocalData() {
    return datajson::forEachRecord("json/dailysign.json", [this](const Reader& r) {
        reward_Data* d = records_.add();
        r.get("day", d->day);
        r.get("type", d->type);
        r.get("rewardId", d->rewardId);
        r.get("num", d->num);
        r.get("image", d->image);
        r.get("description", d->description);
    });
}

namespace {

// Shared by both capsule tables. T needs members petid, petnum, percent and lv, and the type of
// each member selects the get overload and so the JSON type that is accepted.
template <class T>
void readCapsule(const Reader& r, T* d) {
    r.get("petid", d->petid);
    r.get("petnum", d->petnum);
    r.get("percent", d->percent);
    r.get("lv", d->lv);
}

} // namespace

bool CapsuleoutGoldData::readLocalData() {
    return datajson::forEachRecord("json/capsuleoutGold.json",
                                   [this](const Reader& r) { readCapsule(r, records_.add()); });
}

bool CapsuleoutDiamondData::readLocalData() {
    return datajson::forEachRecord("json/capsuleoutDiamond.json",
                                   [this](const Reader& r) { readCapsule(r, records_.add()); });
}

bool AchievementData::readLocalData() {
    return datajson::forEachRecord("json/achieve.json", [this](const Reader& r) {
        // The record is added before its keys are read, so one with a missing or wrongly typed key
        // still stays in the list with its other fields filled.
        achievement_Data* d = records_.add();
        r.get("id", d->id);
        r.get("triggerType", d->triggerType);
        r.get("triggerData1", d->triggerData1);
        r.get("rewardType1", d->rewardType1);
        r.get("rewardId1", d->rewardId1);
        r.get("rewardNum1", d->rewardNum1);
        r.get("description", d->description);
        r.get("image", d->image);
    });
}

bool ShopData::readLocalData() {
    return datajson::forEachRecord("json/gift.json", [this](const Reader& r) {
        shop_Data* d = records_.add();
        r.get("type", d->type);
        r.get("id", d->id);
        r.get("image", d->image);
        r.get("name", d->name);
        r.get("description", d->description);
        r.get("itemname", d->itemname);
        // Lines may be padded with -1.
        r.get("item", d->item, true);
        // Negative entries go wherever they stand: 2, 5, -1, -1 gives 2, 5, and so does 2, -1, 5,
        // so an index here can differ from the one in the file.
        r.get("num", d->num, true);
        r.get("itemType", d->itemType, true);
        r.get("itemLevel", d->itemLevel, true);
    });
}

bool TipsData::readLocalData() {
    return datajson::forEachRecord("json/tips.json", [this](const Reader& r) {
        // An empty JSON object still adds a record made of defaults; an array element that is not
        // an object adds none.
        tips_Data* d = records_.add();
        r.get("id", d->id);
        r.get("description", d->description);
        r.get("image", d->image);
    });
}
