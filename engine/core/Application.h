// The host loop: SDL initialisation, the render back end, input translation (mouse and fingers
// become touches in design points, Escape and the Android back key become KEY_BACK), background
// and foreground events, and the fixed-step main loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Renderer.h"

union SDL_Event;

namespace eng {

struct AppOptions {
    bool headless = false;     // offscreen back end, no window, no audio device
    int frames = -1;           // run this many steps, then quit (-1: until the game ends)
    std::string screenshot;    // write the last frame as PNG here
    bool hasSeed = false;
    uint64_t seed = 0;
    std::string dataDir;       // writable folder
    std::string assetsDir;     // asset root
    int windowWidth = 0, windowHeight = 0;
    std::vector<std::string> extra; // options the engine does not know, for the game
    // Parses argv; false with a message in `error` on bad usage.
    bool parse(int argc, char** argv, std::string& error);
    static std::string usage(const char* prog);
};

class Application {
public:
    virtual ~Application();
    static Application* getInstance() { return instance_; }

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Runs once after the loop ends, before the host shuts down.
    virtual void applicationWillTerminate() {}

    // Initialises SDL and the renderer for the options; false when no back end can be made.
    bool initHost(const AppOptions& opts);
    // Runs until the director ends (or the frame budget is spent); returns the exit code.
    int run(const AppOptions& opts);
    // One fixed step followed by a draw, for runs without a real clock (headless, tests, tools):
    // background picture decodes finish before the step.
    void stepAndDraw(bool draw = true);
    // Handles one SDL event (input, window state).
    void handleEvent(const SDL_Event& e);
    void shutdownHost();
    bool isInBackground() const { return background_; }
    const AppOptions& options() const { return opts_; }
    // True when a window can be opened on this machine (a display is reachable).
    static bool displayAvailable();

protected:
    Application();
    void enterBackground();
    void enterForeground();

    AppOptions opts_;
    bool hostReady_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    static Application* instance_;
};

} // namespace eng
