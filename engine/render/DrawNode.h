// Filled shapes drawn as coloured triangles (no texture): rectangles, convex polygons, dots and
// thick segments. Shapes accumulate until clear(); the node's displayed colour and opacity
// multiply the shapes' own colours, so fades and tints apply.
#pragma once
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/Renderer.h"

namespace eng {

class DrawNode : public Node {
public:
    static DrawNode* create();

    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Outline of the rectangle, 1 point wide.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Convex polygons (filled as a fan from the first vertex); a border is drawn when its width > 0.
    void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPoly(const Vec2* verts, int count, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    // A segment of the given half-width with round ends.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color) { drawSegment(from, to, 0.5f, color); }
    void clear();
    void setBlendFunc(BlendMode m) { blend_ = m; }
    // Triangles stored so far (three vertices each).
    size_t getTriangleCount() const { return verts_.size() / 3; }

    void draw(Renderer& r, const Affine& transform) override;

private:
    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& col);
    std::vector<Vertex> verts_; // node space
    std::vector<Vertex> scratch_;
    BlendMode blend_ = BlendMode::Alpha;
};

} // namespace eng
