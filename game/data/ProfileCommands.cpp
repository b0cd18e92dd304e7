/*
 * Runs two console commands that end in an exit code. The profile command sets up the file
 * provider, then the game tables, then the profile, because each step builds on the one before; it
 * prints the summary and tears the profile down ahead of the tables. The unscramble command needs
 * none of that: it reads one raw file, transforms the bytes in memory and writes them to standard
 * output. Messages about failures go to the error stream, which keeps them out of redirected
 * output.
 */
#include "data/ProfileCommands.h"

#include <cstdio>
#include <memory>

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace {

// Joins with single spaces, so {3, 1, 2} gives "3 1 2"; an empty list gives "-" so that its line
// is not left blank.
std::string joinInts(const std::vector<int>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ' ';
        s += std::to_string(v[i]);
    }
    return s.empty() ? "-" : s;
}

const char* yes(bool b) { return b ? "yes" : "no"; }

void printProfile(BaseGameData* d, const std::string& file) {
    std::printf("Profile %s\n", file.c_str());
    PLANE_DATA* cur = d->getCurPlane();
    // The temporary string behind c_str() lives until the whole printf call has ended, so the
    // pointer stays valid while it is printed.
    std::printf("  current plane   %s\n",
                cur ? (std::to_string(cur->base.id) + " " + cur->base.name + " level " + std::to_string(cur->level)).c_str()
                    : "none");
    std::printf("  planes          ");
    auto planes = d->getAllPlanes();
    if (planes.empty()) std::printf("none");
    for (PLANE_DATA* p : planes) std::printf("%d %s lv%d;  ", p->base.id, p->base.name.c_str(), p->level);
    std::printf("\n  partners        ");
    auto pets = d->getAllPets();
    if (pets.empty()) std::printf("none");
    for (PET_DATA* p : pets) {
        // Compares instances, not kinds, so two partners of one kind are told apart.
        const char* side = p == d->getLeftPet() ? " (left)" : p == d->getRightPet() ? " (right)" : "";
        std::printf("%d %s lv%d #%d%s;  ", p->id, p->getName().c_str(), p->level, p->onlyid, side);
    }
    std::printf("\n  gold            %d\n  diamonds        %d\n", d->getGoldNum(), d->getDiamondNum());
    std::printf("  props           30001:%d 30002:%d bombs:%d relays:%d shields:%d sprints:%d doubleHP:%d\n",
                d->getshaiziNum(), d->gettujinNum(), d->getBoomNum(), d->getjieliNum(), d->gethudunNum(),
                d->getchongciNum(), d->getdoubleHPNum());
    std::printf("  armed           shield %s, sprint %s\n", yes(d->getisUseDun()), yes(d->getisUsechong()));
    const char* names[3] = {"normal", "hard", "hell"};
    auto totals = d->getMissionHaveStars();
    // Same order as names and totals; 0, 1 and 2 are also the difficulty numbers the save file's
    // table gives these lists.
    std::vector<int> lists[3] = {d->getMissionStarsNormal(), d->getMissionStarsHard(), d->getMissionStarsEvil()};
    for (int i = 0; i < 3; ++i)
        std::printf("  %-6s missions  %zu played, %d stars  [%s]\n", names[i], lists[i].size(), totals[i],
                    joinInts(lists[i]).c_str());
    std::printf("  difficulty      %d, next mission %d\n", d->getCurDifficult(), d->getNextMission());
    std::printf("  endless best    %d m, score %d, stage %d\n", d->getallFlyDistance(), d->getallScore(), d->getStage());
    std::printf("  counters        upgrades %d, partners won %d, shares %d, deaths %d\n", d->getupdataPlaneNum(),
                d->getpetNum(), d->getshareNum(), d->getDeadNum());
    std::printf("  sign-in         next day %d, last %d\n", d->getday(), d->getlastTime());
    std::printf("  achievements    %s\n", joinInts(d->getfinishi()).c_str());
    std::printf("  packs bought    %s\n", joinInts(d->getHaveBuy()).c_str());
    std::printf("  known partners  %s\n", joinInts(d->getHavePetID()).c_str());
    std::printf("  new planes      %s\n", joinInts(d->getNewPlane()).c_str());
    std::printf("  free revive     %s\n", yes(d->getFreeRelife()));
    std::printf("  sound           music %s, effects %s, balls on the %s\n", yes(d->getIsPlayBGM()),
                yes(d->getIsPlayEffect()), d->getIsPlayWithLeft() ? "left" : "right");
    std::printf("  tutorial flags  drop %d ball %d ballFull %d ballBoss %d slot %d freeSlot %d play %d strong %d "
                "infinite %d boom %d item %d\n",
                d->getGuideDropItem(), d->getGuideBall(), d->getGuideBallFull(), d->getGuideBallBoss(),
                d->getGuideSlot(), d->getGuideFreeSlot(), d->getGuidePlay(), d->getGuideStrong(),
                d->getGuideInfinite(), d->getGuideBoom(), d->getGuideItem());
    std::printf("  player id       %d (ranks: distance %d, score %d)\n", d->getPlayerID(), d->getDistanceSeniority(),
                d->getScoreSeniority());
    // getOnlyID gives the number createPetData will put on the next new partner.
    std::printf("  next partner #  %d, resource version %d\n", d->getOnlyID(), d->getVersionNumber());
}

} // namespace

int runProfileCommand(const eng::AppOptions& opts) {
    std::string assets = opts.assetsDir.empty() ? std::string(VK_DEFAULT_ASSETS) : opts.assetsDir;
    auto fs = std::make_unique<platform::FileService>(std::vector<std::string>{assets});
    std::string data = opts.dataDir.empty() ? platform::defaultWritablePath() : opts.dataDir;
    if (!fs->setWritablePath(data)) {
        std::fprintf(stderr, "cannot use the writable folder %s\n", data.c_str());
        return 1;
    }
    // Taken now, because fs is empty once it has been moved into the provider.
    std::string saveFile = fs->writableFilePath(BaseGameData::kSaveFile);
    eng::setFileProvider(std::move(fs));

    GameDataManger* tables = GameDataManger::getInstance();
    // Incomplete tables only warn: what did load can still show a profile, and the exit code
    // depends on the current plane below.
    if (!tables->RegisterAllDataMode()) {
        std::string failed;
        for (const auto& n : tables->failedTables()) failed += " " + n;
        std::fprintf(stderr, "warning: tables not read completely from %s:%s\n", assets.c_str(), failed.c_str());
    }
    BaseGameData* profile = BaseGameData::getInstance();
    profile->LoadLocalData();
    printProfile(profile, saveFile);
    if (profile->loadNotice() != BaseGameData::LoadNotice::None) {
        std::string notice = BaseGameData::loadNoticeText(profile->loadNotice());
        // A notice may span several lines; spaces keep it on its one summary row.
        for (char& c : notice)
            if (c == '\n') c = ' ';
        std::printf("  notice          %s\n", notice.c_str());
    }
    // Read before the teardown, after which profile must not be used.
    const bool usable = profile->getCurPlane() != nullptr;
    // Heroines and partners hold pointers to table records, so the profile goes first.
    BaseGameData::destroyInstance();
    GameDataManger::destroyInstance();
    if (!usable) {
        std::fprintf(stderr, "the profile has no plane: are the assets in %s built?\n", assets.c_str());
        return 1;
    }
    return 0;
}

int runUnscrambleCommand(const std::string& file) {
    eng::Bytes bytes;
    if (!eng::readRawFile(file, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    platform::scramble(bytes, platform::assetKey());
    // An empty file writes nothing and still succeeds. With an item size of 1, fwrite returns the
    // byte count, so a smaller number means a short write.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        std::fprintf(stderr, "cannot write the output\n");
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
