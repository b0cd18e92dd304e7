// The director owns the frame: the renderer, scheduler, action manager, input dispatcher and the
// caches, the running scene, and the fixed 60 Hz step.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Types.h"

namespace eng {

class Scene;
class Node;
class Renderer;
class Scheduler;
class ActionManager;
class EventDispatcher;
class TextureCache;

class Director {
public:
    static Director* getInstance();

    // Takes ownership of the renderer (may be null: nothing is drawn, textures keep only sizes).
    void setRenderer(Renderer* r);
    Renderer* getRenderer() const { return renderer_.get(); }
    Scheduler* getScheduler() const { return scheduler_.get(); }
    ActionManager* getActionManager() const { return actionManager_.get(); }
    EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }
    TextureCache* getTextureCache() const { return textureCache_.get(); }

    void setDesignResolutionSize(const Size& s) { design_ = s; }
    // Exact fit: the whole design canvas is visible.
    Size getVisibleSize() const { return design_; }
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    Size getWinSize() const { return design_; }

    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }

    void runWithScene(Scene* scene);
    Scene* getRunningScene() const { return scene_; }

    // One simulation step of the animation interval: input hook, main-thread queue, actions,
    // schedules.
    void stepFrame();
    // Runs at the start of every step, before anything else moves: input that a tool feeds (a
    // script, a replay) enters here, at the same point as a person's input enters between steps.
    // Kept across reset(); null removes it.
    void setInputHook(std::function<void()> hook) { inputHook_ = std::move(hook); }
    // Run at the end of every step, after the schedules, in the order they were added (a recorder
    // that checks the state a step left). Kept across reset(); a null hook removes the key's.
    void setStepEndHook(const std::string& key, std::function<void()> hook);
    // Draws the running scene (and records the draw order that decides touch priority).
    void drawFrame(bool presentFrame = true);
    // Walks the running scene as drawFrame does, without rasterising anything: the draw order
    // (touch priority) and displayed colours come out the same, at the cost of a tree walk.
    void visitFrame();
    // Draws the running scene now and writes it as a PNG at `path` (RGBA, output size). The next
    // step and touch go on as if the frame had been drawn anyway. False (with a log line) when
    // there is no renderer or the file cannot be written.
    bool captureFrame(const std::string& path);
    uint64_t getTotalFrames() const { return frames_; }
    // A node drawn over the running scene every frame, outside the scene graph (no page removes
    // it, no query of the scene finds it, it takes no touches): marks such as a focus frame.
    // Retained; null removes it. Kept across reset().
    void setOverlay(Node* overlay);
    Node* getOverlay() const { return overlay_; }

    void end() { ending_ = true; }
    bool isEnding() const { return ending_; }
    void setDepthTest(bool on) { depthTest_ = on; }
    bool isDepthTest() const { return depthTest_; }
    void setClearColor(const Color4B& c) { clear_ = c; }

    // Tears down the scene, caches and queues (process end, or between tests).
    void reset();

private:
    Director();
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> eventDispatcher_;
    std::unique_ptr<TextureCache> textureCache_;
    Scene* scene_ = nullptr;
    Node* overlay_ = nullptr;
    Size design_{640, 960};
    double interval_ = 1.0 / 60.0;
    bool animating_ = true;
    bool ending_ = false;
    bool depthTest_ = true;
    uint64_t frames_ = 0;
    Color4B clear_{0, 0, 0, 255};
    std::function<void()> inputHook_;
    std::vector<std::pair<std::string, std::function<void()>>> stepEndHooks_;
};

} // namespace eng
