/*
 * Serialises 16-bit PCM as a 44-byte header followed by the interleaved samples, pushing each
 * number out low byte first so the result does not depend on the host's byte order.
 */
#include "Wav.h"

#include <cstdint>

namespace vksfx {

std::vector<unsigned char> encodeWav(const Pcm& pcm) {
    std::vector<unsigned char> out;
    out.reserve(44 + pcm.samples.size() * 2);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto tag = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(s[i]));
    };
    const uint32_t data = static_cast<uint32_t>(pcm.samples.size() * 2);
    const uint16_t ch = static_cast<uint16_t>(pcm.channels);
    tag("RIFF");
    // This size leaves out the RIFF tag and the size field itself: 44 - 8 = 36.
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(ch);
    u32(kSampleRate);
    // Bytes per second: 88200 for mono, 176400 for stereo.
    u32(kSampleRate * 2u * ch);
    u16(static_cast<uint16_t>(2 * ch));
    u16(16);
    tag("data");
    u32(data);
    for (int16_t s : pcm.samples) u16(static_cast<uint16_t>(s));
    return out;
}

}  // namespace vksfx
