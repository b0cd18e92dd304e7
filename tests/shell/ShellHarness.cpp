/*
 * Each test starts its own services, records the log in logLines and clears the back-key flag,
 * then calls launch to bring up the root scene. Taps and keys go straight to the running
 * director's event dispatcher, and one frame is stepped after each so that its effect can be
 * checked at once. Teardown empties the shared director and sprite frame cache before the services
 * stop.
 */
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

void ShellTest::SetUp() {
    ASSERT_TRUE(services.start("shell", VK_ASSETS));
    audio = services.audio;
    sink = eng::addLogSink([this](const std::string& l) { logLines.push_back(l); });
    // A static flag: a true left by an earlier test would otherwise carry over into this one.
    GameScene::isCanBack = false;
}

void ShellTest::TearDown() {
    eng::Director::getInstance()->reset();
    eng::SpriteFrameCache::getInstance()->removeAll();
    // The sink's callback captures this fixture, so it must be unhooked before the fixture is
    // destroyed.
    eng::removeLogSink(sink);
    services.stop();
}

void ShellTest::launch() { ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching()); step(1); }

void ShellTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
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
    // A null root gives null, so find(board(), name) with no board open ends at tapNode's
    // assertion.
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* f = find(c, name)) return f;
    return nullptr;
}

} // namespace shelltest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 7); }
