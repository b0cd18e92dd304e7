/*
 * Loads up to five pictures for a two-state box, flips the state on a release inside and paints a
 * background with a mark over it. The background sets the widget's size, or the mark while there
 * is no background. Drawing picks pictures from the state and from which ones are valid, so a
 * missing variant falls back to the normal picture.
 */
#include "engine/ui/CheckBox.h"

#include "engine/render/Renderer.h"

namespace eng::ui {

CheckBox* CheckBox::create() { return createAndInit<CheckBox>(); }

CheckBox* CheckBox::create(const std::string& background, const std::string& cross, TextureResType type) {
    CheckBox* c = create();
    if (c) c->loadTextures(background, "", cross, "", "", type);
    return c;
}

bool CheckBox::init() {
    setTouchEnabled(true);
    return true;
}

void CheckBox::loadTextures(const std::string& background, const std::string& backgroundSelected,
                            const std::string& cross, const std::string& backgroundDisabled,
                            const std::string& crossDisabled, TextureResType type) {
    if (!background.empty()) loadTextureBackGround(background, type);
    if (!backgroundSelected.empty()) loadTextureBackGroundSelected(backgroundSelected, type);
    if (!cross.empty()) loadTextureFrontCross(cross, type);
    if (!backgroundDisabled.empty()) loadTextureBackGroundDisabled(backgroundDisabled, type);
    if (!crossDisabled.empty()) loadTextureFrontCrossDisabled(crossDisabled, type);
}

bool CheckBox::loadTextureBackGround(const std::string& name, TextureResType type) {
    if (!bg_.load(name, type, "CheckBox")) return false;
    Node::setContentSize(bg_.size());
    return true;
}

bool CheckBox::loadTextureBackGroundSelected(const std::string& name, TextureResType type) {
    return bgSelected_.load(name, type, "CheckBox");
}

bool CheckBox::loadTextureFrontCross(const std::string& name, TextureResType type) {
    if (!cross_.load(name, type, "CheckBox")) return false;
    // With a background loaded the box keeps that size, so a mark loaded later cannot change it.
    if (!bg_.valid()) Node::setContentSize(cross_.size());
    return true;
}

bool CheckBox::loadTextureBackGroundDisabled(const std::string& name, TextureResType type) {
    return bgDisabled_.load(name, type, "CheckBox");
}

bool CheckBox::loadTextureFrontCrossDisabled(const std::string& name, TextureResType type) {
    return crossDisabled_.load(name, type, "CheckBox");
}

void CheckBox::onReleasedInside() {
    selected_ = !selected_;
    // The handler may drop the last other reference to this box, so it is held until the call
    // returns. The state is already flipped, so isSelected() agrees with the event inside the
    // handler.
    RefPtr<CheckBox> keep(this);
    if (eventCallback_) {
        // Calling a copy lets the handler replace eventCallback_ without destroying the function
        // that is running.
        auto cb = eventCallback_;
        cb(this, selected_ ? EventType::SELECTED : EventType::UNSELECTED);
    }
}

void CheckBox::draw(Renderer& r, const Affine& t) {
    Color4B c(displayedColor_, displayedOpacity_);
    const Size& box = getContentSize();
    auto drawCentred = [&](const Picture& p) {
        // The mark keeps its own size, centred on the box.
        Size s = p.size();
        // A picture 24 wide in a box 40 wide shifts by 8; a wider one gets a negative shift and
        // sticks out evenly.
        Affine off = Affine{1, 0, 0, 1, (box.width - s.width) * 0.5f, (box.height - s.height) * 0.5f}.concat(t);
        p.draw(r, off, s, c, false, Rect());
    };
    const Picture* back = &bg_;
    if (!enabled_ && bgDisabled_.valid()) back = &bgDisabled_;
    else if ((highlighted_ || selected_) && bgSelected_.valid() && enabled_) back = &bgSelected_;
    if (back->valid()) drawCentred(*back);
    if (selected_) {
        const Picture* mark = (!enabled_ && crossDisabled_.valid()) ? &crossDisabled_ : &cross_;
        if (mark->valid()) drawCentred(*mark);
    }
}

} // namespace eng::ui
