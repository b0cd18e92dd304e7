#include "engine/render/Scale9Sprite.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"

namespace eng {

Scale9Sprite::Scale9Sprite() { setAnchorPoint(Vec2::ANCHOR_MIDDLE); }

Scale9Sprite::~Scale9Sprite() {
    if (texture_) texture_->release();
    if (frame_) frame_->release();
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    auto* s = new Scale9Sprite();
    if (!s->initWithFile(file, capInsets)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Scale9Sprite: no sprite frame \"%s\"", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(f, capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    auto* s = new Scale9Sprite();
    if (!s->initWithSpriteFrame(frame, capInsets)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& capInsets) {
    init();
    Texture* tex = Director::getInstance()->getTextureCache()->addImage(file);
    if (!tex) return false; // the cache logged it
    return setSource(tex, Rect(0, 0, float(tex->getPixelsWide()), float(tex->getPixelsHigh())), false, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    init();
    if (!frame || !frame->getTexture()) {
        log("Scale9Sprite: no sprite frame");
        return false;
    }
    frame->retain();
    if (frame_) frame_->release();
    frame_ = frame;
    return setSource(frame->getTexture(), frame->getRect(), frame->isRotated(), capInsets);
}

bool Scale9Sprite::setSource(Texture* tex, const Rect& rect, bool rotated, const Rect& capInsets) {
    tex->retain();
    if (texture_) texture_->release();
    texture_ = tex;
    rect_ = rect;
    rotated_ = rotated;
    // A rotated frame stores the picture turned a quarter: its width is the stored height.
    originalSize_ = rotated ? Size(rect.size.height, rect.size.width) : rect.size;
    setCapInsets(capInsets);
    setContentSize(originalSize_);
    return true;
}

void Scale9Sprite::setCapInsets(const Rect& insets) {
    const float W = originalSize_.width, H = originalSize_.height;
    Rect r = insets;
    if (r.size.width <= 0 && r.size.height <= 0 && r.origin == Vec2::ZERO) r = Rect(W / 3, H / 3, W / 3, H / 3);
    // Keep the centre inside the picture.
    float x0 = std::clamp(r.getMinX(), 0.f, W), x1 = std::clamp(r.getMaxX(), x0, W);
    float y0 = std::clamp(r.getMinY(), 0.f, H), y1 = std::clamp(r.getMaxY(), y0, H);
    capInsets_ = Rect(x0, y0, x1 - x0, y1 - y0);
}

void Scale9Sprite::uvOf(float px, float py, float& u, float& v) const {
    float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    float sx, sy;
    if (!rotated_) {
        sx = rect_.origin.x + px;
        sy = rect_.origin.y + py;
    } else {
        // Stored turned 90 degrees clockwise: the picture's top edge runs down the stored right side.
        sx = rect_.origin.x + (originalSize_.height - py);
        sy = rect_.origin.y + px;
    }
    u = sx / tw;
    v = sy / th;
}

void Scale9Sprite::draw(Renderer& r, const Affine& t) {
    if (!texture_ || !texture_->sdl() || displayedOpacity_ == 0) return;
    const Size& cs = getContentSize();
    const float W = originalSize_.width, H = originalSize_.height;
    if (cs.width <= 0 || cs.height <= 0 || W <= 0 || H <= 0) return;

    // Columns (x) and rows (y, from the top of the picture) of the slice grid.
    float capL = capInsets_.getMinX(), capR = W - capInsets_.getMaxX();
    float capT = capInsets_.getMinY(), capB = H - capInsets_.getMaxY();
    float outL = capL, outR = capR, outT = capT, outB = capB;
    if (capL + capR > cs.width) {
        float k = cs.width / (capL + capR);
        outL = capL * k;
        outR = capR * k;
    }
    if (capT + capB > cs.height) {
        float k = cs.height / (capT + capB);
        outT = capT * k;
        outB = capB * k;
    }
    // Node-space grid lines (x left to right, y bottom to top).
    float xs[4] = {0, outL, cs.width - outR, cs.width};
    float ys[4] = {0, outB, cs.height - outT, cs.height};

    // Seams: with an axis-aligned transform, put every grid line on a whole output pixel so no slice
    // edge is drawn with a partial-coverage pixel and neighbouring slices meet exactly.
    if (std::fabs(t.b) < 1e-6f && std::fabs(t.c) < 1e-6f && t.a != 0 && t.d != 0) {
        int ow = 0, oh = 0;
        r.getOutputSize(ow, oh);
        const Size& ds = r.getDesignSize();
        float kx = ds.width > 0 ? float(ow) / ds.width : 1, ky = ds.height > 0 ? float(oh) / ds.height : 1;
        for (float& x : xs) x = (std::round((t.a * x + t.tx) * kx) / kx - t.tx) / t.a;
        for (float& y : ys) y = (std::round((t.d * y + t.ty) * ky) / ky - t.ty) / t.d;
    }
    // Picture-space grid (pixels from the top-left), with the outer border pulled in by half a
    // texel so linear filtering never reaches the neighbouring frames of a shared sheet.
    const float half = 0.5f;
    float pxs[4] = {half, capL, W - capR, W - half};
    float pys[4] = {H - half, H - capB, capT, half}; // matches ys (bottom to top)
    if (W <= 1) pxs[0] = pxs[3] = W * 0.5f;
    if (H <= 1) pys[0] = pys[3] = H * 0.5f;

    Color4B col(displayedColor_, displayedOpacity_);
    verts_.resize(16);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            Vertex& v = verts_[size_t(j * 4 + i)];
            v.pos = t.apply({xs[i], ys[j]});
            v.color = col;
            uvOf(pxs[i], pys[j], v.u, v.v);
        }
    indices_.clear();
    for (int j = 0; j < 3; ++j) {
        if (ys[j + 1] - ys[j] <= 1e-4f) continue; // empty row: no zero-area triangles
        for (int i = 0; i < 3; ++i) {
            if (xs[i + 1] - xs[i] <= 1e-4f) continue;
            int a = j * 4 + i, b = a + 1, c = a + 4, d = a + 5;
            int add[6] = {a, b, d, a, d, c};
            indices_.insert(indices_.end(), add, add + 6);
        }
    }
    if (!indices_.empty())
        r.drawTriangles(texture_, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()), blend_);
}

} // namespace eng
