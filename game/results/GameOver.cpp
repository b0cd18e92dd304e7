/*
 * Fills the revive panel and starts a repeating timer; after that either countDown runs out or
 * continueCallBack is pressed, and whichever comes first settles the run. The two share done_,
 * which turns away a press that arrives once the offer has lapsed. Restocking bombs touches
 * neither done_ nor the timer, so the count goes on meanwhile.
 */
#include "results/GameOver.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "results/ResultCommon.h"

using namespace eng;

namespace {
constexpr const char* kLayout = "UI/fuhuo.csb";
constexpr const char* kTimer = "countdown";
constexpr float kFreeFontSize = 20;
} // namespace

GameOver* GameOver::create() { return createAndInit<GameOver>(); }

bool GameOver::init() {
    if (!BaseUI::init()) return false;
    setName(kName);
    countdown_ = 3;
    if (!createUI(kLayout, false)) return false;
    results::coverScreen(getUIbyName("pnl_anban"));
    BaseGameData* profile = BaseGameData::getInstance();
    // Read once for the labels: while the free revive is unused the button shows its own text and
    // Text_2 is hidden, otherwise the reverse. continueCallBack reads the flag again when pressed.
    const bool free = profile->getFreeRelife();
    if (auto* go = getUIbyName2<ui::Button>("img_anniu1", "btn_anniu1")) {
        go->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { continueCallBack(s, t); });
        if (auto* price = dynamic_cast<ui::Text*>(go->getChildByName("tab_shuliang"))) {
            price->setVisible(free);
            if (free) {
                price->setString("免费");
                price->setFontSize(kFreeFontSize);
            }
        }
    }
    if (Node* paid = getUIbyName("Text_2")) paid->setVisible(!free);
    if (auto* restock = getUIbyName2<ui::Button>("img_daoju", "btn_buji"))
        restock->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { restockCallBack(s, t); });
    if (auto* digits = getUIbyName<ui::TextAtlas>("atl_daojishi")) digits->setString(std::to_string(countdown_));
    GameLayer* battle = GameLayer::getInstance();
    // With a maximum of 5 and 2 revives used the text says 3; with no battle it says 0.
    const int left = battle ? battle->getMaxRelifeTime() - battle->getRelifeTime() : 0;
    if (auto* text = getUIbyName<ui::Text>("tab_fuhuowenzi")) text->setString("还可复活 " + std::to_string(left) + "次");
    SoundManager::getInstance()->playEffect(sfx::kCountdown, false);
    // The 3 and its sound are already out, so the ticks show 2, 1 and 0 and the fourth one ends
    // the offer, after 4 x 0.85 = 3.4 s.
    schedule([this](float) { countDown(); }, kTick, kTimer);
    return true;
}

void GameOver::countDown() {
    --countdown_;
    // Zero still counts as time left and stays up for a whole tick; only -1 falls through to the
    // end.
    if (countdown_ >= 0) {
        if (auto* digits = getUIbyName<ui::TextAtlas>("atl_daojishi")) {
            digits->setString(std::to_string(countdown_));
            results::pulse(digits);
        }
        SoundManager::getInstance()->playEffect(sfx::kCountdown, false);
        return;
    }
    done_ = true;
    SoundManager::getInstance()->playEffect(sfx::kGameOver, false);
    unschedule(kTimer);
    // Leaving the parent may drop the last reference to this panel, so keep holds it until the
    // method returns.
    RefPtr<GameOver> keep(this);
    // The battle removes every child, this panel with them, and shows the end of the run.
    if (GameLayer* battle = GameLayer::getInstance()) battle->showFinalResult();
    else removeFromParent();
}

void GameOver::continueCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this) || done_) return;
    // Set before anything is charged, so a second release cannot use up another revive.
    done_ = true;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseGameData* profile = BaseGameData::getInstance();
    GameLayer* battle = GameLayer::getInstance();
    if (profile->getFreeRelife()) {
        // The one free revive of a profile does not count against the battle's five.
        profile->setFreeRelife(false);
        profile->SaveData();
    } else if (battle) {
        battle->setRelifeTime(battle->getRelifeTime() + 1);
    }
    unschedule(kTimer);
    RefPtr<GameOver> keep(this);
    removeFromParent();
    if (battle) battle->ContinueGame();
}

void GameOver::restockCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this)) return;
    results::restockBombs();
}
