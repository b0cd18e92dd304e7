/*
 * Ripples the inner vertices of a NodeGrid over a timed action, and switches such a grid off with
 * an instant one. Starting the ripple binds it to the target and prepares a grid of the requested
 * size. Each update then works from the original vertices, so displacements do not add up from
 * frame to frame.
 */
#include "engine/render/GridActions.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/NodeGrid.h"

namespace eng {

Liquid* Liquid::create(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    auto* a = new Liquid();
    if (!a->init(duration, gridSize, waves, amplitude)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

bool Liquid::init(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    if (gridSize.width < 1 || gridSize.height < 1) {
        log("Liquid: invalid grid size %gx%g", double(gridSize.width), double(gridSize.height));
        return false;
    }
    initWithDuration(duration);
    gridSize_ = gridSize;
    waves_ = waves;
    amplitude_ = amplitude;
    return true;
}

Liquid* Liquid::clone() const {
    Liquid* c = create(duration_, gridSize_, waves_, amplitude_);
    // The rate is not a parameter of create(), so it is copied separately; the bound grid is not
    // copied and is set when the clone starts.
    if (c) c->amplitudeRate_ = amplitudeRate_;
    return c;
}

void Liquid::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Any other target leaves this null, which turns update() into a no-op.
    grid_ = dynamic_cast<NodeGrid*>(target);
    if (!grid_) {
        log("Liquid: the target is not a NodeGrid");
        return;
    }
    int cols = int(gridSize_.width), rows = int(gridSize_.height);
    // An active grid that already has the right size is kept as it is.
    if (!grid_->isGridActive() || grid_->getGridCols() != cols || grid_->getGridRows() != rows)
        grid_->setGrid(cols, rows);
    grid_->setGridActive(true);
}

void Liquid::update(float t) {
    if (!grid_) return;
    // Each wave is one full sine cycle: with 2 waves the phase runs from 0 to 4 pi.
    const float phase = t * kPi * float(waves_) * 2.0f;
    const float amp = amplitude_ * amplitudeRate_;
    // The border stays put so the picture keeps covering the canvas.
    for (int i = 1; i < grid_->getGridCols(); ++i)
        for (int j = 1; j < grid_->getGridRows(); ++j) {
            Vec2 v = grid_->getOriginalVertex(i, j);
            v.x += std::sin(phase + v.x * 0.01f) * amp;
            v.y += std::sin(phase + v.y * 0.01f) * amp;
            grid_->setVertex(i, j, v);
        }
}

StopGrid* StopGrid::create() {
    auto* a = new StopGrid();
    a->autorelease();
    return a;
}

StopGrid* StopGrid::clone() const { return create(); }

void StopGrid::update(float) {
    if (auto* g = dynamic_cast<NodeGrid*>(target_)) g->setGridActive(false);
    else log("StopGrid: the target is not a NodeGrid");
}

} // namespace eng
