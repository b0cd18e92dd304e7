#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestSupport.h"
#include "platform/Audio.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

using pftest::LogCapture;
using pftest::TempDir;

namespace {

// A short 16-bit mono WAV tone.
std::string toneWav(int samples = 11025) {
    std::string pcm;
    for (int i = 0; i < samples; ++i) {
        auto v = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / 22050));
        pcm.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    return "RIFF" + u32(36 + pcm.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) + u32(44100) +
           u16(2) + u16(16) + "data" + u32(pcm.size()) + pcm;
}

class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string wav = toneWav();
        platform::scramble(wav, platform::assetKey()); // assets are scrambled, audio included
        assets.put("audio/tone.wav", wav);
        eng::setFileProvider(std::make_unique<platform::FileService>(std::vector<std::string>{assets.path()}));
        ASSERT_TRUE(audio.init(true));
        EXPECT_EQ(audio.driverName(), "dummy");
    }
    void TearDown() override {
        audio.shutdown();
        eng::setFileProvider(std::make_unique<eng::PlainFileProvider>());
    }
    TempDir assets;
    platform::MixerAudio audio;
};

} // namespace

TEST_F(MixerAudioTest, HandleAddressesOnlyItsOwnPlay) {
    platform::AudioHandle first = audio.playEffect("audio/tone.wav", true, 1.0f, 0.0f, 1.0f);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(first));
    audio.stopEffect(first);
    EXPECT_FALSE(audio.isEffectPlaying(first));

    platform::AudioHandle second = audio.playEffect("audio/tone.wav", true, 1.0f, 0.0f, 1.0f);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    // The freed channel is the one reused, so the old handle now names a busy channel.
    EXPECT_EQ(second % platform::MixerAudio::kChannels, first % platform::MixerAudio::kChannels);
    audio.stopEffect(first);
    audio.pauseEffect(first);
    audio.stopEffect(0);
    audio.stopEffect(0xFFFFFFFFu);
    EXPECT_TRUE(audio.isEffectPlaying(second));

    // Two live plays get two handles; stopping one leaves the other.
    platform::AudioHandle third = audio.playEffect("audio/tone.wav", true, 1.0f, 0.0f, 1.0f);
    ASSERT_NE(third, 0u);
    audio.stopEffect(second);
    EXPECT_FALSE(audio.isEffectPlaying(second));
    EXPECT_TRUE(audio.isEffectPlaying(third));
    audio.stopAllEffects();
    EXPECT_FALSE(audio.isEffectPlaying(third));
}

TEST_F(MixerAudioTest, MusicChannelAndVolumes) {
    audio.preloadMusic("audio/tone.wav");
    audio.playMusic("audio/tone.wav", true);
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.resumeMusic();
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.stopMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.playMusic("audio/tone.wav", false); // the data stayed loaded
    EXPECT_TRUE(audio.isMusicPlaying());

    for (float v : {65.0f, 25.0f, 100.0f}) {
        audio.setMusicVolume(v);
        audio.setEffectsVolume(v);
        EXPECT_EQ(audio.getMusicVolume(), v);
        EXPECT_EQ(audio.getEffectsVolume(), v);
    }
}

TEST_F(MixerAudioTest, MissingOrBrokenFilesAreLoggedAndPlayNothing) {
    assets.put("audio/broken.mp3", "not audio at all");
    LogCapture log;
    EXPECT_EQ(audio.playEffect("audio/nothere.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
    EXPECT_EQ(audio.playEffect("audio/broken.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
    audio.playMusic("audio/nothere_bgm.mp3", true);
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_GE(log.count("audio/nothere.mp3"), 1);
    EXPECT_GE(log.count("audio/broken.mp3"), 1);
    EXPECT_GE(log.count("audio/nothere_bgm.mp3"), 1);
}
