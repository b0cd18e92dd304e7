/*
 * Holds the sums and small screen helpers the result panels share. The reward functions are pure
 * arithmetic on numbers the caller supplies, while restockBombs changes the profile and the battle
 * itself. The node helpers accept null, so panels can pass a layout lookup straight in.
 */
#include "results/ResultCommon.h"

#include <cstdio>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "ui/BaseUI.h"
#include "ui/Util.h"

using namespace eng;

namespace results {

namespace {
constexpr float kRowWidth = 420, kRowHeight = 50;
constexpr const char* kRowFont = "fonts/YAFont.ttf";
constexpr float kRowFontSize = 20;
// Navy on the cream result board.
const Color4B kRowColour(2, 45, 103, 255);
} // namespace

// The two bonuses differ: goldBonus is the whole percentage, so 100 changes nothing, while
// skillGoldBonus is added to 100, so 0 changes nothing. For 50 pickups, 100 and 10: 7.5, then
// 8.25, paid as 8.
int rewardGold(int stars, int goldBonus, int skillGoldBonus) {
    const float base = float(double(stars) * 0.15 * double(goldBonus) / 100.0);
    const float gold = base * float(100 + skillGoldBonus) / 100.0f;
    return int(gold);
}

// Multiplies before dividing, so only the final result is cut: 7 stars with a bonus of 10 give 110
// x 14 = 1540, so 15.
int starScore(int stars, int skillStarBonus) { return ((100 + skillStarBonus) * (stars * 2)) / 100; }

int distanceScore(float distance, int skillDistanceBonus) {
    // A distance of 1000 with a bonus of 20 gives 300, then 360.
    return int(distance * 0.3f * float(100 + skillDistanceBonus) / 100.0f);
}

std::string distanceLabel(float distance) {
    char km[32];
    std::snprintf(km, sizeof km, "%0.2f", double(distance / 1000.0f));
    return std::string("飞行距离(") + km + "km)";
}

Node* createDetailRow(const std::string& left, const std::string& right) {
    ui::Layout* row = ui::Layout::create();
    row->setContentSize(Size(kRowWidth, kRowHeight));
    if (ui::Text* l = ui::Text::create(left, kRowFont, kRowFontSize)) {
        l->setAnchorPoint(Vec2(0, 0));
        l->setPosition(0, 10);
        l->setTextColor(kRowColour);
        row->addChild(l);
    }
    if (ui::Text* r = ui::Text::create("10000", kRowFont, kRowFontSize)) {
        // Anchored at its right edge, so numbers of any length end flush with the row.
        r->setAnchorPoint(Vec2(1, 0));
        r->setPosition(kRowWidth, 10);
        r->setTextColor(kRowColour);
        r->setString(right);
        row->addChild(r);
    }
    if (Sprite* line = Sprite::createWithSpriteFrameName("jm_ban4.png")) {
        Size s = line->getContentSize();
        // Stretches the picture to 420 wide and 3 high; the test avoids dividing by an empty size.
        if (s.width > 0 && s.height > 0) line->setScale(kRowWidth / s.width, 3 / s.height);
        line->setAnchorPoint(Vec2(0.5f, 0));
        line->setPosition(kRowWidth / 2, 0);
        row->addChild(line);
    }
    return row;
}

void stretchToScreen(Node* node) {
    if (!node) return;
    Size vs = Director::getInstance()->getVisibleSize();
    Size s = node->getContentSize();
    // Width and height scale separately, so proportions may change. The content size ignores the
    // scale, so a repeated call gives the same result.
    if (s.width > 0 && s.height > 0) node->setScale(vs.width / s.width, vs.height / s.height);
}

void coverScreen(Node* backing) {
    if (!backing) return;
    stretchToScreen(backing);
    backing->setPosition(backing->getPosition() - Util::getOffset());
}

void pulse(Node* node) {
    if (!node) return;
    node->runAction(Sequence::create(ScaleTo::create(0.1f, 1.2f), ScaleTo::create(0.1f, 1.0f)));
}

bool released(int touchType, const BaseUI* page) {
    // The null test comes before getCanClick, so a missing page simply counts as no tap.
    return touchType == int(ui::TouchEventType::ENDED) && page && page->getCanClick();
}

void restockBombs() {
    SoundManager::getInstance()->playEffect(sfx::kBuy, false);
    GameLayer* battle = GameLayer::getInstance();
    if (!battle) {
        Util::showPrompt("游戏已经结束了！");
        return;
    }
    BaseGameData* profile = BaseGameData::getInstance();
    // Both counts go up together, and the save comes last so that it includes the new bombs.
    profile->changePropsNum(prop::kBomb, kRestockBombs);
    battle->addBombNum(kRestockBombs);
    profile->SaveData();
}

} // namespace results
