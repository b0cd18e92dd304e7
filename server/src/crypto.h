// HMAC keys and signatures that bind a player's requests to the key handed out at registration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::server {

// Lower-case hex of HMAC-SHA256(key, message).
std::string hmacSha256Hex(std::string_view key, std::string_view message);

// Lower-case hex of SHA-256(bytes).
std::string sha256Hex(std::string_view bytes);

// Per-player secret: hex HMAC-SHA256 of the decimal id under the master key.
std::string playerKey(std::string_view masterKey, int64_t id);

// Number of hex characters of the request signature (64 bits).
inline constexpr size_t kSignatureHexChars = 16;

// Signature of one request: the first kSignatureHexChars of
// hex HMAC-SHA256(playerKey, endpoint + "?" + query-before-"&sig=").
std::string requestSignature(std::string_view playerKey, std::string_view endpoint, std::string_view signedQuery);

// Constant-time comparison (length is not secret).
bool equalConstantTime(std::string_view a, std::string_view b);

// `bytes` random bytes from the OS generator, as lower-case hex; throws when it fails.
std::string randomHex(size_t bytes);

// `count` symbols from `alphabet` chosen uniformly by the OS generator.
std::string randomFromAlphabet(std::string_view alphabet, size_t count);

}  // namespace vk::server
