// Actions that deform a NodeGrid's grid. They need a NodeGrid target (others are left alone with
// a log line). A grid action leaves its last deformation on screen when it ends; StopGrid drops
// the grid so the subtree draws normally again.
#pragma once
#include "engine/actions/Action.h"
#include "engine/base/Types.h"

namespace eng {

class NodeGrid;

// Liquid ripple: every inner vertex moves by sin(t*pi*waves*2 + coord*0.01) * amplitude *
// amplitudeRate on each axis, t running 0..1 over the duration.
class Liquid : public ActionInterval {
public:
    static Liquid* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool init(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    Liquid* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void setAmplitude(float a) { amplitude_ = a; }
    float getAmplitude() const { return amplitude_; }
    void setAmplitudeRate(float r) { amplitudeRate_ = r; }
    float getAmplitudeRate() const { return amplitudeRate_; }

private:
    NodeGrid* grid_ = nullptr;
    Size gridSize_;
    unsigned int waves_ = 0;
    float amplitude_ = 0, amplitudeRate_ = 1;
};

// Deactivates the target's grid.
class StopGrid : public ActionInstant {
public:
    static StopGrid* create();
    StopGrid* clone() const override;
    void update(float t) override;
};

} // namespace eng
