// Fuzz entry points for the engine's parsers of outside input. Each takes arbitrary bytes and must
// neither crash nor hang; results are thrown away.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {
void plist(const uint8_t* data, size_t size);
void tmx(const uint8_t* data, size_t size);
void layout(const uint8_t* data, size_t size);
} // namespace fuzz
