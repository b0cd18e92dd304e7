// Plays the game's music and effects by id, so callers never name audio files; honours the
// profile's music and effects switches and remembers the channel of the last play of each effect.
#pragma once
#include <map>
#include <string>

#include "platform/Audio.h"

class SoundManager {
public:
    static constexpr int kMusicCount = 5;
    static constexpr int kEffectCount = 43;
    static const char* const kMusicFiles[kMusicCount];
    static const char* const kEffectFiles[kEffectCount];

    static SoundManager* getInstance();
    // Releases the singleton (process end, tests).
    static void destroyInstance();

    void perLoadAudio();
    void releaseAudio();

    void playBGM(int id, bool loop);
    void stopBGM();
    void pauseBGM();
    void resumeBGM();
    bool isBGMPlaying();
    float getBGMVolume();
    void setBGMVolume(float v);

    void playEffect(int id, bool loop);
    // A heroine's voice, named by her record rather than by an effect id: once, at gain 1, as a
    // voice among effects; nothing while effects are off or without a name.
    void playVoice(const std::string& file);
    void stopEffect(int id);
    void pauseEffect(int id);
    void resumeEffect(int id);
    void stopAllEffect();
    void pauseAllEffect();
    void resumeAllEffect();
    float getEffectVolume();
    void setEffectVolume(float v);

    // The handle stored for an effect id (0 when it never played).
    platform::AudioHandle handleFor(int id) const;

    // How an effect competes for channels under load, from least to most important: hit and
    // pick-up sounds, other effects, explosions, voices, cues (warnings, countdown, music cues,
    // the sprint loop). Ids that share a file share a kind.
    enum class VoiceKind { Hit, Effect, Explosion, Voice, Cue };
    static VoiceKind voiceKind(int id);
    static platform::EffectPolicy policyFor(VoiceKind kind);

private:
    SoundManager();
    ~SoundManager();
    platform::Audio* audio_;
    std::map<std::string, platform::AudioHandle> handles_;
    static SoundManager* instance_;
};
