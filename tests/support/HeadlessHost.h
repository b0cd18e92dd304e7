// Starts the engine once per test process with the offscreen back end, and gives tests a way to
// step frames. Include in exactly one file per test executable through VK_DEFINE_HEADLESS_MAIN.
#pragma once
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"

namespace vktest {

class HostApp : public eng::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

inline HostApp*& hostApp() {
    static HostApp* app = nullptr;
    return app;
}

class HeadlessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        hostApp() = new HostApp();
        eng::AppOptions o;
        o.headless = true;
        o.hasSeed = true;
        o.seed = 1;
        ASSERT_TRUE(hostApp()->initHost(o));
    }
    void TearDown() override {
        hostApp()->shutdownHost();
        delete hostApp();
        hostApp() = nullptr;
    }
};

// A fresh running scene for each test; the director is reset before and after.
struct SceneTest : ::testing::Test {
    eng::Scene* scene = nullptr;
    void SetUp() override {
        eng::Director::getInstance()->reset();
        scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override { eng::Director::getInstance()->reset(); }
};

// Steps n frames (each: one 1/60 s step, then a draw, or without draw the walk that stands in
// for it in headless runs).
inline void stepFrames(int n, bool draw = true) {
    for (int i = 0; i < n; ++i) {
        eng::Director::getInstance()->stepFrame();
        if (draw) eng::Director::getInstance()->drawFrame();
        else eng::Director::getInstance()->visitFrame();
    }
}

} // namespace vktest

#define VK_DEFINE_HEADLESS_MAIN                                                   \
    int main(int argc, char** argv) {                                             \
        ::testing::InitGoogleTest(&argc, argv);                                   \
        ::testing::AddGlobalTestEnvironment(new vktest::HeadlessEnvironment());   \
        return RUN_ALL_TESTS();                                                   \
    }
