// The player profile: the single owner of the player's state (currencies, props, heroines and
// partners, mission stars, best endless results, achievement counters, tutorial flags, settings),
// saved to "LocalData.json" in the writable folder as compact JSON scrambled with the asset key.
//
// A save is serialised on the main thread and written by a writer thread (temporary file, flush,
// rename), so the main thread never waits for the disk; flushSave waits for it where the process
// may end. A save file that is there but cannot be read is never written over: the run goes on
// with a new profile in memory and saves are held back. A corrupt file is kept as a dated copy
// before the profile is reset. What the file holds that this version cannot use survives saves.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileService.h"

class PLANE_DATA;
class PET_DATA;
namespace platform {
class BackgroundWriter;
}

// A get/set pair of the profile, both virtual, in slot order.
#define VK_PROFILE_PROPERTY(T, Name, field)  \
    virtual T get##Name() { return field; } \
    virtual void set##Name(T v) { field = v; }

class BaseGameData {
public:
    static BaseGameData* getInstance();
    // Waits for the saves still being written, then frees the profile.
    static void destroyInstance();
    static bool isExist() { return instance_ != nullptr; }
    // Whether a first-run profile starts with the tutorials armed (the default) or with every
    // tutorial done ("--tutorials-done", for scripted walks and tests about something else). A
    // loaded profile always keeps its own flags.
    static void setNewProfileTutorials(bool armed) { s_newProfileTutorials = armed; }
    static bool getNewProfileTutorials() { return s_newProfileTutorials; }

    static constexpr const char* kSaveFile = "LocalData.json";
    // A corrupt save file is kept as <prefix><yyyymmdd-hhmmss>[-n] before the reset; the newest
    // kBadSaveCopies copies are kept, and a copy never replaces another.
    static constexpr const char* kBadSavePrefix = "LocalData.json.bad-";
    static constexpr int kBadSaveCopies = 5;
    static constexpr int kMissionsPerDifficulty = 35;
    static constexpr int kFirstMissionId = 11001;

    // ---- accessors, in slot order -------------------------------------------------------
    virtual PLANE_DATA* getCurPlane() { return m_usingPlane; }
    virtual void setCurPlane(PLANE_DATA* plane);
    virtual std::vector<PLANE_DATA*> getAllPlanes() { return m_hasPlane; }
    // Replaces the owned list: planes missing from the new list are destroyed.
    virtual void setAllPlanes(std::vector<PLANE_DATA*> planes);
    virtual PET_DATA* getLeftPet() { return m_leftPet; }
    virtual void setLeftPet(PET_DATA* pet) { addLeft(pet); }
    virtual PET_DATA* getRightPet() { return m_rightPet; }
    virtual void setRightPet(PET_DATA* pet) { addRight(pet); }
    virtual std::vector<PET_DATA*> getAllPets() { return m_hasPet; }
    // Replaces the owned list: partners missing from the new list are destroyed.
    virtual void setAllPets(std::vector<PET_DATA*> pets);
    VK_PROFILE_PROPERTY(int, GoldNum, m_glodNum)
    VK_PROFILE_PROPERTY(int, DiamondNum, m_diamondNum)
    VK_PROFILE_PROPERTY(int, OnlyID, m_onlyID)
    VK_PROFILE_PROPERTY(int, day, m_day)
    VK_PROFILE_PROPERTY(int, lastTime, m_lastTime)
    VK_PROFILE_PROPERTY(int, allFlyDistance, m_allFlyDistance)
    VK_PROFILE_PROPERTY(int, allScore, m_allScore)
    VK_PROFILE_PROPERTY(int, Stage, m_allCheckpoint)
    VK_PROFILE_PROPERTY(int, updataPlaneNum, m_updataPlaneNum)
    VK_PROFILE_PROPERTY(int, petNum, m_petNum)
    VK_PROFILE_PROPERTY(int, shareNum, m_shareNum)
    VK_PROFILE_PROPERTY(std::vector<int>, finishi, m_finishi)
    VK_PROFILE_PROPERTY(int, shaiziNum, m_shaiziNum)
    VK_PROFILE_PROPERTY(int, tujinNum, m_tujinNum)
    VK_PROFILE_PROPERTY(int, BoomNum, m_boomNum)
    VK_PROFILE_PROPERTY(int, jieliNum, m_jieliNum)
    VK_PROFILE_PROPERTY(int, hudunNum, m_hudunNum)
    VK_PROFILE_PROPERTY(int, chongciNum, m_chongciNum)
    VK_PROFILE_PROPERTY(int, doubleHPNum, m_doubleHPNum)
    VK_PROFILE_PROPERTY(bool, isUseDun, m_isUseDun)
    VK_PROFILE_PROPERTY(bool, isUsechong, m_isUsechong)
    VK_PROFILE_PROPERTY(bool, isUseDoubleHp, m_isUseDoubleHp)
    VK_PROFILE_PROPERTY(bool, IsSprint, m_isSprint)
    VK_PROFILE_PROPERTY(bool, IsPlayBGM, m_isPlayBGM)
    VK_PROFILE_PROPERTY(bool, IsPlayEffect, m_isPlayEffect)
    VK_PROFILE_PROPERTY(bool, IsPlayWithLeft, m_isPlayWithLeft)
    VK_PROFILE_PROPERTY(int, PlayerID, m_PlayerID)
    VK_PROFILE_PROPERTY(bool, IsHaveNewPet, m_IsHaveNewPet)
    VK_PROFILE_PROPERTY(std::vector<int>, HavePetID, m_HavePetID)
    VK_PROFILE_PROPERTY(int, DistanceSeniority, m_DistanceSeniority)
    VK_PROFILE_PROPERTY(int, ScoreSeniority, m_ScoreSeniority)
    VK_PROFILE_PROPERTY(int, GoldBuff, m_goldBuff)
    VK_PROFILE_PROPERTY(int, ScoreBuff, m_scoreBuff)
    VK_PROFILE_PROPERTY(int, VersionNumber, m_versionNumber)
    VK_PROFILE_PROPERTY(int, CurDifficult, m_curDifficult)
    VK_PROFILE_PROPERTY(int, NextMission, m_nextMission)
    virtual std::array<int, 3> getMissionHaveStars() { return m_missionHaveStars; }
    virtual void setMissionHaveStars(std::array<int, 3> v) { m_missionHaveStars = v; }
    VK_PROFILE_PROPERTY(std::vector<int>, MissionStarsNormal, m_missionStarsNormal)
    VK_PROFILE_PROPERTY(std::vector<int>, MissionStarsHard, m_missionStarsHard)
    VK_PROFILE_PROPERTY(std::vector<int>, MissionStarsEvil, m_missionStarsEvil)
    VK_PROFILE_PROPERTY(bool, FreeRelife, m_freeRelife)
    VK_PROFILE_PROPERTY(bool, GuideDropItem, m_guideDropItem)
    VK_PROFILE_PROPERTY(bool, GuideBall, m_guideBall)
    VK_PROFILE_PROPERTY(bool, GuideBallFull, m_guideBallFull)
    VK_PROFILE_PROPERTY(bool, GuideBallBoss, m_guideBallBoss)
    VK_PROFILE_PROPERTY(bool, GuideSlot, m_guideSlot)
    VK_PROFILE_PROPERTY(bool, GuideFreeSlot, m_freeSlot)
    VK_PROFILE_PROPERTY(bool, GuidePlay, m_guideplay)
    VK_PROFILE_PROPERTY(bool, GuideStrong, m_guideStrong)
    VK_PROFILE_PROPERTY(bool, GuideInfinite, m_guideinfinite)
    VK_PROFILE_PROPERTY(bool, GuideBoom, m_guideBoom)
    VK_PROFILE_PROPERTY(bool, GuideItem, m_guideItem)
    VK_PROFILE_PROPERTY(bool, IsFirstGame, m_isFirstGame)
    VK_PROFILE_PROPERTY(std::vector<int>, HaveBuy, m_haveBuy)
    VK_PROFILE_PROPERTY(int, DeadNum, m_deadNum)
    VK_PROFILE_PROPERTY(std::vector<int>, NewPlane, m_newPlane)
    VK_PROFILE_PROPERTY(bool, NewPlayGame, m_newPlayGame)
    // The secret the game server handed out with the player id; signs the player's requests.
    VK_PROFILE_PROPERTY(std::string, PlayerKey, m_PlayerKey)

    // ---- life cycle ----------------------------------------------------------------------
    // Loads the save file, or creates (and saves) a first-run profile; then resets the bonuses.
    void LoadLocalData();
    // The save file exists in the writable folder.
    bool haveLocalData();
    void LoadData();
    void initData();
    // Serialises the whole profile and hands it to the writer thread, which replaces the file;
    // a save still waiting there is replaced by this one. False when refused: before
    // LoadLocalData, or while saves are held back. A write that fails leaves the previous file
    // as it was, is logged, and the first failure of a run is shown to the player in a prompt.
    virtual bool SaveData();
    // Waits until every save handed over is on disk (or has failed); true when the last one was
    // written. Call it wherever the process may end or be frozen.
    bool flushSave();
    // For every way the game ends (quit, window closed, SIGTERM or SIGINT, going to the
    // background): saves when the profile was loaded, then waits until the file is on disk.
    void SaveDataAndWait();
    bool isInitialised() const { return m_initialised; }
    // Takes the profile from a save text (a replay's) instead of the save file, for this run only:
    // every save of the run is held back, so the player's own file stays as it was. False with the
    // reason when the text is not a save.
    bool loadSnapshot(const std::string& saveText, std::string& why);
    // Deletes the save file once the saves on their way have landed, and holds back every later
    // save of the run (the save at exit included), so the file stays deleted.
    void deleteSaveFile();

    // What the last load found about the save file.
    enum class LoadNotice {
        None,
        Unreadable,    // there but unreadable: left untouched, saves held back for this run
        CorruptReset,  // corrupt: kept as a dated copy (when it had any bytes), profile reset
        CorruptHeld    // corrupt and no copy could be made: left untouched, saves held back
    };
    LoadNotice loadNotice() const { return m_notice; }
    // True while saves are held back to protect a save file this run could not use.
    bool savesHeldBack() const { return m_savesHeldBack; }
    // The board that tells the player about the load's notice, shown once; the loading screen
    // calls it when the menus are up.
    void showLoadNotice();
    static std::string loadNoticeText(LoadNotice notice);
    static constexpr const char* kSaveFailedText = "存档失败\n请检查存储空间！";

    // ---- currencies and props ------------------------------------------------------------
    void addGold(int n);
    void addDiamond(int n);
    bool removeGold(int n);
    bool removeDiamond(int n);
    // Props 30001-30006 and 30020; any other id prompts and changes nothing. No bounds.
    void changePropsNum(int propId, int delta);
    bool decBoom(int n);
    void resetBuf();

    // ---- planes and partners -------------------------------------------------------------
    void addPlane(PLANE_DATA* plane);
    // An owned plane other than the current one, at random; null when there is none.
    PLANE_DATA* getAnotherPlane();
    void addPet(PET_DATA* pet);
    // Removes (and destroys) every owned partner with the instance number of `pet`.
    void removePet(PET_DATA* pet);
    void addLeft(PET_DATA* pet) {
        m_leftPet = pet;
        m_kept.leftPetId = 0;
    }
    void addRight(PET_DATA* pet) {
        m_rightPet = pet;
        m_kept.rightPetId = 0;
    }
    void returnLeft() { addLeft(nullptr); }
    void returnRight() { addRight(nullptr); }
    void idAdd() { ++m_onlyID; }
    void addNumofUpdataPlane() { ++m_updataPlaneNum; }

    // The partner pages (handbook, owned partners, partner bag) refresh through these: each
    // listener gets a copy of the partner list after every addPet / removePet.
    enum class PetListChange { Added, Removed };
    using PetListListener = std::function<void(PetListChange, const std::vector<PET_DATA*>&)>;
    int addPetListListener(PetListListener listener);
    void removePetListListener(int id);

    // ---- lists (appended without duplicate checks) ---------------------------------------
    void addIdforFinish(int id) { m_finishi.push_back(id); }
    void addIDforHavePet(int id) { m_HavePetID.push_back(id); }
    void addIdforHaveBuy(int id) { m_haveBuy.push_back(id); }
    void addIdforHavePlane(int id) { m_newPlane.push_back(id); }

    // ---- missions ------------------------------------------------------------------------
    // Records `stars` for mission `missionId` of the current difficulty; true when it improved.
    bool addMission(int stars, int missionId);
    std::vector<int> getCurMissionStars();
    int getMissionSize(int difficulty);
    int getCurMissionHaveStars();

    // ---- days ----------------------------------------------------------------------------
    // Today's day of the month (1-31), local time.
    int getDayData();
    void addDay(int d) { m_day = d == 6 ? 0 : d + 1; }
    void addLastTime(int t) { m_lastTime = t; }

    // The writer of the save file's bytes, for saves from now on (tests simulate failing disks).
    void setSaveWriter(platform::ChunkWriter writer);
    // The save text that SaveData would write (compact JSON, not scrambled).
    std::string buildSaveText();
    // A boolean or whole number as the save file on disk holds it under `key` (the saves on their
    // way are waited for first; true is 1); false when the file or the key is not there.
    bool readSavedValue(const std::string& key, int& value);

    // A value of the save file this version cannot use, as compact JSON with its JSON type.
    struct KeptJson {
        std::string json;
        int type = 0;
    };

protected:
    friend struct ProfileFileFields;

    BaseGameData();
    virtual ~BaseGameData();

    void holdBackSaves(LoadNotice why);
    // Copies a corrupt save file aside; the copy's name, or "" when it could not be made.
    std::string keepCorruptCopy(const std::vector<uint8_t>& raw);
    void repairAfterLoad();
    platform::BackgroundWriter& writer();
    // Takes the writer's finished saves: logs failures and prompts on the first of the run.
    void collectSaveResults(bool mayPrompt = true);

    std::vector<int>* starList(int difficulty);
    void notifyPets(PetListChange change);
    void clearPlanes();
    void clearPets();

    PLANE_DATA* m_usingPlane = nullptr;
    std::vector<PLANE_DATA*> m_hasPlane;
    PET_DATA* m_leftPet = nullptr;
    PET_DATA* m_rightPet = nullptr;
    std::vector<PET_DATA*> m_hasPet;
    int m_glodNum = 0;
    int m_diamondNum = 0;
    int m_onlyID = 0;
    int m_day = 0;
    int m_lastTime = 0;
    int m_allFlyDistance = 0; // metres
    int m_allScore = 0;
    int m_allCheckpoint = 0;
    int m_updataPlaneNum = 0;
    int m_petNum = 0;
    int m_shareNum = 0;
    std::vector<int> m_finishi;
    int m_shaiziNum = 0;   // prop 30001
    int m_tujinNum = 0;    // 30002
    int m_boomNum = 0;     // 30003
    int m_jieliNum = 0;    // 30004
    int m_hudunNum = 0;    // 30005
    int m_chongciNum = 0;  // 30006
    int m_doubleHPNum = 0; // prop::kDoubleHp
    bool m_isUseDun = false;
    bool m_isUsechong = false;
    bool m_isUseDoubleHp = false;
    bool m_isSprint = false;
    bool m_isPlayBGM = true;
    bool m_isPlayEffect = true;
    bool m_isPlayWithLeft = false;
    int m_PlayerID = 0;
    bool m_IsHaveNewPet = false;
    std::vector<int> m_HavePetID;
    int m_DistanceSeniority = 0;
    int m_ScoreSeniority = 0;
    int m_goldBuff = 100;
    int m_scoreBuff = 100;
    int m_versionNumber = 0;
    int m_curDifficult = 0; // 0 normal, 1 hard, 2 hell, -1 unset
    int m_nextMission = 1;
    std::array<int, 3> m_missionHaveStars{0, 0, 0};
    std::vector<int> m_missionStarsNormal;
    std::vector<int> m_missionStarsHard;
    std::vector<int> m_missionStarsEvil;
    bool m_freeRelife = false;
    bool m_guideDropItem = false;
    bool m_guideBall = false;
    bool m_guideBallFull = false;
    bool m_guideBallBoss = false;
    bool m_guideSlot = false;
    bool m_freeSlot = false;
    bool m_guideplay = false;
    bool m_guideStrong = false;
    bool m_guideinfinite = false;
    bool m_guideBoom = false;
    bool m_guideItem = false;
    bool m_isFirstGame = true;
    std::vector<int> m_haveBuy;
    int m_deadNum = 0;
    std::vector<int> m_newPlane;
    bool m_newPlayGame = true;
    std::string m_PlayerKey; // "" until registered
    bool m_initialised = false;

    // Parts of the save file this version cannot use, written back as they were read.
    struct KeptParts {
        std::vector<std::pair<std::string, KeptJson>> members; // members the table does not know
        std::vector<KeptJson> planes; // elements of "m_hasPlane" the tables cannot build
        std::vector<KeptJson> pets;   // elements of "m_hasPet" the tables cannot build
        int usingPlaneId = 0;         // saved current plane, when it is among `planes`
        int leftPetId = 0;            // saved partners, when they are among `pets`
        int rightPetId = 0;
    } m_kept;

    LoadNotice m_notice = LoadNotice::None;
    bool m_noticeShown = false;
    bool m_savesHeldBack = false;
    bool m_lastSaveOk = true;
    bool m_failurePrompted = false;
    const int m_generation; // tells this profile's writer reports from an older profile's
    std::unique_ptr<platform::BackgroundWriter> m_writer;
    platform::ChunkWriter m_saveWriter;
    std::map<int, PetListListener> m_petListeners;
    int m_nextListenerId = 1;

    static BaseGameData* instance_;
    static inline bool s_newProfileTutorials = true;
};

#undef VK_PROFILE_PROPERTY
