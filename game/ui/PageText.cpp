/*
 * Turns marked-up text into positioned character nodes in three stages. parsestr reads the text
 * into PageChar records, with applyTag changing the label's current settings as tags go by; layout
 * groups the records into lines; getRanderNode draws the lines into one node. parse does the first
 * two at once, while visit does the last only when the label is next drawn, so several parses
 * between two frames cost one rebuild. Glyph textures come from a cache shared by the whole
 * process. lines_ points into chars_, so the two must change together.
 */
#include "ui/PageText.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteBatchNode.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"

using namespace eng;

namespace {

// Sizes are divided by this while the text is read, but drawChar takes the value current at
// drawing time. Set it before parsing, or glyphs and their spacing disagree.
float g_autoScale = 1.0f;

// Glyphs by character + face + size. Held for the whole process and never freed, not even at
// exit: the textures belong to a renderer that is gone by then.
std::unordered_map<std::string, RefPtr<Texture>>& glyphCache() {
    static auto* cache = new std::unordered_map<std::string, RefPtr<Texture>>();
    return *cache;
}

Texture* glyph(const std::string& ch, const std::string& face, int size) {
    const std::string key = ch + face + std::to_string(size);
    auto& cache = glyphCache();
    auto it = cache.find(key);
    // A stored null also counts as found, so a failed glyph returns null from here on.
    if (it != cache.end()) return it->second.get();
    Texture* tex = Label::renderCharacterTexture(ch, face, float(size));
    cache.emplace(key, RefPtr<Texture>(tex)); // a glyph that cannot be rendered is not tried again
    return tex;
}

// Offsets of the twelve outline copies, in units of the outline width.
constexpr int kOutline[PageText::kOutlineCopies][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1}, {-1, 0}, {-1, -1},
                                                       {0, -1}, {1, -1}, {0, -2}, {1, -2}, {2, -2}, {2, -1}};

// Limits beyond which a size or an outline would only make huge glyphs: such a tag is not valid.
constexpr int kMaxFontSize = 256;
constexpr int kMaxStroke = 32;

bool parseHex(std::string v, uint32_t& out) {
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v = v.substr(2);
    // Eight digits are what 32 bits can hold, so n cannot overflow. A bare "0x" keeps its prefix
    // and then fails on the x.
    if (v.empty() || v.size() > 8) return false;
    uint32_t n = 0;
    for (char c : v) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        n = n * 16 + uint32_t(d);
    }
    out = n;
    return true;
}

bool parseDecimal(const std::string& v, int max, int& out) {
    // Six digits at most keep n well inside an int before the comparison with max. Signs and
    // spaces are refused, and out is written only on success.
    if (v.empty() || v.size() > 6) return false;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    out = n;
    return true;
}

// Punctuation that closes what comes before it.
bool isClosingPunctuation(const std::string& ch) {
    static const char* const kClosing[] = {"，", "。", "！", "？", "、", "；", "：", "）", "》", "」", "』", "】", "…", "～",
                                           ",", ".", "!", "?", ";", ":", ")", "]", "~"};
    for (const char* k : kClosing)
        if (ch == k) return true;
    return false;
}

// Takes the lowest three bytes, red first: 0x334E79 gives 0x33, 0x4E, 0x79. Digits above those are
// dropped.
Color3B colorOf(uint32_t v) { return Color3B(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }

Node* charNode(const Size& size) {
    Node* n = Node::create();
    n->setContentSize(size);
    n->setAnchorPoint(Vec2(0, 0));
    // Both cascades are needed at each level between the label and its sprites, otherwise fading
    // or tinting the label would not reach the glyphs.
    n->setCascadeOpacityEnabled(true);
    n->setCascadeColorEnabled(true);
    return n;
}

Sprite* glyphCopy(Texture* tex, const Color3B& color, const Vec2& at) {
    Sprite* s = Sprite::createWithTexture(tex);
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(at);
    s->setColor(color);
    return s;
}

} // namespace

namespace pagetext {

size_t charLength(const std::string& text, size_t i) {
    // The first byte decides the length, for example 0xEF means 3; the following bytes must then
    // have the form 10xxxxxx. A continuation byte in first place matches no range and gives 0.
    const auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b >= 0xC0 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF7) ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

} // namespace pagetext

PageText* PageText::create() {
    auto* t = new PageText();
    if (!t->init()) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    t->setAnchorPoint(Vec2(0, 0));
    t->setCascadeOpacityEnabled(true);
    t->setCascadeColorEnabled(true);
    return t;
}

void PageText::setAutoScale(float x) {
    if (x > 1) g_autoScale = x;
}

float PageText::getAutoScale() { return g_autoScale; }

size_t PageText::glyphCacheSize() { return glyphCache().size(); }

// ---- reading ---------------------------------------------------------------------------------

PageChar PageText::textChar(const std::string& utf8) const {
    PageChar c;
    c.text = utf8;
    c.kind = PageChar::TEXT;
    c.fontSize = fontSize_;
    c.fontName = fontName_;
    c.color = textColor_;
    c.strokeColor = strokeColor_;
    c.strokeSize = strokeSize_;
    c.texture = RefPtr<Texture>(glyph(utf8, fontName_, fontSize_));
    // Without a texture the character keeps the default size and still takes part in the layout;
    // drawChar gives it an empty node.
    if (c.texture) c.size = Size(c.texture->getContentSize().width / g_autoScale, c.texture->getContentSize().height / g_autoScale);
    return c;
}

bool PageText::applyTag(const std::string& tag, std::vector<PageChar>& out) {
    // The tag comes with its brackets, so the shortest valid one has five characters, such as "[m
    // 0]". In "[s 24]" the value starts at index 3 and is 6 - 4 = 2 characters long.
    if (tag.size() < 5 || tag[2] != ' ') return false;
    const std::string value = tag.substr(3, tag.size() - 4);
    uint32_t hex = 0;
    int n = 0;
    switch (tag[1]) {
    case 'c':
        if (!parseHex(value, hex)) return false;
        textColor_ = colorOf(hex);
        return true;
    case 'b':
        if (!parseHex(value, hex)) return false;
        strokeColor_ = colorOf(hex);
        return true;
    case 'm':
        if (!parseDecimal(value, kMaxStroke, n)) return false;
        strokeSize_ = n;
        return true;
    case 's':
        // A font size of 0 is refused, whereas an outline width of 0 is valid and switches the
        // outline off.
        if (!parseDecimal(value, kMaxFontSize, n) || n < 1) return false;
        fontSize_ = n;
        return true;
    case 'f':
        fontName_ = value;
        return true;
    case 'i': {
        PageChar c;
        c.text = value;
        c.kind = PageChar::PICTURE;
        c.fontSize = fontSize_;
        c.fontName = fontName_;
        c.color = textColor_;
        c.strokeColor = strokeColor_;
        // Pictures get no outline, so they must not reserve room for one in the line.
        c.strokeSize = 0;
        // An unknown frame name still makes a valid tag: the picture stays in the list with its
        // default size, and the tag is not shown as text.
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(value)) c.size = f->getOriginalSize();
        else log("PageText: no picture %s", value.c_str());
        out.push_back(c);
        return true;
    }
    default: return false;
    }
}

void PageText::parsestr(const std::string& text, std::vector<PageChar>& out) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '[') {
            const size_t close = text.find(']', i + 1);
            // When the tag is refused, only the "[" is read as a character and reading goes on
            // right behind it, so the rest appears as plain text and may still contain valid tags.
            if (close != std::string::npos && applyTag(text.substr(i, close - i + 1), out)) {
                i = close + 1;
                continue;
            }
        }
        if (text[i] == '\n') {
            PageChar c;
            c.kind = PageChar::LINE_FEED;
            c.text = "\n";
            c.fontSize = fontSize_;
            c.strokeSize = 0;
            c.size = Size(0, fontSize_ / g_autoScale + kCharGap);
            out.push_back(c);
            ++i;
            continue;
        }
        // A byte that starts no character stands for one replacement character on its own.
        const size_t n = pagetext::charLength(text, i);
        out.push_back(textChar(n ? text.substr(i, n) : std::string(pagetext::kReplacement)));
        // Moves on by at least one byte, so malformed input cannot stall the loop.
        i += n ? n : 1;
    }
}

// ---- layout ----------------------------------------------------------------------------------

void PageText::parse(const std::string& text) {
    text_ = text;
    chars_.clear();
    lines_.clear();
    parsestr(text, chars_);
    // Must wait until chars_ is complete: layout stores pointers to its elements, and a later
    // push_back could move them.
    layout();
    setContentSize(textSize_);
    rebuild_ = true;
}

void PageText::layout() {
    // The least height of a line, taken from the font size in force after the last tag: size 20 at
    // scale 1 gives 22. An empty line keeps exactly this height.
    const float startHeight = fontSize_ / g_autoScale + kCharGap;
    PageLine line;
    line.height = startHeight;
    auto endLine = [&] {
        lines_.push_back(line);
        line = PageLine();
        line.height = startHeight;
    };
    auto add = [&](PageLine& l, const PageChar* c) {
        l.chars.push_back(c);
        l.width += c->size.width + kCharGap + c->strokeSize;
        const float h = 3.0f * c->strokeSize + c->size.height;
        if (h > l.height) l.height = h + kCharGap;
    };
    for (const PageChar& c : chars_) {
        if (c.kind == PageChar::LINE_FEED) {
            endLine();
            continue;
        }
        // Never before a line's first character: a character wider than the width stands alone.
        if (width_ > 0 && !line.chars.empty() && line.width + c.size.width > width_) {
            // A comma or a full stop does not begin a line: the character before it comes along.
            const PageChar* carried = nullptr;
            // At least two characters are required, so that carrying one over does not leave an
            // empty line behind.
            if (c.kind == PageChar::TEXT && isClosingPunctuation(c.text) && line.chars.size() > 1) {
                carried = line.chars.back();
                line.chars.pop_back();
                // The shortened line is measured again from scratch, because its height is a
                // maximum and cannot be reduced by subtracting the character taken away.
                PageLine rest;
                rest.height = startHeight;
                for (const PageChar* k : line.chars) add(rest, k);
                line = rest;
            }
            endLine();
            if (carried) add(line, carried);
        }
        add(line, &c);
    }
    // A line feed at the very end adds no empty line: "a\n" makes one line, while "a\n\nb" makes
    // three.
    if (!line.chars.empty()) endLine();
    textSize_ = Size();
    for (const PageLine& l : lines_) {
        textSize_.width = std::max(textSize_.width, l.width);
        textSize_.height += l.height;
    }
}

// ---- rendering -------------------------------------------------------------------------------

Node* PageText::drawChar(const PageChar& c) {
    if (c.kind == PageChar::LINE_FEED) return nullptr;
    Node* node = charNode(c.size);
    if (c.kind == PageChar::PICTURE) {
        if (Sprite* s = Sprite::createWithSpriteFrameName(c.text)) {
            s->setAnchorPoint(Vec2(0, 0));
            s->setColor(Color3B::WHITE);
            node->addChild(s);
        }
        return node;
    }
    Texture* tex = c.texture.get();
    if (!tex) return node;
    const float scale = 1.0f / g_autoScale;
    const int s = c.strokeSize;
    if (s < 1) {
        Sprite* one = glyphCopy(tex, c.color, Vec2(0, 0));
        one->setScale(scale);
        node->addChild(one);
        return node;
    }
    // All thirteen copies use the same texture, so one batch draws them. The glyph is added last
    // to lie on top of its outline.
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(tex, kOutlineCopies + 1);
    batch->setCascadeOpacityEnabled(true);
    batch->setCascadeColorEnabled(true);
    for (const auto& d : kOutline)
        batch->addChild(glyphCopy(tex, c.strokeColor, Vec2(float(s * d[0]), float(s * d[1] + 2 * s))));
    batch->addChild(glyphCopy(tex, c.color, Vec2(0, float(2 * s))));
    batch->setScale(scale);
    node->addChild(batch);
    return node;
}

Node* PageText::getRanderNode() const {
    Node* root = charNode(textSize_);
    float above = 0; // heights of this and the earlier lines
    for (const PageLine& line : lines_) {
        above += line.height;
        // y grows upwards, so a line's bottom edge is the total height less all lines down to and
        // including it: heights 22 and 29 put the first line at 29 and the second at 0.
        const float y = textSize_.height - above;
        float x = hAlign_ == 1 ? (textSize_.width - line.width) / 2 : hAlign_ == 2 ? textSize_.width - line.width : 0;
        for (const PageChar* c : line.chars) {
            // The outline width goes before the character, its width and the gap after it. The sum
            // must match what layout adds per character, or centred and right-aligned lines shift.
            x += c->strokeSize;
            if (Node* n = drawChar(*c)) {
                n->setPosition(Vec2(x, y));
                root->addChild(n);
            }
            x += c->size.width + kCharGap;
        }
    }
    return root;
}

std::vector<Node*> PageText::parseToSprites(const std::string& text) {
    // Uses a list of its own, so the label's text, lines and size stay as they were; settings
    // changed by tags do carry over.
    std::vector<PageChar> read;
    parsestr(text, read);
    std::vector<Node*> nodes;
    for (const PageChar& c : read)
        if (Node* n = drawChar(c)) nodes.push_back(n);
    return nodes;
}

void PageText::visit(DrawContext& parentCtx) {
    if (!isVisible()) return;
    // An invisible label returns before this and keeps its pending rebuild until it is shown. A
    // missing child also triggers a rebuild, and the old one is removed first so that two
    // renderings never overlap.
    if (rebuild_ || !getChildByTag(kRenderTag)) {
        removeChildByTag(kRenderTag, true);
        addChild(getRanderNode(), -1, kRenderTag);
        rebuild_ = false;
    }
    Node::visit(parentCtx);
}
