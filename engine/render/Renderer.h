// The drawing interface every node uses. Coordinates are design points (origin lower left, y up);
// the renderer draws the design canvas into its output, the canvas picture. In a window the canvas
// is drawn at the window's drawable size (sharp on high-density screens) as the largest rectangle
// of the design's shape that fits, centred, with black bars on the other sides (letterbox or
// pillarbox); offscreen the output is the design-sized canvas itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

struct SDL_Renderer;
struct SDL_Window;

namespace eng {

class Texture;

struct Vertex {
    Vec2 pos;    // design points
    Color4B color;
    float u = 0, v = 0; // texture coordinates 0..1
};

// The quad of a sprite: corners bl, br, tl, tr in design points.
struct Quad {
    Vec2 bl, br, tl, tr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1; // (u0, v0) top-left of the picture, (u1, v1) bottom-right
    Color4B color;
};

enum class BackendKind { Window, Offscreen, Software };

// Where the canvas lies in an output area of w x h (pixels or window points): its rectangle (x, y
// from the top left) and how many output units one design point takes.
struct CanvasFit {
    float x = 0, y = 0, w = 0, h = 0;
    float scale = 1;
};
CanvasFit fitCanvas(float outW, float outH, const Size& design);

struct RendererConfig {
    BackendKind kind = BackendKind::Window;
    Size designSize{640, 960};
    int windowWidth = 0, windowHeight = 0; // 0: choose (2:3 fitting the desktop)
    std::string title = "Valkenrise";
    bool vsync = true;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual bool init(const RendererConfig& cfg) = 0;
    virtual void beginFrame(const Color4B& clear) = 0;
    virtual void present() = 0;

    virtual void drawQuad(Texture* tex, const Quad& q, BlendMode blend) = 0;
    // tex may be null for solid colour.
    virtual void drawTriangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni, BlendMode blend) = 0;
    void drawSolidRect(const Affine& t, const Rect& r, const Color4B& c, BlendMode blend = BlendMode::Alpha);

    // Render targets (clipping, grid effects): draws go into the top target until popped.
    virtual Texture* pushTarget() = 0; // a cleared, transparent, output-sized target
    virtual void popTarget() = 0;
    // Drawing the current target's content erases where the stencil shape is drawn.
    virtual void setEraseMode(bool erase) = 0;

    // Output pixels (RGBA, rows top to bottom) of what was drawn into the output this frame.
    virtual bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h) = 0;
    bool saveScreenshot(const std::string& path);

    virtual SDL_Renderer* sdl() const = 0;
    virtual SDL_Window* window() const = 0;
    const Size& getDesignSize() const { return design_; }
    // Pixels of the canvas picture that draws go into (render targets have this size too).
    virtual void getOutputSize(int& w, int& h) const = 0;
    // A window point (origin top left, as mouse events give it) to a design point through the
    // bars: a point on a bar maps outside the canvas.
    Vec2 windowToDesign(float px, float py) const;
    // The inverse: a design point to window coordinates (origin top left).
    Vec2 designToWindow(const Vec2& p) const;
    virtual void onWindowResized() {}
    // Switches a window between full screen (the desktop's size) and windowed; false without one.
    bool toggleFullscreen();
    bool isFullscreen() const;
    BackendKind kind() const { return kind_; }
    // Draw calls issued this frame (statistics).
    int getDrawCalls() const { return drawCalls_; }

protected:
    Size design_{640, 960};
    BackendKind kind_ = BackendKind::Window;
    int drawCalls_ = 0;
};

// SDL_Renderer-based back end (hardware window, offscreen EGL, or software surface).
Renderer* createSDLRenderer();

} // namespace eng
