/*
 * Advances the game in fixed steps and walks the scene graph after them. stepFrame takes input,
 * queued work, actions and schedules in that order; drawFrame or visitFrame then walks the scene
 * and stamps a frame number on the event dispatcher. The scene and overlay are held by retain and
 * release, and steps and walks end by draining the autorelease pool. reset empties the singleton
 * for another run but keeps the renderer, hooks, overlay and frame count.
 */
#include "engine/core/Director.h"

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Ref.h"
#include "engine/core/ActionManager.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Renderer.h"
#include "engine/resources/TextureCache.h"

namespace eng {

Director* Director::getInstance() {
    static Director* d = new Director(); // lives for the process; reset() tears its content down
    return d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()), actionManager_(std::make_unique<ActionManager>()),
      eventDispatcher_(std::make_unique<EventDispatcher>()), textureCache_(std::make_unique<TextureCache>()) {}

void Director::setRenderer(Renderer* r) { renderer_.reset(r); }

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (scene_) {
        scene_->onExit();
        scene_->cleanup();
        scene_->release();
    }
    scene_ = scene;
    scene_->retain();
    scene_->onEnter();
    scene_->onEnterTransitionDidFinish();
}

void Director::stepFrame() {
    if (inputHook_) {
        auto hook = inputHook_; // the hook may replace itself
        hook();
    }
    MainQueue::instance().drain();
    textureCache_->pumpAsync();
    // The step length is the set interval, not measured time: by default 1/60 s however long the
    // last frame took.
    float dt = float(interval_);
    actionManager_->update(dt);
    scheduler_->update(dt);
    // Counted before the end hooks run, so they see a total that includes this step.
    ++frames_;
    if (!stepEndHooks_.empty()) {
        auto hooks = stepEndHooks_; // a hook may remove itself
        for (auto& h : hooks) h.second();
    }
    AutoreleasePool::instance().drain();
}

void Director::setOverlay(Node* overlay) {
    if (overlay == overlay_) return;
    // Retain before release: the old overlay may hold the last other reference to the new one.
    if (overlay) overlay->retain();
    if (overlay_) overlay_->release();
    overlay_ = overlay;
}

void Director::setStepEndHook(const std::string& key, std::function<void()> hook) {
    for (auto it = stepEndHooks_.begin(); it != stepEndHooks_.end(); ++it)
        if (it->first == key) {
            // Replacing a hook keeps its place in the running order.
            if (hook) it->second = std::move(hook);
            else stepEndHooks_.erase(it);
            return;
        }
    if (hook) stepEndHooks_.emplace_back(key, std::move(hook));
}

void Director::drawFrame(bool presentFrame) {
    DrawContext ctx;
    ctx.renderer = renderer_.get();
    if (renderer_) renderer_->beginFrame(clear_);
    if (scene_) scene_->visit(ctx);
    if (overlay_ && renderer_) {
        DrawContext over;
        over.renderer = renderer_.get();
        overlay_->visit(over);
    }
    if (renderer_ && presentFrame) renderer_->present();
    // After step 10 the stamp is 11, and drawing again before the next step stamps 11 again, so an
    // extra capture changes nothing here.
    eventDispatcher_->setLastDrawnFrame(frames_ + 1);
    AutoreleasePool::instance().drain();
}

void Director::visitFrame() {
    DrawContext ctx; // no renderer: nodes are walked, nothing is drawn
    if (scene_) scene_->visit(ctx);
    eventDispatcher_->setLastDrawnFrame(frames_ + 1);
    AutoreleasePool::instance().drain();
}

bool Director::captureFrame(const std::string& path) {
    if (!renderer_) {
        log("Director: cannot capture %s: no renderer", path.c_str());
        return false;
    }
    drawFrame(false);
    return renderer_->saveScreenshot(path);
}

void Director::reset() {
    if (scene_) {
        scene_->onExit();
        scene_->cleanup();
        scene_->release();
        scene_ = nullptr;
    }
    AutoreleasePool::instance().drain();
    // Drained before the clearing below, so actions, schedules or listeners added by queued work
    // are removed too.
    MainQueue::instance().drain();
    actionManager_->removeAllActions();
    scheduler_->clear();
    eventDispatcher_->removeAllEventListeners();
    // Pending picture loads hold their callers (a loading page) alive past the scene.
    textureCache_->cancelAsync();
    textureCache_->removeAllTextures();
    AutoreleasePool::instance().drain();
    ending_ = false;
    animating_ = true;
    depthTest_ = true;
}

} // namespace eng
