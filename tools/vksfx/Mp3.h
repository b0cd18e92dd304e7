// MP3 encoding of rendered PCM with libmp3lame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Synth.h"

namespace vksfx {

// Encodes constant-bitrate MP3 with a LAME "Info" tag in the first frame.
// The tag records the encoder delay and the end padding, so decoders that
// honour it (mpg123, which SDL2_mixer uses) return exactly the input samples
// and a loop restarts without a gap. Throws std::runtime_error on failure.
std::vector<unsigned char> encodeMp3(const Pcm& pcm, int bitrateKbps);

// Writes bytes to a file, via a temporary name so a failed run leaves no
// half-written output. Throws std::runtime_error on failure.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace vksfx
