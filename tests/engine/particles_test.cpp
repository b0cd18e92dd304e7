// Particle systems from plist descriptions: emission rate and lifespan, one-shot bursts that remove
// themselves, emitter moves per position type, the effects random stream, texture loading, drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/Plist.h"
#include "tests/support/HeadlessHost.h"

using namespace eng;

namespace {

// Gives each test a fresh director with a running scene, a file provider that looks in the
// fixtures directory, and a record of the log lines written while the test runs.
struct ParticleFixture : ::testing::Test {
    Scene* scene = nullptr;
    std::vector<std::string> logs;
    int sink = 0;
    void SetUp() override {
        Director::getInstance()->reset();
        auto fp = std::make_unique<PlainFileProvider>();
        fp->searchPaths = {std::string(VK_TEST_FIXTURES) + "/"};
        setFileProvider(std::move(fp));
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // The sink is added last, so lines logged during set-up are not recorded. It captures this
        // and must therefore be removed before the fixture goes away.
        sink = addLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        // The sink goes first, so that nothing logged by the reset below is added to logs.
        removeLogSink(sink);
        Director::getInstance()->reset();
        // Puts back a provider without the fixtures search path, so later tests in the same
        // process do not find these files by accident.
        setFileProvider(std::make_unique<PlainFileProvider>());
    }
    bool logged(const std::string& part) const {
        return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// Goes through the draw position rather than p.pos, so that particles of all three position types
// can be compared in the same world coordinates.
Vec2 worldOf(const ParticleSystem* ps, const Particle& p) { return ps->convertToWorldSpace(ps->getParticleDrawPosition(p)); }

} // namespace

TEST_F(ParticleFixture, EmitsAtItsRateAndParticlesLiveTheirLifespan) {
    auto* ps = ParticleSystem::create("particles/steady.plist"); // 20 per second, 1 s each, 100 max
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->getTotalParticles(), 100);
    EXPECT_FLOAT_EQ(ps->getEmissionRate(), 20);
    EXPECT_FALSE(ps->isAutoRemoveOnFinish()); // endless systems stay
    EXPECT_EQ(ps->getBlendFunc(), BlendMode::Additive);
    scene->addChild(ps);
    vktest::stepFrames(30, false);
    // 30 steps are 0.5 s, and 20 per second gives 10. The tolerance of one allows for where a
    // birth falls within a step.
    EXPECT_NEAR(ps->getParticleCount(), 10, 1);
    // After a lifespan the population is what one second of emission holds.
    vktest::stepFrames(90, false);
    EXPECT_NEAR(ps->getParticleCount(), 20, 1);
    for (const Particle& p : ps->getParticles()) {
        // The list may hold living particles only: one whose time has run out has to be gone by
        // the end of the step.
        EXPECT_GT(p.timeToLive, 0);
        EXPECT_LE(p.timeToLive, 1.0f);
    }
    ps->stopSystem();
    EXPECT_FALSE(ps->isActive());
    // Stopping ends emission but lets living particles finish. The longest lifespan is 1 s, or 60
    // steps, and one more step covers rounding.
    vktest::stepFrames(61, false);
    EXPECT_EQ(ps->getParticleCount(), 0);
    // An empty, stopped system stays in the tree, because removal on finish is off for it.
    EXPECT_EQ(ps->getParent(), scene);
    ps->resetSystem();
    vktest::stepFrames(12, false);
    EXPECT_TRUE(ps->isActive());
    // 12 steps are 0.2 s, which gives 4 new particles, so the reset starts from none and not from
    // the earlier population.
    EXPECT_NEAR(ps->getParticleCount(), 4, 1);
}

TEST_F(ParticleFixture, OneShotBurstRemovesItselfAfterDurationAndLifespan) {
    // Duration 0.1 s, lifespan 0.5 s: gone by 0.6 s, and not before its particles have lived.
    RefPtr<ParticleSystem> burst(ParticleSystem::create("particles/burst.plist"));
    ASSERT_TRUE(burst);
    EXPECT_TRUE(burst->isAutoRemoveOnFinish());
    // The scene is not the only owner: the RefPtr keeps the burst readable after it has removed
    // itself.
    scene->addChild(burst.get());
    vktest::stepFrames(4, false);
    EXPECT_EQ(burst->getParticleCount(), 30); // full: the burst is capped at maxParticles
    vktest::stepFrames(23, false);              // 0.45 s
    EXPECT_EQ(burst->getParent(), scene);
    // At 0.45 s emission has been over since 0.1 s, yet the node is still in the scene. Being
    // inactive is not enough for removal; the last particles must die first.
    EXPECT_FALSE(burst->isActive());
    // 4 + 23 + 11 = 38 steps, two more than the 36 that make 0.6 s.
    vktest::stepFrames(11, false); // 0.6 s + 2 steps
    EXPECT_EQ(burst->getParent(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);

    // Kept on request: it can be fired again.
    auto* kept = ParticleSystem::create("particles/burst.plist");
    ASSERT_NE(kept, nullptr);
    // Must be set before the burst finishes. It also keeps the plain pointer valid below, since
    // the scene goes on holding its reference.
    kept->setAutoRemoveOnFinish(false);
    scene->addChild(kept);
    vktest::stepFrames(60, false);
    EXPECT_EQ(kept->getParent(), scene);
    EXPECT_EQ(kept->getParticleCount(), 0);
    kept->resetSystem();
    vktest::stepFrames(1, false);
    EXPECT_GT(kept->getParticleCount(), 0);
}

TEST_F(ParticleFixture, PausedSystemFreezes) {
    auto* ps = ParticleSystem::create("particles/steady.plist");
    ASSERT_NE(ps, nullptr);
    scene->addChild(ps);
    vktest::stepFrames(30, false);
    int before = ps->getParticleCount();
    float ttl = ps->getParticles().front().timeToLive;
    ps->pause();
    vktest::stepFrames(30, false);
    EXPECT_EQ(ps->getParticleCount(), before);
    // The comparison is exact on purpose: a paused system must not age its particles even by a
    // rounding error.
    EXPECT_EQ(ps->getParticles().front().timeToLive, ttl);
    ps->resume();
    vktest::stepFrames(3, false);
    // The system has run for only 33 steps, or 0.55 s, so no particle has reached its 1 s and the
    // front one is still the one measured before.
    EXPECT_LT(ps->getParticles().front().timeToLive, ttl);
}

TEST_F(ParticleFixture, EmitterMovesAffectParticlesByPositionType) {
    struct Case {
        ParticleSystem::PositionType type;
        // expectedShift is how far the world x of a particle that is already alive moves when the
        // emitter or its parent is moved.
        float emitterMove, parentMove, expectedShift;
    };
    using PT = ParticleSystem::PositionType;
    const Case cases[] = {
        {PT::Free, 200, 0, 0},       {PT::Free, 0, 50, 0},       // free: stay in the world
        {PT::Relative, 200, 0, 0},   {PT::Relative, 0, 50, 50},  // relative: follow the parent only
        {PT::Grouped, 200, 0, 200},  {PT::Grouped, 0, 50, 50},   // grouped: move with the emitter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Each case gets a holder of its own at the origin, so the first particle starts at world
        // (100, 100) and no move carries over to the next case.
        Node* holder = Node::create();
        scene->addChild(holder);
        auto* ps = ParticleSystem::create("particles/still.plist"); // motionless particles, 5 s life
        ASSERT_NE(ps, nullptr);
        ps->setPositionType(c.type);
        ps->setPosition(100, 100);
        holder->addChild(ps);
        vktest::stepFrames(5, false);
        ASSERT_GT(ps->getParticleCount(), 0);
        Vec2 before = worldOf(ps, ps->getParticles().front());
        EXPECT_NEAR(before.x, 100, 1e-3);
        EXPECT_NEAR(before.y, 100, 1e-3);
        // In each case only one of the two moves is non-zero, so the shift can be put down to the
        // emitter or to its parent.
        ps->setPosition(100 + c.emitterMove, 100);
        holder->setPosition(c.parentMove, 0);
        // The step lets the system take in the moves and gives it time to emit from the new place.
        vktest::stepFrames(1, false);
        Vec2 after = worldOf(ps, ps->getParticles().front());
        EXPECT_NEAR(after.x - before.x, c.expectedShift, 1e-3);
        EXPECT_NEAR(after.y, before.y, 1e-3);
        // New particles are born where the emitter is now.
        Vec2 newest = worldOf(ps, ps->getParticles().back());
        // Holds for all three types: 100 + 200 = 300 when the emitter moved, and 100 + 50 = 150
        // when its parent did. The type matters only for particles born before the move.
        EXPECT_NEAR(newest.x, 100 + c.emitterMove + c.parentMove, 1e-3);
        holder->removeFromParent();
    }
    // The description names a texture that does not exist: logged, and the built-in dot is used.
    EXPECT_TRUE(logged("missing-texture.png"));
}

TEST_F(ParticleFixture, DrawsFromTheEffectsStreamOnly) {
    auto run = [&](uint64_t gameSeed, uint64_t effectsSeed, uint32_t* gameDrawAfter) {
        // Both streams are seeded before the system is created, so each run depends on nothing
        // drawn earlier.
        Random::game().seed(gameSeed);
        Random::effects().seed(effectsSeed);
        auto* ps = ParticleSystem::create("particles/burst.plist");
        scene->addChild(ps);
        vktest::stepFrames(5, false);
        std::vector<float> out;
        // Position, size, rotation and one colour channel are collected, so a random draw taken
        // from the wrong stream shows up in whichever value it feeds.
        for (const Particle& p : ps->getParticles()) {
            out.push_back(p.pos.x);
            out.push_back(p.pos.y);
            out.push_back(p.size);
            out.push_back(p.rotation);
            out.push_back(p.color.g);
        }
        // Removed before the next run, so that two systems never draw from the effects stream in
        // the same steps.
        ps->removeFromParent();
        // Takes the next number of the game stream; it equals the first number after seeding only
        // if the particles took none.
        if (gameDrawAfter) *gameDrawAfter = Random::game().u32();
        return out;
    };
    uint32_t gameAfter = 0;
    auto a = run(1, 77, &gameAfter);
    auto b = run(999, 77, nullptr);
    // Compared with the first run, only the effects seed differs here; in the second run it was
    // only the game seed.
    auto c = run(1, 78, nullptr);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b); // the game stream does not matter
    EXPECT_NE(a, c); // the effects stream does
    // Seeding again rewinds the stream to where the first run started, so its first number can be
    // compared with the one saved there.
    Random::game().seed(1);
    EXPECT_EQ(gameAfter, Random::game().u32()); // and the game stream was not touched
}

TEST_F(ParticleFixture, ReadsEmbeddedTexturesRadiusModeAndBlendFactors) {
    auto* emb = ParticleSystem::create("particles/embedded.plist");
    ASSERT_NE(emb, nullptr);
    ASSERT_NE(emb->getTexture(), nullptr);
    // The 12 x 10 picture inside textureImageData (gzip), not the 32 x 32 built-in dot.
    EXPECT_EQ(emb->getTexture()->getPixelsWide(), 12);
    EXPECT_EQ(emb->getTexture()->getPixelsHigh(), 10);
    EXPECT_EQ(emb->getBlendFunc(), BlendMode::Premultiplied);
    EXPECT_FLOAT_EQ(emb->getEmissionRate(), 20); // absent: maxParticles / lifespan

    auto* rad = ParticleSystem::create("particles/radius.plist"); // radius 100 -> 0 over 2 s
    ASSERT_NE(rad, nullptr);
    EXPECT_EQ(rad->getEmitterMode(), ParticleSystem::Mode::Radius);
    scene->addChild(rad);
    vktest::stepFrames(60, false);
    ASSERT_GT(rad->getParticleCount(), 0);
    // A radius falling from 100 to 0 over 2 s shrinks by 50 per second, so the distance left is 50
    // times the time left. A particle with 1 s to go is 50 from the centre.
    for (const Particle& p : rad->getParticles()) EXPECT_NEAR(p.pos.length(), 50 * p.timeToLive, 0.5);

    struct Blend {
        int src, dst;
        BlendMode mode;
    };
    // Both pairs with a destination factor of 1 map to Additive, whatever the source; with 771 the
    // source factor decides between Alpha and Premultiplied.
    for (const Blend& b : {Blend{770, 771, BlendMode::Alpha}, Blend{1, 771, BlendMode::Premultiplied},
                           Blend{770, 1, BlendMode::Additive}, Blend{1, 1, BlendMode::Additive}})
        EXPECT_EQ(ParticleSystem::blendModeFor(b.src, b.dst), b.mode) << b.src << "/" << b.dst;
}

TEST_F(ParticleFixture, BrokenDescriptionsGiveNullWithALogLine) {
    EXPECT_EQ(ParticleSystem::create("particles/not-there.plist"), nullptr);
    EXPECT_TRUE(logged("not-there.plist"));
    // The file exists here but has the wrong format, unlike the case above where it cannot be
    // found.
    EXPECT_EQ(ParticleSystem::create("particles/dot.png"), nullptr); // not a plist
    const char* docs[] = {
        "<plist><dict><key>duration</key><real>1</real></dict></plist>",                       // no maxParticles
        "<plist><dict><key>maxParticles</key><integer>0</integer></dict></plist>",              // no particles
        "<plist><array><integer>1</integer></array></plist>",                                   // not a dict
    };
    for (const char* doc : docs) {
        PlistValue v;
        std::string err;
        // Each text must parse as a plist, so that the refusal below comes from initWithDictionary
        // and not from the parser.
        ASSERT_TRUE(parsePlist(doc, v, err)) << doc;
        // Built by hand because a failed init only returns false: the object still belongs to the
        // caller and is released below.
        auto* ps = new ParticleSystem();
        EXPECT_FALSE(ps->initWithDictionary(v, "", "inline.plist")) << doc;
        ps->release();
    }
    EXPECT_TRUE(logged("maxParticles"));
}

TEST_F(ParticleFixture, DrawsAllParticlesInOneBatch) {
    auto* ps = ParticleSystem::create("particles/steady.plist"); // rising at 60 points per second
    ASSERT_NE(ps, nullptr);
    ps->setPosition(320, 480);
    scene->addChild(ps);
    // Stepped without the false used elsewhere, as the draw count and pixels checked below need a
    // rasterised frame.
    vktest::stepFrames(30);
    ASSERT_GT(ps->getParticleCount(), 5);
    Renderer* r = Director::getInstance()->getRenderer();
    ASSERT_NE(r, nullptr);
    // About ten particles are alive after 0.5 s, so a single draw call means they share one batch.
    EXPECT_EQ(r->getDrawCalls(), 1);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(r->readPixels(px, w, h));
    ASSERT_EQ(w, 640);
    // Something lit in the column above the emitter (canvas y 480..510 -> rows 450..480).
    int lit = 0;
    // Rows count from the top of a canvas 960 high, so a height of 510 is row 450 and 480 is row
    // 480. The bounds add a few pixels for the size of the dots, and the green byte of each pixel
    // is tested.
    for (int y = 445; y <= 482; ++y)
        for (int x = 305; x <= 335; ++x) lit += px[(size_t(y) * w + x) * 4 + 1] > 30;
    EXPECT_GT(lit, 20);
    // Nothing far away from it.
    EXPECT_EQ(px[(size_t(100) * w + 100) * 4 + 1], 0);
}
