// Text nodes. TTF labels rasterise glyphs with SDL2_ttf into a shared glyph atlas (per font file,
// size and outline), break lines themselves (CJK text breaks between any two characters, Latin
// words stay whole, closing punctuation never starts a line and opening brackets never end one)
// and align inside an optional box. Character-map labels cut a fixed-size glyph
// picture: glyph index = character code - first character.
//
// (Interface fixed by the lead; implementation in Label.cpp.)
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"

namespace eng {

class Texture;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Label : public Node {
public:
    // fontFile is a resource name read through the file provider (e.g. "fonts/YAFont.ttf");
    // an empty or missing font falls back to the platform default CJK font with a log line.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    // Fixed-size glyph picture (file through the texture cache).
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setTextColor(const Color4B& c);
    const Color4B& getTextColor() const { return textColor_; }
    // Outline of the given width in points around every glyph (TTF labels).
    void enableOutline(const Color4B& color, int width);
    void disableEffect();
    void setSystemFontSize(float size) { setTTFFontSize(size); }
    void setTTFFontSize(float size);
    float getTTFFontSize() const { return fontSize_; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return dimensions_; }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(hAlign_, v); }
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }
    // Extra space between lines in points.
    void setLineSpacing(float s);
    // Content size is the box when dimensions are set, else the text's own extent.
    const Size& getContentSize() const override;
    void draw(Renderer& r, const Affine& transform) override;
    bool isCharMap() const { return charMap_; }
    // Number of lines after wrapping (for tests and layout).
    int getLineCount() const;

    // Renders one character (font file or default font when empty) to a texture the caller may
    // keep; the texture's size is the glyph's (used by marked-up text).
    static Texture* renderCharacterTexture(const std::string& utf8Char, const std::string& fontFile, float fontSize);
    // Closes every cached font and frees the glyph atlases; for the host's shutdown, before the
    // font library closes (labels still alive must not be drawn or laid out afterwards).
    static void releaseFontCaches();
    // Glyphs are rasterised at k times their size and drawn at 1/k (1 to kMaxRasterScale), for a
    // canvas drawn at about k pixels a point; the renderer sets it. Layouts do not change with it.
    static constexpr int kMaxRasterScale = 3;
    static void setRasterScale(int k);
    static int getRasterScale();

    Label();
    ~Label() override;

    struct Impl;

protected:
    void markDirty();
    void layoutIfNeeded() const;

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 20;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    Color4B textColor_{255, 255, 255, 255};
    Color4B outlineColor_{0, 0, 0, 255};
    int outlineWidth_ = 0;
    float lineSpacing_ = 0;
    bool charMap_ = false;
    int itemWidth_ = 0, itemHeight_ = 0, startChar_ = 0;
    std::string charMapFile_;
    std::unique_ptr<Impl> impl_;
    mutable bool layoutDirty_ = true;
    mutable uint64_t laidOutAt_ = 0; // the raster scale's generation the quads were made for
};

} // namespace eng
