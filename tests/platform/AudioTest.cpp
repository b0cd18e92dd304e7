/*
 * Exercises MixerAudio on a dummy audio driver. The base fixture synthesises a tone, scrambles it,
 * installs a FileService over a temporary folder as the global file provider and then opens the
 * mixer; plays are asked for by asset name. Handles from one play are fed into later calls to see
 * which plays survive. A derived fixture adds many short files with a priority and an instance
 * limit, and its tests fill the channels to see which play gives way.
 */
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
    // The default 11025 samples at 22050 Hz last half a second and take 22050 bytes. Integers are
    // copied in the host's byte order, so the result is a valid WAV on a little-endian machine.
    std::string pcm;
    for (int i = 0; i < samples; ++i) {
        auto v = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / 22050));
        pcm.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 36 header bytes plus the samples, 22086 for the
    // default length. The 44100 bytes per second are 22050 samples of 2 bytes on one channel.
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
        // Without this, later tests in the same process would still look up files under this
        // fixture's temporary folder.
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
    // The first handle is stale, 0 is what a failed play returns, and the last was never handed
    // out here. None may reach the second play, although the first maps to the same channel by
    // remainder.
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
    // A paused track reports as not playing, just like a stopped one; only the resume below tells
    // the two apart.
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
        // The comparison is exact, so the getters must return the value as set, not one rounded to
        // coarser volume steps.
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

namespace {

// Looping plays of files named "<prefix><n>.wav" under a shared policy, so channels stay busy
// for as long as a test needs them.
class VoicePolicyTest : public MixerAudioTest {
protected:
    void SetUp() override {
        MixerAudioTest::SetUp();
        for (int i = 0; i < 12; ++i) {
            for (const char* kind : {"hit", "boom", "voice"}) {
                std::string wav = toneWav(2205);
                platform::scramble(wav, platform::assetKey());
                assets.put(file(kind, i), wav);
            }
            // Each pair is a priority followed by the most instances of one file that may play at
            // once. Hits yield to booms, and booms to voices.
            audio.setEffectPolicy(file("hit", i), {0, 3});
            audio.setEffectPolicy(file("boom", i), {2, 4});
            audio.setEffectPolicy(file("voice", i), {3, 2});
        }
    }
    static std::string file(const char* kind, int n) { return "audio/" + std::string(kind) + std::to_string(n) + ".wav"; }
    platform::AudioHandle play(const std::string& f) { return audio.playEffect(f, true, 1.0f, 0.0f, 1.0f); }
    int playing(const std::vector<platform::AudioHandle>& hs) {
        int n = 0;
        // Each bool adds 0 or 1. The handle 0 of a dropped play may stay in the list, since it
        // counts as not playing.
        for (auto h : hs) n += audio.isEffectPlaying(h);
        return n;
    }
};

} // namespace

TEST_F(VoicePolicyTest, OneEffectKeepsAFewInstancesAndTheOldestRestarts) {
    std::vector<platform::AudioHandle> hits;
    for (int i = 0; i < 5; ++i) hits.push_back(play(file("hit", 0)));
    for (auto h : hits) EXPECT_NE(h, 0u);
    EXPECT_FALSE(audio.isEffectPlaying(hits[0]));
    EXPECT_FALSE(audio.isEffectPlaying(hits[1]));
    EXPECT_EQ(playing(hits), 3);
    // The restarted play took the oldest one's channel.
    EXPECT_EQ(hits[3] % platform::MixerAudio::kChannels, hits[0] % platform::MixerAudio::kChannels);
    EXPECT_EQ(audio.droppedPlays(), 0);
}

TEST_F(VoicePolicyTest, AFloodOfHitsNeverTakesAChannelFromAnExplosionOrAVoice) {
    // 36 hit plays over 12 files fill all 32 channels.
    std::vector<platform::AudioHandle> hits;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 12; ++i) hits.push_back(play(file("hit", i)));
    // In the third round files 0 to 7 take the last 8 free channels. Files 8 to 11 are below their
    // limit, so they do not restart a play of their own, and equal priority may not push out
    // another hit: 4 plays are dropped.
    EXPECT_EQ(playing(hits), platform::MixerAudio::kChannels);
    int droppedByHits = audio.droppedPlays();
    EXPECT_EQ(droppedByHits, 4);

    // An explosion takes the oldest hit's channel; hits cannot take it back.
    platform::AudioHandle boom = play(file("boom", 0));
    ASSERT_NE(boom, 0u);
    EXPECT_FALSE(audio.isEffectPlaying(hits[0]));
    for (int i = 0; i < 40; ++i) play(file("hit", i % 12));
    EXPECT_TRUE(audio.isEffectPlaying(boom));

    // Explosions fill every channel; then hits are dropped, another explosion of equal priority
    // too, and a voice still plays over the oldest explosion.
    std::vector<platform::AudioHandle> booms{boom};
    for (int i = 1; i < 8; ++i)
        for (int k = 0; k < 4; ++k) booms.push_back(play(file("boom", i)));
    // One boom of file 0 already plays, so three more reach its limit of 4, and 1 + 28 + 3 = 32
    // channels. A further one would restart the oldest boom, which the voice check below relies
    // on.
    for (int k = 0; k < 3; ++k) booms.push_back(play(file("boom", 0)));
    EXPECT_EQ(playing(booms), platform::MixerAudio::kChannels);
    int before = audio.droppedPlays();
    // No hit is left playing, so this one has nothing of its own to restart and nothing of lower
    // priority to displace.
    EXPECT_EQ(play(file("hit", 0)), 0u);
    EXPECT_EQ(play(file("boom", 9)), 0u);
    EXPECT_EQ(audio.droppedPlays(), before + 2);
    platform::AudioHandle voice = play(file("voice", 0));
    ASSERT_NE(voice, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(voice));
    EXPECT_FALSE(audio.isEffectPlaying(boom)) << "the oldest explosion made way";
    EXPECT_EQ(playing(booms), platform::MixerAudio::kChannels - 1);
}
