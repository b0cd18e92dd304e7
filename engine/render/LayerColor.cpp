/*
 * Fills one rectangle with a single colour, handing it to the renderer as a solid rect. Init
 * splits the colour into the node's colour and opacity, and draw joins the displayed values again
 * with the blend mode.
 */
#include "engine/render/LayerColor.h"

#include "engine/core/Director.h"
#include "engine/render/Renderer.h"

namespace eng {

LayerColor* LayerColor::create() { return createAndInit<LayerColor>(); }

LayerColor* LayerColor::create(const Color4B& color) {
    // The layer joins the autorelease pool only after init succeeds, so the failure path can
    // delete it directly.
    auto* l = new LayerColor();
    if (!l->initWithColor(color)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    if (!l->initWithColor(color, width, height)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color) {
    // The visible size is read once here; a later change to it does not resize the layer.
    Size s = Director::getInstance()->getVisibleSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    Layer::init();
    setContentSize(Size(width, height));
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer& r, const Affine& t) {
    const Size& s = getContentSize();
    if (s.width <= 0 || s.height <= 0 || displayedOpacity_ == 0) return;
    r.drawSolidRect(t, Rect(0, 0, s.width, s.height), Color4B(displayedColor_, displayedOpacity_), blend_);
}

} // namespace eng
