// Partners: base records ("json/pet.json", ids in the 20000s), one growth table per star rank
// ("json/1star.json" … "json/4star.json") and the skills ("json/skill.json"). PET_DATA is an
// owned partner at a level.
#pragma once
#include <string>
#include <vector>

#include "data/BulletData.h"
#include "data/GameData.h"

struct pet_BaseData {
    int id = -1;
    std::string name;
    std::string imageId;
    std::string effectId; // battle animation
    int level = 1;
    int maxLv = 999;
    std::string introdution;
    int stars = -1; // 1 to 4; selects the growth table
    int attack = -1;
    int maxAttack = 0;
    int skill = 0;  // Pet_SkillData id
    int bullet = 0; // bullet id fired
    int salePrice = 0;
};

struct Pet_GrowthData {
    int level = 0;
    int attack = 0;
    int costType = 0; // 1 gold
    int costNum = 0;
    int salePrice = 0;
    int bulletline = 0; // pattern id at this level
};

struct Pet_SkillData {
    int id = 0;
    std::string name;
    std::string description;
    std::string skillIcon;
};

class PET_DATA;

class PetData : public GameData {
public:
    static constexpr int kStarRanks = 4;

    bool readLocalData() override;
    virtual std::vector<pet_BaseData*> getAllPetBaseData() { return bases_.all(); }
    virtual std::vector<Pet_SkillData*> getAllPetSkillData() { return skills_.all(); }
    // Every growth row, rank 1 first.
    virtual std::vector<Pet_GrowthData*> getAllPetGrowthData();

    pet_BaseData* getBaseDataById(int id) const;
    Pet_SkillData* getSkillDataById(int id) const;
    Pet_GrowthData* getGrowthData(int stars, int level) const;
    // New partner of kind `id` at `level`; `instanceNumber` 0 takes the profile's next number.
    // Null when the kind or its growth row does not exist.
    PET_DATA* createPetData(int level, int id, int instanceNumber);

private:
    RecordList<pet_BaseData> bases_;
    std::vector<RecordList<Pet_GrowthData>> growth_; // list s - 1: star rank s
    RecordList<Pet_SkillData> skills_;
};

class PET_DATA {
public:
    // Level `n`, or one level up when `n` is 0, then the level's growth row.
    void levelUp(int n);
    // Applies the growth row of the current level; the shots stay.
    void updateData();
    const std::string& getName() const { return base.name; }

    int level = 0;
    int id = 0;       // partner kind
    int costType = 0; // upgrade currency
    int costNum = 0;  // upgrade price
    int salePrice = 0;
    int onlyid = 0;     // unique instance number
    int bulletline = 0; // pattern id of the growth row
    pet_BaseData base;  // "attack" holds the current level's attack
    Pet_SkillData skill;
    std::vector<bullet_data*> bullets;
    std::vector<bulletline_data*> bulletlines;
};
