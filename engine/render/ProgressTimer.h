// Shows part of a sprite: a pie swept from 12 o'clock around a midpoint (RADIAL, clockwise, or
// counter-clockwise when reversed), or a rectangle growing from the midpoint along the axes the
// bar change rate enables (BAR). Percentage 0..100. The timer's displayed colour and opacity
// multiply the sprite's own, so fades apply.
#pragma once
#include <vector>

#include "engine/actions/PercentageTarget.h"
#include "engine/core/Node.h"
#include "engine/render/Renderer.h"

namespace eng {

class Sprite;

class ProgressTimer : public Node, public PercentageTarget {
public:
    enum class Type { RADIAL, BAR };

    static ProgressTimer* create(Sprite* sprite);
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return sprite_; }
    void setType(Type t) { type_ = t; }
    Type getType() const { return type_; }
    void setPercentage(float percent) override;
    float getPercentage() const override { return percentage_; }
    void setReverseDirection(bool r) { reverse_ = r; }
    void setReverseProgress(bool r) { reverse_ = r; }
    bool isReverseDirection() const { return reverse_; }
    // In the sprite's unit square (0,0 lower left .. 1,1 upper right).
    void setMidpoint(const Vec2& m);
    const Vec2& getMidpoint() const { return midpoint_; }
    // Bars only: which axes grow with the percentage (1) and which stay full (0).
    void setBarChangeRate(const Vec2& r);
    const Vec2& getBarChangeRate() const { return barChangeRate_; }

    void draw(Renderer& r, const Affine& transform) override;
    // Node-space polygon outline of what is shown, for tests and hit checks (fan order for RADIAL:
    // the midpoint first; for BAR the four corners).
    std::vector<Vec2> shownPolygon() const;

private:
    void spriteRect(float& x0, float& y0, float& x1, float& y1) const;
    Sprite* sprite_ = nullptr; // retained; not a child
    Type type_ = Type::RADIAL;
    float percentage_ = 0;
    bool reverse_ = false;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
    std::vector<Vertex> verts_;
    std::vector<int> indices_;
};

} // namespace eng
