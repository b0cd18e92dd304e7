// Asset scrambling: byte i of a file is XORed with key[i mod 6]. The game's file service undoes
// exactly this, so the algorithm must not change. The key is a build setting, never a constant here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vkc {

constexpr size_t kAssetKeyLength = 6;

// Throws std::invalid_argument unless the key has exactly kAssetKeyLength bytes.
void validateKey(const std::string& key);

// XOR in place; `offset` is the position of data[0] in the whole file (for chunked use).
// Scrambling and unscrambling are the same operation.
void scramble(uint8_t* data, size_t size, const std::string& key, size_t offset = 0);
void scramble(std::vector<uint8_t>& data, const std::string& key);

} // namespace vkc
