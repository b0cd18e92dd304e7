/*
 * Drives the pause panel. Continue hides the buttons and starts a countdown whose last tick
 * removes the panel and resumes the battle; back leaves for the main menu at once. Restock and
 * refill act on the profile and the battle while the panel stays open. The flag counting_ marks
 * the point of no return: once it is set, neither continue nor back is accepted.
 */
#include "results/GamePause.h"

#include "actors/PlayerPlane.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "results/ResultCommon.h"
#include "ui/Util.h"

using namespace eng;

namespace {
constexpr const char* kLayout = "UI/zanting.csb";
constexpr const char* kTimer = "countdown";
constexpr int kSparkOnPlane = 1;
const Vec2 kOnThePlane(-100, -100);
} // namespace

GamePause* GamePause::create() { return createAndInit<GamePause>(); }

bool GamePause::init() {
    if (!BaseUI::init()) return false;
    countdown_ = 3;
    if (!createUI(kLayout, false)) return false;
    results::coverScreen(getUIbyName("pnl_anban"));
    // Ties a button, looked up by its holder and its own name, to a member function; a button the
    // layout lacks is skipped.
    auto bind = [this](const char* holder, const char* name, void (GamePause::*fn)(Ref*, TouchEventType)) {
        if (auto* b = getUIbyName2<ui::Button>(holder, name))
            b->addTouchEventListener([this, fn](Ref* s, ui::TouchEventType t) { (this->*fn)(s, t); });
    };
    bind("img_anniu1", "btn_jixu", &GamePause::continueCallBack);
    bind("img_anniu2", "btn_fanhui", &GamePause::backCallBack);
    bind("img_daoju", "btn_buji1", &GamePause::restockCallBack);
    bind("img_daoju_0", "btn_buji2", &GamePause::refillCallBack);
    if (auto* digits = getUIbyName<ui::TextAtlas>("atl_daojishi")) {
        digits->setString("3");
        digits->setVisible(false);
    }
    if (Node* price = getUIbyName2("img_daoju", "img_bujizuan1")) price->setVisible(false);
    return true;
}

void GamePause::continueCallBack(Ref*, TouchEventType type) {
    // Without the counting_ test a second press would restart the timer and the pulse in the
    // middle of the count.
    if (!results::released(int(type), this) || counting_) return;
    counting_ = true;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    for (const char* holder : {"img_anniu1", "img_anniu2", "img_daoju", "img_daoju_0"})
        if (Node* n = getUIbyName(holder)) n->setVisible(false);
    if (Node* digits = getUIbyName("atl_daojishi")) {
        digits->setVisible(true);
        results::pulse(digits);
    }
    SoundManager::getInstance()->playEffect(sfx::kCountdown, false);
    // The 3 is on screen already, so the ticks bring 2, 1 and 0 and the battle resumes after 3 x
    // 0.7 = 2.1 s.
    schedule([this](float) { countDown(); }, kTick, kTimer);
}

void GamePause::countDown() {
    --countdown_;
    if (auto* digits = getUIbyName<ui::TextAtlas>("atl_daojishi")) {
        digits->setString(std::to_string(countdown_));
        digits->setVisible(true);
        results::pulse(digits);
    }
    // Unlike the revive offers, zero ends the count here: the tick that reaches 0 also closes the
    // panel.
    if (countdown_ > 0) {
        SoundManager::getInstance()->playEffect(sfx::kCountdown, false);
        return;
    }
    unschedule(kTimer);
    // Keeps the panel alive past removeFromParent until this method has returned.
    RefPtr<GamePause> keep(this);
    removeFromParent();
    if (GameLayer* battle = GameLayer::getInstance()) battle->resumeGame();
}

void GamePause::backCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this) || counting_) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    if (GameLayer* battle = GameLayer::getInstance()) battle->backToMain();
}

void GamePause::restockCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this)) return;
    results::restockBombs();
}

void GamePause::refillCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this)) return;
    PlayerPlane* plane = PlayerPlane::peekInstance();
    // Tested before the diamonds are taken, so nobody pays for a heal when there is no plane or it
    // is already dead.
    if (!plane || plane->getIsDeadState()) return;
    SoundManager::getInstance()->playEffect(sfx::kHeal, false);
    // The payment decides: when it returns false the player gets a prompt and nothing is healed.
    if (!BaseGameData::getInstance()->removeDiamond(results::kRefillDiamonds)) {
        Util::showPrompt("没钱了，去充点儿吧！");
        return;
    }
    plane->ShowKickEffect(kSparkOnPlane, kOnThePlane);
    // A heal, not a hit: shields, sprints and invincibility must not swallow what was paid for.
    plane->addPlayerHP(float(results::kRefillHp));
    plane->showEffectText(results::kRefillEffectText);
    // Passes a fixed 100, not a figure worked out from the plane's hit points.
    if (GameLayer* battle = GameLayer::getInstance()) battle->changeHpPercnet(100, true);
    Util::showPrompt("亲，血已回满，继续游戏后生效。");
}
