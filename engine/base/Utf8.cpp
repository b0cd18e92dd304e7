/*
 * Walks the text once: the lead byte sets the sequence length, its payload bits and the smallest
 * code that length may carry.
 */
#include "engine/base/Utf8.h"

namespace eng::utf8 {

bool decode(std::string_view text, std::vector<Char>& out) {
    out.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        size_t len = 0;
        char32_t code = 0, min = 0;
        if (b < 0x80) len = 1, code = b;
        else if ((b & 0xE0) == 0xC0) len = 2, code = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0) len = 3, code = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0) len = 4, code = b & 0x07, min = 0x10000;
        else return false;
        // Must precede the continuation loop, which would otherwise read past the end.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        out.push_back({code, i, len});
        i += len;
    }
    return true;
}

} // namespace eng::utf8
