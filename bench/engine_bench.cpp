// One frame (simulation step + draw) of N animated sprites through the engine, against a plain
// SDL_Renderer loop drawing the same N rotated, tinted, alpha-blended sprites with no scene
// graph. Both run on the same offscreen renderer into equal-sized targets and read one pixel
// back, so each measured frame includes finishing its GPU work.
#include <SDL.h>
#include <benchmark/benchmark.h>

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
struct SpriteSpec {
    float x, y, angle, scale;
    uint8_t r, g, b, a;
};

std::vector<SpriteSpec> specs(int n) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> ux(0, kW), uy(0, kH), ua(0, 360), us(0.6f, 1.4f);
    std::uniform_int_distribution<int> uc(96, 255), ual(120, 255);
    std::vector<SpriteSpec> v(static_cast<size_t>(n));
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

std::map<std::pair<std::string, int64_t>, double> g_nsPerFrame;

void BM_EngineFrame(benchmark::State& st) {
    const int n = int(st.range(0));
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::Scene* scene = eng::Scene::create();
    d->runWithScene(scene);
    SDL_Surface* surf = makeSpot();
    eng::RefPtr<eng::Texture> tex(eng::Texture::createFromSurface(surf, "bench-spot"));
    SDL_FreeSurface(surf);
    for (const SpriteSpec& s : specs(n)) {
        eng::Sprite* sp = eng::Sprite::createWithTexture(tex.get());
        sp->setPosition(s.x, s.y);
        sp->setRotation(s.angle);
        sp->setScale(s.scale);
        sp->setColor(eng::Color3B(s.r, s.g, s.b));
        sp->setOpacity(s.a);
        scene->addChild(sp);
        sp->runAction(eng::RepeatForever::create(eng::Sequence::create(
            eng::RotateBy::create(1.0f, 360), eng::ScaleTo::create(0.5f, s.scale * 1.3f), eng::ScaleTo::create(0.5f, s.scale))));
    }
    for (int i = 0; i < 5; ++i) {
        d->stepFrame();
        d->drawFrame();
    }
    finishGpu();
    for (auto _ : st) {
        d->stepFrame();
        d->drawFrame();
        finishGpu();
    }
    st.SetLabel("engine");
    d->reset();
}

void BM_PlainSdlFrame(benchmark::State& st) {
    const int n = int(st.range(0));
    SDL_Renderer* r = sdl();
    SDL_Surface* surf = makeSpot();
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, surf);
    SDL_FreeSurface(surf);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kW, kH);
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    std::vector<SpriteSpec> sprites = specs(n);
    // The same animation as the engine's: a turn per second, scale up and back every second.
    std::vector<float> angle(sprites.size()), scale(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) {
        angle[i] = sprites[i].angle;
        scale[i] = sprites[i].scale;
    }
    long frame = 0;
    auto drawFrame = [&] {
        ++frame;
        float phase = float(frame % 60) / 60.0f;
        float grow = phase < 0.5f ? 1 + 0.3f * phase * 2 : 1.3f - 0.3f * (phase - 0.5f) * 2;
        SDL_SetRenderTarget(r, target);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (size_t i = 0; i < sprites.size(); ++i) {
            const SpriteSpec& s = sprites[i];
            angle[i] += 6.0f;
            scale[i] = s.scale * grow;
            float size = kSprite * scale[i];
            SDL_FRect dst{s.x - size / 2, float(kH) - s.y - size / 2, size, size};
            SDL_SetTextureColorMod(tex, s.r, s.g, s.b);
            SDL_SetTextureAlphaMod(tex, s.a);
            SDL_RenderCopyExF(r, tex, nullptr, &dst, double(angle[i]), nullptr, SDL_FLIP_NONE);
        }
        finishGpu();
    };
    for (int i = 0; i < 5; ++i) drawFrame();
    for (auto _ : st) drawFrame();
    st.SetLabel("plain SDL");
    SDL_SetRenderTarget(r, previous);
    SDL_DestroyTexture(target);
    SDL_DestroyTexture(tex);
}

constexpr int64_t kCounts[] = {1000, 5000, 20000};

// Engine and plain runs for one N are registered next to each other, and each is repeated, so
// that load from elsewhere on the machine hits both sides of a ratio alike.
void registerAll() {
    for (int64_t n : kCounts) {
        for (auto [name, fn] : {std::pair{"engine_frame", &BM_EngineFrame}, std::pair{"plain_sdl_frame", &BM_PlainSdlFrame}})
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
    }
}

// Keeps the console output and remembers the median real time per frame for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            int64_t n = std::stoll(run.run_name.args);
            g_nsPerFrame[{run.run_name.function_name, n}] = run.GetAdjustedRealTime() * 1e6; // ms -> ns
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
    registerAll();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nframe of N animated sprites (update + draw), offscreen, median of 3\n");
    for (int64_t n : kCounts) {
        auto e = g_nsPerFrame.find({"engine_frame", n});
        auto p = g_nsPerFrame.find({"plain_sdl_frame", n});
        if (e == g_nsPerFrame.end() || p == g_nsPerFrame.end()) continue;
        std::printf("N=%-6lld engine %12.0f ns/frame   plain SDL %12.0f ns/frame   ratio engine/plain %.2f\n",
                    (long long)n, e->second, p->second, e->second / p->second);
    }
    app.shutdownHost();
    return 0;
}
