// What every headless game test needs: SDL and the offscreen renderer once per process, and for
// each test a scratch writable folder on the built assets with a recording audio service.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/AppDelegate.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"

namespace gamehost {

class Environment : public ::testing::Environment {
public:
    explicit Environment(uint64_t seed) : seed_(seed) {}
    void SetUp() override;
    void TearDown() override;

private:
    uint64_t seed_;
};

// The process's app (valid between Environment::SetUp and TearDown).
AppDelegate* app();

// One test's services in <tmp>/vk-<prefix>-<pid>-<test name>/: data/ is the writable folder and,
// with stages, stages/ is an asset root searched before the built assets (for test stage scripts).
struct Services {
    std::string dataDir;
    std::string stageDir;
    platform::RecordingAudio* audio = nullptr;
    platform::RecordingAnalytics* analytics = nullptr; // with stages
    // Starts the services on `assets`; the test fails (and false is returned) when they cannot start.
    bool start(const std::string& prefix, const std::string& assets, bool withStages = false);
    // Closes the services (the profile, the sound manager, the analytics fake) and deletes the folder.
    void stop();
    // Writes `text` scrambled as the asset <stages>/<name> (e.g. "tmx/stage01.tmx").
    void writeAsset(const std::string& name, std::string text) const;

private:
    std::string base_;
};

// Registers the environment and runs every test.
int runAll(int argc, char** argv, uint64_t seed);

} // namespace gamehost
