// Reading helpers shared by the table classes: one file is one JSON document whose root is an
// array of objects. Keys a record lacks (or holds with the wrong type) keep the record's default.
#pragma once
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace datajson {

enum class ParseLog {
    WithFile, // "GetParseError  <file>\t <error>"
    ErrorOnly // "GetParseError<error>"
};

// Reads `file` through the file service (unscrambled) and parses it. A parse error (a missing
// file reads as empty text) is logged and yields false.
bool parseFile(const char* file, rapidjson::Document& doc, ParseLog style = ParseLog::WithFile);

// Calls `fill(element)` for every object element of the root array, in order. A root that is
// not an array yields nothing and counts as success.
template <class F>
bool forEachRecord(const char* file, F fill, ParseLog style = ParseLog::WithFile);

// Per-key readers: each leaves `out` alone when the key is absent or of another type (the
// latter with a log line naming the file and key).
struct Reader {
    const rapidjson::Value& obj;
    const char* file;

    void get(const char* key, int& out) const;
    void get(const char* key, float& out) const;  // JSON number narrowed to single precision
    void get(const char* key, double& out) const; // JSON number in double precision
    void get(const char* key, std::string& out) const;
    // Array of integers; non-integer elements are skipped (with a log line). With
    // `dropNegative`, negative values are dropped too (padding).
    void get(const char* key, std::vector<int>& out, bool dropNegative = false) const;

private:
    const rapidjson::Value* member(const char* key) const;
    void wrongType(const char* key, const char* expected) const;
};

template <class F>
bool forEachRecord(const char* file, F fill, ParseLog style) {
    rapidjson::Document doc;
    if (!parseFile(file, doc, style)) return false;
    if (!doc.IsArray()) return true;
    for (const auto& element : doc.GetArray()) {
        if (!element.IsObject()) continue;
        fill(Reader{element, file});
    }
    return true;
}

} // namespace datajson
