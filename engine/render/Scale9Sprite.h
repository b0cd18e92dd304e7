// Nine-slice sprite: the corners of the picture keep their size, the edges stretch along one axis
// and the centre in both, to fill the content (preferred) size. Cap insets are the rectangle
// (x, y, width, height) of the stretchable centre in the picture's pixels, measured from the
// picture's top-left corner; Rect::ZERO takes the middle third both ways. When the size is
// smaller than the two corners together, the corners shrink proportionally.
#pragma once
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/Renderer.h"

namespace eng {

class Texture;
class SpriteFrame;

class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& frameName, const Rect& capInsets = Rect::ZERO);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    Scale9Sprite();
    ~Scale9Sprite() override;

    bool initWithFile(const std::string& file, const Rect& capInsets);
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);

    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return capInsets_; }
    void setPreferredSize(const Size& s) { setContentSize(s); }
    const Size& getPreferredSize() const { return getContentSize(); }
    // Size of the source picture in pixels.
    const Size& getOriginalSize() const { return originalSize_; }
    Texture* getTexture() const { return texture_; }
    void setBlendFunc(BlendMode m) { blend_ = m; }

    void draw(Renderer& r, const Affine& transform) override;

private:
    bool setSource(Texture* tex, const Rect& rectInPixels, bool rotated, const Rect& capInsets);
    // Texture coordinates of a point of the picture (pixels from its top-left corner).
    void uvOf(float px, float py, float& u, float& v) const;

    Texture* texture_ = nullptr;    // retained
    SpriteFrame* frame_ = nullptr;  // retained, keeps its sheet frame in use
    Rect rect_;                     // picture inside the texture, pixels
    bool rotated_ = false;
    Size originalSize_;
    Rect capInsets_;
    BlendMode blend_ = BlendMode::Alpha;
    std::vector<Vertex> verts_;
    std::vector<int> indices_;
};

} // namespace eng
