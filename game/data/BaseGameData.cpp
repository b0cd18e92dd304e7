#include "data/BaseGameData.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>

#include "app/FeeUtils.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "platform/Analytics.h"
#include "platform/Clock.h"
#include "platform/Scramble.h"
#include "ui/Util.h"

BaseGameData* BaseGameData::instance_ = nullptr;

namespace {

const char* const kGold = "金币";
const char* const kDiamond = "钻石";

platform::FileService* fileService() { return dynamic_cast<platform::FileService*>(&eng::files()); }

std::string writablePath(const char* name) {
    if (platform::FileService* fs = fileService()) return fs->writableFilePath(name);
    return eng::files().getWritablePath() + name;
}

std::string saveKey() {
    if (platform::FileService* fs = fileService()) return fs->key();
    return std::string(platform::assetKey());
}

PetData* petTable() { return GameDataManger::getInstance()->getData<PetData>("PetData"); }

} // namespace

BaseGameData* BaseGameData::getInstance() {
    if (!instance_) instance_ = new BaseGameData();
    return instance_;
}

void BaseGameData::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

BaseGameData::BaseGameData() { m_isFirstGame = !haveLocalData(); }

BaseGameData::~BaseGameData() {
    clearPlanes();
    clearPets();
}

void BaseGameData::clearPlanes() {
    for (PLANE_DATA* p : m_hasPlane) delete p;
    m_hasPlane.clear();
    m_usingPlane = nullptr;
}

void BaseGameData::clearPets() {
    for (PET_DATA* p : m_hasPet) delete p;
    m_hasPet.clear();
    m_leftPet = nullptr;
    m_rightPet = nullptr;
}

void BaseGameData::setAllPlanes(std::vector<PLANE_DATA*> planes) {
    for (PLANE_DATA* p : m_hasPlane) {
        if (std::find(planes.begin(), planes.end(), p) != planes.end()) continue;
        if (m_usingPlane == p) m_usingPlane = nullptr;
        delete p;
    }
    m_hasPlane = std::move(planes);
}

void BaseGameData::setAllPets(std::vector<PET_DATA*> pets) {
    for (PET_DATA* p : m_hasPet) {
        if (std::find(pets.begin(), pets.end(), p) != pets.end()) continue;
        if (m_leftPet == p) m_leftPet = nullptr;
        if (m_rightPet == p) m_rightPet = nullptr;
        delete p;
    }
    m_hasPet = std::move(pets);
}

// ---- life cycle ------------------------------------------------------------------------------

bool BaseGameData::haveLocalData() {
    if (platform::FileService* fs = fileService()) return fs->writableFileExists(kSaveFile);
    return eng::files().isFileExist(eng::files().getWritablePath() + kSaveFile);
}

// A save killed between writing its temporary file and the rename leaves that file behind.
static void removeStaleSaveTemporaries() {
    std::filesystem::path save(writablePath(BaseGameData::kSaveFile));
    if (save.empty()) return;
    const std::string prefix = save.filename().string() + ".tmp-";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(save.parent_path(), ec)) {
        if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code rm;
        std::filesystem::remove(e.path(), rm);
    }
}

void BaseGameData::LoadLocalData() {
    m_initialised = true;
    removeStaleSaveTemporaries();
    if (haveLocalData()) LoadData();
    else initData();
    resetBuf();
}

void BaseGameData::initData() {
    m_freeRelife = true;
    m_guideDropItem = m_guideBall = m_guideBallFull = m_guideBallBoss = false;
    m_guideSlot = m_freeSlot = m_guideplay = m_guideStrong = m_guideinfinite = false;
    m_guideBoom = m_guideItem = false;
    int sound = FeeUtils::getInstance()->getIsPlaySound();
    if (sound == 0 || sound == 1) m_isPlayBGM = m_isPlayEffect = (sound == 1);
    else if (sound == -1) m_isPlayBGM = m_isPlayEffect = true;
    m_isPlayWithLeft = false;
    m_IsHaveNewPet = true;
    clearPlanes();
    clearPets();
    if (PLANE_DATA* first = PLANE_DATA::creatPlaneDataByid(10001, 1)) {
        m_hasPlane.push_back(first);
        m_usingPlane = first;
    } else {
        eng::log("BaseGameData: plane 10001 is missing from the tables; the new profile has no plane");
    }
    m_day = 0;
    m_onlyID = 100000;
    m_lastTime = 0;
    m_allCheckpoint = m_updataPlaneNum = m_petNum = m_shareNum = 0;
    m_glodNum = 0;
    m_diamondNum = 0;
    m_DistanceSeniority = m_ScoreSeniority = m_versionNumber = 0;
    m_shaiziNum = m_tujinNum = m_boomNum = m_jieliNum = m_hudunNum = m_chongciNum = m_doubleHPNum = 0;
    m_isUseDun = m_isUsechong = m_isUseDoubleHp = false;
    m_allFlyDistance = 0;
    m_allScore = 0;
    m_PlayerID = 0;
    m_PlayerKey.clear();
    m_nextMission = 1;
    m_missionHaveStars = {0, 0, 0};
    SaveData();
}

namespace {

using JsonObject = rapidjson::Value;

int intMember(const JsonObject& o, const char* key, int missing) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : missing;
}

bool boolMember(const JsonObject& o, const char* key, bool missing) {
    auto it = o.FindMember(key);
    return it == o.MemberEnd() ? missing : it->value.IsTrue();
}

const JsonObject* member(const JsonObject& o, const char* key) {
    auto it = o.FindMember(key);
    return it == o.MemberEnd() ? nullptr : &it->value;
}

bool hasInt(const JsonObject& o, const char* key) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsInt();
}

// Appends the "id" of every element of an array of {"id": n}; false when the member is absent.
bool readIdList(const JsonObject& doc, const char* key, std::vector<int>& out) {
    const JsonObject* list = member(doc, key);
    if (!list) return false;
    if (!list->IsArray()) return true;
    for (const auto& e : list->GetArray())
        if (e.IsObject() && hasInt(e, "id")) out.push_back(e["id"].GetInt());
    return true;
}

} // namespace

void BaseGameData::LoadData() {
    std::string path = writablePath(kSaveFile);
    eng::Bytes raw;
    eng::readRawFile(path, raw);
    eng::Bytes plain = raw;
    platform::scramble(plain, saveKey());

    rapidjson::Document doc;
    doc.Parse(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        if (doc.HasParseError()) eng::log("GetParseError%s", rapidjson::GetParseError_En(doc.GetParseError()));
        else eng::log("GetParseError%s", "the save file is not a JSON object");
        // Keep the player's file before the reset overwrites it.
        std::string why;
        if (!raw.empty() && !platform::writeFileAtomic(writablePath(kBadSaveFile), raw.data(), raw.size(), &why))
            eng::log("BaseGameData: cannot keep the unreadable save file: %s", why.c_str());
        else if (!raw.empty())
            eng::log("BaseGameData: the unreadable save file is kept as %s", kBadSaveFile);
        initData();
        return;
    }

    m_glodNum = intMember(doc, "m_glodNum", 1000);
    m_diamondNum = intMember(doc, "m_diamondNum", 0);
    m_onlyID = intMember(doc, "m_onlyID", 100000);
    m_day = intMember(doc, "m_day", 0);
    m_lastTime = intMember(doc, "m_lastTime", 0);
    m_allFlyDistance = intMember(doc, "m_allFlyDistance", 0);
    m_allScore = intMember(doc, "m_allScore", 0);
    m_allCheckpoint = intMember(doc, "m_allCheckpoint", 0);
    m_updataPlaneNum = intMember(doc, "m_updataPlaneNum", 0);
    m_petNum = intMember(doc, "m_petNum", 0);
    m_shareNum = intMember(doc, "m_shareNum", 0);
    m_shaiziNum = intMember(doc, "m_shaiziNum", 0);
    m_tujinNum = intMember(doc, "m_tujinNum", 0);
    m_boomNum = intMember(doc, "m_boomNum", 10);
    m_jieliNum = intMember(doc, "m_jieliNum", 0);
    m_hudunNum = intMember(doc, "m_hudunNum", 0);
    m_chongciNum = intMember(doc, "m_chongciNum", 0);
    m_doubleHPNum = intMember(doc, "m_doubleHPNum", 0);
    m_isUseDun = boolMember(doc, "m_isUseDun", false);
    m_isUsechong = boolMember(doc, "m_isUsechong", false);
    m_isSprint = boolMember(doc, "m_isSprint", false);
    m_isPlayWithLeft = boolMember(doc, "m_isPlayWithLeft", false);
    m_PlayerID = intMember(doc, "m_PlayerID", 0);
    {
        auto key = doc.FindMember("m_PlayerKey");
        m_PlayerKey = key != doc.MemberEnd() && key->value.IsString()
                          ? std::string(key->value.GetString(), key->value.GetStringLength())
                          : std::string();
    }
    m_IsHaveNewPet = boolMember(doc, "m_IsHaveNewPet", true);
    m_DistanceSeniority = intMember(doc, "m_DistanceSeniority", 0);
    m_ScoreSeniority = intMember(doc, "m_ScoreSeniority", 0);
    m_versionNumber = intMember(doc, "m_versionNumber", 0);
    m_freeRelife = boolMember(doc, "m_freeRelife", false);
    m_guideDropItem = boolMember(doc, "m_guideDropItem", false);
    m_guideBall = boolMember(doc, "m_guideBall", false);
    m_guideBallFull = boolMember(doc, "m_guideBallFull", false);
    m_guideBallBoss = boolMember(doc, "m_guideBallBoss", false);
    m_guideSlot = boolMember(doc, "m_guideSlot", false);
    m_freeSlot = boolMember(doc, "m_freeSlot", false);
    m_guideplay = boolMember(doc, "m_guideplay", false);
    m_guideStrong = boolMember(doc, "m_guideStrong", false);
    m_guideinfinite = boolMember(doc, "m_guideinfinite", false);
    m_guideBoom = boolMember(doc, "m_guideBoom", true);
    m_guideItem = boolMember(doc, "m_guideItem", true);
    m_deadNum = intMember(doc, "m_deadNum", 0);
    const int usingPlaneId = intMember(doc, "m_usingPlaneID", 0);
    const int leftPetId = intMember(doc, "m_leftPetID", 0);
    const int rightPetId = intMember(doc, "m_rightPetID", 0);

    // The host's sound choice wins over the file's.
    int sound = FeeUtils::getInstance()->getIsPlaySound();
    if (sound == 0 || sound == 1) {
        m_isPlayBGM = m_isPlayEffect = (sound == 1);
    } else {
        m_isPlayBGM = boolMember(doc, "m_isPlayBGM", true);
        m_isPlayEffect = boolMember(doc, "m_isPlayEffect", true);
    }

    if (m_guideSlot != m_freeSlot) {
        eng::log("ERROR");
        m_guideSlot = m_freeSlot = m_guideplay = false;
    }

    clearPlanes();
    if (const JsonObject* planes = member(doc, "m_hasPlane")) {
        if (planes->IsArray()) {
            for (const auto& e : planes->GetArray()) {
                if (!e.IsObject() || !hasInt(e, "id") || !hasInt(e, "level")) continue;
                int id = e["id"].GetInt();
                PLANE_DATA* p = PLANE_DATA::creatPlaneDataByid(id, e["level"].GetInt());
                if (!p) {
                    eng::log("BaseGameData: saved plane %d level %d is not in the tables; skipped", id,
                             e["level"].GetInt());
                    continue;
                }
                m_hasPlane.push_back(p);
                if (id == usingPlaneId && !m_usingPlane) m_usingPlane = p;
            }
        }
    } else if (PLANE_DATA* p = PLANE_DATA::creatPlaneDataByid(10002, 1)) {
        m_hasPlane.push_back(p);
        m_usingPlane = p;
    }
    if (!m_usingPlane && !m_hasPlane.empty()) {
        // The battle and the screens need a current plane: take the first owned one.
        eng::log("BaseGameData: saved current plane %d is not owned; flying plane %d", usingPlaneId,
                 m_hasPlane.front()->base.id);
        m_usingPlane = m_hasPlane.front();
    }

    clearPets();
    PetData* pets = petTable();
    if (const JsonObject* list = member(doc, "m_hasPet")) {
        if (list->IsArray() && pets) {
            for (const auto& e : list->GetArray()) {
                if (!e.IsObject() || !hasInt(e, "id") || !hasInt(e, "onlyid") || !hasInt(e, "level")) continue;
                int only = e["onlyid"].GetInt();
                PET_DATA* p = pets->createPetData(e["level"].GetInt(), e["id"].GetInt(), only);
                if (!p) {
                    eng::log("BaseGameData: saved partner %d level %d is not in the tables; skipped",
                             e["id"].GetInt(), e["level"].GetInt());
                    continue;
                }
                m_hasPet.push_back(p);
                if (only == leftPetId && !m_leftPet) m_leftPet = p;
                if (only == rightPetId && !m_rightPet) m_rightPet = p;
                // New instance numbers must not collide with the saved ones.
                if (only >= m_onlyID) m_onlyID = only + 1;
            }
        }
    } else {
        PET_DATA* left = pets ? pets->createPetData(1, 20101, 0) : nullptr;
        PET_DATA* right = pets ? pets->createPetData(1, 20304, 0) : nullptr;
        if (left) m_hasPet.push_back(left);
        if (right) m_hasPet.push_back(right);
        m_leftPet = left;
        m_rightPet = right;
        m_HavePetID.push_back(20101);
        m_HavePetID.push_back(20304);
    }

    readIdList(doc, "m_finishi", m_finishi);
    if (!readIdList(doc, "m_HavePetID", m_HavePetID)) {
        m_HavePetID.push_back(20101);
        m_HavePetID.push_back(20304);
    }
    readIdList(doc, "m_haveBuy", m_haveBuy);
    readIdList(doc, "m_newPlane", m_newPlane);

    m_curDifficult = -1;
    m_nextMission = intMember(doc, "m_nextMission", 1);
    m_missionHaveStars = {0, 0, 0};
    const char* const starKeys[3] = {"m_missionStarsNormal", "m_missionStarsHard", "m_missionStarsEvil"};
    for (int d = 0; d < 3; ++d) {
        const JsonObject* list = member(doc, starKeys[d]);
        if (!list || !list->IsArray()) continue;
        std::vector<int>& stars = *starList(d);
        stars.clear();
        int n = static_cast<int>(list->Size());
        if (n < kMissionsPerDifficulty && m_curDifficult == -1) {
            m_curDifficult = d;
            if (m_nextMission > kMissionsPerDifficulty) {
                m_nextMission = n + 1;
                eng::log("ERROR NEXTMISSON");
            }
        }
        for (const auto& e : list->GetArray()) {
            if (!e.IsObject() || !hasInt(e, "star")) continue;
            int s = e["star"].GetInt();
            m_missionHaveStars[d] += s;
            stars.push_back(s);
        }
    }
}

std::string BaseGameData::buildSaveText() {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto b = [&w](const char* key, bool v) {
        w.Key(key);
        w.Bool(v);
    };
    auto i = [&w](const char* key, int v) {
        w.Key(key);
        w.Int(v);
    };
    auto ids = [&w](const char* key, const std::vector<int>& list, const char* field) {
        w.Key(key);
        w.StartArray();
        for (int v : list) {
            w.StartObject();
            w.Key(field);
            w.Int(v);
            w.EndObject();
        }
        w.EndArray();
    };

    w.StartObject();
    b("m_freeRelife", m_freeRelife);
    b("m_guideDropItem", m_guideDropItem);
    b("m_guideBall", m_guideBall);
    b("m_guideBallFull", m_guideBallFull);
    b("m_guideBallBoss", m_guideBallBoss);
    b("m_guideSlot", m_guideSlot);
    b("m_freeSlot", m_freeSlot);
    b("m_guideplay", m_guideplay);
    b("m_guideinfinite", m_guideinfinite);
    b("m_guideStrong", m_guideStrong);
    b("m_guideBoom", m_guideBoom);
    b("m_guideItem", m_guideItem);
    i("m_glodNum", m_glodNum);
    i("m_diamondNum", m_diamondNum);
    i("m_onlyID", m_onlyID);
    i("m_day", m_day);
    i("m_lastTime", m_lastTime);
    i("m_allFlyDistance", m_allFlyDistance);
    i("m_allCheckpoint", m_allCheckpoint);
    i("m_updataPlaneNum", m_updataPlaneNum);
    i("m_petNum", m_petNum);
    i("m_shareNum", m_shareNum);
    i("m_shaiziNum", m_shaiziNum);
    i("m_tujinNum", m_tujinNum);
    i("m_boomNum", m_boomNum);
    i("m_jieliNum", m_jieliNum);
    i("m_hudunNum", m_hudunNum);
    i("m_chongciNum", m_chongciNum);
    i("m_doubleHPNum", m_doubleHPNum);
    b("m_isUseDun", m_isUseDun);
    b("m_isUsechong", m_isUsechong);
    b("m_isSprint", m_isSprint);
    b("m_isPlayBGM", m_isPlayBGM);
    b("m_isPlayEffect", m_isPlayEffect);
    b("m_isPlayWithLeft", m_isPlayWithLeft);
    i("m_PlayerID", m_PlayerID);
    i("m_allScore", m_allScore);
    i("m_usingPlaneID", m_usingPlane ? m_usingPlane->base.id : 0);
    i("m_leftPetID", m_leftPet ? m_leftPet->onlyid : 0);
    i("m_rightPetID", m_rightPet ? m_rightPet->onlyid : 0);
    b("m_IsHaveNewPet", m_IsHaveNewPet);
    i("m_DistanceSeniority", m_DistanceSeniority);
    i("m_ScoreSeniority", m_ScoreSeniority);
    i("m_versionNumber", m_versionNumber);
    i("m_deadNum", m_deadNum);
    w.Key("m_hasPlane");
    w.StartArray();
    for (PLANE_DATA* p : m_hasPlane) {
        w.StartObject();
        i("id", p->base.id);
        i("level", p->level);
        w.EndObject();
    }
    w.EndArray();
    w.Key("m_hasPet");
    w.StartArray();
    for (PET_DATA* p : m_hasPet) {
        w.StartObject();
        i("id", p->id);
        i("onlyid", p->onlyid);
        i("level", p->level);
        w.EndObject();
    }
    w.EndArray();
    ids("m_finishi", m_finishi, "id");
    ids("m_HavePetID", m_HavePetID, "id");
    ids("m_haveBuy", m_haveBuy, "id");
    ids("m_newPlane", m_newPlane, "id");
    i("m_nextMission", m_nextMission);
    ids("m_missionStarsNormal", m_missionStarsNormal, "star");
    ids("m_missionStarsHard", m_missionStarsHard, "star");
    ids("m_missionStarsEvil", m_missionStarsEvil, "star");
    // Last, and only once there is one: files of unregistered players keep their old layout,
    // and files written before the key existed load with an empty one.
    if (!m_PlayerKey.empty()) {
        w.Key("m_PlayerKey");
        w.String(m_PlayerKey.c_str(), static_cast<rapidjson::SizeType>(m_PlayerKey.size()));
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool BaseGameData::SaveData() {
    if (!m_initialised) {
        eng::log("Game no init!  no saveData!");
        return false;
    }
    eng::log("Game SaveData start!!!!");
    std::string text = buildSaveText();
    platform::scramble(text, saveKey());
    // Written beside the old file and renamed over it, so a crash or a full disk in the middle
    // never leaves a truncated profile.
    std::string path = writablePath(kSaveFile);
    std::string why;
    bool ok = !path.empty() &&
              platform::writeFileAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &why,
                                        m_saveWriter);
    if (!ok) eng::log("Game SaveData failed: %s", path.empty() ? "no writable folder" : why.c_str());
    eng::log("Game SaveData End!!!!");
    return ok;
}

// ---- currencies and props ----------------------------------------------------------------

void BaseGameData::addGold(int n) {
    m_glodNum += n;
    platform::analytics().coinBalance(m_glodNum, kGold);
}

void BaseGameData::addDiamond(int n) {
    m_diamondNum += n;
    platform::analytics().coinBalance(m_diamondNum, kDiamond);
}

bool BaseGameData::removeGold(int n) {
    if (m_glodNum < n) return false;
    m_glodNum -= n;
    platform::analytics().coinBalance(m_glodNum, kGold);
    return true;
}

bool BaseGameData::removeDiamond(int n) {
    if (m_diamondNum < n) return false;
    m_diamondNum -= n;
    platform::analytics().coinBalance(m_diamondNum, kDiamond);
    return true;
}

void BaseGameData::changePropsNum(int propId, int delta) {
    int* counter = nullptr;
    switch (propId) {
    case 30001: counter = &m_shaiziNum; break;
    case 30002: counter = &m_tujinNum; break;
    case 30003: counter = &m_boomNum; break;
    case 30004: counter = &m_jieliNum; break;
    case 30005: counter = &m_hudunNum; break;
    case 30006: counter = &m_chongciNum; break;
    case 30020: counter = &m_doubleHPNum; break;
    default: break;
    }
    if (!counter) {
        eng::log("BaseGameData: prop %d is not counted by the profile", propId);
        Util::showPrompt("道具类型居然不存在！");
        return;
    }
    *counter += delta;
}

bool BaseGameData::decBoom(int n) {
    if (m_boomNum - n < 0) return false;
    m_boomNum -= n;
    return true;
}

void BaseGameData::resetBuf() {
    m_goldBuff = 100;
    m_scoreBuff = 100;
}

// ---- planes and partners -----------------------------------------------------------------

void BaseGameData::addPlane(PLANE_DATA* plane) {
    if (plane) m_hasPlane.push_back(plane);
}

PLANE_DATA* BaseGameData::getAnotherPlane() {
    if (m_hasPlane.size() < 2) return nullptr;
    if (std::none_of(m_hasPlane.begin(), m_hasPlane.end(), [this](PLANE_DATA* p) { return p != m_usingPlane; }))
        return nullptr;
    const int last = static_cast<int>(m_hasPlane.size()) - 1;
    for (;;) {
        PLANE_DATA* p = m_hasPlane[static_cast<size_t>(eng::Random::game().intRange(0, last))];
        if (p != m_usingPlane) return p;
    }
}

void BaseGameData::addPet(PET_DATA* pet) {
    if (!pet) return;
    m_hasPet.push_back(pet);
    notifyPets(PetListChange::Added);
}

void BaseGameData::removePet(PET_DATA* pet) {
    if (!pet) return;
    const int only = pet->onlyid; // `pet` itself may be among the partners destroyed below
    auto it = std::remove_if(m_hasPet.begin(), m_hasPet.end(), [&](PET_DATA* p) {
        if (p->onlyid != only) return false;
        if (m_leftPet == p) m_leftPet = nullptr;
        if (m_rightPet == p) m_rightPet = nullptr;
        delete p;
        return true;
    });
    m_hasPet.erase(it, m_hasPet.end());
    notifyPets(PetListChange::Removed);
}

int BaseGameData::addPetListListener(PetListListener listener) {
    int id = m_nextListenerId++;
    m_petListeners[id] = std::move(listener);
    return id;
}

void BaseGameData::removePetListListener(int id) { m_petListeners.erase(id); }

void BaseGameData::notifyPets(PetListChange change) {
    // A listener may unregister itself while being called.
    auto listeners = m_petListeners;
    for (auto& [id, fn] : listeners)
        if (fn) fn(change, m_hasPet);
}

// ---- missions ----------------------------------------------------------------------------

std::vector<int>* BaseGameData::starList(int difficulty) {
    switch (difficulty) {
    case 0: return &m_missionStarsNormal;
    case 1: return &m_missionStarsHard;
    case 2: return &m_missionStarsEvil;
    default: return nullptr;
    }
}

bool BaseGameData::addMission(int stars, int missionId) {
    if (stars > 3) return false;
    if (m_curDifficult > 2) {
        m_curDifficult = 0;
        return false;
    }
    std::vector<int>* list = starList(m_curDifficult);
    if (!list) return false;
    const long i = long(missionId) - kFirstMissionId;
    const long n = static_cast<long>(list->size());
    if (i >= 0 && i < n) {
        int& stored = (*list)[static_cast<size_t>(i)];
        if (stored >= stars) return false;
        m_missionHaveStars[m_curDifficult] += stars - stored;
        stored = stars;
        return true;
    }
    if (i == n) {
        m_missionHaveStars[m_curDifficult] += stars;
        list->push_back(stars);
        m_nextMission = static_cast<int>(list->size()) + 1;
        return true;
    }
    return false;
}

std::vector<int> BaseGameData::getCurMissionStars() {
    std::vector<int>* list = starList(m_curDifficult);
    return list ? *list : std::vector<int>{};
}

int BaseGameData::getMissionSize(int difficulty) {
    std::vector<int>* list = starList(difficulty);
    return list ? static_cast<int>(list->size()) : 0;
}

int BaseGameData::getCurMissionHaveStars() {
    return m_curDifficult >= 0 && m_curDifficult <= 2 ? m_missionHaveStars[m_curDifficult] : 0;
}

int BaseGameData::getDayData() { return platform::todayDayOfMonth(); }
