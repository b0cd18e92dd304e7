// Minimal RIFF/WAVE writer, for listening to and measuring renders.
#pragma once

#include <vector>

#include "Synth.h"

namespace vksfx {

std::vector<unsigned char> encodeWav(const Pcm& pcm);

}  // namespace vksfx
