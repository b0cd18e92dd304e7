/*
 * Turns taps on pack widgets into granted contents. offer checks the pack and asks for
 * confirmation, through a board for the plane and pet packs or a details pop-up for the others,
 * and both ways end in grant. From there buyGift hands out the pack line by line, after which
 * grant records the pack, saves and refreshes the currency bar. pending_ carries the pack id from
 * offer to the board's callback; the details pop-up passes its id itself.
 */
#include "screens/UIShopLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/ui/Text.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIGiftsDetailsLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

namespace {

// Every touchable part of an offer, with its pack. The pack pictures act like their buttons.
struct Offer {
    // Path of the widget, counted from the root of the page's layout.
    const char* path;
    int pack;
};
// The three gift packs appear twice, by button and by picture, and both entries open the same
// offer. A pack added here also needs a record in the gift table, or offer just logs it.
const Offer kOffers[] = {
    {"img_renwu/img_goumai1/btn_goumai1", UIShopLayer::kPlanePack},
    {"img_huoban/img_goumai2/btn_goumai2", UIShopLayer::kPetPack},
    {"img_libao1/img_goumai3/btn_goumai3", UIShopLayer::kLuxuryPack},
    {"img_libao2/img_goumai4/btn_goumai4", UIShopLayer::kClassicPack},
    {"img_libao3/img_goumai5/btn_goumai5", UIShopLayer::kNewPlayerPack},
    {"img_libao1/img_libaotu1", UIShopLayer::kLuxuryPack},
    {"img_libao2/img_libaotu2", UIShopLayer::kClassicPack},
    {"img_libao3/img_libaotu3", UIShopLayer::kNewPlayerPack},
};

// Content line kinds of a pack.
enum LineKind { kGold = 1, kDiamond = 2, kProp = 3, kPlane = 4, kPet = 5 };

bool contains(const std::vector<int>& list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Entry k of a pack list; lists may be shorter than the line kinds when the table left a value out.
int at(const std::vector<int>& list, size_t k) { return k < list.size() ? list[k] : 0; }

} // namespace

UIShopLayer* UIShopLayer::create() { return createAndInit<UIShopLayer>(); }

bool UIShopLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/shop.csb", true)) return false;
    // refreshCurrency later finds the bar by the tag kCurrency. No tag is passed here, so the bar
    // has to bring its own.
    if (UICurrencyLayer* bar = UICurrencyLayer::creat(screen::kShop)) addChild(bar, 10);
    if (auto* back = dynamic_cast<ui::Widget*>(getUIbyName2("img_fanhui", "btn_close")))
        back->addTouchEventListener([this](Ref* s, TouchEventType t) { BackCallback(s, t); });
    bindOffers();
    fillLabels();
    return true;
}

void UIShopLayer::bindOffers() {
    for (const Offer& o : kOffers) {
        auto* w = dynamic_cast<ui::Widget*>(ui::findChildByPath(getUI(), o.path));
        // A missing widget is logged and skipped, so the remaining offers still work.
        if (!w) {
            log("UIShopLayer: no offer widget %s", o.path);
            continue;
        }
        w->setTouchEnabled(true);
        // The listener keeps its own copy of the id, independent of the loop variable.
        int pack = o.pack;
        w->addTouchEventListener([this, pack](Ref*, TouchEventType t) {
            if (t != TouchEventType::ENDED || !canClick) return;
            SoundManager::getInstance()->playEffect(sfx::kButton, false);
            offer(pack);
        });
    }
}

// Heroine and partner names, the gold of the two value packs and the names and contents of the
// three gift rows, from the tables.
void UIShopLayer::fillLabels() {
    // Finds the first content line of a kind and returns its amount or its item id. With itemType
    // {1, 4}, item {0, 7} and num {500, 1}, asking for the amount of kGold gives 500 and for the
    // item of kPlane gives 7. A null pack or an absent kind gives 0.
    auto firstOf = [](shop_Data* pack, int kind, bool wantNum) {
        if (!pack) return 0;
        for (size_t k = 0; k < pack->itemType.size(); ++k)
            if (pack->itemType[k] == kind) return wantNum ? at(pack->num, k) : at(pack->item, k);
        return 0;
    };
    shop_Data* planePack = findPack(kPlanePack);
    shop_Data* petPack = findPack(kPetPack);
    auto setText = [this](const char* path, const std::string& s) {
        if (auto* t = dynamic_cast<ui::Text*>(ui::findChildByPath(getUI(), path))) t->setString(s);
    };
    auto* planes = GameDataManger::getInstance()->getData<PlaneData>("PlaneData");
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    if (plane_BaseData* b = planes ? planes->getBaseDataById(firstOf(planePack, kPlane, false)) : nullptr)
        setText("img_renwu/Text_name1", b->name);
    if (pet_BaseData* b = pets ? pets->getBaseDataById(firstOf(petPack, kPet, false)) : nullptr)
        setText("img_huoban/Text_name2", b->name);
    setText("img_renwu/lab_plane_gold", "金币 x" + std::to_string(firstOf(planePack, kGold, true)));
    setText("img_huoban/lab_pet_gold", "金币 x" + std::to_string(firstOf(petPack, kGold, true)));
    // The order must match the layout rows: index 0 fills img_libao1 with the luxury pack, as the
    // paths in kOffers do.
    const int rows[] = {kLuxuryPack, kClassicPack, kNewPlayerPack};
    for (int i = 0; i < 3; ++i) {
        shop_Data* pack = findPack(rows[i]);
        if (!pack) continue;
        std::string row = "img_libao" + std::to_string(i + 1) + "/";
        setText((row + "tab_libaoming" + std::to_string(i + 1)).c_str(), pack->name);
        setText((row + "tab_libaoneirong" + std::to_string(i + 1)).c_str(), pack->itemname);
    }
}

// Searches the table from the start on each call. Null means that the table or the id is missing,
// and callers have to test for it.
shop_Data* UIShopLayer::findPack(int packId) {
    auto* table = GameDataManger::getInstance()->getData<ShopData>("ShopData");
    if (!table) return nullptr;
    for (shop_Data* p : table->getAllShopData())
        if (p->id == packId) return p;
    return nullptr;
}

// These packs are refused once their id is in the finished list; the luxury and classic packs can
// be granted repeatedly.
bool UIShopLayer::isOneTime(int packId) {
    return packId == kPlanePack || packId == kPetPack || packId == kNewPlayerPack;
}

void UIShopLayer::offer(int packId) {
    Scene* scene = Director::getInstance()->getRunningScene();
    // A board left from an earlier offer goes first, since confirming it would grant whatever
    // pending_ holds by then.
    if (scene) scene->removeChildByTag(Util::kBoardTag, true);
    shop_Data* pack = findPack(packId);
    if (!pack) {
        log("UIShopLayer: pack %d is not in the gift table", packId);
        return;
    }
    if (isOneTime(packId) && contains(BaseGameData::getInstance()->getfinishi(), packId)) {
        Util::showPrompt("买过啦，亲！");
        return;
    }
    // Set after the checks, so a refused offer leaves the previous value. The board's callback
    // receives no pack id and reads it from here.
    pending_ = packId;
    if (packId == kPlanePack || packId == kPetPack) {
        Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UIShopLayer::confirmCallback), nullptr,
                        UIBoardLayer::WENZI_GOUMAI, UIBoardLayer::WENZI_QUXIAO, "确定购买" + pack->name + "？");
        return;
    }
    // The gift packs show their contents first; confirming grants as the board does.
    removeChildByTag(screen::kGiftsDetails, true);
    // The pop-up is a child of this page, and its confirm callback uses the page through this.
    if (UIGiftsDetailsLayer* details = UIGiftsDetailsLayer::creat(UIGiftsDetailsLayer::BUY, packId,
                                                                  [this](int id) { grant(id); }))
        addChild(details, 100, screen::kGiftsDetails);
}

void UIShopLayer::confirmCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    Scene* scene = Director::getInstance()->getRunningScene();
    auto* board = scene ? dynamic_cast<BaseUI*>(scene->getChildByTag(Util::kBoardTag)) : nullptr;
    // A press while the board does not accept clicks is dropped, before any sound or grant.
    if (board && !board->getCanClick()) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    if (board) board->removeFromParent();
    grant(pending_);
}

// The one-time check is repeated here because this is public and can be reached without offer.
void UIShopLayer::grant(int packId) {
    shop_Data* pack = findPack(packId);
    if (!pack) return;
    BaseGameData* data = BaseGameData::getInstance();
    // Read before anything is handed out and used twice: to refuse a one-time pack and to keep the
    // id from entering the list again.
    bool granted = contains(data->getfinishi(), packId);
    if (isOneTime(packId) && granted) {
        Util::showPrompt("买过啦，亲！");
        return;
    }
    buyGift(pack);
    // Repeatable packs are recorded once; the list only answers "was it granted".
    if (!granted) data->addIdforFinish(packId);
    // The plane's id is taken from the first content line, so the pack's record must list the
    // plane first. An id already in the list is not added again.
    if (packId == kPlanePack && !pack->item.empty() && !contains(data->getNewPlane(), pack->item[0]))
        data->addIdforHavePlane(pack->item[0]);
    data->SaveData();
    // Comes last so that the bar shows the totals after the grant.
    refreshCurrency();
}

// itemType sets the number of lines, and a shorter list counts as 0 from its end on: itemType {1,
// 2} with num {100} gives 100 gold and 0 diamonds.
void UIShopLayer::grantLines(shop_Data* pack) {
    if (!pack) return;
    for (size_t k = 0; k < pack->itemType.size(); ++k)
        grantLine(pack->itemType[k], at(pack->item, k), at(pack->num, k), at(pack->itemLevel, k));
}

// Leaves the finished list and the currency bar alone and does not save at the end, so a caller
// has to do what grant does after it. The bought record written here is separate from the finished
// list.
void UIShopLayer::buyGift(shop_Data* pack) {
    if (!pack) return;
    grantLines(pack);
    SoundManager::getInstance()->playEffect(sfx::kGiftOpen, false);
    Util::showPrompt("您的礼包已到货，请查收！");
    BaseGameData::getInstance()->addIdforHaveBuy(pack->id);
}

// The kind decides which values count: gold and diamonds use num, props use item and num, planes
// and partners use item and level and ignore num. An unknown kind grants nothing.
void UIShopLayer::grantLine(int kind, int item, int num, int level) {
    BaseGameData* data = BaseGameData::getInstance();
    switch (kind) {
    case kGold: data->addGold(num); break;
    case kDiamond: data->addDiamond(num); break;
    case kProp: data->changePropsNum(item, num); break;
    case kPlane: {
        // A plane the player already owns is left as it is, including its level, and nothing is
        // given in its place.
        for (PLANE_DATA* p : data->getAllPlanes())
            if (p && p->base.id == item) return;
        if (PLANE_DATA* plane = PLANE_DATA::creatPlaneDataByid(item, level)) data->addPlane(plane);
        else log("UIShopLayer: no plane %d at level %d", item, level);
        data->SaveData();
        break;
    }
    case kPet: {
        auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
        // The level comes before the id here, the reverse of creatPlaneDataByid above.
        PET_DATA* pet = pets ? pets->createPetData(level, item, 0) : nullptr;
        if (!pet) {
            log("UIShopLayer: no partner %d at level %d", item, level);
            return;
        }
        // The id enters the owned list once, but the partner itself is added each time, so a
        // repeated grant gives a further one.
        if (contains(data->getHavePetID(), item)) data->setIsHaveNewPet(false);
        else data->addIDforHavePet(item);
        data->addPet(pet);
        data->SaveData();
        break;
    }
    default: break;
    }
}

void UIShopLayer::BackCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kBack, false);
    BaseUIFactory::ChangeLayer(screen::kShop, screen::kMain);
}

// Does nothing when the page has no bar, so grant can call it unconditionally.
void UIShopLayer::refreshCurrency() {
    auto* bar = dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency));
    if (!bar) return;
    bar->changeGoldNum();
    bar->changeDianmondNum();
}
