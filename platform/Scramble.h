// The asset scrambling: byte i XOR key[i mod key length]. Scrambling and unscrambling are the
// same operation. Every asset and the save file use the build's asset key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/Files.h"

namespace platform {

// The key the build was configured with (the VK_ASSET_KEY build setting).
std::string_view assetKey();

// XORs data in place; `offset` is the position of data[0] in the whole file, so a file can be
// processed in pieces. An empty key leaves the data unchanged.
void scramble(uint8_t* data, size_t size, std::string_view key, size_t offset = 0);
void scramble(eng::Bytes& data, std::string_view key);
void scramble(std::string& data, std::string_view key);

} // namespace platform
