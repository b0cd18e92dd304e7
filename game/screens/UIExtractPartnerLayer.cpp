/*
 * Runs the partner machine: pays for a draw, draws, and reveals the result. A button leads to
 * goldDraw, diamondDraw or fiveDraw, which pay, receive the partner and start the capsule
 * animation; when it ends, showPet switches to the result view and afterReveal adds prompts and
 * deployment. revealing_ counts the reveals under way or still to come, and the draw buttons
 * ignore taps during a reveal. lastKind_ remembers the draw for the again button, and the
 * visibility of img_get tells the two views apart.
 */
#include "screens/UIExtractPartnerLayer.h"

#include <cstdlib>
#include <string>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/LayerColor.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Timeline.h"
#include "screens/PartnerLook.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "screens/UIHasPartnerLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"
#include "tutorials/Guides.h"

using namespace eng;

namespace {

constexpr int kPartnerAchievement = 4; // achievement trigger: partners obtained
// One quarter turn: the halo is rotated by 90 degrees per step, so a full turn takes 8 seconds.
constexpr float kHaloTurnSeconds = 2.0f;

// Every part the two views switch between: shown in the draw view (true) or the result view.
struct ViewPart {
    const char* path;
    bool inDrawView;
};
// Both views walk this one table, so a part that belongs to a single view needs its entry here; a
// path missing in the layout is skipped.
const ViewPart kViewParts[] = {
    {"img_title/img_chouquhuoban", true}, {"img_title/img_chouqujieguo", false},
    {"img_boliban", true},                {"img_ban1", true},
    {"img_ban2", true},                   {"img_lianchou", true},
    {"img_get", false},                   {"img_guangquan", false},
    {"par_bg", false},                    {"img_anniu1", false},
};

// Reads the leading number of a label: "1200" gives 1200, while a missing label or text without a
// leading number gives 0.
int numberIn(Node* label) {
    auto* t = dynamic_cast<ui::Text*>(label);
    return t ? std::atoi(t->getString().c_str()) : 0;
}

void setText(Node* label, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(label)) t->setString(s);
}

} // namespace

// fromBag_ later decides where back leads. A page that fails init is deleted and null is returned.
UIExtractPartnerLayer* UIExtractPartnerLayer::creat(bool fromBag) {
    auto* page = new UIExtractPartnerLayer();
    page->fromBag_ = fromBag;
    if (page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

bool UIExtractPartnerLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/chouhuoban.csb", true)) return false;
    if (UICurrencyLayer* currency = UICurrencyLayer::creat(screen::kExtractPartner)) addChild(currency, 10);
    // The price labels are more than display: goldPrice and diamondPrice read them back when a
    // draw is paid.
    setText(part("img_ban1/tab_jinbishu"), std::to_string(kGoldPrice));
    const bool free = BaseGameData::getInstance()->getGuideFreeSlot();
    setText(part("img_ban2/tab_zuamshishu"), free ? kFreeText : std::to_string(kDiamondPrice));
    setText(part("img_lianchou/tab_5lianshu"), std::to_string(kFivePrice));
    bindButtons();
    showDrawView();
    return true;
}

void UIExtractPartnerLayer::ChangeClick() {
    BaseUI::ChangeClick();
    guides::startOnPage(this);
}

Node* UIExtractPartnerLayer::part(const char* path) const { return ui::findChildByPath(getUI(), path); }

UICurrencyLayer* UIExtractPartnerLayer::bar() const {
    return dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency));
}

void UIExtractPartnerLayer::bindDraw(const char* path, void (UIExtractPartnerLayer::*action)()) {
    auto* w = dynamic_cast<ui::Widget*>(part(path));
    if (!w) {
        log("UIExtractPartnerLayer: no button %s", path);
        return;
    }
    // The action runs on release, and only if the page takes taps and no reveal is running; the
    // new-partner flag is set as soon as the finger goes down.
    w->addTouchEventListener([this, action](Ref*, TouchEventType t) {
        if (t == TouchEventType::BEGAN) BaseGameData::getInstance()->setIsHaveNewPet(true);
        if (t != TouchEventType::ENDED || !canClick || isRevealing()) return;
        (this->*action)();
    });
}

void UIExtractPartnerLayer::bindButtons() {
    bindDraw("img_ban1/btn_goumai1", &UIExtractPartnerLayer::goldDraw);
    bindDraw("img_ban2/btn_goumai2", &UIExtractPartnerLayer::diamondDraw);
    bindDraw("img_lianchou/btn_5lian", &UIExtractPartnerLayer::fiveDraw);
    if (auto* w = dynamic_cast<ui::Widget*>(part("img_anniu1/btn_anniu1"))) {
        w->addTouchEventListener([this](Ref*, TouchEventType t) {
            // The result and this button are hidden on touch down, so the other ways out must
            // bring them back: a cancelled touch, a refused release, or again when nothing was
            // drawn.
            if (t == TouchEventType::BEGAN) {
                BaseGameData::getInstance()->setIsHaveNewPet(true);
                hideResult();
            } else if (t == TouchEventType::CANCELED) {
                if (!isRevealing()) showResultView(); // a touch that slid off changes nothing
            } else if (t == TouchEventType::ENDED) {
                if (canClick && !isRevealing()) again();
                else if (!isRevealing()) showResultView();
            }
        });
    }
    if (auto* w = dynamic_cast<ui::Widget*>(part("img_close/btn_close"))) {
        // Back works even while the page does not take taps (during a reveal).
        w->addTouchEventListener([this](Ref*, TouchEventType t) {
            if (t != TouchEventType::ENDED) return;
            SoundManager::getInstance()->playEffect(sfx::kBack, false);
            back();
        });
    }
    if (auto* w = dynamic_cast<ui::Widget*>(part("pnl_bg"))) {
        w->setTouchEnabled(true);
        w->addTouchEventListener([this](Ref*, TouchEventType t) {
            if (t == TouchEventType::ENDED) removeChildByTag(screen::kShare, true);
        });
    }
}

int UIExtractPartnerLayer::goldPrice() const { return numberIn(part("img_ban1/tab_jinbishu")); }
int UIExtractPartnerLayer::diamondPrice() const { return numberIn(part("img_ban2/tab_zuamshishu")); }

bool UIExtractPartnerLayer::isResultShown() const {
    Node* result = part("img_get");
    return result && result->isVisible();
}

// Partners of the latest five-in-a-row draw in drawing order; failed draws have no entry, so there
// may be fewer than five. The list does not own the pointers.
std::vector<PET_DATA*> UIExtractPartnerLayer::getFiveList() const {
    std::vector<PET_DATA*> list;
    for (const partnerdraw::Received& r : five_) list.push_back(r.pet);
    return list;
}

// ---- paying ----------------------------------------------------------------------------------

bool UIExtractPartnerLayer::pay(bool gold, int price) {
    BaseGameData* data = BaseGameData::getInstance();
    // Returns true once the price is taken. If the purse refuses, nothing may be drawn: the
    // exchange page opens and the callers stop on false.
    if (gold ? data->removeGold(price) : data->removeDiamond(price)) return true;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    // The exchange page in the currency that was short; it brings back a machine like this one.
    if (UIRechargeLayer* exchange = UIRechargeLayer::openForShortage(gold, this, fromBag_)) exchange->setListReturn(listSide_);
    return false;
}

// A draw that could not make a partner (a broken table) gives the price back.
void UIExtractPartnerLayer::refund(bool gold, int price) {
    BaseGameData* data = BaseGameData::getInstance();
    if (gold) data->addGold(price);
    else data->addDiamond(price);
    refreshBar(gold);
    Util::showPrompt("操作错误！");
}

void UIExtractPartnerLayer::refreshBar(bool gold) {
    if (UICurrencyLayer* b = bar()) {
        if (gold) b->changeGoldNum();
        else b->changeDianmondNum();
    }
}

// ---- the draws -------------------------------------------------------------------------------

void UIExtractPartnerLayer::goldDraw() {
    // Pays before drawing, so a short purse ends here; a null partner gets the same price back.
    // lastKind_ must be set before the reveal, because the result view takes the again price from
    // it.
    const int price = goldPrice();
    if (!pay(true, price)) return;
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    PET_DATA* pet = partnerdraw::drawPartner(partnerdraw::Table::Gold);
    if (!pet) return refund(true, price);
    const partnerdraw::Received drawn = partnerdraw::receive(pet);
    refreshBar(true);
    lastKind_ = GOLD;
    showPetComing(drawn);
}

void UIExtractPartnerLayer::diamondDraw() {
    BaseGameData* data = BaseGameData::getInstance();
    if (data->getGuideSlot() && data->getGuideFreeSlot()) return freeDraw();
    const int price = diamondPrice();
    if (!pay(false, price)) return;
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    PET_DATA* pet = partnerdraw::drawPartner(partnerdraw::Table::Diamond);
    if (!pet) return refund(false, price);
    const partnerdraw::Received drawn = partnerdraw::receive(pet);
    refreshBar(false);
    lastKind_ = DIAMOND;
    data->SaveData();
    showPetComing(drawn);
}

void UIExtractPartnerLayer::freeDraw() {
    BaseGameData* data = BaseGameData::getInstance();
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    // The free text gives way to the price, so that the next diamondPrice call reads a real
    // amount.
    setText(part("img_ban2/tab_zuamshishu"), std::to_string(kDiamondPrice));
    PET_DATA* pet = partnerdraw::drawStarter();
    if (!pet) {
        Util::showPrompt("操作错误！");
        return;
    }
    data->setIsHaveNewPet(true);
    const partnerdraw::Received drawn = partnerdraw::receive(pet);
    // Both flags go off and are saved at once, so the next diamond draw has to be paid.
    data->setGuideSlot(false);
    data->setGuideFreeSlot(false);
    data->setGuidePlay(true);
    data->SaveData();
    freeShown_ = true;
    lastKind_ = DIAMOND; // again after the free draw is a paid diamond draw
    showPetComing(drawn);
}

void UIExtractPartnerLayer::fiveDraw() {
    if (!pay(false, kFivePrice)) return;
    five_.clear();
    lastKind_ = FIVE;
    // Partners are received now and revealed later, so the profile is saved before the first
    // animation.
    for (int i = 0; i < kFiveCount; ++i)
        if (PET_DATA* pet = partnerdraw::drawPartner(partnerdraw::Table::Diamond))
            five_.push_back(partnerdraw::receive(pet));
    // If two of the five fail, three partners are kept and 2 * kDiamondPrice goes back; if all
    // fail, 5 * kDiamondPrice does and no reveal starts.
    const int missing = kFiveCount - int(five_.size());
    if (missing > 0) {
        BaseGameData::getInstance()->addDiamond(missing * kDiamondPrice);
        log("UIExtractPartnerLayer: %d of the five draws failed; their price is given back", missing);
    }
    refreshBar(false);
    BaseGameData::getInstance()->SaveData();
    if (five_.empty()) {
        Util::showPrompt("操作错误！");
        return;
    }
    showFivePetComing();
}

void UIExtractPartnerLayer::again() {
    switch (lastKind_) {
    case GOLD: goldDraw(); break;
    case DIAMOND: {
        // Never the free draw again: the tutorial flags are gone after it.
        BaseGameData* data = BaseGameData::getInstance();
        if (data->getGuideSlot() && data->getGuideFreeSlot()) {
            data->setGuideSlot(false);
            data->setGuideFreeSlot(false);
        }
        diamondDraw();
        break;
    }
    case FIVE: fiveDraw(); break;
    default: Util::showPrompt("操作错误！"); return;
    }
    if (!isRevealing()) showResultView(); // nothing drawn: the last result stays
}

// ---- the reveal ------------------------------------------------------------------------------

void UIExtractPartnerLayer::showBlackScreen() {
    // Takes away a black screen still carrying the tag, so that kBlackTag names a single layer and
    // clearBlackScreen finds the current one.
    removeChildByTag(kBlackTag, true);
    const Size size = Director::getInstance()->getVisibleSize();
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 255), size.width, size.height);
    black->setOpacity(0);
    black->setPosition(-Util::getOffset());
    black->runAction(FadeTo::create(0.5f, kBlackAlpha));
    addChild(black, kBlackZ, kBlackTag);
}

void UIExtractPartnerLayer::clearBlackScreen() {
    Node* black = getChildByTag(kBlackTag);
    if (!black) return;
    black->setTag(-1); // a new black screen may come before this one is gone
    black->stopAllActions();
    black->runAction(Sequence::create(FadeTo::create(0.2f, 0), RemoveSelf::create()));
}

void UIExtractPartnerLayer::showPetComing(const partnerdraw::Received& drawn) {
    // Matched by the decrement in showPet, which is also reached when the animation cannot be
    // loaded; otherwise the draw buttons would stay blocked.
    ++revealing_;
    showBlackScreen();
    const std::string path = Util::getFullPathByPath(kAnimation);
    Node* animation = CSLoader::createNode(path);
    Timeline* tl = animation ? CSLoader::createTimeline(path) : nullptr;
    if (!animation || !tl) {
        log("UIExtractPartnerLayer: no capsule animation %s", kAnimation);
        showPet(drawn, animation);
        return;
    }
    addChild(animation, kAnimationZ);
    runTimeline(animation, tl);
    // drawn is captured by value, so the reveal does not depend on five_ still holding it.
    tl->setLastFrameCallFunc([this, drawn, animation] { showPet(drawn, animation); });
    tl->gotoFrameAndPlay(0, false);
}

void UIExtractPartnerLayer::showFivePetComing() {
    stopActionByTag(kFiveSequenceTag);
    // Counts all steps up front so the page stays in a reveal between capsules. With five partners
    // it adds 5; a step takes 1 off, showPetComing puts 1 back, and showPet takes that off at the
    // end, so the count reaches 0 after the last one.
    revealing_ += int(five_.size()); // the steps still to come
    auto step = [this](size_t k) {
        return CallFunc::create([this, k] {
            // The sequence has five steps whatever the draw gave: with three partners, steps 3 and
            // 4 do nothing and were not counted.
            if (k >= five_.size()) return;
            --revealing_;
            SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
            showPetComing(five_[k]);
        });
    };
    auto gap = [] { return DelayTime::create(kFiveInterval); };
    auto* seq = Sequence::create(step(0), gap(), step(1), gap(), step(2), gap(), step(3), gap(), step(4));
    seq->setTag(kFiveSequenceTag);
    runAction(seq);
}

// Ends one reveal: clears the capsule and the black screen, shows the partner and runs the
// follow-ups. The count goes down before the tutorial check at the end, which waits for 0.
// animation may be null when it could not be loaded.
void UIExtractPartnerLayer::showPet(const partnerdraw::Received& drawn, Node* animation) {
    if (animation) animation->removeFromParent();
    clearBlackScreen();
    if (revealing_ > 0) --revealing_;
    showResultView();
    if (Node* result = part("img_get")) {
        // A pop from the reveal before may still run; it is stopped and the scale reset, so the
        // new one grows from 0.2 to 1.5 and settles at 1.
        result->stopAllActions();
        result->setScale(0.2f);
        result->runAction(Sequence::create(ScaleTo::create(0.2f, 1.5f), ScaleTo::create(0.1f, 1.0f)));
    }
    if (PET_DATA* pet = drawn.pet) {
        partnerlook::showPicture(part("img_get/img_huoban"), pet->base.imageId);
        setText(part("img_get/tab_huobanname"), pet->getName());
        showQuality(pet);
    }
    afterReveal(drawn);
    // The free partner is there: the free draw's last step sends the player into battle.
    if (freeShown_ && revealing_ == 0) guides::startFreeDrawReveal(this);
}

void UIExtractPartnerLayer::showQuality(PET_DATA* pet) {
    partnerlook::showQuality(part("img_get/img_pinzhi"), part("img_get"), pet->base.stars);
}

// The prompts of a reveal, then the automatic deployment.
void UIExtractPartnerLayer::afterReveal(const partnerdraw::Received& drawn) {
    if (!drawn.pet) return;
    std::vector<std::string> prompts;
    // Each partner of a five-in-a-row draw says whether it was new when it was drawn.
    if (drawn.newKind) prompts.push_back("新伙伴GET！");
    // The match is on the exact count stored with this draw: an entry with triggerData1 5 prompts
    // at a count of 5, not at 6, and several entries may match at once.
    if (auto* achievements = GameDataManger::getInstance()->getData<AchievementData>("AchievementData"))
        for (achievement_Data* a : achievements->getAllAchievementData())
            if (a && a->triggerType == kPartnerAchievement && a->triggerData1 == drawn.partnerCount)
                prompts.push_back("成就到手，快去瞅瞅~");
    // autoDeploy does the deployment itself; the comparison merely decides on the prompt, so the
    // call must stay.
    if (partnerdraw::autoDeploy(drawn.pet) != partnerdraw::Slot::None) prompts.push_back("伙伴已自动出战~");
    showPrompts(prompts);
}

// Prompts one after the other, so that each can be read.
void UIExtractPartnerLayer::showPrompts(const std::vector<std::string>& prompts) {
    // Prompts still pending from the reveal before are dropped, even when there are no new ones.
    stopActionByTag(kPromptSequenceTag);
    if (prompts.empty()) return;
    Util::showPrompt(prompts.front());
    if (prompts.size() == 1) return;
    std::vector<FiniteTimeAction*> steps;
    // The first prompt is already up, so the loop starts at 1: three prompts come at 0, kPromptGap
    // and 2 * kPromptGap.
    for (size_t i = 1; i < prompts.size(); ++i) {
        steps.push_back(DelayTime::create(kPromptGap));
        // Copied into the callback, because prompts refers to the caller's list, which is gone by
        // then.
        const std::string text = prompts[i];
        steps.push_back(CallFunc::create([text] { Util::showPrompt(text); }));
    }
    Action* seq = Sequence::createWithActions(steps);
    seq->setTag(kPromptSequenceTag);
    runAction(seq);
}

// ---- the two views ---------------------------------------------------------------------------

void UIExtractPartnerLayer::showDrawView() {
    for (const ViewPart& p : kViewParts)
        if (Node* n = part(p.path)) n->setVisible(p.inDrawView);
    // Stopped so the hidden halo does not keep turning; showResultView starts it anew.
    if (Node* halo = part("img_guangquan")) halo->stopAllActions();
}

void UIExtractPartnerLayer::showResultView() {
    for (const ViewPart& p : kViewParts)
        if (Node* n = part(p.path)) n->setVisible(!p.inDrawView);
    // Five in a row reveals one after the other: "again" waits until the draw view.
    if (Node* again = part("img_anniu1")) again->setVisible(lastKind_ != FIVE);
    showAgainPrice();
    // The view may be shown again while the halo turns, as in a five-in-a-row draw; a second
    // rotation on top would make it spin faster.
    if (Node* halo = part("img_guangquan"); halo && halo->getNumberOfRunningActions() == 0)
        halo->runAction(RepeatForever::create(RotateBy::create(kHaloTurnSeconds, 90)));
}

// "Again" shows what it takes: the price on the repeated draw's panel (after the free draw, the
// paid diamond price it shows again).
void UIExtractPartnerLayer::showAgainPrice() {
    // Every kind but gold uses the diamond panel; for five in a row that price is not seen, since
    // the button is hidden.
    const bool gold = lastKind_ == GOLD;
    setText(part("img_anniu1/tab_zaicijiage"),
            std::to_string(numberIn(part(gold ? "img_ban1/tab_jinbishu" : "img_ban2/tab_zuamshishu"))));
    if (auto* icon = dynamic_cast<ui::ImageView*>(part("img_anniu1/img_zaicibi")))
        icon->loadTexture(gold ? "bt_jinbi.png" : "bt_zuan.png", ui::TextureResType::PLIST);
}

// Leaves the draw view's parts alone, so after touch down neither view is shown until a result
// comes up.
void UIExtractPartnerLayer::hideResult() {
    for (const char* path : {"img_get", "img_guangquan", "par_bg", "img_anniu1"})
        if (Node* n = part(path)) n->setVisible(false);
}

void UIExtractPartnerLayer::back() {
    removeChildByTag(screen::kShare, true);
    // From the result the first press goes back to the draw view; the page is left by the next
    // one.
    if (isResultShown()) {
        showDrawView();
        return;
    }
    // Where the page came from decides the way out: the bag goes first, then a list side other
    // than 0, then the choice page.
    if (fromBag_) {
        BaseUIFactory::ChangeLayer(screen::kExtractPartner, screen::kPartnerBag);
    } else if (listSide_ != 0) {
        UIHasPartnerLayer::getInstance()->setSide(listSide_);
        BaseUIFactory::ChangeLayer(screen::kExtractPartner, screen::kHasPartner);
    } else {
        BaseUIFactory::ChangeLayer(screen::kExtractPartner, screen::kPartnerChoose);
    }
}
