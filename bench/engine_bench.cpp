// One frame (simulation step + draw) of N animated sprites through the engine, against a plain
// SDL_Renderer loop drawing the same N rotated, tinted, alpha-blended sprites with no scene
// graph. Both run on the same offscreen renderer into equal-sized targets and read one pixel
// back, so each measured frame includes finishing its GPU work.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace {

constexpr int kW = 640, kH = 960, kSprite = 32;

class BenchApp : public eng::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

SDL_Renderer* sdl() { return eng::Director::getInstance()->getRenderer()->sdl(); }

// A soft round spot with an alpha edge, drawn in code so the benchmark needs no assets.
SDL_Surface* makeSpot() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            float dx = (x + 0.5f) / kSprite * 2 - 1, dy = (y + 0.5f) / kSprite * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = px + y * s->pitch + x * 4;
            p[0] = uint8_t(255 - 80 * dy);
            p[1] = uint8_t(200 + 55 * dx * dx);
            p[2] = 255;
            p[3] = uint8_t(d >= 1 ? 0 : 255 * (1 - d * d));
        }
    return s;
}

// What every sprite looks like, shared by both loops: place, tint, alpha, phase.
struct SpriteLook {
    float x, y, angle, scale;
    uint8_t r, g, b, a;
};

std::vector<SpriteLook> spriteLooks(int n) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> ux(0, kW), uy(0, kH), ua(0, 360), us(0.6f, 1.4f);
    std::uniform_int_distribution<int> uc(96, 255), ual(120, 255);
    std::vector<SpriteLook> v(static_cast<size_t>(n));
    for (auto& s : v)
        s = {ux(rng), uy(rng), ua(rng), us(rng), uint8_t(uc(rng)), uint8_t(uc(rng)), uint8_t(uc(rng)), uint8_t(ual(rng))};
    return v;
}

void finishGpu() {
    // Reading a pixel waits for everything queued to be drawn.
    SDL_Rect px{0, 0, 1, 1};
    uint32_t value = 0;
    SDL_RenderReadPixels(sdl(), &px, SDL_PIXELFORMAT_ABGR8888, &value, 4);
    benchmark::DoNotOptimize(value);
}

// The engine side: a scene of N sprites, each running its own endless action.
class EngineScene {
public:
    explicit EngineScene(int n) {
        eng::Director* d = eng::Director::getInstance();
        d->reset();
        eng::Scene* scene = eng::Scene::create();
        d->runWithScene(scene);
        SDL_Surface* surf = makeSpot();
        eng::RefPtr<eng::Texture> tex(eng::Texture::createFromSurface(surf, "bench-spot"));
        SDL_FreeSurface(surf);
        for (const SpriteLook& s : spriteLooks(n)) {
            eng::Sprite* sp = eng::Sprite::createWithTexture(tex.get());
            sp->setPosition(s.x, s.y);
            sp->setRotation(s.angle);
            sp->setScale(s.scale);
            sp->setColor(eng::Color3B(s.r, s.g, s.b));
            sp->setOpacity(s.a);
            scene->addChild(sp);
            sp->runAction(eng::RepeatForever::create(
                eng::Sequence::create(eng::RotateBy::create(1.0f, 360), eng::ScaleTo::create(0.5f, s.scale * 1.3f),
                                      eng::ScaleTo::create(0.5f, s.scale))));
        }
    }
    ~EngineScene() { eng::Director::getInstance()->reset(); }
    void frame() {
        eng::Director* d = eng::Director::getInstance();
        d->stepFrame();
        d->drawFrame();
        finishGpu();
    }
};

// The plain side: the same sprites as arrays, drawn one SDL_RenderCopyEx each into a target as
// large as the engine's frame.
class PlainScene {
public:
    explicit PlainScene(int n) : r_(sdl()), sprites_(spriteLooks(n)) {
        SDL_Surface* surf = makeSpot();
        tex_ = SDL_CreateTextureFromSurface(r_, surf);
        SDL_FreeSurface(surf);
        SDL_SetTextureBlendMode(tex_, SDL_BLENDMODE_BLEND);
        target_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kW, kH);
        for (const SpriteLook& s : sprites_) angle_.push_back(s.angle);
    }
    ~PlainScene() {
        SDL_DestroyTexture(target_);
        SDL_DestroyTexture(tex_);
    }
    void frame() {
        // The same animation as the engine's: a turn per second, scale up and back every second.
        ++frame_;
        float phase = float(frame_ % 60) / 60.0f;
        float grow = phase < 0.5f ? 1 + 0.3f * phase * 2 : 1.3f - 0.3f * (phase - 0.5f) * 2;
        SDL_Texture* previous = SDL_GetRenderTarget(r_);
        SDL_SetRenderTarget(r_, target_);
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);
        for (size_t i = 0; i < sprites_.size(); ++i) {
            const SpriteLook& s = sprites_[i];
            angle_[i] += 6.0f;
            float size = kSprite * s.scale * grow;
            SDL_FRect dst{s.x - size / 2, float(kH) - s.y - size / 2, size, size};
            SDL_SetTextureColorMod(tex_, s.r, s.g, s.b);
            SDL_SetTextureAlphaMod(tex_, s.a);
            SDL_RenderCopyExF(r_, tex_, nullptr, &dst, double(angle_[i]), nullptr, SDL_FLIP_NONE);
        }
        finishGpu();
        SDL_SetRenderTarget(r_, previous);
    }

private:
    SDL_Renderer* r_;
    std::vector<SpriteLook> sprites_;
    std::vector<float> angle_;
    SDL_Texture* tex_ = nullptr;
    SDL_Texture* target_ = nullptr;
    long frame_ = 0;
};

// Each iteration draws one engine frame and one plain frame and times them separately: load from
// elsewhere on the machine then falls on both sides of the ratio alike.
void BM_Frame(benchmark::State& st) {
    const int n = int(st.range(0));
    EngineScene engine(n);
    PlainScene plain(n);
    for (int i = 0; i < 5; ++i) {
        engine.frame();
        plain.frame();
    }
    using Clock = std::chrono::steady_clock;
    double engineNs = 0, plainNs = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        engine.frame();
        auto t1 = Clock::now();
        plain.frame();
        auto t2 = Clock::now();
        engineNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
        plainNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count());
    }
    double frames = double(st.iterations());
    st.counters["engine_ns"] = engineNs / frames;
    st.counters["plain_ns"] = plainNs / frames;
    st.counters["ratio"] = plainNs > 0 ? engineNs / plainNs : 0;
}

constexpr int64_t kCounts[] = {1000, 5000, 20000};

struct Figures {
    double engineNs = 0, plainNs = 0, ratio = 0;
};
std::map<int64_t, Figures> g_figures;

// Keeps the console output and remembers the medians for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            auto get = [&](const char* k) {
                auto it = run.counters.find(k);
                return it == run.counters.end() ? 0.0 : double(it->second.value);
            };
            g_figures[std::stoll(run.run_name.args)] = {get("engine_ns"), get("plain_ns"), get("ratio")};
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BenchApp app;
    eng::AppOptions opts;
    opts.headless = true;
    opts.hasSeed = true;
    if (!app.initHost(opts)) {
        std::fprintf(stderr, "engine_bench: cannot start the offscreen renderer\n");
        return 1;
    }
    if (eng::Director::getInstance()->getRenderer()->kind() != eng::BackendKind::Offscreen)
        std::fprintf(stderr, "engine_bench: warning: no offscreen OpenGL; measuring the software renderer\n");
    for (int64_t n : kCounts)
        benchmark::RegisterBenchmark("frame_engine_vs_plain", BM_Frame)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nframe of N animated sprites (update + draw), offscreen, median of 3 runs\n");
    for (auto& [n, f] : g_figures)
        std::printf("N=%-6lld engine %12.0f ns/frame   plain SDL %12.0f ns/frame   ratio engine/plain %.2f\n",
                    (long long)n, f.engineNs, f.plainNs, f.ratio);
    app.shutdownHost();
    return 0;
}
