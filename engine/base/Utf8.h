// Strict UTF-8 decoding: code points from bytes, refusing what is not well-formed UTF-8
// (stray continuation bytes, truncated sequences, overlong forms, surrogates, values above
// U+10FFFF), so callers never count or cut a text in the middle of a character.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace eng::utf8 {

// One character: its code point and its bytes in the text.
struct Char {
    char32_t code;
    size_t offset, length;
};

// The characters of `text`; false (and `out` holding those before the fault) when it is not
// well-formed.
bool decode(std::string_view text, std::vector<Char>& out);
inline bool valid(std::string_view text) {
    std::vector<Char> c;
    return decode(text, c);
}

} // namespace eng::utf8
