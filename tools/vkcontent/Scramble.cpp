/*
 * XORs bytes in place with a repeating six-byte key; the vector form passes its whole buffer on
 * with offset 0.
 */
#include "Scramble.h"

#include <stdexcept>

namespace vkc {

void validateKey(const std::string& key) {
    if (key.size() != kAssetKeyLength)
        throw std::invalid_argument("asset key must be exactly 6 bytes, got " +
                                    std::to_string(key.size()));
}

void scramble(uint8_t* data, size_t size, const std::string& key, size_t offset) {
    validateKey(key);
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    // An offset of 8 starts at key byte 2, so separately processed chunks join up.
    size_t ki = offset % kAssetKeyLength;
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= k[ki];
        if (++ki == kAssetKeyLength) ki = 0;
    }
}

void scramble(std::vector<uint8_t>& data, const std::string& key) {
    scramble(data.data(), data.size(), key, 0);
}

} // namespace vkc
