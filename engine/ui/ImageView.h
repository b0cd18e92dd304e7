// A picture widget ("img_*"): a file or a sprite-sheet frame, optionally a nine-slice, shown at its
// own size or at a fixed display size.
#pragma once
#include <string>

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& name, TextureResType type = TextureResType::LOCAL);

    // Changes the picture; a missing one logs and leaves the old picture.
    bool loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const std::string& getTextureName() const { return picture_.name(); }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return scale9_; }
    // Rectangle (x, y, w, h) of the stretchable centre, in the picture's pixels from its top-left.
    void setCapInsets(const Rect& insets) { capInsets_ = insets; }
    const Rect& getCapInsets() const { return capInsets_; }
    // true (the default): the content size follows the picture. false: it keeps the size set.
    void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return adaptToPicture_; }
    // Setting a size fixes the display size (the picture is stretched to it).
    void setContentSize(const Size& s) override;
    Size getVirtualRendererSize() const { return picture_.size(); }

    void draw(Renderer& r, const Affine& transform) override;

protected:
    Picture picture_;
    bool scale9_ = false;
    bool adaptToPicture_ = true;
    Rect capInsets_;
};

} // namespace eng::ui
