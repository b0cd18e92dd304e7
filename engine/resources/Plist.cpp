/*
 * Turns XML property lists into a tree of PlistValue nodes and decodes the small text formats
 * found inside them. parsePlist checks the XML, finds the root element and lets parseElement build
 * the tree by recursion; errors travel back up through one shared string. Readers then walk the
 * tree with get and convert leaves with the as... methods, which fall back to a default instead of
 * failing. The point, size and rectangle parsers share parseNumbers.
 */
#include "engine/resources/Plist.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace eng {

// The result points into this value's own map, so it must not outlive the value. A missing key and
// a value that is not a dictionary both give null.
const PlistValue* PlistValue::get(const std::string& key) const {
    if (type != Type::Dict) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

std::string PlistValue::asString(const std::string& def) const {
    switch (type) {
    case Type::String:
    case Type::Data: return str;
    case Type::Integer: return std::to_string(long(num));
    // std::to_string writes six decimals, so 0.5 becomes "0.500000".
    case Type::Real: return std::to_string(num);
    case Type::Bool: return boolean ? "true" : "false";
    default: return def;
    }
}

double PlistValue::asNumber(double def) const {
    switch (type) {
    case Type::Integer:
    case Type::Real: return num;
    case Type::Bool: return boolean ? 1 : 0;
    case Type::String: {
        char* end = nullptr;
        double v = std::strtod(str.c_str(), &end);
        // A numeric prefix is enough: "12px" gives 12, while "abc" converts nothing and gives def.
        return end && end != str.c_str() ? v : def;
    }
    default: return def;
    }
}

bool PlistValue::asBool(bool def) const {
    switch (type) {
    case Type::Bool: return boolean;
    case Type::Integer:
    case Type::Real: return num != 0;
    // Other strings count as false, not as def; the comparison is case-sensitive.
    case Type::String: return str == "true" || str == "1" || str == "YES";
    default: return def;
    }
}

namespace {

bool parseElement(const tinyxml2::XMLElement* e, PlistValue& out, std::string& err, int depth) {
    // Bounds the recursion, so deeply nested input ends in an error instead of exhausting the
    // stack.
    if (depth > 64) {
        err = "nesting too deep";
        return false;
    }
    const char* n = e->Name();
    const char* t = e->GetText();
    std::string text = t ? t : "";
    if (!std::strcmp(n, "dict")) {
        out.type = PlistValue::Type::Dict;
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            if (std::strcmp(c->Name(), "key") != 0) {
                err = std::string("expected <key> in <dict>, found <") + c->Name() + ">";
                return false;
            }
            std::string key = c->GetText() ? c->GetText() : "";
            const tinyxml2::XMLElement* v = c->NextSiblingElement();
            if (!v) {
                err = "key '" + key + "' has no value";
                return false;
            }
            PlistValue pv;
            if (!parseElement(v, pv, err, depth + 1)) return false;
            // A repeated key replaces the earlier value.
            out.dict[key] = std::move(pv);
            // Keys and values are siblings that come in pairs. Moving c to the value makes the
            // loop's own step land on the next key.
            c = v;
        }
    } else if (!std::strcmp(n, "array")) {
        out.type = PlistValue::Type::Array;
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            PlistValue pv;
            if (!parseElement(c, pv, err, depth + 1)) return false;
            out.array.push_back(std::move(pv));
        }
    } else if (!std::strcmp(n, "string")) {
        out.type = PlistValue::Type::String;
        out.str = text;
    } else if (!std::strcmp(n, "data")) {
        out.type = PlistValue::Type::Data;
        out.str = text;
    } else if (!std::strcmp(n, "integer") || !std::strcmp(n, "real")) {
        out.type = n[0] == 'i' ? PlistValue::Type::Integer : PlistValue::Type::Real;
        char* end = nullptr;
        out.num = std::strtod(text.c_str(), &end);
        // The whole text must be a number, so "12px" is refused here although asNumber would take
        // it from a string. The empty test is needed because strtod stops at the terminator of an
        // empty text, which would pass the last check.
        if (text.empty() || !end || *end != '\0') {
            err = "bad number '" + text + "'";
            return false;
        }
    } else if (!std::strcmp(n, "true") || !std::strcmp(n, "false")) {
        out.type = PlistValue::Type::Bool;
        out.boolean = n[0] == 't';
    } else if (!std::strcmp(n, "date")) {
        out.type = PlistValue::Type::String;
        out.str = text;
    } else {
        err = std::string("unknown element <") + n + ">";
        return false;
    }
    return true;
}

} // namespace

bool parsePlist(const std::string& text, PlistValue& out, std::string& error) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        error = std::string("XML error: ") + (doc.ErrorStr() ? doc.ErrorStr() : "?");
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        error = "empty document";
        return false;
    }
    // The <plist> wrapper is optional; a bare <dict> or other value works as root too.
    if (!std::strcmp(root->Name(), "plist")) root = root->FirstChildElement();
    if (!root) {
        error = "empty <plist>";
        return false;
    }
    // Clears whatever a reused out held before. If parseElement fails later, out may keep the
    // entries read up to that point.
    out = PlistValue();
    return parseElement(root, out, error, 0);
}

// Collects n numbers and treats braces, commas and spaces alike as separators, without checking
// the nesting: "{{2,3},{40,50}}" gives 2, 3, 40, 50. Too few numbers fail, extra ones are ignored.
// The callers pass a local array, so their out stays unchanged on failure.
static bool parseNumbers(const std::string& s, float* v, int n) {
    int got = 0;
    const char* p = s.c_str();
    while (*p && got < n) {
        while (*p && (*p == '{' || *p == '}' || *p == ',' || *p == ' ')) ++p;
        if (!*p) break;
        char* end = nullptr;
        double d = std::strtod(p, &end);
        if (end == p) return false;
        v[got++] = float(d);
        p = end;
    }
    return got == n;
}

bool parsePointString(const std::string& s, Vec2& out) {
    float v[2];
    if (!parseNumbers(s, v, 2)) return false;
    out = {v[0], v[1]};
    return true;
}

bool parseSizeString(const std::string& s, Size& out) {
    float v[2];
    if (!parseNumbers(s, v, 2)) return false;
    out = {v[0], v[1]};
    return true;
}

bool parseRectString(const std::string& s, Rect& out) {
    float v[4];
    if (!parseNumbers(s, v, 4)) return false;
    out = Rect(v[0], v[1], v[2], v[3]);
    return true;
}

// Each character adds six bits, and a byte is written once eight are waiting. "TWFu" gives 77, 97,
// 110; "TQ==" gives 77, and its four left-over bits are dropped. Whitespace is skipped and
// decoding ends at the first '='. After an invalid character, out still holds the bytes decoded so
// far.
bool base64Decode(const std::string& in, std::vector<uint8_t>& out) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    out.clear();
    int acc = 0, bits = 0;
    for (char c : in) {
        if (c == '=' ) break;
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        int v = val(c);
        if (v < 0) return false;
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xff));
        }
    }
    return true;
}

} // namespace eng
