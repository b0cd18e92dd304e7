// TTF and character-map labels.
//
// Fonts are opened from memory (bytes from the file provider, kept alive with the font) and
// cached per (file, pixel size). Every glyph is rasterised once into a shared atlas per
// (font, outline width); a label only lays out quads, so changing its text or colour never
// re-rasterises. Outlines are separate atlas images drawn behind the fill in the outline colour.
//
// On a canvas drawn at more pixels than points (a large or high-density window) glyphs are
// rasterised at the raster scale (the font opened at k times its size) and drawn at 1/k: the layout
// (advances, lines, sizes) always comes from the font at its own size, so text breaks and measures
// the same at every scale, only sharper.
#include "engine/render/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/TextureCache.h"

namespace eng {

namespace {

constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int kPageSize = 1024;

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; extra = 1; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; extra = 2; }
        else if ((c >> 3) == 30) { cp = c & 0x07; extra = 3; }
        else { ++i; continue; } // stray continuation byte
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!ok) { ++i; continue; }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// Characters between which a line may break anywhere (CJK ideographs, kana, hangul, full-width forms).
bool isCJK(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool isSpace(uint32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool inList(uint32_t c, const char32_t* list) {
    for (; *list; ++list)
        if (uint32_t(*list) == c) return true;
    return false;
}

// Closing punctuation never starts a line and opening brackets never end one: such a character
// stays with its neighbour, and the pair moves to the next line together.
bool neverStartsLine(uint32_t c) {
    return inList(c, U"、。，．：；？！）］｝〕〉》」』】〙〗〟’”»…‥・ー々〜～％,.;:!?)]}%");
}
bool neverEndsLine(uint32_t c) { return inList(c, U"（［｛〔〈《「『【〘〖〝‘“«([{"); }

// ---------------------------------------------------------------------------------------------
// Fonts

struct FontEntry {
    std::shared_ptr<const Bytes> bytes; // TTF reads from here for the font's whole life
    TTF_Font* font = nullptr;
    int size = 0;
    ~FontEntry() {
        if (font && TTF_WasInit()) TTF_CloseFont(font);
    }
};

std::map<std::pair<std::string, int>, std::unique_ptr<FontEntry>>& fontCache() {
    static std::map<std::pair<std::string, int>, std::unique_ptr<FontEntry>> cache;
    return cache;
}

// One copy of each font file's bytes, shared by all its sizes (a CJK font is several MB).
std::map<std::string, std::weak_ptr<const Bytes>>& fontFiles() {
    static std::map<std::string, std::weak_ptr<const Bytes>> files;
    return files;
}

// The bytes of a font file, read once while any size of it is open; null when missing or empty.
std::shared_ptr<const Bytes> fontBytes(const std::string& file, bool raw) {
    const std::string key = (raw ? "raw:" : "asset:") + file;
    auto& cache = fontFiles();
    if (auto it = cache.find(key); it != cache.end())
        if (auto shared = it->second.lock()) return shared;
    auto bytes = std::make_shared<Bytes>();
    bool ok = raw ? readRawFile(file, *bytes) : (!file.empty() && files().readBytes(file, *bytes));
    if (!ok || bytes->empty()) return nullptr;
    cache[key] = bytes;
    return bytes;
}

bool ensureTTF() {
    if (TTF_WasInit()) return true;
    if (TTF_Init() != 0) {
        static bool logged = false;
        if (!logged) log("Label: TTF_Init failed: %s", TTF_GetError());
        logged = true;
        return false;
    }
    return true;
}

FontEntry* openFont(const std::string& file, float fontSize) {
    if (!ensureTTF()) return nullptr;
    int px = std::max(1, int(std::lround(fontSize)));
    auto key = std::make_pair(file, px);
    auto& cache = fontCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();

    auto e = std::make_unique<FontEntry>();
    e->size = px;
    e->bytes = file.empty() ? nullptr : fontBytes(file, false);
    if (!e->bytes) {
        static std::set<std::string> logged;
        if (logged.insert(file).second)
            log("Label: font \"%s\" not found, using %s", file.c_str(), kFallbackFont);
        e->bytes = fontBytes(kFallbackFont, true);
        if (!e->bytes) {
            static bool loggedFallback = false;
            if (!loggedFallback) log("Label: fallback font %s is missing", kFallbackFont);
            loggedFallback = true;
            cache[key] = nullptr;
            return nullptr;
        }
    }
    SDL_RWops* rw = SDL_RWFromConstMem(e->bytes->data(), int(e->bytes->size()));
    e->font = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!e->font) {
        log("Label: cannot open font \"%s\": %s", file.c_str(), TTF_GetError());
        cache[key] = nullptr;
        return nullptr;
    }
    FontEntry* raw = e.get();
    cache[key] = std::move(e);
    return raw;
}

// ---------------------------------------------------------------------------------------------
// Glyph atlas

// The page's texture belongs to the texture cache under the page's key, so that it goes away with
// the cache's textures (before the renderer does, at shutdown) and is rebuilt from the CPU copy on
// the next draw when the cache dropped it.
struct AtlasPage {
    SDL_Surface* surface = nullptr; // CPU copy; new glyphs are blitted here, then uploaded
    std::string key;
    bool dirty = false;
    int shelfX = 0, shelfY = 0, shelfH = 0;
    ~AtlasPage() {
        if (surface) SDL_FreeSurface(surface);
    }
    // Looked up on every use (once per label draw): the cache may have dropped it meanwhile.
    Texture* texture() {
        TextureCache* cache = Director::getInstance()->getTextureCache();
        Texture* cached = cache->getTextureForKey(key);
        if (!cached) {
            Texture* t = Texture::createFromSurface(surface, key);
            if (!t || !t->sdl()) return nullptr;
            cache->addTexture(t, key);
            cached = t;
            dirty = false;
            return cached;
        }
        if (dirty) upload(cached);
        return cached;
    }
    void upload(Texture* tex) {
        dirty = false;
        SDL_Texture* t = tex->sdl();
        if (!t) return;
        Uint32 fmt = 0;
        SDL_QueryTexture(t, &fmt, nullptr, nullptr, nullptr);
        if (fmt == surface->format->format) {
            SDL_UpdateTexture(t, nullptr, surface->pixels, surface->pitch);
        } else {
            std::vector<uint8_t> px(size_t(surface->w) * size_t(surface->h) * 4);
            SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch, fmt,
                              px.data(), surface->w * 4);
            SDL_UpdateTexture(t, nullptr, px.data(), surface->w * 4);
        }
    }
};

struct GlyphImage {
    int page = -1;            // -1: nothing to draw (blank or failed)
    SDL_Rect rect{0, 0, 0, 0}; // in the page
    float left = 0;           // from the pen position to the image's left edge
    float top = 0;            // from the line's top to the image's top edge
};

struct GlyphAtlas {
    FontEntry* font = nullptr; // at the raster scale
    int outline = 0;           // in the font's pixels (the label's width times the scale)
    int scale = 1;
    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::map<uint32_t, GlyphImage> glyphs;

    const GlyphImage& get(uint32_t cp) {
        auto it = glyphs.find(cp);
        if (it != glyphs.end()) return it->second;
        GlyphImage g;
        TTF_SetFontOutline(font->font, outline);
        SDL_Surface* s = TTF_RenderGlyph32_Blended(font->font, cp, SDL_Color{255, 255, 255, 255});
        TTF_SetFontOutline(font->font, 0);
        int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
        TTF_GlyphMetrics32(font->font, cp, &minx, &maxx, &miny, &maxy, &adv);
        if (s && s->w > 0 && s->h > 0) {
            // SDL_ttf lays a single glyph out from min(0, minx); an outline grows it on every side.
            g.left = float(std::min(0, minx) - outline);
            g.top = float(-outline);
            place(s, g);
        }
        if (s) SDL_FreeSurface(s);
        return glyphs.emplace(cp, g).first->second;
    }

    void place(SDL_Surface* s, GlyphImage& g) {
        if (s->w + 2 > kPageSize || s->h + 2 > kPageSize) return;
        AtlasPage* p = pages.empty() ? nullptr : pages.back().get();
        auto fits = [&](AtlasPage* pg) {
            if (pg->shelfX + s->w + 1 > kPageSize) {
                pg->shelfY += pg->shelfH + 1;
                pg->shelfX = 0;
                pg->shelfH = 0;
            }
            return pg->shelfY + s->h + 1 <= kPageSize;
        };
        if (!p || !fits(p)) {
            auto np = std::make_unique<AtlasPage>();
            np->surface = SDL_CreateRGBSurfaceWithFormat(0, kPageSize, kPageSize, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!np->surface) return;
            SDL_FillRect(np->surface, nullptr, 0);
            static int pageCounter = 0;
            np->key = "label-atlas:" + std::to_string(++pageCounter);
            pages.push_back(std::move(np));
            p = pages.back().get();
            fits(p);
        }
        SDL_Rect dst{p->shelfX + 1, p->shelfY + 1, s->w, s->h};
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(s, nullptr, p->surface, &dst);
        p->shelfX += s->w + 1;
        p->shelfH = std::max(p->shelfH, s->h + 1);
        p->dirty = true;
        g.page = int(pages.size()) - 1;
        g.rect = dst;
    }
};

std::map<std::pair<FontEntry*, int>, std::unique_ptr<GlyphAtlas>>& atlases() {
    static std::map<std::pair<FontEntry*, int>, std::unique_ptr<GlyphAtlas>> a;
    return a;
}

void releaseAllFonts() {
    atlases().clear(); // the atlases render from the fonts
    fontCache().clear();
}

int g_rasterScale = 1;
uint64_t g_rasterGeneration = 0;

// `f` is the font at the label's size; at a raster scale above 1 the atlas uses the same file at
// that many times the size.
GlyphAtlas* atlasFor(FontEntry* f, const std::string& file, float fontSize, int outline) {
    const int k = g_rasterScale;
    FontEntry* raster = k > 1 ? openFont(file, fontSize * float(k)) : f;
    if (!raster) raster = f;
    const int scale = raster == f ? 1 : k;
    auto key = std::make_pair(raster, outline * scale);
    auto& a = atlases();
    auto it = a.find(key);
    if (it != a.end()) return it->second.get();
    auto at = std::make_unique<GlyphAtlas>();
    at->font = raster;
    at->outline = outline * scale;
    at->scale = scale;
    GlyphAtlas* raw = at.get();
    a[key] = std::move(at);
    return raw;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct Label::Impl {
    // One quad in node space; colourKind 0 = fill (text colour), 1 = outline colour.
    struct LocalQuad {
        Texture* tex = nullptr; // owned by an atlas page or the char-map picture
        AtlasPage* page = nullptr;
        float x0, y0, x1, y1;
        float u0, v0, u1, v1;
        int colourKind = 0;
    };
    std::vector<LocalQuad> quads;
    Size contentSize;
    int lineCount = 0;
    RefPtr<Texture> charMapTexture;
};

Label::Label() : impl_(std::make_unique<Impl>()) {}
Label::~Label() = default;

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize, const Size& dimensions,
                            TextHAlignment hAlign, TextVAlignment vAlign) {
    auto* l = new Label();
    l->init();
    l->fontFile_ = fontFile;
    l->fontSize_ = fontSize;
    l->dimensions_ = dimensions;
    l->hAlign_ = hAlign;
    l->vAlign_ = vAlign;
    l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    l->text_ = text;
    l->autorelease();
    return l;
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    if (itemWidth <= 0 || itemHeight <= 0) {
        log("Label: char map %s has an invalid glyph size %dx%d", charMapFile.c_str(), itemWidth, itemHeight);
        return nullptr;
    }
    Texture* tex = Director::getInstance()->getTextureCache()->addImage(charMapFile);
    if (!tex) return nullptr; // the cache logged the missing picture
    auto* l = new Label();
    l->init();
    l->charMap_ = true;
    l->charMapFile_ = charMapFile;
    l->itemWidth_ = itemWidth;
    l->itemHeight_ = itemHeight;
    l->startChar_ = startCharMap;
    l->impl_->charMapTexture = tex;
    l->setAnchorPoint(Vec2(0, 0));
    l->autorelease();
    return l;
}

void Label::markDirty() {
    layoutDirty_ = true;
    dirty_ = true; // the anchor in points follows the new size
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    markDirty();
}

void Label::setTextColor(const Color4B& c) { textColor_ = c; }

void Label::enableOutline(const Color4B& color, int width) {
    outlineColor_ = color;
    if (width < 0) width = 0;
    if (width != outlineWidth_) {
        outlineWidth_ = width;
        markDirty();
    }
}

void Label::disableEffect() {
    if (outlineWidth_ != 0) {
        outlineWidth_ = 0;
        markDirty();
    }
}

void Label::setTTFFontSize(float size) {
    if (size != fontSize_) {
        fontSize_ = size;
        markDirty();
    }
}

void Label::setDimensions(float width, float height) {
    dimensions_ = Size(std::max(0.f, width), std::max(0.f, height));
    markDirty();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign_ = h;
    vAlign_ = v;
    markDirty();
}

void Label::setLineSpacing(float s) {
    lineSpacing_ = s;
    markDirty();
}

const Size& Label::getContentSize() const {
    layoutIfNeeded();
    return impl_->contentSize;
}

int Label::getLineCount() const {
    layoutIfNeeded();
    return impl_->lineCount;
}

void Label::setRasterScale(int k) {
    k = std::clamp(k, 1, kMaxRasterScale);
    if (k == g_rasterScale) return;
    g_rasterScale = k;
    ++g_rasterGeneration; // every label lays its quads out again on its next draw
}

int Label::getRasterScale() { return g_rasterScale; }

void Label::layoutIfNeeded() const {
    if (!layoutDirty_ && laidOutAt_ == g_rasterGeneration) return;
    layoutDirty_ = false;
    laidOutAt_ = g_rasterGeneration;
    Impl& im = *impl_;
    im.quads.clear();
    im.lineCount = 0;
    std::vector<uint32_t> cps = decodeUtf8(text_);

    if (charMap_) {
        Texture* tex = im.charMapTexture.get();
        int cols = tex ? tex->getPixelsWide() / itemWidth_ : 0;
        int rows = tex ? tex->getPixelsHigh() / itemHeight_ : 0;
        float tw = tex ? float(tex->getPixelsWide()) : 1, th = tex ? float(tex->getPixelsHigh()) : 1;
        std::vector<std::vector<int>> lines(1);
        for (uint32_t c : cps) {
            if (c == '\n') { lines.emplace_back(); continue; }
            long idx = long(c) - long(startChar_);
            if (idx < 0 || cols <= 0 || idx >= long(cols) * rows) continue; // not in the picture
            lines.back().push_back(int(idx));
        }
        size_t maxLen = 0;
        for (auto& l : lines) maxLen = std::max(maxLen, l.size());
        float h = float(itemHeight_) * float(lines.size());
        for (size_t li = 0; li < lines.size(); ++li) {
            float top = h - float(li) * float(itemHeight_);
            for (size_t i = 0; i < lines[li].size(); ++i) {
                int idx = lines[li][i];
                int cx = (idx % cols) * itemWidth_, cy = (idx / cols) * itemHeight_;
                Impl::LocalQuad q;
                q.tex = tex;
                q.x0 = float(i) * float(itemWidth_);
                q.x1 = q.x0 + float(itemWidth_);
                q.y1 = top;
                q.y0 = top - float(itemHeight_);
                q.u0 = float(cx) / tw;
                q.v0 = float(cy) / th;
                q.u1 = float(cx + itemWidth_) / tw;
                q.v1 = float(cy + itemHeight_) / th;
                im.quads.push_back(q);
            }
        }
        im.lineCount = int(lines.size());
        im.contentSize = Size(float(maxLen) * float(itemWidth_), cps.empty() ? 0.f : h);
        if (cps.empty()) im.contentSize = Size(0, float(itemHeight_));
        const_cast<Label*>(this)->contentSize_ = im.contentSize;
        return;
    }

    FontEntry* font = openFont(fontFile_, fontSize_);
    if (!font) {
        im.contentSize = dimensions_;
        const_cast<Label*>(this)->contentSize_ = im.contentSize;
        return;
    }
    TTF_Font* f = font->font;
    const float ow = float(outlineWidth_);
    auto advanceOf = [&](uint32_t c) {
        int minx, maxx, miny, maxy, adv = 0;
        if (TTF_GlyphMetrics32(f, c, &minx, &maxx, &miny, &maxy, &adv) != 0) return 0.f;
        return float(adv);
    };
    auto kerning = [&](uint32_t a, uint32_t b) { return a ? float(TTF_GetFontKerningSizeGlyphs32(f, a, b)) : 0.f; };

    // Line breaking: lines of code points. Breaks are allowed at spaces and around CJK characters,
    // except before closing and after opening punctuation; a Latin word longer than the line is
    // broken where it overflows.
    struct Line { std::vector<uint32_t> cps; float width = 0; };
    std::vector<Line> lines;
    const float maxW = dimensions_.width > 0 ? dimensions_.width - 2 * ow : 0;
    auto measure = [&](const std::vector<uint32_t>& v) {
        float w = 0;
        uint32_t prev = 0;
        for (uint32_t c : v) { w += kerning(prev, c) + advanceOf(c); prev = c; }
        return w;
    };
    size_t start = 0;
    while (start <= cps.size()) {
        size_t end = start;
        while (end < cps.size() && cps[end] != '\n') ++end;
        std::vector<uint32_t> para(cps.begin() + long(start), cps.begin() + long(end));
        if (maxW <= 0) {
            lines.push_back({para, 0});
        } else {
            // Tokens: a single CJK character, a run of spaces, or a run of other characters.
            std::vector<std::vector<uint32_t>> tokens;
            for (size_t i = 0; i < para.size();) {
                size_t j = i + 1;
                if (isCJK(para[i])) {
                } else if (isSpace(para[i])) {
                    while (j < para.size() && isSpace(para[j])) ++j;
                } else {
                    while (j < para.size() && !isSpace(para[j]) && !isCJK(para[j])) ++j;
                }
                std::vector<uint32_t> tok(para.begin() + long(i), para.begin() + long(j));
                i = j;
                const bool glue = !tokens.empty() && !isSpace(tok.front()) && !isSpace(tokens.back().back()) &&
                                  (neverStartsLine(tok.front()) || neverEndsLine(tokens.back().back()));
                if (glue) tokens.back().insert(tokens.back().end(), tok.begin(), tok.end());
                else tokens.push_back(std::move(tok));
            }
            Line cur;
            bool wrapped = false;
            auto flush = [&] {
                while (!cur.cps.empty() && isSpace(cur.cps.back())) cur.cps.pop_back();
                lines.push_back(cur);
                cur = Line{};
                wrapped = true;
            };
            auto fitsWith = [&](const std::vector<uint32_t>& tok) {
                std::vector<uint32_t> trial = cur.cps;
                trial.insert(trial.end(), tok.begin(), tok.end());
                return measure(trial) <= maxW;
            };
            for (auto& tok : tokens) {
                if (isSpace(tok[0])) {
                    if (cur.cps.empty() && wrapped) continue; // no leading space on a wrapped line
                    if (fitsWith(tok)) cur.cps.insert(cur.cps.end(), tok.begin(), tok.end());
                    else flush(); // break at the space, which disappears
                    continue;
                }
                if (fitsWith(tok)) {
                    cur.cps.insert(cur.cps.end(), tok.begin(), tok.end());
                    continue;
                }
                bool onlySpaces = std::all_of(cur.cps.begin(), cur.cps.end(), isSpace);
                if (!onlySpaces) flush();
                else cur.cps.clear();
                if (measure(tok) <= maxW) {
                    cur.cps = tok;
                    continue;
                }
                // A word wider than the whole line: break it where it overflows.
                for (uint32_t c : tok) {
                    std::vector<uint32_t> one{c};
                    if (!cur.cps.empty() && !fitsWith(one)) flush();
                    cur.cps.push_back(c);
                }
            }
            flush();
        }
        start = end + 1;
    }
    for (auto& l : lines) {
        std::vector<uint32_t> trimmed = l.cps;
        while (!trimmed.empty() && isSpace(trimmed.back())) trimmed.pop_back();
        l.width = measure(trimmed);
    }

    const float lineH = float(TTF_FontLineSkip(f)) + lineSpacing_;
    const float fontH = float(TTF_FontHeight(f));
    float textW = 0;
    for (auto& l : lines) textW = std::max(textW, l.width);
    textW += 2 * ow;
    float textH = lines.empty() ? 0 : lineH * float(lines.size() - 1) + fontH + 2 * ow;
    Size box(dimensions_.width > 0 ? dimensions_.width : textW, dimensions_.height > 0 ? dimensions_.height : textH);
    im.contentSize = box;
    im.lineCount = int(lines.size());
    const_cast<Label*>(this)->contentSize_ = box;

    float top; // node-space y of the text block's top
    switch (vAlign_) {
    case TextVAlignment::TOP: top = box.height; break;
    case TextVAlignment::CENTER: top = box.height - (box.height - textH) * 0.5f; break;
    default: top = textH; break;
    }
    GlyphAtlas* fill = atlasFor(font, fontFile_, fontSize_, 0);
    GlyphAtlas* outline = outlineWidth_ > 0 ? atlasFor(font, fontFile_, fontSize_, outlineWidth_) : nullptr;
    auto addQuad = [&](GlyphAtlas* at, const GlyphImage& g, float penX, float lineTop, int kind) {
        if (g.page < 0) return;
        AtlasPage* p = at->pages[size_t(g.page)].get();
        const float k = float(at->scale); // the image's pixels per point
        Impl::LocalQuad q;
        q.page = p;
        q.x0 = penX + g.left / k;
        q.x1 = q.x0 + float(g.rect.w) / k;
        q.y1 = lineTop - g.top / k;
        q.y0 = q.y1 - float(g.rect.h) / k;
        q.u0 = float(g.rect.x) / kPageSize;
        q.v0 = float(g.rect.y) / kPageSize;
        q.u1 = float(g.rect.x + g.rect.w) / kPageSize;
        q.v1 = float(g.rect.y + g.rect.h) / kPageSize;
        q.colourKind = kind;
        im.quads.push_back(q);
    };
    // Outline quads first so every fill lies above every outline (neighbouring glyphs' outlines
    // would otherwise cover the previous glyph's fill).
    for (int pass = outline ? 0 : 1; pass < 2; ++pass) {
        for (size_t li = 0; li < lines.size(); ++li) {
            const Line& l = lines[li];
            float x;
            switch (hAlign_) {
            case TextHAlignment::LEFT: x = ow; break;
            case TextHAlignment::CENTER: x = (box.width - l.width) * 0.5f; break;
            default: x = box.width - l.width - ow; break;
            }
            float lineTop = top - ow - lineH * float(li);
            uint32_t prev = 0;
            for (uint32_t c : l.cps) {
                x += kerning(prev, c);
                if (pass == 0) addQuad(outline, outline->get(c), x, lineTop, 1);
                else addQuad(fill, fill->get(c), x, lineTop, 0);
                x += advanceOf(c);
                prev = c;
            }
        }
    }
}

void Label::draw(Renderer& r, const Affine& t) {
    layoutIfNeeded();
    const Color3B& dc = displayedColor_;
    float op = float(displayedOpacity_) / 255.f;
    Color4B fillC(uint8_t(textColor_.r * dc.r / 255), uint8_t(textColor_.g * dc.g / 255),
                  uint8_t(textColor_.b * dc.b / 255), uint8_t(float(textColor_.a) * op));
    Color4B outC(outlineColor_.r, outlineColor_.g, outlineColor_.b, uint8_t(float(outlineColor_.a) * op));
    if (charMap_) fillC = Color4B(dc.r, dc.g, dc.b, displayedOpacity_);
    AtlasPage* lastPage = nullptr;
    Texture* pageTex = nullptr;
    for (auto& lq : impl_->quads) {
        Texture* tex = lq.tex;
        if (lq.page) {
            if (lq.page != lastPage) {
                lastPage = lq.page;
                pageTex = lq.page->texture();
            }
            tex = pageTex;
        }
        if (!tex) continue;
        Quad q;
        q.bl = t.apply({lq.x0, lq.y0});
        q.br = t.apply({lq.x1, lq.y0});
        q.tl = t.apply({lq.x0, lq.y1});
        q.tr = t.apply({lq.x1, lq.y1});
        q.u0 = lq.u0;
        q.v0 = lq.v0;
        q.u1 = lq.u1;
        q.v1 = lq.v1;
        q.color = lq.colourKind == 1 ? outC : fillC;
        r.drawQuad(tex, q, BlendMode::Alpha);
    }
}

void Label::releaseFontCaches() { releaseAllFonts(); }

Texture* Label::renderCharacterTexture(const std::string& utf8Char, const std::string& fontFile, float fontSize) {
    FontEntry* font = openFont(fontFile, fontSize);
    if (!font || utf8Char.empty()) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font->font, utf8Char.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) {
        log("Label: cannot render \"%s\": %s", utf8Char.c_str(), TTF_GetError());
        return nullptr;
    }
    Texture* tex = Texture::createFromSurface(s, "char:" + utf8Char);
    SDL_FreeSurface(s);
    return tex;
}

} // namespace eng
