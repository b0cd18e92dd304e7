/*
 * Parses JSON text into a rapidjson document under limits on size and nesting. The reader sends
 * its events to DepthGuard, which checks the depth, converts numbers and forwards the rest to the
 * document. When the guard refuses an event it records why and returns false, which stops the
 * reader; parse() then turns that flag into a message. On every failure the document is left null.
 */
#include "engine/base/Json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace eng::json {
namespace {

using rapidjson::SizeType;

// Passes every event on to the document and stops the parse when the nesting gets too deep.
struct DepthGuard {
    rapidjson::Document& doc;
    unsigned maxDepth;
    unsigned depth = 0;
    bool tooDeep = false;
    bool badNumber = false; // too big for a double

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    // Numbers arrive as text and are converted here, exactly: rapidjson's own fast conversion
    // can miss the nearest double, and its precise one reads out of bounds on long mantissas.
    // A number read and written back then keeps its value, save after save.
    bool RawNumber(const char* s, SizeType n, bool) {
        const char* end = s + n;
        const bool integral = std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
        // Whole numbers keep all their digits as 64-bit integers, signed only when there is a
        // minus. One that does not fit falls through to the double conversion:
        // 18446744073709551616 is one past the uint64 range and is stored as a double.
        if (integral) {
            if (*s == '-') {
                int64_t i = 0;
                if (auto r = std::from_chars(s, end, i); r.ec == std::errc() && r.ptr == end) return doc.Int64(i);
            } else {
                uint64_t u = 0;
                if (auto r = std::from_chars(s, end, u); r.ec == std::errc() && r.ptr == end) return doc.Uint64(u);
            }
        }
        double d = 0;
        auto r = std::from_chars(s, end, d);
        const std::string_view text(s, n);
        // from_chars reports too large and too small with the same code, so the exponent's sign is
        // used to choose: 1e-400 becomes 0, while 1e400 sets badNumber and stops the parse.
        const bool tiny = text.find("e-") != text.npos || text.find("E-") != text.npos;
        if (r.ec == std::errc::result_out_of_range && tiny)
            return doc.Double(*s == '-' ? -0.0 : 0.0); // below the smallest double: zero, as other readers do
        if (r.ec != std::errc() || r.ptr != end) {
            badNumber = true;
            return false;
        }
        return doc.Double(d);
    }
    bool String(const char* s, SizeType n, bool copy) { return doc.String(s, n, copy); }
    bool Key(const char* s, SizeType n, bool copy) { return doc.Key(s, n, copy); }
    bool StartObject() { return enter() && doc.StartObject(); }
    bool EndObject(SizeType members) {
        --depth;
        return doc.EndObject(members);
    }
    bool StartArray() { return enter() && doc.StartArray(); }
    bool EndArray(SizeType elements) {
        --depth;
        return doc.EndArray(elements);
    }

    bool enter() {
        // Objects and arrays share one count, lowered again by their End events. With maxDepth 2,
        // "[[1]]" passes and the third bracket of "[[[" is refused.
        if (++depth <= maxDepth) return true;
        tooDeep = true;
        return false;
    }
};

} // namespace

bool parse(rapidjson::Document& doc, const char* text, size_t size, std::string* error, const Limits& limits) {
    auto fail = [&](std::string why) {
        doc.SetNull();
        if (error) *error = std::move(why);
        return false;
    };
    if (size > limits.maxBytes)
        return fail("the document is too big (" + std::to_string(size) + " bytes, at most " +
                    std::to_string(limits.maxBytes) + ")");

    rapidjson::ParseResult result;
    DepthGuard guard{doc, limits.maxDepth};
    auto generate = [&](rapidjson::Document&) {
        // The stream is bounded by size, so the text needs no terminating zero; null text is read
        // as an empty document, which is a parse error. The encoded stream around it skips a UTF-8
        // byte order mark.
        rapidjson::MemoryStream ms(text ? text : "", text ? size : 0);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(ms);
        rapidjson::Reader reader;
        // The iterative parser keeps its state on a heap stack, so deep nesting does not consume
        // the call stack.
        result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(in, guard);
        // Populate takes the finished root value from the document's stack only when this returns
        // true, so a partial parse must return false.
        return !result.IsError();
    };
    doc.SetNull();
    doc.Populate(generate);
    // The guard's flags are tested before the general error, because a refused event reaches the
    // result only as a generic termination code.
    if (guard.tooDeep)
        return fail("the document nests deeper than " + std::to_string(limits.maxDepth) + " levels (offset " +
                    std::to_string(result.Offset()) + ")");
    if (guard.badNumber)
        return fail("a number is too big for a double (offset " + std::to_string(result.Offset()) + ")");
    if (result.IsError())
        return fail(std::string(rapidjson::GetParseError_En(result.Code())) + " (offset " +
                    std::to_string(result.Offset()) + ")");
    if (error) error->clear();
    return true;
}

} // namespace eng::json
