/*
 * Checks partner planes frame by frame against the real heroine: how they trail her, when they
 * fire, what damage their shots carry, how they start from their records and how their laser opens
 * and closes. Each test takes records from the harness, flies planes from them, sets the heroine's
 * position or fire state and steps frames. Expected positions and volleys are written out per
 * frame, so a change in timing shows up as the exact frame that differs.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "PetHarness.h"
#include "actors/BulletPatterns.h"
#include "actors/PlayerPlaneBattle.h"
#include "data/BulletData.h"
#include "data/PetData.h"
#include "engine/base/Random.h"

namespace pettest {
namespace {

using eng::Vec2;

// A real partner that notes the frames it fires a volley in.
class CountingPet : public PetPlane {
public:
    // One entry per volley; a test compares the size before and after a frame to see whether one
    // was fired.
    std::vector<int> volleys;
    int frameNo = 0;
    void fireSimple() override {
        volleys.push_back(frameNo);
        PetPlane::fireSimple();
    }
};

// Hands the test's partners to the heroine (her wood laser reaches them through the battle) and
// records the beams she sweeps.
class PartnerBattle : public PlayerBattle, public BattleSweeps {
public:
    // Null until a test assigns its planes; the heroine reaches partners through the two getters
    // below.
    PlaneParent* left = nullptr;
    PlaneParent* right = nullptr;
    std::vector<eng::Rect> beams;
    PlaneParent* getLeftPet() override { return left; }
    PlaneParent* getRightPet() override { return right; }
    void clearAllEnemyInRect(const eng::Rect& r, int, int, bool) override { beams.push_back(r); }
    void clearAllBulletInRect(const eng::Rect&) override {}
};

struct TrailStep {
    Vec2 heroine; // where she is in this frame
    Vec2 partner; // where the partner is after the frame
};

struct TrailCase {
    const char* name;
    bool left;
    // Where the partner is put before the first frame; it must stay there until the trail is full.
    Vec2 placed;
    std::vector<TrailStep> steps;
};

// The partner takes the position the heroine had five frames earlier, plus (-80, -50) on the left
// or (80, -50) on the right. In the dash case she is at x 100 in frame 1 and 200 in frame 2, so
// the partner is at x 20 in frame 6 and 120 in frame 7. In the first five frames there is no
// position old enough, and it stays where it was placed.
TEST_F(PetTest, TrailsTheHeroineFiveFramesBehindAtItsOffset) {
    const std::vector<TrailCase> cases = {
        {"left partner, heroine still at (320, 300)",
         true,
         {0, 0},
         {{{320, 300}, {0, 0}},
          {{320, 300}, {0, 0}},
          {{320, 300}, {0, 0}},
          {{320, 300}, {0, 0}},
          {{320, 300}, {0, 0}},
          {{320, 300}, {240, 250}},
          {{320, 300}, {240, 250}}}},
        {"right partner, heroine climbing 10 a frame",
         false,
         {500, 500},
         {{{320, 100}, {500, 500}},
          {{320, 110}, {500, 500}},
          {{320, 120}, {500, 500}},
          {{320, 130}, {500, 500}},
          {{320, 140}, {500, 500}},
          {{320, 150}, {400, 50}},
          {{320, 160}, {400, 60}},
          {{320, 170}, {400, 70}}}},
        {"left partner, heroine dashes right and stops",
         true,
         {320, -250},
         {{{100, 100}, {320, -250}},
          {{200, 100}, {320, -250}},
          {{300, 100}, {320, -250}},
          {{400, 100}, {320, -250}},
          {{500, 100}, {320, -250}},
          {{500, 100}, {20, 50}},
          {{500, 100}, {120, 50}},
          {{500, 100}, {220, 50}},
          {{500, 100}, {320, 50}},
          {{500, 100}, {420, 50}},
          {{500, 100}, {420, 50}}}},
    };
    for (const TrailCase& c : cases) {
        SCOPED_TRACE(c.name);
        PetPlane* pet = fly(record(20101), c.left);
        ASSERT_NE(pet, nullptr);
        pet->setPosition(c.placed);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Set before the frame runs, because the partner samples her position during it.
            heroine->setPosition(c.steps[i].heroine);
            frame();
            EXPECT_EQ(pet->getPosition(), c.steps[i].partner) << "frame " << i + 1;
        }
        // The trail stops growing at the delay length, however many frames follow.
        EXPECT_EQ(pet->getTrail().size(), PetPlane::kTrailDelay);
        pet->removeFromParent();
        // Without this, the next case's frames would still update the plane just removed from the
        // scene.
        pets.clear();
    }
}

// Frames are written as strings: in `firing` 1 = the heroine fires in that frame; in `volleys`
// 1 = the partner fires a volley in that frame. Spaces only group the frames.
struct CadenceCase {
    const char* name;
    // Frames of heroine fire per volley; it is written into the speed field of the partner's
    // bullet record.
    int period;
    const char* firing;
    const char* volleys;
};

// Drops the grouping spaces so that each remaining character stands for one frame.
std::string frames(const char* s) {
    std::string out(s);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

// Only frames in which the heroine fires are counted. With period 4, twelve firing frames give
// volleys in frames 4, 8 and 12, the eight idle frames add nothing, and the next volley comes on
// the fourth firing frame after them, frame 24. In the second case she starts in frame 7, so the
// first volley falls in frame 10, not on a multiple of 4.
TEST_F(PetTest, FiresEveryPeriodOfTheFramesTheHeroineFires) {
    const std::vector<CadenceCase> cases = {
        {"period 4, pause keeps the count", 4, "1111 1111 1111 0000 0000 1111 1111",
         "0001 0001 0001 0000 0000 0001 0001"},
        {"period 4, counting starts with the first firing frame", 4, "0000 0011 1100 1111",
         "0000 0000 0100 0001"},
        {"period 1", 1, "1101 1", "1101 1"},
        {"period 0 never fires", 0, "1111 1111", "0000 0000"},
    };
    for (const CadenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        PET_DATA* rec = record(20101);
        ASSERT_NE(rec, nullptr);
        ASSERT_FALSE(rec->bullets.empty());
        // The period is changed on a copy, so the record the table handed out keeps its own speed.
        // The deque matters: push_back leaves earlier elements where they are, so pointers to them
        // stay valid.
        shots.push_back(*rec->bullets[0]);
        shots.back().speed = c.period;
        rec->bullets[0] = &shots.back();

        auto* pet = static_cast<CountingPet*>(adopt(eng::createAndInit<CountingPet>(rec, true)));
        ASSERT_NE(pet, nullptr);
        const std::string firing = frames(c.firing);
        std::string got;
        for (size_t i = 0; i < firing.size(); ++i) {
            // Start and stop are called only when the state changes, so a run of equal digits is
            // one uninterrupted burst.
            if (firing[i] == '1' && !heroine->getIsFire()) heroine->StartFire();
            if (firing[i] == '0' && heroine->getIsFire()) heroine->StopFire();
            pet->frameNo = int(i);
            const size_t before = pet->volleys.size();
            frame();
            got += pet->volleys.size() > before ? '1' : '0';
        }
        EXPECT_EQ(got, frames(c.volleys));
        heroine->StopFire();
        pet->removeFromParent();
        pets.clear();
    }
}

// Follows one partner from its first volley to its death: nothing before the period is up, then
// shots that count as the player's, belong to the partner and carry its line damage, and no new
// shots once it is dead.
TEST_F(PetTest, VolleysAreThePlayersShotsWithTheLineDamage) {
    PET_DATA* rec = record(20301);
    PetPlane* pet = fly(rec, false);
    ASSERT_NE(pet, nullptr);
    const int period = rec->bullets[0]->speed;
    ASSERT_GT(period, 0);
    ASSERT_EQ(pet->getBulletDamages().size(), 1u);
    const float damage = pet->getBulletDamages()[0];
    EXPECT_GT(damage, 0);

    heroine->setPosition(Vec2(320, 300));
    heroine->StartFire();
    // One frame short of the period, so the single frame after it must be the one that fires.
    frame(period - 1);
    EXPECT_TRUE(pet->getAllBullet().empty()) << "fired before its period";
    frame(1);
    ASSERT_FALSE(pet->getAllBullet().empty());
    frame(3); // the emitter fires its shots and they fly
    bool someFlyUp = false;
    for (Bullet* b : pet->getAllBullet()) {
        EXPECT_TRUE(b->getIsPlayer());
        EXPECT_EQ(b->getTarget(), nullptr);
        EXPECT_EQ(b->getParent(), pet);
        EXPECT_EQ(b->getBulletdata(), rec->bullets[0]);
        EXPECT_FLOAT_EQ(b->getDamage(), damage);
        // Up means rising faster than it drifts sideways; one such shot is enough, as a pattern
        // may also spread.
        if (b->getSpeedY() > 0 && std::abs(b->getSpeedX()) < b->getSpeedY()) someFlyUp = true;
    }
    EXPECT_TRUE(someFlyUp) << "a partner's line fires up the screen";

    // The plain variant takes the given damage; once the partner is dead nothing is fired.
    const size_t before = pet->getAllBullet().size();
    pet->fire(rec->bullets[0], 77.0f, 0.0, 6.0);
    ASSERT_EQ(pet->getAllBullet().size(), before + 1);
    EXPECT_FLOAT_EQ(pet->getAllBullet().back()->getDamage(), 77.0f);
    EXPECT_TRUE(pet->getAllBullet().back()->getIsPlayer());
    pet->BlowUp();
    // Death comes some frames after BlowUp, so the loop waits for it, with a limit that keeps a
    // failure from hanging the test.
    for (int i = 0; i < 300 && !pet->getIsDead(); ++i) frame();
    ASSERT_TRUE(pet->getIsDead());
    const size_t dead = pet->getAllBullet().size();
    // The other fire variant needs an existing shot as its parent, so it is tried only if one is
    // left.
    Bullet* parent = dead ? pet->getAllBullet()[0] : nullptr;
    pet->fire(rec->bullets[0], 77.0f, 0.0, 6.0);
    if (parent) pet->fire(parent, 0.0, 6.0);
    EXPECT_EQ(pet->getAllBullet().size(), dead);
}

// Seeds the game generator, notes its first draw u, seeds it again alike and creates the partner,
// whose damage must then be base * (0.8 + 0.6 * u). So u = 0 gives 0.8 of the base, 0.5 gives 1.1,
// and values close to 1 approach 1.4. Any draw made earlier in the creation would shift the
// sequence and break the match.
TEST_F(PetTest, DamageFactorIsOneGameDrawPerLineBetweenPointEightAndOnePointFour) {
    for (int id : {20101, 20201, 20301, 20401}) {
        SCOPED_TRACE(id);
        PET_DATA* rec = record(id);
        ASSERT_NE(rec, nullptr);
        const double base = double(rec->bullets[0]->speed) * 0.7 * double(rec->base.attack);
        // Both start outside the possible range, so the first seed replaces them.
        double lo = 2, hi = 0;
        for (uint64_t seed = 1; seed <= 100; ++seed) {
            eng::Random::game().seed(seed);
            const double u = eng::Random::game().uniform01();
            eng::Random::game().seed(seed);
            PetPlane* pet = PetPlane::create(rec, true);
            ASSERT_NE(pet, nullptr);
            ASSERT_EQ(pet->getBulletDamages().size(), 1u);
            const double got = pet->getBulletDamages()[0];
            // The tolerance scales with the base, because the plane keeps its damage as a float
            // while this sum is done in double.
            EXPECT_NEAR(got, base * (0.8 + 0.6 * u), base * 1e-5) << "seed " << seed;
            lo = std::min(lo, got / base);
            hi = std::max(hi, got / base);
        }
        EXPECT_GE(lo, 0.8 - 1e-6);
        EXPECT_LE(hi, 1.4 + 1e-6);
        // The hundred seeds must also come near both ends: this needs a draw below 1/12, and the
        // next check one above 11/12. A factor stuck in the middle would pass the range checks
        // alone.
        EXPECT_LT(lo, 0.85);
        EXPECT_GT(hi, 1.35);
    }
}

struct RankCase {
    int id;
    int level;
};

// Pairs a low and a high level for each star rank and alternates the sides, so both offsets are
// covered. All eight planes stay in the scene and then fly together behind one heroine.
TEST_F(PetTest, PartnersOfEveryStarRankFlyFromTheirRecords) {
    const std::vector<RankCase> cases = {{20101, 1}, {20104, 10}, {20202, 1}, {20204, 20},
                                         {20303, 1}, {20304, 30}, {20401, 1}, {20404, 40}};
    heroine->setPosition(Vec2(320, 300));
    bool left = true;
    for (const RankCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at level " << c.level);
        PET_DATA* rec = record(c.id, c.level);
        ASSERT_NE(rec, nullptr);
        ASSERT_FALSE(rec->bulletlines.empty());
        PetPlane* pet = fly(rec, left);
        ASSERT_NE(pet, nullptr);
        EXPECT_EQ(pet->getData(), rec);
        EXPECT_EQ(pet->isLeft(), left);
        EXPECT_EQ(pet->getOffset(), left ? Vec2(-80, -50) : Vec2(80, -50));
        ASSERT_NE(pet->getPlaneTexture(), nullptr);
        ASSERT_EQ(pet->getPatternParsers().size(), 1u);
        ASSERT_NE(pet->getPatternParsers()[0], nullptr) << rec->bulletlines[0]->name;
        EXPECT_EQ(pet->getPatternParsers()[0]->getFileName(), "xml/" + rec->bulletlines[0]->name);
        const float expect = float(rec->bullets[0]->speed) * 0.7f * float(rec->base.attack);
        ASSERT_EQ(pet->getBulletDamages().size(), 1u);
        // The limits are widened by a hundredth of a percent to absorb float rounding.
        EXPECT_GE(pet->getBulletDamages()[0], expect * 0.8f * 0.9999f);
        EXPECT_LT(pet->getBulletDamages()[0], expect * 1.4f * 1.0001f);
        left = !left;
    }
    heroine->StartFire();
    frame(30); // longer than every partner's period
    for (PetPlane* pet : pets) {
        SCOPED_TRACE(pet->getData()->id);
        // She has stood still for longer than the trail delay, so each partner sits exactly at its
        // offset from her.
        EXPECT_EQ(pet->getPosition(), Vec2(320, 300) + pet->getOffset());
        EXPECT_FALSE(pet->getAllBullet().empty()) << "no volley";
    }
}

TEST_F(PetTest, MissingLayoutOrRecord) {
    PET_DATA* rec = record(20102);
    ASSERT_NE(rec, nullptr);
    // Changed before the plane is created, since creation is when the layout is looked up and its
    // absence logged.
    rec->base.effectId = "huoban_nobody_drew.csb";
    PetPlane* pet = fly(rec, true);
    ASSERT_NE(pet, nullptr) << "a partner without its picture still flies";
    ASSERT_NE(pet->getPlaneTexture(), nullptr);
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const std::string& l) {
        return l.find("huoban_nobody_drew.csb") != std::string::npos;
    }));
    heroine->setPosition(Vec2(320, 300));
    // Five frames fill the trail and the sixth moves the partner, to (320 - 80, 300 - 50).
    frame(6);
    EXPECT_EQ(pet->getPosition(), Vec2(240, 250));
    pet->showLaser();
    EXPECT_NE(pet->getLaser(), nullptr);

    // Emptied so that the last check can only be met by a message from the failed creation.
    logLines.clear();
    EXPECT_EQ(PetPlane::create(nullptr, false), nullptr);
    EXPECT_FALSE(logLines.empty());
}

// Opens and closes the lasers through the heroine first, then directly on one partner. Opening
// scales the beam from 0 to 0.8 within 15 frames; closing brings it back to 0 and hides it, but
// keeps the node for the next time.
TEST_F(PetTest, LaserGrowsWithTheHeroinesWoodShotAndShrinksAway) {
    PartnerBattle battle;
    struct Installed {
        explicit Installed(PartnerBattle* b) {
            PlayerBattle::set(b);
            BattleSweeps::set(b);
        }
        // Also runs when an assertion leaves the test early. Being declared after the battle, this
        // object is destroyed before it, so the global pointers never outlive what they point to.
        ~Installed() {
            PlayerBattle::set(nullptr);
            BattleSweeps::set(nullptr);
        }
    } installed(&battle);
    PetPlane* left = fly(record(20101), true);
    PetPlane* right = fly(record(20304), false);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    battle.left = left;
    battle.right = right;
    heroine->setPosition(Vec2(320, 300));
    // Brings the partners to x 240 and 400, the beam centres looked for below.
    frame(6);

    heroine->showMu();
    for (PetPlane* pet : {left, right}) {
        eng::Node* laser = pet->getLaser();
        ASSERT_NE(laser, nullptr);
        EXPECT_EQ(laser->getParent(), pet->getPlaneTexture());
        // A negative order draws the beam behind the partner's picture.
        EXPECT_EQ(laser->getLocalZOrder(), -1);
        EXPECT_TRUE(laser->isVisible());
        EXPECT_FLOAT_EQ(laser->getScale(), 0);
    }
    frame(15);
    for (PetPlane* pet : {left, right}) EXPECT_NEAR(pet->getLaser()->getScaleX(), 0.8f, 1e-4);
    // The heroine sweeps a beam from each partner.
    EXPECT_TRUE(std::any_of(battle.beams.begin(), battle.beams.end(),
                            [](const eng::Rect& r) { return std::abs(r.getMidX() - 240) < 1e-3; }));
    EXPECT_TRUE(std::any_of(battle.beams.begin(), battle.beams.end(),
                            [](const eng::Rect& r) { return std::abs(r.getMidX() - 400) < 1e-3; }));

    heroine->closeMu();
    frame(20);
    for (PetPlane* pet : {left, right}) {
        EXPECT_FALSE(pet->getLaser()->isVisible());
        EXPECT_FLOAT_EQ(pet->getLaser()->getScaleX(), 0);
    }

    // Again: the same beam node comes back; a close cut short by a new show stays open.
    eng::Node* first = left->getLaser();
    left->showLaser();
    EXPECT_EQ(left->getLaser(), first);
    EXPECT_TRUE(first->isVisible());
    frame(15);
    left->closeLaser();
    frame(5);
    // The close is still running here. The 30 frames that follow outlast a full close, so a
    // leftover hide step would have shown itself by the time of the checks.
    left->showLaser();
    frame(30);
    EXPECT_TRUE(first->isVisible());
    EXPECT_NEAR(first->getScaleX(), 0.8f, 1e-4);
    // Counts by tag, so a second beam added by a repeated show would be noticed.
    int beams = 0;
    for (eng::Node* c : left->getPlaneTexture()->getChildren()) beams += c->getTag() == PetPlane::kLaserTag;
    EXPECT_EQ(beams, 1);
}

} // namespace
} // namespace pettest
