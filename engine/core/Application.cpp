#include "engine/core/Application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <dlfcn.h>
#include <link.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/Label.h"
#include "engine/resources/TextureCache.h"
#include "engine/ui/Text.h"

namespace eng {

Application* Application::instance_ = nullptr;

namespace {
volatile std::sig_atomic_t g_quitSignal = 0;

#if defined(__SANITIZE_ADDRESS__)
// Leak reports name the module of each allocation; a library unloaded at shutdown (the GL
// driver, the audio decoders) shows as an unknown module and no suppression can match it.
// Sanitizer builds keep every library loaded to the end of the process.
int pinLibrary(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
void pinLoadedLibraries() { dl_iterate_phdr(pinLibrary, nullptr); }
#else
void pinLoadedLibraries() {}
#endif

extern "C" void onQuitSignal(int sig) {
    if (g_quitSignal) {
        // Asked twice: the first request is stuck, end now.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_quitSignal = sig;
}
} // namespace

void Application::installQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

int Application::quitSignal() { return int(g_quitSignal); }

bool Application::checkQuitSignal() {
    static bool logged = false;
    int sig = quitSignal();
    if (!sig) return false;
    if (!logged) log("Application: %s received; ending", sig == SIGTERM ? "SIGTERM" : "SIGINT");
    logged = true;
    Director::getInstance()->end();
    return true;
}

Application::Application() { instance_ = this; }

Application::~Application() {
    if (instance_ == this) instance_ = nullptr;
}

std::string AppOptions::usage(const char* prog) {
    return std::string("usage: ") + prog +
           " [--headless] [--frames N] [--screenshot FILE] [--seed N] [--data DIR] [--assets DIR]"
           " [--window WxH] [--draw-every-frame] [--stats]\n"
           "  --headless        run offscreen with no window and no audio device; only the frames\n"
           "                    that are captured are drawn\n"
           "  --draw-every-frame  headless: draw every frame anyway (same results, slower)\n"
           "  --stats           at the end, print logic and draw time per frame and peak memory\n"
           "  --frames N        run N steps of 1/60 s, then quit\n"
           "  --screenshot FILE write the last frame as a PNG\n"
           "  --seed N          seed every random draw (replays exactly)\n"
           "  --data DIR        writable folder (profile, settings, log)\n"
           "  --assets DIR      folder of the built assets\n";
}

bool AppOptions::parse(int argc, char** argv, std::string& error) {
    auto needValue = [&](int& i, const char* name) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") headless = true;
        else if (a == "--draw-every-frame") drawEveryFrame = true;
        else if (a == "--stats") stats = true;
        else if (a == "--frames") {
            const char* v = needValue(i, "--frames");
            if (!v) return false;
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (!end || *end || n < 0) {
                error = "--frames needs a whole number";
                return false;
            }
            frames = int(n);
        } else if (a == "--screenshot") {
            const char* v = needValue(i, "--screenshot");
            if (!v) return false;
            screenshot = v;
        } else if (a == "--seed") {
            const char* v = needValue(i, "--seed");
            if (!v) return false;
            char* end = nullptr;
            unsigned long long n = std::strtoull(v, &end, 10);
            if (!end || *end) {
                error = "--seed needs a whole number";
                return false;
            }
            seed = n;
            hasSeed = true;
        } else if (a == "--data") {
            const char* v = needValue(i, "--data");
            if (!v) return false;
            dataDir = v;
        } else if (a == "--assets") {
            const char* v = needValue(i, "--assets");
            if (!v) return false;
            assetsDir = v;
        } else if (a == "--window") {
            const char* v = needValue(i, "--window");
            if (!v) return false;
            if (std::sscanf(v, "%dx%d", &windowWidth, &windowHeight) != 2 || windowWidth <= 0 || windowHeight <= 0) {
                error = "--window needs WIDTHxHEIGHT";
                return false;
            }
        } else {
            extra.push_back(a);
        }
    }
    return true;
}

bool Application::displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool Application::initHost(const AppOptions& opts) {
    opts_ = opts;
    if (opts.hasSeed) Random::seedAll(opts.seed);
    else Random::seedAllFromSystem();

    RendererConfig cfg;
    cfg.designSize = Director::getInstance()->getVisibleSize();
    cfg.windowWidth = opts.windowWidth;
    cfg.windowHeight = opts.windowHeight;
    Renderer* r = createSDLRenderer();
    bool ok = false;
    if (opts.headless) {
        // EGL on the offscreen driver gives the same pixels as a window, and batches well.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0) {
            cfg.kind = BackendKind::Offscreen;
            ok = r->init(cfg);
        }
        if (!ok) {
            log("Application: offscreen OpenGL unavailable (%s); using the software renderer", SDL_GetError());
            delete r;
            r = createSDLRenderer();
            SDL_Quit();
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0) {
                cfg.kind = BackendKind::Software;
                ok = r->init(cfg);
            }
        }
    } else {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0) {
            cfg.kind = BackendKind::Window;
            ok = r->init(cfg);
        }
        // Pads only with a window: headless runs take no input from devices.
        if (ok) pads_.start();
    }
    if (!ok) {
        log("Application: cannot start the video system: %s", SDL_GetError());
        delete r;
        return false;
    }
    // The input method only while a text field has the keyboard (SDL starts with it on).
    SDL_StopTextInput();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (TTF_WasInit() == 0) TTF_Init();
    Director::getInstance()->setRenderer(r);
    hostReady_ = true;
    return true;
}

void Application::shutdownHost() {
    if (!hostReady_) return;
    pinLoadedLibraries();
    pads_.stop();
    heldKeys_.clear();
    Director::getInstance()->reset();
    Director::getInstance()->setRenderer(nullptr);
    Label::releaseFontCaches();
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    hostReady_ = false;
}

void Application::enterBackground() {
    if (background_) return;
    background_ = true;
    // Keys let go while the window has no focus never report it: they count as released now.
    releaseHeldKeys();
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (!background_) return;
    background_ = false;
    applicationWillEnterForeground();
}

void Application::handleEvent(const SDL_Event& e) {
    Director* d = Director::getInstance();
    EventDispatcher* ed = d->getEventDispatcher();
    Renderer* r = d->getRenderer();
    auto toDesign = [&](float px, float py) { return r ? r->windowToDesign(px, py) : Vec2(px, 960 - py); };
    if (personInputIgnored_) {
        switch (e.type) {
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat && r) r->toggleFullscreen();
            return;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONUP: case SDL_FINGERDOWN:
        case SDL_FINGERMOTION: case SDL_FINGERUP: case SDL_TEXTINPUT: case SDL_TEXTEDITING: case SDL_KEYUP:
        case SDL_CONTROLLERBUTTONDOWN: case SDL_CONTROLLERBUTTONUP: case SDL_CONTROLLERAXISMOTION:
            return;
        default: break;
        }
    }
    switch (e.type) {
    case SDL_QUIT: d->end(); break;
    case SDL_APP_WILLENTERBACKGROUND: enterBackground(); break;
    case SDL_APP_DIDENTERFOREGROUND: enterForeground(); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST: enterBackground(); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED: enterForeground(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (r) r->onWindowResized();
            break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = true;
        ed->dispatchTouchBegan(0, toDesign(float(e.button.x), float(e.button.y)));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        ed->dispatchTouchMoved(0, toDesign(float(e.motion.x), float(e.motion.y)));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        ed->dispatchTouchEnded(0, toDesign(float(e.button.x), float(e.button.y)));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger positions are fractions of the window: through the bars like the mouse.
        int ww = 0, wh = 0;
        if (r && r->window()) SDL_GetWindowSize(r->window(), &ww, &wh);
        Vec2 p = ww > 0 && wh > 0 ? toDesign(e.tfinger.x * float(ww), e.tfinger.y * float(wh))
                                  : Vec2(e.tfinger.x * d->getVisibleSize().width,
                                         (1.0f - e.tfinger.y) * d->getVisibleSize().height);
        int id = int(e.tfinger.fingerId % 100000) + 1;
        if (e.type == SDL_FINGERDOWN) ed->dispatchTouchBegan(id, p);
        else if (e.type == SDL_FINGERMOTION) ed->dispatchTouchMoved(id, p);
        else ed->dispatchTouchEnded(id, p);
        break;
    }
    case SDL_TEXTINPUT:
        ui::TextField::handleTextInput(e.text.text);
        break;
    case SDL_TEXTEDITING:
        ui::TextField::handleTextEditing(e.edit.text);
        break;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT: // a composition too long for SDL_TEXTEDITING
        ui::TextField::handleTextEditing(e.editExt.text);
        SDL_free(e.editExt.text);
        break;
#endif
    case SDL_KEYDOWN: onKeyDown(e); break;
    case SDL_KEYUP: onKeyUp(e); break;
    case SDL_CONTROLLERDEVICEADDED: pads_.open(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: pads_.close(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: pads_.button(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN); break;
    case SDL_CONTROLLERAXISMOTION: pads_.axis(e.caxis.which, e.caxis.axis, e.caxis.value); break;
    default: break;
    }
}

void Application::onKeyDown(const SDL_Event& e) {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    const SDL_Keycode sym = e.key.keysym.sym;
    const Uint16 mod = e.key.keysym.mod;
    // While a text field has the keyboard, editing keys go to it, and keys that type go nowhere
    // else (a letter typed into a name must not steer or move the focus).
    if (ui::TextField::focused()) {
        const bool paste = (sym == SDLK_v && (mod & KMOD_CTRL)) || (sym == SDLK_INSERT && (mod & KMOD_SHIFT)) ||
                           sym == SDLK_PASTE;
        if (sym == SDLK_BACKSPACE && ui::TextField::handleBackspace()) return;
        if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && ui::TextField::handleReturn()) return;
        if (paste) {
            if (char* clip = SDL_GetClipboardText()) {
                ui::TextField::handlePaste(clip);
                SDL_free(clip);
            }
            return;
        }
        if (sym != SDLK_ESCAPE && sym != SDLK_AC_BACK && sym != SDLK_TAB) return;
    }
    if (e.key.repeat) return;
    // The window's own keys: full screen with F11 or Alt+Enter.
    if (sym == SDLK_F11 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT))) {
        if (Renderer* r = Director::getInstance()->getRenderer()) r->toggleFullscreen();
        return;
    }
    const KeyCode key = keyFromSdl(sym);
    if (key == KeyCode::KEY_NONE) return;
    heldKeys_.insert(int(key));
    ed->dispatchKeyPressed(key);
}

void Application::onKeyUp(const SDL_Event& e) {
    const KeyCode key = keyFromSdl(e.key.keysym.sym);
    // Only keys whose press was dispatched are released (not F11, not a key typed into a field).
    if (key == KeyCode::KEY_NONE || !heldKeys_.erase(int(key))) return;
    Director::getInstance()->getEventDispatcher()->dispatchKeyReleased(key);
}

void Application::releaseHeldKeys() {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    auto held = heldKeys_;
    heldKeys_.clear();
    for (int k : held) ed->dispatchKeyReleased(KeyCode(k));
}

void Application::stepAndDraw(bool draw) {
    Director* d = Director::getInstance();
    // Stepping without a real clock (headless runs, tests, tools): a picture decoding in the
    // background would take a varying number of frames; waiting for it keeps runs repeatable.
    TextureCache* tc = d->getTextureCache();
    if (tc->hasPendingAsync()) tc->waitForAsync(2000);
    double t0 = opts_.stats ? FrameStats::now() : 0;
    d->stepFrame();
    double t1 = opts_.stats ? FrameStats::now() : 0;
    if (draw) d->drawFrame();
    else d->visitFrame();
    if (opts_.stats) {
        stats_.addLogic(t1 - t0);
        stats_.addDraw(FrameStats::now() - t1);
    }
}

bool Application::captureFrame(const std::string& path) {
    bool ok = Director::getInstance()->captureFrame(path);
    if (ok) log("Application: wrote %s", path.c_str());
    return ok;
}

void Application::runHeadless(int& steps) {
    Director* d = Director::getInstance();
    // As fast as it can, one step per frame; frames are rasterised only when captured (or when
    // asked to draw every frame): the walk that replaces the draw keeps the results identical.
    while (!checkQuitSignal() && !d->isEnding() && (opts_.frames < 0 || steps < opts_.frames)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e);
        stepAndDraw(opts_.drawEveryFrame);
        ++steps;
    }
}

void Application::runWindowed(int& steps) {
    Director* d = Director::getInstance();
    const double interval = d->getAnimationInterval();
    Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    double acc = 0;
    while (!checkQuitSignal() && !d->isEnding() && (opts_.frames < 0 || steps < opts_.frames)) {
        SDL_Event e;
        if (!d->isAnimating()) {
            if (SDL_WaitEventTimeout(&e, 100)) handleEvent(e);
            last = SDL_GetPerformanceCounter();
            acc = 0;
            continue;
        }
        while (SDL_PollEvent(&e)) handleEvent(e);
        Uint64 now = SDL_GetPerformanceCounter();
        acc += double(now - last) / double(freq);
        last = now;
        if (acc > interval * 5) acc = interval * 5; // after a stall, do not race to catch up
        bool stepped = false;
        while (acc >= interval && !d->isEnding() && (opts_.frames < 0 || steps < opts_.frames)) {
            // Every step is followed by a draw or by the walk that stands in for one, as in
            // headless runs: touch priority and visit-time state then never depend on how many
            // steps a slow frame had to catch up, and a recorded battle replays the same anywhere.
            if (stepped) d->visitFrame();
            double t0 = opts_.stats ? FrameStats::now() : 0;
            d->stepFrame();
            if (opts_.stats) stats_.addLogic(FrameStats::now() - t0);
            acc -= interval;
            ++steps;
            stepped = true;
        }
        if (stepped) {
            double t0 = opts_.stats ? FrameStats::now() : 0;
            d->drawFrame();
            if (opts_.stats) stats_.addDraw(FrameStats::now() - t0);
        } else {
            SDL_Delay(1);
        }
    }
}

int Application::run(const AppOptions& opts) {
    // Before SDL starts: it then leaves these signals to us.
    installQuitSignals();
    if (!initHost(opts)) return 1;
    if (!applicationDidFinishLaunching()) {
        log("Application: the game failed to start");
        shutdownHost();
        return 1;
    }
    int steps = 0;
    if (opts.headless) runHeadless(steps);
    else runWindowed(steps);
    if (!opts.screenshot.empty() && Director::getInstance()->getRenderer()) captureFrame(opts.screenshot);
    applicationWillTerminate();
    shutdownHost();
    if (opts.stats) std::printf("%s\n", stats_.summary(!opts.headless || opts.drawEveryFrame).c_str());
    return 0;
}

} // namespace eng
