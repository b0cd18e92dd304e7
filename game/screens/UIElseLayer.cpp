#include "screens/UIElseLayer.h"

#include "audio/SoundIds.h"
#include "engine/core/Director.h"
#include "screens/MenuNavigation.h"
#include "screens/PageButtons.h"
#include "screens/UIAnnouncementLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

UIElseLayer* UIElseLayer::create() { return createAndInit<UIElseLayer>(); }

bool UIElseLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/qita.csb", false)) return false;
    // Sharing has no channel in this build: its entry is taken off the board.
    if (auto* share = getUIbyName2("img_ban", "img_fengxiang")) {
        share->setVisible(false);
        if (auto* b = dynamic_cast<ui::Widget*>(share->getChildByName("btn_fenxiang"))) b->setTouchEnabled(false);
        share->setPositionX(share->getPositionX() + 10000);
    }
    Node* notices = getUIbyName2("img_ban", "img_gonggao");
    Node* settings = getUIbyName2("img_ban", "img_shezhi");
    if (notices) notices->setPositionY(notices->getPositionY() + 100);
    if (settings) settings->setPositionY(settings->getPositionY() + 70);
    pagebutton::bind(this, notices ? notices->getChildByName("btn_gonggao") : nullptr, sfx::kButton,
                     [this] { openNotices(); }, "btn_gonggao");
    pagebutton::bind(this, settings ? settings->getChildByName("btn_shezhi") : nullptr, sfx::kButton,
                     [this] { openSettings(); }, "btn_shezhi");
    if (auto* cover = getUIbyName<ui::Widget>("pnl_rongqi")) {
        Size vs = Director::getInstance()->getVisibleSize(), s = cover->getContentSize();
        if (s.width > 0 && s.height > 0) cover->setScale(vs.width / s.width, vs.height / s.height);
        cover->setTouchEnabled(true);
        cover->addTouchEventListener([this](Ref*, TouchEventType type) {
            if (type == TouchEventType::ENDED && canClick) close();
        });
    }
    return true;
}

void UIElseLayer::close() {
    if (Node* share = getChildByTag(screen::kShare)) {
        share->removeFromParent();
        return;
    }
    removeFromParent();
}

void UIElseLayer::openNotices() {
    RefPtr<UIElseLayer> keep(this);
    removeFromParent();
    UIAnnouncementLayer* card = UIAnnouncementLayer::creat(UIAnnouncementLayer::kContactCard);
    if (card) card->setTag(screen::kAnnouncement);
    menunav::leaveMain(card);
}

void UIElseLayer::openSettings() {
    RefPtr<UIElseLayer> keep(this);
    removeFromParent();
    menunav::leaveMain(screen::kSet);
}
