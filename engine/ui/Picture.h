// A widget's picture: a file or a sprite-sheet frame, drawn stretched to a box or as a nine-slice.
// Internal to the widgets.
#pragma once
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Widget.h"

namespace eng {
class Renderer;
} // namespace eng

namespace eng::ui {

class Picture {
public:
    // Loads from a file or a frame; logs and keeps the old picture when it is missing.
    bool load(const std::string& name, TextureResType type, const char* who);
    void setFrame(SpriteFrame* frame);
    void clear();
    bool valid() const { return texture_ != nullptr; }
    const std::string& name() const { return name_; }
    TextureResType type() const { return type_; }
    // Size of the picture in points (the untrimmed size for trimmed frames).
    Size size() const { return size_; }

    // Draws the whole picture into the box (0, 0, dest); nine-slice when scale9 with the given
    // centre rectangle (x, y, w, h from the picture's top-left, in pixels; zero = the middle third).
    void draw(Renderer& r, const Affine& t, const Size& dest, const Color4B& color, bool scale9,
              const Rect& capInsets) const;
    // Draws the part [u0, u1] (0..1 of the width) of the picture into the same part of the box:
    // used by loading bars.
    void drawHorizontalPart(Renderer& r, const Affine& t, const Size& dest, const Color4B& color, float u0,
                            float u1) const;

private:
    // src: picture pixels from the top-left; dst: node points, y up.
    void drawRegion(Renderer& r, const Affine& t, const Rect& src, const Rect& dst, const Color4B& color) const;
    RefPtr<Texture> texture_;
    RefPtr<SpriteFrame> frame_;
    Rect rect_;          // region in the texture, pixels
    bool rotated_ = false;
    Size size_;          // picture size (as shown)
    Size trimmed_;       // size of the stored part
    Vec2 trimOrigin_;    // lower-left of the stored part inside the picture, y up
    std::string name_;
    TextureResType type_ = TextureResType::LOCAL;
};

} // namespace eng::ui
