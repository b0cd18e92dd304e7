/*
 * Parses a JSON file and copies values from its records into typed fields. parseFile fills the
 * document; a Reader then wraps one object of it, and the get overloads use member to find the key
 * and wrongType to report a mismatch. A mismatch does not fail the load.
 */
#include "data/JsonTable.h"

#include "engine/base/Files.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"

namespace datajson {

bool parseFile(const char* file, rapidjson::Document& doc, ParseLog style) {
    eng::Bytes bytes;
    eng::files().readBytes(file, bytes); // a missing file stays empty and fails to parse below
    std::string why;
    if (!eng::json::parse(doc, reinterpret_cast<const char*>(bytes.data()), bytes.size(), &why)) {
        if (style == ParseLog::WithFile) eng::log("GetParseError  %s\t %s", file, why.c_str());
        else eng::log("GetParseError%s", why.c_str());
        return false;
    }
    return true;
}

// The result points into the parsed document and is valid only while that lives. Null means an
// absent key, which the callers pass over without a log line.
const rapidjson::Value* Reader::member(const char* key) const {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

void Reader::wrongType(const char* key, const char* expected) const {
    eng::log("%s: \"%s\" is not %s; the default is kept", file, key, expected);
}

void Reader::get(const char* key, int& out) const {
    const rapidjson::Value* v = member(key);
    if (!v) return;
    // IsInt accepts only integers that fit 32 bits, so 2147483648 or 3.0 is logged and the default
    // stays.
    if (v->IsInt()) out = v->GetInt();
    else wrongType(key, "an integer");
}

void Reader::get(const char* key, float& out) const {
    const rapidjson::Value* v = member(key);
    if (!v) return;
    if (v->IsNumber()) out = static_cast<float>(v->GetDouble());
    else wrongType(key, "a number");
}

void Reader::get(const char* key, double& out) const {
    const rapidjson::Value* v = member(key);
    if (!v) return;
    if (v->IsNumber()) out = v->GetDouble();
    else wrongType(key, "a number");
}

void Reader::get(const char* key, std::string& out) const {
    const rapidjson::Value* v = member(key);
    if (!v) return;
    if (v->IsString()) out.assign(v->GetString(), v->GetStringLength());
    else wrongType(key, "a string");
}

void Reader::get(const char* key, std::vector<int>& out, bool dropNegative) const {
    const rapidjson::Value* v = member(key);
    if (!v) return;
    if (!v->IsArray()) {
        wrongType(key, "an array");
        return;
    }
    // Cleared only once the value is known to be an array, so an empty array replaces the default
    // with nothing. The array [3, -1, "x", 5] gives 3, 5 with dropNegative and 3, -1, 5 without
    // it, with one log line either way.
    out.clear();
    for (const auto& e : v->GetArray()) {
        if (!e.IsInt()) {
            wrongType(key, "an array of integers");
            continue;
        }
        int n = e.GetInt();
        if (dropNegative && n < 0) continue;
        out.push_back(n);
    }
}

} // namespace datajson
