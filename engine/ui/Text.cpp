/*
 * Wraps engine labels as widgets for plain text, character-map text and an editable input field.
 * TextBase owns the link to the label and copies its size into the widget whenever the size is
 * asked for. Setters store their value first and then update the label or, where none exists,
 * build one from the stored values. For input, the static handle functions pass typed text, pastes
 * and keys to the one field held in g_focused, which edits its string, refreshes its label and
 * sends an event.
 */
#include "engine/ui/Text.h"

#include <SDL.h>

#include <climits>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"

namespace eng::ui {

// Counts code points by skipping continuation bytes, which have the bit pattern 10xxxxxx. An "é"
// stored as two bytes counts once.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

namespace {
// Byte length of the first n characters.
size_t utf8Prefix(const std::string& s, size_t n) {
    size_t i = 0, count = 0;
    while (i < s.size()) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops at the first byte of character n + 1, so a cut here does not split a
            // character. For "aéb" and n = 2 the result is 3 bytes. A string with n characters or
            // fewer gives its full size.
            if (count == n) break;
            ++count;
        }
        ++i;
    }
    return i;
}
constexpr int kLabelZ = INT_MIN / 2; // below every user child
} // namespace

// ---- TextBase ----

void TextBase::setLabel(Label* label) {
    // The base class calls reach the widget's direct children. A null label just removes the old
    // one.
    if (label_) Node::removeChild(label_, true);
    label_ = label;
    if (!label_) return;
    label_->setAnchorPoint(Vec2::ZERO);
    label_->setPosition(Vec2::ZERO);
    Node::addChild(label_, kLabelZ);
    syncSize();
}

// Const because getContentSize needs it, yet it updates the cached size: the label can change its
// size on its own, and the widget picks that up on the next query.
void TextBase::syncSize() const {
    if (!label_) return;
    const Size& s = label_->getContentSize();
    if (s != contentSize_) {
        auto* self = const_cast<TextBase*>(this);
        self->contentSize_ = s;
        // Set only on a real change, so repeated size queries do not mark the widget again.
        self->dirty_ = true;
    }
}

const Size& TextBase::getContentSize() const {
    syncSize();
    return contentSize_;
}

// ---- Text ----

Text* Text::create() { return createAndInit<Text>(); }

Text* Text::create(const std::string& text, const std::string& fontFile, float fontSize) {
    Text* t = create();
    if (!t) return nullptr;
    // The fields are written directly instead of through the setters, each of which would build or
    // update a label; one rebuild then uses all of them.
    t->text_ = text;
    t->font_ = fontFile;
    t->fontSize_ = fontSize;
    t->rebuild();
    return t;
}

// The label is made on first use, so that a layout setting the font does not build it twice.
bool Text::init() { return true; }

void Text::rebuild() {
    Label* l = Label::createWithTTF(text_, font_, fontSize_, area_, hAlign_, vAlign_);
    // On failure the previous label, if there is one, stays in place, and the stored values are
    // used by the next attempt.
    if (!l) {
        log("Text: cannot create a label with font %s", font_.c_str());
        return;
    }
    // A new label knows nothing of the colour and outline set earlier, so they are applied again
    // before it replaces the old one.
    l->setTextColor(color_);
    if (outlineWidth_ > 0) l->enableOutline(outlineColor_, outlineWidth_);
    setLabel(l);
}

void Text::setString(const std::string& text) {
    text_ = text;
    if (!label_) rebuild();
    else label_->setString(text);
    syncSize();
}

size_t Text::getStringLength() const { return utf8Length(text_); }

void Text::setFontSize(float size) {
    fontSize_ = size;
    if (!label_) rebuild();
    else label_->setTTFFontSize(size);
    syncSize();
}

void Text::setFontName(const std::string& fontFile) {
    // Changing the font builds a whole new label, so setting the same name again is skipped.
    if (fontFile == font_) return;
    font_ = fontFile;
    rebuild();
}

void Text::setTextColor(const Color4B& color) {
    color_ = color;
    if (!label_) rebuild();
    else label_->setTextColor(color);
}

void Text::setTextAreaSize(const Size& size) {
    area_ = size;
    if (!label_) rebuild();
    else label_->setDimensions(size.width, size.height);
    syncSize();
}

void Text::setTextHorizontalAlignment(TextHAlignment h) {
    hAlign_ = h;
    if (!label_) rebuild();
    else label_->setAlignment(hAlign_, vAlign_);
}

void Text::setTextVerticalAlignment(TextVAlignment v) {
    vAlign_ = v;
    if (!label_) rebuild();
    else label_->setAlignment(hAlign_, vAlign_);
}

void Text::enableOutline(const Color4B& color, int width) {
    outlineColor_ = color;
    outlineWidth_ = width;
    if (!label_) rebuild();
    else label_->enableOutline(color, width);
    syncSize();
}

void Text::disableEffect() {
    // The stored width is reset too, otherwise a later rebuild would bring the outline back.
    outlineWidth_ = 0;
    if (!label_) rebuild();
    else label_->disableEffect();
    syncSize();
}

// ---- TextAtlas ----

TextAtlas* TextAtlas::create() { return createAndInit<TextAtlas>(); }

TextAtlas* TextAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                             const std::string& startCharMap) {
    TextAtlas* a = create();
    if (a) a->setProperty(text, charMapFile, itemWidth, itemHeight, startCharMap);
    return a;
}

void TextAtlas::setProperty(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                            const std::string& startCharMap) {
    text_ = text;
    // Character code of the first cell in the map: the first byte of startCharMap, or '0' when it
    // is empty. A map starting with "." begins at code 46.
    int first = startCharMap.empty() ? '0' : static_cast<unsigned char>(startCharMap[0]);
    Label* l = Label::createWithCharMap(charMapFile, itemWidth, itemHeight, first);
    if (!l) {
        log("TextAtlas: cannot use the character map %s", charMapFile.c_str());
        return;
    }
    l->setString(text);
    setLabel(l);
}

void TextAtlas::setString(const std::string& text) {
    text_ = text;
    if (label_) label_->setString(text);
    syncSize();
}

// ---- TextField ----

namespace {
// Plain pointer without ownership; the destructor and detachWithIME clear it so that it does not
// outlive the field.
TextField* g_focused = nullptr;
TextField::InputObserver& inputObserver() {
    // A function-local static is constructed on first use, so the observer can be set at any point
    // of start-up.
    static TextField::InputObserver observer;
    return observer;
}
void tell(TextField::Input kind, const std::string& text = {}) {
    if (inputObserver()) inputObserver()(kind, text);
}
} // namespace

void TextField::setInputObserver(InputObserver observer) { inputObserver() = std::move(observer); }

TextField* TextField::focused() { return g_focused; }

TextField* TextField::create() { return createAndInit<TextField>(); }

TextField* TextField::create(const std::string& placeholder, const std::string& fontFile, float fontSize) {
    TextField* f = create();
    if (!f) return nullptr;
    f->placeholder_ = placeholder;
    f->font_ = fontFile;
    f->fontSize_ = fontSize;
    f->rebuild();
    return f;
}

TextField::~TextField() {
    if (g_focused == this) {
        g_focused = nullptr;
        // The destructor stops text input itself and sends no event, since a listener must not
        // receive a field that is being destroyed.
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    }
}

bool TextField::init() {
    setTouchEnabled(true);
    return true;
}

void TextField::rebuild() {
    Label* l = Label::createWithTTF("", font_, fontSize_, area_, hAlign_, vAlign_);
    if (!l) {
        log("TextField: cannot create a label with font %s", font_.c_str());
        return;
    }
    setLabel(l);
    // rebuild and refresh call each other, but not endlessly: refresh comes back here only without
    // a label, and a failed creation returns before this line.
    refresh();
}

void TextField::refresh() {
    if (!label_) {
        rebuild(); // refreshes once the label exists
        return;
    }
    if (text_.empty() && composition_.empty()) {
        label_->setString(placeholder_);
        label_->setTextColor(placeholderColor_);
    } else {
        // The unfinished input method text is shown behind the real text but is not part of text_,
        // so getStringLength and the length limit ignore it.
        label_->setString(text_ + composition_);
        label_->setTextColor(textColor_);
    }
    syncSize();
}

void TextField::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refresh();
}

void TextField::setPlaceHolderColor(const Color4B& c) {
    placeholderColor_ = c;
    refresh();
}

void TextField::setTextColor(const Color4B& c) {
    textColor_ = c;
    refresh();
}

void TextField::setFontSize(float size) {
    fontSize_ = size;
    if (!label_) rebuild();
    else label_->setTTFFontSize(size);
    syncSize();
}

void TextField::setFontName(const std::string& fontFile) {
    if (fontFile == font_) return;
    font_ = fontFile;
    rebuild();
}

void TextField::setTextAreaSize(const Size& size) {
    area_ = size;
    if (!label_) rebuild();
    else label_->setDimensions(size.width, size.height);
    syncSize();
}

void TextField::setTextHorizontalAlignment(TextHAlignment h) {
    hAlign_ = h;
    if (!label_) rebuild();
    else label_->setAlignment(hAlign_, vAlign_);
}

void TextField::setTextVerticalAlignment(TextVAlignment v) {
    vAlign_ = v;
    if (!label_) rebuild();
    else label_->setAlignment(hAlign_, vAlign_);
}

void TextField::setString(const std::string& text) {
    text_ = text;
    // The limit counts characters while resize counts bytes, so utf8Prefix converts. With a limit
    // of 5, "naïveté" is cut to "naïve", which is 6 bytes.
    if (maxLengthEnabled_ && maxLength_ >= 0 && utf8Length(text_) > size_t(maxLength_))
        text_.resize(utf8Prefix(text_, size_t(maxLength_)));
    refresh();
}

size_t TextField::getStringLength() const { return utf8Length(text_); }

void TextField::setMaxLengthEnabled(bool enabled) {
    maxLengthEnabled_ = enabled;
    // Setting the text again applies the limit to what is already there; setMaxLength does the
    // same.
    if (enabled) setString(text_);
}

void TextField::setMaxLength(int length) {
    maxLength_ = length < 0 ? 0 : length;
    if (maxLengthEnabled_) setString(text_);
}

void TextField::sendEvent(EventType t) {
    RefPtr<TextField> keep(this);
    if (eventCallback_) {
        // The copy lets a listener install another callback while it runs, and keep holds the
        // field if the listener releases it.
        auto cb = eventCallback_;
        cb(this, t);
    }
}

void TextField::attachWithIME() {
    if (g_focused == this) return;
    // The old field is detached first, so its DETACH event comes before this field's ATTACH event
    // and just one field has focus.
    if (g_focused) g_focused->detachWithIME();
    g_focused = this;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        placeInputMethod();
        SDL_StartTextInput();
    }
    sendEvent(EventType::ATTACH_WITH_IME);
}

void TextField::placeInputMethod() {
    // The input method's candidate list opens just below the field.
    Renderer* r = Director::getInstance()->getRenderer();
    if (!r) return;
    const Size s = getContentSize();
    // Takes the top left and bottom right corners, because nodes measure y upwards while an
    // SDL_Rect starts at its top left corner with y going down.
    const Vec2 a = r->designToWindow(convertToWorldSpace(Vec2(0, s.height)));
    const Vec2 b = r->designToWindow(convertToWorldSpace(Vec2(s.width, 0)));
    SDL_Rect rect{int(a.x), int(a.y), int(b.x - a.x), int(b.y - a.y)};
    SDL_SetTextInputRect(&rect);
}

void TextField::detachWithIME() {
    if (g_focused != this) return;
    // Focus is given up before the event is sent, so a listener may focus this or another field
    // from inside it.
    g_focused = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    if (!composition_.empty()) {
        // Text still being composed is discarded, not added to text_.
        composition_.clear();
        refresh();
    }
    sendEvent(EventType::DETACH_WITH_IME);
}

void TextField::insertText(const std::string& utf8) {
    // Committed text takes the place of the composition, so that is cleared first, and the early
    // returns below still refresh to remove it from the label.
    composition_.clear();
    if (utf8.empty()) {
        refresh();
        return;
    }
    std::string add;
    for (char c : utf8)
        if (c != '\n' && c != '\r') add += c;
    if (add.empty()) {
        refresh();
        return;
    }
    if (maxLengthEnabled_) {
        size_t have = utf8Length(text_);
        if (have >= size_t(maxLength_)) {
            refresh();
            return;
        }
        // With a limit of 10 and 8 characters present, pasting 5 adds the first 2. A full field
        // was handled above, so at least one character is added and the event is sent for a real
        // change.
        size_t room = size_t(maxLength_) - have;
        if (utf8Length(add) > room) add.resize(utf8Prefix(add, room));
    }
    text_ += add;
    refresh();
    sendEvent(EventType::INSERT_TEXT);
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    size_t i = text_.size();
    while (i > 0) {
        --i;
        // Steps back over continuation bytes to the start of the last character. For "aé" (3
        // bytes) it stops at index 1 and leaves "a".
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) break;
    }
    text_.resize(i);
    refresh();
    sendEvent(EventType::DELETE_BACKWARD);
}

bool TextField::handleTextInput(const char* utf8) {
    if (!g_focused || !utf8) return false;
    // The observer receives the text as typed, before line breaks are dropped or the length limit
    // is applied.
    tell(Input::TEXT, utf8);
    RefPtr<TextField> keep(g_focused);
    g_focused->insertText(utf8);
    return true;
}

void TextField::setComposition(const std::string& utf8) {
    if (utf8 == composition_) return;
    composition_ = utf8;
    refresh();
}

bool TextField::handleTextEditing(const char* utf8) {
    if (!g_focused || !utf8) return false;
    // An empty string ends the composition on screen and shows the placeholder again if the field
    // has no text.
    g_focused->setComposition(utf8);
    return true;
}

bool TextField::handlePaste(const std::string& utf8) {
    if (!g_focused) return false;
    tell(Input::PASTE, utf8);
    RefPtr<TextField> keep(g_focused);
    g_focused->insertText(utf8);
    return true;
}

bool TextField::handleBackspace() {
    if (!g_focused) return false;
    tell(Input::BACKSPACE);
    RefPtr<TextField> keep(g_focused);
    g_focused->deleteBackward();
    return true;
}

bool TextField::handleReturn() {
    if (!g_focused) return false;
    tell(Input::RETURN);
    RefPtr<TextField> keep(g_focused);
    // Return ends the input; no line break is added to the text.
    g_focused->detachWithIME();
    return true;
}

void TextField::onReleasedInside() { attachWithIME(); }

void TextField::onExit() {
    // Gives up focus before the base class handles the exit, so a field outside the tree does not
    // go on receiving keys. Does nothing when the field is not focused.
    detachWithIME();
    TextBase::onExit();
}

} // namespace eng::ui
