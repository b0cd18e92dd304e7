/*
 * Builds the victory panel and settles the mission in one go: init shows the score, pays the gold,
 * lists the details, starts the star animation and records the rating. The figures come from the
 * running battle and the bonuses from the profile and the passive skills, so the panel has to be
 * created while the battle still exists. The back button then only leaves, through the loading
 * screen.
 */
#include "results/GameVictory.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "results/ResultCommon.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

constexpr const char* kLayout = "UI/chuangguanshengli.csb";
constexpr int kGuideZ = 1000;
constexpr int kGuideVictory = 1; // the upgrade tutorial's kind for this panel

// Takes either kind of text node. A null node fails both casts, so callers can pass on a failed
// lookup unchecked.
void setText(Node* n, const std::string& s) {
    if (auto* a = dynamic_cast<ui::TextAtlas*>(n)) a->setString(s);
    else if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

// Appears at scale 10 after `delay` and lands in three steps.
void landStar(Node* star, float delay) {
    if (!star) return;
    // Scale 10 drops to 0.6 in 0.2 s, overshoots to 1.2 in 0.1 s and settles at 1.0 in another 0.1
    // s: 0.4 s in all.
    auto land = Sequence::create(ScaleTo::create(0.2f, 0.6f), ScaleTo::create(0.1f, 1.2f), ScaleTo::create(0.1f, 1.0f));
    // Runs only after the delay, so a waiting star stays hidden until its turn.
    auto appear = CallFunc::create([star] {
        star->setVisible(true);
        star->setScale(10);
    });
    if (delay > 0) star->runAction(Sequence::create(DelayTime::create(delay), appear, land));
    else star->runAction(Sequence::create(appear, land));
}

} // namespace

// Written out because init takes arguments here. A failed init deletes the object at once; a good
// one is handed to the autorelease pool, so the caller has to add it to a parent or retain it.
GameVictory* GameVictory::create(int stars, int missionId) {
    auto* v = new GameVictory();
    if (v->init(stars, missionId)) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

bool GameVictory::init(int stars, int missionId) {
    if (!BaseUI::init()) return false;
    // Forced into 1 to 3, so 0 becomes 1 and 5 becomes 3. playStars indexes its sound table with
    // rating_ - 1 and relies on this.
    rating_ = stars < 1 ? 1 : stars > 3 ? 3 : stars;
    Node* ui = createUI(kLayout, false);
    if (!ui) return false;
    results::stretchToScreen(getUIbyName("Image_1"));
    if (auto* back = getUIbyName2<ui::Button>("img_anniu1", "btn_fanhui"))
        back->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { BackToMainCallBack(s, t); });
    if (auto* share = dynamic_cast<ui::Widget*>(getUIbyName("img_anniu2"))) {
        share->setVisible(false);
        share->setTouchEnabled(false);
        // The share button is hidden, made deaf to touches and also pushed 10000 units to the
        // right.
        share->setPositionX(share->getPositionX() + 10000);
    }
    if (Node* halo = getUIbyName("img_guangquan")) halo->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
    // The lit stars start hidden; playStars brings back as many as the rating.
    for (int i = 1; i <= 3; ++i)
        if (Node* lit = getUIbyName2("img_anxing" + std::to_string(i), "img_xing" + std::to_string(i)))
            lit->setVisible(false);

    showScore();
    // Has to come before recordMission, so that a save made there already includes the gold.
    payGold();
    fillDetails();
    playStars();
    recordMission(missionId);
    if (BaseGameData::getInstance()->getGuideStrong())
        if (Node* guide = GameLayer::panels().createGuide("GuideStrong", kGuideVictory)) addChild(guide, kGuideZ);
    return true;
}

void GameVictory::showScore() {
    GameLayer* battle = GameLayer::getInstance();
    setText(getUIbyName2("img_ban", "atl_defen"), std::to_string(battle ? int(battle->getScore()) : 0));
}

// Adds to the profile on each call, so it must run just once per panel. Without a battle the
// pickups count as 0 and so does the gold.
void GameVictory::payGold() {
    GameLayer* battle = GameLayer::getInstance();
    BaseGameData* profile = BaseGameData::getInstance();
    gold_ = results::rewardGold(battle ? battle->getStars() : 0, profile->getGoldBuff(),
                                GameLayer::passiveBonus(results::kSkillGold));
    profile->addGold(gold_);
    Node* holder = getUIbyName2("img_ban", "Image_5_0_6");
    setText(holder ? holder->getChildByName("atl_jinbi") : nullptr, std::to_string(gold_));
}

void GameVictory::fillDetails() {
    auto* list = dynamic_cast<ui::ListView*>(getUIbyName("lst_cengrong"));
    GameLayer* battle = GameLayer::getInstance();
    // With no list or no battle the rows are left out and the rest of the panel still works.
    if (!list || !battle) return;
    list->setDirection(ui::ScrollView::Direction::VERTICAL);
    list->setTouchEnabled(true);
    list->setBounceEnabled(true);
    list->setItemsMargin(5);
    const int p = battle->getStars();
    list->pushBackCustomItem(results::createDetailRow("击杀得分(" + std::to_string(battle->getAllKillNum()) + ")",
                                                      std::to_string(battle->getKillscore())));
    list->pushBackCustomItem(results::createDetailRow("连击得分(" + std::to_string(battle->getAllConKill()) + ")",
                                                      std::to_string(battle->getConKillscore())));
    // The score is worked out here from the pickups: 40 with no skill bonus give 80. The kill and
    // combo rows above take theirs ready-made from the battle.
    list->pushBackCustomItem(results::createDetailRow(
        "星星得分(" + std::to_string(p) + ")",
        std::to_string(results::starScore(p, GameLayer::passiveBonus(results::kSkillStars)))));
    const float distance = battle->getDistance();
    list->pushBackCustomItem(results::createDetailRow(
        results::distanceLabel(distance),
        std::to_string(results::distanceScore(distance, GameLayer::passiveBonus(results::kSkillDistance)))));
}

void GameVictory::playStars() {
    const int sounds[3] = {sfx::kGood, sfx::kGreat, sfx::kExcellent};
    SoundManager::getInstance()->playEffect(sounds[rating_ - 1], false);
    // Each star starts 0.3 s after the one before: at 0, 0.3 and 0.6 s for a rating of 3, the last
    // one settling at about 1.0 s.
    for (int i = 1; i <= rating_; ++i)
        landStar(getUIbyName2("img_anxing" + std::to_string(i), "img_xing" + std::to_string(i)), 0.3f * float(i - 1));
}

void GameVictory::recordMission(int missionId) {
    BaseGameData* profile = BaseGameData::getInstance();
    // Fewer stars than stored: the gold still reaches the file at the next save point.
    if (profile->addMission(rating_, missionId)) profile->SaveData();
}

void GameVictory::BackToMainCallBack(Ref*, TouchEventType type) {
    if (!results::released(int(type), this) || leaving_) return;
    // A second release would start the change of screens again.
    leaving_ = true;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    // Holds the panel through the rest of this method, since removeFromParent may release it.
    RefPtr<GameVictory> keep(this);
    GameLayer* battle = GameLayer::getInstance();
    removeFromParent();
    // Clears the static mission pointer, so the finished mission is no longer the current one when
    // the menus open.
    GameLayer::curMissionData = nullptr;
    int page = BaseGameData::getInstance()->getGuideStrong() ? screen::kMain : screen::kMissionMap;
    LoadingLayer::ChangeLayerWithLoading(battle, LoadingLayer::MENUS, page, false);
}
