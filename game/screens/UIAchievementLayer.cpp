/*
 * Builds the achievement list from the goal records and the profile, and pays out a goal when its
 * item is tapped. shownGoals picks and orders the goals, createItem makes a card for each, and the
 * card's touch listener passes the tap to claim. A claim records the goal's id in the profile and
 * then rebuilds the whole list, so a card is never updated in place: what it shows is settled when
 * it is built.
 */
#include "screens/UIAchievementLayer.h"

#include <cmath>
#include <memory>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "data/PropsData.h"
#include "engine/base/Log.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/Achievements.h"
#include "screens/PageButtons.h"
#include "screens/UICurrencyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

// These numbers are compared with rewardType1 of the goal records, so they must stay in step with
// that data.
enum RewardType { kGold = 1, kDiamond = 2, kProp = 3 };

constexpr float kItemMargin = 5;
constexpr float kRewardIconSide = 46;
const Color3B kInProgressTint(190, 190, 190);

void setText(Node* n, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
    else if (auto* a = dynamic_cast<ui::TextAtlas*>(n)) a->setString(s);
}

void show(Node* n, bool v) {
    if (n) n->setVisible(v);
}

// Gold and diamonds have fixed pictures; any other type is looked up as a prop by rewardId1. The
// result is an empty string when the props table or the prop is not found.
std::string rewardPicture(const achievement_Data& goal) {
    if (goal.rewardType1 == kGold) return "mr_jibi.png";
    if (goal.rewardType1 == kDiamond) return "mr_zuanshi.png";
    auto* props = GameDataManger::getInstance()->getData<PropsData>("PropsData");
    props_Data* p = props ? props->getDataById(goal.rewardId1) : nullptr;
    return p ? p->image : std::string();
}

} // namespace

UIAchievementLayer* UIAchievementLayer::create() { return createAndInit<UIAchievementLayer>(); }

bool UIAchievementLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/chengjiu.csb", true)) return false;
    if (UICurrencyLayer* bar = UICurrencyLayer::creat(screen::kAchievement)) addChild(bar, 10);
    pagebutton::bind(this, getUIbyName2("img_anniu", "btn_close"), sfx::kButton,
                     [] { BaseUIFactory::ChangeLayer(screen::kAchievement, screen::kMain); }, "btn_close");
    list_ = dynamic_cast<ui::ListView*>(getUIbyName2("img_listBg", "lst_cengrong"));
    // Without the list the page still opens with its close button, and refreshList returns at once
    // because list_ is null.
    if (!list_) {
        log("UIAchievementLayer: the layout has no goal list");
        return true;
    }
    list_->setDirection(ui::ScrollView::Direction::VERTICAL);
    list_->setItemsMargin(kItemMargin);
    list_->setBounceEnabled(false);
    refreshList();
    return true;
}

// Goals of one trigger type must be neighbours in the table, as a change of triggerType is what
// starts a new chain. Example: rows 1, 2, 3 share a type and 4 has another; 1 is claimed, 2 is in
// progress, 4 is reached. Row 1 is dropped as claimed, 2 is appended, 3 is dropped because 2 is
// unclaimed, and 4 goes to the front, giving 4, 2.
std::vector<achievement_Data*> UIAchievementLayer::shownGoals() {
    std::vector<achievement_Data*> shown;
    const achievement_Data* previous = nullptr;
    for (achievement_Data* goal : achievements::all()) {
        // A chain shows its next goal only once the one before it is claimed.
        const bool next = !previous || previous->triggerType != goal->triggerType || achievements::claimed(previous->id);
        // Moves on before the skip below, so a claimed or hidden row still counts as the one
        // before its successor.
        previous = goal;
        if (!next || achievements::claimed(goal->id)) continue;
        if (achievements::reached(*goal)) shown.insert(shown.begin(), goal);
        else shown.push_back(goal);
    }
    return shown;
}

void UIAchievementLayer::refreshList() {
    if (!list_) return;
    list_->removeAllItems();
    goals_ = shownGoals();
    for (achievement_Data* goal : goals_)
        if (Node* item = createItem(goal)) list_->pushBackCustomItem(item);
    list_->refreshView();
    list_->jumpToTop();
}

Node* UIAchievementLayer::createItem(achievement_Data* goal) {
    Node* item = CSLoader::createNode("UI/chengjiusimple.csb");
    auto* area = item ? dynamic_cast<ui::Widget*>(item->getChildByName("btn_ban")) : nullptr;
    if (!area) return item;
    item->setTag(goal->id);
    fillItem(area, goal);
    // The list scrolls under a drag that starts on an item.
    area->setPropagateTouchEvents(true);
    // Touch-down and release arrive as separate calls of the listener, so the start height lives
    // on the heap, shared between them and freed with the listener.
    auto downY = std::make_shared<float>(0.0f);
    area->addTouchEventListener([this, goal, item, downY](Ref*, TouchEventType type) {
        // The height is the item's own, not the finger's: it changes when the list scrolls, while
        // a finger that slides over a resting list still claims.
        const float y = item->convertToWorldSpace(Vec2::ZERO).y;
        if (type == TouchEventType::BEGAN) *downY = y;
        if (type == TouchEventType::ENDED && canClick) claim(goal, *downY, y);
    });
    return item;
}

void UIAchievementLayer::fillItem(Node* area, achievement_Data* goal) {
    const bool done = achievements::reached(*goal);
    if (auto* pic = dynamic_cast<ui::ImageView*>(area->getChildByName("img_tu")))
        pic->loadTexture(goal->image, ui::Widget::TextureResType::PLIST);
    setText(area->getChildByName("tab_neirong"), goal->description);
    setText(area->getChildByName("tab_shuzi1"), std::to_string(achievements::current(*goal)));
    setText(area->getChildByName("tab_shuzi2"), std::to_string(goal->triggerData1));
    if (auto* icon = dynamic_cast<ui::ImageView*>(area->getChildByName("img_tubiao"))) {
        icon->loadTexture(rewardPicture(*goal), ui::Widget::TextureResType::PLIST);
        Size s = icon->getVirtualRendererSize();
        // Scales the longer side to 46 units and keeps the proportions: a 92 x 60 picture gets 46
        // / 92 = 0.5. The width test avoids dividing by zero for a picture without a size.
        if (s.width > 0) icon->setScale(kRewardIconSide / std::max(s.width, s.height));
    }
    setText(area->getChildByName("atl_shuzi"), std::to_string(goal->rewardNum1));
    if (Node* track = area->getChildByName("img_jindu"))
        if (auto* bar = dynamic_cast<ui::LoadingBar*>(track->getChildByName("lad_jindu")))
            bar->setPercent(float(achievements::percent(*goal)));
    show(area->getChildByName("img_kelingqu"), done);
    show(area->getChildByName("img_jinxingzhong"), !done);
    show(area->getChildByName("ptl_tx"), done);
    if (!done) area->setColor(kInProgressTint);
}

// A shift of 3.9 units still claims, one of 4 does not, in either direction.
void UIAchievementLayer::claim(achievement_Data* goal, float downY, float upY) {
    if (!goal || std::fabs(upY - downY) >= kScrollGuard) return; // the list was scrolled
    if (achievements::claimed(goal->id)) return;
    if (achievements::percent(*goal) < 100) {
        Util::showPrompt("客官您还没完成呢！");
        return;
    }
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    // The id has to be recorded before the list is rebuilt: shownGoals then drops this goal and
    // lets the next one of its chain appear.
    BaseGameData::getInstance()->addIdforFinish(goal->id);
    refreshList();
    Util::showPrompt("小小奖励，不成敬意！");
    grantReward(*goal);
    // Runs after grantReward so that the labels pick up the new balances.
    if (auto* bar = dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency))) {
        bar->changeGoldNum();
        bar->changeDianmondNum();
    }
}

void UIAchievementLayer::grantReward(const achievement_Data& goal) {
    BaseGameData* d = BaseGameData::getInstance();
    switch (goal.rewardType1) {
    case kGold: d->addGold(goal.rewardNum1); break;
    case kDiamond: d->addDiamond(goal.rewardNum1); break;
    case kProp: d->changePropsNum(goal.rewardId1, goal.rewardNum1); break;
    default: log("UIAchievementLayer: goal %d has a reward of unknown kind %d", goal.id, goal.rewardType1); break;
    }
}
