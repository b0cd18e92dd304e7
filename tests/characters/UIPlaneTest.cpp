// The showcase plane of the menu pages: which shots a heroine or partner preview fires, at which
// level, in which phase, and that its bullets stay inside the page and below its height line.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "MenuHarness.h"
#include "actors/Bullet.h"
#include "actors/PlaneParent.h"
#include "battle/GameLayer.h"
#include "data/BulletData.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "screens/UIPlane.h"

using namespace eng;
using menutest::MenuTest;

namespace {

constexpr float kHight = 85;
const Vec2 kPlace(85, 210);

// A preview placed as the character page places it, on the running scene.
UIPlane* addPreview(Node* parent, int id, int level, int type, bool showcase) {
    UIPlane* p = UIPlane::createWithIDLevel(id, level, type, showcase);
    if (!p) return nullptr;
    p->setPosition(kPlace);
    if (Node* pic = p->getPlaneTexture()) pic->setScale(0.8f);
    p->setHight(kHight);
    parent->addChild(p);
    return p;
}

// Ids of the bullet records of the preview's visible bullets (emitters stand still and hide).
std::set<int> shotIds(UIPlane* p) {
    std::set<int> ids;
    for (Bullet* b : p->getAllBullet())
        if (b->isVisible() && b->getBulletdata()) ids.insert(b->getBulletdata()->id);
    return ids;
}

class UIPlaneTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        holder = Node::create();
        scene()->addChild(holder);
    }
    // Frames one at a time, gathering the shots seen and checking every live bullet.
    std::set<int> run(UIPlane* p, int frames) {
        std::set<int> seen;
        for (int i = 0; i < frames; ++i) {
            step(1);
            for (int id : shotIds(p)) seen.insert(id);
            for (Bullet* b : p->getAllBullet()) {
                EXPECT_TRUE(b->getIsPlayer());
                EXPECT_FLOAT_EQ(b->getDamage(), 1.0f);
                EXPECT_EQ(b->getParent(), p) << "a preview's bullets are its own children";
                EXPECT_LE(b->getPosition().y, kPlace.y + kHight + 1e-3f) << "above the preview's height line";
            }
        }
        return seen;
    }
    Node* holder = nullptr;
};

} // namespace

TEST_F(UIPlaneTest, CreationNeedsTheRecordAndItsLevelRow) {
    struct Case {
        int id, level, type;
        bool made;
    } cases[] = {
        {10001, 1, UIPlane::HEROINE, true},   {10005, 50, UIPlane::HEROINE, true},
        {19999, 1, UIPlane::HEROINE, false},  {10001, 999, UIPlane::HEROINE, false},
        {20101, 1, UIPlane::PARTNER, true},   {29999, 1, UIPlane::PARTNER, false},
        {20101, 999, UIPlane::PARTNER, false},
    };
    for (const Case& c : cases) {
        UIPlane* p = UIPlane::createWithIDLevel(c.id, c.level, c.type, false);
        EXPECT_EQ(p != nullptr, c.made) << c.id << " at level " << c.level;
        if (p) {
            EXPECT_NE(p->getPlaneTexture(), nullptr) << c.id;
        }
    }
}

// The current-level and next-level previews fire the shots of their own level rows: 洛兰 gains a
// second line at level 10 and a third at 20.
TEST_F(UIPlaneTest, APreviewFiresTheShotsOfItsLevel) {
    struct Case {
        int level;
        std::set<int> shots;
    } cases[] = {
        {9, {61101}},
        {10, {61101, 61102}},
        {20, {61101, 61102, 61103}},
        {30, {61104, 61102, 61103}},
    };
    for (const Case& c : cases) {
        UIPlane* p = addPreview(holder, 10001, c.level, UIPlane::HEROINE, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(run(p, 120), c.shots) << "level " << c.level;
        p->removeFromParent();
    }
}

// A showcase (a heroine not yet owned) fires her level's shots in the first half of every six
// seconds and her highest level's in the second, with the full-power animation at the start of
// each high phase; a plain preview never changes.
TEST_F(UIPlaneTest, AShowcaseAlternatesWithTheHighestLevel) {
    UIPlane* show = addPreview(holder, 10002, 1, UIPlane::HEROINE, true);
    UIPlane* plain = addPreview(holder, 10002, 1, UIPlane::HEROINE, false);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(show->getFullPowerNode(), nullptr);
    EXPECT_EQ(plain->getFullPowerNode(), nullptr);
    EXPECT_FALSE(show->getFullPowerNode()->isVisible());

    const std::set<int> own = {61201}, top = {61204, 61202, 61203, 61205};
    EXPECT_EQ(run(show, 180), own);
    EXPECT_FALSE(show->inHighPhase());
    step(1); // frame 181: the high phase starts
    EXPECT_TRUE(show->inHighPhase());
    EXPECT_TRUE(show->getFullPowerNode()->isVisible());
    std::set<int> high = run(show, 150);
    for (int id : top) EXPECT_TRUE(high.count(id)) << "the highest level fires " << id;
    step(60);
    EXPECT_FALSE(show->getFullPowerNode()->isVisible()) << "the animation hides at its last frame";
    EXPECT_FALSE(show->inHighPhase()); // frame 391: own shots again
    step(30); // the high phase's last shots leave
    EXPECT_EQ(run(show, 60), own);
    EXPECT_EQ(shotIds(plain), own);
}

TEST_F(UIPlaneTest, APartnerPreviewFiresItsBullet) {
    UIPlane* p = addPreview(holder, 20101, 1, UIPlane::PARTNER, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getFullPowerNode(), nullptr) << "only a heroine's showcase has the full-power animation";
    std::set<int> seen = run(p, 120);
    EXPECT_EQ(seen.size(), 1u);
}

// Previews fire inside their page with no battle: nothing reaches a battle, and bullets that pass
// the height line die, so a page left open does not pile them up.
TEST_F(UIPlaneTest, PreviewsFireWithoutABattleAndDoNotPileUp) {
    UIPlane* p = addPreview(holder, 10005, 50, UIPlane::HEROINE, false);
    ASSERT_NE(p, nullptr);
    run(p, 300);
    const size_t settled = p->getAllBullet().size();
    EXPECT_GT(settled, 0u);
    run(p, 900);
    EXPECT_LE(p->getAllBullet().size(), settled * 2 + 8);
    EXPECT_FALSE(GameLayer::isExist());
    EXPECT_EQ(BattleSweeps::get(), nullptr);
}
