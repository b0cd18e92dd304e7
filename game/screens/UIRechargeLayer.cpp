/*
 * Lists the offers of the exchange table, settles the chosen one and then hands over to another
 * page. open creates the page and delays the switch by a frame; init adds the currency bar and the
 * list. A tap travels from selectedItemEvent to choose, which changes the balances in
 * BaseGameData, refreshes the bar and saves. backCallback uses the opening page's id, with the
 * arguments stored by the setters, to decide what replaces this page, so those setters must be
 * called before it closes.
 */
#include "screens/UIRechargeLayer.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "engine/base/Log.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIExtractPartnerLayer.h"
#include "screens/UIPartnerPropertyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr float kItemMargin = 5;
constexpr const char* kSwitchKey = "recharge";

// A null node or one that is not a Text is skipped, so a layout may lack the widget.
void setText(Node* n, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

void show(Node* n, bool v) {
    if (n) n->setVisible(v);
}

// The widgets of one offer: gold and diamond items name them apart.
struct OfferWidgets {
    // `amount`, `second` and `picture` are child names looked up under the offer's button; `unit`
    // is the text put after the amount.
    const char* layout;
    const char* amount;
    const char* second;
    const char* picture;
    const char* unit;
};
const OfferWidgets kGoldOffer{"UI/jinbi.csb", "tab_jinbi1", "tab_jinbi2", "img_jinbi", "金币"};
const OfferWidgets kDiamondOffer{"UI/zuanshi.csb", "tab_zuanshi1", "tab_zuanshi2", "img_zuanshi", "钻石"};

} // namespace

UIRechargeLayer* UIRechargeLayer::creat(int mode, int openingPageId, bool cameFromBag) {
    auto* page = new UIRechargeLayer();
    // These fields must be set before init runs, because it passes the opening page to the
    // currency bar and builds the items for the mode.
    page->mode_ = mode == GOLD_MODE ? GOLD_MODE : DIAMOND_MODE;
    page->openingPage_ = openingPageId;
    page->cameFromBag_ = cameFromBag;
    page->propsReturn_ = screen::kMain;
    if (page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

UIRechargeLayer* UIRechargeLayer::open(int mode, BaseUI* opener, bool cameFromBag) {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    if (!root || !opener) return nullptr;
    // The tag is read now and only the number is captured, so the delayed switch does not depend
    // on the opener still existing.
    const int from = opener->getTag();
    UIRechargeLayer* page = creat(mode, from, cameFromBag);
    if (!page) return nullptr;
    page->setTag(screen::kRecharge);
    // creat returns an autoreleased page that has no parent yet. The reference captured by the
    // callback keeps it alive until the switch.
    RefPtr<UIRechargeLayer> keep(page);
    // Next frame: the opener may be inside one of its own handlers, which must not lose their page.
    root->scheduleOnce([keep, from](float) {
        GameUILayer* r = GameUILayer::getFromRunningScene();
        if (!r) return;
        r->removeChildByTag(screen::kRecharge, true); // one exchange page at a time
        BaseUIFactory::ChangeLayer(from, keep.get());
    }, 0.0f, kSwitchKey);
    // The caller gets the page before it is on screen and can still call setPartner, setPropsPage
    // or setListReturn on it.
    return page;
}

UIRechargeLayer* UIRechargeLayer::openForShortage(bool goldShort, BaseUI* opener, bool cameFromBag) {
    return open(goldShort ? GOLD_MODE : DIAMOND_MODE, opener, cameFromBag);
}

// `slot` becomes the `caller` argument of UIPartnerPropertyLayer::creat in returnPage; it is not a
// deployment slot.
void UIRechargeLayer::setPartner(int instance, int slot) {
    petInstance_ = instance;
    petSlot_ = slot;
}

void UIRechargeLayer::setPropsPage(int fightingType, int returnPage) {
    propsFighting_ = fightingType;
    propsReturn_ = returnPage;
}

bool UIRechargeLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/chongzhi.csb", true)) return false;
    if ((currency_ = UICurrencyLayer::creat(openingPage_))) addChild(currency_, 10);
    if (auto* close = getUIbyName2<ui::Widget>("img_fanhui", "btn_close"))
        close->addTouchEventListener([this](Ref* s, TouchEventType t) { backCallback(s, t); });
    else log("UIRechargeLayer: the layout has no close button");
    show(getUIbyName2("img_title", "img_jin"), isGoldMode());
    show(getUIbyName2("img_title", "img_zuan"), !isGoldMode());
    // The third title picture stays hidden in both modes.
    show(getUIbyName2("img_title", "img_shangcheng"), false);
    show(getUIbyName("img_anniu2"), false);
    buildList();
    return true;
}

void UIRechargeLayer::buildList() {
    auto* table = GameDataManger::getInstance()->getData<RechargeData>("RechargeData");
    list_ = dynamic_cast<ui::ListView*>(getUIbyName2("img_listbg", "lst_cengrong"));
    // Without the table or the list the page still opens, with no offers, and its close button
    // works as usual.
    if (!table || !list_) {
        log("UIRechargeLayer: no %s", list_ ? "exchange table" : "offer list");
        return;
    }
    offers_ = table->getAllRechargeData();
    for (size_t i = 0; i < offers_.size(); ++i) items_.push_back(createItem(mode_, offers_[i], int(i)));
    list_->setDirection(ui::ScrollView::Direction::VERTICAL);
    list_->setTouchEnabled(true);
    list_->setBounceEnabled(false);
    list_->setItemsMargin(kItemMargin);
    list_->addEventListener([this](Ref* s, ui::ListView::EventType t) { selectedItemEvent(s, t); });
    for (Node* item : items_)
        if (item) list_->pushBackCustomItem(item);
}

Node* UIRechargeLayer::createItem(int mode, recharge_Data* record, int index) {
    const OfferWidgets& w = mode == GOLD_MODE ? kGoldOffer : kDiamondOffer;
    Node* offer = CSLoader::createNode(w.layout);
    if (!offer || !record) return nullptr;
    ui::Layout* item = ui::Layout::create();
    // The wrapper takes the size of the loaded offer, which gives the list a widget with a
    // definite extent.
    item->setContentSize(offer->getContentSize());
    item->addChild(offer);
    // Both layouts use this same button name. Without the button the item is returned as loaded,
    // with none of its texts or pictures filled in.
    auto* button = dynamic_cast<ui::Widget*>(offer->getChildByName("btn_zuanshi"));
    if (!button) return item;
    // The list takes the tap (and a drag scrolls it).
    button->setPropagateTouchEvents(true);
    button->setSwallowTouches(false);
    const bool gold = mode == GOLD_MODE;
    Node* amount = button->getChildByName(w.amount);
    setText(amount, std::to_string(gold ? record->gold : record->diamond) + w.unit);
    show(button->getChildByName(w.second), index != 0);
    // Without its second line the first item's amount sits in the middle of the row.
    if (index == 0 && amount) amount->setPositionY(button->getContentSize().height / 2);
    // Only a gold offer has a price to show, counted in diamonds; a diamond offer hides its
    // `tab_neirong` widget instead.
    if (gold) setText(button->getChildByName("tab_zuanshushu"), std::to_string(record->exchangeDiamond));
    else show(button->getChildByName("tab_neirong"), false);
    if (auto* picture = dynamic_cast<ui::ImageView*>(button->getChildByName(w.picture)))
        picture->loadTexture(gold ? record->imageGold : record->imageDiamond, ui::Widget::TextureResType::PLIST);
    return item;
}

void UIRechargeLayer::selectedItemEvent(Ref*, ui::ListView::EventType type) {
    // Only the end of a selection counts, so one tap cannot choose twice through its start and end
    // events.
    if (type != ui::ListView::EventType::ON_SELECTED_ITEM_END || !canClick || !list_) return;
    choose(int(list_->getCurSelectedIndex()));
}

void UIRechargeLayer::choose(int index) {
    // This also covers an index of -1, which a list reports when nothing is selected.
    if (index < 0 || size_t(index) >= offers_.size()) return;
    const recharge_Data& offer = *offers_[size_t(index)];
    BaseGameData* data = BaseGameData::getInstance();
    if (!isGoldMode()) {
        data->addDiamond(offer.diamond);
        refreshBar();
        data->SaveData();
        showResult(offer.diamond);
        return;
    }
    // The payment comes first, and a refusal ends the trade before any gold is added. The currency
    // bar's diamond offer is then opened by calling its button handler as if a tap had just ended.
    if (!data->removeDiamond(offer.exchangeDiamond)) {
        if (currency_) currency_->buyDiamond(currency_, TouchEventType::ENDED);
        return;
    }
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    data->addGold(offer.gold);
    refreshBar();
    // One save follows both changes, so it records the price and the gold together. For an offer
    // of 1000 gold at 50 diamonds, a player with 80 diamonds is saved with 30 and the extra gold.
    data->SaveData();
    Util::showPrompt("英雄您的" + std::to_string(offer.gold) + "金币请拿好");
}

void UIRechargeLayer::refreshBar() {
    if (!currency_) return;
    currency_->changeGoldNum();
    currency_->changeDianmondNum();
}

void UIRechargeLayer::showResult(int n) { Util::showPrompt("英雄您的" + std::to_string(n) + "钻石请拿好~"); }

// Builds a fresh page from the stored arguments. The result is null for a page that needs none of
// them, and also when creation fails; backCallback treats both by switching to a page id.
BaseUI* UIRechargeLayer::returnPage() const {
    BaseUI* page = nullptr;
    switch (openingPage_) {
    case screen::kPartnerProperty: page = UIPartnerPropertyLayer::creat(petInstance_, petSlot_); break;
    case screen::kBuyProps: page = UIBuyPropsLayer::creat(propsFighting_, propsReturn_); break;
    case screen::kExtractPartner:
        if (auto* draw = UIExtractPartnerLayer::creat(cameFromBag_)) {
            draw->setListReturn(listSide_);
            page = draw;
        }
        break;
    default: return nullptr;
    }
    // The tag has to be the page id, since open reads it from its opener to know where closing
    // should lead.
    if (page) page->setTag(openingPage_);
    return page;
}

void UIRechargeLayer::backCallback(Ref*, TouchEventType type) {
    // `leaving_` is never reset, so a second tap during the switch cannot start another one.
    if (type != TouchEventType::ENDED || !canClick || leaving_) return;
    leaving_ = true;
    SoundManager::getInstance()->playEffect(sfx::kBack, false);
    // The switch removes this page: nothing of it is used after.
    const bool rebuilt = openingPage_ == screen::kPartnerProperty || openingPage_ == screen::kBuyProps ||
                         openingPage_ == screen::kExtractPartner;
    // A page that cannot be rebuilt (its partner sold meanwhile) falls back to the partner
    // selection, or the main menu for the props page.
    const int fallback = !rebuilt ? openingPage_ : openingPage_ == screen::kBuyProps ? screen::kMain : screen::kPartnerChoose;
    // A rebuilt page is passed as an object, any other as an id. If the partner property page
    // cannot be created, `page` is null and the id passed is kPartnerChoose; a page outside the
    // three rebuilt ones goes back by its own id.
    if (BaseUI* page = rebuilt ? returnPage() : nullptr) BaseUIFactory::ChangeLayer(screen::kRecharge, page);
    else BaseUIFactory::ChangeLayer(screen::kRecharge, fallback);
}
