/*
 * Builds the closing panel of an endless run and settles its results in the profile. init does
 * everything in one pass: it reports the run, loads the layout, stores and uploads new bests, pays
 * the gold and fills in the texts. The numbers come from the current GameLayer, which may be null,
 * and from BaseGameData. The score and gold bonuses are read there while the panel is built and
 * reset only in leaveTo, which removes the panel and starts the load of the next screen.
 */
#include "results/GameClearing.h"

#include <rapidjson/document.h>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "net/NetUtil.h"
#include "platform/Analytics.h"
#include "replay/Replays.h"
#include "results/ResultCommon.h"
#include "ui/BaseUIFactory.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr const char* kFailReason = "无尽失败";
// The best-score row and the stage text.
const Color4B kBestColour(255, 223, 0, 255);
// Gold text on the cream board reads with a navy rim.
const Color4B kRimColour(2, 45, 103, 255);
constexpr float kBestRowFontSize = 24;
// The kind passed to uploadSorceOrDistance, telling which of the two bests is sent.
constexpr int kUploadScore = 1, kUploadDistance = 2;

// A null node fails both casts and is ignored, so callers can pass the result of a lookup
// unchecked.
void setText(Node* n, const std::string& s) {
    if (auto* a = dynamic_cast<ui::TextAtlas*>(n)) a->setString(s);
    else if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

// A size of 0 keeps the font size of the layout, as showStage does.
void goldText(ui::Text* t, float size) {
    if (!t) return;
    if (size > 0) t->setFontSize(size);
    t->setTextColor(kBestColour);
    t->enableOutline(kRimColour, 2);
}

} // namespace

GameClearing* GameClearing::create() { return createAndInit<GameClearing>(); }

bool GameClearing::init() {
    if (!BaseUI::init()) return false;
    GameLayer* battle = GameLayer::getInstance();
    // The report comes before createUI, so the run is counted even when the layout fails to load.
    platform::analytics().levelFailed(battle ? battle->levelName() : std::string(), kFailReason);
    if (!createUI(kLayout, false)) return false;
    results::stretchToScreen(getUIbyName("Image_1"));
    if (BaseGameData::getInstance()->getPlayerID() == 0) openNickName();
    wireButtons();
    // This has to come before fillDetails, whose first row shows the stored best score. In the
    // other order, a run of 5000 against an old best of 4000 would still list 4000.
    recordBests();
    showStage();
    setText(getUIbyName2("img_ban", "atl_defen"), std::to_string(battle ? int(battle->getScore()) : 0));
    payGold();
    fillDetails();
    showBonus();
    return true;
}

void GameClearing::openNickName() {
    BaseUI* page = BaseUIFactory::createUIByType(screen::kNickName, -1);
    if (!page) return;
    page->setTag(screen::kNickName);
    // The page takes no clicks while its card grows from 0.3 to full size in 0.2 seconds;
    // ChangeClick is called when the growth ends. Without a card there is nothing to wait for, so
    // it is called at once.
    page->setCanClick(false);
    addChild(page, kNickNameZ);
    Node* card = page->getUIbyName2("Node", "img_ban");
    if (!card) {
        page->ChangeClick();
        return;
    }
    card->setScale(0.3f);
    card->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.2f, 1.0f), 0.3f),
                                     CallFunc::create([page] { page->ChangeClick(); })));
}

void GameClearing::wireButtons() {
    // Each control is looked up on its own, so one that the layout lacks is skipped and the others
    // still work.
    if (auto* back = getUIbyName2<ui::Button>("img_anniu1", "btn_fanhui"))
        back->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { BackToMainCallBack(s, t); });
    if (auto* again = getUIbyName2<ui::Button>("img_anniu2", "btn_zailaiyiju"))
        again->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { NextCallBack(s, t); });
    if (auto* share = dynamic_cast<ui::Widget*>(getUIbyName("img_fenxiang"))) {
        share->setVisible(false);
        share->setTouchEnabled(false);
        share->setPositionX(share->getPositionX() + 10000);
    }
    // At 90 degrees a second the halo makes a full turn every 4 seconds, without end.
    if (Node* halo = getUIbyName("img_guangquan")) halo->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
}

void GameClearing::recordBests() {
    GameLayer* battle = GameLayer::getInstance();
    if (!battle) return;
    BaseGameData* profile = BaseGameData::getInstance();
    // A player id of 0 means unregistered: bests are still stored and announced, but nothing is
    // uploaded.
    const bool registered = profile->getPlayerID() != 0;
    // Distance first: the server checks a best score against the best distance it holds.
    const float distance = battle->getDistance();
    if (distance > float(profile->getallFlyDistance())) {
        showNewBest();
        // The upload is given the kind but no number, so the profile is updated before the call.
        // The score below follows the same order.
        profile->setallFlyDistance(int(distance));
        if (registered) NetUtil::uploadSorceOrDistance(kUploadDistance, this, &GameClearing::updataCallback);
    }
    // The stage only ever moves up. It does not set newBest_, so a farther stage alone neither
    // changes the title nor sends a replay.
    if (profile->getStage() < battle->getCurMission()) profile->setStage(battle->getCurMission());
    const float score = battle->getScore();
    if (score > float(profile->getallScore())) {
        showNewBest();
        profile->setallScore(int(score));
        if (registered) NetUtil::uploadSorceOrDistance(kUploadScore, this, &GameClearing::updataCallback);
    }
    // A new best goes to the boards with the run's replay, which lets the server check it.
    const replay::Replay* run = replay::finishedReplay();
    // newBest_ is set above when the distance or the score was beaten. The replay must also come
    // from an endless battle that ended with "tally", so one from another mode or a battle that
    // was left is not sent. The player id is the one held in the replay.
    if (registered && newBest_ && run && run->setup.stageType == GameLayer::ENDLESS &&
        run->endedBy == "tally")
        NetUtil::uploadReplay(int(score), battle->getCurMission(), int(distance), run->player,
                              replay::finishedReplayBytes(), this, &GameClearing::updataCallback);
}

// A run that beats both distance and score calls this twice, so each step has to bear repeating.
void GameClearing::showNewBest() {
    newBest_ = true;
    SoundManager::getInstance()->playEffect(sfx::kNewBest, false);
    if (auto* title = getUIbyName2<ui::ImageView>("img_ban", "img_wenzi"))
        title->loadTexture(kNewBestTitle, ui::TextureResType::PLIST);
}

void GameClearing::showStage() {
    GameLayer* battle = GameLayer::getInstance();
    auto* text = getUIbyName2<ui::Text>("img_ban", "tab_juli2_0");
    if (!text) return;
    text->setString("第 " + std::to_string(battle ? battle->getCurMission() : 0) + " 关");
    goldText(text, 0);
}

// Each call adds the reward to the profile again, so it must run once per tally; init is its only
// caller. The gold bonus has to be read before leaveTo resets it.
void GameClearing::payGold() {
    GameLayer* battle = GameLayer::getInstance();
    BaseGameData* profile = BaseGameData::getInstance();
    gold_ = results::rewardGold(battle ? battle->getStars() : 0, profile->getGoldBuff(),
                                GameLayer::passiveBonus(results::kSkillGold));
    profile->addGold(gold_);
    Node* holder = getUIbyName2("img_ban", "Image_5_0");
    setText(holder ? holder->getChildByName("atl_jinbi") : nullptr, std::to_string(gold_));
}

void GameClearing::fillDetails() {
    auto* list = getUIbyName<ui::ListView>("lst_cengrong");
    GameLayer* battle = GameLayer::getInstance();
    // Without the list or the battle the panel simply shows no detail rows.
    if (!list || !battle) return;
    list->setDirection(ui::ScrollView::Direction::VERTICAL);
    list->setTouchEnabled(true);
    list->setBounceEnabled(true);
    list->setItemsMargin(5);
    BaseGameData* profile = BaseGameData::getInstance();
    // Wider than int: a best near the server's limit times a bonus of 150 would overflow.
    const long long best = (static_cast<long long>(profile->getallScore()) * profile->getScoreBuff()) / 100;
    Node* bestRow = results::createDetailRow("历史最高分", std::to_string(best));
    // Children that are not texts become null in the cast, and goldText skips them.
    for (Node* c : bestRow->getChildren()) goldText(dynamic_cast<ui::Text*>(c), kBestRowFontSize);
    list->pushBackCustomItem(bestRow);
    list->pushBackCustomItem(results::createDetailRow("击杀得分(" + std::to_string(battle->getAllKillNum()) + ")",
                                                      std::to_string(battle->getKillscore())));
    list->pushBackCustomItem(results::createDetailRow("连击得分(" + std::to_string(battle->getAllConKill()) + ")",
                                                      std::to_string(battle->getConKillscore())));
    // The label shows the plain number of stars; the passive bonus goes only into the score beside
    // it.
    const int p = battle->getStars();
    list->pushBackCustomItem(results::createDetailRow(
        "星星得分(" + std::to_string(p) + ")",
        std::to_string(results::starScore(p, GameLayer::passiveBonus(results::kSkillStars)))));
    const float distance = battle->getDistance();
    list->pushBackCustomItem(results::createDetailRow(
        results::distanceLabel(distance),
        std::to_string(results::distanceScore(distance, GameLayer::passiveBonus(results::kSkillDistance)))));
}

std::string GameClearing::bonusText(int scoreBonus, int goldBonus) {
    std::string text;
    // Bonuses are percentages of the normal amount, so 100 means none and 120 prints as 20%. With
    // both at 100 the text stays empty, which showBonus takes as the sign to hide the backing.
    if (scoreBonus != 100) text += "积分加成 " + std::to_string(scoreBonus - 100) + "%";
    if (goldBonus != 100) {
        if (!text.empty()) text += "\n";
        text += "金币加成 " + std::to_string(goldBonus - 100) + "%";
    }
    return text;
}

void GameClearing::showBonus() {
    BaseGameData* profile = BaseGameData::getInstance();
    const std::string text = bonusText(profile->getScoreBuff(), profile->getGoldBuff());
    setText(getUIbyName("text_jiacheng"), text);
    if (text.empty())
        if (Node* backing = getUIbyName("img_effectbg")) backing->setVisible(false);
}

void GameClearing::BackToMainCallBack(Ref*, TouchEventType type) {
    if (results::released(int(type), this)) leaveTo(screen::kMain);
}

void GameClearing::NextCallBack(Ref*, TouchEventType type) {
    if (results::released(int(type), this)) leaveTo(screen::kBuyProps);
}

void GameClearing::leaveTo(int page) {
    // A second press, or a press on the other button, must not start another load.
    if (leaving_) return;
    leaving_ = true;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    // removeFromParent can drop the last other reference to the panel, so keep holds it until this
    // method returns.
    RefPtr<GameClearing> keep(this);
    GameLayer* battle = GameLayer::getInstance();
    removeFromParent();
    // The bonuses have served payGold, fillDetails and showBonus by now. The reset comes before
    // the load so that what it saves no longer holds them.
    BaseGameData::getInstance()->resetBuf();
    // The load that follows saves the bests and the gold.
    LoadingLayer::ChangeLayerWithLoading(battle, LoadingLayer::MENUS, page, false);
}

void GameClearing::updataCallback(Node*, const platform::HttpResponse& response) {
    // A failed upload is not retried. The bests are already in the profile, stored by recordBests
    // before anything was sent.
    if (!response.succeeded) {
        Util::removeLoading();
        return;
    }
    if (response.tag != NetUtil::kTag) return;
    rapidjson::Document doc;
    // NetUtil has already cleared the player id on "result" 3.
    if (NetUtil::readResult(response, doc) == 0) log("no result");
}
