#include "screens/UIGiftsDetailsLayer.h"

#include <algorithm>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "data/ListData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIMainLayer.h"
#include "screens/UIShopLayer.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

enum LineKind { kGold = 1, kDiamond = 2, kProp = 3, kPlane = 4, kPet = 5 };

constexpr float kListMargin = 5;
constexpr float kIconSide = 76;       // icons are fitted into this square of a cell
constexpr float kRedeemShift = 140;   // the lone confirm button of kind 3 moves left by this
constexpr int kRedeemZ = 5;
constexpr const char* kPetFallback = "mr_huoban.png";

int at(const std::vector<int>& list, size_t k) { return k < list.size() ? list[k] : 0; }

void setText(Node* n, const std::string& s) {
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

// Loads a frame into an icon and fits it into the cell's icon square.
void showIcon(ui::ImageView* icon, const std::string& picture, const std::string& fallback) {
    if (!icon) return;
    if (!icon->loadTexture(picture, ui::Widget::TextureResType::PLIST) && !fallback.empty())
        icon->loadTexture(fallback, ui::Widget::TextureResType::PLIST);
    Size s = icon->getVirtualRendererSize();
    float side = std::max(s.width, s.height);
    icon->setScale(side > kIconSide ? kIconSide / side : 1.0f);
}

} // namespace

UIGiftsDetailsLayer* UIGiftsDetailsLayer::creat(int kind, int packId, ConfirmAction confirm) {
    if (!UIShopLayer::findPack(packId)) {
        log("UIGiftsDetailsLayer: pack %d is not in the gift table", packId);
        return nullptr;
    }
    auto* p = new UIGiftsDetailsLayer();
    p->kind_ = kind == CLAIM || kind == REDEEM ? kind : BUY;
    p->packId_ = packId;
    p->confirm_ = std::move(confirm);
    if (p->init()) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

UIGiftsDetailsLayer* UIGiftsDetailsLayer::openRedeem(int packId) {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    UIGiftsDetailsLayer* pop = creat(REDEEM, packId);
    if (!pop) return nullptr;
    scene->removeChildByTag(screen::kGiftsDetails, true);
    scene->addChild(pop, kRedeemZ, screen::kGiftsDetails);
    return pop;
}

bool UIGiftsDetailsLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kGiftsDetails);
    if (!createUI("UI/giftsXiangqing.csb", true)) return false;
    if (auto* dark = getUIbyName<ui::Widget>("Panel_1")) {
        Size vs = Director::getInstance()->getVisibleSize(), s = dark->getContentSize();
        if (s.width > 0 && s.height > 0) dark->setScale(vs.width / s.width, vs.height / s.height);
        dark->setTouchEnabled(true); // nothing under the pop-up takes a tap
    }
    shop_Data* pack = UIShopLayer::findPack(packId_);
    Node* board = getUIbyName("img_ban");
    if (board) {
        setText(ui::findChildByPath(board, "img_biaoti/tab_biaoti"), pack->name);
        setText(board->getChildByName("lab_miaoshu"), pack->description);
    }
    fillList(pack);
    showKind();
    pagebutton::bind(this, ui::findChildByPath(board, "img_buy/btn_buy"), sfx::kButton, [this] { confirm(); },
                     "btn_buy");
    pagebutton::bind(this, ui::findChildByPath(board, "img_quxiao/btn_quxiao"), sfx::kButton, [this] { close(); },
                     "btn_quxiao");
    return true;
}

void UIGiftsDetailsLayer::showKind() {
    Node* board = getUIbyName("img_ban");
    if (!board) return;
    if (Node* n = ui::findChildByPath(board, "img_buy/img_goumai")) n->setVisible(kind_ == BUY);
    if (Node* n = ui::findChildByPath(board, "img_buy/img_lingqu")) n->setVisible(kind_ != BUY);
    if (kind_ != REDEEM) return;
    if (Node* cancel = board->getChildByName("img_quxiao")) cancel->setVisible(false);
    if (Node* buy = board->getChildByName("img_buy")) buy->setPositionX(buy->getPositionX() - kRedeemShift);
}

UIGiftsDetailsLayer::Line UIGiftsDetailsLayer::describeLine(int kind, int item, int num) {
    Line line;
    line.amount = "x" + std::to_string(num);
    GameDataManger* tables = GameDataManger::getInstance();
    switch (kind) {
    case kGold: line.picture = "dj_jinbi.png"; line.name = "金币"; break;
    case kDiamond: line.picture = "dj_zuanshi.png"; line.name = "钻石"; break;
    case kProp:
        if (auto* t = tables->getData<PropsData>("PropsData"))
            if (props_Data* p = t->getDataById(item)) {
                line.picture = p->image;
                line.name = p->name;
            }
        break;
    case kPlane:
        line.framed = true;
        if (auto* t = tables->getData<PlaneData>("PlaneData"))
            if (plane_BaseData* b = t->getBaseDataById(item)) {
                line.picture = b->headImage;
                line.name = b->name;
            }
        break;
    case kPet:
        line.framed = true;
        if (auto* t = tables->getData<PetData>("PetData"))
            if (pet_BaseData* b = t->getBaseDataById(item)) {
                line.picture = b->imageId;
                line.name = b->name;
            }
        break;
    default: break;
    }
    if (line.name.empty()) log("UIGiftsDetailsLayer: no content of kind %d and id %d", kind, item);
    return line;
}

void UIGiftsDetailsLayer::fillList(shop_Data* pack) {
    list_ = dynamic_cast<ui::ListView*>(ui::findChildByPath(getUI(), "img_ban/lst_liebiao"));
    if (!list_) {
        log("UIGiftsDetailsLayer: the layout has no contents list");
        return;
    }
    list_->setDirection(ui::ScrollView::Direction::VERTICAL);
    list_->setItemsMargin(kListMargin);
    list_->setBounceEnabled(false);
    std::vector<Line> lines;
    for (size_t k = 0; k < pack->itemType.size(); ++k)
        lines.push_back(describeLine(pack->itemType[k], at(pack->item, k), at(pack->num, k)));
    for (size_t k = 0; k < lines.size(); k += 2)
        if (Node* row = createRow(&lines[k], k + 1 < lines.size() ? &lines[k + 1] : nullptr)) list_->pushBackCustomItem(row);
    list_->refreshView();
    fitToRows();
    // A pack whose rows fit shows them still.
    list_->setTouchEnabled(list_->getInnerContainerSize().height > list_->getContentSize().height + 0.5f);
}

// A short pack shrinks the board to its rows: the list, its field and the board lose the spare
// height, the title and description come down with the board's top edge.
void UIGiftsDetailsLayer::fitToRows() {
    auto* board = dynamic_cast<ui::Widget*>(getUIbyName("img_ban"));
    if (!board || !list_ || list_->getItemCount() == 0) return;
    float rows = list_->getItemsMargin() * float(list_->getItemCount() - 1);
    for (Node* item : list_->getItems()) rows += item->getContentSize().height;
    const float spare = list_->getContentSize().height - rows;
    if (spare <= 0.5f) return;
    const Size ls = list_->getContentSize();
    list_->setContentSize(Size(ls.width, ls.height - spare));
    list_->refreshView();
    if (Node* field = board->getChildByName("img_liebiaodi")) {
        field->setContentSize(Size(field->getContentSize().width, field->getContentSize().height - spare));
        field->setPositionY(field->getPositionY() - spare / 2);
    }
    for (const char* top : {"img_biaoti", "lab_miaoshu"})
        if (Node* n = board->getChildByName(top)) n->setPositionY(n->getPositionY() - spare);
    board->setContentSize(Size(board->getContentSize().width, board->getContentSize().height - spare));
}

Node* UIGiftsDetailsLayer::createRow(const Line* left, const Line* right) {
    Node* row = CSLoader::createNode("UI/libaoDetailsItem.csb");
    Node* cells = row ? row->getChildByName("pnl_cengrong") : nullptr;
    if (!cells) return row;
    const Line* lines[] = {left, right};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        Node* cell = cells->getChildByName("img_ban" + n);
        if (!cell) continue;
        cell->setVisible(lines[i] != nullptr);
        if (!lines[i]) continue;
        showIcon(dynamic_cast<ui::ImageView*>(cell->getChildByName("img_tubiao" + n)), lines[i]->picture,
                 lines[i]->framed ? kPetFallback : "");
        // Portraits (a partner, a heroine) sit in the portrait frame "pm_kuang.png".
        if (Node* frame = cell->getChildByName("img_kuang" + n)) frame->setVisible(lines[i]->framed);
        setText(cell->getChildByName("lab_propsname" + n), lines[i]->name);
        setText(cell->getChildByName("lab_shuliang" + n), lines[i]->amount);
    }
    return row;
}

void UIGiftsDetailsLayer::confirm() {
    if (done_) return;
    done_ = true;
    RefPtr<UIGiftsDetailsLayer> keep(this);
    if (confirm_) confirm_(packId_);
    else grantPack(UIShopLayer::findPack(packId_));
    close();
}

void UIGiftsDetailsLayer::close() { removeFromParent(); }

void UIGiftsDetailsLayer::grantPack(shop_Data* pack) {
    if (!pack) return;
    BaseGameData* data = BaseGameData::getInstance();
    UIShopLayer::buyGift(pack);
    if (pack->id == UIShopLayer::kNewPlayerPack) {
        std::vector<int> finished = data->getfinishi();
        if (std::find(finished.begin(), finished.end(), pack->id) == finished.end()) data->addIdforFinish(pack->id);
    }
    for (int page : {screen::kShop, screen::kMain})
        if (UICurrencyLayer* bar = UICurrencyLayer::ofPage(page)) {
            bar->changeGoldNum();
            bar->changeDianmondNum();
        }
    GameUILayer* root = GameUILayer::getFromRunningScene();
    if (auto* menu = root ? dynamic_cast<UIMainLayer*>(root->getChildByTag(screen::kMain)) : nullptr)
        menu->stopGiftAttention();
}
