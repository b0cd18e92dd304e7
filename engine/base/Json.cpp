#include "engine/base/Json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace eng::json {
namespace {

using rapidjson::SizeType;

// Passes every event on to the document and stops the parse when the nesting gets too deep.
struct DepthGuard {
    rapidjson::Document& doc;
    unsigned maxDepth;
    unsigned depth = 0;
    bool tooDeep = false;

    bool Null() { return doc.Null(); }
    bool Bool(bool b) { return doc.Bool(b); }
    bool Int(int i) { return doc.Int(i); }
    bool Uint(unsigned u) { return doc.Uint(u); }
    bool Int64(int64_t i) { return doc.Int64(i); }
    bool Uint64(uint64_t u) { return doc.Uint64(u); }
    bool Double(double d) { return doc.Double(d); }
    bool RawNumber(const char* s, SizeType n, bool copy) { return doc.RawNumber(s, n, copy); }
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
        rapidjson::MemoryStream ms(text ? text : "", text ? size : 0);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(ms);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, guard);
        return !result.IsError();
    };
    doc.SetNull();
    doc.Populate(generate);
    if (guard.tooDeep)
        return fail("the document nests deeper than " + std::to_string(limits.maxDepth) + " levels (offset " +
                    std::to_string(result.Offset()) + ")");
    if (result.IsError())
        return fail(std::string(rapidjson::GetParseError_En(result.Code())) + " (offset " +
                    std::to_string(result.Offset()) + ")");
    if (error) error->clear();
    return true;
}

} // namespace eng::json
