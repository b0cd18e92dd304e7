// Shared by the UI tests: a running scene, fixtures read through a plain file provider, captured
// log lines, solid-colour sprite-sheet frames, and touches at design points.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"
#include "tests/support/HeadlessHost.h"

namespace uitest {

struct UiFixture : ::testing::Test {
    eng::Scene* scene = nullptr;
    std::vector<std::string> logs;
    int sink = 0;
    int nextTouch = 1;

    void SetUp() override {
        eng::Director::getInstance()->reset();
        auto fp = std::make_unique<eng::PlainFileProvider>();
        fp->searchPaths = {std::string(VK_TEST_FIXTURES) + "/ui/", std::string(VK_TEST_FIXTURES) + "/../../content/"};
        eng::setFileProvider(std::move(fp));
        eng::CSLoader::purgeCache();
        scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        sink = eng::addLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        eng::removeLogSink(sink);
        eng::SpriteFrameCache::getInstance()->removeAll();
        eng::Director::getInstance()->reset();
        eng::CSLoader::purgeCache();
        eng::setFileProvider(std::make_unique<eng::PlainFileProvider>());
    }
    bool logged(const std::string& part) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // A w x h frame of one colour, registered under name.
    static void addFrame(const std::string& name, int w, int h, eng::Color4B c = {255, 0, 0, 255}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        eng::Texture* t = eng::Texture::createFromSurface(s, name);
        SDL_FreeSurface(s);
        eng::SpriteFrameCache::getInstance()->addSpriteFrame(
            eng::SpriteFrame::create(t, eng::Rect(0, 0, float(w), float(h))), name);
    }
    // Draws once so that touch priority and visibility are up to date.
    static void frame() { vktest::stepFrames(1); }
    static eng::EventDispatcher* ed() { return eng::Director::getInstance()->getEventDispatcher(); }
    void tap(eng::Vec2 p) {
        frame();
        int id = nextTouch++;
        ed()->dispatchTouchBegan(id, p);
        ed()->dispatchTouchEnded(id, p);
    }
    // Down at a, moves in n steps to b, up at b.
    void drag(eng::Vec2 a, eng::Vec2 b, int n = 6, bool stepBetween = false) {
        frame();
        int id = nextTouch++;
        ed()->dispatchTouchBegan(id, a);
        for (int i = 1; i <= n; ++i) {
            if (stepBetween) vktest::stepFrames(1);
            ed()->dispatchTouchMoved(id, a + (b - a) * (float(i) / float(n)));
        }
        ed()->dispatchTouchEnded(id, b);
    }
};

} // namespace uitest
