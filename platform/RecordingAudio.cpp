/*
 * Stands in for an audio output without playing anything: each call appends one line of text to
 * calls, so the requests can be read back in order. Music state, volumes and the map of live
 * effects follow along, while preloads and effect pauses leave only their line.
 */
#include <string>

#include "platform/Audio.h"

namespace platform {
namespace {
std::string num(float v) {
    // to_string gives six decimals, so "0.500000" becomes "0.5" and "10.000000" becomes "10." and
    // then "10"; the point protects the zero before it.
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
} // namespace

void RecordingAudio::preloadMusic(const std::string& file) { calls.push_back("preloadMusic " + file); }

void RecordingAudio::playMusic(const std::string& file, bool loop) {
    calls.push_back("playMusic " + file + " loop=" + (loop ? "1" : "0"));
    currentMusic = file;
    musicPlaying = true;
    musicPaused = false;
}

void RecordingAudio::stopMusic() {
    calls.push_back("stopMusic");
    // currentMusic is kept, so it still names the last file after a stop.
    musicPlaying = false;
    musicPaused = false;
}

void RecordingAudio::pauseMusic() {
    calls.push_back("pauseMusic");
    // Without music playing the flag stays false, so paused implies playing.
    if (musicPlaying) musicPaused = true;
}

void RecordingAudio::resumeMusic() {
    calls.push_back("resumeMusic");
    musicPaused = false;
}

void RecordingAudio::setMusicVolume(float volume) {
    calls.push_back("setMusicVolume " + num(volume));
    musicVolume = volume;
}

void RecordingAudio::preloadEffect(const std::string& file) { calls.push_back("preloadEffect " + file); }
void RecordingAudio::unloadEffect(const std::string& file) { calls.push_back("unloadEffect " + file); }

AudioHandle RecordingAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    calls.push_back("playEffect " + file + " loop=" + (loop ? "1" : "0") + " pitch=" + num(pitch) +
                    " pan=" + num(pan) + " gain=" + num(gain));
    AudioHandle h = nextHandle++;
    // The same file played twice gets two entries. An effect without loop also stays listed until
    // it is stopped, because nothing here plays to an end.
    liveEffects[h] = file;
    return h;
}

void RecordingAudio::stopEffect(AudioHandle handle) {
    calls.push_back("stopEffect " + std::to_string(handle));
    liveEffects.erase(handle);
}
void RecordingAudio::pauseEffect(AudioHandle handle) { calls.push_back("pauseEffect " + std::to_string(handle)); }
void RecordingAudio::resumeEffect(AudioHandle handle) { calls.push_back("resumeEffect " + std::to_string(handle)); }

void RecordingAudio::stopAllEffects() {
    calls.push_back("stopAllEffects");
    liveEffects.clear();
}
void RecordingAudio::pauseAllEffects() { calls.push_back("pauseAllEffects"); }
void RecordingAudio::resumeAllEffects() { calls.push_back("resumeAllEffects"); }

void RecordingAudio::setEffectsVolume(float volume) {
    calls.push_back("setEffectsVolume " + num(volume));
    effectsVolume = volume;
}

} // namespace platform
