// Heroines: base records ("json/character.json", ids from 10001), one growth file per plane
// ("json/character<id>.json", one row per level) and the skills ("json/skill.json").
// PLANE_DATA is an owned heroine at a level.
#pragma once
#include <string>
#include <vector>

#include "data/BulletData.h"
#include "data/GameData.h"

struct plane_BaseData {
    int id = -1;
    std::string name;
    std::string imageId;   // portrait, under "UI/"
    std::string nameImage;
    std::string effectId;
    std::string animation1; // entrance effect layout
    std::string animation;
    int level = -1;
    int maxLevel = -1;
    std::string characterdes;
    int stars = -1;
    int hp = -1;
    int maxHp = -1;
    int attack = -1;
    int maxAttack = -1;
    int speed = -1;
    int width = -1, height = -1;
    int realwidth = 0, realheight = 0; // hit box
    int skill = -1;      // passive skill id
    int skill1 = -1;     // second skill id
    int priceTpye = -1;  // unlock currency: 1 gold, otherwise diamonds
    int priceNum = -1;
    std::string voice;
    std::string headImage;
};

struct plane_GrowthData {
    int level = 0;
    int hp = 0;
    int attack = 0;
    int costType = 0; // currency of the upgrade to the next level: 1 gold, otherwise diamonds
    int costNum = 0;
    std::vector<int> bulletId;
    std::vector<int> bulletlineId; // by position
};

struct plane_SkillData {
    int id = 0;
    std::string name;
    std::string description;
    std::string skillIcon;
    int type = 0; // bonus kind (2 gold, 7 distance score, 8 star score; others read by the battle)
    int num = 0;  // bonus size in percent
    std::string skilleffect;
};

class PlaneData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<plane_BaseData*> getAllPlaneData() { return bases_.all(); }
    // Every row of every growth file, file after file.
    virtual std::vector<plane_GrowthData*> getAllPlaneGrowthData();
    virtual std::vector<plane_SkillData*> getAllPlaneSkillData() { return skills_.all(); }

    plane_BaseData* getBaseDataById(int id) const;
    plane_SkillData* getSkillDataByID(int id) const;
    // Row `level` of plane `id`'s growth file, or null (ids below 10001 and ids past the last
    // plane have no growth rows).
    plane_GrowthData* getGrowthDataByIDLevel(int id, int level) const;
    size_t growthListCount() const { return growth_.size(); }

private:
    RecordList<plane_BaseData> bases_;
    std::vector<RecordList<plane_GrowthData>> growth_; // list k: plane 10001 + k
    RecordList<plane_SkillData> skills_;
};

class PLANE_DATA {
public:
    // New instance, or null when the plane or its growth row does not exist.
    static PLANE_DATA* creatPlaneDataByid(int id, int level);

    PLANE_DATA();
    bool initData(int id, int level);
    // One level up, from the next growth row. Stops short of a missing row (with a log line).
    void levelUP();

    int level = 0;
    int hp = 0;
    int attack = 0;
    int costType = 0; // upgrade currency
    int costNum = 0;  // upgrade price
    plane_BaseData base;
    plane_SkillData* skill = nullptr;
    plane_SkillData* skill1 = nullptr;
    std::vector<bullet_data*> bullets;         // shots
    std::vector<bulletline_data*> bulletlines; // patterns
    PlaneData* table = nullptr;

private:
    void fillShots(const plane_GrowthData& row);
};
