/*
 * XORs data in place with a repeating key; the container overloads hand their whole content to the
 * pointer form at offset 0.
 */
#include "platform/Scramble.h"

#ifndef VK_ASSET_KEY
#error "VK_ASSET_KEY must be defined by the build"
#endif

namespace platform {

std::string_view assetKey() {
    static constexpr char kKey[] = VK_ASSET_KEY;
    static_assert(sizeof(kKey) - 1 == 6, "the asset key has 6 characters");
    // Leaves out the terminating zero, which would otherwise act as a seventh key byte.
    return {kKey, sizeof(kKey) - 1};
}

void scramble(uint8_t* data, size_t size, std::string_view key, size_t offset) {
    if (key.empty()) return;
    const size_t n = key.size();
    // With 6 key bytes, offset 8 starts at key[2].
    size_t k = offset % n;
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= static_cast<uint8_t>(key[k]);
        if (++k == n) k = 0;
    }
}

void scramble(eng::Bytes& data, std::string_view key) { scramble(data.data(), data.size(), key); }

void scramble(std::string& data, std::string_view key) {
    scramble(reinterpret_cast<uint8_t*>(data.data()), data.size(), key);
}

} // namespace platform
