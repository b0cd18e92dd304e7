// Spirit balls, the skill's cooldown, bombs and the time freeze, through the real battle.
#include <SDL.h>

#include "CombatHarness.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/PlayerPlane.h"
#include "battle/BallSkill.h"
#include "battle/MapLayer.h"
#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/render/NodeGrid.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Text.h"

namespace combattest {
namespace {

using namespace combat;

// The built art must hold the frame the test draws with: a missing picture fails the test.
void requireFrame(const std::string& name) {
    // An EXPECT, so a missing picture marks the test failed but lets it run on.
    EXPECT_NE(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name), nullptr)
        << name << " is missing from the built sprite sheets";
}

// A widget of the battle's HUD layout by name, at any depth.
eng::Node* findByName(eng::Node* root, const std::string& name) {
    // Accepting null lets hudWidget pass on a tag lookup that found nothing. The search is depth
    // first and tests a node before its children, so with duplicate names the first match in child
    // order wins.
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* n = findByName(c, name)) return n;
    return nullptr;
}

// Searches only below the child tagged kHudTag, so a widget of the same name elsewhere in the UI
// layer is not found.
eng::Node* hudWidget(GameLayer* battle, const std::string& name) {
    return findByName(battle->getUILayer()->getChildByTag(GameLayer::kHudTag), name);
}

// Null stands for three cases alike: no node, a node that is not a sprite, and a sprite without a
// frame. A comparison with another null therefore passes.
eng::SpriteFrame* frameOf(eng::Node* n) {
    auto* s = dynamic_cast<eng::Sprite*>(n);
    return s ? s->getSpriteFrame() : nullptr;
}

TEST_F(CombatTest, BallButtonsStandOnTheSideOfTheHandSetting) {
    for (bool left : {false, true}) {
        // The setting is written before startBattle, which builds a new battle on each pass, so
        // the menu is laid out under the value just set.
        BaseGameData::getInstance()->setIsPlayWithLeft(left);
        startBattle();
        eng::Menu* menu = battle->getBallMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getLocalZOrder(), kBallMenuZ);
        // Indexed by ball kind, and the tags are not in kind order: kind 0 has 2002, kind 2 has
        // 2001.
        const int tags[] = {2002, 2003, 2001};
        for (int kind = 0; kind < kBallKinds; ++kind) {
            eng::MenuItem* b = battle->getBallButton(kind);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->getTag(), tags[kind]);
            // Kinds 0, 1 and 2 stand at y 550, 440 and 330; only x depends on the hand setting.
            EXPECT_EQ(b->getPosition(), eng::Vec2(left ? 590.0f : 50.0f, 550.0f - 110.0f * float(kind)));
            EXPECT_EQ(b->getOpacity(), kBallIdleOpacity);
            EXPECT_FLOAT_EQ(b->getScale(), kBallIdleScale);
        }
    }
}

TEST_F(CombatTest, ChargingStopsAtThreeAndOnlyAFullBallIsThrown) {
    startBattle();
    // The charge pictures' sheet, as the loading screen brings it.
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("game/sfx_jlq.plist");
    // Checked first because frameOf and the cache both give null for a missing picture, and the
    // comparisons below would then pass on null against null.
    for (int n = 2; n <= 4; ++n) requireFrame(std::string("sfx_shuiqiu") + std::to_string(n) + ".png");
    eng::MenuItem* water = battle->getBallButton(BALL_WATER);
    ASSERT_NE(water, nullptr);
    auto* cache = eng::SpriteFrameCache::getInstance();
    // The numbers in the names run backwards: the first charge shows picture 4 and the third shows
    // picture 2, hence the index n - 1.
    const char* pictures[] = {"sfx_shuiqiu4.png", "sfx_shuiqiu3.png", "sfx_shuiqiu2.png"};
    for (int n = 1; n <= 3; ++n) {
        battle->addBall(BALL_WATER);
        EXPECT_EQ(battle->getBallNum(BALL_WATER), n);
        EXPECT_EQ(frameOf(water->getChildByTag(kBallChargeTag)), cache->getSpriteFrameByName(pictures[n - 1]));
    }
    eng::Node* glow = water->getChildByTag(kBallGlowTag);
    // The glow child is optional here; without it the test still checks opacity and highlight.
    if (glow) {
        EXPECT_TRUE(glow->isVisible());
    }
    EXPECT_EQ(water->getOpacity(), 255);
    // Kept to compare by pointer after the fourth ball: a replayed highlight would be another
    // action under the same tag. No frame runs in between, so the first one cannot finish
    // meanwhile.
    eng::Action* highlight = water->getActionByTag(kBallActionTag);
    ASSERT_NE(highlight, nullptr);
    // A fourth ball changes nothing and plays no new highlight.
    battle->addBall(BALL_WATER);
    EXPECT_EQ(battle->getBallNum(BALL_WATER), 3);
    EXPECT_EQ(water->getActionByTag(kBallActionTag), highlight);
    // Other kinds are ignored; the other balls are untouched.
    battle->addBall(-1);
    battle->addBall(3);
    EXPECT_EQ(battle->getBallNum(BALL_WOOD), 0);
    EXPECT_EQ(battle->getBallNum(BALL_FIRE), 0);
    // Two charges: the button does nothing.
    eng::MenuItem* fire = battle->getBallButton(BALL_FIRE);
    // Two charges are one short of the three that make a ball full.
    battle->addBall(BALL_FIRE);
    battle->addBall(BALL_FIRE);
    fire->activate();
    EXPECT_EQ(battle->getBallNum(BALL_FIRE), 2);
    // Full: thrown, the counter starts again and the glow goes after the settle.
    const size_t shots = plane->getAllBullet().size();
    water->activate();
    EXPECT_EQ(battle->getBallNum(BALL_WATER), 0);
    // Fatal on purpose: the next line reads index shots, which exists only if exactly this throw
    // appended a bullet.
    ASSERT_EQ(plane->getAllBullet().size(), shots + 1) << "the water shot";
    EXPECT_EQ(plane->getAllBullet()[shots]->getAttribute(), 1);
    seconds(0.8f);
    if (glow) {
        EXPECT_FALSE(glow->isVisible());
    }
    EXPECT_EQ(water->getOpacity(), kBallIdleOpacity);
}

TEST_F(CombatTest, ABombWithNoneLeftOnlyPlaysItsSound) {
    BaseGameData::getInstance()->setBoomNum(0);
    startBattle();
    EnemyPlane* e = spawnEnemy({320, 600});
    battle->useBoom(nullptr, eng::ui::TouchEventType::ENDED);
    // startBattle empties the recorded audio calls at its end, so the count of 1 comes from this
    // touch alone.
    EXPECT_EQ(sounds(GameLayer::kBombSound), 1);
    EXPECT_EQ(battle->getBombNum(), 0);
    // A killed enemy may be still dying or already dead, so both flags must be off for it to count
    // as untouched.
    EXPECT_FALSE(e->getIsDeadState() || e->getIsDead());
    EXPECT_FALSE(battle->isScheduled("updateKillEffect"));
}

TEST_F(CombatTest, ABombClearsTheScreenTakesOneAndRunsItsShow) {
    // Set before startBattle, because the HUD number is expected to show 2 as soon as the battle
    // stands.
    BaseGameData::getInstance()->setBoomNum(2);
    startBattle();
    // The HUD's bomb number.
    auto* count = dynamic_cast<eng::ui::TextAtlas*>(hudWidget(battle, "atl_shizi"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getString(), "2");
    EnemyPlane* e = spawnEnemy({320, 600});
    Bullet* b = enemyBullet({100, 800}, 10);
    battle->useBoom(nullptr, eng::ui::TouchEventType::BEGAN);
    EXPECT_EQ(battle->getBombNum(), 2) << "only a touch that ends drops the bomb";
    battle->useBoom(nullptr, eng::ui::TouchEventType::ENDED);
    EXPECT_EQ(battle->getBombNum(), 1);
    // The bomb is taken from the battle's count and from the profile data together, and the HUD
    // text follows.
    EXPECT_EQ(BaseGameData::getInstance()->getBoomNum(), 1);
    EXPECT_EQ(count->getString(), "1");
    EXPECT_TRUE(e->getIsDeadState() || e->getIsDead());
    EXPECT_TRUE(b->getIsDead());
    EXPECT_TRUE(battle->isScheduled("updateKillEffect"));
    seconds(1.3f);
    EXPECT_FALSE(battle->isScheduled("updateKillEffect")) << "five explosions, then the show ends";
    EXPECT_EQ(battle->getKillEffectCount(), 0);
    // Restock is not capped.
    battle->addBombNum(5);
    EXPECT_EQ(battle->getBombNum(), 6);
    EXPECT_EQ(count->getString(), "6");
}

TEST_F(CombatTest, TheSkillCoolsDownForTwoHundredFortySeconds) {
    // The HUD makes the cooldown overlay from its sheet's "kuang.png".
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("UI/UI_zhandou.plist");
    startBattle();
    ASSERT_NE(battle->getSkillButton(), nullptr);
    ASSERT_EQ(battle->getSkillButton(), hudWidget(battle, "img_jineng"));
    eng::ProgressTimer* overlay = battle->getSkillOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    battle->useSkill(nullptr, eng::ui::TouchEventType::ENDED);
    EXPECT_EQ(battle->getSkillCDLeft(), GameLayer::kSkillCooldown);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FLOAT_EQ(overlay->getPercentage(), 100);
    // The cut-in holds the battle; the skill goes off at its end.
    for (int i = 0; i < 1200 && battle->getIsPause(); ++i) step(1);
    // The wait gives up after 1200 frames, so a cut-in that never ends fails here instead of
    // looping forever.
    ASSERT_FALSE(battle->getIsPause());
    // Three one-second ticks fit into 3.05 seconds and a fourth does not: 240 - 3 = 237. The extra
    // 0.05 keeps the third tick off the edge of the wait.
    seconds(3.05f);
    EXPECT_EQ(battle->getSkillCDLeft(), 237);
    // Integer division comes before the cast: 23700 / 240 is 98.75, cut to 98.
    EXPECT_FLOAT_EQ(overlay->getPercentage(), float(237 * 100 / 240));
    // Pressing during the cooldown does nothing.
    battle->useSkill(nullptr, eng::ui::TouchEventType::ENDED);
    EXPECT_EQ(battle->getSkillCDLeft(), 237);
    EXPECT_FALSE(battle->getIsPause());
    // The ticks are called by hand to spare the test 237 seconds of frames.
    for (int i = 0; i < 237; ++i) battle->updateSkillCD(1);
    EXPECT_EQ(battle->getSkillCDLeft(), 0);
    // The count is already 0 here; the hidden overlay and the stopped timer are checked only after
    // this further tick.
    battle->updateSkillCD(1);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(battle->isScheduled("updateSkillCD"));
    // Ready again; a revive resets a running cooldown at once.
    battle->showPlayerSkill();
    EXPECT_EQ(battle->getSkillCDLeft(), GameLayer::kSkillCooldown);
    for (int i = 0; i < 1200 && battle->getIsPause(); ++i) step(1);
    // No frame is stepped after this call, so the reset has to clear count, overlay and timer by
    // itself.
    battle->resetSkill(true);
    EXPECT_EQ(battle->getSkillCDLeft(), 0);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(battle->isScheduled("updateSkillCD"));
}

TEST_F(CombatTest, TheTimeFreezeWrapsMapAndEnemiesInAGridAndPutsThemBack) {
    startBattle();
    MapLayer* map = battle->getMap_Layer();
    EnemyLayer* enemies = layer();
    EnemyPlane* e = spawnEnemy({320, 600});
    battle->FrozenTime(1);
    eng::NodeGrid* grid = battle->getFrozenGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(battle->getIsFrozen());
    EXPECT_EQ(grid->getLocalZOrder(), 1);
    EXPECT_EQ(map->getParent(), grid);
    EXPECT_EQ(enemies->getParent(), grid);
    EXPECT_TRUE(map->isPaused());
    EXPECT_TRUE(enemies->isPaused());
    EXPECT_FALSE(eng::Director::getInstance()->isDepthTest());
    // Taken while frozen, so it serves twice: equal after 30 more frames, and exceeded once the
    // map moves again.
    const float distance = battle->getDistance();
    step(30);
    EXPECT_FLOAT_EQ(battle->getDistance(), distance) << "the map stands still";
    EXPECT_TRUE(grid->isGridActive());
    // Collisions still count while frozen.
    heroineBullet({320, 600}, 100);
    step(1);
    // The enemy starts with 1000 hp and the bullet takes 100, though its layer is paused.
    EXPECT_EQ(e->getHp(), 900);
    // 30 + 1 + 40 makes 71 frames, past the one-second freeze at 60 frames a second; the checks
    // above ran at 30 and 31, well inside it.
    step(40);
    EXPECT_FALSE(battle->getIsFrozen());
    EXPECT_EQ(battle->getFrozenGrid(), nullptr);
    EXPECT_EQ(map->getParent(), battle);
    EXPECT_EQ(map->getLocalZOrder(), 1);
    EXPECT_EQ(enemies->getParent(), battle);
    // Being put back under the battle is not enough: the map must return at order 1 and the
    // enemies at 3, or the drawing order would change after a freeze.
    EXPECT_EQ(enemies->getLocalZOrder(), 3);
    EXPECT_FALSE(map->isPaused());
    EXPECT_FALSE(enemies->isPaused());
    step(2);
    EXPECT_GT(battle->getDistance(), distance);
}

TEST_F(CombatTest, AFreezeEndingDuringAPauseLetsTheLayersGoWithTheResume) {
    startBattle();
    battle->FrozenTime(1);
    battle->pauseGame();
    // Twice the length of the freeze, so a ripple that kept running through the pause would have
    // ended by now.
    step(120);
    EXPECT_TRUE(battle->getIsFrozen()) << "the ripple waits with the battle";
    battle->resumeGame();
    // Again more than the 60 frames the whole freeze takes, so it ends however little of it had
    // run before the pause.
    step(70);
    EXPECT_FALSE(battle->getIsFrozen());
    EXPECT_FALSE(battle->getMap_Layer()->isPaused());
    EXPECT_FALSE(battle->getEnemy_Layer()->isPaused());
}

} // namespace
} // namespace combattest
