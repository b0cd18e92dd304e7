/*
 * Turns shapes into a flat list of coloured triangles in node space and draws that list as one
 * untextured batch. Every shape ends up in addTriangle, with outlines and borders passing through
 * drawSegment first, and the list grows until clear(). Drawing leaves it untouched: each frame a
 * second buffer receives the transformed, tinted copy, so moving or fading the node needs no
 * rebuilding.
 */
#include "engine/render/DrawNode.h"

#include <cmath>

#include "engine/base/Log.h"

namespace eng {

namespace {

Color4B toBytes(const Color4F& c) {
    auto b = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return Color4B(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Segments of a circle: enough to look round at the sizes the game draws.
int circleSegments(float radius) { return std::clamp(int(radius * 1.5f), 12, 64); }

} // namespace

DrawNode* DrawNode::create() { return createAndInit<DrawNode>(); }

void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& col) {
    // Zero-area triangles are dropped: some back ends draw them as stray lines.
    if (std::fabs((b - a).cross(c - a)) < 1e-6f) return;
    Vertex v;
    v.color = col;
    v.pos = a;
    verts_.push_back(v);
    v.pos = b;
    verts_.push_back(v);
    v.pos = c;
    verts_.push_back(v);
}

void DrawNode::drawSolidRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Color4B c = toBytes(color);
    Vec2 p1(d.x, o.y), p3(o.x, d.y);
    addTriangle(o, p1, d, c);
    addTriangle(o, d, p3, c);
}

void DrawNode::drawRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Vec2 pts[4] = {o, Vec2(d.x, o.y), d, Vec2(o.x, d.y)};
    // The modulo joins the last corner back to the first, and the segments' round caps fill the
    // corners.
    for (int i = 0; i < 4; ++i) drawSegment(pts[i], pts[(i + 1) % 4], 0.5f, color);
}

void DrawNode::drawSolidPoly(const Vec2* verts, int count, const Color4F& color) {
    drawPolygon(verts, count, color, 0, Color4F(0, 0, 0, 0));
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fill, float borderWidth,
                           const Color4F& borderColor) {
    if (!verts || count < 3) {
        log("DrawNode: a polygon needs at least 3 vertices (got %d)", count);
        return;
    }
    Color4B c = toBytes(fill);
    // A fill whose alpha rounds to 0 stores no triangles, which allows a border-only polygon.
    if (c.a > 0)
        for (int i = 1; i + 1 < count; ++i) addTriangle(verts[0], verts[i], verts[i + 1], c);
    // drawSegment takes a half-width, so a border of 4 passes 2 and straddles the edge, half
    // inside and half outside.
    if (borderWidth > 0)
        for (int i = 0; i < count; ++i) drawSegment(verts[i], verts[(i + 1) % count], borderWidth * 0.5f, borderColor);
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    if (radius <= 0) return;
    Color4B c = toBytes(color);
    int n = circleSegments(radius);
    for (int i = 0; i < n; ++i) {
        float a0 = 2 * kPi * float(i) / float(n), a1 = 2 * kPi * float(i + 1) / float(n);
        addTriangle(pos, pos + Vec2(std::cos(a0), std::sin(a0)) * radius, pos + Vec2(std::cos(a1), std::sin(a1)) * radius,
                    c);
    }
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    if (radius <= 0) return;
    Vec2 dir = (to - from).getNormalized();
    // Without a direction there is no normal to widen along; the two caps would form a full disc
    // anyway.
    if (dir == Vec2::ZERO) {
        drawDot(from, radius, color);
        return;
    }
    Color4B c = toBytes(color);
    // The direction turned 90 degrees counterclockwise and scaled to the half-width: direction (1,
    // 0) with radius 2 gives (0, 2).
    Vec2 n(-dir.y * radius, dir.x * radius);
    addTriangle(from + n, from - n, to - n, c);
    addTriangle(from + n, to - n, to + n, c);
    // Round caps: half discs at both ends.
    int segs = circleSegments(radius) / 2;
    // Sweeping half a turn from the normal passes through the backward direction, so the cap
    // bulges behind the start; the negated offsets form the opposite cap.
    float base = std::atan2(n.y, n.x);
    for (int i = 0; i < segs; ++i) {
        float a0 = base + kPi * float(i) / float(segs), a1 = base + kPi * float(i + 1) / float(segs);
        Vec2 d0(std::cos(a0) * radius, std::sin(a0) * radius), d1(std::cos(a1) * radius, std::sin(a1) * radius);
        addTriangle(from, from + d0, from + d1, c);
        addTriangle(to, to - d0, to - d1, c);
    }
}

void DrawNode::clear() { verts_.clear(); }

void DrawNode::draw(Renderer& r, const Affine& t) {
    if (verts_.empty() || displayedOpacity_ == 0) return;
    scratch_.resize(verts_.size());
    const Color3B& dc = displayedColor_;
    for (size_t i = 0; i < verts_.size(); ++i) {
        const Vertex& s = verts_[i];
        Vertex& d = scratch_[i];
        d.pos = t.apply(s.pos);
        // The product is computed as int and then divided, so 200 tinted by 128 gives 100 and a
        // tint of 255 changes nothing.
        d.color = Color4B(uint8_t(s.color.r * dc.r / 255), uint8_t(s.color.g * dc.g / 255),
                          uint8_t(s.color.b * dc.b / 255), uint8_t(s.color.a * displayedOpacity_ / 255));
    }
    r.drawTriangles(nullptr, scratch_.data(), int(scratch_.size()), nullptr, 0, blend_);
}

} // namespace eng
