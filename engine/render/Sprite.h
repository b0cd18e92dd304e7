// A textured rectangle: a sprite-sheet frame, a whole picture file, or part of a texture.
#pragma once
#include <string>

#include "engine/core/Node.h"

namespace eng {

class Texture;
class SpriteFrame;

class Sprite : public Node {
public:
    static Sprite* create();
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture* tex);
    static Sprite* createWithTexture(Texture* tex, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    Sprite();
    ~Sprite() override;

    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithTexture(Texture* tex, const Rect& rect);
    bool initWithSpriteFrame(SpriteFrame* frame);

    // Changes the picture; a missing frame or file leaves the sprite as it is (with a log line).
    bool setSpriteFrame(const std::string& frameName);
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_; }
    bool setTexture(const std::string& file);
    void setTexture(Texture* tex);
    Texture* getTexture() const { return texture_; }
    void setTextureRect(const Rect& rectInPixels, bool rotated = false, const Size& untrimmed = Size::ZERO);
    const Rect& getTextureRect() const { return rect_; }
    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }
    void setBlendFunc(BlendMode m) { blend_ = m; }
    BlendMode getBlendFunc() const { return blend_; }

    void draw(Renderer& r, const Affine& transform) override;
    // Fills q with the sprite's quad under transform (for subclasses and batching callers).
    void buildQuad(const Affine& transform, struct Quad& q) const;

protected:
    Texture* texture_ = nullptr;    // retained
    SpriteFrame* frame_ = nullptr;  // retained (keeps its sheet frame in use)
    Rect rect_;
    bool rotated_ = false;
    Vec2 frameOffset_;
    bool flipX_ = false, flipY_ = false;
    BlendMode blend_ = BlendMode::Alpha;
};

} // namespace eng
