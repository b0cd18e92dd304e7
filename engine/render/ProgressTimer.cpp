/*
 * Draws part of a sprite as a timer or progress bar by cutting a polygon out of the sprite's
 * rectangle. shownPolygon() turns the percentage, midpoint and type into points in node space, and
 * draw() gives those points texture coordinates from the sprite's own quad, transforms them and
 * submits indexed triangles. The order of the points is a contract between the two: four corners
 * in turn for a bar, the midpoint first for a pie. The sprite is held by a reference count and
 * lends its quad, texture, colour and blend mode.
 */
#include "engine/render/ProgressTimer.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace eng {

namespace {

constexpr float kTwoPi = 2 * kPi;

// Twice the signed area of triangle abc, so a value near 0 means the three points lie on a line.
float cross3(const Vec2& a, const Vec2& b, const Vec2& c) { return (b - a).cross(c - a); }

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* p = new ProgressTimer();
    if (!p->initWithSprite(sprite)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ProgressTimer::~ProgressTimer() {
    if (sprite_) sprite_->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!sprite) {
        log("ProgressTimer: no sprite");
        return false;
    }
    init();
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == sprite_) return;
    // The new sprite is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    if (sprite) sprite->retain();
    if (sprite_) sprite_->release();
    sprite_ = sprite;
    setContentSize(sprite_ ? sprite_->getContentSize() : Size::ZERO);
}

void ProgressTimer::setPercentage(float p) { percentage_ = std::clamp(p, 0.f, 100.f); }

void ProgressTimer::setMidpoint(const Vec2& m) {
    midpoint_ = Vec2(std::clamp(m.x, 0.f, 1.f), std::clamp(m.y, 0.f, 1.f));
}

void ProgressTimer::setBarChangeRate(const Vec2& r) {
    barChangeRate_ = Vec2(std::clamp(r.x, 0.f, 1.f), std::clamp(r.y, 0.f, 1.f));
}

// Needs a sprite. Taking the minimum and maximum over all four corners gives an ordered rectangle
// whichever way round the quad is built.
void ProgressTimer::spriteRect(float& x0, float& y0, float& x1, float& y1) const {
    Quad q;
    sprite_->buildQuad(Affine::IDENTITY, q);
    x0 = std::min({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    x1 = std::max({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    y0 = std::min({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    y1 = std::max({q.bl.y, q.br.y, q.tl.y, q.tr.y});
}

std::vector<Vec2> ProgressTimer::shownPolygon() const {
    std::vector<Vec2> pts;
    if (!sprite_ || percentage_ <= 0) return pts;
    float x0, y0, x1, y1;
    spriteRect(x0, y0, x1, y1);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return pts;
    const float alpha = percentage_ / 100.f;

    if (type_ == Type::BAR) {
        // Visible extent per axis in the unit square: full where the rate is 0, alpha where it is 1,
        // centred on the midpoint and pushed back inside the square.
        auto extent = [](float mid, float rate, float a, float& lo, float& hi) {
            // With mid 0, rate 1 and a 0.4, half is 0.2: the range -0.2..0.2 is pushed to 0..0.4,
            // so the bar grows from the left edge. With mid 0.5 it is 0.3..0.7.
            float half = ((1 - rate) + a * rate) * 0.5f;
            lo = mid - half;
            hi = mid + half;
            if (lo < 0) { hi -= lo; lo = 0; }
            if (hi > 1) { lo -= hi - 1; hi = 1; }
            lo = std::max(lo, 0.f);
        };
        float ux0, ux1, uy0, uy1;
        extent(midpoint_.x, barChangeRate_.x, alpha, ux0, ux1);
        extent(midpoint_.y, barChangeRate_.y, alpha, uy0, uy1);
        float w = x1 - x0, h = y1 - y0;
        pts = {{x0 + ux0 * w, y0 + uy0 * h}, {x0 + ux1 * w, y0 + uy0 * h}, {x0 + ux1 * w, y0 + uy1 * h},
               {x0 + ux0 * w, y0 + uy1 * h}};
        return pts;
    }

    // Radial: angles measured from 12 o'clock, clockwise (mirrored when reversed).
    const Vec2 c(x0 + midpoint_.x * (x1 - x0), y0 + midpoint_.y * (y1 - y0));
    const float sweep = alpha * kTwoPi;
    const float dirSign = reverse_ ? -1.f : 1.f;
    auto angleOf = [&](const Vec2& p) {
        // The arguments of atan2 are x then y, which puts 0 straight up and makes angles grow to
        // the right. Negative results are wrapped, since the corners are compared with a sweep of
        // 0..2 pi.
        float a = std::atan2(dirSign * (p.x - c.x), p.y - c.y);
        if (a < 0) a += kTwoPi;
        return a;
    };
    auto boundaryAt = [&](float a) {
        // Follows a ray from the midpoint to the nearest edge ahead of it. Components near 0 are
        // skipped because a ray parallel to an edge never meets it and the division would blow up.
        Vec2 d(dirSign * std::sin(a), std::cos(a));
        float t = 1e30f;
        if (d.x > 1e-7f) t = std::min(t, (x1 - c.x) / d.x);
        if (d.x < -1e-7f) t = std::min(t, (x0 - c.x) / d.x);
        if (d.y > 1e-7f) t = std::min(t, (y1 - c.y) / d.y);
        if (d.y < -1e-7f) t = std::min(t, (y0 - c.y) / d.y);
        return c + d * t;
    };
    pts.push_back(c);
    pts.push_back(boundaryAt(0));
    struct Corner { float a; Vec2 p; };
    std::vector<Corner> corners;
    for (Vec2 p : {Vec2(x1, y1), Vec2(x1, y0), Vec2(x0, y0), Vec2(x0, y1)}) {
        // A corner that coincides with the midpoint has no angle.
        if (p == c) continue;
        corners.push_back({angleOf(p), p});
    }
    std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) { return a.a < b.a; });
    // For a centred midpoint in a square at 25 percent the sweep is 90 degrees, so just the upper
    // right corner at 45 degrees is added between the two boundary points.
    for (const Corner& k : corners)
        if (k.a > 0 && k.a < sweep) pts.push_back(k.p);
    // At 100 percent the start point is reused, because the sine of a rounded 2 pi is not exactly
    // 0 and the outline might not close.
    pts.push_back(alpha >= 1 ? boundaryAt(0) : boundaryAt(sweep));
    return pts;
}

void ProgressTimer::draw(Renderer& r, const Affine& t) {
    if (!sprite_ || !sprite_->getTexture() || displayedOpacity_ == 0) return;
    std::vector<Vec2> poly = shownPolygon();
    if (poly.size() < 3) return;

    // Texture coordinates by position inside the sprite's quad (handles rotated sheet frames).
    Quad q;
    sprite_->buildQuad(Affine::IDENTITY, q);
    const Vec2 C = q.bl, ex = q.br - q.bl, ey = q.tl - q.bl; // (u0,v1) at bl, u grows along ex, v falls along ey
    const float det = ex.cross(ey);
    if (std::fabs(det) < 1e-9f) return;
    auto uvOf = [&](const Vec2& p, float& u, float& v) {
        Vec2 d = p - C;
        // Solves d = a * ex + b * ey for a and b by cross products, which is why det must not be
        // near 0.
        float a = d.cross(ey) / det, b = ex.cross(d) / det;
        u = q.u0 + a * (q.u1 - q.u0);
        v = q.v1 + b * (q.v0 - q.v1);
    };

    const Color3B& sc = sprite_->getColor();
    const Color3B& dc = displayedColor_;
    Color4B col(uint8_t(sc.r * dc.r / 255), uint8_t(sc.g * dc.g / 255), uint8_t(sc.b * dc.b / 255),
                uint8_t(sprite_->getOpacity() * displayedOpacity_ / 255));
    verts_.resize(poly.size());
    for (size_t i = 0; i < poly.size(); ++i) {
        verts_[i].pos = t.apply(poly[i]);
        verts_[i].color = col;
        uvOf(poly[i], verts_[i].u, verts_[i].v);
    }
    indices_.clear();
    if (type_ == Type::BAR) {
        const int quad[6] = {0, 1, 2, 0, 2, 3};
        if (std::fabs(cross3(poly[0], poly[1], poly[2])) > 1e-6f) indices_.assign(quad, quad + 6);
    } else {
        // A true fan from the midpoint; zero-area triangles (midpoint on an edge, corner exactly at
        // the sweep) are left out because some back ends draw them as stray lines.
        for (size_t i = 1; i + 1 < poly.size(); ++i) {
            if (std::fabs(cross3(poly[0], poly[i], poly[i + 1])) < 1e-4f) continue;
            indices_.push_back(0);
            indices_.push_back(int(i));
            indices_.push_back(int(i + 1));
        }
    }
    if (!indices_.empty())
        r.drawTriangles(sprite_->getTexture(), verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()),
                        sprite_->getBlendFunc());
}

} // namespace eng
