// A rich-text label: a UTF-8 text with inline markup for the text colour ([c 0xrrggbb]), the
// outline colour ([b ...]) and width ([m n]), the font size ([s n]) and face ([f file]) and inline
// pictures ([i frame.png]). A "[" that does not start a valid tag is shown as text. The text is
// broken into lines at the width (0: no breaking; a closing punctuation mark never begins a line,
// the character before it comes along), lines are aligned left, centre or right, and
// every character is its own small node: the glyph texture (from one cache shared by all labels)
// drawn once, or thirteen times when it has an outline. The tutorials' texts use it.
//
// The picture is rebuilt when the label is next visited after a parse (child 9999 at z -1).
#pragma once
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/core/Node.h"

namespace eng {
class Texture;
}

// One character of a parsed text, fields in the order the format gives them.
struct PageChar {
    enum Kind { TEXT = 0, PICTURE = 1, LINE_FEED = 2 };
    std::string text;  // the UTF-8 character, or the frame name of a picture
    eng::Size size;    // in design points (already divided by the global scale)
    int fontSize = 20;
    int kind = TEXT;
    eng::Color3B color;
    std::string fontName;
    int strokeSize = 1;
    eng::Color3B strokeColor;
    eng::RefPtr<eng::Texture> texture; // the cached glyph (text characters only)
};

struct PageLine {
    std::vector<const PageChar*> chars;
    float width = 0;
    float height = 0;
};

class PageText : public eng::Node {
public:
    static constexpr int kRenderTag = 9999;
    // Twelve outline copies and the glyph itself.
    static constexpr int kOutlineCopies = 12;
    static constexpr int kCharGap = 2;

    static PageText* create();

    void setWidth(float w) { width_ = w; }
    float getWidth() const { return width_; }
    void setFontSize(int n) { fontSize_ = n; }
    int getFontSize() const { return fontSize_; }
    void setFontName(const std::string& name) { fontName_ = name; }
    const std::string& getFontName() const { return fontName_; }
    void setTextColor(const eng::Color3B& c) { textColor_ = c; }
    const eng::Color3B& getTextColor() const { return textColor_; }
    void setStrokeColor(const eng::Color3B& c) { strokeColor_ = c; }
    const eng::Color3B& getStrokeColor() const { return strokeColor_; }
    void setStrokeSize(int s) { strokeSize_ = s; }
    int getStrokeSize() const { return strokeSize_; }
    // 0 left, 1 centre, 2 right.
    void setHAlignment(int a) { hAlign_ = a; }
    int getHAlignment() const { return hAlign_; }
    // Stored only.
    void setVAlignmen(int a) { vAlign_ = a; }
    int getVAlignmen() const { return vAlign_; }

    // Reads the markup and lays the text out; the content size becomes the text's size and the
    // next visit rebuilds the picture. Settings changed by tags stay changed.
    void parse(const std::string& text);
    // Reads the markup and returns one unpositioned node per character that is not a line feed.
    std::vector<eng::Node*> parseToSprites(const std::string& text);

    const std::string& getText() const { return text_; }
    const std::vector<PageChar>& getChars() const { return chars_; }
    const std::vector<PageLine>& getLines() const { return lines_; }
    // A new node of the text's size holding every character at its place.
    eng::Node* getRanderNode() const;
    // The node of one character (a picture, a glyph, a glyph with its outline), null for a line feed.
    static eng::Node* drawChar(const PageChar& c);

    // The global scale character sizes are divided by; changed only to values above 1.
    static void setAutoScale(float x);
    static float getAutoScale();
    // Glyph textures rendered so far (shared by all labels, never evicted).
    static size_t glyphCacheSize();

    void visit(eng::DrawContext& parentCtx) override;

private:
    // The markup read into characters (appended to `out`), the settings changed by its tags.
    void parsestr(const std::string& text, std::vector<PageChar>& out);
    // Applies a tag "[x value]" when it is valid; false leaves everything unchanged.
    bool applyTag(const std::string& tag, std::vector<PageChar>& out);
    PageChar textChar(const std::string& utf8) const;
    void layout();

    float width_ = 0;
    int fontSize_ = 20;
    std::string fontName_;
    eng::Color3B textColor_{0x33, 0x4E, 0x79};
    eng::Color3B strokeColor_{0xaf, 0xcb, 0xf8};
    int strokeSize_ = 1;
    int hAlign_ = 0;
    int vAlign_ = 0;
    eng::Size textSize_;
    std::string text_;
    std::vector<PageChar> chars_;
    std::vector<PageLine> lines_;
    bool rebuild_ = false;
};

namespace pagetext {
// The length in bytes of the UTF-8 character that starts at text[i]: 1 to 4 for a well-formed
// character, 0 when the byte cannot start one (or the sequence is cut short or malformed), in
// which case that byte alone stands for one replacement character.
size_t charLength(const std::string& text, size_t i);
// The replacement character shown for a byte that starts no character.
inline constexpr const char* kReplacement = "\xEF\xBF\xBD";
} // namespace pagetext
