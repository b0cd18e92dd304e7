// Decompression of DEFLATE streams in their zlib and gzip wrappers, as tile-map layer data and
// embedded particle textures use them. Self-contained so the engine carries no extra library;
// every length is checked, so a damaged stream is an error, never an overrun.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// Output larger than this is refused (a damaged or hostile stream could otherwise expand forever).
constexpr size_t kInflateDefaultLimit = 64u * 1024u * 1024u;

// Raw DEFLATE (RFC 1951). Appends to out; false with `error` set on a malformed stream.
bool inflateRaw(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error,
                size_t limit = kInflateDefaultLimit, size_t* consumed = nullptr);
// zlib wrapper (RFC 1950), Adler-32 checked.
bool zlibDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error,
                    size_t limit = kInflateDefaultLimit);
// gzip wrapper (RFC 1952), CRC-32 and length checked.
bool gzipDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error,
                    size_t limit = kInflateDefaultLimit);

bool isGzip(const uint8_t* data, size_t size);
bool isZlib(const uint8_t* data, size_t size);

} // namespace eng
