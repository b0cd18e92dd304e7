// Wire-level decoding: the Base64 query after "?" and the key=value pairs inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::server {

// Standard Base64 (RFC 4648, "+" "/" and "=" padding), strictly: length a multiple of 4,
// padding only at the end, unused bits zero. "%2B", "%2F" and "%3D" (any case) are
// accepted in place of "+", "/" and "=" because proxies sometimes re-encode them; any
// other "%" is refused. Returns nullopt on malformed input.
std::optional<std::string> decodeQueryBase64(std::string_view text);

std::string encodeBase64(std::string_view bytes);

struct QueryField {
    std::string_view key;
    std::string_view value;
};

// Splits "k1=v1&k2=v2" into fields. Refuses empty keys, fields without "=", and
// repeated keys. The views point into `text`.
std::optional<std::vector<QueryField>> splitQuery(std::string_view text);

// Plain decimal without sign, leading "+", blanks or leading zeros beyond "0";
// nullopt when outside [min, max].
std::optional<int64_t> parseDecimal(std::string_view text, int64_t min, int64_t max);

// Well-formed UTF-8 without C0/C1 control characters and without DEL.
bool isPrintableUtf8(std::string_view text);

// JSON string literal, quotes included; the input must be valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace vk::server
