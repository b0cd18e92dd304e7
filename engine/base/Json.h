// The one way the engine and the game parse JSON. The parser is iterative, so a document nested
// arbitrarily deep cannot exhaust the stack; a document deeper or bigger than the limits is
// refused like a syntax error, with a text the caller puts in its log line. Within the limits the
// usual recursive walks over a parsed document (copying, writing it back) stay shallow.
#pragma once
#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace eng::json {

struct Limits {
    unsigned maxDepth = 128;          // objects and arrays inside one another
    size_t maxBytes = 16u << 20;      // length of the text
};

// Parses `size` bytes of UTF-8 into `doc`. False when the text is not one JSON value or breaks a
// limit; `error` (when given) then says why and where. On failure `doc` is null.
bool parse(rapidjson::Document& doc, const char* text, size_t size, std::string* error = nullptr,
           const Limits& limits = {});

inline bool parse(rapidjson::Document& doc, const std::string& text, std::string* error = nullptr,
                  const Limits& limits = {}) {
    return parse(doc, text.data(), text.size(), error, limits);
}

} // namespace eng::json
