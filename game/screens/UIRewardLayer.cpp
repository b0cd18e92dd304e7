/*
 * Runs the sign-in cycle from two sources: the reward records, loaded once in init, and the day
 * counter of BaseGameData, read afresh whenever it is needed. Indexes and the counter start at 0
 * while layout names start at 1, so panel 1 shows record 0. A tap on a picture leads to a preview
 * that changes nothing, while the claim button grants the current day's record, advances or ends
 * the cycle, saves and redraws the panels.
 */
#include "screens/UIRewardLayer.h"

#include <string>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "screens/DailyReward.h"
#include "screens/PageButtons.h"
#include "screens/UIRewardDetailsLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

const Color3B kClaimedTint(128, 128, 128);

// Builds numbered layout names: "img_tu" and 3 give "img_tu3".
std::string nth(const char* prefix, int k) { return prefix + std::to_string(k); }

} // namespace

UIRewardLayer* UIRewardLayer::create() { return createAndInit<UIRewardLayer>(); }

bool UIRewardLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/reward.csb", true)) return false;
    // Without the table rewards_ stays empty. The page still opens, and record then answers null
    // for each day.
    if (auto* t = GameDataManger::getInstance()->getData<RewardData>("RewardData")) rewards_ = t->getAllRewardData();
    if (rewards_.size() < size_t(kDays)) log("UIRewardLayer: RewardData has %zu rewards, not %d", rewards_.size(), kDays);
    fillPanels();
    bindPictures();
    if (Node* list = getUIbyName("lst_cengrong")) list->setVisible(false);
    if (Node* halo = getUIbyName("img_guangquan")) halo->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
    Node* claimButton = getUIbyName2("img_back", "btn_lingqu");
    pagebutton::bind(this, claimButton, sfx::kGiftOpen, [this] { claim(); }, "btn_lingqu");
    pagebutton::glow(claimButton);
    return true;
}

// Null for an index outside the loaded records, which callers must test: with seven records 6 is
// the last valid index.
reward_Data* UIRewardLayer::record(int index) const {
    return index >= 0 && size_t(index) < rewards_.size() ? rewards_[size_t(index)] : nullptr;
}

// Covers panels 1 to 6; the seventh keeps its layout look. With a counter of 2, panels 1 and 2 are
// grey and marked as received, panel 3 carries the highlight and the rest stay white. Safe to
// repeat, as each call sets the tint, text and mark again.
void UIRewardLayer::fillPanels() {
    const int d = BaseGameData::getInstance()->getday();
    for (int k = 1; k < kDays; ++k) {
        Node* panel = getUIbyName(nth("img_xban", k));
        if (!panel) continue;
        const int index = k - 1;
        if (reward_Data* r = record(index)) {
            if (auto* pic = dynamic_cast<ui::ImageView*>(panel->getChildByName(nth("img_tu", k))))
                pic->loadTexture(r->image, ui::Widget::TextureResType::PLIST);
            if (auto* num = dynamic_cast<ui::Text*>(panel->getChildByName(nth("tab_shuliang", k))))
                num->setString("x" + std::to_string(r->num));
        }
        const bool taken = index < d;
        panel->setColor(taken ? kClaimedTint : Color3B::WHITE);
        if (auto* day = dynamic_cast<ui::Text*>(panel->getChildByName(nth("tab_tianshu", k))))
            day->setString(taken ? "已领取" : "第" + std::to_string(k) + "天");
        if (Node* mark = panel->getChildByName(nth("img_xuanzhong", k))) mark->setVisible(index == d);
    }
}

// On days 1 to 6 the picture inside the panel takes the tap; on day 7 the whole panel does.
void UIRewardLayer::bindPictures() {
    for (int k = 1; k < kDays; ++k) {
        auto* pic = dynamic_cast<ui::Widget*>(ui::findChildByPath(getUI(), nth("img_xban", k) + "/" + nth("img_tu", k)));
        if (!pic) continue;
        pic->setTag(k - 1);
        pic->setTouchEnabled(true);
        pagebutton::bind(this, pic, sfx::kButton, [this, k] { showDetails(k - 1); }, "img_tu");
    }
    if (auto* seventh = getUIbyName<ui::Widget>(nth("img_xban", kDays))) {
        seventh->setTag(kDays - 1);
        seventh->setTouchEnabled(true);
        pagebutton::bind(this, seventh, sfx::kButton, [this] { showDetails(kDays - 1); }, "img_xban7");
    }
}

// Opens a preview, unless one is already open or the day has no record. Passing false for claimed
// makes the pop-up's button merely close it.
void UIRewardLayer::showDetails(int index) {
    reward_Data* r = record(index);
    if (!r || getChildByTag(screen::kRewardDetails)) return;
    dailyreward::Shown s = dailyreward::describe(*r);
    if (auto* pop = UIRewardDetailsLayer::creat(screen::kReward, s.picture, s.name, s.amountLabel, r->description,
                                                s.amount, false, screen::kReward))
        addChild(pop, 100, screen::kRewardDetails);
}

void UIRewardLayer::claim() {
    if (claimed_) return; // one claim per visit, however fast the taps come
    BaseGameData* data = BaseGameData::getInstance();
    const int d = data->getday();
    reward_Data* r = record(d);
    // Checked before claimed_ is set, so a missing record does not use up the visit's claim.
    if (!r) {
        log("UIRewardLayer: no reward for sign-in day %d", d);
        return;
    }
    claimed_ = true;
    if (Node* halo = getUIbyName2("img_back", "btn_glow")) halo->removeFromParent(); // nothing more to claim
    dailyreward::Shown s = dailyreward::grant(*r);
    // Index 6 is the seventh day: the counter stays where it is and kCycleOver takes the place of
    // the sign-in date. On earlier days the counter moves on and the current date is stored.
    if (d == kDays - 1) {
        data->addLastTime(kCycleOver);
    } else {
        data->addDay(d);
        data->addLastTime(data->getDayData());
    }
    data->SaveData();
    // Runs after the counter has changed, so the day just claimed turns grey and the highlight
    // moves on.
    fillPanels();
    // A preview still open uses the same tag and would lie under the new pop-up.
    if (Node* old = getChildByTag(screen::kRewardDetails)) old->removeFromParent();
    // Passing true makes the pop-up's button leave the page instead of just closing.
    if (auto* pop = UIRewardDetailsLayer::creat(screen::kReward, s.picture, s.name, s.amountLabel, r->description,
                                                s.amount, true, screen::kMain))
        addChild(pop, 100, screen::kRewardDetails);
}
