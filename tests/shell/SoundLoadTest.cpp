// The game's sounds under load, on the real mixer (dummy device) and the built sound files:
// hit and pick-up sounds flooding the channels never keep an explosion or a voice from playing.
#include <gtest/gtest.h>

#include <memory>

#include "ShellHarness.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "platform/Audio.h"

using shelltest::ShellTest;

namespace {

class SoundLoadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        auto mixer = std::make_unique<platform::MixerAudio>();
        ASSERT_TRUE(mixer->init(true));
        this->mixer = mixer.get();
        platform::installAudio(std::move(mixer));
        SoundManager::destroyInstance(); // the next use binds to the mixer and sets the policies
        sound = SoundManager::getInstance();
    }
    platform::MixerAudio* mixer = nullptr;
    SoundManager* sound = nullptr;
};

} // namespace

TEST_F(SoundLoadTest, ExplosionsAndVoicesPlayThroughAFloodOfHitSounds) {
    // Every hit and ordinary effect many times over, looping so that none ends on its own.
    for (int round = 0; round < 20; ++round)
        for (int id = 0; id < SoundManager::kEffectCount; ++id) {
            auto kind = SoundManager::voiceKind(id);
            if (kind == SoundManager::VoiceKind::Hit || kind == SoundManager::VoiceKind::Effect)
                sound->playEffect(id, true);
        }
    ASSERT_GT(mixer->droppedPlays(), 0) << "the flood must fill every channel";
    for (int id : {sfx::kSmallBoom, sfx::kMiddleBoom, sfx::kBossBoom, sfx::kVoiceFirst, sfx::kGreat, sfx::kBossWarning}) {
        sound->playEffect(id, false);
        EXPECT_TRUE(mixer->isEffectPlaying(sound->handleFor(id))) << SoundManager::kEffectFiles[id];
    }
    sound->stopAllEffect();
}

TEST_F(SoundLoadTest, IdsSharingAFileShareAVoiceKind) {
    for (int a = 0; a < SoundManager::kEffectCount; ++a) {
        for (int b = a + 1; b < SoundManager::kEffectCount; ++b) {
            if (std::string(SoundManager::kEffectFiles[a]) == SoundManager::kEffectFiles[b]) {
                EXPECT_EQ(SoundManager::voiceKind(a), SoundManager::voiceKind(b)) << a << " " << b;
            }
        }
    }
}
