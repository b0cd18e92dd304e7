#include "ShellHarness.h"

#include <cstdlib>
#include <filesystem>

#include "app/GameScene.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "ui/Util.h"

namespace shelltest {

namespace {
AppDelegate* g_app = nullptr;
}

void HostEnvironment::SetUp() {
    eng::setLogQuiet(true);
    g_app = new AppDelegate();
    eng::AppOptions o;
    o.headless = true;
    o.hasSeed = true;
    o.seed = 7;
    ASSERT_TRUE(g_app->initHost(o));
}

void HostEnvironment::TearDown() {
    g_app->shutdownHost();
    delete g_app;
    g_app = nullptr;
}

void ShellTest::SetUp() {
    namespace fs = std::filesystem;
    dataDir = (fs::temp_directory_path() / ("vk-shell-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    eng::AppOptions o;
    o.headless = true;
    o.assetsDir = VK_ASSETS;
    o.dataDir = dataDir;
    ASSERT_TRUE(AppDelegate::setUpServices(o));
    auto rec = std::make_unique<platform::RecordingAudio>();
    audio = rec.get();
    platform::installAudio(std::move(rec));
    sink = eng::addLogSink([this](const std::string& l) { logLines.push_back(l); });
    GameScene::isCanBack = false;
}

void ShellTest::TearDown() {
    eng::Director::getInstance()->reset();
    eng::SpriteFrameCache::getInstance()->removeAll();
    eng::removeLogSink(sink);
    AppDelegate::tearDownServices();
    std::filesystem::remove_all(dataDir);
}

void ShellTest::launch() { ASSERT_TRUE(g_app->applicationDidFinishLaunching()); step(1); }

void ShellTest::step(int frames) {
    for (int i = 0; i < frames; ++i) g_app->stepAndDraw(true);
}

void ShellTest::tap(const eng::Vec2& p) {
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    ed->dispatchTouchBegan(1, p);
    ed->dispatchTouchEnded(1, p);
    step(1);
}

void ShellTest::tapNode(eng::Node* n) {
    ASSERT_NE(n, nullptr);
    eng::Size s = n->getContentSize();
    tap(n->convertToWorldSpace(eng::Vec2(s.width / 2, s.height / 2)));
}

void ShellTest::pressBack() {
    eng::Director::getInstance()->getEventDispatcher()->dispatchKeyReleased(eng::KeyCode::KEY_BACK);
    step(1);
}

void ShellTest::loadSheet(const std::string& name) {
    ASSERT_TRUE(eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name + ".plist", name + ".png")) << name;
}

eng::Node* ShellTest::board() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    return s ? s->getChildByTag(Util::kBoardTag) : nullptr;
}

eng::Node* ShellTest::find(eng::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* f = find(c, name)) return f;
    return nullptr;
}

} // namespace shelltest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new shelltest::HostEnvironment());
    return RUN_ALL_TESTS();
}
