/*
 * Keeps one player profile in memory and moves it to and from a scrambled JSON save file.
 * LoadLocalData comes first, because SaveData refuses to work until a load has marked the profile
 * as initialised. A load either fills the profile through ProfileFile and repairs it, or falls
 * back to initData, which itself ends in a save. Saves are serialised here, passed to a lazily
 * made background writer, and their results are collected later by the next save or flush, or by a
 * main-queue report. One flag, m_savesHeldBack, decides whether the file may be replaced at all.
 * The profile owns its planes and partners and deletes them.
 */
#include "data/BaseGameData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <tuple>

#include "app/FeeUtils.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/ProfileFile.h"
#include "data/PropsData.h"
#include "engine/base/Files.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "platform/Analytics.h"
#include "platform/BackgroundWriter.h"
#include "platform/Clock.h"
#include "platform/Scramble.h"
#include "ui/Util.h"

BaseGameData* BaseGameData::instance_ = nullptr;

namespace {

const char* const kGold = "金币";
const char* const kDiamond = "钻石";

// Starts at 1 and grows with each profile constructed in this process, so two profiles never share
// a number.
int nextGeneration() {
    static int generation = 0;
    return ++generation;
}

// Null when the engine's file object is not a platform::FileService; writablePath and saveKey then
// fall back to the engine's folder and the asset key.
platform::FileService* fileService() { return dynamic_cast<platform::FileService*>(&eng::files()); }

std::string writablePath(const char* name) {
    if (platform::FileService* fs = fileService()) return fs->writableFilePath(name);
    return eng::files().getWritablePath() + name;
}

// Reading and writing must agree on this key: a file scrambled with one key does not parse after
// being unscrambled with another.
std::string saveKey() {
    if (platform::FileService* fs = fileService()) return fs->key();
    return std::string(platform::assetKey());
}

// "20250314-101502", local time.
std::string stampNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The stamp takes 15 characters and a terminator, well inside the buffer. copyOrder relies on
    // that fixed length.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

// Orders the dated copies: by stamp, then by the counter of copies made within one second.
// Names of any other form give false and are left alone.
bool copyOrder(const std::string& name, std::tuple<std::string, long>& key) {
    const std::string prefix = BaseGameData::kBadSavePrefix;
    constexpr size_t kStamp = 15; // yyyymmdd-hhmmss
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + kStamp) return false;
    std::string stamp = name.substr(prefix.size(), kStamp);
    std::string rest = name.substr(prefix.size() + kStamp);
    long counter = 0;
    if (!rest.empty()) {
        // The suffix is a dash and one to five digits, so the counter stays at or below 99999 and
        // cannot overflow. "-12" gives 12, while "-" alone or "-1a" is refused.
        if (rest[0] != '-' || rest.size() < 2 || rest.size() > 6) return false;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            counter = counter * 10 + (rest[i] - '0');
        }
    }
    // Stamps have a fixed width with the year first, so comparing them as text orders them by
    // time. A name without a suffix gets counter 0 and sorts before "-2".
    key = {stamp, counter};
    return true;
}

} // namespace

// Creating the profile does not load it: until LoadLocalData or loadSnapshot has run, SaveData
// returns false.
BaseGameData* BaseGameData::getInstance() {
    if (!instance_) instance_ = new BaseGameData();
    return instance_;
}

void BaseGameData::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

// The file is looked for here, before initData's first save can create it.
BaseGameData::BaseGameData() : m_generation(nextGeneration()) { m_isFirstGame = !haveLocalData(); }

BaseGameData::~BaseGameData() {
    // Nothing handed to the writer is lost when the profile goes.
    if (m_writer) {
        m_writer->flush();
        // Failures are still logged, but no prompt is opened while the profile is being destroyed.
        collectSaveResults(false);
        m_writer.reset();
    }
    clearPlanes();
    clearPets();
}

// The current plane points into the owned list, so it is cleared along with it and never refers to
// a deleted plane.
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

void BaseGameData::setCurPlane(PLANE_DATA* plane) {
    m_usingPlane = plane;
    // An explicit choice replaces the remembered id of a saved plane that could not be built.
    m_kept.usingPlaneId = 0;
}

// Ownership goes by pointer. With {A, B} owned and {B, C} passed in, A is deleted, B stays alive
// and C now belongs to the profile. If A was the current plane, there is none afterwards.
void BaseGameData::setAllPlanes(std::vector<PLANE_DATA*> planes) {
    for (PLANE_DATA* p : m_hasPlane) {
        if (std::find(planes.begin(), planes.end(), p) != planes.end()) continue;
        if (m_usingPlane == p) m_usingPlane = nullptr;
        delete p;
    }
    m_hasPlane = std::move(planes);
}

// Works as setAllPlanes does, clearing the left or right partner if it is dropped. The partner
// listeners are not called from here.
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
    // Anything in the save file's place counts, even what cannot be read: it is never taken
    // for a first run and written over.
    std::string path = writablePath(kSaveFile);
    return !path.empty() && platform::pathTaken(path);
}

// A save killed between writing its temporary file and the rename leaves that file behind.
static void removeStaleSaveTemporaries() {
    std::filesystem::path save(writablePath(BaseGameData::kSaveFile));
    if (save.empty()) return;
    const std::string prefix = save.filename().string() + ".tmp-";
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields an empty walk instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(save.parent_path(), ec)) {
        if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code rm;
        std::filesystem::remove(e.path(), rm);
    }
}

void BaseGameData::LoadLocalData() {
    // A save still on its way lands before the file is read again.
    flushSave();
    // Set before the profile is filled, because initData ends with SaveData, which would otherwise
    // refuse to write the first-run file.
    m_initialised = true;
    // A fresh load lifts an earlier hold, such as the one from loadSnapshot or deleteSaveFile;
    // LoadData sets it again if the file calls for it.
    m_savesHeldBack = false;
    m_notice = LoadNotice::None;
    m_noticeShown = false;
    // Must follow flushSave, so that no temporary file of this profile's own pending save is
    // removed.
    removeStaleSaveTemporaries();
    if (haveLocalData()) LoadData();
    else initData();
    // Comes last, so both bonuses start at 100 whatever the load left in them.
    resetBuf();
}

// The text is parsed and checked before any member changes, so a refused snapshot leaves the
// current profile as it was. Saves already handed over land first, as they belong to the player's
// own file.
bool BaseGameData::loadSnapshot(const std::string& saveText, std::string& why) {
    flushSave();
    rapidjson::Document doc;
    if (!eng::json::parse(doc, saveText.data(), saveText.size(), &why)) return false;
    if (!doc.IsObject()) {
        why = "the profile is not a JSON object";
        return false;
    }
    m_initialised = true;
    m_noticeShown = true;
    // Must come before initData, whose closing SaveData would otherwise replace the player's file
    // with an empty profile.
    holdBackSaves(LoadNotice::None);
    // Lays down first-run values for the snapshot to be read over.
    initData();
    ProfileFile::read(*this, doc);
    repairAfterLoad();
    resetBuf();
    return true;
}

void BaseGameData::initData() {
    m_freeRelife = true;
    // A new player meets the tutorials: the first step of the menu chain (the free partner draw,
    // which arms the next) and every battle tutorial. Unless a walk about something else asked for
    // a profile that is past them.
    const bool tutorials = s_newProfileTutorials;
    m_guideDropItem = m_guideBall = m_guideBallFull = m_guideBallBoss = tutorials;
    m_guideSlot = m_freeSlot = tutorials;
    m_guideplay = m_guideStrong = m_guideinfinite = false;
    m_guideBoom = m_guideItem = tutorials;
    // 0 and 1 switch music and effects off or on together, -1 turns both on, and any other value
    // leaves them as they were.
    int sound = FeeUtils::getInstance()->getIsPlaySound();
    if (sound == 0 || sound == 1) m_isPlayBGM = m_isPlayEffect = (sound == 1);
    else if (sound == -1) m_isPlayBGM = m_isPlayEffect = true;
    m_isPlayWithLeft = false;
    m_IsHaveNewPet = true;
    clearPlanes();
    clearPets();
    // Forgets the unusable parts of an earlier file, so they are not written into the new profile.
    m_kept = {};
    if (PLANE_DATA* first = PLANE_DATA::creatPlaneDataByid(10001, 1)) {
        m_hasPlane.push_back(first);
        m_usingPlane = first;
    } else {
        eng::log("BaseGameData: plane 10001 is missing from the tables; the new profile has no plane");
    }
    m_day = 0;
    // idAdd counts up from this number.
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
    // Callers that must not touch the existing file have to call holdBackSaves before initData;
    // this save is then refused.
    SaveData();
}

// The hold lasts until LoadLocalData runs again.
void BaseGameData::holdBackSaves(LoadNotice why) {
    m_savesHeldBack = true;
    m_notice = why;
}

// Reads the file afresh and leaves the profile in memory alone. `value` is written only on
// success.
bool BaseGameData::readSavedValue(const std::string& key, int& value) {
    flushSave();
    const std::string path = writablePath(kSaveFile);
    eng::Bytes raw;
    if (path.empty() || platform::readWholeFile(path, raw) != platform::ReadStatus::Ok) return false;
    // The same call both scrambles and unscrambles: SaveData applies it with this key before
    // writing.
    platform::scramble(raw, saveKey());
    rapidjson::Document doc;
    if (!eng::json::parse(doc, reinterpret_cast<const char*>(raw.data()), raw.size(), nullptr) || !doc.IsObject()) return false;
    auto it = doc.FindMember(key.c_str());
    if (it == doc.MemberEnd()) return false;
    if (it->value.IsBool()) value = it->value.GetBool() ? 1 : 0;
    else if (it->value.IsInt()) value = it->value.GetInt();
    else return false;
    return true;
}

void BaseGameData::LoadData() {
    const std::string path = writablePath(kSaveFile);
    eng::Bytes raw;
    std::string why;
    // Without a writable folder there is no path to read, which is treated like a missing file.
    switch (path.empty() ? platform::ReadStatus::Missing : platform::readWholeFile(path, raw, &why)) {
    case platform::ReadStatus::Missing: initData(); return; // gone since it was looked for
    case platform::ReadStatus::Unreadable:
        eng::log("BaseGameData: the save file cannot be read (%s); it is left as it is and this run's "
                 "progress is not saved",
                 why.c_str());
        holdBackSaves(LoadNotice::Unreadable);
        initData();
        return;
    case platform::ReadStatus::Ok: break;
    }
    // Unscrambling works in place, so it is done on a copy; `raw` keeps the bytes exactly as they
    // are on disk for keepCorruptCopy.
    eng::Bytes plain = raw;
    platform::scramble(plain, saveKey());

    rapidjson::Document doc;
    bool parsed = eng::json::parse(doc, reinterpret_cast<const char*>(plain.data()), plain.size(), &why);
    if (parsed && !doc.IsObject()) {
        parsed = false;
        why = "the save file is not a JSON object";
    }
    // An empty file that fails to parse has nothing worth copying, so it takes the CorruptReset
    // way without a dated copy.
    if (!parsed) {
        eng::log("GetParseError%s", why.c_str());
        // Keep the player's file before the reset writes over it; without a copy, nothing is
        // written over it.
        if (!raw.empty() && keepCorruptCopy(raw).empty()) holdBackSaves(LoadNotice::CorruptHeld);
        else m_notice = LoadNotice::CorruptReset;
        // Its closing save replaces the corrupt file after CorruptReset and is refused after
        // CorruptHeld, so the notice must be settled first.
        initData();
        return;
    }
    ProfileFile::read(*this, doc);
    repairAfterLoad();
}

void BaseGameData::repairAfterLoad() {
    // The host's sound choice wins over the file's.
    int sound = FeeUtils::getInstance()->getIsPlaySound();
    // Any other value, -1 included, keeps the settings that were loaded.
    if (sound == 0 || sound == 1) m_isPlayBGM = m_isPlayEffect = (sound == 1);

    // initData sets these two flags together. When a file has them apart, both are cleared, and
    // m_guideplay with them, so that part of the tutorial counts as done.
    if (m_guideSlot != m_freeSlot) {
        eng::log("ERROR");
        m_guideSlot = m_freeSlot = m_guideplay = false;
    }

    if (!m_usingPlane && !m_hasPlane.empty()) {
        // The battle and the screens need a current plane: take the first owned one.
        eng::log("BaseGameData: the saved current plane is not owned; flying plane %d", m_hasPlane.front()->base.id);
        // Assigned directly because setCurPlane would zero m_kept.usingPlaneId and lose the saved
        // choice of a plane that cannot be built here.
        m_usingPlane = m_hasPlane.front();
    }
    if (m_hasPlane.empty()) {
        // No saved heroine can fly in this version: the first-run heroine does, so that a battle
        // can start; the saved ones stay in the file.
        if (PLANE_DATA* p = PLANE_DATA::creatPlaneDataByid(10001, 1)) {
            eng::log("BaseGameData: no saved plane can be flown; plane 10001 joins the profile");
            m_hasPlane.push_back(p);
            m_usingPlane = p;
        }
    }
}

// Lists the existing copies, picks a free name that sorts after them within the same second,
// writes the bytes, and only then deletes old copies. A failed write therefore costs no earlier
// copy.
std::string BaseGameData::keepCorruptCopy(const std::vector<uint8_t>& raw) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(writablePath(kSaveFile)).parent_path();
    std::vector<std::pair<std::tuple<std::string, long>, fs::path>> copies;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::tuple<std::string, long> key;
        if (copyOrder(e.path().filename().string(), key)) copies.emplace_back(key, e.path());
    }
    std::sort(copies.begin(), copies.end());
    // A new copy sorts after every copy of the same second, even one since removed.
    const std::string stamp = stampNow();
    // Highest counter used within this second, where a name without a suffix counts as 1. If only
    // the plain name exists, the new copy gets "-2"; if "-3" exists too, it gets "-4".
    long counter = 0;
    for (const auto& c : copies)
        if (std::get<0>(c.first) == stamp) counter = std::max(counter, std::get<1>(c.first) < 2 ? 1 : std::get<1>(c.first));
    std::string name = kBadSavePrefix + stamp;
    if (counter > 0) name += "-" + std::to_string(counter + 1);
    // Catches a name that is taken although the folder walk did not list it. With counter 0 the
    // plain name is tried first, then "-2", "-3" and so on.
    for (long n = counter + 2; platform::pathTaken((folder / name).string()); ++n)
        name = kBadSavePrefix + stamp + "-" + std::to_string(n);
    std::string why;
    if (!platform::writeFileAtomic((folder / name).string(), raw.data(), raw.size(), &why, m_saveWriter)) {
        eng::log("BaseGameData: cannot keep the corrupt save file (%s); it is left as it is and this run's "
                 "progress is not saved",
                 why.c_str());
        return "";
    }
    eng::log("BaseGameData: the corrupt save file is kept as %s", name.c_str());

    // Only the newest copies stay, the one just made among them.
    for (size_t i = 0; i + kBadSaveCopies <= copies.size(); ++i) {
        // `copies` is sorted oldest first and lacks the new copy. With 5 listed only index 0 is
        // removed, and with 7 indexes 0 to 2, so 4 old copies and the new one remain.
        std::error_code rm;
        fs::remove(copies[i].second, rm);
    }
    return name;
}

std::string BaseGameData::loadNoticeText(LoadNotice notice) {
    switch (notice) {
    // Lines of at most ten characters: the board's width at its font size.
    case LoadNotice::Unreadable: return "存档无法读取\n已原样保留该文件\n本次进度不会保存";
    case LoadNotice::CorruptReset: return "存档已损坏\n已备份原文件\n游戏将重新开始";
    case LoadNotice::CorruptHeld: return "存档已损坏且无法备份\n本次进度不会保存";
    case LoadNotice::None: break;
    }
    return "";
}

void BaseGameData::showLoadNotice() {
    if (m_notice == LoadNotice::None || m_noticeShown) return;
    const std::string text = loadNoticeText(m_notice);
    Util::showBoard(UIBoardLayer::ONE_BUTTON, nullptr, nullptr, nullptr, UIBoardLayer::WENZI_QUEDING, 0, text);
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    auto* board = dynamic_cast<UIBoardLayer*>(scene ? scene->getChildByTag(Util::kBoardTag) : nullptr);
    // Counts as shown only if the running scene's board really carries this text; otherwise a
    // later call tries again.
    m_noticeShown = board && board->getText() == text;
}

std::string BaseGameData::buildSaveText() { return ProfileFile::write(*this); }

// Made on first use, so a profile that never saves has no writer.
platform::BackgroundWriter& BaseGameData::writer() {
    if (!m_writer) {
        // Writer threads report through the main queue; a report that outlives its profile is dropped.
        const int generation = m_generation;
        m_writer = std::make_unique<platform::BackgroundWriter>([generation] {
            eng::MainQueue::instance().post([generation] {
                // Checked on delivery, because the profile may have been destroyed or replaced
                // since the report was posted. The lambda holds the number and not `this`, which
                // could be dangling by then.
                if (instance_ && instance_->m_generation == generation) instance_->collectSaveResults();
            });
        });
        // Applies a writer that setSaveWriter stored before this object existed.
        m_writer->setChunkWriter(m_saveWriter);
    }
    return *m_writer;
}

void BaseGameData::setSaveWriter(platform::ChunkWriter writer) {
    m_saveWriter = std::move(writer);
    if (m_writer) m_writer->setChunkWriter(m_saveWriter);
}

// Results are taken in turn, so m_lastSaveOk ends up describing the last one. One failure followed
// by one success leaves it true.
void BaseGameData::collectSaveResults(bool mayPrompt) {
    if (!m_writer) return;
    for (const platform::BackgroundWriter::Result& r : m_writer->takeResults()) {
        m_lastSaveOk = r.ok;
        if (r.ok) continue;
        eng::log("Game SaveData failed: %s", r.error.c_str());
        // The flag is set only when a prompt was really made; if showPrompt returns null, the next
        // failure tries again.
        if (mayPrompt && !m_failurePrompted) m_failurePrompted = Util::showPrompt(kSaveFailedText) != nullptr;
    }
}

// True means that the bytes were handed over, not that they are on disk; flushSave gives that
// answer. Results of earlier saves are collected first, even when this save is then refused.
bool BaseGameData::SaveData() {
    collectSaveResults();
    if (!m_initialised) {
        eng::log("Game no init!  no saveData!");
        return false;
    }
    if (m_savesHeldBack) {
        eng::log("Game SaveData held back: the save file is left as it is for the rest of this run");
        return false;
    }
    eng::log("Game SaveData start!!!!");
    const std::string text = buildSaveText();
    const std::string path = writablePath(kSaveFile);
    if (path.empty()) {
        eng::log("Game SaveData failed: no writable folder");
        m_lastSaveOk = false;
        if (!m_failurePrompted) m_failurePrompted = Util::showPrompt(kSaveFailedText) != nullptr;
        return false;
    }
    // The writer gets its own scrambled bytes, so the profile may change as soon as this returns.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    platform::scramble(bytes, saveKey());
    writer().write(path, std::move(bytes));
    eng::log("Game SaveData End!!!!");
    return true;
}

bool BaseGameData::flushSave() {
    // With no writer nothing is pending, but the last result can still be false if SaveData found
    // no writable folder.
    if (!m_writer) return m_lastSaveOk;
    const bool done = m_writer->flush();
    collectSaveResults();
    return done && m_lastSaveOk;
}

void BaseGameData::deleteSaveFile() {
    // Without this wait, a save still on its way could create the file again after its deletion.
    flushSave();
    // Set directly and not through holdBackSaves, so the notice from the last load stays as it is.
    m_savesHeldBack = true;
    const std::string path = writablePath(kSaveFile);
    // A file that is already gone is the wanted result and is not logged.
    if (!path.empty() && std::remove(path.c_str()) != 0 && errno != ENOENT)
        eng::log("BaseGameData: cannot delete %s: %s", path.c_str(), std::strerror(errno));
}

void BaseGameData::SaveDataAndWait() {
    // Skips saving a profile that was never loaded; the wait below is done either way.
    if (m_initialised) SaveData();
    flushSave();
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

// Takes the whole amount or nothing: from 100 gold, removing 100 leaves 0, while removing 101
// returns false and reports no balance.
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
    case prop::kDice: counter = &m_shaiziNum; break;
    case prop::kStartDash: counter = &m_tujinNum; break;
    case prop::kBomb: counter = &m_boomNum; break;
    case prop::kRelay: counter = &m_jieliNum; break;
    case prop::kShield: counter = &m_hudunNum; break;
    case prop::kReviveDash: counter = &m_chongciNum; break;
    case prop::kDoubleHp: counter = &m_doubleHPNum; break;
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
    // Unlike changePropsNum, this refuses to go below zero: with 2 left, taking 3 changes nothing.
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
    // The profile owns the plane from here on and will delete it; null is ignored.
    if (plane) m_hasPlane.push_back(plane);
}

PLANE_DATA* BaseGameData::getAnotherPlane() {
    if (m_hasPlane.size() < 2) return nullptr;
    // Guarantees that the loop below ends: if every entry is the current plane, as with
    // duplicates, drawing again would never find another.
    if (std::none_of(m_hasPlane.begin(), m_hasPlane.end(), [this](PLANE_DATA* p) { return p != m_usingPlane; }))
        return nullptr;
    const int last = static_cast<int>(m_hasPlane.size()) - 1;
    for (;;) {
        PLANE_DATA* p = m_hasPlane[static_cast<size_t>(eng::Random::game().intRange(0, last))];
        // A draw that hits the current plane is thrown away and repeated, so the number of values
        // taken from the game's random generator varies.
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
    // Matching partners are deleted inside the predicate, after the left and right pointers to
    // them are cleared. The leftover tail is then erased without being dereferenced.
    auto it = std::remove_if(m_hasPet.begin(), m_hasPet.end(), [&](PET_DATA* p) {
        if (p->onlyid != only) return false;
        if (m_leftPet == p) m_leftPet = nullptr;
        if (m_rightPet == p) m_rightPet = nullptr;
        delete p;
        return true;
    });
    m_hasPet.erase(it, m_hasPet.end());
    // Listeners are told even when no owned partner matched.
    notifyPets(PetListChange::Removed);
}

int BaseGameData::addPetListListener(PetListListener listener) {
    // Numbers start at 1 and are not reused after removal, so an old id cannot remove a newer
    // listener.
    int id = m_nextListenerId++;
    m_petListeners[id] = std::move(listener);
    return id;
}

void BaseGameData::removePetListListener(int id) { m_petListeners.erase(id); }

void BaseGameData::notifyPets(PetListChange change) {
    // A listener may unregister itself while being called.
    auto listeners = m_petListeners;
    // The loop runs over a copy, so a listener that another one unregisters during this round is
    // still called once more.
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

// Star lists have no gaps: mission 11001 is index 0, and only a recorded mission or the next one
// is accepted. With two entries, 11003 is appended and m_nextMission becomes 4, while 11004
// returns false.
bool BaseGameData::addMission(int stars, int missionId) {
    if (stars > 3) return false;
    if (m_curDifficult > 2) {
        m_curDifficult = 0;
        return false;
    }
    std::vector<int>* list = starList(m_curDifficult);
    // Also stops a negative difficulty, such as -1 for unset, before it is used as an index into
    // m_missionHaveStars.
    if (!list) return false;
    const long i = long(missionId) - kFirstMissionId;
    const long n = static_cast<long>(list->size());
    if (i >= 0 && i < n) {
        int& stored = (*list)[static_cast<size_t>(i)];
        // An equal or lower result keeps the old stars and reports no improvement.
        if (stored >= stars) return false;
        // Adds only the gain, so the total stays in step with the list: going from 1 star to 3
        // adds 2.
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
    // The caller gets a copy, so changing it does not alter the profile; an unset difficulty gives
    // an empty list.
    std::vector<int>* list = starList(m_curDifficult);
    return list ? *list : std::vector<int>{};
}

int BaseGameData::getMissionSize(int difficulty) {
    std::vector<int>* list = starList(difficulty);
    return list ? static_cast<int>(list->size()) : 0;
}

int BaseGameData::getCurMissionHaveStars() {
    // The range check keeps an unset difficulty (-1) from indexing outside the three totals.
    return m_curDifficult >= 0 && m_curDifficult <= 2 ? m_missionHaveStars[m_curDifficult] : 0;
}

int BaseGameData::getDayData() { return platform::todayDayOfMonth(); }
