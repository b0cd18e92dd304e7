// The configuration tables on the fixture data: registration, reading rules, lookups, the
// owned planes and partners.
#include <gtest/gtest.h>

#include <algorithm>

#include "DataTestSupport.h"
#include "data/BaseGameData.h"
#include "data/BulletData.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/MissionData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"

using datatest::DataEnv;
using datatest::LogCapture;

namespace {

// Reads fixture JSON through the shared table registry and checks the records, the pointers
// between them and the planes and pets built from them. Each test makes its own DataEnv, alters
// asset files if it needs special input, and then calls registerTables, which does the reading, so
// the order matters. Tables are fetched by name from the one registry, which holds whatever was
// registered last. Many checks compare addresses instead of values, because enemies, planes and
// pets refer to the bullet records in BulletData and do not hold copies.
GameDataManger* registry() { return GameDataManger::getInstance(); }
// The name is not derived from T, so each call has to give a type and a name that belong together.
template <class T>
T* table(const char* name) {
    return registry()->getData<T>(name);
}

} // namespace

TEST(Tables, RegistersThirteenTablesByNameWithOwnerAndName) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    const char* names[] = {"BulletData",         "PetData",          "EnemyData",          "PropsData",
                           "PlaneData",          "RechargeData",     "RewardData",         "CapsuleoutGoldData",
                           "CapsuleoutDiamondData", "AchievementData", "ShopData",          "MissionData",
                           "TipsData"};
    for (const char* n : names) {
        GameData* t = registry()->getDataByName(n);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->getName(), n);
        EXPECT_EQ(t->getOwner(), registry());
    }
    // An unknown name gives null and does not create a table.
    EXPECT_EQ(registry()->getDataByName("NoSuchData"), nullptr);
    EXPECT_NE(table<ShopData>("ShopData"), nullptr);

    // Removing one table must leave its neighbours registered, while clearAllData afterwards
    // empties the registry.
    registry()->clearDataByName("TipsData");
    EXPECT_EQ(registry()->getDataByName("TipsData"), nullptr);
    EXPECT_NE(registry()->getDataByName("MissionData"), nullptr);
    registry()->clearAllData();
    EXPECT_EQ(registry()->getDataByName("BulletData"), nullptr);
}

TEST(Tables, RecordsKeepFileOrderDefaultsAndFirstMatchOnDuplicateIds) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    auto* bullets = table<BulletData>("BulletData");
    auto all = bullets->getAllBulletData();
    ASSERT_EQ(all.size(), 4u);
    // A record with a repeated id stays in the list at its place in the file. It is passed over by
    // the lookup and not by the reader, so later positions do not shift.
    EXPECT_EQ(all[2]->bulletType, "zd_dup.png");
    // The earlier of two records with one id wins.
    EXPECT_EQ(bullets->getDataById(1), all[0]);
    EXPECT_EQ(all[0]->bulletType1, "zd_1b.png");
    EXPECT_FLOAT_EQ(all[0]->flightSpeed, 2.5f);
    EXPECT_FLOAT_EQ(all[0]->rotatetime, 0.25f);
    // A record with only an id keeps the defaults.
    EXPECT_FLOAT_EQ(all[3]->flightSpeed, 1.2f);
    EXPECT_FLOAT_EQ(all[3]->rotatetime, 0.5f);
    EXPECT_TRUE(all[3]->bulletType.empty());
    EXPECT_EQ(bullets->getDataById(42), nullptr);
    EXPECT_EQ(bullets->getLineDataById(2)->name, "line2.xml");

    auto* bare = table<PetData>("PetData")->getBaseDataById(29998);
    ASSERT_NE(bare, nullptr);
    // Defaults differ from field to field: level 1, maxLv 999, stars and attack -1, but maxAttack
    // 0. Code that tests for an absent value has to know which one applies.
    EXPECT_EQ(bare->level, 1);
    EXPECT_EQ(bare->maxLv, 999);
    EXPECT_EQ(bare->stars, -1);
    EXPECT_EQ(bare->attack, -1);
    EXPECT_EQ(bare->maxAttack, 0);
    auto* plane = table<PlaneData>("PlaneData")->getBaseDataById(10003);
    // Here an absent maxLevel is -1, unlike the 999 that a pet's maxLv gets.
    EXPECT_EQ(plane->maxLevel, -1);
    EXPECT_EQ(plane->skill, -1);
    EXPECT_EQ(plane->realwidth, 0);
    auto props = table<PropsData>("PropsData");
    EXPECT_EQ(props->getDataById(30001)->overlayMax, 999);
    EXPECT_EQ(props->getDataById(30001)->width, 0);
    EXPECT_EQ(props->getDataById(30001)->gain, -1);
    EXPECT_EQ(props->getDataById(30003)->effect, "UI/item_boom.csb");

    auto* mission = table<MissionData>("MissionData")->getMissionDataById(11002);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->star2, 25);
    EXPECT_EQ(mission->star3, 45);
    EXPECT_DOUBLE_EQ(mission->rank, 0.6);
    EXPECT_EQ(mission->tmx, "stage2.tmx");
    // Endless segments are looked up by their own ids, separate from mission ids such as 11002,
    // and their rank may exceed 1.
    EXPECT_DOUBLE_EQ(table<MissionData>("MissionData")->getMissionInfiniteDataById(1)->rank, 1.25);
}

TEST(Tables, EnemyListsResolveToRecordsDroppingUnknownIds) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    auto* bullets = table<BulletData>("BulletData");
    enemy_data* e = table<EnemyData>("EnemyData")->getDataById(501);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->bullet.size(), 2u);
    // The enemy holds the table's own record, so the same address is expected. Unknown ids leave
    // no null entry, which is why the sizes are checked before indexing.
    EXPECT_EQ(e->bullet[0], bullets->getDataById(1));
    EXPECT_EQ(e->bullet[1], bullets->getDataById(2));
    ASSERT_EQ(e->bulletline.size(), 1u);
    EXPECT_EQ(e->bulletline[0], bullets->getLineDataById(3));
    // Drops stay plain ids and are not resolved to records. Id and amount pair up by position: one
    // of 30003 and two of 30005.
    EXPECT_EQ(e->dropId, (std::vector<int>{30003, 30005}));
    EXPECT_EQ(e->dropNum, (std::vector<int>{1, 2}));
}

TEST(Tables, GiftListsDropPaddingAndMayDifferInLength) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    auto packs = table<ShopData>("ShopData")->getAllShopData();
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0]->item, (std::vector<int>{30003, 10002}));
    EXPECT_EQ(packs[0]->num, (std::vector<int>{5, 1}));
    EXPECT_EQ(packs[0]->itemType, (std::vector<int>{3, 4}));
    // This pack has two items but one level, so code that walks the lists together must check each
    // list's own size before indexing it.
    EXPECT_EQ(packs[0]->itemLevel, (std::vector<int>{1}));
    // A list may also end up empty while another list of the same pack still has an entry.
    EXPECT_TRUE(packs[1]->num.empty());
    EXPECT_EQ(packs[1]->itemType, (std::vector<int>{1}));
}

TEST(Tables, RootThatIsNotAnArrayIsAnEmptyTableAndCountsAsRead) {
    DataEnv env;
    // The text is valid JSON of the wrong shape. An object at the root is not taken as a single
    // record, even though it has an id.
    env.putAsset("json/tips.json", R"({"id": 1, "description": "x"})");
    env.putAsset("json/enemy.json", R"("just a string")");
    // The result is true because both files parse. Unlike a missing file, a wrong root does not
    // mark the table as failed.
    ASSERT_TRUE(env.registerTables());
    EXPECT_TRUE(table<TipsData>("TipsData")->getAllTipsData().empty());
    EXPECT_TRUE(table<EnemyData>("EnemyData")->getAllEnemyData().empty());
}

// A missing file reads as empty text: the parse error names it, the table stops at that file,
// keeps what it read before and is registered all the same.
TEST(Tables, MissingFilesFailTheirTableWithTheLogLines) {
    struct Case {
        const char* file;
        std::vector<const char*> tables;
        std::vector<const char*> lines;
    };
    // skill.json is read by two tables, so its parse error is listed twice and both tables are
    // named. A missing character.json expects the closing line of the plane reader alone.
    const Case cases[] = {
        {"json/bullet.json", {"BulletData"}, {"GetParseError  json/bullet.json\t ", "read bulletData failed"}},
        {"json/bulletline.json", {"BulletData"}, {"GetParseError  json/bulletline.json", "read bulletLineData failed"}},
        {"json/character10002.json", {"PlaneData"}, {"GetParseError  json/character10002.json", "read planeGrowthData failed"}},
        {"json/character.json", {"PlaneData"}, {"read planebaseData failed"}},
        {"json/skill.json", {"PetData", "PlaneData"},
         {"GetParseError  json/skill.json", "GetParseError  json/skill.json", "read planeSkillData failed"}},
        {"json/3star.json", {"PetData"}, {"GetParseError  json/3star.json"}},
        {"json/mission.json", {"MissionData"}, {"GetParseError  json/mission.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DataEnv env;
        // The file must go before registerTables, and every case starts from a complete set of
        // assets in a new DataEnv.
        env.removeAsset(c.file);
        LogCapture log;
        EXPECT_FALSE(env.registerTables());
        std::vector<std::string> failed(c.tables.begin(), c.tables.end());
        // The comparison includes order, so for skill.json PetData must be reported ahead of
        // PlaneData.
        EXPECT_EQ(registry()->failedTables(), failed);
        for (const char* t : c.tables) EXPECT_NE(registry()->getDataByName(t), nullptr);
        for (const char* l : c.lines) {
            // The expected count is how often the line occurs in the case itself: 2 for the
            // skill.json parse error, 1 for a line listed once.
            auto expected = std::count_if(c.lines.begin(), c.lines.end(), [l](const char* x) { return std::string(x) == l; });
            EXPECT_EQ(log.count(l), expected) << l;
        }
    }

    DataEnv env;
    env.removeAsset("json/bulletline.json");
    env.registerTables();
    // Bullets are read before bullet lines, so all four survive the failure of the second file.
    EXPECT_EQ(table<BulletData>("BulletData")->getAllBulletData().size(), 4u);
    // With no lines loaded the enemy's line ids match nothing. They are dropped, and the enemy
    // itself still loads.
    EXPECT_EQ(table<EnemyData>("EnemyData")->getDataById(501)->bulletline.size(), 0u);

    DataEnv env2;
    env2.removeAsset("json/character10003.json");
    // From here the registry holds the tables read from env2, although env is still in scope, so
    // planes has to be fetched after this call.
    env2.registerTables();
    auto* planes = table<PlaneData>("PlaneData");
    // Growth files are read in plane order: 10002 came before the missing 10003 and is kept.
    // Skills come after the growth files, so that list stays empty.
    EXPECT_NE(planes->getGrowthDataByIDLevel(10002, 1), nullptr);
    EXPECT_EQ(planes->getGrowthDataByIDLevel(10003, 1), nullptr);
    EXPECT_TRUE(planes->getAllPlaneSkillData().empty());
}

TEST(Tables, EndlessSegmentFileLogsTheParseErrorWithoutItsName) {
    DataEnv env;
    // The comma before the bracket leaves the object unfinished, which makes the file malformed
    // rather than missing.
    env.putAsset("json/missioninfinite.json", "[{\"missionId\": 1,]");
    LogCapture log;
    EXPECT_FALSE(env.registerTables());
    EXPECT_EQ(log.count("GetParseError"), 1);
    EXPECT_EQ(log.count("missioninfinite"), 0);
    // The ordinary missions are read before the endless segments and stay available when the
    // second file fails.
    EXPECT_EQ(table<MissionData>("MissionData")->getAllMissionData().size(), 2u);
}

TEST(Tables, ATableNestedTooDeepFailsWithALogLineInsteadOfCrashing) {
    DataEnv env;
    std::string deep = "[";
    // Each repeat opens an object and an array, so the depth grows by two per step and goes far
    // beyond the limit named in the log line.
    for (int i = 0; i < 200000; ++i) deep += "{\"id\":[";
    env.putAsset("json/tips.json", deep);
    LogCapture log;
    EXPECT_FALSE(env.registerTables());
    EXPECT_EQ(registry()->failedTables(), std::vector<std::string>{"TipsData"});
    EXPECT_EQ(log.count("GetParseError  json/tips.json\t the document nests deeper than"), 1);
}

TEST(Tables, EveryPlaneHasItsGrowthFileTheLastOneToo) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    auto* planes = table<PlaneData>("PlaneData");
    EXPECT_EQ(planes->growthListCount(), 5u);
    // The ids on both sides of the valid range, 10000 and 10006, and a level past the last row
    // must give null instead of reading outside the lists.
    EXPECT_EQ(planes->getGrowthDataByIDLevel(10000, 1), nullptr);
    EXPECT_EQ(planes->getGrowthDataByIDLevel(10001, 7), nullptr);
    EXPECT_EQ(planes->getGrowthDataByIDLevel(10006, 1), nullptr);
    // Plane 10001 has six rows and the other four have two each: 6 + 4 * 2 = 14.
    EXPECT_EQ(planes->getAllPlaneGrowthData().size(), 6u + 4 * 2u);
    // The caller owns the returned plane, so it goes straight into a unique_ptr. An unknown id or
    // level returns null and leaves nothing to free.
    std::unique_ptr<PLANE_DATA> p4(PLANE_DATA::creatPlaneDataByid(10004, 1));
    EXPECT_NE(p4, nullptr);
    // The fifth plane, the last record, is built like the others (she could not fly before).
    std::unique_ptr<PLANE_DATA> p5(PLANE_DATA::creatPlaneDataByid(10005, 2));
    ASSERT_NE(p5, nullptr);
    EXPECT_EQ(p5->attack, 15);
    EXPECT_EQ(PLANE_DATA::creatPlaneDataByid(10001, 9), nullptr);
    EXPECT_EQ(PLANE_DATA::creatPlaneDataByid(12345, 1), nullptr);
    // Without her file the table fails as for any other plane.
    DataEnv env2;
    env2.removeAsset("json/character10005.json");
    LogCapture log;
    EXPECT_FALSE(env2.registerTables());
    EXPECT_EQ(log.count("read planeGrowthData failed"), 1);
}

TEST(Tables, PlaneCreationAboveLevelOneTakesItsRowsHpAndUpgradeTakesTheNextRow) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    auto* bullets = table<BulletData>("BulletData");
    auto* planes = table<PlaneData>("PlaneData");
    std::unique_ptr<PLANE_DATA> p(PLANE_DATA::creatPlaneDataByid(10001, 5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->level, 5);
    // Health has two sources: the base record at level 1 and the growth row above it. Using the
    // base record here would give 100 instead of 350.
    EXPECT_EQ(p->hp, 350); // the level-5 row's, as her upgrades gave her
    std::unique_ptr<PLANE_DATA> first(PLANE_DATA::creatPlaneDataByid(10001, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->hp, 100); // a new heroine: the base record's
    EXPECT_EQ(p->attack, 50);
    EXPECT_EQ(p->costType, 2);
    EXPECT_EQ(p->costNum, 500);
    EXPECT_EQ(p->base.name, "洛兰");
    EXPECT_EQ(p->base.headImage, "h1.png");
    // Skills are the table's own records, compared by address, so the plane must not be used after
    // its tables are gone.
    EXPECT_EQ(p->skill, planes->getSkillDataByID(70001));
    EXPECT_EQ(p->skill1, planes->getSkillDataByID(70005));
    EXPECT_EQ(p->table, planes);
    EXPECT_EQ(p->bullets, (std::vector<bullet_data*>{bullets->getDataById(1), bullets->getDataById(2)}));
    EXPECT_EQ(p->bulletlines,
              (std::vector<bulletline_data*>{bullets->getLineDataById(1), bullets->getLineDataById(2)}));

    // Moves from level 5 to row 6: hp goes from 350 to 400, attack from 50 to 60 and cost from 500
    // to 600.
    p->levelUP();
    EXPECT_EQ(p->level, 6);
    EXPECT_EQ(p->hp, 400);
    EXPECT_EQ(p->attack, 60);
    EXPECT_EQ(p->costNum, 600);
    // Still two bullets: the list must not pile up as levels are gained.
    EXPECT_EQ(p->bullets.size(), 2u);
    // Past the last row the plane stays as it is.
    p->levelUP();
    // Row 6 is the last one, so the level stays at 6 too and does not run ahead of the values.
    EXPECT_EQ(p->level, 6);
    EXPECT_EQ(p->hp, 400);

    std::unique_ptr<PLANE_DATA> low(PLANE_DATA::creatPlaneDataByid(10001, 1));
    EXPECT_EQ(low->bullets.size(), 1u);
    low->levelUP();
    low->levelUP();
    EXPECT_EQ(low->level, 3);
    // Two steps from level 1 end on the level 3 row. The 250 is that row's own value and is not
    // added to the 100 she started with.
    EXPECT_EQ(low->hp, 250);
    EXPECT_EQ(low->bullets.size(), 2u);
}

TEST(Tables, PartnerCreationInstanceNumbersAndLevelChanges) {
    DataEnv env;
    ASSERT_TRUE(env.registerTables());
    // The counter lives in the shared profile, so it is set to a known start before instance
    // numbers are checked.
    BaseGameData::getInstance()->setOnlyID(100000);
    auto* pets = table<PetData>("PetData");
    auto* bullets = table<BulletData>("BulletData");

    EXPECT_EQ(pets->createPetData(1, 29999, 0), nullptr); // star rank 5 has no growth table
    EXPECT_EQ(pets->createPetData(1, 12345, 0), nullptr);
    EXPECT_EQ(pets->createPetData(99, 20101, 0), nullptr);
    // The three refused creations used up no instance number.
    EXPECT_EQ(BaseGameData::getInstance()->getOnlyID(), 100000);

    // The arguments are level, pet id and instance number. A 0 for the last asks for a new number:
    // the pet gets 100000 and the counter moves to 100001.
    std::unique_ptr<PET_DATA> a(pets->createPetData(3, 20101, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->onlyid, 100000);
    EXPECT_EQ(BaseGameData::getInstance()->getOnlyID(), 100001);
    // A number other than 0 is taken as it is and leaves the counter alone, as needed for a pet
    // that already has one.
    std::unique_ptr<PET_DATA> b(pets->createPetData(1, 20101, 555));
    EXPECT_EQ(b->onlyid, 555);
    EXPECT_EQ(BaseGameData::getInstance()->getOnlyID(), 100001);

    EXPECT_EQ(a->level, 3);
    EXPECT_EQ(a->id, 20101);
    EXPECT_EQ(a->getName(), "小火龙");
    EXPECT_EQ(a->base.attack, 103); // the level's attack, not the base record's 7
    // At creation the level's attack goes into base, while base.level and base.salePrice keep the
    // record's 1 and 9. The current values are in level and salePrice, here 3 and 15.
    EXPECT_EQ(a->base.level, 1);
    EXPECT_EQ(a->base.salePrice, 9);
    EXPECT_EQ(a->salePrice, 15);
    EXPECT_EQ(a->costNum, 30);
    EXPECT_EQ(a->bulletline, 1);
    EXPECT_EQ(a->skill.id, 80001);
    EXPECT_EQ(a->skill.description, "伙伴技能");
    EXPECT_EQ(a->bullets, std::vector<bullet_data*>{bullets->getDataById(2)});
    EXPECT_EQ(a->bulletlines, std::vector<bulletline_data*>{bullets->getLineDataById(1)});
    std::unique_ptr<PET_DATA> noSkill(pets->createPetData(1, 20201, 7));
    // The skill is a member and not a pointer, so a pet without one has id 0 and an empty name
    // instead of null.
    EXPECT_EQ(noSkill->skill.id, 0);
    EXPECT_TRUE(noSkill->skill.name.empty());

    // An argument of 0 means one level up, here from 3 to 4. From then on base.level follows the
    // level, which it did not do at creation.
    a->levelUp(0);
    EXPECT_EQ(a->level, 4);
    EXPECT_EQ(a->base.level, 4);
    EXPECT_EQ(a->base.attack, 104);
    EXPECT_EQ(a->bulletline, 2);
    EXPECT_EQ(a->bulletlines, std::vector<bulletline_data*>{bullets->getLineDataById(2)});
    EXPECT_EQ(a->bullets, std::vector<bullet_data*>{bullets->getDataById(2)});
    // Any other argument is the target level itself: this goes from 4 straight to 7 and takes that
    // row's attack 107 and cost 70.
    a->levelUp(7);
    EXPECT_EQ(a->level, 7);
    EXPECT_EQ(a->base.attack, 107);
    EXPECT_EQ(a->costNum, 70);
    // A level without a row changes nothing but the level.
    a->levelUp(50);
    EXPECT_EQ(a->level, 50);
    // The level is stored as 50 while the attack remains that of level 7, so unlike a plane, a pet
    // can have a level without a matching row.
    EXPECT_EQ(a->base.attack, 107);
}
