#include "tests/support/GameHost.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/base/Log.h"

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

bool Services::start(const std::string& prefix, const std::string& assets) {
    namespace fs = std::filesystem;
    dataDir = (fs::temp_directory_path() / ("vk-" + prefix + "-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    eng::AppOptions o;
    o.headless = true;
    o.assetsDir = assets;
    o.dataDir = dataDir;
    bool ok = AppDelegate::setUpServices(o);
    EXPECT_TRUE(ok) << "services for " << dataDir;
    auto rec = std::make_unique<platform::RecordingAudio>();
    audio = rec.get();
    platform::installAudio(std::move(rec));
    return ok;
}

void Services::stop() {
    AppDelegate::tearDownServices();
    audio = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}

int runAll(int argc, char** argv, uint64_t seed) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment(seed));
    return RUN_ALL_TESTS();
}

} // namespace gamehost
