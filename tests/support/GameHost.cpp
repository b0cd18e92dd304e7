/*
 * Brings the game up once per process without a window, then gives each test its own services on a
 * private folder. The process-wide app spans the whole run, while Services::start and stop bracket
 * one test. start() hands the recording fakes to the platform layer and keeps bare pointers to
 * them, which are good only until stop().
 */
#include "tests/support/GameHost.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "data/BaseGameData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace gamehost {

namespace {
AppDelegate* g_app = nullptr;
}

AppDelegate* app() { return g_app; }

void Environment::SetUp() {
    eng::setLogQuiet(true);
    g_app = new AppDelegate();
    eng::AppOptions o;
    o.headless = true;
    o.hasSeed = true;
    o.seed = seed_;
    ASSERT_TRUE(g_app->initHost(o));
}

void Environment::TearDown() {
    g_app->shutdownHost();
    delete g_app;
    g_app = nullptr;
}

bool Services::start(const std::string& prefix, const std::string& assets, bool withStages) {
    namespace fs = std::filesystem;
    // Prefix "stage", process 4711 and test "Runs" give vk-stage-4711-Runs. The suite is not part
    // of the name, so the folder is emptied first. gtest has no current test outside a running
    // one, so call this from a test or its SetUp.
    base_ = (fs::temp_directory_path() / ("vk-" + prefix + "-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    fs::remove_all(base_);
    dataDir = base_ + "/data";
    fs::create_directories(dataDir);
    eng::AppOptions o;
    o.headless = true;
    o.assetsDir = assets;
    o.dataDir = dataDir;
    // A new profile starts past the tutorials, as for a player who has met them: their overlays
    // would stop the battles and hold the taps of tests about everything else. Tests of the
    // tutorials arm them again after start().
    BaseGameData::setNewProfileTutorials(false);
    bool ok = AppDelegate::setUpServices(o);
    EXPECT_TRUE(ok) << "services for " << dataDir;
    if (ok && withStages) {
        stageDir = base_ + "/stages";
        fs::create_directories(stageDir + "/tmx");
        auto* fsvc = dynamic_cast<platform::FileService*>(&eng::files());
        EXPECT_NE(fsvc, nullptr);
        if (fsvc) fsvc->setAssetRoots({stageDir, assets});
        auto an = std::make_unique<platform::RecordingAnalytics>();
        analytics = an.get();
        platform::installAnalytics(std::move(an));
    }
    auto rec = std::make_unique<platform::RecordingAudio>();
    // Taken before the move, which leaves `rec` null.
    audio = rec.get();
    platform::installAudio(std::move(rec));
    return ok;
}

void Services::stop() {
    if (analytics) platform::installAnalytics(nullptr);
    analytics = nullptr;
    AppDelegate::tearDownServices();
    audio = nullptr;
    // With an error code, a failed delete does not throw out of a test's clean-up.
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
}

// Takes a copy because scrambling changes the text in place. Needs a start() with stages, which
// sets stageDir.
void Services::writeAsset(const std::string& name, std::string text) const {
    platform::scramble(text, platform::assetKey());
    std::filesystem::path p = std::filesystem::path(stageDir) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// gtest owns the environment and deletes it.
int runAll(int argc, char** argv, uint64_t seed) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment(seed));
    return RUN_ALL_TESTS();
}

} // namespace gamehost
