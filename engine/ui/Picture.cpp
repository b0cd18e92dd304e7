/*
 * Holds a texture region with its trim and rotation, and turns it into textured quads. Loading
 * fills these values; the draw methods then pair source rectangles with destination rectangles,
 * and drawRegion makes one quad of each pair. Sources count pixels from the upright picture's
 * top-left with y down, destinations count node points with y up. Rotation is handled in
 * drawRegion alone, so the code above it can treat the picture as upright.
 */
#include "engine/ui/Picture.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"

namespace eng::ui {

bool Picture::load(const std::string& name, TextureResType type, const char* who) {
    // An empty name fails without a log line and keeps the current picture.
    if (name.empty()) return false;
    if (type == TextureResType::PLIST) {
        SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        if (!f) {
            log("%s: no sprite-sheet frame named %s", who, name.c_str());
            return false;
        }
        setFrame(f);
    } else {
        Texture* t = Director::getInstance()->getTextureCache()->addImage(name);
        if (!t) {
            log("%s: cannot load picture %s", who, name.c_str());
            return false;
        }
        // A file uses its whole texture, so rotation and trim left by an earlier frame must be
        // reset or they would distort it.
        frame_.reset();
        texture_ = t;
        rotated_ = false;
        rect_ = Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh()));
        size_ = trimmed_ = rect_.size;
        trimOrigin_ = Vec2::ZERO;
    }
    name_ = name;
    type_ = type;
    return true;
}

void Picture::setFrame(SpriteFrame* f) {
    if (!f) return;
    frame_ = f;
    texture_ = f->getTexture();
    rect_ = f->getRect();
    rotated_ = f->isRotated();
    // rect_ is the region as stored, so a turned frame swaps its sides: stored 30 x 50 is shown as
    // 50 x 30.
    trimmed_ = rotated_ ? Size(rect_.size.height, rect_.size.width) : rect_.size;
    // A zero original size is taken to mean that nothing was trimmed.
    size_ = f->getOriginalSize() == Size::ZERO ? trimmed_ : f->getOriginalSize();
    // The offset runs between the centres of the full and the stored part. Full width 100, stored
    // width 60 and offset 5 put the left edge at 20 + 5 = 25.
    trimOrigin_ = Vec2((size_.width - trimmed_.width) * 0.5f + f->getOffset().x,
                       (size_.height - trimmed_.height) * 0.5f + f->getOffset().y);
    type_ = TextureResType::PLIST;
}

void Picture::clear() {
    texture_.reset();
    frame_.reset();
    name_.clear();
    size_ = trimmed_ = Size::ZERO;
}

void Picture::drawRegion(Renderer& r, const Affine& t, const Rect& src, const Rect& dst, const Color4B& color) const {
    // Empty parts are normal here: a nine-slice whose centre touches an edge has border cells with
    // no area.
    if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0) return;
    float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    // Picture pixel (px, py from the top-left of the stored part) -> texture uv.
    auto uv = [&](float px, float py, float& u, float& v) {
        float sx, sy;
        // For a turned region (10, 20, 30, 50), the picture's top-left (0, 0) maps to (40, 20) and
        // its top-right (50, 0) to (40, 70).
        if (!rotated_) {
            sx = rect_.origin.x + px;
            sy = rect_.origin.y + py;
        } else {
            // Stored turned 90 degrees clockwise: the picture's top edge runs down the right side.
            sx = rect_.origin.x + (rect_.size.width - py);
            sy = rect_.origin.y + px;
        }
        u = sx / tw;
        v = sy / th;
    };
    Vertex vx[4];
    float x0 = dst.getMinX(), x1 = dst.getMaxX(), y0 = dst.getMinY(), y1 = dst.getMaxY();
    float sx0 = src.getMinX(), sx1 = src.getMaxX(), sy0 = src.getMinY(), sy1 = src.getMaxY();
    // The corners go lower-left, lower-right, upper-left, upper-right. The lower ones take the
    // larger source y because the two y axes run opposite ways; otherwise the picture would be
    // upside down.
    vx[0].pos = t.apply({x0, y0});
    uv(sx0, sy1, vx[0].u, vx[0].v);
    vx[1].pos = t.apply({x1, y0});
    uv(sx1, sy1, vx[1].u, vx[1].v);
    vx[2].pos = t.apply({x0, y1});
    uv(sx0, sy0, vx[2].u, vx[2].v);
    vx[3].pos = t.apply({x1, y1});
    uv(sx1, sy0, vx[3].u, vx[3].v);
    for (auto& v : vx) v.color = color;
    const int idx[6] = {0, 1, 2, 1, 3, 2};
    r.drawTriangles(texture_.get(), vx, 4, idx, 6, BlendMode::Alpha);
}

void Picture::draw(Renderer& r, const Affine& t, const Size& dest, const Color4B& color, bool scale9,
                   const Rect& capInsets) const {
    if (!texture_ || dest.width <= 0 || dest.height <= 0) return;
    float W = trimmed_.width, H = trimmed_.height;
    if (!scale9) {
        // Trimmed frames keep their place inside the (stretched) picture box.
        float kx = size_.width > 0 ? dest.width / size_.width : 1, ky = size_.height > 0 ? dest.height / size_.height : 1;
        // A picture 100 wide drawn 200 wide has kx = 2, so a stored part 60 wide at x = 25 covers
        // 50 to 170.
        Rect dst(trimOrigin_.x * kx, trimOrigin_.y * ky, W * kx, H * ky);
        drawRegion(r, t, Rect(0, 0, W, H), dst, color);
        return;
    }
    Rect c = capInsets;
    // An empty centre, or one reaching past the right or bottom of the stored part, is replaced by
    // the middle third.
    if (c.size.width <= 0 || c.size.height <= 0 || c.getMaxX() > W || c.getMaxY() > H)
        c = Rect(W / 3, H / 3, W / 3, H / 3);
    // With W = 30 and the centre at 10 to 20, both side borders are 10. A box 100 wide gets
    // columns of 10, 80 and 10; a box 10 wide halves the borders to 5 and leaves the middle column
    // empty.
    float left = c.getMinX(), right = W - c.getMaxX(), top = c.getMinY(), bottom = H - c.getMaxY();
    // Borders shrink together when the box is smaller than both borders.
    float kx = left + right > dest.width ? dest.width / (left + right) : 1.0f;
    float ky = top + bottom > dest.height ? dest.height / (top + bottom) : 1.0f;
    float dl = left * kx, dr = right * kx, dt = top * ky, db = bottom * ky;
    float sxs[4] = {0, left, W - right, W};
    float sys[4] = {0, top, H - bottom, H}; // from the top
    float dxs[4] = {0, dl, dest.width - dr, dest.width};
    float dys[4] = {dest.height, dest.height - dt, db, 0}; // matching rows, y up
    // Rows go from the top while dys falls, so a row's lower edge is dys[row + 1].
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            Rect src(sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row]);
            Rect dst(dxs[col], dys[row + 1], dxs[col + 1] - dxs[col], dys[row] - dys[row + 1]);
            drawRegion(r, t, src, dst, color);
        }
}

void Picture::drawHorizontalPart(Renderer& r, const Affine& t, const Size& dest, const Color4B& color, float u0,
                                 float u1) const {
    if (!texture_ || u1 <= u0) return;
    float W = trimmed_.width, H = trimmed_.height;
    // The same fractions cut source and box, so the visible pixels keep their scale: 0.75 to 1 of
    // an 80 wide picture in a 160 wide box puts pixels 60 to 80 at 120 to 160.
    Rect src(W * u0, 0, W * (u1 - u0), H);
    Rect dst(dest.width * u0, 0, dest.width * (u1 - u0), dest.height);
    drawRegion(r, t, src, dst, color);
}

} // namespace eng::ui
