// Sound recipe model and parser for vksfx.
// The text format is described in docs/sound-recipes.md.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vksfx {

// A recipe error carries the 1-based line it was found on (0 = whole file).
class RecipeError : public std::runtime_error {
public:
    RecipeError(int line, const std::string& message);
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    int line_;
    std::string message_;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise, Brown };
enum class FilterType { LowPass, HighPass, BandPass, LowPass1, HighPass1 };

struct Oscillator {
    Wave wave = Wave::Sine;
    double level = 1.0;
    double detuneCents = 0.0;
    int octave = 0;
    double width = 0.5;  // pulse width of Square
};

struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.8;
    double release = 0.1;
};

struct Filter {
    FilterType type = FilterType::LowPass;
    double freq = 1000.0;
    double q = 0.707;
    double toFreq = 0.0;     // > 0: cutoff glides exponentially to this ...
    double sweepTime = 0.0;  // ... over this many seconds from note-on
    double follow = 0.0;     // cutoff scales with (note / C4)^follow
};

struct Instrument {
    std::string name;
    int line = 0;
    std::vector<Oscillator> oscs;
    Envelope env;
    std::vector<Filter> filters;
    double fmRatio = 0.0;  // 0 = no FM
    double fmIndex = 0.0;
    double fmDecay = 0.0;  // 0 = constant index
    double sweepSemis = 0.0;
    double sweepTime = 0.0;
    bool sweepLinear = false;
    double vibratoRate = 0.0;
    double vibratoCents = 0.0;
    double vibratoDelay = 0.0;
    double tremoloRate = 0.0;
    double tremoloDepth = 0.0;
    bool formant = false;
    double drive = 0.0;
    double gain = 1.0;
    double pan = 0.0;
    double delayTime = 0.0;
    double delayFeedback = 0.0;
    double delayMix = 0.0;
    double send = 0.0;  // amount sent to the master reverb
    double key = 261.6255653005986;  // pitch of an "x" hit
};

// One note to render: everything resolved to seconds and hertz.
struct Event {
    int instrument = 0;  // index into Recipe::instruments
    double time = 0.0;
    double dur = 0.0;    // gate length; the release follows it
    double freq = 261.6255653005986;
    double glideTo = 0.0;  // > 0: pitch glides to this frequency over the gate
    double vel = 1.0;
    double pan = 0.0;
    bool hasPan = false;
    std::vector<char> vowels;  // formant path: 'a','e','i','o','u','n'
    int line = 0;
};

struct Recipe {
    int channels = 1;
    double peakDb = -3.0;
    int bitrate = 0;  // 0 = pick from the channel count
    uint32_t seed = 1;
    double tempo = 120.0;
    int meter = 4;
    double length = 0.0;  // seconds; 0 = until the sound has died away
    bool loop = false;
    double reverbSize = 0.0;  // 0 = no reverb
    double reverbDamp = 0.5;
    std::vector<Instrument> instruments;
    std::vector<Event> events;

    double beatSeconds() const { return 60.0 / tempo; }
    double barSeconds() const { return beatSeconds() * meter; }
};

// Parses a recipe text. Throws RecipeError with the offending line.
Recipe parseRecipe(const std::string& text);
// Reads and parses a recipe file. Throws RecipeError (line 0 for I/O errors).
Recipe loadRecipe(const std::string& path);

// Parses a note name ("C4", "F#3", "Bb2") or a frequency ("440hz") to hertz.
// Returns false when the text is neither.
bool parseNote(const std::string& text, double& hz);

}  // namespace vksfx
