// Saves that never lose a profile: a save file that cannot be read is never written over, corrupt
// files are kept as dated copies, what the tables do not know survives saves, nesting depth
// cannot crash the load, and saving happens on a writer thread without losing a save.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "DataTestSupport.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/ProfileFile.h"
#include "platform/Scramble.h"

using datatest::DataEnv;
using datatest::LogCapture;
namespace fs = std::filesystem;

namespace {

// Drives BaseGameData against a save path that the tests prepare, then compares three views: the
// live profile, the captured log and what lies on disk. SetUp registers the tables first, because
// loading a profile resolves its planes and pets against them. BaseGameData is one shared instance
// whose saves reach the disk later, on another thread. A test that inspects the path itself
// therefore destroys the instance first, which finishes pending work, and a test that counts
// writes calls flushSave first. The raw helpers (compact, fingerprint) turn JSON and file system
// state into strings, so one comparison covers a whole value.
class SaveFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(env.registerTables()); }
    std::string savePath() const { return env.dataDir() + BaseGameData::kSaveFile; }
    rapidjson::Document saved() {
        rapidjson::Document d;
        d.Parse(env.saveText().c_str());
        return d;
    }
    static std::string compact(const rapidjson::Value& v);
    DataEnv env;
};

// Writes without whitespace and keeps member order and number form, so the result can be compared
// with a literal written the same way. A literal with a space or with swapped members would not
// match.
std::string SaveFile::compact(const rapidjson::Value& v) {
    rapidjson::StringBuffer b;
    rapidjson::Writer<rapidjson::StringBuffer> w(b);
    v.Accept(w);
    return b.GetString();
}

// Everything at a path, as far as a test can tell: kind, link target, file bytes.
std::string fingerprint(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the path itself and does not follow it. A looping or dangling link
    // is therefore reported as a link instead of as an error or a missing file.
    auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) return "nothing";
    if (fs::is_symlink(st)) return "link to " + fs::read_symlink(path, ec).string();
    if (fs::is_directory(st)) {
        std::string s = "folder:";
        for (const auto& e : fs::directory_iterator(path)) s += " " + e.path().filename().string();
        return s;
    }
    std::ifstream in(path, std::ios::binary);
    return "file: " + std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Each case puts something unreadable at the save path, loads, tries three ways of getting a save
// out (SaveData, SaveDataAndWait, destroying the instance) and then requires the path to look
// exactly as before.
TEST_F(SaveFile, ASaveFileThatCannotBeReadIsLeftUntouchedAndSavesAreHeldBack) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    std::vector<Case> cases = {
        {"a folder in its place",
         [](const std::string& p) {
             // The folder gets an entry because fingerprint lists names: emptying or recreating
             // the folder would change the result.
             fs::create_directory(p);
             std::ofstream(p + "/keep.txt") << "x";
         }},
        {"a link to itself", [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); }},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink("gone/LocalData.json", p); }},
    };
    if (::geteuid() != 0) // permissions do not stop root
        cases.push_back({"no read permission", [this](const std::string& p) {
                             // The file holds real progress and then becomes writable but
                             // unreadable. Opening it for writing would succeed, so nothing but
                             // the hold on saves keeps those bytes.
                             env.putSave(R"({"m_glodNum":4321})");
                             ::chmod(p.c_str(), 0200);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. For a link, remove_all removes the link itself and
        // does not go to its target.
        fs::remove_all(savePath());
        c.make(savePath());
        const std::string before = fingerprint(savePath());
        // A new instance is needed for each case, since the old one carries the previous case's
        // notice and hold.
        BaseGameData::destroyInstance();
        // A dangling link counts as absent for a check that follows links. The first-run answer
        // must come from the path itself, or this case would pass for a fresh install.
        EXPECT_FALSE(BaseGameData::getInstance()->getIsFirstGame()) << "something is there";
        LogCapture log;
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(log.count("the save file cannot be read"), 1);
        EXPECT_EQ(log.count("GetParseError"), 0) << "not taken for a corrupt file";
        EXPECT_EQ(d->loadNotice(), BaseGameData::LoadNotice::Unreadable);
        EXPECT_TRUE(d->savesHeldBack());
        // The run goes on with a new profile.
        ASSERT_NE(d->getCurPlane(), nullptr);
        EXPECT_EQ(d->getCurPlane()->base.id, 10001);
        d->addGold(50);
        EXPECT_FALSE(d->SaveData());
        EXPECT_EQ(log.count("Game SaveData held back"), 2); // the first run's save and this one
        // The waiting variant must respect the hold as well. It comes after the log count above,
        // so it cannot disturb the expected 2.
        d->SaveDataAndWait();
        // Destroying the instance completes pending writes, so the fingerprint below is taken when
        // no write can still arrive.
        BaseGameData::destroyInstance();
        EXPECT_EQ(fingerprint(savePath()), before);
        EXPECT_TRUE(env.corruptCopies().empty());
        ::chmod(savePath().c_str(), 0644);
    }
}

TEST_F(SaveFile, CorruptSavesAreKeptAsTheFiveNewestDatedCopies) {
    // Files of other forms beside the copies are never touched.
    const std::vector<std::string> others = {"LocalData.json.bad", std::string(BaseGameData::kBadSavePrefix) + "notes"};
    // Each file contains its own name, which lets the last loop of the test check both that it
    // exists and that its bytes are unchanged.
    for (const auto& o : others) std::ofstream(env.dataDir() + o) << o;
    std::vector<std::string> made;
    // Seven corrupt loads against a limit of five, so the last two must each push out an oldest
    // copy.
    for (int i = 1; i <= 7; ++i) {
        SCOPED_TRACE(i);
        // The closing brace is missing, which makes the text a parse error, and the number makes
        // every copy's bytes distinct.
        env.putSave("{\"broken\":" + std::to_string(i));
        LogCapture log;
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(log.count("GetParseError"), 1);
        EXPECT_EQ(d->loadNotice(), BaseGameData::LoadNotice::CorruptReset);
        EXPECT_EQ(d->getGoldNum(), 0) << "reset";
        auto copies = env.corruptCopies();
        // The notes file shares the prefix and is listed too, hence the extra one: pass 3 expects
        // 3 + 1 = 4, pass 7 expects 5 + 1 = 6.
        EXPECT_EQ(copies.size(), size_t(std::min(i, BaseGameData::kBadSaveCopies)) + 1) << "plus the notes";
        // Names are collected as they appear, because early copies are gone by the end. A reused
        // name would add nothing to made and fail the size check.
        for (const auto& c : copies)
            if (std::find(made.begin(), made.end(), c) == made.end() && c != others[1]) made.push_back(c);
        ASSERT_EQ(made.size(), size_t(i)) << "a new name every time";
    }
    // The newest five are left, in the order they were made, each with its own bytes.
    std::vector<std::string> left;
    for (const auto& c : env.corruptCopies())
        if (c != others[1]) left.push_back(c);
    // Copies 1 and 2 have been dropped, so entries 3 to 7 remain. The comparison also requires the
    // listing to follow the order of creation.
    ASSERT_EQ(left, std::vector<std::string>(made.begin() + 2, made.end()));
    for (int i = 0; i < 5; ++i) {
        std::string bytes = env.rawWritable(left[size_t(i)]);
        // A copy keeps the scrambled bytes of the save. Applying scramble with the same key again
        // gives back the text, so left[0] must read {"broken":3.
        platform::scramble(bytes, platform::assetKey());
        EXPECT_EQ(bytes, "{\"broken\":" + std::to_string(i + 3));
    }
    for (const auto& o : others) EXPECT_EQ(env.rawWritable(o), o);
}

TEST_F(SaveFile, ACorruptSaveThatCannotBeCopiedIsLeftUntouched) {
    env.putSave("{\"m_glodNum\":");
    const std::string before = fingerprint(savePath());
    BaseGameData::destroyInstance();
    BaseGameData* d = BaseGameData::getInstance();
    // The failing writer must be set before the load, because the load itself makes the copy. It
    // reports a full disk the way write does, with -1 and errno.
    d->setSaveWriter([](int, const uint8_t*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    LogCapture log;
    d->LoadLocalData();
    EXPECT_EQ(log.count("cannot keep the corrupt save file"), 1);
    EXPECT_EQ(d->loadNotice(), BaseGameData::LoadNotice::CorruptHeld);
    EXPECT_TRUE(d->savesHeldBack());
    // The failing writer is removed first, so the refusal that follows comes from the hold and not
    // from another failed write.
    d->setSaveWriter({});
    EXPECT_FALSE(d->SaveData());
    BaseGameData::destroyInstance();
    EXPECT_EQ(fingerprint(savePath()), before);
    // The save file is alone in the folder: the failed attempt leaves no partial copy behind.
    EXPECT_EQ(env.writableFiles(), std::vector<std::string>{BaseGameData::kSaveFile});
}

TEST_F(SaveFile, WhatTheTablesDoNotKnowSurvivesSaves) {
    // Mixes nesting, null, a non-ASCII character, an escaped quote and a fraction, so a lossy copy
    // of an unknown member would show up in the text comparison.
    const std::string unknownMember = R"({"deep":[1,{"x":null}],"s":"星\"","n":1.5})";
    const std::string futurePlane = R"({"id":10099,"level":3,"skin":7})";
    // The id is known but has no row for level 99. Such an entry has to be kept just like one with
    // an unknown id.
    const std::string overLevel = R"({"id":10001,"level":99})";
    const std::string futurePet = R"({"id":29999,"onlyid":100500,"level":2})";
    env.putSave(R"({"m_usingPlaneID":10099,"m_leftPetID":100500,"m_rightPetID":100010,"m_onlyID":100020,)"
                R"("m_hasPlane":[)" + futurePlane + R"(,{"id":10002,"level":2},)" + overLevel + R"(],)"
                R"("m_hasPet":[{"id":20101,"onlyid":100010,"level":1},)" + futurePet + R"(],)"
                R"("m_future":)" + unknownMember + R"(,"m_glodNum":70})");
    BaseGameData* d = env.loadProfile();
    // In memory: what this version can use.
    ASSERT_EQ(d->getAllPlanes().size(), 1u);
    EXPECT_EQ(d->getCurPlane(), d->getAllPlanes()[0]) << "another heroine flies meanwhile";
    ASSERT_EQ(d->getAllPets().size(), 1u);
    EXPECT_EQ(d->getLeftPet(), nullptr);
    EXPECT_EQ(d->getRightPet(), d->getAllPets()[0]);
    // The counter must pass both the saved 100020 and the kept pet's 100500, which gives 100500 +
    // 1 = 100501.
    EXPECT_EQ(d->getOnlyID(), 100501) << "no new partner takes the kept one's number";

    d->addGold(5);
    ASSERT_TRUE(d->SaveData());
    {
        rapidjson::Document f = saved();
        EXPECT_EQ(f["m_glodNum"].GetInt(), 75);
        // The usable plane is written first and the kept ones follow in file order, so 10099,
        // 10002, 10001 comes out as 10002, 10099, 10001.
        ASSERT_EQ(f["m_hasPlane"].Size(), 3u);
        EXPECT_EQ(compact(f["m_hasPlane"][0]), R"({"id":10002,"level":2})");
        EXPECT_EQ(compact(f["m_hasPlane"][1]), futurePlane);
        EXPECT_EQ(compact(f["m_hasPlane"][2]), overLevel);
        ASSERT_EQ(f["m_hasPet"].Size(), 2u);
        EXPECT_EQ(compact(f["m_hasPet"][1]), futurePet);
        EXPECT_EQ(f["m_usingPlaneID"].GetInt(), 10099);
        EXPECT_EQ(f["m_leftPetID"].GetInt(), 100500);
        EXPECT_EQ(f["m_rightPetID"].GetInt(), 100010);
        EXPECT_EQ(compact(f["m_future"]), unknownMember);
    }

    // Loading that file again and saving changes nothing.
    const std::string text = env.saveText();
    d = env.loadProfile();
    // Byte equality shows that the reordering happens once: with the usable entries already in
    // front, a further load and save gives the same text.
    EXPECT_EQ(d->buildSaveText(), text);

    // The player's own choices replace the kept ones.
    d->setCurPlane(d->getAllPlanes()[0]);
    // This pet was on the right. After addLeft and returnRight the left id must be 100010 instead
    // of the kept 100500, and the right id 0.
    d->addLeft(d->getAllPets()[0]);
    d->returnRight();
    rapidjson::Document f;
    f.Parse(d->buildSaveText().c_str());
    // 10002 was already the current plane, so setCurPlane has to drop the kept 10099 even when the
    // plane does not change.
    EXPECT_EQ(f["m_usingPlaneID"].GetInt(), 10002);
    EXPECT_EQ(f["m_leftPetID"].GetInt(), 100010);
    EXPECT_EQ(f["m_rightPetID"].GetInt(), 0);
    EXPECT_EQ(f["m_hasPlane"].Size(), 3u) << "kept heroines stay owned";
}

TEST_F(SaveFile, WithoutAHeroineThisVersionCanFlyTheStarterFliesAndTheSavedOnesStay) {
    env.putSave(R"({"m_usingPlaneID":10099,"m_hasPlane":[{"id":10099,"level":1},{"id":10001,"level":99}]})");
    BaseGameData* d = env.loadProfile();
    ASSERT_EQ(d->getAllPlanes().size(), 1u);
    ASSERT_NE(d->getCurPlane(), nullptr) << "a battle can start";
    EXPECT_EQ(d->getCurPlane()->base.id, 10001);
    EXPECT_EQ(d->getCurPlane()->level, 1);
    rapidjson::Document f;
    f.Parse(d->buildSaveText().c_str());
    // Id 10001 appears twice on purpose: the starter made for this run at level 1, and the saved
    // level 99 entry, which is kept untouched behind it.
    EXPECT_EQ(compact(f["m_hasPlane"]), R"([{"id":10001,"level":1},{"id":10099,"level":1},{"id":10001,"level":99}])");
    EXPECT_EQ(f["m_usingPlaneID"].GetInt(), 10099);
}

TEST_F(SaveFile, ASaveNestedTooDeepIsCorruptNotACrash) {
    // Arrays and objects are tried separately, since both must count towards the depth limit.
    for (const char* open : {"[", "{\"k\":"}) {
        SCOPED_TRACE(open);
        std::string text = "{\"m_glodNum\":9,\"m_future\":";
        for (int i = 0; i < 200000; ++i) text += open;
        env.putSave(text);
        LogCapture log;
        BaseGameData* d = env.loadProfile();
        EXPECT_EQ(log.count("GetParseErrorthe document nests deeper than 128 levels"), 1);
        EXPECT_EQ(d->loadNotice(), BaseGameData::LoadNotice::CorruptReset);
        // m_glodNum is complete and comes before the deep part, yet gold is 0: nothing from a
        // rejected file may reach the profile.
        EXPECT_EQ(d->getGoldNum(), 0);
        EXPECT_FALSE(env.corruptCopies().empty());
    }
}

// Every scalar member goes through the same table on the way in and out: a file with a distinct
// value in each comes back with the same values.
TEST_F(SaveFile, LoadAndWriteFollowOneMemberTable) {
    std::vector<std::string> layout = ProfileFile::memberKeys();
    ASSERT_FALSE(layout.empty());
    EXPECT_EQ(layout.back(), "m_PlayerKey");
    // The player key closes the table but is not in the file that a new profile writes, so it is
    // taken off before the comparison.
    layout.pop_back();
    BaseGameData* d = env.loadProfile();
    rapidjson::Document first;
    first.Parse(env.saveText().c_str());
    std::vector<std::string> written;
    for (const auto& m : first.GetObject()) written.emplace_back(m.name.GetString());
    EXPECT_EQ(written, layout);

    // Ids that refer to the lists, and the next mission (repaired above 35), keep their values.
    const std::vector<std::string> fixed = {"m_usingPlaneID", "m_leftPetID", "m_rightPetID", "m_nextMission"};
    rapidjson::Document in;
    // A deep copy into in's own allocator, so that changing values below leaves first as it was.
    in.CopyFrom(first, in.GetAllocator());
    int n = 0;
    for (auto& m : in.GetObject()) {
        if (std::find(fixed.begin(), fixed.end(), m.name.GetString()) != fixed.end()) continue;
        // Flags are flipped and integers become 1001, 1002 and so on, so two members that trade
        // places or fall back to defaults change the text.
        if (m.value.IsBool()) m.value.SetBool(!m.value.GetBool());
        else if (m.value.IsInt()) m.value.SetInt(1000 + ++n);
    }
    in["m_guideSlot"].SetBool(true); // the slot tutorial flags must agree or both reset
    in["m_freeSlot"].SetBool(true);
    const std::string text = compact(in);
    env.putSave(text);
    d = env.loadProfile();
    EXPECT_EQ(d->buildSaveText(), text);
    // A table that binds a key to the wrong field both ways would still reproduce the text.
    // Reading a few values through getters catches that.
    EXPECT_EQ(d->getGoldNum(), in["m_glodNum"].GetInt());
    EXPECT_EQ(d->getStage(), in["m_allCheckpoint"].GetInt());
    EXPECT_EQ(d->getIsPlayWithLeft(), in["m_isPlayWithLeft"].GetBool());
}

// The main thread hands the bytes over; the writer thread writes them in order, a save that is
// still waiting gives way to a newer one, and nothing handed over is lost at the end.
TEST_F(SaveFile, SavesAreWrittenOffTheMainThreadInOrderAndNoneIsLost) {
    BaseGameData* d = env.loadProfile();
    // Waits for the save made by the first load, so that it is not counted by the writer installed
    // below.
    ASSERT_TRUE(d->flushSave());
    std::mutex m;
    std::condition_variable cv;
    bool release = false, entered = false;
    int writes = 0;
    // Stands in for the disk write and blocks until released. The wait gives up the mutex, so the
    // main thread can take it meanwhile, and the real write at the end puts the bytes on disk for
    // the later load.
    d->setSaveWriter([&](int fd, const uint8_t* data, size_t size) -> ssize_t {
        std::unique_lock<std::mutex> lock(m);
        ++writes;
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return ::write(fd, data, size);
    });
    d->setGoldNum(1);
    ASSERT_TRUE(d->SaveData());
    {
        std::unique_lock<std::mutex> lock(m);
        // Without this wait the first save might still be queued when gold 2 arrives and be
        // replaced by it, and the count of writes would no longer be certain.
        cv.wait(lock, [&] { return entered; }); // the first save is being written
    }
    for (int gold = 2; gold <= 4; ++gold) {
        d->setGoldNum(gold);
        ASSERT_TRUE(d->SaveData()) << "returns while the writer is busy";
    }
    {
        std::lock_guard<std::mutex> lock(m);
        // Set under the mutex, so the change cannot slip between the writer's check of release and
        // its going to sleep.
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(d->flushSave());
    // Read without the lock, which works because flushSave has returned and no write is running.
    // Gold 1 was being written, 2 and 3 were replaced, and 4 followed.
    EXPECT_EQ(writes, 2) << "the first save, then only the newest of those waiting";
    EXPECT_EQ(env.loadProfile()->getGoldNum(), 4);

    // Freeing the profile right after a save still writes it.
    d = BaseGameData::getInstance();
    d->setGoldNum(99);
    d->SaveData();
    // There is no flush in between: destroying the instance has to finish the queued save by
    // itself.
    BaseGameData::destroyInstance();
    EXPECT_EQ(env.loadProfile()->getGoldNum(), 99);
}

TEST_F(SaveFile, ADeletedSaveFileStaysDeletedThroughTheSavesThatFollow) {
    BaseGameData* d = env.loadProfile();
    d->setGoldNum(40);
    ASSERT_TRUE(d->SaveData()); // still on its way
    // The save above may still be queued or half done. The deletion has to win, or the file would
    // reappear after it.
    d->deleteSaveFile();
    EXPECT_FALSE(d->SaveData());
    d->SaveDataAndWait(); // as at exit
    // Neither the waiting save nor the teardown may bring the file back, so existence is checked
    // after both.
    BaseGameData::destroyInstance();
    EXPECT_FALSE(env.writableExists(BaseGameData::kSaveFile));
    EXPECT_TRUE(BaseGameData::getInstance()->getIsFirstGame()) << "the next start is a first run";
}
