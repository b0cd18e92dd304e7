// Check box ("chk_*"): a background picture, a selected background, a check mark drawn over it
// when selected, and disabled variants. A release inside toggles it and sends SELECTED or
// UNSELECTED; setSelected changes the state without an event. Touch is enabled by default.
#pragma once
#include <functional>
#include <string>

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

class CheckBox : public Widget {
public:
    enum class EventType { SELECTED, UNSELECTED };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    bool init() override;

    // Empty names are skipped.
    void loadTextures(const std::string& background, const std::string& backgroundSelected, const std::string& cross,
                      const std::string& backgroundDisabled, const std::string& crossDisabled,
                      TextureResType type = TextureResType::LOCAL);
    bool loadTextureBackGround(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureBackGroundSelected(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureFrontCross(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureBackGroundDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool loadTextureFrontCrossDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);

    void setSelected(bool selected) { selected_ = selected; }
    bool isSelected() const { return selected_; }
    void addEventListener(EventCallback cb) { eventCallback_ = std::move(cb); }

    void draw(Renderer& r, const Affine& transform) override;
    // A press ticks or unticks the box, handler or not.
    bool hasPressAction() const override { return true; }

protected:
    void onReleasedInside() override;

private:
    Picture bg_, bgSelected_, cross_, bgDisabled_, crossDisabled_;
    bool selected_ = false;
    EventCallback eventCallback_;
};

} // namespace eng::ui
