/*
 * Draws a touchable button from up to three pictures and keeps its size in step with the normal
 * one. adaptToPicture_ decides who sets the size: while it is true, loading the normal picture
 * does; a size set from outside or nine-slice turns it off. visit adds the zoom while pressed, and
 * draw picks the picture for the current state.
 */
#include "engine/ui/Button.h"

#include "engine/render/Renderer.h"

namespace eng::ui {

Button* Button::create() { return createAndInit<Button>(); }

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    Button* b = create();
    if (b) b->loadTextures(normal, pressed, disabled, type);
    return b;
}

bool Button::init() {
    setTouchEnabled(true);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    if (!pressed.empty()) loadTexturePressed(pressed, type);
    if (!disabled.empty()) loadTextureDisabled(disabled, type);
}

bool Button::loadTextureNormal(const std::string& name, TextureResType type) {
    if (!normal_.load(name, type, "Button")) return false;
    // Node:: is named on purpose: Button's own setContentSize would clear adaptToPicture_, and a
    // later picture would no longer resize the button.
    if (adaptToPicture_) Node::setContentSize(normal_.size());
    return true;
}

bool Button::loadTexturePressed(const std::string& name, TextureResType type) {
    return pressed_.load(name, type, "Button");
}

bool Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    return disabled_.load(name, type, "Button");
}

void Button::setScale9Enabled(bool enabled) {
    scale9_ = enabled;
    if (enabled) adaptToPicture_ = false;
}

void Button::ignoreContentAdaptWithSize(bool ignore) {
    adaptToPicture_ = ignore;
    if (ignore && normal_.valid()) Node::setContentSize(normal_.size());
}

void Button::setContentSize(const Size& s) {
    adaptToPicture_ = false;
    Node::setContentSize(s);
}

void Button::visit(DrawContext& parentCtx) {
    if (!(zoomOnPress_ && highlighted_ && zoom_ != 0)) {
        Widget::visit(parentCtx);
        return;
    }
    // Zoom only for drawing: hit tests keep using the unzoomed box.
    float sx = scaleX_, sy = scaleY_;
    // Scale 2 with zoom 0.1 draws at 2.2. The saved values are put back instead of dividing by 1 +
    // zoom, which is 0 for zoom -1.
    scaleX_ *= 1 + zoom_;
    scaleY_ *= 1 + zoom_;
    dirty_ = true;
    Widget::visit(parentCtx);
    scaleX_ = sx;
    scaleY_ = sy;
    dirty_ = true;
}

void Button::draw(Renderer& r, const Affine& t) {
    const Picture* p = &normal_;
    // A state without a valid picture of its own falls back to the normal one.
    if (!enabled_ && disabled_.valid()) p = &disabled_;
    else if (enabled_ && highlighted_ && pressed_.valid()) p = &pressed_;
    if (!p->valid()) return;
    Color4B c(displayedColor_, displayedOpacity_);
    p->draw(r, t, getContentSize(), c, scale9_, capInsets_);
}

} // namespace eng::ui
