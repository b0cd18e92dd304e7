// The sound service: one music channel and many effect channels. Volumes are on a 0..100 scale
// and are passed as the game gives them (65 normal music, 25 lowered, 100 full effects).
// Effect plays return a channel handle; 0 means nothing plays. A handle names one play only:
// once its channel has been reused by another play, the old handle addresses nothing.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using AudioHandle = unsigned int;

// How plays of one effect file compete for the effect channels. When every channel is busy, a
// play takes the channel of the oldest play of the lowest priority below its own; a play that
// finds only its own priority or higher is not played. At most maxInstances plays of the file
// sound at once: one more restarts the oldest of them on its channel (0: no limit).
struct EffectPolicy {
    int priority = 0;
    int maxInstances = 0;
};

class Audio {
public:
    virtual ~Audio() = default;

    // Music
    virtual void preloadMusic(const std::string& file) = 0;
    virtual void playMusic(const std::string& file, bool loop) = 0; // replaces what plays
    virtual void stopMusic() = 0;                                   // the data stays loaded
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual bool isMusicPlaying() = 0; // playing and not paused
    virtual float getMusicVolume() = 0;
    virtual void setMusicVolume(float volume) = 0;

    // Effects
    virtual void preloadEffect(const std::string& file) = 0;
    virtual void unloadEffect(const std::string& file) = 0;
    virtual AudioHandle playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                                   float pan = 0.0f, float gain = 1.0f) = 0;
    virtual void stopEffect(AudioHandle handle) = 0;
    virtual void pauseEffect(AudioHandle handle) = 0;
    virtual void resumeEffect(AudioHandle handle) = 0;
    virtual bool isEffectPlaying(AudioHandle handle) = 0;
    virtual void stopAllEffects() = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual float getEffectsVolume() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    // The policy of an effect file (files without one: priority 0, no limit).
    virtual void setEffectPolicy(const std::string& file, const EffectPolicy& policy) {}
};

// SDL2_mixer back end. Every file is read through eng::files() (so it is unscrambled) and
// decoded from memory.
class MixerAudio : public Audio {
public:
    static constexpr int kChannels = 32;

    MixerAudio();
    ~MixerAudio() override;

    // Opens the device; without a sound device it falls back to SDL's "dummy" driver, which
    // `headless` selects directly. Called on first use when the app has not called it.
    bool init(bool headless = false);
    void shutdown();
    bool isOpen() const { return open_; }
    const std::string& driverName() const { return driver_; }

    void preloadMusic(const std::string& file) override;
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() override;
    float getMusicVolume() override { return musicVolume_; }
    void setMusicVolume(float volume) override;

    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;
    AudioHandle playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(AudioHandle handle) override;
    void pauseEffect(AudioHandle handle) override;
    void resumeEffect(AudioHandle handle) override;
    bool isEffectPlaying(AudioHandle handle) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    float getEffectsVolume() override { return effectsVolume_; }
    void setEffectsVolume(float volume) override;
    void setEffectPolicy(const std::string& file, const EffectPolicy& policy) override;
    // Plays that found every channel held by equal or higher priorities (not played).
    int droppedPlays() const { return dropped_; }

private:
    struct Music;
    struct Effect;
    // The channel a new play of `file` gets under the policies, or -1 when it is dropped.
    int chooseChannel(const std::string& file, const EffectPolicy& policy);
    bool ready(); // opens on first use
    Music* music(const std::string& file);
    Effect* effect(const std::string& file);
    int channelOf(AudioHandle handle) const; // -1 when stale or unknown
    void applyChannelVolume(int channel);

    bool open_ = false;
    bool tried_ = false;
    bool sdlAudioInited_ = false;
    bool pitchWarned_ = false;
    std::string driver_;
    float musicVolume_ = 100.0f;
    float effectsVolume_ = 100.0f;
    std::map<std::string, std::unique_ptr<Music>> musics_;
    std::map<std::string, std::unique_ptr<Effect>> effects_;
    std::vector<std::string> failed_; // files already reported as unloadable
    unsigned generation_[kChannels] = {};
    float gain_[kChannels] = {};
    std::map<std::string, EffectPolicy> policies_;
    // What each channel plays (valid while Mix_Playing), its priority and when it started.
    std::string channelFile_[kChannels];
    int channelPriority_[kChannels] = {};
    unsigned long long channelStart_[kChannels] = {};
    unsigned long long plays_ = 0;
    int dropped_ = 0;
};

// Test fake: records every call as a line ("playEffect audio/a.mp3 loop=1") and keeps the state
// a caller can observe (volumes, current music, live handles).
class RecordingAudio : public Audio {
public:
    std::vector<std::string> calls;
    std::string currentMusic;
    bool musicPlaying = false;
    bool musicPaused = false;
    float musicVolume = 100.0f;
    float effectsVolume = 100.0f;
    std::map<AudioHandle, std::string> liveEffects; // handle -> file
    AudioHandle nextHandle = 1;

    void preloadMusic(const std::string& file) override;
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() override { return musicPlaying && !musicPaused; }
    float getMusicVolume() override { return musicVolume; }
    void setMusicVolume(float volume) override;

    void preloadEffect(const std::string& file) override;
    void unloadEffect(const std::string& file) override;
    AudioHandle playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(AudioHandle handle) override;
    void pauseEffect(AudioHandle handle) override;
    void resumeEffect(AudioHandle handle) override;
    bool isEffectPlaying(AudioHandle handle) override { return liveEffects.count(handle) != 0; }
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    float getEffectsVolume() override { return effectsVolume; }
    void setEffectsVolume(float volume) override;
};

// The game's audio service: a MixerAudio unless another one is installed.
Audio& audio();
void installAudio(std::unique_ptr<Audio> service);

} // namespace platform
