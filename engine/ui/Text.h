// Text widgets: Text ("tab_*", "lab_*": a TTF label with box, alignment, colour and outline),
// TextAtlas ("atl_*": digits from a character-map picture) and TextField ("txf_*": editable text
// with a placeholder, fed by the desktop keyboard while it holds the input focus: typed text,
// an input method's composition shown until it is committed, backspace, return and pasting).
#pragma once
#include <functional>
#include <string>

#include "engine/render/Label.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

// Shared by the text widgets: owns the internal label (an unnamed child drawn below every other
// child) and keeps the widget's content size equal to the label's.
class TextBase : public Widget {
public:
    const Size& getContentSize() const override;
    Label* getVirtualRenderer() const { return label_; }

protected:
    void setLabel(Label* label);
    void syncSize() const;
    Label* label_ = nullptr; // child
};

class Text : public TextBase {
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontFile, float fontSize);
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // Number of characters (not bytes).
    size_t getStringLength() const;
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    void setFontName(const std::string& fontFile);
    const std::string& getFontName() const { return font_; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return color_; }
    // A box fixes the content size; lines wrap inside it and align within it.
    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const { return area_; }
    void setTextHorizontalAlignment(TextHAlignment h);
    void setTextVerticalAlignment(TextVAlignment v);
    TextHAlignment getTextHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getTextVerticalAlignment() const { return vAlign_; }
    void enableOutline(const Color4B& color, int width = 1);
    void disableEffect();
    // Setting a content size is the same as setting the box.
    void setContentSize(const Size& s) override { setTextAreaSize(s); }

private:
    void rebuild();
    std::string text_, font_;
    float fontSize_ = 20;
    Size area_;
    Color4B color_{255, 255, 255, 255};
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    Color4B outlineColor_{0, 0, 0, 255};
    int outlineWidth_ = 0;
};

class TextAtlas : public TextBase {
public:
    static TextAtlas* create();
    // startCharMap: the character of the picture's first glyph (e.g. "0" or ".").
    static TextAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                             const std::string& startCharMap);
    void setProperty(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                     const std::string& startCharMap);
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    size_t getStringLength() const { return text_.size(); }

private:
    std::string text_;
};

class TextField : public TextBase {
public:
    enum class EventType { ATTACH_WITH_IME, DETACH_WITH_IME, INSERT_TEXT, DELETE_BACKWARD };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontFile, float fontSize);
    ~TextField() override;
    bool init() override;

    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setPlaceHolderColor(const Color4B& c);
    void setTextColor(const Color4B& c);
    void setFontSize(float size);
    void setFontName(const std::string& fontFile);
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    size_t getStringLength() const;
    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const { return maxLengthEnabled_; }
    // Maximum number of characters while the limit is enabled.
    void setMaxLength(int length);
    int getMaxLength() const { return maxLength_; }
    void setTextAreaSize(const Size& size);
    void setContentSize(const Size& s) override { setTextAreaSize(s); }
    void setTextHorizontalAlignment(TextHAlignment h);
    void setTextVerticalAlignment(TextVAlignment v);
    void addEventListener(EventCallback cb) { eventCallback_ = std::move(cb); }

    // Input focus: a tap on the field attaches it; closeIME (or Return) detaches it.
    void attachWithIME();
    void closeIME() { detachWithIME(); }
    void detachWithIME();
    void didNotSelectSelf() { detachWithIME(); }
    bool isAttachedWithIME() const { return focused() == this; }

    // Typing: the text as the user typed it (UTF-8) and one character deleted backwards. Both
    // respect the length limit and send INSERT_TEXT / DELETE_BACKWARD. Line breaks are dropped
    // (a field holds one line).
    void insertText(const std::string& utf8);
    void deleteBackward();
    // What an input method is composing (shown after the text until it commits through
    // insertText, which clears it); sends no event.
    void setComposition(const std::string& utf8);
    const std::string& getComposition() const { return composition_; }

    // Host-loop hooks: the desktop loop feeds SDL text input and editing (the composition),
    // Backspace, Return and a paste (the clipboard's text) to the field that holds the focus
    // (none: ignored). Return true when a field took the input.
    static bool handleTextInput(const char* utf8);
    static bool handleTextEditing(const char* utf8);
    static bool handleBackspace();
    static bool handleReturn();
    static bool handlePaste(const std::string& utf8);
    static TextField* focused();
    // Told of every input a focused field took through those hooks (a recorder listens); null
    // stops it. The composition is not reported: only what it commits.
    enum class Input { TEXT, PASTE, BACKSPACE, RETURN };
    using InputObserver = std::function<void(Input kind, const std::string& utf8)>;
    static void setInputObserver(InputObserver observer);

    void onExit() override;

protected:
    void onReleasedInside() override;

private:
    void sendEvent(EventType t);
    void refresh();
    void rebuild();
    void placeInputMethod();
    std::string placeholder_, text_, font_, composition_;
    float fontSize_ = 20;
    Size area_;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::CENTER;
    Color4B textColor_{255, 255, 255, 255}, placeholderColor_{166, 166, 166, 255};
    bool maxLengthEnabled_ = false;
    int maxLength_ = 0;
    EventCallback eventCallback_;
};

// Number of UTF-8 characters in s.
size_t utf8Length(const std::string& s);

} // namespace eng::ui
