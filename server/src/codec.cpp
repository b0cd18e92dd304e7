/*
 * Turns a Base64 query into text, cuts the text into key=value fields and checks single values,
 * and also encodes Base64 and JSON strings. The text from decodeQueryBase64 has the shape
 * splitQuery takes, and a field's value can then go to parseDecimal or isPrintableUtf8. Input that
 * breaks a rule comes back as nullopt or false, with no partial result. The functions share only
 * constant tables, so they can be called in any order and from several threads.
 */
#include "codec.h"

#include <array>
#include <charconv>

namespace vk::server {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet at compile time, with -1 for each byte outside it. '=' is such a byte too, so
// decodeQueryBase64 must deal with padding before it looks a character up.
constexpr std::array<int8_t, 256> makeReverse() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kReverse = makeReverse();

// Undoes the three percent-escapes a proxy may apply; nullopt for any other escape.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape cut off by the end of the text, such as "%2", is refused before text[i + 2] is
        // read.
        if (i + 2 >= text.size()) return std::nullopt;
        char hi = text[i + 1];
        char lo = static_cast<char>(text[i + 2] & ~0x20);  // upper-case the hex letter
        if (hi == '2' && lo == 'B') out.push_back('+');
        else if (hi == '2' && lo == 'F') out.push_back('/');
        else if (hi == '3' && lo == 'D') out.push_back('=');
        else return std::nullopt;
        // Skips the two hex digits; the loop's own ++i skips the '%'.
        i += 2;
    }
    return out;
}

}  // namespace

// Percent-escapes are undone first, so the length rule applies to the real Base64 characters. Each
// group of four then gives 24 bits, or three bytes, less one byte for each '=' in the last group.
// Empty input is refused, which also makes the look at the last two characters valid.
std::optional<std::string> decodeQueryBase64(std::string_view raw) {
    auto text = unescape(raw);
    if (!text || text->empty() || text->size() % 4 != 0) return std::nullopt;
    const std::string& s = *text;
    size_t pad = 0;
    if (s[s.size() - 1] == '=') pad = (s[s.size() - 2] == '=') ? 2 : 1;
    std::string out;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
        const bool last = i + 4 == s.size();
        uint32_t v[4];
        for (size_t k = 0; k < 4; ++k) {
            const char c = s[i + k];
            if (c == '=') {
                // Padding may stand only in the last pad places of the last group. "A=B=" has pad
                // 1, so the '=' at k = 1 is refused because 1 < 3; "====" has pad 2 and fails at k
                // = 0.
                if (!last || k < 4 - pad) return std::nullopt;
                v[k] = 0;
                continue;
            }
            const int8_t d = kReverse[static_cast<unsigned char>(c)];
            if (d < 0) return std::nullopt;
            v[k] = static_cast<uint32_t>(d);
        }
        const uint32_t triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        const size_t bytes = last ? 3 - pad : 3;
        // Non-zero bits under the padding mean the text is not the canonical encoding.
        if (last && pad == 1 && (triple & 0xFF) != 0) return std::nullopt;
        // With two '=' only the top byte is data. "QQ==" gives 0x410000 and decodes to "A"; "QR=="
        // gives 0x411000 and is refused, so one byte string has just one accepted spelling.
        if (last && pad == 2 && (triple & 0xFFFF) != 0) return std::nullopt;
        out.push_back(static_cast<char>(triple >> 16));
        if (bytes > 1) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
        if (bytes > 2) out.push_back(static_cast<char>(triple & 0xFF));
    }
    return out;
}

// Works on whole groups of three bytes, then pads what is left. "id=0" has one full group, "aWQ9",
// and one spare byte 0x30, which becomes "MA==", so the result is "aWQ9MA==". Empty input gives an
// empty string.
std::string encodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t t = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[t >> 18]);
        out.push_back(kAlphabet[(t >> 12) & 63]);
        out.push_back(kAlphabet[(t >> 6) & 63]);
        out.push_back(kAlphabet[t & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero, which leaves the unused bits clear as decodeQueryBase64
        // demands.
        uint32_t t = static_cast<uint8_t>(bytes[i]) << 16;
        if (rest == 2) t |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[t >> 18]);
        out.push_back(kAlphabet[(t >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(t >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// The fields are views, so the text must outlive them; a temporary string would leave them
// dangling. A value may be empty or contain '=', since only the first '=' splits a field.
std::optional<std::vector<QueryField>> splitQuery(std::string_view text) {
    std::vector<QueryField> fields;
    size_t pos = 0;
    // The test is <= so that a trailing '&' still yields one empty part, which is refused, as is
    // empty text. After the last field amp is text.size(), so pos moves past the end and the loop
    // stops.
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view part = text.substr(pos, amp - pos);
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        QueryField f{part.substr(0, eq), part.substr(eq + 1)};
        // A linear search through the earlier fields, so the cost grows with the square of the
        // field count.
        for (const auto& other : fields)
            if (other.key == f.key) return std::nullopt;
        fields.push_back(f);
        pos = amp + 1;
    }
    return fields;
}

std::optional<int64_t> parseDecimal(std::string_view text, int64_t min, int64_t max) {
    // The largest int64_t has 19 digits. A 19-digit number above it passes this test but makes
    // from_chars report an error below.
    if (text.empty() || text.size() > 19) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (v < min || v > max) return std::nullopt;
    return v;
}

// Rebuilds each code point from its bytes and checks it before moving on. Empty text passes.
bool isPrintableUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs each length, indexed by len. The bytes C0 80 decode to 0,
        // below the 0x80 needed for two bytes, so this overlong form is refused.
        static constexpr uint32_t kMinForLen[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
        i += len;
    }
    return true;
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

}  // namespace vk::server
