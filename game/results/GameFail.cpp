/*
 * Builds the panel shown after a lost stage, with four buttons that each lead to another screen.
 * init reports the loss, loads the layout, wires the buttons from the kWays table, hides some
 * nodes of the layout and may put a tutorial on top. Every button ends in leaveTo, which removes
 * the panel and starts the load of the chosen page. Unlike the endless tally it pays no gold and
 * stores no bests.
 */
#include "results/GameFail.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/ui/Button.h"
#include "platform/Analytics.h"
#include "results/ResultCommon.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {
constexpr const char* kLayout = "UI/chuangguanshibai.csb";
constexpr int kGuideZ = 1000;
constexpr int kGuideDefeat = 2; // the upgrade tutorial's kind for this panel

// One button: the node that holds it, its own name, and the screen it opens. Another way out needs
// only a new row in kWays.
struct Way {
    const char* holder;
    const char* button;
    int page;
};
const Way kWays[] = {
    {"img_anniu2", "btn_fenxiang_2", screen::kBuyProps},
    {"img_anniu1", "btn_fanhui", screen::kMain},
    {"img_anniu3", "btn_qianghuajiaose", screen::kCharacter},
    {"img_anniu4", "btn_qianghuahuoban", screen::kPartnerChoose},
};
} // namespace

GameFail* GameFail::create() { return createAndInit<GameFail>(); }

bool GameFail::init() {
    if (!BaseUI::init()) return false;
    GameLayer* battle = GameLayer::getInstance();
    platform::analytics().levelFailed(battle ? battle->levelName() : std::string(), "闯关失败");
    if (!createUI(kLayout, false)) return false;
    results::stretchToScreen(getUIbyName("Image_1"));
    for (const Way& w : kWays)
        if (auto* b = getUIbyName2<ui::Button>(w.holder, w.button)) {
            // The listener runs long after the loop, so it captures its own copy of the screen id.
            const int page = w.page;
            b->addTouchEventListener([this, page](Ref*, ui::TouchEventType t) {
                if (results::released(int(t), this)) leaveTo(page);
            });
        }
    for (auto [holder, name] : {std::pair{"img_renwu", "tab_qian1"}, std::pair{"img_renwu", "btn_goumai1_2"},
                                std::pair{"img_huoban", "tab_qian2"}, std::pair{"img_huoban", "btn_goumai2_4"}})
        if (Node* n = getUIbyName2(holder, name)) n->setVisible(false);
    // The tutorial appears only while the profile asks for it, and createGuide may return null,
    // which leaves the panel without one.
    if (BaseGameData::getInstance()->getGuideStrong())
        if (Node* guide = GameLayer::panels().createGuide("GuideStrong", kGuideDefeat)) addChild(guide, kGuideZ);
    return true;
}

void GameFail::leaveTo(int page) {
    // The first accepted press wins; later ones are ignored.
    if (leaving_) return;
    leaving_ = true;
    // Holds the panel until the method returns, as removeFromParent may release the last other
    // reference.
    RefPtr<GameFail> keep(this);
    GameLayer* battle = GameLayer::getInstance();
    removeFromParent();
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    LoadingLayer::ChangeLayerWithLoading(battle, LoadingLayer::MENUS, page, false);
}
