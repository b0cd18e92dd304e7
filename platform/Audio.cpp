/*
 * Plays one piece of music and up to 32 overlapping effects through SDL_mixer. The device opens on
 * first use through ready(), which does not retry a failed attempt until shutdown resets tried_.
 * Files are loaded once into musics_ and effects_, while names that failed are remembered in
 * failed_ and not read again. playEffect asks chooseChannel for a channel and returns a handle
 * made of that channel and its generation, which channelOf checks before a single effect is
 * stopped, paused or resumed. Volumes set while the device is closed are kept and applied by init.
 */
#include "platform/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>

#include "engine/base/Files.h"
#include "engine/base/Log.h"

namespace platform {
namespace {

constexpr unsigned kChannelBits = 5; // 32 channels
static_assert((1u << kChannelBits) == MixerAudio::kChannels);
// The low 5 bits of a handle hold the channel and the other 27 the generation, so generations stay
// below 2^27.
constexpr unsigned kGenerationLimit = 1u << (32 - kChannelBits);

// NaN would pass through clamp unchanged, so it is turned into silence first.
float clampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 100.0f); }
int mixVolume(float v) { return static_cast<int>(std::lround(clampVolume(v) / 100.0f * MIX_MAX_VOLUME)); }

bool tryOpen() { return Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0; }

} // namespace

struct MixerAudio::Music {
    eng::Bytes bytes; // Mix_Music streams from this memory while it plays
    Mix_Music* music = nullptr;
    // The destructor body runs before bytes is destroyed, so the music is freed while its memory
    // still exists.
    ~Music() {
        if (music) Mix_FreeMusic(music);
    }
};

struct MixerAudio::Effect {
    Mix_Chunk* chunk = nullptr;
    ~Effect() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

MixerAudio::MixerAudio() = default;
MixerAudio::~MixerAudio() { shutdown(); }

// Setting tried_ early makes ready() give up after one failed attempt instead of retrying on every
// play. A missing device is not a failure by itself, because the dummy driver then takes over and
// playback runs silently.
bool MixerAudio::init(bool headless) {
    if (open_) return true;
    tried_ = true;
    if (headless) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    bool sdlOk = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (sdlOk) sdlAudioInited_ = true;
    else eng::log("Audio: cannot start SDL audio (%s)", SDL_GetError());
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (!sdlOk || !tryOpen()) {
        eng::log("Audio: no sound device (%s); using the dummy audio driver", SDL_GetError());
        // The audio subsystem is reference counted; giving back our own start first lets the next
        // one pick the dummy driver.
        if (sdlAudioInited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioInited_ = false;
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) sdlAudioInited_ = true;
        // Someone else may hold the subsystem open with the failing driver.
        const char* cur = SDL_GetCurrentAudioDriver();
        if (!cur || std::string(cur) != "dummy") SDL_AudioInit("dummy");
        if (!tryOpen()) {
            eng::log("Audio: cannot open audio even with the dummy driver (%s); sound is off", SDL_GetError());
            return false;
        }
    }
    open_ = true;
    const char* cur = SDL_GetCurrentAudioDriver();
    driver_ = cur ? cur : "";
    Mix_AllocateChannels(kChannels);
    Mix_VolumeMusic(mixVolume(musicVolume_));
    for (int ch = 0; ch < kChannels; ++ch) {
        gain_[ch] = 1.0f;
        applyChannelVolume(ch);
    }
    return true;
}

void MixerAudio::shutdown() {
    if (dropped_ > 1) eng::log("Audio: %d effect plays found every channel busy and were not played", dropped_);
    if (open_) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
    }
    // Both caches are emptied while the mixer is still open, because their destructors free mixer
    // objects. failed_ is left as it is, so files that failed stay refused after a reopen.
    musics_.clear();
    effects_.clear();
    if (open_) {
        Mix_CloseAudio();
        Mix_Quit();
        open_ = false;
    }
    if (sdlAudioInited_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioInited_ = false;
    }
    tried_ = false;
}

bool MixerAudio::ready() {
    if (open_) return true;
    if (tried_) return false;
    return init(false);
}

MixerAudio::Music* MixerAudio::music(const std::string& file) {
    if (auto it = musics_.find(file); it != musics_.end()) return it->second.get();
    if (std::find(failed_.begin(), failed_.end(), file) != failed_.end()) return nullptr;
    auto m = std::make_unique<Music>();
    if (!eng::files().readBytes(file, m->bytes)) {
        eng::log("Audio: music file not found: %s", file.c_str());
    } else {
        // The stream reads from m->bytes on the heap, so moving the unique_ptr into the map does
        // not disturb it. The 1 passed to the loader hands rw over to the mixer, which closes it.
        SDL_RWops* rw = SDL_RWFromConstMem(m->bytes.data(), static_cast<int>(m->bytes.size()));
        m->music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
        if (m->music) return musics_.emplace(file, std::move(m)).first->second.get();
        eng::log("Audio: cannot decode music %s (%s)", file.c_str(), Mix_GetError());
    }
    failed_.push_back(file);
    return nullptr;
}

MixerAudio::Effect* MixerAudio::effect(const std::string& file) {
    if (auto it = effects_.find(file); it != effects_.end()) return it->second.get();
    if (std::find(failed_.begin(), failed_.end(), file) != failed_.end()) return nullptr;
    eng::Bytes bytes;
    if (!eng::files().readBytes(file, bytes)) {
        eng::log("Audio: effect file not found: %s", file.c_str());
    } else {
        // The chunk is decoded completely, so the bytes need not outlive it.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        auto e = std::make_unique<Effect>();
        e->chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (e->chunk) return effects_.emplace(file, std::move(e)).first->second.get();
        eng::log("Audio: cannot decode effect %s (%s)", file.c_str(), Mix_GetError());
    }
    failed_.push_back(file);
    return nullptr;
}

void MixerAudio::preloadMusic(const std::string& file) {
    if (ready()) music(file);
}

void MixerAudio::playMusic(const std::string& file, bool loop) {
    if (!ready()) return;
    Music* m = music(file);
    if (!m) return;
    Mix_VolumeMusic(mixVolume(musicVolume_));
    if (Mix_PlayMusic(m->music, loop ? -1 : 0) != 0) {
        eng::log("Audio: cannot play music %s (%s)", file.c_str(), Mix_GetError());
        return;
    }
    Mix_ResumeMusic(); // a pause of the previous piece must not hold the new one
}

// Stop, pause and resume test open_ rather than ready(), so they never open the device just to
// silence it.
void MixerAudio::stopMusic() {
    if (open_) Mix_HaltMusic();
}
void MixerAudio::pauseMusic() {
    if (open_) Mix_PauseMusic();
}
void MixerAudio::resumeMusic() {
    if (open_) Mix_ResumeMusic();
}
// Mix_PlayingMusic stays true during a pause, hence the second test.
bool MixerAudio::isMusicPlaying() { return open_ && Mix_PlayingMusic() && !Mix_PausedMusic(); }

void MixerAudio::setMusicVolume(float volume) {
    musicVolume_ = clampVolume(volume);
    if (open_) Mix_VolumeMusic(mixVolume(musicVolume_));
}

void MixerAudio::preloadEffect(const std::string& file) {
    if (ready()) effect(file);
}

void MixerAudio::unloadEffect(const std::string& file) {
    // Freeing a chunk halts the channels that play it.
    effects_.erase(file);
}

// Combines both levels: effects volume 50 gives 64 of 128, and a gain of 0.5 makes it 32.
void MixerAudio::applyChannelVolume(int channel) {
    Mix_Volume(channel, static_cast<int>(std::lround(mixVolume(effectsVolume_) * gain_[channel])));
}

AudioHandle MixerAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    if (!ready()) return 0;
    Effect* e = effect(file);
    if (!e) return 0;
    if (pitch != 1.0f && !pitchWarned_) {
        pitchWarned_ = true;
        eng::log("Audio: pitch changes are not supported; playing at pitch 1.0");
    }
    auto pit = policies_.find(file);
    EffectPolicy policy = pit == policies_.end() ? EffectPolicy{} : pit->second;
    int ch = chooseChannel(file, policy);
    if (ch < 0) {
        // Logged once per run and then counted: under load this would flood the log.
        if (dropped_++ == 0)
            eng::log("Audio: all %d effect channels busy with sounds that matter as much; %s not played", kChannels,
                     file.c_str());
        return 0;
    }
    // Halting drops the old sound's panning; were the channel still playing, Mix_PlayChannel would
    // do that itself and discard the panning set below.
    if (Mix_Playing(ch)) Mix_HaltChannel(ch);
    gain_[ch] = std::isnan(gain) ? 1.0f : std::clamp(gain, 0.0f, 1.0f);
    applyChannelVolume(ch);
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    // Only the side away from the sound is lowered: pan 0.5 gives left 128 and right 255.
    auto left = static_cast<Uint8>(std::lround(255 * (pan > 0 ? 1.0f - pan : 1.0f)));
    auto right = static_cast<Uint8>(std::lround(255 * (pan < 0 ? 1.0f + pan : 1.0f)));
    Mix_SetPanning(ch, left, right);
    if (Mix_PlayChannel(ch, e->chunk, loop ? -1 : 0) < 0) {
        eng::log("Audio: cannot play effect %s (%s)", file.c_str(), Mix_GetError());
        return 0;
    }
    // Generation 0 is skipped, so a valid handle is never 0, the value returned on failure.
    // Generation 3 on channel 5 gives 3 * 32 + 5 = 101.
    unsigned gen = generation_[ch] + 1;
    if (gen >= kGenerationLimit) gen = 1;
    generation_[ch] = gen;
    channelFile_[ch] = file;
    channelPriority_[ch] = policy.priority;
    channelStart_[ch] = ++plays_;
    return (gen << kChannelBits) | static_cast<unsigned>(ch);
}

// The instance limit is tested first, so it holds even when channels are free. With all channels
// busy, only a strictly lower priority can be displaced, the lowest first and the oldest among
// equals: a new sound of priority 2 replaces the older of two at 0 before one at 1, and gets -1 if
// all are at 2. Paused channels count as busy.
int MixerAudio::chooseChannel(const std::string& file, const EffectPolicy& policy) {
    int oldestSame = -1, sameCount = 0, freeCh = -1, victim = -1;
    for (int i = 0; i < kChannels; ++i) {
        if (!Mix_Playing(i)) {
            if (freeCh < 0) freeCh = i;
            continue;
        }
        if (channelFile_[i] == file) {
            ++sameCount;
            if (oldestSame < 0 || channelStart_[i] < channelStart_[oldestSame]) oldestSame = i;
        }
        if (channelPriority_[i] < policy.priority &&
            (victim < 0 || channelPriority_[i] < channelPriority_[victim] ||
             (channelPriority_[i] == channelPriority_[victim] && channelStart_[i] < channelStart_[victim])))
            victim = i;
    }
    if (policy.maxInstances > 0 && sameCount >= policy.maxInstances) return oldestSame; // restarts it
    if (freeCh >= 0) return freeCh;
    return victim;
}

// Sounds already playing keep the priority copied at their start; the new policy counts from the
// next play.
void MixerAudio::setEffectPolicy(const std::string& file, const EffectPolicy& policy) { policies_[file] = policy; }

// A handle goes stale once its channel starts another sound: handle 101 means generation 3 on
// channel 5 and is refused when that channel has reached 4.
int MixerAudio::channelOf(AudioHandle handle) const {
    if (!open_ || handle == 0) return -1;
    int ch = static_cast<int>(handle & (kChannels - 1));
    unsigned gen = handle >> kChannelBits;
    return (gen != 0 && generation_[ch] == gen) ? ch : -1;
}

void MixerAudio::stopEffect(AudioHandle handle) {
    if (int ch = channelOf(handle); ch >= 0) Mix_HaltChannel(ch);
}
void MixerAudio::pauseEffect(AudioHandle handle) {
    if (int ch = channelOf(handle); ch >= 0) Mix_Pause(ch);
}
void MixerAudio::resumeEffect(AudioHandle handle) {
    if (int ch = channelOf(handle); ch >= 0) Mix_Resume(ch);
}
bool MixerAudio::isEffectPlaying(AudioHandle handle) {
    int ch = channelOf(handle);
    return ch >= 0 && Mix_Playing(ch);
}
void MixerAudio::stopAllEffects() {
    if (open_) Mix_HaltChannel(-1);
}
void MixerAudio::pauseAllEffects() {
    if (open_) Mix_Pause(-1);
}
void MixerAudio::resumeAllEffects() {
    if (open_) Mix_Resume(-1);
}

void MixerAudio::setEffectsVolume(float volume) {
    effectsVolume_ = clampVolume(volume);
    if (open_)
        for (int ch = 0; ch < kChannels; ++ch) applyChannelVolume(ch);
}

namespace {
std::unique_ptr<Audio>& installed() {
    static std::unique_ptr<Audio> a;
    return a;
}
} // namespace

Audio& audio() {
    auto& a = installed();
    if (!a) a = std::make_unique<MixerAudio>();
    return *a;
}

// The old service is destroyed here, which shuts down a MixerAudio, so references from audio()
// must not be kept across this call. After null is installed, the next audio() creates a new
// MixerAudio.
void installAudio(std::unique_ptr<Audio> service) { installed() = std::move(service); }

} // namespace platform
