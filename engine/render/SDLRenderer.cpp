// Renderer on SDL_Renderer. Quads are collected into one vertex batch per texture and blend mode
// and handed to SDL_RenderGeometry, so a frame of thousands of sprites costs a handful of calls.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Label.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace eng {

namespace {

// Premultiplied adds the source colour unscaled, as it already contains its alpha. A value outside
// the listed modes gets ordinary alpha blending.
SDL_BlendMode sdlBlend(BlendMode m) {
    switch (m) {
    case BlendMode::Alpha: return SDL_BLENDMODE_BLEND;
    case BlendMode::Additive: return SDL_BLENDMODE_ADD;
    case BlendMode::None: return SDL_BLENDMODE_NONE;
    case BlendMode::Premultiplied:
        return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                          SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                          SDL_BLENDOPERATION_ADD);
    }
    return SDL_BLENDMODE_BLEND;
}

// Multiplies colour and alpha of the target by one minus the source alpha: an opaque source pixel
// clears the target, a half transparent one halves it, and the source colour has no effect.
SDL_BlendMode eraseBlend() {
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                      SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

// Collects geometry in verts_ and indices_ until something that affects how it is drawn changes,
// then flush() hands it to SDL. Whatever changes the target, the blend mode or the erase mode must
// therefore flush first. init() has to succeed before drawing, and beginFrame() sets the base
// target and the scale that toSdl() relies on.
class SDLRendererImpl : public Renderer {
public:
    ~SDLRendererImpl() override {
        // Textures belong to the SDL renderer that made them, so they go before it. The renderer
        // in turn goes before the window or surface it draws on.
        targets_.clear();
        pool_.clear();
        frame_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (surface_) SDL_FreeSurface(surface_);
    }

    bool init(const RendererConfig& cfg) override {
        design_ = cfg.designSize;
        kind_ = cfg.kind;
        int dw = int(design_.width), dh = int(design_.height);
        // The software back end has neither window nor frame_: a null base target means the
        // surface itself, whose size getOutputSize() reports.
        if (kind_ == BackendKind::Software) {
            surface_ = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!surface_) return fail("surface");
            renderer_ = SDL_CreateSoftwareRenderer(surface_);
            if (!renderer_) return fail("software renderer");
            return true;
        }
        int ww = cfg.windowWidth, wh = cfg.windowHeight;
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
        if (kind_ == BackendKind::Offscreen) {
            ww = dw;
            wh = dh;
            flags |= SDL_WINDOW_HIDDEN;
        } else {
            flags |= SDL_WINDOW_RESIZABLE;
            if (ww <= 0 || wh <= 0) chooseWindowSize(ww, wh);
        }
        window_ = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
        if (!window_) return fail("window");
        if (kind_ == BackendKind::Window) SDL_SetWindowMinimumSize(window_, dw / 4, dh / 4);
        Uint32 rflags = SDL_RENDERER_TARGETTEXTURE;
        if (kind_ == BackendKind::Window) {
            rflags |= SDL_RENDERER_ACCELERATED;
            if (cfg.vsync) rflags |= SDL_RENDERER_PRESENTVSYNC;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, rflags);
        // A window can fall back to software rendering when no accelerated renderer is available.
        // The offscreen kind has no such second try.
        if (!renderer_ && kind_ == BackendKind::Window)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) return fail("renderer");
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) log("Renderer: %s (%dx%d)", info.name, ww, wh);
        if (kind_ == BackendKind::Offscreen) {
            // Draw into a design-sized picture we can read back exactly.
            frame_ = Texture::createTarget(dw, dh, renderer_);
            if (!frame_ || !frame_->sdl()) return fail("frame target");
            SDL_RendererInfo ri;
            // The prefix test accepts SDL's desktop and embedded OpenGL drivers alike. For other
            // drivers glFlush_ stays null and present() skips the flush.
            if (SDL_GetRendererInfo(renderer_, &ri) == 0 && std::string(ri.name).rfind("opengl", 0) == 0)
                glFlush_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
        }
        fitWindowCanvas();
        return true;
    }

    void chooseWindowSize(int& w, int& h) {
        SDL_Rect usable{0, 0, 640, 960};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 640, 1000};
        // Takes at most 92 percent of the usable height and a 2:3 shape. A usable area of 400 x
        // 1000 first gives 613 x 920, which is too wide, so it becomes 400 x 600.
        h = std::min(960, int(usable.h * 0.92));
        w = h * 2 / 3;
        if (w > usable.w) {
            w = usable.w;
            h = w * 3 / 2;
        }
    }

    // Always returns false so that init() can return it directly. What was already created stays
    // in the members for the destructor to free.
    bool fail(const char* what) {
        log("Renderer: cannot create the %s: %s", what, SDL_GetError());
        return false;
    }

    // Null stands for SDL's default target, the window or the software surface.
    SDL_Texture* baseTarget() const { return frame_ ? frame_->sdl() : nullptr; }

    // The window's drawable pixels and where the canvas goes in them.
    CanvasFit windowFit() const {
        // The window's own pixels: with a render target set, SDL reports the target's size.
        SDL_Texture* target = SDL_GetRenderTarget(renderer_);
        if (target) SDL_SetRenderTarget(renderer_, nullptr);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        if (target) SDL_SetRenderTarget(renderer_, target);
        CanvasFit f = fitCanvas(float(w), float(h), design_);
        // Whole pixels let the canvas be copied one to one. A 640 x 960 design in 1000 x 1000
        // pixels gives a width of 666.67 and an x of 166.67, rounded to 667 and 167. The lower
        // limit of 1 keeps the target from having an empty side.
        f.x = std::round(f.x);
        f.y = std::round(f.y);
        f.w = std::max(1.0f, std::round(f.w));
        f.h = std::max(1.0f, std::round(f.h));
        return f;
    }

    // In a window the canvas is a target of the size it takes on screen (made again when the
    // window changes size); present() puts it between the bars.
    void fitWindowCanvas() {
        if (kind_ != BackendKind::Window) return;
        const CanvasFit f = windowFit();
        // Text as sharp as the canvas: glyphs at about as many pixels a point as it has.
        Label::setRasterScale(int(std::lround(f.h / design_.height)));
        // An unchanged size keeps the texture, so calling this for each frame is cheap.
        if (frame_ && frame_->getPixelsWide() == int(f.w) && frame_->getPixelsHigh() == int(f.h)) return;
        frame_ = Texture::createTarget(int(f.w), int(f.h), renderer_);
        if (!frame_ || !frame_->sdl()) {
            log("Renderer: cannot make a %dx%d canvas; drawing straight into the window", int(f.w), int(f.h));
            // With frame_ empty, baseTarget() is null, getOutputSize() reports the window's pixels
            // and composeWindow() does nothing.
            frame_.reset();
        }
    }

    // The canvas between black bars in the window's own picture (not yet shown).
    void composeWindow() {
        if (kind_ != BackendKind::Window || !frame_) return;
        const CanvasFit f = windowFit();
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetViewport(renderer_, nullptr);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        // The canvas replaces the pixels below it instead of blending, whatever mode was last set
        // on its texture.
        SDL_SetTextureBlendMode(frame_->sdl(), SDL_BLENDMODE_NONE);
        const SDL_Rect dst{int(f.x), int(f.y), int(f.w), int(f.h)};
        SDL_RenderCopy(renderer_, frame_->sdl(), nullptr, &dst);
        // The canvas becomes the target again so that drawing after a readback still lands in it.
        SDL_SetRenderTarget(renderer_, frame_->sdl());
    }

    void beginFrame(const Color4B& c) override {
        // Leftover geometry is drawn before the counter is reset, so it does not count towards the
        // new frame. The canvas is then fitted before it is made the target, because fitting may
        // replace the texture, and the scale follows from its final size.
        flush();
        drawCalls_ = 0;
        fitWindowCanvas();
        SDL_SetRenderTarget(renderer_, baseTarget());
        updateScale();
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
    }

    void present() override {
        flush();
        if (kind_ == BackendKind::Window) {
            composeWindow();
            // composeWindow() leaves the canvas as the target, while presenting concerns the
            // window.
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderPresent(renderer_);
        } else if (glFlush_) {
            // Nothing is ever swapped offscreen: without a flush the GL driver keeps every
            // frame's queued commands, and memory grows with each frame drawn.
            SDL_RenderFlush(renderer_);
            glFlush_();
        }
    }

    void getOutputSize(int& w, int& h) const override {
        if (frame_) {
            w = frame_->getPixelsWide();
            h = frame_->getPixelsHigh();
            return;
        }
        if (kind_ == BackendKind::Software) {
            w = surface_->w;
            h = surface_->h;
            return;
        }
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    }

    // Must run after the output size changes. A 1280 x 1920 output for a 640 x 960 design gives a
    // scale of 2 on both axes. Pushed targets have the same size, so the scale holds for them too.
    void updateScale() {
        int w, h;
        getOutputSize(w, h);
        sx_ = float(w) / design_.width;
        sy_ = float(h) / design_.height;
        outH_ = float(h);
    }

    void onWindowResized() override {
        fitWindowCanvas();
        updateScale();
    }

    SDL_Vertex toSdl(const Vec2& p, const Color4B& c, float u, float v) const {
        SDL_Vertex o;
        o.position.x = p.x * sx_;
        // SDL's y runs down from the top, hence the flip. At scale 2 and height 1920 the point
        // (10, 20) becomes (20, 1880).
        o.position.y = outH_ - p.y * sy_;
        o.color = SDL_Color{c.r, c.g, c.b, c.a};
        o.tex_coord.x = u;
        o.tex_coord.y = v;
        return o;
    }

    void drawQuad(Texture* tex, const Quad& q, BlendMode blend) override {
        if (tex && !tex->sdl()) return;
        // A fully transparent quad changes nothing when blended, but with BlendMode::None it
        // overwrites the target and must be drawn.
        if (q.color.a == 0 && blend != BlendMode::None && !erase_) return;
        batchFor(tex, blend);
        // Read after batchFor(), which may flush and empty verts_; an earlier value would point
        // past the new batch.
        int base = int(verts_.size());
        verts_.push_back(toSdl(q.tl, q.color, q.u0, q.v0));
        verts_.push_back(toSdl(q.tr, q.color, q.u1, q.v0));
        verts_.push_back(toSdl(q.bl, q.color, q.u0, q.v1));
        verts_.push_back(toSdl(q.br, q.color, q.u1, q.v1));
        int add[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
        indices_.insert(indices_.end(), add, add + 6);
        // Bounds the size of a batch. The test comes after the append, so quads alone trigger it
        // at the 15001st, with 60004 vertices.
        if (verts_.size() > 60000) flush();
    }

    // The vertices are copied, so the caller may reuse its arrays at once. Without idx the
    // vertices are taken in order, three to a triangle, and ni is ignored.
    void drawTriangles(Texture* tex, const Vertex* v, int nv, const int* idx, int ni, BlendMode blend) override {
        if (tex && !tex->sdl()) return;
        if (nv <= 0) return;
        batchFor(tex, blend);
        int base = int(verts_.size());
        for (int i = 0; i < nv; ++i) verts_.push_back(toSdl(v[i].pos, v[i].color, v[i].u, v[i].v));
        if (idx) {
            // Indices count from the caller's first vertex and are shifted to its place in the
            // batch: with base 8, 0, 1, 2 become 8, 9, 10.
            for (int i = 0; i < ni; ++i) indices_.push_back(base + idx[i]);
        } else {
            for (int i = 0; i < nv; ++i) indices_.push_back(base + i);
        }
        if (verts_.size() > 60000) flush();
    }

    void batchFor(Texture* tex, BlendMode blend) {
        SDL_Texture* st = tex ? tex->sdl() : nullptr;
        // Just consecutive draws with the same texture and blend mode share a batch, which keeps
        // the painting order. Alternating between two textures costs a flush at each switch.
        if (st != batchTex_ || blend != batchBlend_ || !batchOpen_) {
            flush();
            batchTex_ = st;
            batchBlend_ = blend;
            batchOpen_ = true;
        }
    }

    void flush() {
        if (!verts_.empty()) {
            // The blend mode is set when the batch is submitted, and erase mode overrides the
            // batch's own. SDL takes it from the texture, or from the renderer's draw state for
            // untextured geometry.
            SDL_BlendMode bm = erase_ ? eraseBlend() : sdlBlend(batchBlend_);
            if (batchTex_) SDL_SetTextureBlendMode(batchTex_, bm);
            else SDL_SetRenderDrawBlendMode(renderer_, bm);
            SDL_RenderGeometry(renderer_, batchTex_, verts_.data(), int(verts_.size()), indices_.data(),
                               int(indices_.size()));
            ++drawCalls_;
            verts_.clear();
            indices_.clear();
        }
        batchOpen_ = false;
    }

    Texture* pushTarget() override {
        // Draws what is queued into the old target, and also anything that samples a pooled
        // texture before that texture is reused and cleared below.
        flush();
        int w, h;
        getOutputSize(w, h);
        RefPtr<Texture> t;
        if (!pool_.empty() && pool_.back()->getPixelsWide() == w && pool_.back()->getPixelsHigh() == h) {
            t = pool_.back();
            pool_.pop_back();
        } else {
            // A last pooled texture of another size means the output has changed, so the whole
            // pool is dropped.
            pool_.clear();
            t = Texture::createTarget(w, h, renderer_);
        }
        // A null result means nothing was pushed, so the caller must not pair it with popTarget(),
        // which would end an enclosing target instead.
        if (!t || !t->sdl()) return nullptr;
        targets_.push_back(t);
        SDL_SetRenderTarget(renderer_, t->sdl());
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        return t.get();
    }

    void popTarget() override {
        flush();
        if (targets_.empty()) return;
        // The pool keeps the texture alive, so its content can still be drawn after the pop, until
        // a later pushTarget() takes or drops it.
        pool_.push_back(targets_.back());
        targets_.pop_back();
        SDL_SetRenderTarget(renderer_, targets_.empty() ? baseTarget() : targets_.back()->sdl());
    }

    void setEraseMode(bool e) override {
        if (e != erase_) {
            // Flushing comes before the change because flush() reads erase_, and queued geometry
            // belongs to the old mode.
            flush();
            erase_ = e;
        }
    }

    bool readPixels(std::vector<uint8_t>& rgba, int& w, int& h) override {
        flush();
        // A window's picture is what the player sees: the canvas between its bars.
        const bool window = kind_ == BackendKind::Window && frame_;
        if (window) composeWindow();
        // Taken after composeWindow(), so for a window this is the canvas, and drawing continues
        // there once it is restored.
        SDL_Texture* prev = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, window ? nullptr : baseTarget());
        // Read exactly the area the renderer reads from (its viewport on that target), into a
        // buffer of that size.
        SDL_Rect area{0, 0, 0, 0};
        SDL_RenderGetViewport(renderer_, &area);
        if (area.w <= 0 || area.h <= 0) getOutputSize(area.w, area.h);
        w = area.w;
        h = area.h;
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
        const SDL_Rect rect{0, 0, w, h};
        // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory
        // as R, G, B, A.
        int rc = SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_ABGR8888, rgba.data(), w * 4);
        SDL_SetRenderTarget(renderer_, prev);
        if (rc != 0) {
            log("Renderer: cannot read pixels: %s", SDL_GetError());
            return false;
        }
        return true;
    }

    SDL_Renderer* sdl() const override { return renderer_; }
    SDL_Window* window() const override { return window_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    RefPtr<Texture> frame_;
    // targets_ is a stack with the current target at the back, and pool_ holds popped targets for
    // reuse.
    std::vector<RefPtr<Texture>> targets_, pool_;
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    SDL_Texture* batchTex_ = nullptr;
    BlendMode batchBlend_ = BlendMode::Alpha;
    bool batchOpen_ = false;
    bool erase_ = false;
    float sx_ = 1, sy_ = 1, outH_ = 960;
    void (*glFlush_)() = nullptr; // offscreen OpenGL only
};

} // namespace

// The caller owns the result and must call init() on it before use.
Renderer* createSDLRenderer() { return new SDLRendererImpl(); }

void Renderer::drawSolidRect(const Affine& t, const Rect& r, const Color4B& c, BlendMode blend) {
    Quad q;
    // Each corner is transformed by itself, so a rotated or skewed rectangle keeps its shape.
    q.bl = t.apply({r.getMinX(), r.getMinY()});
    q.br = t.apply({r.getMaxX(), r.getMinY()});
    q.tl = t.apply({r.getMinX(), r.getMaxY()});
    q.tr = t.apply({r.getMaxX(), r.getMaxY()});
    q.color = c;
    drawQuad(nullptr, q, blend);
}

CanvasFit fitCanvas(float outW, float outH, const Size& design) {
    CanvasFit f;
    // Without a usable size the result is the design size at scale 1, so callers can divide by the
    // scale.
    if (outW <= 0 || outH <= 0 || design.width <= 0 || design.height <= 0) {
        f.w = design.width;
        f.h = design.height;
        return f;
    }
    // The smaller ratio makes both sides fit. For 640 x 960 in 1920 x 1080 the ratios are 3 and
    // 1.125, so the canvas is 720 x 1080 with x at 600.
    f.scale = std::min(outW / design.width, outH / design.height);
    f.w = design.width * f.scale;
    f.h = design.height * f.scale;
    f.x = (outW - f.w) / 2;
    f.y = (outH - f.h) / 2;
    return f;
}

Vec2 Renderer::windowToDesign(float px, float py) const {
    int w = 0, h = 0;
    // Window points are used here, not pixels, so the display's pixel density plays no part. In a
    // 1920 x 1080 window the point (600, 1080) maps to design (0, 0). Without a window just y is
    // flipped.
    if (window()) SDL_GetWindowSize(window(), &w, &h);
    if (w <= 0 || h <= 0) return {px, design_.height - py};
    const CanvasFit f = fitCanvas(float(w), float(h), design_);
    return {(px - f.x) / f.scale, design_.height - (py - f.y) / f.scale};
}

Vec2 Renderer::designToWindow(const Vec2& p) const {
    int w = 0, h = 0;
    if (window()) SDL_GetWindowSize(window(), &w, &h);
    if (w <= 0 || h <= 0) return {p.x, design_.height - p.y};
    const CanvasFit f = fitCanvas(float(w), float(h), design_);
    return {f.x + p.x * f.scale, f.y + (design_.height - p.y) * f.scale};
}

bool Renderer::toggleFullscreen() {
    SDL_Window* w = kind_ == BackendKind::Window ? window() : nullptr;
    if (!w) return false;
    const bool full = isFullscreen();
    if (SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        log("Renderer: cannot switch full screen: %s", SDL_GetError());
        return false;
    }
    // Refits the canvas and scale at once instead of waiting for a resize event.
    onWindowResized();
    return true;
}

bool Renderer::isFullscreen() const {
    SDL_Window* w = window();
    return w && (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool Renderer::saveScreenshot(const std::string& path) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!readPixels(px, w, h)) {
        log("Renderer: cannot read the frame for %s", path.c_str());
        return false;
    }
    // The surface borrows the pixels of px without copying them, so px must outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!s) {
        log("Renderer: cannot write %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) log("Renderer: cannot write %s: %s", path.c_str(), IMG_GetError());
    return rc == 0;
}

} // namespace eng
