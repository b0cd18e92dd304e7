// A solid RGBA rectangle. Like a layer it is positioned by its lower-left corner and covers the
// visible area unless given a size; its opacity is the colour's alpha, so fades work on it.
#pragma once
#include "engine/core/Scene.h"

namespace eng {

class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);
    void changeWidth(float w) { setContentSize(Size(w, getContentSize().height)); }
    void changeHeight(float h) { setContentSize(Size(getContentSize().width, h)); }
    void changeWidthAndHeight(float w, float h) { setContentSize(Size(w, h)); }
    void setBlendFunc(BlendMode m) { blend_ = m; }
    BlendMode getBlendFunc() const { return blend_; }
    void draw(Renderer& r, const Affine& transform) override;

private:
    BlendMode blend_ = BlendMode::Alpha;
};

} // namespace eng
