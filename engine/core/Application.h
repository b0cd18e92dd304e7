// The host loop: SDL initialisation, the render back end, input translation (mouse and fingers
// become touches in design points, through the bars around the canvas; keys become key events,
// Escape and the Android back key KEY_BACK; game pads become pad events), the window's own keys
// (F11 and Alt+Enter switch full screen), background and foreground events, and the fixed-step
// main loop.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/FrameStats.h"
#include "engine/core/GamePads.h"
#include "engine/render/Renderer.h"

union SDL_Event;

namespace eng {

struct AppOptions {
    bool headless = false;     // offscreen back end, no window, no audio device
    int frames = -1;           // run this many steps, then quit (-1: until the game ends)
    std::string screenshot;    // write the last frame as PNG here
    bool drawEveryFrame = false; // headless: rasterise every frame, not only the captured ones
    bool stats = false;          // print frame times and peak memory at the end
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
    // One fixed step for runs without a real clock (headless, tests, tools): background picture
    // decodes finish before the step. Then a draw, or with draw false a walk of the scene that
    // rasterises nothing but keeps touch priority as a draw would (Director::visitFrame).
    void stepAndDraw(bool draw = true);
    // Writes the current frame as a PNG (drawn now, whether or not frames are being drawn);
    // false with a log line when it cannot. For screenshots and scripted captures.
    bool captureFrame(const std::string& path);
    // Handles one SDL event (input, window state).
    void handleEvent(const SDL_Event& e);
    void shutdownHost();
    bool isInBackground() const { return background_; }
    // While set, a person's pointer, keys (but the window's own: full screen), text and pad input
    // are dropped: the run is fed by something else (a replay being watched) that they would spoil.
    void setPersonInputIgnored(bool on) { personInputIgnored_ = on; }
    const AppOptions& options() const { return opts_; }
    // True when a window can be opened on this machine (a display is reachable).
    static bool displayAvailable();
    // SIGTERM and SIGINT end the run at the next frame, as closing the window does (the loop
    // ends, then applicationWillTerminate). A second signal while ending kills at once. Installed
    // by run(), also over a disposition inherited as ignored (background jobs of a script).
    static void installQuitSignals();
    // The signal that asked the run to end, or 0.
    static int quitSignal();

protected:
    Application();
    // Ends the director when a quit signal arrived; true then.
    bool checkQuitSignal();
    void runHeadless(int& steps);
    void runWindowed(int& steps);
    void enterBackground();
    void enterForeground();
    void onKeyDown(const SDL_Event& e);
    void onKeyUp(const SDL_Event& e);
    // Releases every key whose press was dispatched (the window lost the keyboard).
    void releaseHeldKeys();

    AppOptions opts_;
    bool hostReady_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    bool personInputIgnored_ = false;
    std::set<int> heldKeys_;
    GamePads pads_;
    FrameStats stats_;
    static Application* instance_;
};

} // namespace eng
