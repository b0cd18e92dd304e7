/*
 * Wires the three entries of the pop-up and the cover behind its board. The share panel opens as a
 * child of this pop-up, which stays; notices and settings remove the pop-up first and then leave
 * the main menu through menunav. A tap on the cover goes to close, which works in two stages while
 * a share panel is open.
 */
#include "screens/UIElseLayer.h"

#include "audio/SoundIds.h"
#include "engine/core/Director.h"
#include "screens/MenuNavigation.h"
#include "screens/PageButtons.h"
#include "screens/UIAnnouncementLayer.h"
#include "screens/UIShareLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

UIElseLayer* UIElseLayer::create() { return createAndInit<UIElseLayer>(); }

bool UIElseLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/qita.csb", false)) return false;
    // The share entry opens the share panel over this pop-up and closes it again.
    Node* share = getUIbyName2("img_ban", "img_fengxiang");
    pagebutton::bind(this, share ? share->getChildByName("btn_fenxiang") : nullptr, sfx::kButton,
                     [this] { UIShareLayer::toggle(this); }, "btn_fenxiang");
    Node* notices = getUIbyName2("img_ban", "img_gonggao");
    Node* settings = getUIbyName2("img_ban", "img_shezhi");
    pagebutton::bind(this, notices ? notices->getChildByName("btn_gonggao") : nullptr, sfx::kButton,
                     [this] { openNotices(); }, "btn_gonggao");
    pagebutton::bind(this, settings ? settings->getChildByName("btn_shezhi") : nullptr, sfx::kButton,
                     [this] { openSettings(); }, "btn_shezhi");
    if (auto* cover = getUIbyName<ui::Widget>("pnl_rongqi")) {
        Size vs = Director::getInstance()->getVisibleSize(), s = cover->getContentSize();
        // Stretches the cover over the visible area: 640 by 480 on a 1280 by 720 view gives scales
        // 2 and 1.5. A zero size is left alone, since it would divide by zero.
        if (s.width > 0 && s.height > 0) cover->setScale(vs.width / s.width, vs.height / s.height);
        cover->setTouchEnabled(true);
        cover->addTouchEventListener([this](Ref*, TouchEventType type) {
            if (type == TouchEventType::ENDED && canClick) close();
        });
    }
    return true;
}

void UIElseLayer::close() {
    // A panel already closing does not count, so a tap then removes the pop-up itself.
    if (auto* share = dynamic_cast<UIShareLayer*>(getChildByTag(screen::kShare)); share && !share->isClosing()) {
        share->close();
        return;
    }
    removeFromParent();
}

void UIElseLayer::openNotices() {
    // removeFromParent may drop the last reference while this handler is still running.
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
