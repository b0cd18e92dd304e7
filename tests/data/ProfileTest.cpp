// The player profile: first run, loading with missing keys and repairs, the save file, the
// crash-safe write, and the operations the screens and the battle use.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <memory>

#include "DataTestSupport.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/ProfileCommands.h"
#include "platform/Analytics.h"
#include "platform/HostBridge.h"

using datatest::DataEnv;
using datatest::LogCapture;

namespace {

// Every member of the save file, in the order it is written.
const std::vector<std::string> kSaveMembers = {
    "m_freeRelife", "m_guideDropItem", "m_guideBall", "m_guideBallFull", "m_guideBallBoss", "m_guideSlot",
    "m_freeSlot", "m_guideplay", "m_guideinfinite", "m_guideStrong", "m_guideBoom", "m_guideItem",
    "m_glodNum", "m_diamondNum", "m_onlyID", "m_day", "m_lastTime", "m_allFlyDistance", "m_allCheckpoint",
    "m_updataPlaneNum", "m_petNum", "m_shareNum", "m_shaiziNum", "m_tujinNum", "m_boomNum", "m_jieliNum",
    "m_hudunNum", "m_chongciNum", "m_doubleHPNum", "m_isUseDun", "m_isUsechong", "m_isSprint", "m_isPlayBGM",
    "m_isPlayEffect", "m_isPlayWithLeft", "m_PlayerID", "m_allScore", "m_usingPlaneID", "m_leftPetID",
    "m_rightPetID", "m_IsHaveNewPet", "m_DistanceSeniority", "m_ScoreSeniority", "m_versionNumber", "m_deadNum",
    "m_hasPlane", "m_hasPet", "m_finishi", "m_HavePetID", "m_haveBuy", "m_newPlane", "m_nextMission",
    "m_missionStarsNormal", "m_missionStarsHard", "m_missionStarsEvil"};

// Returns the names in document order. Text that does not parse, or whose root is not an object,
// gives an empty list, so a comparison with kSaveMembers fails cleanly instead of tripping a
// rapidjson assertion.
std::vector<std::string> memberNames(const std::string& json) {
    rapidjson::Document d;
    d.Parse(json.c_str());
    std::vector<std::string> names;
    if (!d.IsObject()) return names;
    for (const auto& m : d.GetObject()) names.emplace_back(m.name.GetString());
    return names;
}

// Builds a star list as the save file holds it: stars(2, 1) gives [{"star":1},{"star":1}], and
// stars(0) gives [].
std::string stars(int n, int value = 3) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string("{\"star\":") + std::to_string(value) + "}";
    return s + "]";
}

class Profile : public ::testing::Test {
protected:
    // gtest creates a new fixture object for each test, so the folders are new as well. The tables
    // are read here and not in a constructor because ASSERT_TRUE needs a function that returns
    // void. They must be in place before a profile is loaded, since its planes and partners are
    // built from them.
    void SetUp() override { ASSERT_TRUE(env.registerTables()); }
    DataEnv env;
};

} // namespace

TEST_F(Profile, FirstRunCreatesAndSavesEveryMemberInOrder) {
    // No save exists yet, and that alone makes this the first game; the instance has not loaded
    // anything.
    EXPECT_TRUE(BaseGameData::getInstance()->getIsFirstGame());
    BaseGameData* d = env.loadProfile();
    ASSERT_NE(d->getCurPlane(), nullptr);
    EXPECT_EQ(d->getCurPlane()->base.id, 10001);
    EXPECT_EQ(d->getCurPlane()->level, 1);
    EXPECT_EQ(d->getAllPlanes().size(), 1u);
    EXPECT_TRUE(d->getAllPets().empty());
    EXPECT_EQ(d->getLeftPet(), nullptr);
    EXPECT_EQ(d->getGoldNum(), 0);
    EXPECT_EQ(d->getBoomNum(), 0);
    EXPECT_EQ(d->getOnlyID(), 100000);
    EXPECT_EQ(d->getNextMission(), 1);
    EXPECT_TRUE(d->getFreeRelife());
    EXPECT_TRUE(d->getIsHaveNewPet());
    // A new player meets the tutorials: the menu chain's first step and every battle tutorial.
    const bool armed[] = {d->getGuideSlot(), d->getGuideFreeSlot(), d->getGuideBoom(),     d->getGuideItem(),
                          d->getGuideDropItem(), d->getGuideBall(), d->getGuideBallFull(), d->getGuideBallBoss()};
    for (bool a : armed) EXPECT_TRUE(a);
    EXPECT_FALSE(d->getGuidePlay()) << "armed by the free draw";
    EXPECT_FALSE(d->getGuideStrong()) << "armed by the first battle";
    EXPECT_FALSE(d->getGuideInfinite()) << "armed by the first upgrade";
    EXPECT_EQ(d->getCurDifficult(), 0);

    // The test never calls SaveData: loading without a file writes the first save by itself.
    // writableExists waits for the writer thread before it looks.
    ASSERT_TRUE(env.writableExists(BaseGameData::kSaveFile));
    const std::string text = env.saveText();
    EXPECT_EQ(memberNames(text), kSaveMembers);
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << "compact JSON";
    EXPECT_NE(env.rawWritable(BaseGameData::kSaveFile), text) << "scrambled on disk";
    EXPECT_NE(text.find("\"m_hasPlane\":[{\"id\":10001,\"level\":1}]"), std::string::npos);

    // The new instance does not load either, so the answer has changed because of the save file
    // now on disk.
    BaseGameData::destroyInstance();
    EXPECT_FALSE(BaseGameData::getInstance()->getIsFirstGame());
}

TEST_F(Profile, SaveBeforeLoadingIsRefused) {
    LogCapture log;
    // LoadLocalData has not run, so the profile holds nothing worth keeping. Saving now would put
    // those values in place of a player's file, which is why the call must be refused and leave
    // the folder without a save.
    EXPECT_FALSE(BaseGameData::getInstance()->SaveData());
    EXPECT_EQ(log.count("Game no init!  no saveData!"), 1);
    EXPECT_FALSE(env.writableExists(BaseGameData::kSaveFile));
}

TEST_F(Profile, MissingKeysTakeTheirValues) {
    // A file with missing keys is not treated like a missing file. Here the gold is 1000 and the
    // booms are 10, where a first run starts both at 0, and two partners are given where a first
    // run has none. Keep the two sets of values apart when changing either.
    env.putSave(R"({"m_usingPlaneID":10001,"m_nextMission":1})");
    BaseGameData* d = env.loadProfile();
    EXPECT_EQ(d->getGoldNum(), 1000);
    EXPECT_EQ(d->getBoomNum(), 10);
    EXPECT_EQ(d->getDiamondNum(), 0);
    ASSERT_EQ(d->getAllPlanes().size(), 1u);
    EXPECT_EQ(d->getCurPlane(), d->getAllPlanes()[0]);
    // The file names 10001 as the plane in use but has no plane list. The list falls back to a
    // single 10002, so the saved id matches nothing owned and the plane that is there becomes
    // current.
    EXPECT_EQ(d->getCurPlane()->base.id, 10002);
    auto pets = d->getAllPets();
    ASSERT_EQ(pets.size(), 2u);
    EXPECT_EQ(d->getLeftPet(), pets[0]);
    EXPECT_EQ(d->getRightPet(), pets[1]);
    EXPECT_EQ(pets[0]->id, 20101);
    EXPECT_EQ(pets[1]->id, 20304);
    EXPECT_EQ(pets[0]->onlyid, 100000);
    EXPECT_EQ(pets[1]->onlyid, 100001);
    // The two partners took 100000 and 100001, so the counter stands at the next free number.
    EXPECT_EQ(d->getOnlyID(), 100002);
    // Repeats are kept: both partner ids stand in the list twice after this load.
    EXPECT_EQ(d->getHavePetID(), (std::vector<int>{20101, 20304, 20101, 20304}));
    EXPECT_FALSE(d->getFreeRelife());
    EXPECT_TRUE(d->getGuideBoom());
    EXPECT_TRUE(d->getGuideItem());
    EXPECT_FALSE(d->getGuideBall());
    EXPECT_TRUE(d->getIsHaveNewPet());
    EXPECT_TRUE(d->getIsPlayBGM());
    EXPECT_EQ(d->getNextMission(), 1);
    EXPECT_EQ(d->getCurDifficult(), -1); // no star list at all
    EXPECT_TRUE(env.corruptCopies().empty());
}

TEST_F(Profile, CurrentDifficultyAndNextMissionRepair) {
    struct Case {
        const char* name;
        std::string lists;
        int next;
        int difficulty;
        int expectNext;
        int errorLines;
    };
    // In these rows the difficulty is the first list that is not full, with 35 entries filling the
    // normal one, and the next mission is that list's length plus one. So 35 normal and 3 hard
    // stars give difficulty 1 and mission 4, as the file says, and nothing is logged. A saved 40
    // with 12 normal stars is repaired to 13 and logs one error. With all lists full the
    // difficulty is -1 and the saved 36 is left alone.
    const Case cases[] = {
        {"35 normal, 3 hard", "\"m_missionStarsNormal\":" + stars(35) + ",\"m_missionStarsHard\":" + stars(3, 2) +
                                  ",\"m_missionStarsEvil\":[]",
         4, 1, 4, 0},
        {"next 40 with 12 normal", "\"m_missionStarsNormal\":" + stars(12) + ",\"m_missionStarsHard\":[]", 40, 0, 13, 1},
        {"all full", "\"m_missionStarsNormal\":" + stars(35) + ",\"m_missionStarsHard\":" + stars(35) +
                         ",\"m_missionStarsEvil\":" + stars(36),
         36, -1, 36, 0},
        {"empty lists", "\"m_missionStarsNormal\":[],\"m_missionStarsHard\":[],\"m_missionStarsEvil\":[]", 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are spliced in as raw JSON members, so a row can also leave a list out, as the
        // second one does with the evil list.
        env.putSave("{\"m_nextMission\":" + std::to_string(c.next) + "," + c.lists + "}");
        LogCapture log;
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(d->getCurDifficult(), c.difficulty);
        EXPECT_EQ(d->getNextMission(), c.expectNext);
        EXPECT_EQ(log.count("ERROR NEXTMISSON"), c.errorLines);
    }
    BaseGameData* d = BaseGameData::getInstance(); // the last case
    EXPECT_EQ(d->getMissionHaveStars(), (std::array<int, 3>{0, 0, 0}));
    env.putSave("{\"m_missionStarsNormal\":" + stars(35) + ",\"m_missionStarsHard\":" + stars(3, 2) + "}");
    d = env.loadProfile();
    // The sums are per difficulty: 35 missions of 3 stars make 105, 3 missions of 2 stars make 6,
    // and the list missing from the file counts as 0.
    EXPECT_EQ(d->getMissionHaveStars(), (std::array<int, 3>{105, 6, 0}));
    // The normal list is full, so the current difficulty is hard and both current getters answer
    // from the hard list.
    EXPECT_EQ(d->getCurMissionHaveStars(), 6);
    EXPECT_EQ(d->getCurMissionStars(), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(d->getMissionSize(0), 35);
    // An index outside the three difficulties gives size 0 instead of reading past the lists.
    EXPECT_EQ(d->getMissionSize(5), 0);
}

TEST_F(Profile, InconsistentSlotTutorialIsReset) {
    // The slot tutorial is armed while its free draw is not, a pair the loader does not accept. It
    // logs one error and clears both flags along with m_guideplay. The ball tutorial is not part
    // of that chain and must keep its saved value.
    env.putSave(R"({"m_guideSlot":true,"m_freeSlot":false,"m_guideplay":true,"m_guideBall":true})");
    LogCapture log;
    BaseGameData* d = env.loadProfile();
    EXPECT_EQ(log.count("ERROR"), 1);
    EXPECT_FALSE(d->getGuideSlot());
    EXPECT_FALSE(d->getGuideFreeSlot());
    EXPECT_FALSE(d->getGuidePlay());
    EXPECT_TRUE(d->getGuideBall());
}

TEST_F(Profile, HostSoundChoiceWinsOverTheFile) {
    const char* save = R"({"m_isPlayBGM":false,"m_isPlayEffect":true})";
    struct Case {
        int host;
        bool bgm, effect;
    };
    // The file has music off and effects on, so the two settings differ and an override shows.
    // With -1 the host has no choice and the file's pair stays; 0 switches both off and 1 switches
    // both on.
    for (Case c : {Case{-1, false, true}, Case{0, false, false}, Case{1, true, true}}) {
        SCOPED_TRACE(c.host);
        platform::HostBridge::instance().setSoundPreference(c.host);
        env.putSave(save);
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(d->getIsPlayBGM(), c.bgm);
        EXPECT_EQ(d->getIsPlayEffect(), c.effect);
    }
    // The bridge is shared by the whole process and outlives this test, so the choice is set back
    // to none.
    platform::HostBridge::instance().setSoundPreference(-1);
}

TEST_F(Profile, CorruptSaveIsKeptAsADatedCopyAndTheProfileReset) {
    struct Case {
        const char* name;
        std::string text;
        std::string key;
    };
    // Three ways to be unreadable: the bytes unscramble to nonsense under the build key, the JSON
    // is cut off, or it parses but its root is an array. The last one is valid JSON and still has
    // to take the same path, including the GetParseError line.
    const Case cases[] = {
        {"another key", R"({"m_glodNum":777,"m_hasPlane":[{"id":10002,"level":2}]})", "Xq9!zz"},
        {"not JSON", "{\"m_glodNum\":77", ""},
        {"not an object", "[1,2,3]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.putSave(c.text, c.key);
        // Read before loading, because the load replaces the save. The bytes stay scrambled, so
        // the comparison below shows that the copy is exact and was not decoded and written again.
        const std::string before = env.rawWritable(BaseGameData::kSaveFile);
        LogCapture log;
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(log.count("GetParseError"), 1);
        EXPECT_EQ(d->getGoldNum(), 0);
        ASSERT_NE(d->getCurPlane(), nullptr);
        EXPECT_EQ(d->getCurPlane()->base.id, 10001);
        EXPECT_TRUE(d->getFreeRelife());
        // The copies add up over the passes, so the last one belongs to this pass. The assertion
        // comes first because back() on an empty list is undefined.
        ASSERT_FALSE(env.corruptCopies().empty());
        EXPECT_EQ(env.rawWritable(env.corruptCopies().back()), before);
        EXPECT_EQ(d->loadNotice(), BaseGameData::LoadNotice::CorruptReset);
        EXPECT_FALSE(d->savesHeldBack());
        // The reset profile has already been saved in place of the corrupt file. saveText also
        // waits for that write, so it cannot land on top of the file the next pass puts there.
        EXPECT_EQ(memberNames(env.saveText()), kSaveMembers);
    }
}

TEST_F(Profile, SaveAndLoadRoundTripEveryMember) {
    BaseGameData* d = env.loadProfile();
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    d->addPlane(PLANE_DATA::creatPlaneDataByid(10002, 2));
    // The second plane is made current, so a load that simply picked the first one would be
    // noticed.
    d->setCurPlane(d->getAllPlanes()[1]);
    d->getAllPlanes()[0]->levelUP();
    // Passing 0 as the last argument lets the partner draw a new instance number. Three partners
    // take 100000 to 100002, which is why the counter reads 100003 after the load.
    PET_DATA* a = pets->createPetData(5, 20101, 0);
    PET_DATA* b = pets->createPetData(2, 20304, 0);
    PET_DATA* c = pets->createPetData(1, 20201, 0);
    d->addPet(a);
    d->addPet(b);
    d->addPet(c);
    // The places are filled out of list order, the third partner on the left and the first on the
    // right, so a load that went by position would fail.
    d->addLeft(c);
    d->addRight(a);
    d->setGoldNum(1234);
    d->setDiamondNum(56);
    d->setday(5);
    d->setlastTime(17);
    d->setallFlyDistance(98765);
    d->setallScore(43210);
    d->setStage(7);
    d->setupdataPlaneNum(3);
    d->setpetNum(4);
    d->setshareNum(2);
    d->setfinishi({1, 5, 90001});
    // The seven prop counts run from 1 to 7 without a repeat, so a count loaded into another
    // prop's member changes the rebuilt text.
    d->setshaiziNum(1);
    d->settujinNum(2);
    d->setBoomNum(3);
    d->setjieliNum(4);
    d->sethudunNum(5);
    d->setchongciNum(6);
    d->setdoubleHPNum(7);
    d->setisUseDun(true);
    d->setisUsechong(true);
    d->setIsSprint(true);
    // A file without this key loads with music on, so false shows that the saved value was read
    // and not the fallback.
    d->setIsPlayBGM(false);
    d->setIsPlayEffect(true);
    d->setIsPlayWithLeft(true);
    d->setPlayerID(4242);
    d->setIsHaveNewPet(false);
    d->setHavePetID({20101, 20304, 20201});
    d->setDistanceSeniority(12);
    d->setScoreSeniority(34);
    d->setVersionNumber(9);
    // Must stay one past the two normal stars set below; a number that does not fit the star list
    // can be repaired while loading, and the texts would then differ.
    d->setNextMission(3);
    d->setMissionStarsNormal({3, 2});
    d->setMissionStarsHard({1});
    d->setMissionStarsEvil({});
    d->setFreeRelife(false);
    d->setGuideDropItem(true);
    d->setGuideBall(true);
    d->setGuideBallFull(true);
    d->setGuideBallBoss(true);
    // The slot and free slot flags have to be true together, because the loader clears the chain
    // when only the slot flag is set.
    d->setGuideSlot(true);
    d->setGuideFreeSlot(true);
    d->setGuidePlay(true);
    d->setGuideStrong(true);
    d->setGuideInfinite(true);
    // These two are true both on a first run and when their keys are missing, so false is the
    // value that shows they were saved.
    d->setGuideBoom(false);
    d->setGuideItem(false);
    d->setHaveBuy({90001, 91002});
    d->setDeadNum(11);
    d->setNewPlane({10002});
    ASSERT_TRUE(d->SaveData());
    const std::string saved = d->buildSaveText();

    BaseGameData* r = env.loadProfile();
    // Comparing the whole text covers all the saved members at once. The checks after it look at
    // what the text cannot show, such as which object is current and the stats rebuilt from a
    // level.
    EXPECT_EQ(r->buildSaveText(), saved);
    ASSERT_EQ(r->getAllPlanes().size(), 2u);
    EXPECT_EQ(r->getCurPlane(), r->getAllPlanes()[1]);
    EXPECT_EQ(r->getAllPlanes()[0]->level, 2);
    EXPECT_EQ(r->getAllPlanes()[0]->hp, 200); // rebuilt at level 2: her level's hit points
    auto rp = r->getAllPets();
    ASSERT_EQ(rp.size(), 3u);
    EXPECT_EQ(rp[0]->level, 5);
    EXPECT_EQ(rp[0]->base.attack, 105);
    // The places are saved as instance numbers, and after loading they must point at objects in
    // the new list, not at copies.
    EXPECT_EQ(r->getLeftPet(), rp[2]);
    EXPECT_EQ(r->getRightPet(), rp[0]);
    EXPECT_EQ(r->getOnlyID(), 100003);
    // The stars add up per list: 3 and 2 make 5, the single hard star makes 1, and the empty evil
    // list makes 0.
    EXPECT_EQ(r->getMissionHaveStars(), (std::array<int, 3>{5, 1, 0}));
    EXPECT_EQ(r->getCurDifficult(), 0);
    EXPECT_FALSE(r->getIsPlayBGM());
    EXPECT_TRUE(r->getGuideSlot());
    EXPECT_EQ(r->getHavePetID(), (std::vector<int>{20101, 20304, 20201}));
    // The gold buff is not among the saved members, so a loaded profile starts at the base value
    // of 100.
    EXPECT_EQ(r->getGoldBuff(), 100);
}

TEST_F(Profile, FailedWriteLeavesThePreviousSaveReadable) {
    BaseGameData* d = env.loadProfile();
    d->setGoldNum(5);
    ASSERT_TRUE(d->SaveData());
    ASSERT_TRUE(d->flushSave()); // on disk, not waiting to be replaced by the next save
    d->setGoldNum(777);
    // The disk fills up half-way through the new file.
    size_t written = 0;
    // The first call really writes half of the data and reports that short count, so the save code
    // has to call again for the rest; the second call then fails with ENOSPC. The count doubles as
    // the marker for the first call. It is captured by reference and must therefore outlive the
    // profile that holds this writer, which loadProfile destroys at the end of the test.
    d->setSaveWriter([&written](int fd, const uint8_t* data, size_t size) -> ssize_t {
        if (written > 0) {
            errno = ENOSPC;
            return -1;
        }
        written = size / 2;
        return ::write(fd, data, written);
    });
    LogCapture log;
    // True means that the save was queued, not that it reached the disk. The failure comes back
    // from flushSave, which also has to finish before the log and the count are looked at.
    EXPECT_TRUE(d->SaveData()) << "handed to the writer";
    EXPECT_FALSE(d->flushSave());
    EXPECT_EQ(log.count("Game SaveData failed"), 1);
    EXPECT_GT(written, 0u);
    EXPECT_EQ(env.writableFiles(), std::vector<std::string>{BaseGameData::kSaveFile}) << "no temporary file left";
    // A fresh profile reads the file again and finds 5. The 777 lived in memory and in the
    // half-written file, which never took the place of the save.
    EXPECT_EQ(env.loadProfile()->getGoldNum(), 5);
}

TEST_F(Profile, KillingTheProcessDuringSavesLeavesALoadableProfile) {
    env.loadProfile()->SaveData();
    // No writer thread may be running when the process forks.
    ASSERT_TRUE(BaseGameData::getInstance()->flushSave());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The child tells the parent once its first save is on disk, so a loaded machine cannot
        // kill it before it has saved anything; the kill then lands among the saves that follow.
        int ready[2];
        // The pipe is made before the fork so that both processes hold its ends.
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this block: it loops until it is killed or calls _exit. Running
        // on into the checks below would execute the rest of the test in two processes.
        if (child == 0) {
            ::close(ready[0]);
            BaseGameData* d = BaseGameData::getInstance();
            for (int gold = 1;; ++gold) {
                d->setGoldNum(gold);
                // Ties the list length to the gold so that the parent can recognise a mixture of
                // two saves. Gold 203 goes with 3 entries of 203, and gold 200 with an empty list.
                d->setfinishi(std::vector<int>(size_t(gold % 200), gold)); // saves of changing length
                d->SaveData();
                if (gold == 1) {
                    // Only the first save is waited for. The later ones are left to the writer
                    // thread, so the kill can arrive at any stage of a write.
                    d->flushSave();
                    char c = 1;
                    // _exit ends the child without running the exit handlers it inherited from the
                    // test program.
                    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        char c = 0;
        // The parent has closed its own write end, so a child that dies early ends the pipe: read
        // returns 0 and the assertion fails instead of waiting for ever.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // The wait grows from 15 to 43 milliseconds over the five rounds, so the kill does not
        // fall at the same point each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 7 * round));
        ::kill(child, SIGKILL);
        // The child is collected before the folder is read, so it can no longer be writing while
        // the profile loads.
        int status = 0;
        ::waitpid(child, &status, 0);
        LogCapture log;
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(log.count("GetParseError"), 0);
        EXPECT_TRUE(env.corruptCopies().empty());
        // The child's first save had gold 1 and was on disk before the signal, so a zero would
        // mean that the profile was lost or reset.
        EXPECT_GT(d->getGoldNum(), 0);
        // Gold and list must come from the same save: with gold 203, exactly 3 entries.
        EXPECT_EQ(d->getfinishi().size(), size_t(d->getGoldNum() % 200));
        // Temporary files of the killed save are cleared at start-up.
        EXPECT_EQ(env.writableFiles(), std::vector<std::string>{BaseGameData::kSaveFile});
    }
}

TEST_F(Profile, SavedKindsMissingFromTheTablesAreSkipped) {
    // Each list mixes entries that can be rebuilt with ones that cannot: plane 10009 and partner
    // 77777 have no record in the tables, and the last plane has no level. The plane in use is the
    // unknown 10009, and the saved counter is lower than the partner's own number.
    env.putSave(R"({"m_usingPlaneID":10009,"m_hasPlane":[{"id":10009,"level":1},{"id":10002,"level":2},{"id":10001}],
                    "m_hasPet":[{"id":20101,"onlyid":100200,"level":1},{"id":77777,"onlyid":5,"level":1}],
                    "m_leftPetID":100200,"m_onlyID":100100})");
    BaseGameData* d = env.loadProfile();
    ASSERT_EQ(d->getAllPlanes().size(), 1u);
    // The saved plane in use was dropped, so the one that is left becomes current instead of none.
    EXPECT_EQ(d->getCurPlane(), d->getAllPlanes()[0]);
    ASSERT_EQ(d->getAllPets().size(), 1u);
    // m_leftPetID holds the instance number 100200, not the kind 20101.
    EXPECT_EQ(d->getLeftPet(), d->getAllPets()[0]);
    EXPECT_EQ(d->getRightPet(), nullptr);
    // The saved counter of 100100 lies below partner 100200, so loading lifts it to one past the
    // highest number in use, 100201.
    EXPECT_EQ(d->getOnlyID(), 100201); // new partners never reuse a saved number
}

TEST_F(Profile, MissionResults) {
    BaseGameData* d = env.loadProfile();
    // The arguments are the stars and the mission id. Id 11001 is the first place of the list, and
    // a result is accepted when it fills the next free place or improves on a stored one.
    EXPECT_TRUE(d->addMission(2, 11001));
    EXPECT_EQ(d->getMissionStarsNormal(), std::vector<int>{2});
    EXPECT_EQ(d->getCurMissionHaveStars(), 2);
    EXPECT_EQ(d->getNextMission(), 2);
    // A better result replaces the 2 in place: the list keeps one entry, the sum becomes 3 and not
    // 5, and the next mission stays at 2.
    EXPECT_TRUE(d->addMission(3, 11001));
    EXPECT_EQ(d->getMissionStarsNormal(), std::vector<int>{3});
    EXPECT_EQ(d->getCurMissionHaveStars(), 3);
    // Refusals from here on: a worse result, an equal one, more than 3 stars, a gap in the list
    // and an id before the first mission. The two checks after them make sure that a refusal
    // changes neither the stars nor the next mission.
    EXPECT_FALSE(d->addMission(1, 11001));
    EXPECT_FALSE(d->addMission(3, 11001));
    EXPECT_FALSE(d->addMission(4, 11002));
    EXPECT_FALSE(d->addMission(1, 11003)); // two places beyond the end
    EXPECT_FALSE(d->addMission(1, 11000));
    EXPECT_EQ(d->getMissionStarsNormal(), std::vector<int>{3});
    EXPECT_EQ(d->getNextMission(), 2);

    // The difficulty chooses the list that addMission writes to, so the same mission id starts
    // afresh under hard and the normal star stays.
    d->setCurDifficult(1);
    EXPECT_TRUE(d->addMission(1, 11001));
    EXPECT_EQ(d->getMissionStarsHard(), std::vector<int>{1});
    EXPECT_EQ(d->getMissionHaveStars(), (std::array<int, 3>{3, 1, 0}));
    // Mission 11002 would be the next free place in the normal and the hard list, so it is the
    // difficulty that gets it refused. After a value past the last difficulty the profile reads 0
    // again.
    d->setCurDifficult(3);
    EXPECT_FALSE(d->addMission(1, 11002));
    EXPECT_EQ(d->getCurDifficult(), 0);
    // -1 is what the profile holds when there is no current difficulty. Results are refused, and
    // the list of current stars is empty instead of being read at a negative index.
    d->setCurDifficult(-1);
    EXPECT_FALSE(d->addMission(1, 11002));
    EXPECT_TRUE(d->getCurMissionStars().empty());
}

TEST_F(Profile, CurrenciesPropsAndDays) {
    auto sink = std::make_unique<platform::RecordingAnalytics>();
    // Taken before the sink is moved away. The pointer is good only while this sink is installed,
    // so the events are compared before installAnalytics(nullptr).
    auto* events = &sink->events;
    platform::installAnalytics(std::move(sink));
    BaseGameData* d = env.loadProfile();
    d->addGold(30);
    EXPECT_TRUE(d->removeGold(30));
    EXPECT_EQ(d->getGoldNum(), 0);
    // 30 out of 30 was allowed and 30 out of 29 is not, and a refused payment leaves the balance
    // as it was.
    d->addGold(29);
    EXPECT_FALSE(d->removeGold(30));
    EXPECT_EQ(d->getGoldNum(), 29);
    d->addDiamond(5);
    EXPECT_TRUE(d->removeDiamond(2));
    EXPECT_FALSE(d->removeDiamond(4));
    // Each entry holds the balance after a change, not the amount. Seven calls give five events
    // because the two refused payments report nothing.
    EXPECT_EQ(*events, (std::vector<std::string>{"coinBalance|30|金币", "coinBalance|0|金币", "coinBalance|29|金币",
                                                 "coinBalance|5|钻石", "coinBalance|3|钻石"}));
    platform::installAnalytics(nullptr);

    d->setBoomNum(1);
    // decBoom refuses to take more than there is, while changePropsNum applies its amount without
    // a lower limit: 1 and -2 give -1.
    EXPECT_FALSE(d->decBoom(2));
    EXPECT_EQ(d->getBoomNum(), 1);
    d->changePropsNum(30003, -2);
    EXPECT_EQ(d->getBoomNum(), -1);
    // Pairs each prop id with the getter of the count it must change; 30003, the boom, was checked
    // just above. The ids are not one unbroken run, as 30020 follows 30006.
    const std::pair<int, int (BaseGameData::*)()> props[] = {
        {30001, &BaseGameData::getshaiziNum}, {30002, &BaseGameData::gettujinNum},
        {30004, &BaseGameData::getjieliNum},  {30005, &BaseGameData::gethudunNum},
        {30006, &BaseGameData::getchongciNum}, {30020, &BaseGameData::getdoubleHPNum}};
    for (auto [id, get] : props) {
        d->changePropsNum(id, 3);
        EXPECT_EQ((d->*get)(), 3) << id;
    }
    const std::string before = d->buildSaveText();
    d->changePropsNum(30007, 5); // no scene: the prompt shows nothing, the profile is unchanged
    EXPECT_EQ(d->buildSaveText(), before);

    // In both calls the day ends one past the argument, with 7 turning into 0: 6 gives 0, and 3
    // gives 4.
    d->addDay(6);
    EXPECT_EQ(d->getday(), 0);
    d->addDay(3);
    EXPECT_EQ(d->getday(), 4);
    d->addLastTime(-10);
    EXPECT_EQ(d->getlastTime(), -10);
    // This depends on the real date, so only the range of a day of the month can be checked.
    int today = d->getDayData();
    EXPECT_GE(today, 1);
    EXPECT_LE(today, 31);
    d->setGoldBuff(150);
    d->resetBuf();
    EXPECT_EQ(d->getGoldBuff(), 100);
}

TEST_F(Profile, PartnersAndPlanes) {
    BaseGameData* d = env.loadProfile();
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    // With a single plane there is no other one to offer, and the result is null.
    EXPECT_EQ(d->getAnotherPlane(), nullptr);
    PLANE_DATA* second = PLANE_DATA::creatPlaneDataByid(10003, 1);
    d->addPlane(second);
    // Asked twenty times in a row, because the plane in use must never be the answer.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(d->getAnotherPlane(), second);

    // The listener records the length of the list at the moment it is called, which shows that it
    // runs after the change.
    std::vector<std::pair<BaseGameData::PetListChange, size_t>> seen;
    int id = d->addPetListListener([&seen](BaseGameData::PetListChange c, const std::vector<PET_DATA*>& list) {
        seen.emplace_back(c, list.size());
    });
    PET_DATA* a = pets->createPetData(1, 20101, 0);
    PET_DATA* twin = pets->createPetData(1, 20201, a->onlyid); // same instance number
    PET_DATA* b = pets->createPetData(1, 20304, 0);
    d->addPet(a);
    d->addPet(twin);
    d->addPet(b);
    d->addLeft(a);
    d->addRight(b);
    // Partners are removed by instance number, so the twin goes with it and the list drops from
    // three to one. The listener hears of that once, with the final length of 1. The left place is
    // emptied because its partner is gone, and the right one is untouched.
    d->removePet(a);
    ASSERT_EQ(d->getAllPets(), std::vector<PET_DATA*>{b});
    EXPECT_EQ(d->getLeftPet(), nullptr);
    EXPECT_EQ(d->getRightPet(), b);
    // This empties the place but leaves the partner list alone, so it adds no entry to the
    // recorded changes.
    d->returnRight();
    EXPECT_EQ(d->getRightPet(), nullptr);
    d->removePetListListener(id);
    // Added after the listener was removed, so it must be missing from the recorded changes.
    d->addPet(pets->createPetData(1, 20101, 0));
    using C = BaseGameData::PetListChange;
    EXPECT_EQ(seen, (std::vector<std::pair<C, size_t>>{{C::Added, 1}, {C::Added, 2}, {C::Added, 3}, {C::Removed, 1}}));

    // The finished list keeps repeats, so adding 1 twice gives two entries.
    d->addIdforFinish(1);
    d->addIdforFinish(1);
    d->addIDforHavePet(20101);
    d->addIdforHaveBuy(90001);
    d->addIdforHavePlane(10003);
    EXPECT_EQ(d->getfinishi(), (std::vector<int>{1, 1}));
    EXPECT_EQ(d->getHaveBuy(), std::vector<int>{90001});
    EXPECT_EQ(d->getNewPlane(), std::vector<int>{10003});
}

TEST_F(Profile, ProfileAndUnscrambleCommands) {
    eng::AppOptions opts;
    opts.assetsDir = env.root() + "assets";
    // Nothing has been written to this folder, so the command meets a first run and prints the
    // starting plane at level 1.
    opts.dataDir = env.root() + "fresh";
    ::testing::internal::CaptureStdout();
    int rc = runProfileCommand(opts);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("10001 洛兰 level 1"), std::string::npos) << out;

    ::testing::internal::CaptureStdout();
    // Reads the save that the profile command left behind, so the two calls have to stay in this
    // order.
    rc = runUnscrambleCommand(opts.dataDir + "/" + BaseGameData::kSaveFile);
    std::string plain = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(memberNames(plain), kSaveMembers);
    EXPECT_NE(runUnscrambleCommand(opts.dataDir + "/missing.json"), 0);
}

// A heroine or partner rebuilt from the save flies with what her upgrades gave her, not with her
// record's first-level values.
TEST_F(Profile, LevelledHeroinesAndPartnersKeepTheirLevelsStatsAfterALoad) {
    auto* planes = GameDataManger::getInstance()->getData<PlaneData>("PlaneData");
    // The rows share one folder, so the heroine's upgrades add up: 0, then 1, then 4 in total. The
    // partner is a new one in every row.
    for (int levelUps : {0, 1, 3}) {
        SCOPED_TRACE(levelUps);
        BaseGameData* d = env.loadProfile(); // the previous row's save
        auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
        PLANE_DATA* heroine = d->getAllPlanes().at(0);
        PET_DATA* partner = pets->createPetData(1, 20101, 0);
        d->addPet(partner);
        for (int i = 0; i < levelUps; ++i) {
            heroine->levelUP();
            partner->levelUp(0);
        }
        // Copied by value, because loadProfile destroys the profile these pointers came from.
        const PLANE_DATA before = *heroine;
        const PET_DATA partnerBefore = *partner;
        ASSERT_TRUE(d->SaveData());

        BaseGameData* r = env.loadProfile();
        ASSERT_FALSE(r->getAllPlanes().empty());
        const PLANE_DATA* after = r->getAllPlanes()[0];
        EXPECT_EQ(after->level, before.level);
        EXPECT_EQ(after->hp, before.hp);
        EXPECT_EQ(after->attack, before.attack);
        EXPECT_EQ(after->costNum, before.costNum);
        if (after->level > 1) {
            // Equality with the copy alone would also hold if both were wrong, so the hit points
            // are checked against the growth table too.
            EXPECT_EQ(after->hp, planes->getGrowthDataByIDLevel(after->base.id, after->level)->hp);
        }
        // Later rows hold several partners of kind 20101 from earlier saves, so the right one is
        // found by its instance number.
        const PET_DATA* pet = nullptr;
        for (const PET_DATA* p : r->getAllPets())
            if (p->onlyid == partnerBefore.onlyid) pet = p;
        ASSERT_NE(pet, nullptr);
        EXPECT_EQ(pet->level, partnerBefore.level);
        EXPECT_EQ(pet->base.attack, partnerBefore.base.attack);
        EXPECT_EQ(pet->costNum, partnerBefore.costNum);
        EXPECT_EQ(pet->salePrice, partnerBefore.salePrice);
    }
}
