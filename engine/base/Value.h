// A small tagged value for properties read from data files (tile maps, tile and object
// properties). Every value converts to int, float, double, bool and text, so a caller can read a
// property without caring whether the author typed it ("int", "float", "bool") or left it text.
#pragma once
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace eng {

class Value {
public:
    enum class Type { None, Int, Float, Double, Bool, String };

    Value() = default;
    Value(int v) : type_(Type::Int), i_(v) {}
    Value(float v) : type_(Type::Float), d_(v) {}
    Value(double v) : type_(Type::Double), d_(v) {}
    Value(bool v) : type_(Type::Bool), b_(v) {}
    Value(const char* v) : type_(Type::String), s_(v ? v : "") {}
    Value(std::string v) : type_(Type::String), s_(std::move(v)) {}

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::None; }

    // Text converts by its leading number ("12px" -> 12, "abc" -> 0); bools are 0 or 1.
    int asInt() const {
        switch (type_) {
        case Type::Int: return i_;
        case Type::Float:
        case Type::Double: return int(d_);
        case Type::Bool: return b_ ? 1 : 0;
        case Type::String: return int(std::strtod(s_.c_str(), nullptr));
        default: return 0;
        }
    }
    double asDouble() const {
        switch (type_) {
        case Type::Int: return i_;
        case Type::Float:
        case Type::Double: return d_;
        case Type::Bool: return b_ ? 1 : 0;
        case Type::String: return std::strtod(s_.c_str(), nullptr);
        default: return 0;
        }
    }
    float asFloat() const { return float(asDouble()); }
    // Text is true for "true", "yes" and any nonzero number; every other text is false.
    bool asBool() const {
        switch (type_) {
        case Type::Int: return i_ != 0;
        case Type::Float:
        case Type::Double: return d_ != 0;
        case Type::Bool: return b_;
        case Type::String:
            if (s_ == "true" || s_ == "TRUE" || s_ == "True" || s_ == "yes" || s_ == "YES") return true;
            return std::strtod(s_.c_str(), nullptr) != 0;
        default: return false;
        }
    }
    // Numbers print without trailing zeros (1.5 -> "1.5", 3.0 -> "3"); bools as "true"/"false".
    std::string asString() const {
        switch (type_) {
        case Type::Int: return std::to_string(i_);
        case Type::Float:
        case Type::Double: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.*g", type_ == Type::Float ? 7 : 15, d_);
            return buf;
        }
        case Type::Bool: return b_ ? "true" : "false";
        case Type::String: return s_;
        default: return "";
        }
    }

    bool operator==(const Value& o) const {
        if (type_ != o.type_) return false;
        switch (type_) {
        case Type::None: return true;
        case Type::Int: return i_ == o.i_;
        case Type::Float:
        case Type::Double: return d_ == o.d_;
        case Type::Bool: return b_ == o.b_;
        case Type::String: return s_ == o.s_;
        }
        return false;
    }
    bool operator!=(const Value& o) const { return !(*this == o); }

    static const Value Null;

private:
    Type type_ = Type::None;
    int i_ = 0;
    double d_ = 0;
    bool b_ = false;
    std::string s_;
};

inline const Value Value::Null{};

using ValueMap = std::map<std::string, Value>;
using ValueVector = std::vector<Value>;
using ValueMapVector = std::vector<ValueMap>;

// The value of a key, or Value::Null when the map has none.
inline const Value& valueOf(const ValueMap& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? Value::Null : it->second;
}

} // namespace eng
