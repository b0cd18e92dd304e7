/*
 * Lists the props on sale before a battle, sells them and starts the battle. Each tap on an item
 * runs through buyCallback: pay takes the price, the profile's count goes up, and refreshItem
 * redraws the item from the profile. Counts, use switches and bonuses live in BaseGameData, not in
 * the page, so the page can be rebuilt at no loss. The kSlots table links a prop's id to its
 * accessors there. The fighting type and the return page must be set before init, which chooses
 * the list, the bonus title and the visible buttons by them.
 */
#include "screens/UIBuyPropsLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "platform/Analytics.h"
#include "screens/PageButtons.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"
#include "tutorials/Guides.h"

using namespace eng;

namespace {

// Where the profile keeps each listed prop: its owned counter and, for the switchable ones, the
// battle switch its check box sets.
struct PropSlot {
    // The id of the prop, as in the props table; slotOf searches by it.
    int id;
    // Null for a prop without an owned counter; ownedCount then reports 0.
    int (BaseGameData::*count)();
    // The reader and the setter of the switch come as a pair: both are set or both are null.
    bool (BaseGameData::*use)();
    void (BaseGameData::*setUse)(bool);
};
// This table also filters the list: buildList leaves out a prop that has no row here. A new prop
// for sale therefore needs a row, with null for the accessors it lacks.
const PropSlot kSlots[] = {
    {prop::kDice, nullptr, nullptr, nullptr},
    {prop::kStartDash, &BaseGameData::gettujinNum, nullptr, nullptr},
    {prop::kBomb, &BaseGameData::getBoomNum, nullptr, nullptr},
    {prop::kRelay, &BaseGameData::getjieliNum, nullptr, nullptr},
    {prop::kShield, &BaseGameData::gethudunNum, &BaseGameData::getisUseDun, &BaseGameData::setisUseDun},
    {prop::kReviveDash, &BaseGameData::getchongciNum, &BaseGameData::getisUsechong, &BaseGameData::setisUsechong},
    {prop::kDoubleHp, &BaseGameData::getdoubleHPNum, &BaseGameData::getisUseDoubleHp,
     &BaseGameData::setisUseDoubleHp},
};

const PropSlot* slotOf(int id) {
    for (const PropSlot& s : kSlots)
        if (s.id == id) return &s;
    return nullptr;
}

// The props with a battle switch, which the page's check box sets.
bool switchable(int id) {
    const PropSlot* s = slotOf(id);
    return s && s->use && s->setUse;
}

// Bonuses are stored as a percentage of the normal yield, so 100 means no bonus and 130 means 30%
// more.
constexpr int kNoBonus = 100;
constexpr int kGoldCurrency = 1;
constexpr int kItemMargin = 5;
// With four props or fewer the list does not react to drags; from five on it scrolls.
constexpr size_t kItemsBeforeScrolling = 5;

void setText(Node* n, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}
void showNode(Node* n, bool v) {
    if (n) n->setVisible(v);
}

} // namespace

// Sets both values before init, which reads them. Returns null when init fails.
UIBuyPropsLayer* UIBuyPropsLayer::creat(int fightingType, int returnPage) {
    auto* page = new UIBuyPropsLayer();
    page->setFightingType(fightingType);
    page->returnPage_ = returnPage;
    if (page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

bool UIBuyPropsLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/buypropslist.csb", true)) return false;
    if (UICurrencyLayer* bar = UICurrencyLayer::creat(screen::kBuyProps)) addChild(bar, 10);
    start_ = getUIbyName2("img_anniu3", "btn_kaishiyouxi");
    bonusTitle_ = getUIbyName2("img_anniu3", "img_xiaobiaoti");
    bonusLabel_ = bonusTitle_ ? dynamic_cast<ui::Text*>(bonusTitle_->getChildByName("tab_jiacheng")) : nullptr;
    initBonusTitle();
    // The back button already leads to the main menu in this case, so the separate main menu
    // button is hidden.
    if (returnPage_ == screen::kMain) showNode(getUIbyName("img_anniu2"), false);
    // Comes after initBonusTitle, which may just have shown the title for a bonus left in the
    // profile.
    if (fightingType_ == STAGE) {
        // Bonuses apply to endless runs only.
        showNode(bonusTitle_, false);
        BaseGameData::getInstance()->resetBuf();
    }
    bindButtons();
    buildList();
    return true;
}

// Shows a bonus that was drawn earlier and is still in the profile when the page opens again. A
// gold value of 150 with a score value of 100 shows the gold text with 50%.
void UIBuyPropsLayer::initBonusTitle() {
    BaseGameData* data = BaseGameData::getInstance();
    bool gold = data->getGoldBuff() != kNoBonus, score = data->getScoreBuff() != kNoBonus;
    if (gold && score) {
        // Two bonuses never apply together: the run starts with neither.
        data->resetBuf();
        gold = score = false;
    }
    showNode(bonusTitle_, gold || score);
    if (gold || score) showBonusText();
}

// Callers make sure that a bonus is set: with both values at 100 the last branch would print a
// score bonus of 0%.
void UIBuyPropsLayer::showBonusText() {
    BaseGameData* data = BaseGameData::getInstance();
    if (!bonusLabel_) return;
    if (data->getGoldBuff() != kNoBonus)
        bonusLabel_->setString("本局金币加成" + std::to_string(data->getGoldBuff() - kNoBonus) + "%");
    else
        bonusLabel_->setString("本局积分加成" + std::to_string(data->getScoreBuff() - kNoBonus) + "%");
}

void UIBuyPropsLayer::bindButtons() {
    // Wraps a member function as a touch listener. A node that is missing or is no widget is
    // passed over, so a layout without one of the buttons still works.
    auto bind = [this](Node* n, void (UIBuyPropsLayer::*handler)(Ref*, TouchEventType)) {
        if (auto* w = dynamic_cast<ui::Widget*>(n))
            w->addTouchEventListener([this, handler](Ref* s, TouchEventType t) { (this->*handler)(s, t); });
    };
    bind(start_, &UIBuyPropsLayer::startCallback);
    pagebutton::glow(start_);
    bind(getUIbyName2("img_anniu1", "btn_close"), &UIBuyPropsLayer::backCallback);
    bind(getUIbyName2("img_anniu2", "btn_zhujiemian"), &UIBuyPropsLayer::mainCallback);
    if (auto* quick = dynamic_cast<ui::Widget*>(ui::findChildByPath(getUI(), "btn_kuaisuzhandou"))) {
        quick->setVisible(false);
        quick->setTouchEnabled(false);
    }
}

void UIBuyPropsLayer::buildList() {
    list_ = dynamic_cast<ui::ListView*>(getUIbyName2("img_listbg", "lst_cengrong"));
    auto* table = GameDataManger::getInstance()->getData<PropsData>("PropsData");
    // The page stays open with an empty list in this case; the start and back buttons are already
    // bound.
    if (!list_ || !table) {
        log("UIBuyPropsLayer: no prop list (%s)", list_ ? "no props table" : "no list view");
        return;
    }
    for (props_Data* p : table->getAllPropsData()) {
        // A stage offers just the bomb and the double HP, whatever their gain value; an endless
        // run offers the props whose gain is 1.
        bool listed = fightingType_ == STAGE ? (p->id == prop::kBomb || p->id == prop::kDoubleHp) : p->gain == 1;
        if (listed && slotOf(p->id)) props_.push_back(p);
    }
    list_->setDirection(ui::ScrollView::Direction::VERTICAL);
    list_->setItemsMargin(kItemMargin);
    list_->setBounceEnabled(false);
    list_->setTouchEnabled(props_.size() >= kItemsBeforeScrolling);
    for (props_Data* p : props_) {
        Node* item = createItem(p);
        if (!item) continue;
        items_.push_back(item);
        list_->pushBackCustomItem(item);
    }
}

// Fills in what stays the same while the page is open; the owned count and the check box can
// change, so they are left to refreshItem, which buyCallback runs again after a purchase.
Node* UIBuyPropsLayer::createItem(props_Data* prop) {
    Node* item = CSLoader::createNode("UI/propsitem.csb");
    if (!item) return nullptr;
    item->setTag(prop->id);
    if (auto* picture = dynamic_cast<ui::ImageView*>(itemPart(item, "img_tupian")))
        picture->loadTexture(prop->image, ui::TextureResType::PLIST);
    setText(itemPart(item, "tab_wenzi1"), prop->name);
    setText(itemPart(item, "tab_wenzi2"), prop->description);
    setText(itemPart(item, "tab_shuliang"), std::to_string(prop->priceNum));
    // Two currency icons share the item: the first is shown for a gold price, the second for any
    // other price type, which pay charges in diamonds.
    showNode(itemPart(item, "img_jinbi"), prop->priceType == kGoldCurrency);
    showNode(itemPart(item, "img_tu"), prop->priceType != kGoldCurrency);
    showNode(itemPart(item, "tab_qian"), false);
    showNode(itemPart(item, "img_huiban"), false);
    showNode(itemPart(item, "img_tutu1"), false);
    if (auto* area = dynamic_cast<ui::Widget*>(item->getChildByName("btn_ban1"))) {
        // The list sees the tap first and selects this item; a drag scrolls the list.
        area->setPropagateTouchEvents(true);
        area->addTouchEventListener([this](Ref* s, TouchEventType t) { buyCallback(s, t); });
    }
    if (auto* box = dynamic_cast<ui::CheckBox*>(itemPart(item, "chk_xuankuang")))
        box->addEventListener([this](Ref* s, ui::CheckBox::EventType t) { selectCallback(s, t); });
    refreshItem(item, prop);
    return item;
}

// The parts sit below the tap area btn_ban1, not directly below the item. Null comes back for a
// missing item, area or part, and showNode and setText accept it.
Node* UIBuyPropsLayer::itemPart(Node* item, const char* name) const {
    Node* area = item ? item->getChildByName("btn_ban1") : nullptr;
    return area ? area->getChildByName(name) : nullptr;
}

props_Data* UIBuyPropsLayer::propOf(Node* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item) return props_[i];
    return nullptr;
}

// Redraws an item from the profile, so it has to run after the count or the switch was changed.
// Example: with no shield owned, the badge and the box are hidden and the switch is off; after one
// purchase the badge reads 1 and the box appears ticked.
void UIBuyPropsLayer::refreshItem(Node* item, props_Data* prop) {
    int owned = ownedCount(prop->id);
    Node* badge = itemPart(item, "img_hongdian");
    showNode(badge, prop->id != prop::kDice && owned > 0);
    if (badge) setText(badge->getChildByName("tab_shuliang1"), std::to_string(owned));
    // Clears the switch of a prop that has run out before the box below reads it; otherwise it
    // would stay on with nothing owned.
    if (switchable(prop->id) && owned == 0) setUseSwitch(prop->id, false);
    if (auto* box = dynamic_cast<ui::CheckBox*>(itemPart(item, "chk_xuankuang"))) {
        bool shown = prop->isSelectable == 1 && switchable(prop->id) && owned >= 1;
        box->setVisible(shown);
        box->setSelected(useSwitch(prop->id));
    }
}

int UIBuyPropsLayer::ownedCount(int propId) {
    const PropSlot* s = slotOf(propId);
    // The slot holds a pointer to a member function, hence the call through ->* on the profile
    // object.
    return s && s->count ? (BaseGameData::getInstance()->*(s->count))() : 0;
}

bool UIBuyPropsLayer::useSwitch(int propId) {
    const PropSlot* s = slotOf(propId);
    return s && s->use ? (BaseGameData::getInstance()->*(s->use))() : false;
}

void UIBuyPropsLayer::setUseSwitch(int propId, bool on) {
    const PropSlot* s = slotOf(propId);
    if (s && s->setUse) (BaseGameData::getInstance()->*(s->setUse))(on);
}

// Reacts to a finished tap only. The order matters: payment first, then the count, then the
// switch, and the redraw last because it reads all of them back from the profile.
void UIBuyPropsLayer::buyCallback(Ref* sender, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick || !list_) return;
    auto* area = dynamic_cast<Node*>(sender);
    Node* item = area ? area->getParent() : nullptr;
    props_Data* prop = propOf(item);
    // The item must also be the one the list has selected; a release on any other item buys
    // nothing.
    if (!prop || list_->getIndex(item) != list_->getCurSelectedIndex()) return;
    lastBuyOk_ = pay(prop);
    if (!lastBuyOk_) return;
    BaseGameData::getInstance()->changePropsNum(prop->id, 1);
    SoundManager::getInstance()->playEffect(sfx::kBuy, false);
    // The dice has no counter or switch to redraw: its effect is the bonus drawn here, so the rest
    // is skipped.
    if (prop->id == prop::kDice) {
        drawBonus();
        flyBonus(item);
        return;
    }
    // A prop just bought is switched on for the coming battle; the player can untick it.
    if (switchable(prop->id)) setUseSwitch(prop->id, true);
    refreshItem(item, prop);
}

// Charges gold or diamonds by the price type. On a refusal it opens the exchange page and returns
// false, and the caller must not hand out the prop. On success the currency bar and the purchase
// statistics are updated here.
bool UIBuyPropsLayer::pay(props_Data* prop) {
    BaseGameData* data = BaseGameData::getInstance();
    bool gold = prop->priceType == kGoldCurrency;
    bool paid = gold ? data->removeGold(prop->priceNum) : data->removeDiamond(prop->priceNum);
    if (!paid) {
        offerCurrency(gold);
        return false;
    }
    refreshCurrency(gold);
    platform::analytics().propPurchase(prop->name, 1, prop->priceNum, gold ? "金币" : "钻石");
    return true;
}

// Draws a size and then, with a second draw, whether it goes to gold or to score. A drawn 15 is
// stored as 150 and shown as 50%. The smallest draw, 11, gives 110, so a result never equals
// kNoBonus.
void UIBuyPropsLayer::drawBonus() {
    BaseGameData* data = BaseGameData::getInstance();
    int a = Random::game().intRange(11, 20);
    bool gold = Random::game().intRange(0, 1) == 1;
    if (gold) data->setGoldBuff(a * 10);
    else data->setScoreBuff(a * 10);
    showBonusText();
}

void UIBuyPropsLayer::flyBonus(Node* item) {
    if (!start_ || !item) return;
    Size is = item->getContentSize();
    // Takes a point 80 units above the item's centre to world space and then into the page's
    // space, because the comet is a child of the page while the item sits inside the list.
    Vec2 from = convertToNodeSpace(item->convertToWorldSpace(Vec2(is.width / 2, is.height / 2 + 80)));
    Size ss = start_->getContentSize();
    Vec2 startWorld = start_->convertToWorldSpace(Vec2(ss.width / 2, ss.height / 2));
    Vec2 to = convertToNodeSpace(startWorld);
    ParticleSystem* comet = ParticleSystem::create("particle/ui_daojutx.plist");
    // Without the effect the title appears at once instead of on the comet's arrival.
    if (!comet) {
        showNode(bonusTitle_, true);
        return;
    }
    comet->setPosition(from);
    addChild(comet, 100);
    // The comet reaches the start button after 0.4 seconds; only then do the burst and the bonus
    // title appear, and 0.1 seconds later the comet removes itself.
    comet->runAction(Sequence::create(
        MoveTo::create(0.4f, to), CallFunc::create([this, startWorld] {
            Scene* scene = Director::getInstance()->getRunningScene();
            if (ParticleSystem* burst = ParticleSystem::create("particle/ui_anniutx3.plist"); burst && scene) {
                burst->setName("btn_lizi");
                // The burst is a child of the scene rather than of the page, so it takes the
                // button's world position, not the converted target of the comet.
                burst->setPosition(startWorld + Vec2(0, 15));
                scene->addChild(burst, 1000);
            }
            showNode(bonusTitle_, true);
        }),
        DelayTime::create(0.1f), RemoveSelf::create()));
}

// The box sits inside the tap area, which sits inside the item, so the item is two parents up. The
// choice goes straight to the profile.
void UIBuyPropsLayer::selectCallback(Ref* sender, ui::CheckBox::EventType type) {
    auto* box = dynamic_cast<Node*>(sender);
    Node* area = box ? box->getParent() : nullptr;
    props_Data* prop = propOf(area ? area->getParent() : nullptr);
    if (!prop) return;
    SoundManager::getInstance()->playEffect(sfx::kButton4, false);
    setUseSwitch(prop->id, type == ui::CheckBox::EventType::SELECTED);
}

void UIBuyPropsLayer::startCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick || starting_) return;
    // A stage cannot start without a chosen mission. This check comes before starting_ is set, so
    // the page is not locked by a start that did not happen.
    if (fightingType_ == STAGE && !GameLayer::curMissionData) {
        log("UIBuyPropsLayer: no mission chosen; back to page %d", returnPage_);
        BaseUIFactory::ChangeLayer(getTag(), returnPage_);
        return;
    }
    // Blocks further taps while the battle loads; it is not reset, so a page starts one battle at
    // most.
    starting_ = true;
    SoundManager::getInstance()->playEffect(sfx::kButton3, false);
    BaseGameData* data = BaseGameData::getInstance();
    // The first start ends this guide step and switches on the next flag; saving at once keeps the
    // step from coming back after a restart.
    if (data->getGuidePlay()) {
        data->setGuidePlay(false);
        data->setGuideStrong(true);
        data->SaveData();
    }
    if (data->getGuideInfinite()) {
        data->setGuideInfinite(false);
        data->SaveData();
    }
    Node* menus = GameUILayer::getFromRunningScene();
    // The loading screen replaces the running scene's menu layer, or starts from this page when
    // there is none.
    LoadingLayer::ChangeLayerWithLoading(menus ? menus : this, LoadingLayer::BATTLE, fightingType_, false);
}

void UIBuyPropsLayer::backCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kBack, false);
    BaseUIFactory::ChangeLayer(getTag(), returnPage_);
}

// Unlike backCallback, this also drops the chosen mission, so a stage has to be picked again
// before it can start. That last line touches a static member only and needs nothing from the page
// after the change.
void UIBuyPropsLayer::mainCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseUIFactory::ChangeLayer(getTag(), screen::kMain);
    GameLayer::curMissionData = nullptr;
}

void UIBuyPropsLayer::ChangeClick() {
    BaseUI::ChangeClick();
    guides::startOnPage(this); // the first battle's or the first endless run's props and start
}

// Updates the label of the one balance that changed. The bar is looked up by its tag among the
// page's children, and without a bar nothing happens.
void UIBuyPropsLayer::refreshCurrency(bool gold) {
    auto* bar = dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency));
    if (!bar) return;
    if (gold) bar->changeGoldNum();
    else bar->changeDianmondNum();
}

void UIBuyPropsLayer::offerCurrency(bool gold) {
    // The exchange page in the currency that was short; it comes back to this page as it is.
    if (UIRechargeLayer* exchange = UIRechargeLayer::openForShortage(gold, this))
        exchange->setPropsPage(fightingType_, returnPage_);
}
