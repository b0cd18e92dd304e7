// One battle frame with N live pattern bullets, in the game (update only, and update + draw on
// the offscreen back end), and the same BulletML documents on a bare libbulletml runner that
// does the same movement work without the game around it. Figures are medians of 3 runs; every
// case runs in a fresh process of its own unless a --benchmark_filter or --in-process is given.
// --profile=<game|bare>:<circle|walk|rings|carriers>:<N>:<frames> runs just frames, for profilers.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "actors/Bullet.h"
#include "actors/BulletCommand.h"
#include "actors/BulletPatterns.h"
#include "actors/PlaneParent.h"
#include "data/BulletData.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/base/Random.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"

namespace {

const int64_t kCounts[] = {1000, 5000, 20000};

// Patterns that keep their bullets on screen for as long as the benchmark runs: one turns
// every frame (a circle), one takes a new heading every 8 frames (a random walk that comes back
// along its last leg, so it never drifts off the screen).
const char* kDocuments[] = {
    "<bulletml><action label=\"top\"><changeSpeed><speed>0.3</speed><term>1</term></changeSpeed>"
    "<repeat><times>100000</times><action><changeDirection><direction type=\"sequence\">6</direction>"
    "<term>60</term></changeDirection><wait>60</wait></action></repeat></action></bulletml>",
    "<bulletml><action label=\"top\"><changeSpeed><speed>0.1</speed><term>1</term></changeSpeed>"
    "<repeat><times>100000</times><action><wait>8</wait><changeDirection><direction type=\"absolute\">"
    "$rand*360</direction><term>1</term></changeDirection><wait>8</wait><changeDirection>"
    "<direction type=\"relative\">180</direction><term>1</term></changeDirection></action></repeat>"
    "</action></bulletml>",
};
// And two whose bullets die steadily, for the cost of removals: standing emitters fire rings of
// 36 plain bullets every 6 frames that fly off the screen, or carriers that fly 20 frames, fire
// 8 plain bullets and vanish. N counts the live bullets these settle to (emitters = N / share).
const char* kDyingDocuments[] = {
    "<bulletml><action label=\"top\"><repeat><times>100000</times><action>"
    "<fire><direction type=\"sequence\">10</direction><speed>2</speed><bullet/></fire>"
    "<repeat><times>35</times><action><fire><direction type=\"sequence\">10</direction><speed>2</speed><bullet/>"
    "</fire></action></repeat><wait>6</wait></action></repeat></action></bulletml>",
    "<bulletml><action label=\"top\"><repeat><times>100000</times><action>"
    "<fire><direction type=\"sequence\">37</direction><speed>0.5</speed><bulletRef label=\"carrier\"/></fire>"
    "<wait>2</wait></action></repeat></action>"
    "<bullet label=\"carrier\"><action><wait>20</wait><repeat><times>8</times><action><fire>"
    "<direction type=\"sequence\">45</direction><speed>1.5</speed><bullet/></fire></action></repeat><vanish/>"
    "</action></bullet></bulletml>",
};
const int kLivePerEmitter[] = {240, 240};
const char* kDocumentNames[] = {"circle", "walk", "rings", "carriers"};
constexpr int kDocumentCount = 4;
bool dying(int doc) { return doc >= 2; }
// Frames before measuring: the dying patterns settle to a steady number of live bullets.
int warmUpFrames(int doc) { return dying(doc) ? 240 : 3; }
int emittersFor(int doc, int n) { return dying(doc) ? std::max(1, n / kLivePerEmitter[doc - 2]) : n; }

class BenchApp : public eng::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

PatternParser* parserOf(int doc) {
    static std::unique_ptr<PatternParser> parsers[kDocumentCount];
    if (!parsers[doc])
        parsers[doc].reset(
            PatternParser::createFromText(kDocumentNames[doc], dying(doc) ? kDyingDocuments[doc - 2] : kDocuments[doc]));
    return parsers[doc].get();
}

std::vector<eng::Vec2> startPositions(int n) {
    std::mt19937 rng(777);
    std::uniform_real_distribution<float> ux(60, 580), uy(60, 900);
    std::vector<eng::Vec2> v(static_cast<size_t>(n));
    for (auto& p : v) p = {ux(rng), uy(rng)};
    return v;
}

// ---- the game ---------------------------------------------------------------------------------

// Holds the bullets as an enemy's battle does: children of one node and the owner's list.
class BenchPlane : public PlaneParent {
public:
    static BenchPlane* create() {
        auto* p = new BenchPlane();
        p->init();
        p->bindPlaneTexture(nullptr);
        p->autorelease();
        return p;
    }
    void fire(Bullet* parent, double direction, double speed) override {
        adopt(Bullet::addBullet(this, parent->getBulletdata(), direction, speed, false, false), parent);
    }
    void fire(Bullet* parent, BulletMLState* state, double direction, double speed) override {
        Bullet* b = Bullet::addBullet(this, parent->getBulletdata(), state, false);
        if (!b) return;
        b->setDegrees(direction);
        b->setSpeed(speed);
        adopt(b, parent);
    }

private:
    void adopt(Bullet* b, Bullet* parent) {
        if (!b) return;
        b->setIsPlayer(false);
        b->setPosition(parent->getPosition());
        addChild(b);
        addOwnBullet(b);
    }
};

class GameBattle {
public:
    GameBattle(int n, int doc) {
        eng::Director* d = eng::Director::getInstance();
        d->reset();
        eng::Scene* scene = eng::Scene::create();
        d->runWithScene(scene);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 12, 20, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 200, 80, 255));
        eng::RefPtr<eng::Texture> tex(eng::Texture::createFromSurface(s, "bench-bullet"));
        SDL_FreeSurface(s);
        eng::SpriteFrameCache::getInstance()->addSpriteFrame(eng::SpriteFrame::create(tex.get(), eng::Rect(0, 0, 12, 20)),
                                                            "bench_bullet.png");
        data_.bulletType = "bench_bullet.png";
        plane_ = BenchPlane::create();
        scene->addChild(plane_);
        for (const eng::Vec2& p : startPositions(emittersFor(doc, n))) {
            plane_->setPosition(p);
            Bullet* b = Bullet::addBullet(plane_, &data_, parserOf(doc), false);
            b->setIsPlayer(false);
            b->setPosition(p);
            plane_->addChild(b);
            plane_->addOwnBullet(b);
        }
        // Past the first speed change, or until the dying patterns have settled.
        for (int i = 0; i < warmUpFrames(doc); ++i) plane_->update(0);
        eng::AutoreleasePool::instance().drain();
    }
    ~GameBattle() { eng::Director::getInstance()->reset(); }
    // One battle step of the bullets; the nodes they leave go at the end of the frame.
    void update() {
        plane_->update(1.0f / 60);
        eng::AutoreleasePool::instance().drain();
    }
    void draw() {
        eng::Director::getInstance()->drawFrame();
        SDL_Rect px{0, 0, 1, 1};
        uint32_t v = 0;
        SDL_RenderReadPixels(eng::Director::getInstance()->getRenderer()->sdl(), &px, SDL_PIXELFORMAT_ABGR8888, &v, 4);
        benchmark::DoNotOptimize(v);
    }
    size_t live() const { return plane_->getAllBullet().size(); }
    // Positions, speeds and turns of every live bullet, to compare builds bit for bit.
    double checksum() const {
        double sum = 0;
        for (Bullet* b : plane_->getAllBullet())
            sum += double(b->getPosition().x) * 3 + double(b->getPosition().y) * 5 + b->getSpeedX() * 7 +
                   b->getSpeedY() * 11 + b->getRotation() * 13 + b->getTurn();
        return sum;
    }

private:
    bullet_data data_{64001, 100, "", "", 1.0f, 0, 0.3f};
    BenchPlane* plane_ = nullptr;
};

// ---- the bare runner --------------------------------------------------------------------------

// The same documents on a bare runner that does what the game's bullet step does and nothing more:
// enemy-side units (pattern direction d heads 180 - d, pattern speed v is 6 v px/frame, the getters
// hand back the bullet's own values), the velocity worked out once per direction or speed change,
// the kill area around the screen, and the same random generator. What it leaves out is the game
// around the pattern: the node it moves, its owner and the bullet list.
class BareBattle;

// A plain bullet: straight flight until it leaves the kill area.
struct BarePlain {
    double x, y, vx, vy;
};

class BareRunner : public BulletMLRunner {
public:
    BareRunner(BulletMLParser* p, eng::Vec2 at, BareBattle* battle) : BulletMLRunner(p), x(at.x), y(at.y), battle_(battle) {}
    // A sub-pattern fired by `parent` (game direction and pixel speed, as the game's owner gets them).
    BareRunner(BulletMLState* s, const BareRunner& parent, double dir, double pxSpeed)
        : BulletMLRunner(s), x(parent.x), y(parent.y), degrees(dir), speed(pxSpeed), battle_(parent.battle_) {
        setVelocity();
    }
    double getBulletDirection() override {
        const double d = 180.0 - degrees;
        if (d >= 0 && d < 360) return d;
        const double w = std::fmod(d, 360.0);
        return w < 0 ? w + 360 : w;
    }
    double getAimDirection() override { return 180; }
    double getBulletSpeed() override { return speed; }
    double getDefaultSpeed() override { return 1; }
    double getRank() override { return 0.5; }
    void createSimpleBullet(double d, double v) override;
    void createBullet(BulletMLState* s, double d, double v) override;
    int getTurn() override { return turn; }
    void doVanish() override { dead = true; }
    void doChangeDirection(double d) override {
        degrees = 180.0 - d;
        setVelocity();
    }
    void doChangeSpeed(double s) override {
        speed = 6.0 * s;
        setVelocity();
    }
    double getRand() override { return double(rng.lrand()) / 2147483648.0; }
    void step() {
        ++turn;
        run();
        if (vx == 0 && vy == 0) {
            if (isEnd()) dead = true; // a standing emitter whose pattern is over
            return;
        }
        const double nx = x + vx, ny = y + vy;
        if (!(nx >= -100 && nx <= 740 && ny >= -100 && ny <= 1060)) {
            dead = true;
            return;
        }
        x = nx;
        y = ny;
    }
    double x, y, degrees = 0, speed = 0, vx = 0, vy = 0;
    int turn = 0;
    bool dead = false;
    static inline eng::Lcg48 rng{99};
    static void velocity(double degrees, double speed, double& vx, double& vy) {
        double s, c;
        ::sincos(degrees * (M_PI / 180), &s, &c);
        asm("" : "+x"(s), "+x"(c));
        vx = speed * s;
        vy = speed * c;
    }

private:
    BareBattle* battle_;
    void setVelocity() {
        double s, c;
        ::sincos(degrees * (M_PI / 180), &s, &c);
        asm("" : "+x"(s), "+x"(c)); // two 8-byte loads: see Bullet::setSpeed
        vx = speed * s;
        vy = speed * c;
    }
};

// ---- benchmarks -------------------------------------------------------------------------------

struct Figures {
    double update = 0, updateDraw = 0, bare = 0;
};
std::map<std::pair<int, int64_t>, Figures> g_figures;

void BM_GameUpdate(benchmark::State& state) {
    const int n = int(state.range(0)), doc = int(state.range(1));
    GameBattle battle(n, doc);
    for (auto _ : state) battle.update();
    state.counters["ns_per_bullet"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
    state.counters["live_at_end"] = double(battle.live());
}

void BM_GameUpdateDraw(benchmark::State& state) {
    const int n = int(state.range(0)), doc = int(state.range(1));
    GameBattle battle(n, doc);
    for (auto _ : state) {
        battle.update();
        battle.draw();
    }
    state.counters["ns_per_bullet"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

class BareBattle {
public:
    BareBattle(int n, int doc) {
        for (const eng::Vec2& p : startPositions(emittersFor(doc, n)))
            runners_.push_back(std::make_unique<BareRunner>(parserOf(doc), p, this));
        for (int i = 0; i < warmUpFrames(doc); ++i) update();
    }
    // Runners and plain bullets in one walk each; the dead leave by swapping with the last, and
    // bullets fired during the walk are stepped in the same frame, as in the game's list.
    void update() {
        for (size_t i = 0; i < runners_.size();) {
            if (runners_[i]->dead) {
                runners_[i] = std::move(runners_.back());
                runners_.pop_back();
                continue;
            }
            runners_[i]->step();
            ++i;
        }
        for (size_t i = 0; i < plain_.size();) {
            BarePlain& b = plain_[i];
            const double nx = b.x + b.vx, ny = b.y + b.vy;
            if (!(nx >= -100 && nx <= 740 && ny >= -100 && ny <= 1060)) {
                b = plain_.back();
                plain_.pop_back();
                continue;
            }
            b.x = nx;
            b.y = ny;
            ++i;
        }
    }
    size_t live() const {
        size_t n = plain_.size();
        for (auto& r : runners_) n += !r->dead;
        return n;
    }
    double checksum() const {
        double sum = 0;
        for (auto& r : runners_) sum += float(r->x) * 3.0 + float(r->y) * 5.0 + r->vx * 7 + r->vy * 11;
        return sum;
    }
    void addPlain(const BarePlain& b) { plain_.push_back(b); }
    void addRunner(std::unique_ptr<BareRunner> r) { runners_.push_back(std::move(r)); }

private:
    std::vector<std::unique_ptr<BareRunner>> runners_;
    std::vector<BarePlain> plain_;
};

void BareRunner::createSimpleBullet(double d, double v) {
    BarePlain b{x, y, 0, 0};
    velocity(180.0 - d, 6.0 * v, b.vx, b.vy);
    battle_->addPlain(b);
}

void BareRunner::createBullet(BulletMLState* s, double d, double v) {
    battle_->addRunner(std::make_unique<BareRunner>(s, *this, 180.0 - d, 6.0 * v));
}

void BM_BareRunner(benchmark::State& state) {
    const int n = int(state.range(0)), doc = int(state.range(1));
    BareBattle battle(n, doc);
    for (auto _ : state) battle.update();
    benchmark::DoNotOptimize(battle.checksum());
    state.counters["ns_per_bullet"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
    state.counters["live_at_end"] = double(battle.live());
}

// A fixed number of frames of one side, outside the benchmark library, for profilers
// (valgrind --tool=callgrind --toggle-collect=runFrames ...). Returns the live bullets at the end.
template <class Battle> [[gnu::noinline]] size_t runFrames(Battle& battle, int frames) {
    for (int i = 0; i < frames; ++i) battle.update();
    return battle.live();
}

// --profile=<game|bare>:<circle|walk|rings|carriers>:<N>:<frames>
int profile(const std::string& request) {
    char side[8] = {}, doc[16] = {};
    int n = 0, frames = 0;
    if (std::sscanf(request.c_str(), "%7[a-z]:%15[a-z]:%d:%d", side, doc, &n, &frames) != 4 || n <= 0 || frames <= 0) {
        std::fprintf(stderr, "bullet_bench: --profile=<game|bare>:<circle|walk|rings|carriers>:<N>:<frames>\n");
        return 1;
    }
    int d = 0;
    for (int k = 0; k < kDocumentCount; ++k)
        if (std::string(doc) == kDocumentNames[k]) d = k;
    size_t live = 0;
    double seconds = 0;
    double sum = 0;
    auto timed = [&](auto& battle) {
        const auto start = std::chrono::steady_clock::now();
        live = runFrames(battle, frames);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sum = battle.checksum();
    };
    if (std::string(side) == "bare") {
        BareBattle battle(n, d);
        timed(battle);
    } else {
        GameBattle battle(n, d);
        timed(battle);
    }
    std::printf("%s %s N=%d: %d frames, %.1f ns per bullet-step, %zu live at the end, state checksum %a\n", side,
                kDocumentNames[d], n, frames, seconds * 1e9 / (double(n) * frames), live, sum);
    return 0;
}

const char* const kKinds[] = {"bare_runner", "game_update", "game_update_draw"};

void record(const std::string& kind, int doc, int64_t n, double us) {
    Figures& f = g_figures[{doc, n}];
    if (kind == "game_update") f.update = us;
    else if (kind == "game_update_draw") f.updateDraw = us;
    else if (kind == "bare_runner") f.bare = us;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            int64_t n = 0;
            int doc = 0;
            std::sscanf(run.run_name.args.c_str(), "%lld/%d", reinterpret_cast<long long*>(&n), &doc);
            // per frame, in the benchmark's unit (us)
            record(run.run_name.function_name, doc, n, run.GetAdjustedRealTime());
            // For the driver below.
            std::printf("figure %s %d %lld %.3f\n", run.run_name.function_name.c_str(), doc, (long long)n,
                        run.GetAdjustedRealTime());
        }
    }
};

bool takeFlag(int& argc, char** argv, const std::string& prefix, std::string* value) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefix, 0) == 0) {
            if (value) *value = argv[i] + prefix.size();
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

void printSummary() {
    std::printf("\none frame of N live pattern bullets, medians of 3 runs (us per frame; ns per bullet-step)\n");
    for (auto& [key, f] : g_figures) {
        const double n = double(key.second);
        std::printf("%-6s N=%-6lld bare %8.0f us (%5.1f ns)  game update %8.0f us (%5.1f ns, %.2fx bare)  "
                    "update+draw %8.0f us\n",
                    kDocumentNames[key.first], (long long)key.second, f.bare, f.bare * 1000 / n, f.update,
                    f.update * 1000 / n, f.bare > 0 ? f.update / f.bare : 0.0, f.updateDraw);
    }
}

// Runs every case in a process of its own: what one case leaves in the heap (thousands of freed
// nodes and runners) changes where the next one's objects land, and with them its figures.
int drive(int argc, char** argv) {
    std::string passThrough;
    for (int i = 1; i < argc; ++i) passThrough += std::string(" '") + argv[i] + "'";
    for (int doc = 0; doc < kDocumentCount; ++doc)
        for (int64_t n : kCounts)
            for (const char* kind : kKinds) {
                char filter[96];
                std::snprintf(filter, sizeof filter, "^%s/%lld/%d/", kind, (long long)n, doc);
                const std::string cmd = std::string("'") + argv[0] + "' --in-process --benchmark_filter='" + filter +
                                        "'" + passThrough + " 2>/dev/null";
                FILE* child = popen(cmd.c_str(), "r");
                if (!child) {
                    std::fprintf(stderr, "bullet_bench: cannot run %s\n", argv[0]);
                    return 1;
                }
                char line[512];
                while (std::fgets(line, sizeof line, child)) {
                    char k[32];
                    int d = 0;
                    long long count = 0;
                    double us = 0;
                    const char* fig = std::strstr(line, "figure ");
                    if (fig && std::sscanf(fig, "figure %31s %d %lld %lf", k, &d, &count, &us) == 4) record(k, d, count, us);
                    else if (std::strstr(line, "/repeats:")) std::fputs(line, stdout);
                }
                if (pclose(child) != 0) {
                    std::fprintf(stderr, "bullet_bench: case %s failed\n", filter);
                    return 1;
                }
                std::fflush(stdout);
            }
    printSummary();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string profileArg;
    const bool profiling = takeFlag(argc, argv, "--profile=", &profileArg);
    const bool inProcess = takeFlag(argc, argv, "--in-process", nullptr);
    bool filtered = false;
    for (int i = 1; i < argc; ++i) filtered |= std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    if (!profiling && !inProcess && !filtered) return drive(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BenchApp app;
    eng::AppOptions opts;
    opts.headless = true;
    opts.hasSeed = true;
    if (!app.initHost(opts)) {
        std::fprintf(stderr, "bullet_bench: cannot start the offscreen renderer\n");
        return 1;
    }
    if (profiling) {
        const int rc = profile(profileArg);
        app.shutdownHost();
        return rc;
    }
    for (int doc = 0; doc < kDocumentCount; ++doc)
        for (int64_t n : kCounts) {
            const std::pair<const char*, void (*)(benchmark::State&)> kinds[] = {
                {kKinds[0], BM_BareRunner}, {kKinds[1], BM_GameUpdate}, {kKinds[2], BM_GameUpdateDraw}};
            for (auto [name, fn] : kinds)
                benchmark::RegisterBenchmark(name, fn)
                    ->Args({n, doc})
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime()
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(true);
        }
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!inProcess) printSummary();
    app.shutdownHost();
    return 0;
}
