/*
 * Draws one rectangle of a texture as a quad in the scene. The factories turn a file, texture or
 * frame name into a source, run the matching init method and return null when that fails. Whatever
 * the source, it passes through setTexture and setTextureRect, which store the texture, rectangle,
 * rotation and content size. At draw time buildQuad turns these into corners and texture
 * coordinates, and draw adds colour and blend mode.
 */
#include "engine/render/Sprite.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"

namespace eng {

Sprite::Sprite() { anchor_ = Vec2::ANCHOR_MIDDLE; }

Sprite::~Sprite() {
    if (texture_) texture_->release();
    if (frame_) frame_->release();
}

Sprite* Sprite::create() { return createAndInit<Sprite>(); }

// The sprite is autoreleased only once it has a picture; a failed one was never handed out, so it
// is deleted directly.
Sprite* Sprite::create(const std::string& file) {
    auto* s = new Sprite();
    if (s->initWithFile(file)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    Texture* t = Director::getInstance()->getTextureCache()->addImage(file);
    return t ? createWithTexture(t, rect) : nullptr;
}

Sprite* Sprite::createWithTexture(Texture* tex) {
    if (!tex) return nullptr;
    return createWithTexture(tex, Rect(0, 0, float(tex->getPixelsWide()), float(tex->getPixelsHigh())));
}

Sprite* Sprite::createWithTexture(Texture* tex, const Rect& rect) {
    auto* s = new Sprite();
    if (s->initWithTexture(tex, rect)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* f) {
    auto* s = new Sprite();
    if (s->initWithSpriteFrame(f)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite-sheet frame named %s", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(f);
}

bool Sprite::init() { return true; }

bool Sprite::initWithFile(const std::string& file) {
    Texture* t = Director::getInstance()->getTextureCache()->addImage(file);
    if (!t) return false;
    return initWithTexture(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())));
}

bool Sprite::initWithTexture(Texture* tex, const Rect& rect) {
    if (!tex) return false;
    setTexture(tex);
    setTextureRect(rect);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* f) {
    if (!f) return false;
    setSpriteFrame(f);
    return true;
}

// Swaps only the texture: rect_, the content size and frame_ keep their values, so callers set the
// rectangle afterwards. Null is allowed and drops the picture.
void Sprite::setTexture(Texture* tex) {
    if (tex == texture_) return;
    if (tex) tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
}

bool Sprite::setTexture(const std::string& file) {
    Texture* t = Director::getInstance()->getTextureCache()->addImage(file);
    if (!t) return false;
    // Reached only after the file has loaded, so a failed load changes nothing. The sheet frame is
    // let go because the sprite now shows a whole file.
    if (frame_) {
        frame_->release();
        frame_ = nullptr;
    }
    setTexture(t);
    setTextureRect(Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())));
    return true;
}

void Sprite::setTextureRect(const Rect& r, bool rotated, const Size& untrimmed) {
    rect_ = r;
    rotated_ = rotated;
    frameOffset_ = Vec2::ZERO;
    // Layout uses the untrimmed size: a 60x40 cut from a 100x80 picture still takes up 100x80.
    // Size::ZERO means nothing was trimmed.
    setContentSize(untrimmed == Size::ZERO ? r.size : untrimmed);
}

bool Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite-sheet frame named %s", name.c_str());
        return false;
    }
    setSpriteFrame(f);
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* f) {
    if (!f) return;
    // Retaining before releasing keeps f alive when it is the frame already held.
    f->retain();
    if (frame_) frame_->release();
    frame_ = f;
    setTexture(f->getTexture());
    setTextureRect(f->getRect(), f->isRotated(), f->getOriginalSize());
    // Has to follow setTextureRect, which resets the offset to zero.
    frameOffset_ = f->getOffset();
}

void Sprite::buildQuad(const Affine& t, Quad& q) const {
    const Size& cs = getContentSize();
    // A rotated frame is stored on its side: a 20x50 rectangle is drawn 50 wide and 20 high.
    float w = rotated_ ? rect_.size.height : rect_.size.width;
    float h = rotated_ ? rect_.size.width : rect_.size.height;
    // Trimmed frames sit centred in their untrimmed box, shifted by the stored offset.
    float x0 = (cs.width - w) * 0.5f + frameOffset_.x;
    // With a 100x80 box, a 60x40 frame and offset (5, -3), the lower-left corner is (20 + 5, 20 -
    // 3) = (25, 17).
    float y0 = (cs.height - h) * 0.5f + frameOffset_.y;
    if (rect_.size.width == cs.width && rect_.size.height == cs.height && !rotated_ && frameOffset_ == Vec2::ZERO) {
        x0 = 0;
        y0 = 0;
    }
    float x1 = x0 + w, y1 = y0 + h;
    if (!texture_ || rect_.size.width <= 0) {
        // A sprite without picture still has a size (used by containers); draws nothing.
        q.u0 = q.v0 = 0;
        q.u1 = q.v1 = 0;
    }
    Vec2 bl = t.apply({x0, y0}), br = t.apply({x1, y0}), tl = t.apply({x0, y1}), tr = t.apply({x1, y1});
    // Flipping swaps corner positions and leaves the texture coordinates alone. It comes before
    // the rotation mapping, so its axes are those of the picture as seen, not as stored.
    if (flipX_) {
        std::swap(bl, br);
        std::swap(tl, tr);
    }
    if (flipY_) {
        std::swap(bl, tl);
        std::swap(br, tr);
    }
    float tw = texture_ ? float(texture_->getPixelsWide()) : 1, th = texture_ ? float(texture_->getPixelsHigh()) : 1;
    // A 64 pixel wide rectangle at x 128 of a 512 pixel texture gives u from 0.25 to 0.375.
    float u0 = rect_.getMinX() / tw, v0 = rect_.getMinY() / th;
    float u1 = rect_.getMaxX() / tw, v1 = rect_.getMaxY() / th;
    if (!rotated_) {
        q.bl = bl;
        q.br = br;
        q.tl = tl;
        q.tr = tr;
        q.u0 = u0;
        q.v0 = v0;
        q.u1 = u1;
        q.v1 = v1;
    } else {
        // Stored turned 90 degrees clockwise: the picture's top edge runs down the right side of
        // the stored rectangle. Map corners so the renderer's (tl, tr, bl, br) uv layout still fits.
        q.tl = bl;
        // The stored top-right corner holds the picture's top-left, the stored bottom-left its
        // bottom-right, and the stored bottom-right its top-right.
        q.tr = tl;
        q.bl = br;
        q.br = tr;
        q.u0 = u0;
        q.v0 = v0;
        q.u1 = u1;
        q.v1 = v1;
    }
}

void Sprite::draw(Renderer& r, const Affine& transform) {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    Quad q;
    buildQuad(transform, q);
    const Color3B& c = displayedColor_;
    q.color = Color4B(c.r, c.g, c.b, displayedOpacity_);
    r.drawQuad(texture_, q, blend_);
}

} // namespace eng
