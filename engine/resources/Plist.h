// Reader for XML property lists (sprite-sheet frame lists and particle descriptions).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {

class PlistValue {
public:
    enum class Type { None, String, Integer, Real, Bool, Dict, Array, Data };
    Type type = Type::None;
    std::string str; // String and Data (base64 text as written)
    double num = 0;
    bool boolean = false;
    std::map<std::string, PlistValue> dict;
    std::vector<PlistValue> array;

    bool isDict() const { return type == Type::Dict; }
    const PlistValue* get(const std::string& key) const;
    std::string asString(const std::string& def = "") const;
    double asNumber(double def = 0) const;
    int asInt(int def = 0) const { return int(asNumber(def)); }
    bool asBool(bool def = false) const;
};

// Parses a plist document; false (with `error` set) on malformed input.
bool parsePlist(const std::string& text, PlistValue& out, std::string& error);

// "{x,y}" and "{{x,y},{w,h}}" strings of the sprite-sheet format.
bool parsePointString(const std::string& s, Vec2& out);
bool parseSizeString(const std::string& s, Size& out);
bool parseRectString(const std::string& s, Rect& out);

// Standard Base64 decoding (used for embedded particle textures).
bool base64Decode(const std::string& in, std::vector<uint8_t>& out);

} // namespace eng
