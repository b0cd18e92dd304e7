// Panel / layout container ("pnl_*", "Panel_*", pages of a page view, list items built in code):
// an optional background colour (solid, with its own opacity) and background picture, optional
// clipping of its children to its box. Positioned by its lower-left corner (anchor (0, 0)).
// Touch is off by default; turned on it acts as a tap area.
#pragma once
#include <string>

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

class Layout : public Widget {
public:
    enum class BackGroundColorType { NONE, SOLID };

    static Layout* create();
    bool init() override;

    void setBackGroundColorType(BackGroundColorType t) { colorType_ = t; }
    BackGroundColorType getBackGroundColorType() const { return colorType_; }
    void setBackGroundColor(const Color3B& c) { bgColor_ = c; }
    const Color3B& getBackGroundColor() const { return bgColor_; }
    void setBackGroundColorOpacity(uint8_t o) { bgOpacity_ = o; }
    uint8_t getBackGroundColorOpacity() const { return bgOpacity_; }
    bool setBackGroundImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void removeBackGroundImage() { bgImage_.clear(); }
    void setBackGroundImageScale9Enabled(bool e) { bgScale9_ = e; }
    void setBackGroundImageCapInsets(const Rect& r) { bgCaps_ = r; }

    void draw(Renderer& r, const Affine& transform) override;

protected:
    BackGroundColorType colorType_ = BackGroundColorType::NONE;
    Color3B bgColor_{255, 255, 255};
    uint8_t bgOpacity_ = 255;
    Picture bgImage_;
    bool bgScale9_ = false;
    Rect bgCaps_;
};

} // namespace eng::ui
