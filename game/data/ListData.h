// The tables consumers only scan: exchange offers, daily rewards, partner draws, achievements,
// gift packs and loading tips.
#pragma once
#include <string>
#include <vector>

#include "data/GameData.h"

// "json/shop.json": one offer of the currency exchange page.
struct recharge_Data {
    int gold = -1;            // gold received (gold mode)
    int exchangeDiamond = -1; // diamonds paid for it
    int diamond = -1;         // diamonds received (diamond mode)
    std::string imageGold;
    std::string imageDiamond;
};

// "json/dailysign.json": list position d is the reward of sign-in day d + 1.
struct reward_Data {
    int day = -1;
    int type = -1;     // 1 gold, 2 diamonds, 3 prop, 4 diamond-draw partner, 5 plane
    int rewardId = -1; // prop id (3) or plane id (5)
    int num = -1;
    std::string image;
    std::string description;
};

// "json/capsuleoutGold.json" / "json/capsuleoutDiamond.json": weighted partner draws.
struct capsuleoutGold_Data {
    int petid = -1;
    int petnum = -1;
    int percent = -1; // weight in thousandths
    int lv = -1;
};

struct capsuleoutDiamond_Data {
    int petid = -1;
    int petnum = -1;
    int percent = -1;
    int lv = -1;
};

// "json/achieve.json".
struct achievement_Data {
    int id = -1;
    int triggerType = -1;  // 1 km flown, 2 next mission, 3 plane upgrades, 4 partners, 5 shares, 6 deaths, 7 new planes
    int triggerData1 = -1; // threshold
    int rewardType1 = -1;  // 1 gold, 2 diamonds, 3 prop
    int rewardId1 = -1;
    int rewardNum1 = -1;
    std::string description;
    std::string image;
};

// "json/gift.json": one gift pack. Negative list values are dropped while reading.
struct shop_Data {
    int type = -1;
    int id = -1;
    std::string image;
    std::string name;
    std::string description;
    std::string itemname;
    std::vector<int> item;      // prop, plane or partner id of each line
    std::vector<int> num;       // amounts
    std::vector<int> itemType;  // 1 gold, 2 diamonds, 3 prop, 4 plane, 5 partner
    std::vector<int> itemLevel; // level of a plane or partner line
};

// "json/tips.json".
struct tips_Data {
    int id = -1;
    std::string description;
    std::string image;
};

class RechargeData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<recharge_Data*> getAllRechargeData() { return records_.all(); }

private:
    RecordList<recharge_Data> records_;
};

class RewardData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<reward_Data*> getAllRewardData() { return records_.all(); }

private:
    RecordList<reward_Data> records_;
};

class CapsuleoutGoldData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<capsuleoutGold_Data*> getAllCapsuleoutGoldData() { return records_.all(); }

private:
    RecordList<capsuleoutGold_Data> records_;
};

class CapsuleoutDiamondData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<capsuleoutDiamond_Data*> getAllCapsuleoutDiamondData() { return records_.all(); }

private:
    RecordList<capsuleoutDiamond_Data> records_;
};

class AchievementData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<achievement_Data*> getAllAchievementData() { return records_.all(); }

private:
    RecordList<achievement_Data> records_;
};

class ShopData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<shop_Data*> getAllShopData() { return records_.all(); }

private:
    RecordList<shop_Data> records_;
};

class TipsData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<tips_Data*> getAllTipsData() { return records_.all(); }

private:
    RecordList<tips_Data> records_;
};
