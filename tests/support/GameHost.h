// What every headless game test needs: SDL and the offscreen renderer once per process, and for
// each test a scratch writable folder on the built assets with a recording audio service.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/AppDelegate.h"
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

// One test's services. start() makes <tmp>/vk-<prefix>-<pid>-<test name>/ the writable folder.
struct Services {
    std::string dataDir;
    platform::RecordingAudio* audio = nullptr;
    // Starts the services on `assets`; the test fails (and false is returned) when they cannot start.
    bool start(const std::string& prefix, const std::string& assets);
    // Closes the services (the profile, the sound manager) and deletes the folder.
    void stop();
};

// Registers the environment and runs every test.
int runAll(int argc, char** argv, uint64_t seed);

} // namespace gamehost
