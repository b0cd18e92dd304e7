/*
 * Loads the partner tables and builds owned partners from them. A base record gives the star rank,
 * the rank selects a growth list, and the level selects the row in it. createPetData joins that
 * row with the base record, the skill and the shots, and PET_DATA::updateData repeats the row part
 * after a level change. Shots come from the BulletData table through the shared registry, and new
 * instance numbers come from the profile.
 */
#include "data/PetData.h"

#include "data/BaseGameData.h"
#include "data/JsonTable.h"

bool PetData::readLocalData() {
    bool ok = datajson::forEachRecord("json/pet.json", [this](const datajson::Reader& r) {
        pet_BaseData* p = bases_.add();
        r.get("id", p->id);
        r.get("name", p->name);
        r.get("imageId", p->imageId);
        r.get("effectId", p->effectId);
        r.get("level", p->level);
        r.get("maxLv", p->maxLv);
        r.get("introdution", p->introdution);
        r.get("stars", p->stars);
        r.get("attack", p->attack);
        r.get("maxAttack", p->maxAttack);
        r.get("skill", p->skill);
        r.get("bullet", p->bullet);
        r.get("salePrice", p->salePrice);
    });
    if (!ok) return false;
    for (int s = 1; s <= kStarRanks; ++s) {
        std::string file = "json/" + std::to_string(s) + "star.json";
        growth_.emplace_back();
        // Valid only until the next emplace_back, which may move the lists; it is used up within
        // this pass.
        RecordList<Pet_GrowthData>& rows = growth_.back();
        ok = datajson::forEachRecord(file.c_str(), [&rows](const datajson::Reader& r) {
            Pet_GrowthData* g = rows.add();
            r.get("level", g->level);
            r.get("attack", g->attack);
            r.get("costType", g->costType);
            r.get("costNum", g->costNum);
            r.get("salePrice", g->salePrice);
            r.get("bulletline", g->bulletline);
        });
        if (!ok) return false;
    }
    // PlaneData reads the same file into its own records, with three more keys.
    return datajson::forEachRecord("json/skill.json", [this](const datajson::Reader& r) {
        Pet_SkillData* s = skills_.add();
        r.get("id", s->id);
        r.get("name", s->name);
        r.get("description", s->description);
        r.get("skillIcon", s->skillIcon);
    });
}

std::vector<Pet_GrowthData*> PetData::getAllPetGrowthData() {
    std::vector<Pet_GrowthData*> out;
    for (const auto& rows : growth_) {
        auto part = rows.all();
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

pet_BaseData* PetData::getBaseDataById(int id) const {
    return bases_.find([id](const pet_BaseData& p) { return p.id == id; });
}

Pet_SkillData* PetData::getSkillDataById(int id) const {
    return skills_.find([id](const Pet_SkillData& s) { return s.id == id; });
}

Pet_GrowthData* PetData::getGrowthData(int stars, int level) const {
    // Rank 1 is list 0, so rank 3 reads growth_[2]. A rank of 0 would index before the first list.
    // The upper bound is what was loaded, not kStarRanks, so a load that stopped early gives null
    // here.
    if (stars < 1 || static_cast<size_t>(stars) > growth_.size()) return nullptr;
    return growth_[stars - 1].find([level](const Pet_GrowthData& g) { return g.level == level; });
}

PET_DATA* PetData::createPetData(int level, int id, int instanceNumber) {
    pet_BaseData* b = getBaseDataById(id);
    if (!b) return nullptr;
    Pet_GrowthData* g = getGrowthData(b->stars, level);
    if (!g) return nullptr;
    Pet_SkillData* s = getSkillDataById(b->skill);

    auto* pet = new PET_DATA();
    pet->level = level;
    pet->id = id;
    // A copy, so that writing the level's attack on the next line leaves the shared table record
    // alone.
    pet->base = *b;
    pet->base.attack = g->attack;
    pet->bulletline = g->bulletline;
    pet->costType = g->costType;
    pet->costNum = g->costNum;
    pet->salePrice = g->salePrice;
    // A saved partner keeps the number it was saved under, which the left and right partner ids in
    // the file refer to; 0 marks a new partner.
    if (instanceNumber != 0) {
        pet->onlyid = instanceNumber;
    } else {
        BaseGameData* profile = BaseGameData::getInstance();
        pet->onlyid = profile->getOnlyID();
        profile->idAdd();
    }
    // An unknown skill id does not fail the creation; the partner keeps an empty skill with id 0.
    if (s) pet->skill = *s;
    if (BulletData* shots = GameDataManger::getInstance()->getData<BulletData>("BulletData")) {
        if (bullet_data* bd = shots->getDataById(b->bullet)) pet->bullets.push_back(bd);
        if (bulletline_data* l = shots->getLineDataById(g->bulletline)) pet->bulletlines.push_back(l);
    }
    return pet;
}

void PET_DATA::levelUp(int n) {
    level = n != 0 ? n : level + 1;
    updateData();
}

void PET_DATA::updateData() {
    GameDataManger* registry = GameDataManger::getInstance();
    PetData* pets = registry->getData<PetData>("PetData");
    Pet_GrowthData* g = pets ? pets->getGrowthData(base.stars, level) : nullptr;
    if (!g) return;
    base.level = g->level;
    level = g->level;
    base.attack = g->attack;
    bulletline = g->bulletline;
    costType = g->costType;
    costNum = g->costNum;
    salePrice = g->salePrice;
    // Emptied first so that the previous level's pattern goes. bullets stays, since its entry
    // comes from the base record, which names the same bullet at every level.
    bulletlines.clear();
    if (BulletData* shots = registry->getData<BulletData>("BulletData"))
        if (bulletline_data* l = shots->getLineDataById(g->bulletline)) bulletlines.push_back(l);
}
