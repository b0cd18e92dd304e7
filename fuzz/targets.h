// Fuzz entry points for the parsers of outside input: the engine's, and the save file's. Each
// takes arbitrary bytes and must neither crash nor hang; results are thrown away, except that the
// save file written from a parsed save must read back to the same file.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {
void plist(const uint8_t* data, size_t size);
void tmx(const uint8_t* data, size_t size);
void layout(const uint8_t* data, size_t size);
// The bytes as the save file's plain text (its scrambling is a fixed XOR that adds nothing).
void save(const uint8_t* data, size_t size);
} // namespace fuzz
