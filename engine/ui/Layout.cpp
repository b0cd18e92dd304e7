/*
 * Draws a solid colour and then a picture over it, both filling the content box and both tinted by
 * the node's displayed colour and opacity.
 */
#include "engine/ui/Layout.h"

#include "engine/render/Renderer.h"

namespace eng::ui {

Layout* Layout::create() { return createAndInit<Layout>(); }

bool Layout::init() {
    anchor_ = Vec2::ZERO;
    return true;
}

bool Layout::setBackGroundImage(const std::string& name, TextureResType type) {
    return bgImage_.load(name, type, "Layout");
}

void Layout::draw(Renderer& r, const Affine& t) {
    const Size& s = getContentSize();
    if (colorType_ == BackGroundColorType::SOLID) {
        // Two 0..255 opacities are multiplied and scaled back: 128 under 128 gives 16384 / 255 =
        // 64. Narrowing comes last so the product cannot wrap.
        uint8_t a = uint8_t(unsigned(bgOpacity_) * displayedOpacity_ / 255);
        Color3B c(uint8_t(bgColor_.r * displayedColor_.r / 255), uint8_t(bgColor_.g * displayedColor_.g / 255),
                  uint8_t(bgColor_.b * displayedColor_.b / 255));
        if (a > 0) r.drawSolidRect(t, Rect(0, 0, s.width, s.height), Color4B(c, a));
    }
    if (bgImage_.valid()) bgImage_.draw(r, t, s, Color4B(displayedColor_, displayedOpacity_), bgScale9_, bgCaps_);
}

} // namespace eng::ui
