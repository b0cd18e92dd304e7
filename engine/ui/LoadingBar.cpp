/*
 * Turns a percent into the covered share of the content box and draws the picture there. A plain
 * picture is cut to the matching share of its pixels, while a nine-slice is laid out at the
 * covered width, so its borders stay whole. An explicit size or nine-slice mode stops later loads
 * from resizing the bar.
 */
#include "engine/ui/LoadingBar.h"

#include <algorithm>

#include "engine/render/Renderer.h"

namespace eng::ui {

LoadingBar* LoadingBar::create() { return createAndInit<LoadingBar>(); }

LoadingBar* LoadingBar::create(const std::string& name, TextureResType type, float percent) {
    LoadingBar* b = create();
    if (!b) return nullptr;
    b->loadTexture(name, type);
    b->setPercent(percent);
    return b;
}

bool LoadingBar::loadTexture(const std::string& name, TextureResType type) {
    if (!picture_.load(name, type, "LoadingBar")) return false;
    if (adaptToPicture_) Node::setContentSize(picture_.size());
    return true;
}

void LoadingBar::setPercent(float percent) {
    // Comparisons with NaN are false, so the negated test catches it where percent < 0 would not.
    if (!(percent >= 0)) percent = 0; // NaN too
    percent_ = std::min(percent, 100.0f);
}

void LoadingBar::setScale9Enabled(bool enabled) {
    scale9_ = enabled;
    if (enabled) adaptToPicture_ = false;
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore) {
    adaptToPicture_ = ignore;
    if (ignore && picture_.valid()) Node::setContentSize(picture_.size());
}

void LoadingBar::setContentSize(const Size& s) {
    adaptToPicture_ = false;
    Node::setContentSize(s);
}

Rect LoadingBar::getFilledRect() const {
    const Size& s = getContentSize();
    float w = s.width * percent_ / 100.0f;
    // A 200 wide bar at 25 percent has w = 50, so x is 0 for LEFT and 150 for RIGHT.
    float x = direction_ == Direction::LEFT ? 0 : s.width - w;
    return Rect(x, 0, w, s.height);
}

void LoadingBar::draw(Renderer& r, const Affine& t) {
    if (!picture_.valid() || percent_ <= 0) return;
    Color4B c(displayedColor_, displayedOpacity_);
    const Size& s = getContentSize();
    float f = percent_ / 100.0f;
    if (scale9_) {
        Rect fill = getFilledRect();
        // Picture::draw fills a box that starts at (0, 0), so the shift to the fill's left edge
        // goes into the transform.
        Affine off = Affine{1, 0, 0, 1, fill.origin.x, 0}.concat(t);
        picture_.draw(r, off, fill.size, c, true, capInsets_);
        return;
    }
    if (direction_ == Direction::LEFT) picture_.drawHorizontalPart(r, t, s, c, 0.0f, f);
    else picture_.drawHorizontalPart(r, t, s, c, 1.0f - f, 1.0f);
}

} // namespace eng::ui
