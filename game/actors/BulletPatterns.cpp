/*
 * Parses bullet-pattern XML, refuses documents that break the grammar or whose numbers could leave
 * their bounds, and turns the rest into library parsers cached by path. A cache miss in load()
 * passes the file's text to createFromText(), where parseAndCheck() builds a TinyXML tree and runs
 * DocumentChecker over it. The checker first collects definitions and references, then evaluates
 * formulas as intervals with FormulaReader, so a bound holds for whatever value $rand or $rank
 * takes. The accepted root sits in pending_ while build() calls back into parse() to convert it,
 * so the TinyXML document has to outlive that call.
 */
#include "actors/BulletPatterns.h"

#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <bulletml/tinyxml/tinyxml.h>
#pragma GCC diagnostic pop

#include "engine/base/Files.h"
#include "engine/base/Log.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The runner folds directions into [0, 360] by adding or subtracting 360 in a loop, so a value
// must stay small enough for that loop to end quickly (and be finite at all).
constexpr double kMaxDirection = 1e6;
// A <repeat> with no <wait> inside runs all its rounds in one frame.
constexpr double kMaxTimes = 1e5;

// ---- formulas -------------------------------------------------------------------------------

struct Interval {
    // Both ends belong to the range, and a constant has lo equal to hi. The default [0, 0] also
    // serves as a filler result once a formula has failed.
    double lo = 0, hi = 0;
    bool finite() const { return std::isfinite(lo) && std::isfinite(hi); }
    // Stands for "could be anything"; values() refuses an element whose range ends up like this.
    static Interval all() { return {-kInf, kInf}; }
};

// Smallest interval covering both: [1, 1] and [3, 5] give [1, 5], including the gap between them.
Interval hull(const Interval& a, const Interval& b) { return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; }

// The extremes of a product lie at the ends of its factors, but signs decide which ones, so all
// four are tried: [-1, 2] * [3, 4] yields -3, -4, 6 and 8, hence [-4, 8]. Unbounded input returns
// early because 0 times infinity would be NaN and spoil min and max.
Interval mul(const Interval& a, const Interval& b) {
    if (!a.finite() || !b.finite()) return Interval::all();
    double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return {std::min({p[0], p[1], p[2], p[3]}), std::max({p[0], p[1], p[2], p[3]})};
}

// Multiplies by the reciprocal, whose ends swap places: dividing by [2, 4] is multiplying by
// [0.25, 0.5]. The swap is valid only when the divisor keeps one sign, which the zero test ensures
// first.
Interval div(const Interval& a, const Interval& b) {
    if (b.lo <= 0 && b.hi >= 0) return Interval::all(); // may divide by zero
    return mul(a, {1.0 / b.hi, 1.0 / b.lo});
}

// The variables a formula can see: $rand and $rank in [0, 1], $1..$9 as given.
struct FormulaScope {
    // Indexed by the parameter's own number, so $1 is params[1] and slot 0 goes unused.
    Interval params[10];
    FormulaScope() {
        for (auto& p : params) p = {1, 1}; // the library's value for a parameter nobody passed
    }
};

// Recursive-descent reading of the library's formula grammar: numbers (digits and one '.'),
// $rand, $rank, $1..$9, + - * /, parentheses and unary minus. Spaces, tabs and newlines between
// tokens are allowed.
class FormulaReader {
public:
    // A reader is good for one read(), since the position and the error are not reset. The scope
    // is kept by pointer and must outlive the reader; null makes each $1..$9 equal to 1.
    FormulaReader(std::string s, const FormulaScope* scope) : s_(std::move(s)), scope_(scope) {}

    // Succeeds only if the whole string is consumed, so "1 2" fails at the '2'. A recorded error
    // is reported before leftover text, because the leftovers are usually just its consequence.
    // The range is not judged here: "1/0" reads successfully as an unbounded interval.
    bool read(Interval& out, std::string* why) {
        skip();
        if (pos_ == s_.size()) return fail("empty formula", why);
        out = expr();
        skip();
        if (!error_.empty()) return fail(error_, why);
        if (pos_ != s_.size()) return fail("unexpected '" + s_.substr(pos_, 1) + "'", why);
        return true;
    }

private:
    bool fail(const std::string& what, std::string* why) {
        if (why) *why = "bad formula \"" + s_ + "\": " + what;
        return false;
    }
    void skip() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Consumes c if it is the next token. Leading blanks are skipped even when it does not match,
    // which is harmless because blanks carry no meaning between tokens.
    bool eat(char c) {
        skip();
        if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
        return false;
    }
    // Keeps the first error only. For "(" the inner factor reports an early end, and the missing
    // ')' noticed while unwinding does not replace it.
    void error(const std::string& e) { if (error_.empty()) error_ = e; }

    // Lowest precedence level, left to right. Subtraction pairs opposite ends, so [0, 1] - [0, 1]
    // is [-1, 1]. Each occurrence of a variable counts as independent: "$1-$1" with $1 in [0, 1]
    // also gives [-1, 1], a range wider than the real one, which errs towards refusing.
    Interval expr() {
        Interval v = term();
        for (;;) {
            if (eat('+')) { Interval r = term(); v = {v.lo + r.lo, v.hi + r.hi}; }
            else if (eat('-')) { Interval r = term(); v = {v.lo - r.hi, v.hi - r.lo}; }
            else return v;
            // Adding infinities of opposite sign gives NaN, and NaN would slip through later
            // comparisons, so the range is widened to everything instead.
            if (std::isnan(v.lo) || std::isnan(v.hi)) v = Interval::all();
        }
    }
    // Each round consumes an operator before reading on, so the loop ends even after an error,
    // when factor() stops advancing.
    Interval term() {
        Interval v = factor();
        for (;;) {
            if (eat('*')) v = mul(v, factor());
            else if (eat('/')) v = div(v, factor());
            else return v;
        }
    }
    // Reads one operand. After an error it returns at once without consuming anything, which lets
    // the callers unwind.
    Interval factor() {
        if (!error_.empty()) return {};
        skip();
        if (pos_ >= s_.size()) { error("formula ends too early"); return {}; }
        char c = s_[pos_];
        // Unary minus takes just the next factor, so "-2*3" is (-2)*3, and it may be repeated, as
        // in "--2". Negation swaps the ends: [1, 3] becomes [-3, -1].
        if (c == '-') { ++pos_; Interval v = factor(); return {-v.hi, -v.lo}; }
        if (c == '(') {
            ++pos_;
            Interval v = expr();
            if (!eat(')')) error("missing ')'");
            return v;
        }
        if (c == '$') {
            if (s_.compare(pos_, 5, "$rand") == 0) { pos_ += 5; return {0, 1}; }
            if (s_.compare(pos_, 5, "$rank") == 0) { pos_ += 5; return {0, 1}; }
            // A second digit is refused rather than split off: "$12" is an unknown variable, not
            // $1 followed by 2.
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] >= '1' && s_[pos_ + 1] <= '9' &&
                !(pos_ + 2 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 2])))) {
                int k = s_[pos_ + 1] - '0';
                pos_ += 2;
                return scope_ ? scope_->params[k] : Interval{1, 1};
            }
            error("unknown variable");
            return {};
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            size_t start = pos_;
            int dots = 0, digits = 0;
            // Collects digits and dots first and judges them afterwards, so ".5" and "5." pass
            // while "." and "1.2.3" are bad numbers. Exponents are not part of the grammar: "1e5"
            // stops after the 1 and read() then rejects the 'e'.
            while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) {
                (s_[pos_] == '.' ? dots : digits)++;
                ++pos_;
            }
            if (dots > 1 || digits == 0) { error("bad number"); return {}; }
            double v = std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
            return {v, v};
        }
        error(std::string("unexpected '") + c + "'");
        return {};
    }

    const std::string s_;
    // Not owned; may be null.
    const FormulaScope* scope_;
    size_t pos_ = 0;
    std::string error_;
};

// ---- documents ------------------------------------------------------------------------------

enum class Kind { Container, Value, Empty };

// What shape() permits for one element name. How many times a child may occur is not held here but
// tested at the end of shape().
struct ElementRule {
    Kind kind;
    std::set<std::string> children; // allowed child elements
    std::set<std::string> types;     // allowed values of the "type" attribute (empty: none)
    bool label = false;              // may carry a label
};

// The grammar as a table, built on first use. A name listed as a child needs a row of its own too,
// or shape() will reject it as an unknown element.
const std::map<std::string, ElementRule>& rules() {
    static const std::map<std::string, ElementRule> r = {
        {"bulletml", {Kind::Container, {"bullet", "action", "fire"}, {"none", "vertical", "horizontal"}, false}},
        {"bullet", {Kind::Container, {"direction", "speed", "action", "actionRef"}, {}, true}},
        {"action", {Kind::Container,
                    {"changeDirection", "accel", "fire", "fireRef", "changeSpeed", "repeat", "wait", "vanish",
                     "action", "actionRef"},
                    {}, true}},
        {"fire", {Kind::Container, {"direction", "speed", "bullet", "bulletRef"}, {}, true}},
        {"changeDirection", {Kind::Container, {"direction", "term"}, {}, false}},
        {"changeSpeed", {Kind::Container, {"speed", "term"}, {}, false}},
        {"accel", {Kind::Container, {"horizontal", "vertical", "term"}, {}, false}},
        {"wait", {Kind::Value, {}, {}, false}},
        {"vanish", {Kind::Empty, {}, {}, false}},
        {"repeat", {Kind::Container, {"times", "action", "actionRef"}, {}, false}},
        {"direction", {Kind::Value, {}, {"aim", "absolute", "relative", "sequence"}, false}},
        {"speed", {Kind::Value, {}, {"absolute", "relative", "sequence"}, false}},
        {"horizontal", {Kind::Value, {}, {"absolute", "relative", "sequence"}, false}},
        {"vertical", {Kind::Value, {}, {"absolute", "relative", "sequence"}, false}},
        {"term", {Kind::Value, {}, {}, false}},
        {"times", {Kind::Value, {}, {}, false}},
        {"param", {Kind::Value, {}, {}, false}},
        {"bulletRef", {Kind::Container, {"param"}, {}, true}},
        {"actionRef", {Kind::Container, {"param"}, {}, true}},
        {"fireRef", {Kind::Container, {"param"}, {}, true}},
    };
    return r;
}

// Gives an empty string both for a missing attribute and for an empty one; hasAttr() tells the two
// apart.
std::string attr(TiXmlElement* e, const char* name) {
    const std::string* v = e->Attribute(name);
    return v ? *v : std::string();
}
bool hasAttr(TiXmlElement* e, const char* name) { return e->Attribute(name) != nullptr; }

std::string describe(TiXmlElement* e) {
    std::string d = e->Value();
    if (hasAttr(e, "label")) d += "[" + attr(e, "label") + "]";
    return d;
}

// Counts direct children only, not deeper descendants.
int countChildren(TiXmlElement* e, const char* name) {
    int n = 0;
    for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        if (c->Value() == name) ++n;
    return n;
}

// Returns the first text child, stepping over comments ahead of it, or an empty string if there is
// none.
std::string textOf(TiXmlElement* e) {
    for (TiXmlNode* c = e->FirstChild(); c; c = c->NextSibling())
        if (TiXmlText* t = c->ToText()) return t->Value();
    return {};
}

// Holds raw pointers into the TinyXML document, which must outlive it. Its maps and counters only
// grow, so use a fresh checker for each document.
class DocumentChecker {
public:
    bool check(TiXmlElement* root, std::string* why) {
        if (root->Value() != "bulletml") return fail(root->Value(), "the root element is not <bulletml>", why);
        // Pass 1: the shape of every element, and the labelled definitions.
        if (!shape(root, nullptr, root->Value(), why)) return false;
        // This and the reference test wait until shape() has walked the whole tree, since a
        // reference may stand before the definition it names.
        if (tops_ == 0) return fail("bulletml", "no top action (an <action> labelled \"top...\")", why);
        // Every reference names a definition of its kind.
        for (auto& [ref, path] : refs_) {
            // Dropping the last three letters turns "bulletRef" into "bullet", the key under which
            // shape() filed the definitions.
            std::string kind = std::string(ref->Value()).substr(0, std::string(ref->Value()).size() - 3);
            if (!defs_[kind].count(attr(ref, "label")))
                return fail(path, "<" + std::string(ref->Value()) + "> names \"" + attr(ref, "label") +
                                      "\", which is not defined", why);
        }
        // An action that reaches itself through actionRefs recurses without end inside one frame.
        for (auto& [label, e] : defs_["action"]) {
            std::set<std::string> seen;
            if (reaches(e, label, seen)) return fail("action[" + label + "]", "refers to itself through <actionRef>", why);
        }
        // Pass 2: formulas, with the parameter ranges the references can pass.
        return values(root, root->Value(), why);
    }

private:
    static bool fail(const std::string& where, const std::string& what, std::string* why) {
        if (why) *why = where + ": " + what;
        return false;
    }

    // Checks one element and then its children, filling defs_, refs_, sites_ and contextOf_ on the
    // way. The context is the innermost labelled definition around the element, or null outside
    // any; it decides later which $1..$9 a formula sees.
    bool shape(TiXmlElement* e, TiXmlElement* context, const std::string& path, std::string* why) {
        auto it = rules().find(e->Value());
        if (it == rules().end()) return fail(path, "unknown element <" + std::string(e->Value()) + ">", why);
        const ElementRule& rule = it->second;
        const std::string name = e->Value();
        for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            if (a->Name() == "type") {
                if (!rule.types.count(a->Value()))
                    return fail(path, "type \"" + a->Value() + "\" is not allowed here", why);
            } else if (a->Name() == "label") {
                // Covers "xmlns" as well as prefixed forms such as "xmlns:x", on the root only.
                if (!rule.label) return fail(path, "<" + name + "> cannot carry a label", why);
            } else if (!(name == "bulletml" && a->Name().compare(0, 5, "xmlns") == 0)) {
                return fail(path, "unknown attribute \"" + a->Name() + "\"", why);
            }
        }
        // Elements nested in a labelled definition see its parameters.
        TiXmlElement* ctx = context;
        // The length test separates definitions from references, which carry labels too: "bullet"
        // and "action" have six letters, while the shortest reference, "fireRef", has seven.
        if (rule.label && hasAttr(e, "label") && name.size() < 7) { // bullet, action, fire
            const std::string label = attr(e, "label");
            if (label.empty()) return fail(path, "empty label", why);
            // Labels are unique per kind, so a bullet and an action may share one.
            if (!defs_[name].emplace(label, e).second) return fail(path, "label \"" + label + "\" defined twice", why);
            if (name == "action" && label.compare(0, 3, "top") == 0) ++tops_;
            ctx = e;
        }
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "Ref") == 0) {
            if (attr(e, "label").empty()) return fail(path, "<" + name + "> without a label", why);
            refs_.emplace_back(e, path);
            // The surrounding context is stored along with the reference because its <param>
            // formulas are evaluated with the caller's parameters, not those of the definition it
            // names.
            sites_[name.substr(0, name.size() - 3) + ":" + attr(e, "label")].push_back({e, context});
        }
        contextOf_[e] = ctx;

        bool hasText = false;
        for (TiXmlNode* c = e->FirstChild(); c; c = c->NextSibling()) {
            if (c->ToComment()) continue;
            if (TiXmlText* t = c->ToText()) {
                if (rule.kind != Kind::Value) return fail(path, "text \"" + t->Value() + "\" inside <" + name + ">", why);
                hasText = true;
                continue;
            }
            TiXmlElement* ce = c->ToElement();
            if (!ce) return fail(path, "unexpected markup inside <" + name + ">", why);
            if (rule.kind != Kind::Container || !rule.children.count(ce->Value()))
                return fail(path, "<" + std::string(ce->Value()) + "> is not allowed inside <" + name + ">", why);
            if (!shape(ce, ctx, path + "/" + describe(ce), why)) return false;
        }
        if (rule.kind == Kind::Value && !hasText) return fail(path, "<" + name + "> without a value", why);

        auto one = [&](const char* child, bool required) -> bool {
            int n = countChildren(e, child);
            if (n > 1) return fail(path, "more than one <" + std::string(child) + ">", why);
            if (required && n == 0) return fail(path, "<" + name + "> without <" + child + ">", why);
            return true;
        };
        // Both names share one count, so having neither (0) fails just like having one of each
        // (2).
        auto oneOf = [&](const char* a, const char* b) -> bool {
            int n = countChildren(e, a) + countChildren(e, b);
            if (n != 1)
                return fail(path, "<" + name + "> needs exactly one <" + a + "> or <" + b + ">", why);
            return true;
        };
        if (name == "fire") return one("direction", false) && one("speed", false) && oneOf("bullet", "bulletRef");
        if (name == "bullet") return one("direction", false) && one("speed", false);
        if (name == "changeDirection") return one("direction", true) && one("term", true);
        if (name == "changeSpeed") return one("speed", true) && one("term", true);
        if (name == "accel") return one("horizontal", false) && one("vertical", false) && one("term", true);
        if (name == "repeat") return one("times", true) && oneOf("action", "actionRef");
        return true;
    }

    // Depth-first search for a reference back to target, through inline actions, repeats and the
    // actions that references name. Fires are not followed, so a bullet whose action fires that
    // same bullet is allowed. The seen set ends loops that miss the target: from a, the chain a,
    // b, c, b visits b once.
    bool reaches(TiXmlElement* e, const std::string& target, std::set<std::string>& seen) {
        for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            const std::string n = c->Value();
            if (n == "actionRef") {
                const std::string l = attr(c, "label");
                if (l == target) return true;
                if (seen.insert(l).second) {
                    auto it = defs_["action"].find(l);
                    if (it != defs_["action"].end() && reaches(it->second, target, seen)) return true;
                }
            } else if (n == "action" || n == "repeat") {
                if (reaches(c, target, seen)) return true;
            }
        }
        return false;
    }

    // The ranges of $1..$9 inside a labelled definition: the hull of what every reference passes
    // (a parameter a reference leaves out is 1).
    const FormulaScope& scopeOf(TiXmlElement* def, int depth) {
        static const FormulaScope none;
        // Outside a labelled definition nobody can pass parameters, so each one is 1.
        if (!def) return none;
        auto found = scopes_.find(def);
        if (found != scopes_.end()) return found->second;
        FormulaScope s;
        // Bullets that fire themselves make the chain of contexts circular, and this limit ends
        // the recursion. Starting from unbounded ranges, a parameter computed from itself, such as
        // "$1+1", stays unbounded and is refused where it is used, while a constant argument still
        // gives a finite range.
        if (depth > 16) {
            for (auto& p : s.params) p = Interval::all();
            return scopes_[def] = s;
        }
        const std::string key = std::string(def->Value()) + ":" + attr(def, "label");
        auto sites = sites_.find(key);
        if (sites != sites_.end()) {
            bool first[10];
            for (bool& f : first) f = true;
            for (auto& [ref, refContext] : sites->second) {
                // This reference stays valid while the recursion adds entries, because std::map
                // does not move its elements.
                const FormulaScope& outer = scopeOf(refContext, depth + 1);
                int k = 1;
                for (TiXmlElement* p = ref->FirstChildElement("param"); p && k <= 9; p = p->NextSiblingElement("param"), ++k) {
                    Interval v;
                    FormulaReader r(textOf(p), &outer);
                    // No message is given here; values() visits the <param> itself and reports its
                    // formula there.
                    if (!r.read(v, nullptr)) v = Interval::all();
                    // The first reference replaces the initial [1, 1], which otherwise would be
                    // merged into the range although nobody passed it.
                    s.params[k] = first[k] ? v : hull(s.params[k], v);
                    first[k] = false;
                }
                // Parameters left out count as 1. If one reference passes 3 and another passes
                // nothing, $1 covers [1, 3].
                for (; k <= 9; ++k) {
                    s.params[k] = first[k] ? Interval{1, 1} : hull(s.params[k], {1, 1});
                    first[k] = false;
                }
            }
        }
        return scopes_[def] = s;
    }

    // Walks the tree and evaluates each value element in the scope of its context. The table
    // lookup cannot miss, because shape() has already accepted each name.
    bool values(TiXmlElement* e, const std::string& path, std::string* why) {
        const std::string name = e->Value();
        if (rules().at(name).kind == Kind::Value) {
            Interval v;
            std::string err;
            FormulaReader r(textOf(e), &scopeOf(contextOf_[e], 0));
            if (!r.read(v, &err)) return fail(path, err, why);
            // A possible division by zero surfaces here too: "1/$rand" is unbounded and refused,
            // while "1/(1+$rand)" is [0.5, 1] and passes.
            if (!v.finite()) return fail(path, "<" + name + "> may evaluate to infinity", why);
            if (name == "direction" && (v.lo < -kMaxDirection || v.hi > kMaxDirection))
                return fail(path, "direction out of range", why);
            // Only the largest possible count matters: "100000*$rand" just fits, "100001" does
            // not.
            if (name == "times" && v.hi > kMaxTimes) return fail(path, "too many repeats", why);
            return true;
        }
        for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            if (!values(c, path + "/" + describe(c), why)) return false;
        return true;
    }

    int tops_ = 0;
    std::map<std::string, std::map<std::string, TiXmlElement*>> defs_; // kind -> label -> element
    std::vector<std::pair<TiXmlElement*, std::string>> refs_;
    std::map<std::string, std::vector<std::pair<TiXmlElement*, TiXmlElement*>>> sites_; // "kind:label" -> (ref, its context)
    // A labelled definition maps to itself; elements outside any definition map to null.
    std::map<TiXmlElement*, TiXmlElement*> contextOf_;
    // Memo of scopeOf(), which hands out references to these entries.
    std::map<TiXmlElement*, FormulaScope> scopes_;
};

// Parses the text (a UTF-8 byte-order mark is skipped) and checks it; the root element or null.
TiXmlElement* parseAndCheck(TiXmlDocument& doc, const std::string& text, std::string* why) {
    // The returned root belongs to doc and is valid only as long as doc is.
    const char* p = text.c_str();
    if (text.size() >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    // Trailing zeros (a terminator kept by a reader) are harmless; one inside would cut the text.
    size_t end = text.find_last_not_of('\0');
    // With no NUL, find() returns npos, which is larger than any index, so the test passes. "ab"
    // plus two zeros has its last real byte at 1 and its first zero at 2, which is accepted; a
    // zero between a and b comes before the last real byte and is refused.
    if (end != std::string::npos && text.find('\0') < end) {
        if (why) *why = "the document contains a NUL byte";
        return nullptr;
    }
    doc.Parse(p);
    if (doc.Error()) {
        if (why) *why = "XML error: " + doc.ErrorDesc();
        return nullptr;
    }
    TiXmlElement* root = doc.FirstChildElement();
    if (!root) {
        if (why) *why = "no element";
        return nullptr;
    }
    DocumentChecker checker;
    if (!checker.check(root, why)) return nullptr;
    return root;
}

// Owns the loaded parsers. A null entry records a path that could not be read or was refused.
std::map<std::string, std::unique_ptr<PatternParser>>& cache() {
    static std::map<std::string, std::unique_ptr<PatternParser>> c;
    return c;
}

} // namespace

// Tests syntax only, with each parameter taken as 1. The computed range is dropped, so "1/$rand"
// passes here although a pattern containing it would be refused.
bool validateFormula(const std::string& formula, std::string* why) {
    Interval v;
    FormulaReader r(formula, nullptr);
    return r.read(v, why);
}

bool validatePattern(const std::string& text, std::string* why) {
    TiXmlDocument doc;
    return parseAndCheck(doc, text, why) != nullptr;
}

// The name is handed over from file_, which lives as long as the parser, not from the caller's
// string.
PatternParser::PatternParser(const std::string& name) : BulletMLParserTinyXML(name.c_str()), file_(name) {
    setName(file_.c_str());
}

PatternParser::~PatternParser() = default;

// Called by the library's build(). Outside createFromText() pending_ is null and this does
// nothing.
void PatternParser::parse() {
    if (pending_) getTree(pending_);
}

// The caller owns the result; null means refused, with the reason logged.
PatternParser* PatternParser::createFromText(const std::string& name, const std::string& text) {
    TiXmlDocument doc;
    std::string why;
    TiXmlElement* root = parseAndCheck(doc, text, &why);
    if (!root) {
        eng::log("bullet pattern %s refused: %s", name.c_str(), why.c_str());
        return nullptr;
    }
    auto* parser = new PatternParser(name);
    parser->pending_ = root;
    try {
        parser->build();
    } catch (const std::exception& e) {
        eng::log("bullet pattern %s refused: %s", name.c_str(), e.what());
        // Cleared on both ways out, because the root dies with doc when this function returns.
        parser->pending_ = nullptr;
        delete parser;
        return nullptr;
    }
    parser->pending_ = nullptr;
    return parser;
}

// The cache keeps ownership, so callers must not delete the result, and clearCache() leaves
// earlier pointers dangling.
PatternParser* PatternParser::load(const std::string& path) {
    auto& c = cache();
    auto it = c.find(path);
    if (it != c.end()) return it->second.get();
    eng::Bytes bytes;
    PatternParser* parser = nullptr;
    if (!eng::files().readBytes(path, bytes)) {
        eng::log("bullet pattern %s: file not found", path.c_str());
    } else {
        parser = createFromText(path, std::string(bytes.begin(), bytes.end()));
    }
    // Failures are stored as well, so a missing or refused file is read and logged once, and later
    // calls return null straight away until the cache is cleared.
    c[path].reset(parser);
    return parser;
}

void PatternParser::clearCache() { cache().clear(); }
