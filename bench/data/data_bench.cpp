// The first load of the game data (all 13 tables of the built assets plus the profile) and one
// profile save. Run: data_bench [--benchmark_filter=...]; the assets come from VK_ASSETS (the
// build's asset folder) or the environment variable VK_ASSETS_DIR, the writable folder is under
// TMPDIR (put it on the disk to be measured).
//
// The save cases side by side: SaveData is what a save costs the main thread now (serialise and
// hand over; the writer thread does the rest); SaveData_Serialise is the serialising alone;
// SaveData_Synchronous is the save as it was, written, synced and renamed on the calling thread,
// the reference; SaveData_WriterThread is a save until it is on disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "platform/FileService.h"
#include "platform/HostBridge.h"
#include "platform/Scramble.h"

namespace fs = std::filesystem;

namespace {

struct Env {
    fs::path writable;
    Env() {
        const char* env = std::getenv("VK_ASSETS_DIR");
        std::string assets = env && *env ? env : VK_ASSETS;
        writable = fs::temp_directory_path() / ("vkdatabench-" + std::to_string(::getpid()));
        auto service = std::make_unique<platform::FileService>(std::vector<std::string>{assets});
        service->setWritablePath(writable.string());
        eng::setFileProvider(std::move(service));
        eng::setLogQuiet(true);
        platform::HostBridge::instance().setSoundPreference(-1);
    }
    ~Env() {
        std::error_code ec;
        fs::remove_all(writable, ec);
    }
    void reset() {
        BaseGameData::destroyInstance();
        GameDataManger::destroyInstance();
    }
    // A profile that has played a while: every heroine but the last, a dozen partners, stars.
    void writeSeasonedSave() {
        reset();
        GameDataManger::getInstance()->RegisterAllDataMode();
        BaseGameData* d = BaseGameData::getInstance();
        d->LoadLocalData();
        for (int id = 10002; id <= 10004; ++id)
            if (PLANE_DATA* p = PLANE_DATA::creatPlaneDataByid(id, 1)) d->addPlane(p);
        if (auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData")) {
            auto kinds = pets->getAllPetBaseData();
            for (size_t i = 0; i < 12 && !kinds.empty(); ++i)
                if (PET_DATA* p = pets->createPetData(1, kinds[i % kinds.size()]->id, 0)) d->addPet(p);
        }
        std::vector<int> stars(35, 3);
        d->setMissionStarsNormal(stars);
        d->setMissionStarsHard(std::vector<int>(20, 2));
        d->SaveData();
        reset();
    }
};

Env& env() {
    static Env e;
    return e;
}

void BM_FirstLoad_ExistingProfile(benchmark::State& state) {
    env().writeSeasonedSave();
    for (auto _ : state) {
        env().reset();
        bool ok = GameDataManger::getInstance()->RegisterAllDataMode();
        BaseGameData::getInstance()->LoadLocalData();
        benchmark::DoNotOptimize(ok);
    }
    if (!GameDataManger::getInstance()->failedTables().empty()) state.SkipWithError("tables failed to read");
    env().reset();
}

void BM_FirstLoad_NewProfile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        env().reset();
        std::error_code ec;
        fs::remove(env().writable / BaseGameData::kSaveFile, ec);
        state.ResumeTiming();
        GameDataManger::getInstance()->RegisterAllDataMode();
        BaseGameData::getInstance()->LoadLocalData(); // creates and saves the first-run profile
    }
    env().reset();
}

BaseGameData* seasonedProfile() {
    env().writeSeasonedSave();
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData* d = BaseGameData::getInstance();
    d->LoadLocalData();
    d->flushSave();
    return d;
}

void BM_SaveData(benchmark::State& state) {
    BaseGameData* d = seasonedProfile();
    for (auto _ : state) {
        bool ok = d->SaveData();
        benchmark::DoNotOptimize(ok);
        // Saves come one at a time in the game: each finds the writer idle.
        state.PauseTiming();
        d->flushSave();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(d->buildSaveText().size()) + " bytes");
    env().reset();
}

void BM_SaveData_Serialise(benchmark::State& state) {
    BaseGameData* d = seasonedProfile();
    const std::string key(platform::assetKey());
    for (auto _ : state) {
        std::string text = d->buildSaveText();
        std::vector<uint8_t> bytes(text.begin(), text.end());
        platform::scramble(bytes, key);
        benchmark::DoNotOptimize(bytes.data());
    }
    env().reset();
}

void BM_SaveData_Synchronous(benchmark::State& state) {
    BaseGameData* d = seasonedProfile();
    const std::string key(platform::assetKey());
    const std::string path = (env().writable / BaseGameData::kSaveFile).string();
    for (auto _ : state) {
        std::string text = d->buildSaveText();
        platform::scramble(text, key);
        bool ok = platform::writeFileAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        benchmark::DoNotOptimize(ok);
    }
    env().reset();
}

void BM_SaveData_WriterThread(benchmark::State& state) {
    BaseGameData* d = seasonedProfile();
    for (auto _ : state) {
        d->SaveData();
        bool ok = d->flushSave();
        benchmark::DoNotOptimize(ok);
    }
    env().reset();
}

} // namespace

BENCHMARK(BM_FirstLoad_ExistingProfile)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstLoad_NewProfile)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
// A fixed count: the untimed wait for the disk would otherwise stretch the run to minutes.
BENCHMARK(BM_SaveData)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveData_Serialise)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
// Wall time decides the iteration count where most of it is spent waiting for the disk.
BENCHMARK(BM_SaveData_Synchronous)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveData_WriterThread)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
