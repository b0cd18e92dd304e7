// Renders a parsed recipe to 44.1 kHz PCM.
#pragma once

#include <cstdint>
#include <vector>

#include "Recipe.h"

namespace vksfx {

constexpr int kSampleRate = 44100;

struct Pcm {
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
};

// Renders, normalises to the recipe's peak and converts to 16 bit.
// A looping recipe yields exactly round(length * 44100) frames whose end runs
// on into their start.
Pcm render(const Recipe& recipe);

// Peak of the PCM in dBFS (full scale = 32767); -inf for silence.
double peakDbfs(const Pcm& pcm);

}  // namespace vksfx
