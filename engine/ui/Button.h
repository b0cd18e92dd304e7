// A push button ("btn_*"): normal, pressed and disabled pictures (files or frames), optional
// nine-slice, optional zoom while pressed. Touch is enabled by default. Its labels and icons are
// ordinary children (found with getChildByName like under any node).
#pragma once
#include <string>

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "", const std::string& disabled = "",
                          TextureResType type = TextureResType::LOCAL);
    bool init() override;

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    bool loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const std::string& getNormalTextureName() const { return normal_.name(); }

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return scale9_; }
    void setCapInsets(const Rect& insets) { capInsets_ = insets; }
    const Rect& getCapInsets() const { return capInsets_; }
    void ignoreContentAdaptWithSize(bool ignore);
    void setContentSize(const Size& s) override;
    Size getVirtualRendererSize() const { return normal_.size(); }

    // While pressed the button (with its children) is drawn scaled by 1 + zoom.
    void setPressedActionEnabled(bool enabled) { zoomOnPress_ = enabled; }
    bool isPressedActionEnabled() const { return zoomOnPress_; }
    void setZoomScale(float zoom) { zoom_ = zoom; }
    float getZoomScale() const { return zoom_; }

    void visit(DrawContext& parentCtx) override;
    void draw(Renderer& r, const Affine& transform) override;

protected:
    Picture normal_, pressed_, disabled_;
    bool scale9_ = false;
    bool adaptToPicture_ = true;
    Rect capInsets_;
    bool zoomOnPress_ = false;
    float zoom_ = 0.1f;
};

} // namespace eng::ui
