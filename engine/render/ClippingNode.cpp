#include "engine/render/ClippingNode.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace eng {

namespace {

// Draws a target over the whole canvas.
void drawFullCanvas(Renderer& r, Texture* tex, BlendMode blend) {
    const Size& d = r.getDesignSize();
    Quad q;
    q.bl = {0, 0};
    q.br = {d.width, 0};
    q.tl = {0, d.height};
    q.tr = {d.width, d.height};
    q.color = Color4B::WHITE;
    r.drawQuad(tex, q, blend);
}

} // namespace

ClippingNode* ClippingNode::create() { return createAndInit<ClippingNode>(); }

ClippingNode* ClippingNode::create(Node* stencil) {
    ClippingNode* c = create();
    if (c) c->setStencil(stencil);
    return c;
}

ClippingNode::~ClippingNode() {
    if (stencil_) stencil_->release();
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == stencil_) return;
    if (stencil) stencil->retain();
    if (stencil_) {
        if (stencil_->isRunning()) stencil_->onExit();
        stencil_->release();
    }
    stencil_ = stencil;
    if (stencil_ && running_ && !stencil_->isRunning()) stencil_->onEnter();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_ && !stencil_->isRunning()) stencil_->onEnter();
}

void ClippingNode::onExit() {
    if (stencil_ && stencil_->isRunning()) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::drawStencil(DrawContext& ctx) {
    // Each erase pass keeps (1 - a) of what is there; repeating hardens soft stencil pixels so
    // those above the threshold cut (almost) fully.
    int passes = 1;
    if (alphaThreshold_ < 1) {
        float a = std::max(alphaThreshold_, 0.05f);
        passes = std::clamp(int(std::ceil(std::log(1.f / 255.f) / std::log(1.f - a))), 1, 16);
    }
    DrawContext sc = ctx;
    sc.parentCascadeOpacity = false;
    sc.parentCascadeColor = false;
    for (int i = 0; i < passes; ++i) stencil_->visit(sc);
}

void ClippingNode::visit(DrawContext& parentCtx) {
    if (!visible_) return;
    Renderer* r = parentCtx.renderer;
    bool haveStencil = stencil_ && stencil_->isVisible();
    if (!haveStencil) {
        // Without a stencil nothing is cut away when inverted, and nothing is shown otherwise.
        if (inverted_) Node::visit(parentCtx);
        return;
    }
    if (!r) {
        // A walk without rasterising visits what a draw would (draw order for touches).
        Node::visit(parentCtx);
        return;
    }
    Texture* content = r->pushTarget();
    if (!content) {
        static bool logged = false;
        if (!logged) log("ClippingNode: no render target available; drawing unclipped");
        logged = true;
        Node::visit(parentCtx);
        return;
    }
    computeDisplayed(parentCtx);
    DrawContext ctx = parentCtx;
    ctx.transform = getNodeToParentTransform().concat(parentCtx.transform);
    Node::visit(parentCtx); // children and self into the content target

    if (inverted_) {
        r->setEraseMode(true);
        drawStencil(ctx);
        r->setEraseMode(false);
    } else {
        // Mask: opaque everywhere except where the stencil is; erasing with it keeps the inside.
        Texture* mask = r->pushTarget();
        if (mask) {
            const Size& d = r->getDesignSize();
            r->drawSolidRect(Affine::IDENTITY, Rect(0, 0, d.width, d.height), Color4B::WHITE, BlendMode::None);
            r->setEraseMode(true);
            drawStencil(ctx);
            r->setEraseMode(false);
            r->popTarget();
            r->setEraseMode(true);
            drawFullCanvas(*r, mask, BlendMode::Alpha);
            r->setEraseMode(false);
        }
    }
    r->popTarget();
    drawFullCanvas(*r, content, BlendMode::Premultiplied);
}

} // namespace eng
