/*
 * Shows one board layout in two guises and, for the gift offer, grants the new-player pack. creat
 * stores the kind before init runs, because init picks the guise by it; showOffer and showContact
 * then switch the layout's groups on and off. The offer's button goes through claimOffer, which
 * checks the profile's finished ids before granting, and each of the board's buttons ends at the
 * main menu.
 */
#include "screens/UIAnnouncementLayer.h"

#include <algorithm>
#include <string>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"
#include "engine/ui/ImageView.h"
#include "screens/ContactSettings.h"
#include "screens/PageButtons.h"
#include "screens/UIShopLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"

using namespace eng;

// Returns null when init fails, after deleting the half-built page; on success the page is
// autoreleased, so the caller has to add or retain it.
UIAnnouncementLayer* UIAnnouncementLayer::creat(int kind) {
    auto* l = new UIAnnouncementLayer();
    l->kind_ = kind;
    if (l->init()) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool UIAnnouncementLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/gonggao.csb", true)) return false;
    Node* board = getUIbyName("img_gongaoban");
    if (!board) {
        log("UIAnnouncementLayer: UI/gonggao.csb has no board");
        return false;
    }
    // Must be found before showOffer runs, which resizes it.
    picture_ = ui::findChildByPath(board, "pnl_cengrong/img_tu");
    if (Node* frame = board->getChildByName("img_gg")) frame->setVisible(false);
    if (kind_ == kGiftOffer) showOffer();
    else if (kind_ == kContactCard) showContact();

    // The buttons are bound whatever the kind; which of them the player sees depends on the group
    // that showOffer or showContact left visible.
    pagebutton::bind(this, ui::findChildByPath(board, "img_goumai/btn_zhidaole_2"), sfx::kButton,
                     [this] { claimOffer(); }, "btn_zhidaole_2");
    pagebutton::bind(this, ui::findChildByPath(board, "img_anniu/btn_zhidaole"), sfx::kButton, [] { toMainMenu(); },
                     "btn_zhidaole");
    if (auto* close = dynamic_cast<ui::Widget*>(board->getChildByName("pnl_cha"))) {
        close->setTouchEnabled(true);
        pagebutton::bind(this, close, sfx::kButton, [] { toMainMenu(); }, "pnl_cha");
    }
    return true;
}

namespace {

void show(Node* board, const char* path, bool visible) {
    if (Node* n = ui::findChildByPath(board, path)) n->setVisible(visible);
}

} // namespace

void UIAnnouncementLayer::showOffer() {
    Node* board = getUIbyName("img_gongaoban");
    if (auto* pic = dynamic_cast<ui::ImageView*>(picture_)) {
        // Adapting to the content has to be off first, otherwise the picture would keep its
        // texture's size instead of the 540 x 480 set next.
        pic->ignoreContentAdaptWithSize(false);
        pic->setContentSize(Size(540, 480));
    }
    show(board, "pnl_cengrong", true);
    show(board, "img_goumai", true);
    show(board, "img_biaoti/img_xinshoulibao", true);
    show(board, "img_anniu", false);
    show(board, "img_biaoti/img_kefu", false);
    if (Node* frame = getUIbyName("img_kuang")) frame->setVisible(true);
}

std::string UIAnnouncementLayer::contactText() {
    // Starting from a std::string makes each + in the chain a string concatenation.
    return std::string("亲爱的骑士：\n\n游戏中遇到任何问题，或者有好的建议，\n欢迎随时联系我们！\n\n") +
           "客服电话：" + contact::kPhone + "\n" + "客服邮箱：" + contact::kEmail + "\n" + "玩家交流群：" +
           contact::kChat + "\n" + "服务时间：" + contact::kHours;
}

void UIAnnouncementLayer::showContact() {
    Node* board = getUIbyName("img_gongaoban");
    show(board, "img_anniu", true);
    show(board, "img_biaoti/img_kefu", true);
    show(board, "pnl_cengrong", false);
    show(board, "img_goumai", false);
    show(board, "img_biaoti/img_xinshoulibao", false);
    if (Node* frame = getUIbyName("img_kuang")) frame->setVisible(false);
    // The text wraps at 500 units. With its anchor at the top left and its position at (70, 700),
    // the box covers x 70 to 570 and y 700 down to 220. If the font yields no label, the card
    // stays without text.
    Label* text = Label::createWithTTF(contactText(), "fonts/YAFont.ttf", 20, Size(500, 480), TextHAlignment::LEFT,
                                       TextVAlignment::TOP);
    if (!text) return;
    text->setName("lab_kefu");
    text->setTextColor(Color4B(2, 45, 103, 255));
    text->setAnchorPoint(Vec2(0, 1));
    text->setPosition(70, 700);
    addChild(text, 5);
}

// Claimed achievements are recorded through the same addIdforFinish, so the pack's id must not
// equal a goal's id. The id is added and saved only after a grant: when the pack is missing from
// the table nothing is recorded, and a later tap tries again.
void UIAnnouncementLayer::claimOffer() {
    BaseGameData* data = BaseGameData::getInstance();
    std::vector<int> finished = data->getfinishi();
    // The offer can be opened again (a later daily reward ends on it): the pack is granted once.
    if (std::find(finished.begin(), finished.end(), kNewPlayerPack) == finished.end()) {
        if (shop_Data* pack = UIShopLayer::findPack(kNewPlayerPack)) {
            UIShopLayer::buyGift(pack);
            data->addIdforFinish(kNewPlayerPack);
            data->SaveData();
        } else {
            log("UIAnnouncementLayer: pack %d is missing from the gift table; nothing granted", kNewPlayerPack);
        }
    }
    toMainMenu();
}

void UIAnnouncementLayer::toMainMenu() { BaseUIFactory::ChangeLayer(screen::kAnnouncement, screen::kMain); }
