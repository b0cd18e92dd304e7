/*
 * Loads the heroine tables and builds owned heroines that carry the stats of one level. The growth
 * lists are filed by position, and lookups turn an id back into that position. PLANE_DATA takes
 * its starting values from a base record plus a growth row, so the tables must be loaded before an
 * instance is made. It then moves up one row at a time, rebuilding its shots from the row on each
 * step.
 */
#include "data/PlaneData.h"

#include "data/JsonTable.h"
#include "engine/base/Log.h"

bool PlaneData::readLocalData() {
    bool ok = datajson::forEachRecord("json/character.json", [this](const datajson::Reader& r) {
        plane_BaseData* p = bases_.add();
        r.get("id", p->id);
        r.get("name", p->name);
        r.get("imageId", p->imageId);
        r.get("nameImage", p->nameImage);
        r.get("effectId", p->effectId);
        r.get("animation1", p->animation1);
        r.get("animation", p->animation);
        r.get("level", p->level);
        r.get("maxLevel", p->maxLevel);
        r.get("characterdes", p->characterdes);
        r.get("stars", p->stars);
        r.get("hp", p->hp);
        r.get("maxHp", p->maxHp);
        r.get("attack", p->attack);
        r.get("maxAttack", p->maxAttack);
        r.get("speed", p->speed);
        r.get("width", p->width);
        r.get("height", p->height);
        r.get("realwidth", p->realwidth);
        r.get("realheight", p->realheight);
        r.get("skill", p->skill);
        r.get("skill1", p->skill1);
        r.get("priceTpye", p->priceTpye);
        r.get("priceNum", p->priceNum);
        r.get("voice", p->voice);
        r.get("headImage", p->headImage);
    });
    if (!ok) {
        eng::log("read planebaseData failed");
        return false;
    }
    // One growth file for every base record (plane 10001 + k reads json/character<10001 + k>.json).
    for (size_t k = 0; k < bases_.size(); ++k) {
        // The number comes from the record's position, not from its id, and getGrowthDataByIDLevel
        // relies on the same rule: the records must stand in id order from 10001 without gaps, or
        // a heroine gets another's rows.
        std::string file = "json/character" + std::to_string(10001 + k) + ".json";
        growth_.emplace_back();
        RecordList<plane_GrowthData>& rows = growth_.back();
        ok = datajson::forEachRecord(file.c_str(), [&rows](const datajson::Reader& r) {
            plane_GrowthData* g = rows.add();
            r.get("level", g->level);
            r.get("hp", g->hp);
            r.get("attack", g->attack);
            r.get("costType", g->costType);
            r.get("costNum", g->costNum);
            r.get("bulletId", g->bulletId);
            r.get("bulletlineId", g->bulletlineId);
        });
        if (!ok) {
            eng::log("read planeGrowthData failed");
            return false;
        }
    }
    ok = datajson::forEachRecord("json/skill.json", [this](const datajson::Reader& r) {
        plane_SkillData* s = skills_.add();
        r.get("id", s->id);
        r.get("name", s->name);
        r.get("description", s->description);
        r.get("skillIcon", s->skillIcon);
        r.get("type", s->type);
        r.get("num", s->num);
        r.get("skilleffect", s->skilleffect);
    });
    if (!ok) {
        eng::log("read planeSkillData failed");
        return false;
    }
    return true;
}

std::vector<plane_GrowthData*> PlaneData::getAllPlaneGrowthData() {
    std::vector<plane_GrowthData*> out;
    for (const auto& rows : growth_) {
        auto part = rows.all();
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

plane_BaseData* PlaneData::getBaseDataById(int id) const {
    return bases_.find([id](const plane_BaseData& p) { return p.id == id; });
}

plane_SkillData* PlaneData::getSkillDataByID(int id) const {
    return skills_.find([id](const plane_SkillData& s) { return s.id == id; });
}

plane_GrowthData* PlaneData::getGrowthDataByIDLevel(int id, int level) const {
    if (id < 10001) return nullptr;
    // Id 10003 becomes list 2. The test above comes first because a negative difference would turn
    // into a huge size_t.
    size_t k = static_cast<size_t>(id - 10001);
    if (k >= growth_.size()) return nullptr;
    return growth_[k].find([level](const plane_GrowthData& g) { return g.level == level; });
}

PLANE_DATA* PLANE_DATA::creatPlaneDataByid(int id, int level) {
    auto* p = new PLANE_DATA();
    // A half-built instance is freed here, so the caller gets either a complete heroine, which it
    // then owns, or null.
    if (!p->initData(id, level)) {
        delete p;
        return nullptr;
    }
    return p;
}

// Looked up once and kept; while this is null, initData returns false and levelUP changes nothing.
PLANE_DATA::PLANE_DATA() { table = GameDataManger::getInstance()->getData<PlaneData>("PlaneData"); }

void PLANE_DATA::fillShots(const plane_GrowthData& row) {
    bullets.clear();
    bulletlines.clear();
    BulletData* shots = GameDataManger::getInstance()->getData<BulletData>("BulletData");
    if (!shots) return;
    for (size_t i = 0; i < row.bulletId.size(); ++i) {
        // Ids are matched by position: a row with three bullets and two patterns gives three
        // bullets, two patterns and one log line. Ids that BulletData does not find add nothing.
        if (bullet_data* b = shots->getDataById(row.bulletId[i])) bullets.push_back(b);
        if (i >= row.bulletlineId.size()) {
            eng::log("PLANE_DATA: plane %d level %d lists fewer patterns than bullets", base.id, row.level);
            continue;
        }
        if (bulletline_data* l = shots->getLineDataById(row.bulletlineId[i])) bulletlines.push_back(l);
    }
}

bool PLANE_DATA::initData(int id, int lv) {
    if (!table) return false;
    plane_BaseData* b = table->getBaseDataById(id);
    if (!b) return false;
    plane_GrowthData* g = table->getGrowthDataByIDLevel(id, lv);
    if (!g) return false;
    // All lookups that can fail the call are done by now, so a false return leaves the instance as
    // it was.
    level = lv;
    // A new heroine has her record's hit points; one built at a higher level (a saved heroine
    // rebuilt at load, a pack's) has her row's, as her upgrades gave her.
    hp = lv > 1 ? g->hp : b->hp;
    attack = g->attack;
    costType = g->costType;
    costNum = g->costNum;
    // base is a copy, while skill and skill1 point into the table and are null for an id it lacks,
    // so the heroine must not outlive PlaneData.
    base = *b;
    skill = table->getSkillDataByID(b->skill);
    skill1 = table->getSkillDataByID(b->skill1);
    fillShots(*g);
    return true;
}

// The row is fetched before anything changes. From level 4 it takes row 5, whose cost is then the
// price of going on to level 6; base keeps the record's own values.
void PLANE_DATA::levelUP() {
    plane_GrowthData* g = table ? table->getGrowthDataByIDLevel(base.id, level + 1) : nullptr;
    if (!g) {
        // Going past the last row would leave the plane with a level it has no stats for.
        eng::log("PLANE_DATA: plane %d has no growth row for level %d; not upgraded", base.id, level + 1);
        return;
    }
    ++level;
    hp = g->hp;
    attack = g->attack;
    costType = g->costType;
    costNum = g->costNum;
    fillShots(*g);
}
