/*
 * Shows the two balances and grants the top-ups. A plus button leads to buyGold or buyDiamond,
 * which put up a board; its confirm handler closes the board, changes the profile in BaseGameData,
 * refreshes a bar and saves. The labels hold copies of the balances, so changeGoldNum or
 * changeDianmondNum has to be called after a change made elsewhere. ofPage finds the bar to
 * refresh, since the one that opened the board need not be the owner page's.
 */
#include "screens/UICurrencyLayer.h"

#include <string>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

// Returns an autoreleased bar, or null after deleting it when init fails; the caller has to add or
// retain it.
UICurrencyLayer* UICurrencyLayer::creat(int ownerTag) {
    auto* bar = new UICurrencyLayer();
    bar->ownerTag_ = ownerTag;
    if (bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

bool UICurrencyLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kCurrency);
    if (!createUI("UI/biaoti.csb", false)) return false;
    gold_ = getUIbyName2<ui::Text>("img_jinbiban", "lab_jinbi");
    diamond_ = getUIbyName2<ui::Text>("img_zuanshiban", "lab_zuanshi");
    goldIcon_ = getUIbyName2("img_jinbiban", "img_jinbi");
    diamondIcon_ = getUIbyName2("img_zuanshiban", "img_zuan");
    BaseGameData* data = BaseGameData::getInstance();
    if (gold_) gold_->setString(std::to_string(data->getGoldNum()));
    if (diamond_) diamond_->setString(std::to_string(data->getDiamondNum()));
    // The plus buttons check canClick and the tap in buyGold / buyDiamond themselves.
    if (auto* plus = getUIbyName2<ui::Widget>("img_jinbiban", "btn_jia1"))
        plus->addTouchEventListener([this](Ref* s, TouchEventType t) { buyGold(s, t); });
    if (auto* plus = getUIbyName2<ui::Widget>("img_zuanshiban", "btn_jia2"))
        plus->addTouchEventListener([this](Ref* s, TouchEventType t) { buyDiamond(s, t); });
    return true;
}

// Stops a pop still running and resets the scale, so quick changes in a row do not start from a
// half-grown icon. A null icon (missing in the layout) is skipped.
void UICurrencyLayer::pop(Node* icon) {
    if (!icon) return;
    icon->stopAllActions();
    icon->setScale(1.0f);
    icon->runAction(EaseBounceOut::create(Sequence::create(ScaleTo::create(0.2f, 1.5f), ScaleTo::create(0.5f, 1.0f))));
}

void UICurrencyLayer::changeGoldNum() {
    if (gold_) gold_->setString(std::to_string(BaseGameData::getInstance()->getGoldNum()));
    pop(goldIcon_);
}

void UICurrencyLayer::changeDianmondNum() {
    if (diamond_) diamond_->setString(std::to_string(BaseGameData::getInstance()->getDiamondNum()));
    pop(diamondIcon_);
}

void UICurrencyLayer::buyGold(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UICurrencyLayer::confirmGold), nullptr, 0, 0,
                    "是否领取" + std::to_string(kGoldOffer) + "金币？");
}

void UICurrencyLayer::buyDiamond(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UICurrencyLayer::confirmDiamond), nullptr, 0, 0,
                    "是否领取" + std::to_string(kDiamondOffer) + "钻石？");
}

namespace {

// The board hangs on the running scene, not on the bar, so it is removed there by tag.
void closeBoard() {
    if (Scene* s = Director::getInstance()->getRunningScene()) s->removeChildByTag(Util::kBoardTag, true);
}

} // namespace

void UICurrencyLayer::confirmGold(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    // Keeps the bar alive to the end of the handler, even if closing the board drops the last
    // other reference.
    RefPtr<UICurrencyLayer> keep(this);
    closeBoard();
    BaseGameData::getInstance()->addGold(kGoldOffer);
    // The owner page's bar is refreshed if there is one; otherwise this bar shows the new sum.
    // With 500 gold the label goes to 20500.
    if (UICurrencyLayer* bar = ofPage(ownerTag_)) bar->changeGoldNum();
    else changeGoldNum();
    BaseGameData::getInstance()->SaveData();
}

void UICurrencyLayer::confirmDiamond(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    // Same hold as in confirmGold: ownerTag_ is still read after the board is gone.
    RefPtr<UICurrencyLayer> keep(this);
    closeBoard();
    BaseGameData::getInstance()->addDiamond(kDiamondOffer);
    if (UICurrencyLayer* bar = ofPage(ownerTag_)) bar->changeDianmondNum();
    else changeDianmondNum();
    BaseGameData::getInstance()->SaveData();
}

UICurrencyLayer* UICurrencyLayer::ofPage(int ownerTag) {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    Node* page = root ? root->getChildByTag(ownerTag) : nullptr;
    return page ? dynamic_cast<UICurrencyLayer*>(page->getChildByTag(screen::kCurrency)) : nullptr;
}
