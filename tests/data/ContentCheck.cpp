// Checks the real tables in the built assets: every table reads, and every id one table names
// exists in the table it points into (bullets, patterns, skills, props, planes, partners, growth
// rows), plus the shape the game relies on (35 missions, endless cycle, 7 daily rewards, draw
// weights). Each test lists every problem it finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "data/BulletData.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "data/JsonTable.h"
#include "data/ListData.h"
#include "data/MissionData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"
#include "engine/base/Log.h"
#include "platform/FileService.h"

namespace {

using Problems = std::vector<std::string>;

// Puts each problem on an indented line of its own for the failure message; an empty list gives an
// empty string.
std::string listed(const Problems& p) {
    std::ostringstream s;
    for (const auto& line : p) s << "\n  " << line;
    return s.str();
}

// Joins its arguments into one string with a fold over <<, from left to right, so numbers and text
// can be mixed without converting them first.
template <class... A>
std::string str(A&&... parts) {
    std::ostringstream s;
    (s << ... << parts);
    return s.str();
}

// The tables are read once for the whole suite and shared by its tests, which only look things up.
// A test gathers its problems in a list and expects that list to be empty at the end, so one run
// shows them all.
class Content : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        eng::setLogQuiet(true);
        // The file provider has to be in place before the tables are registered below, since they
        // are read from the assets folder through it.
        auto fs = std::make_unique<platform::FileService>(std::vector<std::string>{VK_ASSETS});
        // The process id in the folder's name keeps runs at the same time out of each other's way.
        writable_ = std::filesystem::temp_directory_path() / ("vkcontent-" + std::to_string(::getpid()));
        fs->setWritablePath(writable_.string());
        eng::setFileProvider(std::move(fs));
        // The sink is there only while the tables are read. The lines it gathers stay in log_, so
        // the first test can print them if a table failed.
        logId_ = eng::addLogSink([](const std::string& l) { log_.push_back(l); });
        // The result is kept rather than checked here; EveryTableReads reports it together with
        // the failed tables and the log.
        allRead_ = GameDataManger::getInstance()->RegisterAllDataMode();
        eng::removeLogSink(logId_);
    }
    static void TearDownTestSuite() {
        GameDataManger::destroyInstance();
        // With an error code, remove_all reports trouble there instead of throwing, so a folder
        // that can't be deleted doesn't fail the suite.
        std::error_code ec;
        std::filesystem::remove_all(writable_, ec);
    }

    // T must be the class that belongs to the name: the caller pairs the two by hand, which is why
    // the tables used most have their own short functions below.
    template <class T>
    static T* table(const char* name) {
        return GameDataManger::getInstance()->getData<T>(name);
    }
    static BulletData* bullets() { return table<BulletData>("BulletData"); }
    static PlaneData* planes() { return table<PlaneData>("PlaneData"); }
    static PetData* pets() { return table<PetData>("PetData"); }
    static PropsData* props() { return table<PropsData>("PropsData"); }

    // Reports each record whose id was already seen, using the id function to read it. Ids 1, 2, 1
    // give one problem, for the third record; the first holder of an id is never reported.
    template <class T, class Id>
    static void uniqueIds(const char* what, const std::vector<T*>& records, Id id, Problems& p) {
        std::set<int> seen;
        for (T* r : records)
            if (!seen.insert(id(*r)).second) p.push_back(str(what, " ", id(*r), ": duplicate id (later record unreachable)"));
    }

    // These are static because the suite's set-up is static and runs before any test object
    // exists; inline lets them be defined right here in the class.
    static inline bool allRead_ = false;
    static inline std::vector<std::string> log_;
    static inline int logId_ = 0;
    static inline std::filesystem::path writable_;
};

TEST_F(Content, EveryTableReads) {
    EXPECT_TRUE(allRead_) << "failed tables:" << listed(GameDataManger::getInstance()->failedTables())
                          << "\nlog:" << listed(log_);
    Problems p;
    // A table that is not registered comes back as null, so a name missing from the registration
    // shows up here by itself.
    for (const char* name : {"BulletData", "PetData", "EnemyData", "PropsData", "PlaneData", "RechargeData",
                             "RewardData", "CapsuleoutGoldData", "CapsuleoutDiamondData", "AchievementData",
                             "ShopData", "MissionData", "TipsData"})
        if (!GameDataManger::getInstance()->getDataByName(name)) p.push_back(str(name, " not registered"));
    if (table<TipsData>("TipsData")->getAllTipsData().empty()) p.push_back("no loading tips");
    if (table<RechargeData>("RechargeData")->getAllRechargeData().empty()) p.push_back("no exchange offers");
    EXPECT_TRUE(p.empty()) << listed(p);
}

// Checks the bullets and their patterns on their own terms. The tests after this one check that
// the ids other tables hold lead to one of these records.
TEST_F(Content, BulletsAndPatterns) {
    Problems p;
    auto all = bullets()->getAllBulletData();
    if (all.empty()) p.push_back("no bullets");
    for (bullet_data* b : all) {
        if (b->speed <= 0) p.push_back(str("bullet ", b->id, ": \"speed\" (fire period) must be positive"));
        if (b->bulletType.empty()) p.push_back(str("bullet ", b->id, ": no \"bulletType\""));
    }
    for (bulletline_data* l : bullets()->getAllBulletLineData())
        if (l->name.empty()) p.push_back(str("pattern ", l->id, ": no \"name\""));
    uniqueIds("bullet", all, [](const bullet_data& b) { return b.id; }, p);
    uniqueIds("pattern", bullets()->getAllBulletLineData(), [](const bulletline_data& b) { return b.id; }, p);
    EXPECT_TRUE(p.empty()) << listed(p);
}

TEST_F(Content, EnemiesNameExistingBulletsPatternsAndProps) {
    Problems p;
    // The enemy table drops unknown ids while reading, so read the ids themselves.
    datajson::forEachRecord("json/enemy.json", [&p](const datajson::Reader& r) {
        int id = 0;
        // The lists are made anew for each record, so no ids carry over from one enemy to the
        // next.
        std::vector<int> shots, lines, drops, counts;
        r.get("id", id);
        r.get("bullet", shots);
        r.get("bulletline", lines);
        r.get("dropId", drops);
        r.get("dropNum", counts);
        for (int b : shots)
            if (!bullets()->getDataById(b)) p.push_back(str("enemy ", id, ": bullet ", b, " does not exist"));
        for (int l : lines)
            if (!bullets()->getLineDataById(l)) p.push_back(str("enemy ", id, ": pattern ", l, " does not exist"));
        for (int d : drops)
            if (!props()->getDataById(d)) p.push_back(str("enemy ", id, ": drop prop ", d, " does not exist"));
        // The two lists are paired by position, one count for each dropped prop, so their lengths
        // must agree.
        if (drops.size() != counts.size()) p.push_back(str("enemy ", id, ": \"dropId\" and \"dropNum\" differ in length"));
    });
    // Back to the table as the game loaded it, for the checks that don't depend on the dropped
    // ids.
    auto enemies = table<EnemyData>("EnemyData")->getAllEnemyData();
    if (enemies.empty()) p.push_back("no enemies");
    uniqueIds("enemy", enemies, [](const enemy_data& e) { return e.id; }, p);
    EXPECT_TRUE(p.empty()) << listed(p);
}

TEST_F(Content, PlanesSkillsAndGrowthRows) {
    Problems p;
    auto bases = planes()->getAllPlaneData();
    if (bases.size() < 2) p.push_back("fewer than two heroines");
    for (size_t k = 0; k < bases.size(); ++k) {
        plane_BaseData* b = bases[k];
        // Growth file k belongs to plane 10001 + k, so the records must run from 10001 in order.
        if (b->id != int(10001 + k)) p.push_back(str("heroine at position ", k, " has id ", b->id, ", expected ", 10001 + k));
        // The first skill is required of every heroine. The second is optional: zero or less means
        // she has none, and only a positive id is looked up.
        if (!planes()->getSkillDataByID(b->skill)) p.push_back(str("heroine ", b->id, ": skill ", b->skill, " does not exist"));
        if (b->skill1 > 0 && !planes()->getSkillDataByID(b->skill1))
            p.push_back(str("heroine ", b->id, ": skill1 ", b->skill1, " does not exist"));
        if (k + 1 == bases.size()) continue; // the heroine still to come has no growth file
        if (b->maxLevel < 1) p.push_back(str("heroine ", b->id, ": no \"maxLevel\""));
        // Rows are needed for two levels past the maximum: a maxLevel of 50 asks for levels 1 to
        // 52. With a maxLevel of 0, which is reported above, levels 1 and 2 are still checked.
        for (int lv = 1; lv <= b->maxLevel + 2; ++lv) {
            plane_GrowthData* g = planes()->getGrowthDataByIDLevel(b->id, lv);
            if (!g) {
                p.push_back(str("heroine ", b->id, ": no growth row for level ", lv));
                // There is no row to look into, so go on with the next level; each missing level
                // gets a line of its own.
                continue;
            }
            if (g->bulletId.empty()) p.push_back(str("heroine ", b->id, " level ", lv, ": no bullets"));
            // Every bullet needs a pattern at its position. Three bullets with two patterns are
            // reported; spare patterns are allowed.
            if (g->bulletlineId.size() < g->bulletId.size())
                p.push_back(str("heroine ", b->id, " level ", lv, ": fewer patterns than bullets"));
            for (int id : g->bulletId)
                if (!bullets()->getDataById(id)) p.push_back(str("heroine ", b->id, " level ", lv, ": bullet ", id, " does not exist"));
            for (int id : g->bulletlineId)
                if (!bullets()->getLineDataById(id))
                    p.push_back(str("heroine ", b->id, " level ", lv, ": pattern ", id, " does not exist"));
        }
    }
    for (int id : {10001, 10002}) // the first-run and missing-key planes
        if (!planes()->getGrowthDataByIDLevel(id, 1)) p.push_back(str("heroine ", id, " cannot be created at level 1"));
    uniqueIds("skill", planes()->getAllPlaneSkillData(), [](const plane_SkillData& s) { return s.id; }, p);
    EXPECT_TRUE(p.empty()) << listed(p);
}

TEST_F(Content, PartnersSkillsAndGrowthRows) {
    Problems p;
    auto all = pets()->getAllPetBaseData();
    // Collects the star ranks in use, so the loop further down can tell which rank has no partner
    // at all.
    std::set<int> ranks;
    for (pet_BaseData* b : all) {
        if (b->stars < 1 || b->stars > PetData::kStarRanks) p.push_back(str("partner ", b->id, ": star rank ", b->stars));
        ranks.insert(b->stars);
        // Zero means no skill here; any other value, a negative one too, must be found in the
        // skill table.
        if (b->skill != 0 && !pets()->getSkillDataById(b->skill))
            p.push_back(str("partner ", b->id, ": skill ", b->skill, " does not exist"));
        if (!bullets()->getDataById(b->bullet)) p.push_back(str("partner ", b->id, ": bullet ", b->bullet, " does not exist"));
        // Growth rows are found by star rank and level, so partners of one rank share them. The
        // cap of 200 keeps a wildly large maxLv from making this loop run on, and levels above it
        // are not looked at.
        for (int lv = 1; lv <= std::min(b->maxLv, 200); ++lv)
            if (!pets()->getGrowthData(b->stars, lv)) {
                p.push_back(str("partner ", b->id, ": no growth row for level ", lv, " of rank ", b->stars));
                // One line is enough for a partner: the first missing level is reported and the
                // rest are skipped, unlike the heroines' loop.
                break;
            }
    }
    // Patterns hang on the growth rows and not on the partner, so they are checked once for each
    // row.
    for (Pet_GrowthData* g : pets()->getAllPetGrowthData())
        if (!bullets()->getLineDataById(g->bulletline))
            p.push_back(str("partner growth level ", g->level, ": pattern ", g->bulletline, " does not exist"));
    for (int s = 1; s <= PetData::kStarRanks; ++s)
        if (!ranks.count(s)) p.push_back(str("no partner of star rank ", s));
    for (int id : {20101, 20304, 20201, 20202, 20203}) // missing-key defaults and the free starter draw
        if (!pets()->getBaseDataById(id)) p.push_back(str("partner ", id, " does not exist"));
    uniqueIds("partner", all, [](const pet_BaseData& b) { return b.id; }, p);
    EXPECT_TRUE(p.empty()) << listed(p);
}

TEST_F(Content, PropsMissionsAndSegments) {
    Problems p;
    // Both ends count, so twenty props in a row must be there.
    for (int id = 30001; id <= 30020; ++id)
        if (!props()->getDataById(id)) p.push_back(str("prop ", id, " does not exist"));
    uniqueIds("prop", props()->getAllPropsData(), [](const props_Data& d) { return d.id; }, p);

    auto* missions = table<MissionData>("MissionData");
    auto stage = missions->getAllMissionData();
    // A wrong count is noted but the loop still runs, so problems of single missions are listed
    // too.
    if (stage.size() != 35) p.push_back(str(stage.size(), " stage missions, expected 35"));
    for (size_t i = 0; i < stage.size(); ++i) {
        mission_Data* m = stage[i];
        // The id must follow from the position: the first mission is 11001 and the 35th is 11035.
        // A gap or a swapped pair is reported at each position it shifts.
        if (m->missionId != int(11001 + i)) p.push_back(str("mission at position ", i, " has id ", m->missionId));
        if (m->tmx.empty()) p.push_back(str("mission ", m->missionId, ": no \"tmx\""));
        if (m->image.empty()) p.push_back(str("mission ", m->missionId, ": no \"image\""));
        if (m->name.empty()) p.push_back(str("mission ", m->missionId, ": no \"name\""));
        // The two values may be equal; only a two-star value above the three-star one is a
        // problem.
        if (m->star2 > m->star3) p.push_back(str("mission ", m->missionId, ": \"2star\" above \"3star\""));
    }
    // Endless segments need a minimum number, a map and an image; their ids and names are not
    // checked.
    auto endless = missions->getAllMissionInfiniteData();
    if (endless.size() < 15) p.push_back(str(endless.size(), " endless segments, expected at least 15"));
    for (mission_Data* m : endless) {
        if (m->tmx.empty()) p.push_back(str("endless segment ", m->missionId, ": no \"tmx\""));
        if (m->image.empty()) p.push_back(str("endless segment ", m->missionId, ": no \"image\""));
    }
    EXPECT_TRUE(p.empty()) << listed(p);
}

TEST_F(Content, RewardsAchievementsDrawsAndPacks) {
    Problems p;
    auto prop = [](int id) { return props()->getDataById(id) != nullptr; };

    auto rewards = table<RewardData>("RewardData")->getAllRewardData();
    if (rewards.size() != 7) p.push_back(str(rewards.size(), " daily rewards, expected 7"));
    for (reward_Data* r : rewards) {
        // What rewardId points to depends on the kind: a prop for 3, a plane for 5. For the other
        // kinds it is not looked at.
        if (r->type < 1 || r->type > 5) p.push_back(str("daily reward day ", r->day, ": kind ", r->type));
        if (r->type == 3 && !prop(r->rewardId)) p.push_back(str("daily reward day ", r->day, ": prop ", r->rewardId, " does not exist"));
        // The plane is looked up at level 1, so it needs a growth row for that level and not only
        // a base record.
        if (r->type == 5 && !planes()->getGrowthDataByIDLevel(r->rewardId, 1))
            p.push_back(str("daily reward day ", r->day, ": plane ", r->rewardId, " cannot be granted"));
    }

    auto achievements = table<AchievementData>("AchievementData")->getAllAchievementData();
    for (achievement_Data* a : achievements) {
        if (a->triggerType < 1 || a->triggerType > 7) p.push_back(str("achievement ", a->id, ": trigger ", a->triggerType));
        if (a->rewardType1 < 1 || a->rewardType1 > 3) p.push_back(str("achievement ", a->id, ": reward kind ", a->rewardType1));
        if (a->rewardType1 == 3 && !prop(a->rewardId1))
            p.push_back(str("achievement ", a->id, ": prop ", a->rewardId1, " does not exist"));
        if (a->description.empty()) p.push_back(str("achievement ", a->id, ": no \"description\""));
    }
    uniqueIds("achievement", achievements, [](const achievement_Data& a) { return a.id; }, p);

    // The two draw tables have different record types, so the lambda takes them as auto; it only
    // needs petid, lv and percent from each record.
    auto draws = [&](const char* what, auto records) {
        int sum = 0;
        for (auto* d : records) {
            sum += d->percent;
            // The partner is looked up first, and its star rank is read only in the else branch,
            // where it is known to exist. The rank and the drawn level together must have a growth
            // row.
            if (!pets()->getBaseDataById(d->petid)) p.push_back(str(what, ": partner ", d->petid, " does not exist"));
            else if (!pets()->getGrowthData(pets()->getBaseDataById(d->petid)->stars, d->lv))
                p.push_back(str(what, ": partner ", d->petid, " has no level ", d->lv));
        }
        // Weights are parts of a thousand: 25 is a chance of 2.5 in a hundred. A total of 990 or
        // 1010 would break that reading, so it must be exact.
        if (sum != 1000) p.push_back(str(what, ": weights sum to ", sum, ", expected 1000"));
    };
    draws("gold draw", table<CapsuleoutGoldData>("CapsuleoutGoldData")->getAllCapsuleoutGoldData());
    draws("diamond draw", table<CapsuleoutDiamondData>("CapsuleoutDiamondData")->getAllCapsuleoutDiamondData());

    auto packs = table<ShopData>("ShopData")->getAllShopData();
    std::set<int> packIds;
    for (shop_Data* s : packs) {
        packIds.insert(s->id);
        // Padding (-1) is dropped while reading and the shop pairs the lists by position, so a
        // line that needs an item, an amount or a level must not come after a padded value.
        for (size_t k = 0; k < s->itemType.size(); ++k) {
            // The kind decides which lists must reach this position: 1 and 2 need an amount, 3 an
            // amount and an item, 4 and 5 an item and a level.
            const int kind = s->itemType[k];
            const std::string line = str("pack ", s->id, " line ", k, " (kind ", kind, "): ");
            if (kind < 1 || kind > 5) {
                p.push_back(line + "unknown kind");
                // Without a known kind there is no telling what the line needs, so its other
                // checks are skipped.
                continue;
            }
            if (kind <= 3 && k >= s->num.size()) p.push_back(line + "no \"num\" at this position");
            if (kind <= 2) continue;
            if (k >= s->item.size()) {
                p.push_back(line + "no \"item\" at this position (padding before it shifted the list)");
                continue;
            }
            const int id = s->item[k];
            if (kind == 3 && !prop(id)) p.push_back(line + str("\"item\" ", id, " is not a prop"));
            if (kind == 4 || kind == 5) {
                // Only planes and partners have a level, and a padded value earlier in that list
                // shifts it in the same way as the items.
                if (k >= s->itemLevel.size()) {
                    p.push_back(line + "no \"itemLevel\" at this position");
                    continue;
                }
                const int lv = s->itemLevel[k];
                if (kind == 4 && !planes()->getGrowthDataByIDLevel(id, lv))
                    p.push_back(line + str("plane ", id, " cannot be created at level ", lv));
                // The order matters: the partner must be found before its star rank is read for
                // the growth row, and || stops at the first test when it is null.
                if (kind == 5 && (!pets()->getBaseDataById(id) || !pets()->getGrowthData(pets()->getBaseDataById(id)->stars, lv)))
                    p.push_back(line + str("partner ", id, " cannot be created at level ", lv));
            }
        }
    }
    // These packs must exist by id, whatever else the shop holds; the set was filled in the loop
    // above.
    for (int id : {90001, 91001, 91002, 91004, 91005})
        if (!packIds.count(id)) p.push_back(str("pack ", id, " does not exist"));
    // none_of is also true for an empty list, so a shop without any packs is reported here as
    // well.
    if (std::none_of(packs.begin(), packs.end(), [](shop_Data* s) { return s->type == 2; }))
        p.push_back("no pack of type 2");
    uniqueIds("pack", packs, [](const shop_Data& s) { return s.id; }, p);
    EXPECT_TRUE(p.empty()) << listed(p);
}

} // namespace
