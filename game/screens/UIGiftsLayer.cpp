#include "screens/UIGiftsLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "engine/base/Log.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIGiftsDetailsLayer.h"
#include "screens/UIShopLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr float kItemMargin = 5;
constexpr size_t kItemsBeforeScrolling = 5;
constexpr const char* kClaimTag = "dj_lingqu.png";

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

Node* part(Node* item, const char* name) {
    Node* area = item ? item->getChildByName("btn_ban1") : nullptr;
    return area ? area->getChildByName(name) : nullptr;
}

void hide(Node* n) {
    if (n) n->setVisible(false);
}

} // namespace

UIGiftsLayer* UIGiftsLayer::create() { return createAndInit<UIGiftsLayer>(); }

bool UIGiftsLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/libao.csb", true)) return false;
    if (UICurrencyLayer* bar = UICurrencyLayer::creat(screen::kGifts)) addChild(bar, 10);
    pagebutton::bind(this, getUIbyName2("img_fanhui", "btn_close"), sfx::kBack,
                     [] { BaseUIFactory::ChangeLayer(screen::kGifts, screen::kMain); }, "btn_close");
    buildList();
    refreshHint();
    return true;
}

std::vector<shop_Data*> UIGiftsLayer::packsToClaim() {
    std::vector<shop_Data*> packs;
    auto* table = GameDataManger::getInstance()->getData<ShopData>("ShopData");
    if (!table) return packs;
    const std::vector<int> finished = BaseGameData::getInstance()->getfinishi();
    for (shop_Data* p : table->getAllShopData())
        if (p->type == kGiftPackType && !contains(finished, p->id)) packs.push_back(p);
    return packs;
}

void UIGiftsLayer::buildList() {
    list_ = dynamic_cast<ui::ListView*>(getUIbyName2("img_listbg", "lst_cengrong"));
    if (!list_) {
        log("UIGiftsLayer: the layout has no gift list");
        return;
    }
    list_->setDirection(ui::ScrollView::Direction::VERTICAL);
    list_->setItemsMargin(kItemMargin);
    list_->setBounceEnabled(false);
    for (shop_Data* pack : packsToClaim())
        if (Node* item = createItem(pack)) {
            list_->pushBackCustomItem(item);
            listed_.push_back(pack->id);
        }
}

Node* UIGiftsLayer::createItem(shop_Data* pack) {
    Node* item = CSLoader::createNode("UI/propsitem.csb");
    if (!item) return nullptr;
    item->setTag(pack->id);
    if (auto* picture = dynamic_cast<ui::ImageView*>(part(item, "img_tupian")))
        picture->loadTexture(pack->image, ui::Widget::TextureResType::PLIST);
    if (auto* t = dynamic_cast<ui::Text*>(part(item, "tab_wenzi1"))) t->setString(pack->name);
    if (auto* t = dynamic_cast<ui::Text*>(part(item, "tab_wenzi2"))) t->setString(pack->description);
    // A gift has no price, no count and no use switch: only its claim tag.
    for (const char* n : {"tab_shuliang", "img_jinbi", "img_tu", "tab_qian", "img_hongdian", "chk_xuankuang", "img_huiban",
                          "img_tutu1"})
        hide(part(item, n));
    if (auto* tag = dynamic_cast<ui::ImageView*>(part(item, "img_goumaizi"))) {
        tag->loadTexture(kClaimTag, ui::Widget::TextureResType::PLIST);
        tag->setPositionY(item->getContentSize().height / 2);
    }
    if (auto* area = dynamic_cast<ui::Widget*>(item->getChildByName("btn_ban1"))) {
        area->setPropagateTouchEvents(true); // a drag scrolls a long list
        const int id = pack->id;
        pagebutton::bind(this, area, sfx::kButton, [this, id] { openPack(id); }, "btn_ban1");
    }
    return item;
}

void UIGiftsLayer::openPack(int packId) {
    if (getChildByTag(screen::kGiftsDetails)) return;
    // The packs here are free: the pop-up claims them.
    if (UIGiftsDetailsLayer* details =
            UIGiftsDetailsLayer::creat(UIGiftsDetailsLayer::CLAIM, packId, [this](int id) { claim(id); }))
        addChild(details, 100, screen::kGiftsDetails);
}

void UIGiftsLayer::claim(int packId) {
    BaseGameData* data = BaseGameData::getInstance();
    shop_Data* pack = UIShopLayer::findPack(packId);
    if (!pack || contains(data->getfinishi(), packId)) return;
    UIShopLayer::grantLines(pack);
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    Util::showPrompt("拿去花！甭客气！");
    data->addIdforFinish(packId);
    if (auto* bar = dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency))) {
        bar->changeGoldNum();
        bar->changeDianmondNum();
    }
    auto it = std::find(listed_.begin(), listed_.end(), packId);
    if (it != listed_.end() && list_) {
        list_->removeItem(long(it - listed_.begin()));
        listed_.erase(it);
    }
    refreshHint();
}

void UIGiftsLayer::refreshHint() {
    if (Node* hint = getUIbyName("lab_tishi")) {
        if (auto* t = dynamic_cast<ui::Text*>(hint)) t->setString(kEmptyHint);
        hint->setVisible(listed_.empty());
    }
    if (list_) list_->setTouchEnabled(listed_.size() >= kItemsBeforeScrolling);
}
