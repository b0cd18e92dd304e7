// Draws its children only where the stencil node covers (or, inverted, only where it does not).
//
// The children are drawn into an offscreen target; the stencil then erases from it what must not
// show, and the target is composited (premultiplied) onto what lies below. The stencil is not a
// child: it is drawn with the clipping node's transform only as a shape, and it runs actions
// while the clipping node is in the running scene.
#pragma once
#include "engine/core/Node.h"

namespace eng {

class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    ~ClippingNode() override;

    void setStencil(Node* stencil);
    Node* getStencil() const { return stencil_; }
    void setInverted(bool inverted) { inverted_ = inverted; }
    bool isInverted() const { return inverted_; }
    // 1 (default): the stencil's coverage is its alpha. Below 1, stencil pixels whose alpha is
    // above the threshold are meant to cut fully; see docs/rendering.md for how close we get.
    void setAlphaThreshold(float t) { alphaThreshold_ = std::clamp(t, 0.f, 1.f); }
    float getAlphaThreshold() const { return alphaThreshold_; }

    void visit(DrawContext& parentCtx) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

private:
    void drawStencil(DrawContext& ctx);
    Node* stencil_ = nullptr; // retained
    bool inverted_ = false;
    float alphaThreshold_ = 1;
};

} // namespace eng
