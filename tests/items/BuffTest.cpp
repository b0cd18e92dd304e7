// The buffs on the real battle: durations and restarts, the battle's pause, the sprints by
// distance, the revive dash, the pre-run offer and the icon row.
#include <functional>

#include "ItemHarness.h"
#include "actors/PlayerPlane.h"
#include "battle/MapLayer.h"
#include "data/BaseGameData.h"
#include "data/PlaneData.h"
#include "engine/render/ProgressTimer.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ScrollView.h"

namespace itemtest {
namespace {

// The durations the rules give, in seconds, before the heroine's passive bonus: bonusType is
// the passive skill type whose "num" adds seconds (0: none).
struct TimedBuff {
    // Goes into the failure trace, so that a failing pass can be told from the other buffs run by
    // the same loop.
    const char* name;
    std::function<void(BuffManager&)> start;
    // The shield and the magnet are read from the manager, but the two fire modes only from the
    // heroine's fire type, so the predicate takes both.
    std::function<bool(BuffManager&, PlayerPlane*)> on;
    float baseSeconds;
    // Compared with the type of the passive in force. The shield's 0 does match the {0, 0} entry
    // of kPassives, but that entry adds 0 seconds, so the shield stays at 5 in each pass.
    int bonusType;
    int icon;
    int effect; // heroine effect shown while on, 0: none
};

// The table is built on the first call and kept for the rest of the run, so references into it
// stay valid. The seconds are written out here rather than asked of the manager, so a changed
// duration makes the test fail.
const std::vector<TimedBuff>& timedBuffs() {
    static const std::vector<TimedBuff> table = {
        {"timed shield", [](BuffManager& b) { b.startHudun(); }, [](BuffManager& b, PlayerPlane*) { return b.getIsHudun(); },
         5, 0, BuffManager::ICON_HUDUN, PlayerPlane::kEffectHudun},
        {"magnet", [](BuffManager& b) { b.startMagnetic(); },
         [](BuffManager& b, PlayerPlane*) { return b.getIsMagnetic(); }, 8, 1, BuffManager::ICON_MAGNET,
         PlayerPlane::kEffectMagnet},
        {"double fire", [](BuffManager& b) { b.playerFireX5(); },
         [](BuffManager&, PlayerPlane* p) { return p->getFireType() == PlayerPlane::FIRE_X5; }, 10, 5,
         BuffManager::ICON_FIRE_X5, 0},
        {"maximum fire", [](BuffManager& b) { b.playerFireMax(); },
         [](BuffManager&, PlayerPlane* p) { return p->getFireType() == PlayerPlane::FIRE_MAX; }, 10, 6,
         BuffManager::ICON_FIRE_MAX, 0},
    };
    return table;
}

// Gives the current heroine a passive skill of `type` adding `num`, for the object's lifetime.
class PassiveSkill {
public:
    // Swaps the plane's skill pointer for one to this object's own skill_ and remembers the old
    // one. Without a current plane nothing is changed and ok() returns false, so a test asserts
    // ok() before it relies on the bonus.
    PassiveSkill(int type, int num) {
        plane_ = BaseGameData::getInstance()->getCurPlane();
        if (!plane_) return;
        saved_ = plane_->skill;
        skill_.type = type;
        skill_.num = num;
        plane_->skill = &skill_;
    }
    // Puts the old pointer back before skill_ goes out of scope; otherwise the shared plane data
    // would keep pointing into a dead stack object and reach the next pass of the loop.
    ~PassiveSkill() {
        if (plane_) plane_->skill = saved_;
    }
    bool ok() const { return plane_ != nullptr; }

private:
    PLANE_DATA* plane_ = nullptr;
    plane_SkillData* saved_ = nullptr;
    // The plane points straight at this member while the object lives, so the object must stay
    // where it was built: a copy or a move would leave the plane with the address of the first
    // one.
    plane_SkillData skill_;
};

// One passive skill to try: the skill type and the seconds it adds.
struct Passive {
    int type, num;
};
// No bonus, then a bonus for each buff's own type: each must lengthen only its own buff.
constexpr Passive kPassives[] = {{0, 0}, {1, 3}, {5, 2}, {6, 4}};

// Runs 4 passives times 4 buffs in one battle. Each pass ends with its buff over and its icon
// gone, which is what lets the next pass expect exactly one icon in the row.
TEST_F(ItemTest, TimedBuffsEndOnTimeAndARestartReplacesThePendingEnd) {
    startBattle();
    for (Passive passive : kPassives) {
        for (const TimedBuff& t : timedBuffs()) {
            PassiveSkill skill(passive.type, passive.num);
            ASSERT_TRUE(skill.ok());
            SCOPED_TRACE(std::string(t.name) + ", passive type " + std::to_string(passive.type));
            // The bonus counts only when the types match. The magnet under passive {1, 3} lasts 8
            // + 3 = 11 seconds; under {5, 2} it stays at 8, while the double fire becomes 10 + 2 =
            // 12.
            const float T = t.baseSeconds + (t.bonusType == passive.type ? float(passive.num) : 0.0f);
            t.start(*buffs);
            EXPECT_TRUE(t.on(*buffs, plane));
            seconds(T - 1);
            EXPECT_TRUE(t.on(*buffs, plane));
            ASSERT_NE(buffs->getEffectIcon(t.icon), nullptr);
            // One second before the end the fill is nearly complete: 10 * 100 / 11 = 90.9 percent
            // for an 11-second magnet. The tolerance of 1 leaves room for a few frames, since even
            // for the 5-second shield one frame is only a third of a percent.
            EXPECT_NEAR(buffs->getIconPercent(t.icon), (T - 1) * 100 / T, 1.0);
            // Taken again: the full time from now, the fill from empty.
            t.start(*buffs);
            EXPECT_FLOAT_EQ(buffs->getIconPercent(t.icon), 0.0f);
            // A restart must reuse the icon already in the row, not add a second one.
            EXPECT_EQ(buffs->getIconList()->getItemCount(), 1u);
            // The restart came 1 second before the first end. Running T - 0.5 more passes that
            // first end by far, so a buff that is still on shows that only the new end counts.
            seconds(T - 0.5f);
            EXPECT_TRUE(t.on(*buffs, plane)) << "the first end was cancelled";
            // Goes from half a second before the new end to half a second after it, which keeps
            // both checks clear of frame rounding.
            seconds(1);
            EXPECT_FALSE(t.on(*buffs, plane));
            EXPECT_EQ(buffs->getEffectIcon(t.icon), nullptr);
            if (t.effect) {
                EXPECT_EQ(plane->getPlaneTexture()->getChildByTag(t.effect), nullptr);
            }
        }
    }
}

// Only one fire type holds at a time, but each icon keeps its own clock. The maximum is made
// longer than the double fire so that the two ends fall well apart.
TEST_F(ItemTest, FirePowerTakenDuringTheOtherReplacesItWhileBothIconsRunOut) {
    startBattle();
    PassiveSkill longerMaximum(6, 4);
    ASSERT_TRUE(longerMaximum.ok());
    // These must agree with timedBuffs() and with the passive above: the double fire runs 10
    // seconds, the maximum 14.
    const float x5 = 10, max = 10 + 4;
    buffs->playerFireX5();
    seconds(3);
    buffs->playerFireMax();
    EXPECT_EQ(plane->getFireType(), PlayerPlane::FIRE_MAX);
    // Now 10.2 seconds after the double fire began and 7.2 into the maximum. The first icon has
    // just run out, and its end must not set the fire type back to normal.
    seconds(x5 - 3 + 0.2f);
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_FIRE_X5), nullptr);
    EXPECT_NE(buffs->getEffectIcon(BuffManager::ICON_FIRE_MAX), nullptr);
    EXPECT_EQ(plane->getFireType(), PlayerPlane::FIRE_MAX) << "the double fire's end was cancelled";
    // Adds 14 - 10 + 2.6 = 6.6 seconds, which brings the maximum to 13.8 of its 14.
    seconds(max - x5 + 2.6f);
    EXPECT_EQ(plane->getFireType(), PlayerPlane::FIRE_MAX) << "the maximum runs its full time";
    // At 14.4 seconds the maximum is over, and only now does normal fire return.
    seconds(0.6f);
    EXPECT_EQ(plane->getFireType(), PlayerPlane::FIRE_NORMAL);
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_FIRE_MAX), nullptr);
}

// Frames go on being stepped during the pause, so a timer that ignored it would run on and end the
// shield.
TEST_F(ItemTest, TheBattlesPauseHoldsTheBuffTimers) {
    startBattle();
    buffs->startHudun();
    seconds(1);
    const float filled = buffs->getIconPercent(BuffManager::ICON_HUDUN);
    battle->pauseGame();
    // Longer than the whole 5 seconds of the shield, so a shield that is still on was really held.
    seconds(8);
    EXPECT_TRUE(buffs->getIsHudun());
    EXPECT_FLOAT_EQ(buffs->getIconPercent(BuffManager::ICON_HUDUN), filled);
    battle->resumeGame();
    // 1 second before the pause and 3.8 after it make 4.8 of 5; the next 0.4 takes it to 5.2 and
    // past the end.
    seconds(3.8f);
    EXPECT_TRUE(buffs->getIsHudun());
    seconds(0.4f);
    EXPECT_FALSE(buffs->getIsHudun());
}

TEST_F(ItemTest, HealingGivesAFifthOfTheMaximum) {
    startBattle();
    // A quarter leaves room for the full fifth, so the cap at the maximum cannot hide a wrong
    // amount. The tolerance of 1 allows for rounding of the fifth.
    plane->setHp(plane->getMaxHp() / 4);
    const int before = plane->getHp();
    buffs->addPlayerHp();
    EXPECT_NEAR(plane->getHp(), before + plane->getMaxHp() / 5, 1);
    // One point below the maximum, a fifth would overshoot; the health must stop at the maximum.
    plane->setHp(plane->getMaxHp() - 1);
    buffs->addPlayerHp();
    EXPECT_EQ(plane->getHp(), plane->getMaxHp());
}

// Calls stepSprint by hand with the map speed, because the battle's own loop is off. The sprint
// ends on the first step that takes the distance to its length or beyond.
TEST_F(ItemTest, DistanceSprintsEndAtTheirLength) {
    struct Case {
        int type;
        int lastFrame; // frames at sprint speed 9 that stay below the length
    };
    // Type 1 runs 2000 points: 222 * 9 = 1998 is still below, and step 223 gives 2007. Type 0 runs
    // 5000: 555 * 9 = 4995 is below, and step 556 gives 5004.
    const Case cases[] = {{1, 222}, {0, 555}};
    startBattle();
    PLANE_DATA* data = plane->getData();
    ASSERT_NE(data, nullptr);
    MapLayer* map = battle->getMap_Layer();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprint type " << c.type);
        buffs->startSprint(true, c.type, 0);
        EXPECT_TRUE(buffs->getIsSprint());
        EXPECT_FLOAT_EQ(map->getMapSpeed(), 9.0f);
        EXPECT_FLOAT_EQ(plane->getRealWidth(), 500.0f);
        // A second pickup half-way starts the distance over, with the one icon emptied.
        for (int i = 0; i < 100; ++i) buffs->stepSprint(map->getMapSpeed());
        EXPECT_GT(buffs->getIconPercent(BuffManager::ICON_SPRINT), 0.0f);
        buffs->startSprint(true, c.type, 0);
        EXPECT_FLOAT_EQ(buffs->getSprintDis(), 0.0f);
        EXPECT_FLOAT_EQ(buffs->getIconPercent(BuffManager::ICON_SPRINT), 0.0f);
        EXPECT_EQ(buffs->getIconList()->getItemCount(), 1u);
        // The heroine grows by 150 when the sprint starts. The second start finds her already
        // enlarged and must not make it 300.
        EXPECT_FLOAT_EQ(plane->getRealHeight(), float(data->base.realheight) + 150) << "enlarged once";
        for (int i = 0; i < c.lastFrame; ++i) buffs->stepSprint(map->getMapSpeed());
        EXPECT_TRUE(buffs->getIsSprint());
        // The icon follows the distance, not the time: 1998 of 2000 and 4995 of 5000 both give
        // 99.9 percent.
        EXPECT_NEAR(buffs->getIconPercent(BuffManager::ICON_SPRINT),
                    c.lastFrame * 9.0f * 100 / (c.type == 1 ? 2000 : 5000), 1e-2);
        buffs->stepSprint(map->getMapSpeed());
        EXPECT_FALSE(buffs->getIsSprint());
        EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_SPRINT), nullptr);
        // The end must undo what the start changed: the map goes back to speed 3 and the heroine
        // to the width in her data.
        EXPECT_FLOAT_EQ(map->getMapSpeed(), 3.0f);
        EXPECT_FLOAT_EQ(plane->getRealWidth(), float(data->base.realwidth));
        EXPECT_EQ(buffs->getSprintType(), c.type) << "the type stays until the next start";
    }
    // The revive dash is timed, not counted by distance.
    buffs->startSprint(true, BuffManager::SPRINT_REVIVE, 0);
    // 1000 steps of 9 would be 9000 points, more than either distance sprint is long, yet the dash
    // neither ends nor counts any of it.
    for (int i = 0; i < 1000; ++i) buffs->stepSprint(9);
    EXPECT_TRUE(buffs->getIsSprint());
    EXPECT_FLOAT_EQ(buffs->getSprintDis(), 0.0f);
}

TEST_F(ItemTest, TheTransferFlightOnlyChangesTheMapSpeed) {
    startBattle();
    // With false as the first argument the map runs at 19.5, faster than the 9 of a real sprint,
    // but no sprint state is set and no icon appears.
    buffs->startSprint(false, 0, 0);
    EXPECT_FLOAT_EQ(battle->getMap_Layer()->getMapSpeed(), 19.5f);
    EXPECT_FALSE(buffs->getIsSprint());
    // The row may not exist yet when no icon was ever shown; that counts as empty.
    EXPECT_EQ(buffs->getIconList() ? buffs->getIconList()->getItemCount() : 0u, 0u);
}

TEST_F(ItemTest, TheReviveDashRunsOutAndTheHeroineDies) {
    struct Case {
        float given;     // seconds passed to startSprint
        float lasts;     // seconds it runs
        float firstFill; // percent of the icon at the start
    };
    // The icon is filled against the full 24 seconds, however many are given. With 10 left it
    // starts at 14 * 100 / 24 = 58.3 percent; a given 0 means the whole 24 seconds, starting from
    // empty.
    const Case cases[] = {{10, 10, (24 - 10) * 100.0f / 24}, {0, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "given " << c.given);
        // Each case needs a new battle, because the end of the dash leaves the heroine dead.
        startBattle();
        buffs->startSprint(true, BuffManager::SPRINT_REVIVE, c.given);
        EXPECT_NEAR(buffs->getIconPercent(BuffManager::ICON_REVIVE_DASH), c.firstFill, 1e-3);
        EXPECT_FLOAT_EQ(battle->getMap_Layer()->getMapSpeed(), 9.0f);
        // Stops 0.3 seconds before the end; the half second further down goes 0.2 past it.
        seconds(c.lasts - 0.3f);
        EXPECT_TRUE(buffs->getIsSprint());
        EXPECT_FALSE(plane->getIsDead());
        seconds(0.5f);
        EXPECT_FALSE(buffs->getIsSprint());
        EXPECT_TRUE(plane->getIsDead()) << "no enemy touched her, yet the dash is over";
        EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_REVIVE_DASH), nullptr);
        buffs = nullptr;
    }
}

TEST_F(ItemTest, TheReviveDashEndsOnTimeEvenWithoutItsIcon) {
    startBattle();
    // Has to come after startBattle(), which loads the icon sheet and checks that this very frame
    // is there. With the frame gone the dash gets no icon, so its end cannot depend on one.
    eng::SpriteFrameCache::getInstance()->removeSpriteFrameByName("zt_chongci2.png");
    buffs->startSprint(true, BuffManager::SPRINT_REVIVE, 3);
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_REVIVE_DASH), nullptr);
    seconds(2.8f);
    EXPECT_FALSE(plane->getIsDead());
    seconds(0.4f);
    EXPECT_TRUE(plane->getIsDead());
}

TEST_F(ItemTest, AHeldReviveDashGoesOnAndResumesWithTheTimeLeft) {
    startBattle();
    buffs->startSprint(true, BuffManager::SPRINT_REVIVE, 5);
    seconds(1);
    // Holding takes away the icon and the pending end, while the sprint itself goes on.
    buffs->holdReviveDash();
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_REVIVE_DASH), nullptr);
    // 7 seconds since the start, beyond the 5 given: without the hold she would be dead by now.
    seconds(6);
    EXPECT_TRUE(buffs->getIsSprint());
    EXPECT_FALSE(plane->getIsDead());
    // The new start gives the 2 seconds that count from here. Its icon begins at 22 * 100 / 24 =
    // 91.7 percent, as if the rest of the 24 had been used up.
    buffs->startSprint(true, BuffManager::SPRINT_REVIVE, 2);
    EXPECT_NEAR(buffs->getIconPercent(BuffManager::ICON_REVIVE_DASH), 22 * 100.0f / 24, 1e-3);
    seconds(2.3f);
    EXPECT_TRUE(plane->getIsDead());
}

// Follows one row through adding, restarting, running out and removal. The clock matters: the
// laser restarts at 3 seconds and so ends at 8, the frozen icon ends at 6, the bat icon at 20, and
// the one-hit shield's icon has no end of its own.
TEST_F(ItemTest, TheIconRowAddsRestartsAndRemovesIcons) {
    startBattle();
    buffs->showLaserIcon(5);
    buffs->showBatIcon(20);
    buffs->showFrozenIcon(6);
    buffs->startOnceHudun();
    eng::ui::ListView* row = buffs->getIconList();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->getItemCount(), 4u);
    const int order[] = {BuffManager::ICON_LASER, BuffManager::ICON_BAT, BuffManager::ICON_FROZEN,
                         BuffManager::ICON_ONCE_HUDUN};
    // Icons stand in the order in which they were shown, each tagged with its kind.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(row->getItem(long(i))->getTag(), order[i]);
    EXPECT_FLOAT_EQ(row->getItemsMargin(), 5.0f);
    EXPECT_TRUE(plane->getIsShieldOnce());

    // An icon: as large as its picture, the overlay a bar from the bottom, tag 1000.
    eng::Node* laser = buffs->getEffectIcon(BuffManager::ICON_LASER);
    auto* overlay = dynamic_cast<eng::ProgressTimer*>(laser->getChildByTag(BuffManager::kOverlayTag));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getType(), eng::ProgressTimer::Type::BAR);
    // Only the height changes with the percentage; the width stays full.
    EXPECT_EQ(overlay->getBarChangeRate(), eng::Vec2(0, 1));
    EXPECT_EQ(overlay->getAnchorPoint(), eng::Vec2::ZERO);
    EXPECT_EQ(laser->getContentSize(),
              eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("zt_miao.png")->getOriginalSize());

    seconds(3);
    buffs->showLaserIcon(5); // restarted: its 5 s begin again
    EXPECT_FLOAT_EQ(buffs->getIconPercent(BuffManager::ICON_LASER), 0.0f);
    EXPECT_EQ(row->getItemCount(), 4u);
    buffs->showEffectIcon("zt_no_such_picture.png", 5, 12345);
    EXPECT_EQ(row->getItemCount(), 4u) << "a missing picture shows nothing";
    eng::RefPtr<eng::Node> stranger(eng::Node::create());
    // A node that is not an icon in the row must be ignored and must not take another icon with
    // it.
    buffs->removeEffectIcon(stranger.get());
    EXPECT_EQ(row->getItemCount(), 4u);

    // The clock stands at 6.2 seconds here, and at 8.2 after the next wait.
    seconds(3.2f); // frozen (6 s) is over, the restarted laser is not
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_FROZEN), nullptr);
    EXPECT_NE(buffs->getEffectIcon(BuffManager::ICON_LASER), nullptr);
    seconds(2);
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_LASER), nullptr);
    // Takes the clock to 38.2 seconds, far past the bat icon's 20, so the shield's icon is alone
    // in the row when stopOnceHudun() empties it.
    seconds(30);
    EXPECT_NE(buffs->getEffectIcon(BuffManager::ICON_ONCE_HUDUN), nullptr) << "until the hit";
    EXPECT_EQ(buffs->getEffectIcon(BuffManager::ICON_BAT), nullptr);
    buffs->stopOnceHudun();
    EXPECT_EQ(row->getItemCount(), 0u);

    // The row is the HUD's "ListView_1", inside the HUD layout on the UI layer.
    EXPECT_EQ(row->getName(), "ListView_1");
    eng::Node* hud = battle->getUILayer()->getChildByTag(GameLayer::kHudTag);
    ASSERT_NE(hud, nullptr);
    bool inHud = false;
    // Climbs from the row to the top of the tree and remembers whether the HUD was met on the way,
    // so the row may sit at any depth inside it.
    for (eng::Node* n = row->getParent(); n; n = n->getParent()) inHud = inHud || n == hud;
    EXPECT_TRUE(inHud);
    // A row handed over later takes the new icons; the old one keeps none.
    buffs->startMagnetic();
    eng::RefPtr<eng::ui::ListView> other(eng::ui::ListView::create());
    battle->getUILayer()->addChild(other.get());
    buffs->setIconList(other.get());
    EXPECT_EQ(row->getItemCount(), 0u);
    buffs->startMagnetic();
    EXPECT_EQ(other->getItemCount(), 1u);
    EXPECT_EQ(buffs->getIconList(), other.get());
}

// Finds the button of the pre-run offer through its menu on the UI layer. Null means that no offer
// is on screen: there is no menu, it is empty, or its first child is not a menu item.
eng::MenuItem* offerButton(GameLayer* battle) {
    eng::Node* menu = battle->getUILayer()->getChildByTag(BuffManager::kOfferMenuTag);
    if (!menu || menu->getChildren().empty()) return nullptr;
    return dynamic_cast<eng::MenuItem*>(menu->getChildren().front());
}

TEST_F(ItemTest, ThePreRunOfferLastsFiveSecondsAndIsShownOnce) {
    // The prop has to be owned before startStageSprint() is called, since without one no offer is
    // made.
    BaseGameData::getInstance()->settujinNum(1);
    startBattle();
    buffs->startStageSprint();
    ASSERT_NE(offerButton(battle), nullptr);
    EXPECT_EQ(offerButton(battle)->getPosition(), eng::Vec2(320, 700));
    EXPECT_FALSE(battle->getIsPause()) << "no bomb tutorial to show, so no pause";
    // 4.8 seconds is still within the five; 0.4 more makes 5.2 and the button is gone.
    seconds(4.8f);
    EXPECT_NE(offerButton(battle), nullptr);
    seconds(0.4f);
    EXPECT_EQ(offerButton(battle), nullptr);
    EXPECT_TRUE(buffs->getSprintOfferShown());
    buffs->startStageSprint();
    EXPECT_EQ(offerButton(battle), nullptr) << "once per battle";
    EXPECT_FALSE(buffs->getIsSprint());
    // An offer that lapses costs nothing; the prop is taken only when the button is pressed.
    EXPECT_EQ(BaseGameData::getInstance()->gettujinNum(), 1);
}

TEST_F(ItemTest, PressingTheOfferSprintsAndTakesTheProp) {
    BaseGameData::getInstance()->settujinNum(2);
    startBattle();
    buffs->startStageSprint();
    eng::MenuItem* button = offerButton(battle);
    ASSERT_NE(button, nullptr);
    // Runs the button's callback directly, without a touch.
    button->activate();
    EXPECT_TRUE(buffs->getIsSprint());
    EXPECT_EQ(buffs->getSprintType(), BuffManager::SPRINT_LONG);
    // One of the two props is used up, and the menu goes at once rather than after its five
    // seconds.
    EXPECT_EQ(BaseGameData::getInstance()->gettujinNum(), 1);
    EXPECT_EQ(offerButton(battle), nullptr);
}

TEST_F(ItemTest, NoOfferInAStageMissionOrWithoutTheProp) {
    BaseGameData::getInstance()->settujinNum(0);
    startBattle(GameLayer::ENDLESS);
    buffs->startStageSprint();
    EXPECT_EQ(offerButton(battle), nullptr);
    buffs = nullptr;
    // Three props are in hand now, so only the stage mission can be what keeps the offer away.
    BaseGameData::getInstance()->settujinNum(3);
    startBattle(GameLayer::STAGE);
    buffs->startStageSprint();
    EXPECT_EQ(offerButton(battle), nullptr);
}

} // namespace
} // namespace itemtest
