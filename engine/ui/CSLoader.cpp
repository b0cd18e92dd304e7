/*
 * Turns JSON layouts into node trees and timelines. Text is parsed into a Doc whose top level must
 * be an object; files go through a cache shared by all callers, text passed in directly does not.
 * A Builder walks the "root" object depth first: make creates the node, applyType sets what
 * belongs to its type, applyCommon sets what nodes have in common, then the children are built and
 * attached. Problems in the node tree are logged and passed over, so a tree still comes out,
 * whereas a bad value in a timeline rejects that timeline as a whole.
 */
#include "engine/ui/CSLoader.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdarg>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/Files.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Timeline.h"

#if __has_include("engine/particles/ParticleSystem.h")
#include "engine/particles/ParticleSystem.h"
// Set only when the particle header was found, so the loader also compiles without the particle
// module. make then answers a Particle with a warning and a plain Node.
#define VK_HAVE_PARTICLES 1
#endif

namespace eng {

using rapidjson::Value;
using namespace eng::ui;

namespace {

// Compared with the length of Builder::chain_, which counts the outermost file too: with 16 files
// in the chain a further ProjectNode is refused, so there are at most 15 levels below the first
// file.
constexpr int kMaxNesting = 16; // nested layout files

// A rapidjson Document cannot be copied, so a parsed file is passed around as shared_ptr<Doc>.
// Values read from it are references into its memory and are valid only while some shared_ptr
// holds the Doc.
struct Doc {
    rapidjson::Document json;
};

// Keyed by the file name exactly as given, so two spellings of one path are parsed and held
// separately. The function-local static is created on first use, which makes it ready even for a
// call during static initialisation elsewhere. The map has no lock, so use it from one thread at a
// time.
std::map<std::string, std::shared_ptr<Doc>>& cache() {
    static std::map<std::string, std::shared_ptr<Doc>> c;
    return c;
}

// Messages longer than 1023 characters are cut, as vsnprintf stops at the buffer size and still
// writes the closing zero. The caller keeps charge of ap and has to call va_end itself, as warn
// does.
std::string format(const char* fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

// Parses text into a document; on failure logs and returns null.
std::shared_ptr<Doc> parseText(const std::string& text, const std::string& name) {
    auto d = std::make_shared<Doc>();
    // Also true for a text of nothing but whitespace. It gets its own message here, before the
    // parser could report it as a syntax error.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        log("CSLoader: %s: the file is empty", name.c_str());
        return nullptr;
    }
    std::string why;
    if (!json::parse(d->json, text, &why)) {
        log("CSLoader: %s: not valid JSON (%s)", name.c_str(), why.c_str());
        return nullptr;
    }
    // FindMember and HasMember may be called only on a JSON object. Refusing other top levels here
    // lets the later code look up "root" and "timeline" without testing again.
    if (!d->json.IsObject()) {
        log("CSLoader: %s: the top level must be an object", name.c_str());
        return nullptr;
    }
    return d;
}

// Gives the cached document, or reads, parses and stores it. A file changed on disk is therefore
// noticed only after purgeCache.
std::shared_ptr<Doc> loadFile(const std::string& file) {
    auto it = cache().find(file);
    if (it != cache().end()) return it->second;
    Bytes bytes;
    if (!files().readBytes(file, bytes)) {
        log("CSLoader: cannot read layout file %s", file.c_str());
        return nullptr;
    }
    auto d = parseText(std::string(bytes.begin(), bytes.end()), file);
    // Only successes are stored, so a missing or broken file is read, and logged, again at the
    // next request.
    if (d) cache()[file] = d;
    return d;
}

// ---- value readers (false when the value has the wrong shape) ----

bool num(const Value& v, float& out) {
    // IsNumber holds for whole and decimal numbers and GetDouble takes both, so 5 and 5.0 read
    // alike.
    if (!v.IsNumber()) return false;
    out = float(v.GetDouble());
    return true;
}

// Needs exactly two numbers: [10] and [10, 20, 0] are both refused. out is written only on
// success.
bool vec2(const Value& v, Vec2& out) {
    if (!v.IsArray() || v.Size() != 2 || !v[0].IsNumber() || !v[1].IsNumber()) return false;
    out = Vec2(float(v[0].GetDouble()), float(v[1].GetDouble()));
    return true;
}

// Zero is a valid width or height; one negative number refuses the whole value.
bool size2(const Value& v, Size& out) {
    Vec2 p;
    if (!vec2(v, p) || p.x < 0 || p.y < 0) return false;
    out = Size(p.x, p.y);
    return true;
}

// Takes x, y, width and height in that order and, unlike size2, does not look at the signs. The
// numbers go to f first, so that a bad last entry cannot leave out half written.
bool rect4(const Value& v, Rect& out) {
    if (!v.IsArray() || v.Size() != 4) return false;
    float f[4];
    for (unsigned i = 0; i < 4; ++i) {
        if (!v[i].IsNumber()) return false;
        f[i] = float(v[i].GetDouble());
    }
    out = Rect(f[0], f[1], f[2], f[3]);
    return true;
}

// Returns 0 to 15 for either letter case, or -1, on which color refuses the whole string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb", "#rrggbbaa", [r, g, b] or [r, g, b, a].
bool color(const Value& v, Color4B& out) {
    if (v.IsString()) {
        std::string s = v.GetString();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        int c[4] = {0, 0, 0, 255};
        // i steps over pairs of digits, with '#' at index 0. For "#ff8000" i is 0, 2, 4 and gives
        // c[0] = 255, c[1] = 128, c[2] = 0; c[3] keeps 255, so a colour written without alpha is
        // opaque.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            int hi = hexDigit(s[i + 1]), lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            c[i / 2] = hi * 16 + lo;
        }
        out = Color4B(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
        return true;
    }
    if (v.IsArray() && (v.Size() == 3 || v.Size() == 4)) {
        int c[4] = {0, 0, 0, 255};
        for (unsigned i = 0; i < v.Size(); ++i) {
            if (!v[i].IsNumber()) return false;
            double d = v[i].GetDouble();
            // The range is tested before rounding, so the result fits a byte: 127.5 becomes 128
            // and 255 gives int(255.5) = 255. A value such as 255.3 is refused, not clamped.
            if (d < 0 || d > 255) return false;
            c[i] = int(d + 0.5);
        }
        out = Color4B(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
        return true;
    }
    return false;
}

// {"frame": "x.png"} or {"file": "UI/x.png"}; a plain string is a frame name.
bool picture(const Value& v, std::string& name, TextureResType& type) {
    if (v.IsString()) {
        name = v.GetString();
        type = TextureResType::PLIST;
        return !name.empty();
    }
    // Exactly one member is allowed, so an object with both "frame" and "file", or with a stray
    // extra key, is refused instead of one of them silently winning.
    if (!v.IsObject() || v.MemberCount() != 1) return false;
    if (v.HasMember("frame") && v["frame"].IsString()) {
        name = v["frame"].GetString();
        type = TextureResType::PLIST;
        return !name.empty();
    }
    if (v.HasMember("file") && v["file"].IsString()) {
        name = v["file"].GetString();
        type = TextureResType::LOCAL;
        return !name.empty();
    }
    return false;
}

bool hAlign(const Value& v, TextHAlignment& out) {
    if (!v.IsString()) return false;
    std::string s = v.GetString();
    if (s == "left") out = TextHAlignment::LEFT;
    else if (s == "center") out = TextHAlignment::CENTER;
    else if (s == "right") out = TextHAlignment::RIGHT;
    else return false;
    return true;
}

bool vAlign(const Value& v, TextVAlignment& out) {
    if (!v.IsString()) return false;
    std::string s = v.GetString();
    if (s == "top") out = TextVAlignment::TOP;
    else if (s == "center") out = TextVAlignment::CENTER;
    else if (s == "bottom") out = TextVAlignment::BOTTOM;
    else return false;
    return true;
}

// Keys accepted on a node of whatever type. This set and kTypeKeys feed the check for unknown keys
// in build, so a new property has to be listed in one of them as well as read in applyCommon or
// applyType; otherwise build reports it as ignored.
const std::set<std::string> kCommonKeys = {
    "type", "name", "tag", "actionTag", "position", "anchor", "size", "scale", "rotation", "opacity", "color",
    "visible", "z", "touchEnabled", "enabled", "swallow", "propagate", "cascadeOpacity", "cascadeColor",
    "children", "comment"};

// The type names must be spelt as in make and applyType. build calls applyType only for a type
// found in this table; a type with an empty set, such as Node, still counts as known.
const std::map<std::string, std::set<std::string>> kTypeKeys = {
    {"Node", {}},
    {"Sprite", {"picture", "flipX", "flipY", "blend"}},
    {"ImageView", {"picture", "scale9", "capInsets"}},
    {"Button", {"normal", "pressed", "disabled", "scale9", "capInsets", "pressedZoom"}},
    {"Text", {"text", "font", "fontSize", "textColor", "box", "hAlign", "vAlign", "outline"}},
    {"TextAtlas", {"text", "charMap", "itemWidth", "itemHeight", "startChar"}},
    {"TextField",
     {"text", "placeholder", "font", "fontSize", "textColor", "placeholderColor", "maxLength", "box", "hAlign",
      "vAlign"}},
    {"CheckBox", {"background", "backgroundSelected", "cross", "backgroundDisabled", "crossDisabled", "selected"}},
    {"LoadingBar", {"picture", "percent", "direction", "scale9", "capInsets"}},
    {"Panel",
     {"backgroundColor", "backgroundOpacity", "backgroundImage", "backgroundScale9", "backgroundCapInsets",
      "clipping"}},
    {"ScrollView",
     {"backgroundColor", "backgroundOpacity", "backgroundImage", "backgroundScale9", "backgroundCapInsets",
      "direction", "innerSize", "bounce", "inertia"}},
    {"ListView",
     {"backgroundColor", "backgroundOpacity", "backgroundImage", "backgroundScale9", "backgroundCapInsets",
      "direction", "bounce", "inertia", "margin", "gravity"}},
    {"PageView",
     {"backgroundColor", "backgroundOpacity", "backgroundImage", "backgroundScale9", "backgroundCapInsets",
      "threshold"}},
    {"Particle", {"file"}},
    {"ProjectNode", {"file", "timeline"}},
};

// ---- node building ----

class Builder {
public:
    // chain lists the files already being built and comes by value, so each nested Builder extends
    // its own copy and files included side by side do not see each other. The member file_ is
    // pushed, not the parameter, which has been moved from by then. With its own file in the
    // chain, a layout that names itself directly is caught too.
    Builder(std::string file, std::vector<std::string> chain) : file_(std::move(file)), chain_(std::move(chain)) {
        chain_.push_back(file_);
    }
    Node* build(const Value& obj, const std::string& path);

private:
    // The attribute lets the compiler check the arguments against fmt. Its numbers count the
    // hidden this as 1, so fmt is 3 and the first variable argument is 4.
    void warn(const std::string& path, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    Node* make(const std::string& type, const Value& obj, const std::string& path);
    void applyType(Node* n, const std::string& type, const Value& obj, const std::string& path);
    void applyPanel(Layout* l, const Value& obj, const std::string& path);
    void applyCommon(Node* n, const Value& obj, const std::string& path);
    template <class F>
    void with(const Value& obj, const char* key, const std::string& path, const char* expected, F&& f) {
        // An absent key is no fault and leaves the node as it is. For a present one, f reads and
        // applies the value, and returns false when its shape is wrong, which produces the
        // warning. Since that warning says "ignored", f must finish its checks before it changes
        // the node.
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) return;
        if (!f(it->value)) warn(path, "property '%s' must be %s; ignored", key, expected);
    }

    std::string file_;
    std::vector<std::string> chain_; // files being built, outermost first
};

// path holds the names from the root down, such as "panel/title", and is empty for the root
// itself. The file named is the one this Builder works on, which in a nested layout is the inner
// file.
void Builder::warn(const std::string& path, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string msg = format(fmt, ap);
    va_end(ap);
    log("CSLoader: %s: node '%s': %s", file_.c_str(), path.empty() ? "(root)" : path.c_str(), msg.c_str());
}

// Creates the bare node for a type. Particle and ProjectNode already read 'file' here, because it
// decides what is created. When that fails they fall back to a plain Node, so the common
// properties and children in the layout still have a node to go to.
Node* Builder::make(const std::string& type, const Value& obj, const std::string& path) {
    if (type == "Node") return Node::create();
    if (type == "Sprite") return Sprite::create();
    if (type == "ImageView") return ImageView::create();
    if (type == "Button") return Button::create();
    if (type == "Text") return Text::create();
    if (type == "TextAtlas") return TextAtlas::create();
    if (type == "TextField") return TextField::create();
    if (type == "CheckBox") return CheckBox::create();
    if (type == "LoadingBar") return LoadingBar::create();
    if (type == "Panel") return Layout::create();
    if (type == "ScrollView") return ScrollView::create();
    if (type == "ListView") return ListView::create();
    if (type == "PageView") return PageView::create();
    if (type == "Particle") {
        auto it = obj.FindMember("file");
        if (it == obj.MemberEnd() || !it->value.IsString()) {
            warn(path, "a Particle needs a 'file'; a plain node is used");
            return Node::create();
        }
#ifdef VK_HAVE_PARTICLES
        ParticleSystem* p = ParticleSystem::create(it->value.GetString());
        // A layout's particles are shown and hidden by name: they stay in the tree when a
        // finite burst is over.
        if (p) {
            p->setAutoRemoveOnFinish(false);
            return p;
        }
        warn(path, "cannot create the particle system %s; a plain node is used", it->value.GetString());
#else
        warn(path, "particle systems are not available in this build; %s shown as a plain node",
             it->value.GetString());
#endif
        return Node::create();
    }
    if (type == "ProjectNode") {
        auto it = obj.FindMember("file");
        if (it == obj.MemberEnd() || !it->value.IsString()) {
            warn(path, "a ProjectNode needs a 'file'; a plain node is used");
            return Node::create();
        }
        std::string nested = it->value.GetString();
        // Only files on the current chain count. If main.json includes row.json twice side by
        // side, both are built; if row.json then names main.json, the chain is [main.json,
        // row.json] and the inner main.json is refused. Without this test the recursion would run
        // on until kMaxNesting stopped it.
        if (std::find(chain_.begin(), chain_.end(), nested) != chain_.end()) {
            warn(path, "layout %s includes itself; a plain node is used", nested.c_str());
            return Node::create();
        }
        if (int(chain_.size()) >= kMaxNesting) {
            warn(path, "layout %s nested too deep; a plain node is used", nested.c_str());
            return Node::create();
        }
        auto doc = loadFile(nested);
        // root points into the JSON owned by doc, so doc has to stay in scope until the nested
        // build has returned.
        const Value* root = nullptr;
        if (doc) {
            auto r = doc->json.FindMember("root");
            if (r != doc->json.MemberEnd() && r->value.IsObject()) root = &r->value;
            else log("CSLoader: %s: no \"root\" object", nested.c_str());
        }
        // A separate Builder makes warnings name the nested file, and the empty path starts the
        // node paths afresh at its root.
        Node* n = root ? Builder(nested, chain_).build(*root, "") : nullptr;
        if (!n) {
            warn(path, "nested layout %s could not be loaded; a plain node is used", nested.c_str());
            return Node::create();
        }
        // The timeline itself is in the nested file; the outer object only asks for it to be
        // played. An object is enough, so {} plays it with loop off, while a missing key leaves
        // the nested tree unanimated. A "loop" that is not a boolean counts as false.
        auto tl = obj.FindMember("timeline");
        if (tl != obj.MemberEnd()) {
            // {"loop": true} plays the nested file's own timeline from frame 0.
            bool loop = false;
            if (tl->value.IsObject() && tl->value.HasMember("loop") && tl->value["loop"].IsBool())
                loop = tl->value["loop"].GetBool();
            else if (!tl->value.IsObject())
                warn(path, "property 'timeline' must be an object like {\"loop\": true}; ignored");
            if (tl->value.IsObject()) {
                // loadFile has just cached this file, so it is normally not parsed twice. Null
                // means that parseTimeline has logged a fault, and the nested node is then used
                // without animation. Track targets are paths from the nested root, which is why
                // the timeline is attached to n.
                if (Timeline* t = CSLoader::createTimeline(nested)) {
                    t->attach(n);
                    t->gotoFrameAndPlay(0, loop);
                }
            }
        }
        // build goes on to apply the outer object's common properties to this same node, so a
        // name, position or size given there replaces what the nested root set for itself.
        // Children of the outer object are added beside the nested ones.
        return n;
    }
    warn(path, "unknown type '%s'; a plain node is used", type.c_str());
    return Node::create();
}

// Serves Panel, ScrollView, ListView and PageView through their Layout side. The order matters for
// opacity: the alpha of backgroundColor is set first and backgroundOpacity then overrides it. With
// "#00000080" and backgroundOpacity 200 the result is 200, not 128.
void Builder::applyPanel(Layout* l, const Value& obj, const std::string& path) {
    with(obj, "backgroundColor", path, "a colour", [&](const Value& v) {
        Color4B c;
        if (!color(v, c)) return false;
        l->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
        l->setBackGroundColor(Color3B(c.r, c.g, c.b));
        // An opaque colour, which includes one written without alpha, leaves the background
        // opacity untouched.
        if (c.a != 255) l->setBackGroundColorOpacity(c.a);
        return true;
    });
    with(obj, "backgroundOpacity", path, "a number 0-255", [&](const Value& v) {
        float f;
        if (!num(v, f) || f < 0 || f > 255) return false;
        // Adding a half rounds to the nearest whole number. f is at most 255, so the sum is at
        // most 255.5, which the cast cuts to 255.
        l->setBackGroundColorOpacity(uint8_t(f + 0.5f));
        return true;
    });
    with(obj, "backgroundImage", path, "a picture", [&](const Value& v) {
        std::string n;
        TextureResType t;
        if (!picture(v, n, t)) return false;
        l->setBackGroundImage(n, t);
        return true;
    });
    with(obj, "backgroundScale9", path, "true or false", [&](const Value& v) {
        if (!v.IsBool()) return false;
        l->setBackGroundImageScale9Enabled(v.GetBool());
        return true;
    });
    with(obj, "backgroundCapInsets", path, "[x, y, w, h]", [&](const Value& v) {
        Rect r;
        if (!rect4(v, r)) return false;
        l->setBackGroundImageCapInsets(r);
        return true;
    });
    with(obj, "clipping", path, "true or false", [&](const Value& v) {
        if (!v.IsBool()) return false;
        l->setClippingEnabled(v.GetBool());
        return true;
    });
}

// Each branch casts n with static_cast, which checks nothing at run time: it relies on make having
// created that very class for the type name. Particle and ProjectNode have no branch, and must not
// get one with such a cast, as make may have returned another class for them. The lambdas below
// bind obj and path, so that a branch lists little more than its keys and setters.
void Builder::applyType(Node* n, const std::string& type, const Value& obj, const std::string& path) {
    // The generic parameter lets one reader serve ImageView, Button and LoadingBar, which only
    // need setters of these names. For a Button, true also stops it from taking its size from the
    // picture.
    auto scale9 = [&](auto* w) {
        with(obj, "scale9", path, "true or false", [&](const Value& v) {
            if (!v.IsBool()) return false;
            w->setScale9Enabled(v.GetBool());
            return true;
        });
        with(obj, "capInsets", path, "[x, y, w, h]", [&](const Value& v) {
            Rect r;
            if (!rect4(v, r)) return false;
            w->setCapInsets(r);
            return true;
        });
    };
    auto pic = [&](const char* key, auto&& set) {
        with(obj, key, path, "a picture ({\"frame\": name} or {\"file\": name})", [&](const Value& v) {
            std::string nm;
            TextureResType t;
            if (!picture(v, nm, t)) return false;
            set(nm, t);
            return true;
        });
    };
    auto str = [&](const char* key, auto&& set) {
        with(obj, key, path, "a string", [&](const Value& v) {
            if (!v.IsString()) return false;
            set(std::string(v.GetString(), v.GetStringLength()));
            return true;
        });
    };
    // lo is the smallest value accepted and is itself allowed. A smaller one is reported and
    // dropped, not raised to lo.
    auto number = [&](const char* key, float lo, auto&& set) {
        with(obj, key, path, "a number", [&](const Value& v) {
            float f;
            if (!num(v, f) || f < lo) return false;
            set(f);
            return true;
        });
    };
    auto colour = [&](const char* key, auto&& set) {
        with(obj, key, path, "a colour (\"#rrggbb\" or [r, g, b])", [&](const Value& v) {
            Color4B c;
            if (!color(v, c)) return false;
            set(c);
            return true;
        });
    };
    // Properties Text and TextField share (text set last for a field, after its limits).
    auto textProps = [&](auto* w, bool withText) {
        str("font", [&](const std::string& s) { w->setFontName(s); });
        number("fontSize", 1.0f, [&](float f) { w->setFontSize(f); });
        if (withText) str("text", [&](const std::string& s) { w->setString(s); });
        colour("textColor", [&](const Color4B& c) { w->setTextColor(c); });
        with(obj, "box", path, "[width, height]", [&](const Value& v) {
            Size s;
            if (!size2(v, s)) return false;
            w->setTextAreaSize(s);
            return true;
        });
        with(obj, "hAlign", path, "\"left\", \"center\" or \"right\"", [&](const Value& v) {
            TextHAlignment h;
            if (!hAlign(v, h)) return false;
            w->setTextHorizontalAlignment(h);
            return true;
        });
        with(obj, "vAlign", path, "\"top\", \"center\" or \"bottom\"", [&](const Value& v) {
            TextVAlignment a;
            if (!vAlign(v, a)) return false;
            w->setTextVerticalAlignment(a);
            return true;
        });
    };

    if (type == "Sprite") {
        auto* s = static_cast<Sprite*>(n);
        pic("picture", [&](const std::string& nm, TextureResType t) {
            // Sprite has separate calls for a frame and for a texture file, where the widgets take
            // the kind as an argument.
            if (t == TextureResType::PLIST) s->setSpriteFrame(nm);
            else s->setTexture(nm);
        });
        with(obj, "flipX", path, "true or false", [&](const Value& v) {
            if (!v.IsBool()) return false;
            s->setFlippedX(v.GetBool());
            return true;
        });
        with(obj, "flipY", path, "true or false", [&](const Value& v) {
            if (!v.IsBool()) return false;
            s->setFlippedY(v.GetBool());
            return true;
        });
        with(obj, "blend", path, "\"alpha\" or \"additive\"", [&](const Value& v) {
            if (!v.IsString()) return false;
            std::string b = v.GetString();
            if (b == "additive") s->setBlendFunc(BlendMode::Additive);
            else if (b == "alpha") s->setBlendFunc(BlendMode::Alpha);
            else return false;
            return true;
        });
    } else if (type == "ImageView") {
        auto* w = static_cast<ImageView*>(n);
        pic("picture", [&](const std::string& nm, TextureResType t) { w->loadTexture(nm, t); });
        scale9(w);
    } else if (type == "Button") {
        auto* w = static_cast<Button*>(n);
        // Loading the normal picture sizes the button, but applyCommon runs later, so a "size" in
        // the layout has the last word. A 200 x 80 picture with size [300, 80] ends as a button
        // 300 wide.
        pic("normal", [&](const std::string& nm, TextureResType t) { w->loadTextureNormal(nm, t); });
        pic("pressed", [&](const std::string& nm, TextureResType t) { w->loadTexturePressed(nm, t); });
        pic("disabled", [&](const std::string& nm, TextureResType t) { w->loadTextureDisabled(nm, t); });
        scale9(w);
        // The key both switches the effect on and sets its strength: 0.1 draws the pressed button
        // at 1.1 times its scale. The bound of -1 gives a factor of 0; anything lower would mirror
        // the button. With 0 the effect is enabled, but Button::visit draws as usual.
        number("pressedZoom", -1.0f, [&](float f) {
            w->setPressedActionEnabled(true);
            w->setZoomScale(f);
        });
    } else if (type == "Text") {
        auto* w = static_cast<Text*>(n);
        textProps(w, true);
        // Both members are required. The width is rounded to a whole number, so 1.5 gives 2.
        with(obj, "outline", path, "{\"color\": colour, \"width\": n}", [&](const Value& v) {
            if (!v.IsObject() || !v.HasMember("color") || !v.HasMember("width")) return false;
            Color4B c;
            float wd;
            if (!color(v["color"], c) || !num(v["width"], wd) || wd < 0) return false;
            w->enableOutline(c, int(wd + 0.5f));
            return true;
        });
    } else if (type == "TextAtlas") {
        auto* w = static_cast<TextAtlas*>(n);
        // setProperty takes all five values in one call, so they are collected first. start has a
        // default and text may stay empty; the map and both item sizes are required.
        std::string text, map, start = "0";
        float iw = 0, ih = 0;
        str("text", [&](const std::string& s) { text = s; });
        str("charMap", [&](const std::string& s) { map = s; });
        str("startChar", [&](const std::string& s) { start = s; });
        // The bound of 1 keeps the later int(iw) from becoming 0: 0.6 is refused, iw stays 0 and
        // the test below reports it. Larger fractions are cut, so 12.9 counts as 12.
        number("itemWidth", 1.0f, [&](float f) { iw = f; });
        number("itemHeight", 1.0f, [&](float f) { ih = f; });
        if (map.empty() || iw <= 0 || ih <= 0) warn(path, "a TextAtlas needs 'charMap', 'itemWidth' and 'itemHeight'");
        else w->setProperty(text, map, int(iw), int(ih), start);
    } else if (type == "TextField") {
        auto* w = static_cast<TextField*>(n);
        textProps(w, false);
        str("placeholder", [&](const std::string& s) { w->setPlaceHolder(s); });
        colour("placeholderColor", [&](const Color4B& c) { w->setPlaceHolderColor(c); });
        // Giving the key at all switches the limit on, even with 0. Fractions are cut, so 8.7
        // means 8.
        number("maxLength", 0.0f, [&](float f) {
            w->setMaxLengthEnabled(true);
            w->setMaxLength(int(f));
        });
        str("text", [&](const std::string& s) { w->setString(s); });
    } else if (type == "CheckBox") {
        auto* w = static_cast<CheckBox*>(n);
        pic("background", [&](const std::string& nm, TextureResType t) { w->loadTextureBackGround(nm, t); });
        pic("backgroundSelected",
            [&](const std::string& nm, TextureResType t) { w->loadTextureBackGroundSelected(nm, t); });
        pic("cross", [&](const std::string& nm, TextureResType t) { w->loadTextureFrontCross(nm, t); });
        pic("backgroundDisabled",
            [&](const std::string& nm, TextureResType t) { w->loadTextureBackGroundDisabled(nm, t); });
        pic("crossDisabled", [&](const std::string& nm, TextureResType t) { w->loadTextureFrontCrossDisabled(nm, t); });
        with(obj, "selected", path, "true or false", [&](const Value& v) {
            if (!v.IsBool()) return false;
            w->setSelected(v.GetBool());
            return true;
        });
    } else if (type == "LoadingBar") {
        auto* w = static_cast<LoadingBar*>(n);
        pic("picture", [&](const std::string& nm, TextureResType t) { w->loadTexture(nm, t); });
        scale9(w);
        number("percent", 0.0f, [&](float f) { w->setPercent(f); });
        with(obj, "direction", path, "\"left\" or \"right\"", [&](const Value& v) {
            if (!v.IsString()) return false;
            std::string d = v.GetString();
            if (d == "left") w->setDirection(LoadingBar::Direction::LEFT);
            else if (d == "right") w->setDirection(LoadingBar::Direction::RIGHT);
            else return false;
            return true;
        });
    } else if (type == "Panel" || type == "ScrollView" || type == "ListView" || type == "PageView") {
        applyPanel(static_cast<Layout*>(n), obj, path);
        // Direction, bounce and inertia are read for these two types; a PageView gets just the
        // panel properties and its threshold.
        if (type == "ScrollView" || type == "ListView") {
            auto* s = static_cast<ScrollView*>(n);
            with(obj, "direction", path, "\"vertical\", \"horizontal\" or \"both\"", [&](const Value& v) {
                // "both" is accepted for a ScrollView alone. On a ListView it is reported as a bad
                // value and the direction stays as it was.
                if (!v.IsString()) return false;
                std::string d = v.GetString();
                if (d == "vertical") s->setDirection(ScrollView::Direction::VERTICAL);
                else if (d == "horizontal") s->setDirection(ScrollView::Direction::HORIZONTAL);
                else if (d == "both" && type == "ScrollView") s->setDirection(ScrollView::Direction::BOTH);
                else return false;
                return true;
            });
            with(obj, "bounce", path, "true or false", [&](const Value& v) {
                if (!v.IsBool()) return false;
                s->setBounceEnabled(v.GetBool());
                return true;
            });
            with(obj, "inertia", path, "true or false", [&](const Value& v) {
                if (!v.IsBool()) return false;
                s->setInertiaScrollEnabled(v.GetBool());
                return true;
            });
        }
        if (type == "ScrollView") {
            // Applied after the view's own size (see build), as the inner size is at least that.
            with(obj, "innerSize", path, "[width, height]", [&](const Value& v) {
                // This only checks the shape, so that a bad value gets its warning. sz is thrown
                // away, and build reads the key again to apply it.
                Size sz;
                return size2(v, sz);
            });
        }
        if (type == "ListView") {
            auto* l = static_cast<ListView*>(n);
            number("margin", 0.0f, [&](float f) { l->setItemsMargin(f); });
            with(obj, "gravity", path, "a gravity name", [&](const Value& v) {
                if (!v.IsString()) return false;
                static const std::map<std::string, ListView::Gravity> g = {
                    {"left", ListView::Gravity::LEFT},
                    {"right", ListView::Gravity::RIGHT},
                    {"centerHorizontal", ListView::Gravity::CENTER_HORIZONTAL},
                    {"top", ListView::Gravity::TOP},
                    {"bottom", ListView::Gravity::BOTTOM},
                    {"centerVertical", ListView::Gravity::CENTER_VERTICAL}};
                auto it = g.find(v.GetString());
                if (it == g.end()) return false;
                l->setGravity(it->second);
                return true;
            });
        }
        if (type == "PageView") {
            auto* p = static_cast<PageView*>(n);
            number("threshold", 0.0f, [&](float f) { p->setCustomScrollThreshold(f); });
        }
    }
}

// Runs after applyType, so the values here win over what loading a picture has set, such as a
// button's size. An absent key changes nothing, which for a ProjectNode means that the nested
// root's own value stays.
void Builder::applyCommon(Node* n, const Value& obj, const std::string& path) {
    with(obj, "name", path, "a string", [&](const Value& v) {
        if (!v.IsString()) return false;
        n->setName(v.GetString());
        return true;
    });
    with(obj, "tag", path, "an integer", [&](const Value& v) {
        if (!v.IsInt()) return false;
        n->setTag(v.GetInt());
        return true;
    });
    // actionTag and comment are checked for their type but not stored on the node.
    // collectActionTags reads the tags from the JSON when a timeline is parsed; a comment has no
    // effect.
    with(obj, "actionTag", path, "an integer", [&](const Value& v) { return v.IsInt(); });
    with(obj, "comment", path, "a string", [&](const Value& v) { return v.IsString(); });
    with(obj, "anchor", path, "[x, y]", [&](const Value& v) {
        Vec2 a;
        if (!vec2(v, a)) return false;
        n->setAnchorPoint(a);
        return true;
    });
    with(obj, "size", path, "[width, height]", [&](const Value& v) {
        Size s;
        if (!size2(v, s)) return false;
        n->setContentSize(s);
        return true;
    });
    with(obj, "position", path, "[x, y]", [&](const Value& v) {
        Vec2 p;
        if (!vec2(v, p)) return false;
        n->setPosition(p);
        return true;
    });
    with(obj, "scale", path, "a number or [sx, sy]", [&](const Value& v) {
        Vec2 s;
        float f;
        if (num(v, f)) n->setScale(f);
        else if (vec2(v, s)) n->setScale(s.x, s.y);
        else return false;
        return true;
    });
    with(obj, "rotation", path, "a number", [&](const Value& v) {
        float f;
        if (!num(v, f)) return false;
        n->setRotation(f);
        return true;
    });
    with(obj, "opacity", path, "a number 0-255", [&](const Value& v) {
        float f;
        if (!num(v, f) || f < 0 || f > 255) return false;
        n->setOpacity(uint8_t(f + 0.5f));
        return true;
    });
    // An alpha in the colour is accepted but dropped here, as the node's transparency comes from
    // "opacity".
    with(obj, "color", path, "a colour (\"#rrggbb\" or [r, g, b])", [&](const Value& v) {
        Color4B c;
        if (!color(v, c)) return false;
        n->setColor(Color3B(c.r, c.g, c.b));
        return true;
    });
    with(obj, "visible", path, "true or false", [&](const Value& v) {
        if (!v.IsBool()) return false;
        n->setVisible(v.GetBool());
        return true;
    });
    // build reads this back through getLocalZOrder when it adds the node to its parent, so it has
    // to be set before that.
    with(obj, "z", path, "an integer", [&](const Value& v) {
        if (!v.IsInt()) return false;
        n->setLocalZOrder(v.GetInt());
        return true;
    });
    with(obj, "cascadeOpacity", path, "true or false", [&](const Value& v) {
        if (!v.IsBool()) return false;
        n->setCascadeOpacityEnabled(v.GetBool());
        return true;
    });
    with(obj, "cascadeColor", path, "true or false", [&](const Value& v) {
        if (!v.IsBool()) return false;
        n->setCascadeColorEnabled(v.GetBool());
        return true;
    });
    // Null when n is no Widget, as with a plain Node. The setters passed to flag use w without a
    // test of their own, because flag calls them only after its own check for null.
    auto* w = dynamic_cast<Widget*>(n);
    auto flag = [&](const char* key, auto&& set) {
        with(obj, key, path, "true or false", [&](const Value& v) {
            if (!v.IsBool()) return false;
            if (!w) {
                warn(path, "'%s' applies to widgets only; ignored", key);
                // True although nothing was set: the problem has just been reported, and false
                // would make with add a second, misleading warning about the value's type.
                return true;
            }
            set(v.GetBool());
            return true;
        });
    };
    flag("touchEnabled", [&](bool b) { w->setTouchEnabled(b); });
    flag("enabled", [&](bool b) { w->setEnabled(b); });
    flag("swallow", [&](bool b) { w->setSwallowTouches(b); });
    flag("propagate", [&](bool b) { w->setPropagateTouchEvents(b); });
}

// Builds one node and, by recursion, all that lies below it. obj must be a JSON object, which
// callers check. A missing or non-string 'type' counts as "Node", so the common properties and
// children are still used.
Node* Builder::build(const Value& obj, const std::string& path) {
    std::string type = "Node";
    auto t = obj.FindMember("type");
    if (t == obj.MemberEnd()) warn(path, "no 'type'; a plain node is used");
    else if (!t->value.IsString()) warn(path, "'type' must be a string; a plain node is used");
    else type = t->value.GetString();

    Node* n = make(type, obj, path);
    auto known = kTypeKeys.find(type);
    // Goes through the keys that are present, so that misspelt ones are noticed; the readers look
    // up fixed names and would pass over them in silence. For an unknown type every key outside
    // kCommonKeys is reported.
    for (auto m = obj.MemberBegin(); m != obj.MemberEnd(); ++m) {
        std::string key = m->name.GetString();
        if (kCommonKeys.count(key)) continue;
        if (known != kTypeKeys.end() && known->second.count(key)) continue;
        warn(path, "unknown property '%s' for %s; ignored", key.c_str(), type.c_str());
    }
    if (known != kTypeKeys.end()) applyType(n, type, obj, path);
    applyCommon(n, obj, path);
    // The test on type keeps out a ProjectNode whose nested root is a ScrollView, since innerSize
    // is no key of ProjectNode. A bad value has had its warning in applyType, so it is passed over
    // quietly here.
    if (auto* sv = dynamic_cast<ScrollView*>(n); sv && type == "ScrollView") {
        Size inner;
        auto it = obj.FindMember("innerSize");
        if (it != obj.MemberEnd() && size2(it->value, inner)) sv->setInnerContainerSize(inner);
    }

    auto ch = obj.FindMember("children");
    if (ch == obj.MemberEnd()) return n;
    if (!ch->value.IsArray()) {
        warn(path, "'children' must be an array; ignored");
        return n;
    }
    // These go by the real class, not by the type name, so children given to a ProjectNode whose
    // nested root is a ListView or PageView become items or pages as well.
    auto* list = dynamic_cast<ListView*>(n);
    auto* pages = dynamic_cast<PageView*>(n);
    int index = 0;
    for (auto& c : ch->value.GetArray()) {
        // The path is used only for warnings. A child without a name is shown by its position
        // counted from 0, as in "panel/#2"; skipped entries count too, so the number matches the
        // array in the file.
        std::string cpath;
        if (c.IsObject() && c.HasMember("name") && c["name"].IsString())
            cpath = path.empty() ? c["name"].GetString() : path + "/" + c["name"].GetString();
        else
            cpath = (path.empty() ? "" : path + "/") + "#" + std::to_string(index);
        ++index;
        if (!c.IsObject()) {
            warn(cpath, "a child must be an object; skipped");
            continue;
        }
        // The child comes back complete, with its own children and z order, before it is attached.
        Node* child = build(c, cpath);
        if (!child) continue;
        if (list) {
            list->pushBackCustomItem(child);
        } else if (pages && dynamic_cast<Layout*>(child)) {
            // The condition has already proved the class, so static_cast is enough. A child of a
            // PageView that is no Layout goes to addChild below instead of becoming a page.
            pages->addPage(static_cast<Layout*>(child));
        } else {
            n->addChild(child, child->getLocalZOrder());
        }
    }
    return n;
}

// ---- timeline parsing ----

// actionTag -> name path, from the node tree of the file.
void collectActionTags(const Value& obj, const std::string& path, std::map<int, std::string>& out) {
    // The root is entered under the empty path it is called with, so a track on the root's tag
    // gets an empty target. If a tag occurs twice, the node met later in this parent-first walk
    // wins.
    if (obj.HasMember("actionTag") && obj["actionTag"].IsInt()) out[obj["actionTag"].GetInt()] = path;
    auto ch = obj.FindMember("children");
    if (ch == obj.MemberEnd() || !ch->value.IsArray()) return;
    for (auto& c : ch->value.GetArray()) {
        if (!c.IsObject()) continue;
        std::string name = c.HasMember("name") && c["name"].IsString() ? c["name"].GetString() : "";
        // Unnamed nodes cannot be reached by a name path: their tracks find nothing.
        std::string cpath = name.empty() ? std::string("\x01") : (path.empty() ? name : path + "/" + name);
        // The marker is handed down, so nodes below an unnamed one carry it too: its child "icon"
        // gets "\x01/icon". parseTimeline refuses a track whose tag leads to a path containing it.
        collectActionTags(c, cpath, out);
    }
}

// e is left alone on failure. The caller turns false into an error, so an unknown name does not
// quietly become linear.
bool parseEase(const Value& v, Timeline::Ease& e) {
    using E = Timeline::Ease;
    static const std::map<std::string, E> names = {
        {"linear", E::Linear},       {"constant", E::Constant},     {"sineIn", E::SineIn},
        {"sineOut", E::SineOut},     {"sineInOut", E::SineInOut},   {"quadIn", E::QuadIn},
        {"quadOut", E::QuadOut},     {"quadInOut", E::QuadInOut},   {"cubicIn", E::CubicIn},
        {"cubicOut", E::CubicOut},   {"cubicInOut", E::CubicInOut}, {"backIn", E::BackIn},
        {"backOut", E::BackOut},     {"backInOut", E::BackInOut},   {"elasticOut", E::ElasticOut},
        {"bounceOut", E::BounceOut}};
    if (!v.IsString()) return false;
    auto it = names.find(v.GetString());
    if (it == names.end()) return false;
    e = it->second;
    return true;
}

// Gives an empty Timeline when the file has none, and null only after logging a fault. It is
// stricter than the node builder: one bad track or key gives up the whole timeline, so that a
// caller never receives a half-filled one.
Timeline* parseTimeline(const rapidjson::Document& doc, const std::string& file) {
    Timeline* tl = Timeline::create();
    auto tm = doc.FindMember("timeline");
    if (tm == doc.MemberEnd()) return tl;
    const Value& t = tm->value;
    auto fail = [&](const std::string& what) -> Timeline* {
        log("CSLoader: %s: timeline: %s", file.c_str(), what.c_str());
        return nullptr;
    };
    if (!t.IsObject()) return fail("must be an object");
    // Unknown names are only logged, unlike the faults below, which end the parsing.
    for (auto m = t.MemberBegin(); m != t.MemberEnd(); ++m) {
        std::string k = m->name.GetString();
        if (k != "duration" && k != "fps" && k != "tracks" && k != "animations")
            log("CSLoader: %s: timeline: unknown property '%s'; ignored", file.c_str(), k.c_str());
    }
    // IsInt is false for a number written with a decimal point, so 90.0 is refused as a duration
    // although 90 is fine.
    if (!t.HasMember("duration") || !t["duration"].IsInt() || t["duration"].GetInt() < 0)
        return fail("'duration' (frames) must be a whole number >= 0");
    tl->setDuration(t["duration"].GetInt());
    // The rate can be stated but not changed. At 60 frames per second a duration of 90 lasts 1.5
    // seconds.
    if (t.HasMember("fps") && (!t["fps"].IsNumber() || t["fps"].GetDouble() != 60))
        return fail("'fps' must be 60 (timelines run at 60 frames per second)");

    // Collected before the tracks are read, because a track may refer to a node anywhere in the
    // tree. Only this file's own "root" is searched; nodes that come from a nested layout file are
    // not in the map.
    std::map<int, std::string> tags;
    if (doc.HasMember("root") && doc["root"].IsObject()) collectActionTags(doc["root"], "", tags);

    if (t.HasMember("animations")) {
        const Value& as = t["animations"];
        if (!as.IsArray()) return fail("'animations' must be an array");
        for (auto& a : as.GetArray()) {
            if (!a.IsObject() || !a.HasMember("name") || !a["name"].IsString() || !a.HasMember("start") ||
                !a["start"].IsInt() || !a.HasMember("end") || !a["end"].IsInt())
                return fail("an animation needs \"name\", \"start\" and \"end\"");
            Timeline::Animation an{a["name"].GetString(), a["start"].GetInt(), a["end"].GetInt()};
            // Both ends are frame numbers, and start may equal end, which gives a range of one
            // frame.
            if (an.start < 0 || an.end < an.start) return fail("animation '" + an.name + "' has a bad range");
            tl->addAnimation(an);
        }
    }
    if (!t.HasMember("tracks")) return tl;
    const Value& tracks = t["tracks"];
    if (!tracks.IsArray()) return fail("'tracks' must be an array");
    int ti = 0;
    for (auto& tr : tracks.GetArray()) {
        std::string where = "track " + std::to_string(ti++);
        if (!tr.IsObject()) return fail(where + " must be an object");
        Timeline::Track track;
        // When both are given, 'target' is used and 'actionTag' is not looked at. A target path is
        // taken as written, whereas an actionTag has to be found in the tree.
        if (tr.HasMember("target")) {
            if (!tr["target"].IsString()) return fail(where + ": 'target' must be a name path");
            track.target = tr["target"].GetString();
        } else if (tr.HasMember("actionTag")) {
            if (!tr["actionTag"].IsInt()) return fail(where + ": 'actionTag' must be an integer");
            auto it = tags.find(tr["actionTag"].GetInt());
            if (it == tags.end())
                return fail(where + ": no node has actionTag " + std::to_string(tr["actionTag"].GetInt()));
            if (it->second.find('\x01') != std::string::npos)
                return fail(where + ": the node with that actionTag (or an ancestor) has no name");
            track.target = it->second;
        }
        if (!tr.HasMember("property") || !tr["property"].IsString()) return fail(where + " needs a 'property'");
        std::string prop = tr["property"].GetString();
        static const std::map<std::string, Timeline::Property> props = {
            {"position", Timeline::Property::Position}, {"scale", Timeline::Property::Scale},
            {"rotation", Timeline::Property::Rotation}, {"opacity", Timeline::Property::Opacity},
            {"color", Timeline::Property::Color},       {"visible", Timeline::Property::Visible},
            {"picture", Timeline::Property::Picture}};
        auto pit = props.find(prop);
        if (pit == props.end()) return fail(where + ": unknown property '" + prop + "'");
        track.property = pit->second;
        // An empty array is refused so that each track handed to the timeline has at least one
        // key.
        if (!tr.HasMember("keys") || !tr["keys"].IsArray() || tr["keys"].Empty())
            return fail(where + " needs a non-empty 'keys' array");
        for (auto& k : tr["keys"].GetArray()) {
            if (!k.IsObject() || !k.HasMember("frame") || !k["frame"].IsInt() || k["frame"].GetInt() < 0)
                return fail(where + ": every key needs a whole 'frame' >= 0");
            // A fresh Key for each entry makes its fields start from their defaults: an entry
            // without "ease" gets the default ease, not that of the key before it.
            Timeline::Key key;
            key.frame = k["frame"].GetInt();
            if (!k.HasMember("value")) return fail(where + ": key at frame " + std::to_string(key.frame) + " has no value");
            const Value& v = k["value"];
            bool ok = true;
            // Numbers end up in the shared array v: position and scale use v[0] and v[1], colour
            // v[0] to v[2], and rotation, opacity and visible just v[0]. A picture is kept by name
            // in its own field.
            switch (track.property) {
            case Timeline::Property::Position: {
                Vec2 p;
                ok = vec2(v, p);
                key.v[0] = p.x;
                key.v[1] = p.y;
                break;
            }
            case Timeline::Property::Scale: {
                Vec2 s;
                float f;
                // One number stands for both axes: 1.5 gives v[0] = v[1] = 1.5.
                if (num(v, f)) key.v[0] = key.v[1] = f;
                else if (vec2(v, s)) {
                    key.v[0] = s.x;
                    key.v[1] = s.y;
                } else ok = false;
                break;
            }
            case Timeline::Property::Rotation: ok = num(v, key.v[0]); break;
            // Opacity stays a float between 0 and 255 and, unlike the node property, is not
            // rounded here.
            case Timeline::Property::Opacity: ok = num(v, key.v[0]) && key.v[0] >= 0 && key.v[0] <= 255; break;
            case Timeline::Property::Color: {
                Color4B c;
                ok = color(v, c);
                key.v[0] = c.r;
                key.v[1] = c.g;
                key.v[2] = c.b;
                break;
            }
            case Timeline::Property::Visible:
                ok = v.IsBool();
                // GetBool may be called only on a boolean, hence the test of ok before it.
                if (ok) key.v[0] = v.GetBool() ? 1.0f : 0.0f;
                break;
            case Timeline::Property::Picture: {
                TextureResType type;
                ok = picture(v, key.picture, type);
                key.pictureIsFile = type == TextureResType::LOCAL;
                break;
            }
            }
            if (!ok) return fail(where + ": bad " + prop + " value at frame " + std::to_string(key.frame));
            if (k.HasMember("ease") && !parseEase(k["ease"], key.ease))
                return fail(where + ": unknown ease at frame " + std::to_string(key.frame));
            track.keys.push_back(std::move(key));
        }
        tl->addTrack(std::move(track));
    }
    return tl;
}

// A null doc means that the loader has logged the reason, so callers can pass its result straight
// in. The caller's shared_ptr, even a temporary, lives until this call returns and keeps the JSON
// alive for the Builder. The empty chain makes this the outermost file.
Node* buildRoot(const std::shared_ptr<Doc>& doc, const std::string& name) {
    if (!doc) return nullptr;
    auto r = doc->json.FindMember("root");
    if (r == doc->json.MemberEnd()) {
        log("CSLoader: %s: no \"root\" node", name.c_str());
        return nullptr;
    }
    if (!r->value.IsObject()) {
        log("CSLoader: %s: \"root\" must be an object", name.c_str());
        return nullptr;
    }
    return Builder(name, {}).build(r->value, "");
}

} // namespace

// Every call builds a new tree; only the parsed JSON is shared through the cache.
Node* CSLoader::createNode(const std::string& file) { return buildRoot(loadFile(file), file); }

Timeline* CSLoader::createTimeline(const std::string& file) {
    auto doc = loadFile(file);
    return doc ? parseTimeline(doc->json, file) : nullptr;
}

// The text is not cached. name appears in log lines and is also the first entry of the chain, so a
// ProjectNode whose 'file' equals it is refused as including itself.
Node* CSLoader::createNodeFromText(const std::string& text, const std::string& name) {
    return buildRoot(parseText(text, name), name);
}

// text has to be the whole layout, not just its timeline part, if tracks use actionTags, since
// those are looked up under "root".
Timeline* CSLoader::createTimelineFromText(const std::string& text, const std::string& name) {
    auto doc = parseText(text, name);
    return doc ? parseTimeline(doc->json, name) : nullptr;
}

// The next request for a file reads it from disk again. A document still being read survives
// through the shared_ptr its reader holds.
void CSLoader::purgeCache() { cache().clear(); }

Node* CSLoader::createPlayingNode(const std::string& file, bool loop, std::function<void(Node*)> onLast) {
    Node* node = createNode(file);
    if (!node) return nullptr; // createNode has logged why
    Timeline* tl = createTimeline(file);
    // A faulty timeline has been logged by now and is replaced by an empty one, so the caller
    // still gets the node.
    if (!tl) tl = Timeline::create();
    runTimeline(node, tl);
    // Set before playing starts, so that it is in place from frame 0. An empty onLast is not
    // wrapped, as calling it would throw std::bad_function_call. The lambda holds node as a plain
    // pointer, which does not keep it alive.
    if (onLast) tl->setLastFrameCallFunc([node, onLast] { onLast(node); });
    tl->gotoFrameAndPlay(0, loop);
    return node;
}

} // namespace eng
