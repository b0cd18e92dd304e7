// Circles its target around a centre, one full turn per duration at the nominal frame rate,
// clockwise from the top. It counts frames rather than elapsed time, and the frame counter
// survives restarts so a repeated circle continues where it was.
#pragma once
#include "engine/actions/Action.h"
#include "engine/base/Types.h"

class CircleMove : public eng::ActionInterval {
public:
    static CircleMove* create(float duration, const eng::Vec2& centre, float radius, float startAngleDegrees,
                              bool rotate);
    bool init(float duration, const eng::Vec2& centre, float radius, float startAngleDegrees, bool rotate);

    CircleMove* clone() const override;
    // Same duration and centre, the radius negated, start angle 0, no rotation.
    CircleMove* reverse() const override;
    void startWithTarget(eng::Node* target) override;
    void update(float t) override;

    float getRadius() const { return radius_; }
    const eng::Vec2& getCentre() const { return centre_; }
    float getStartAngleDegrees() const { return startDegrees_; }
    bool getRotate() const { return rotate_; }
    int getFrameCounter() const { return counter_; }

private:
    eng::Vec2 centre_;
    float radius_ = 0;
    float step_ = 0;  // radians per frame
    int counter_ = 1;
    float startDegrees_ = 0;
    float startAngle_ = 0; // radians
    bool rotate_ = false;
};
