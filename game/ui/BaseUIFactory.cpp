/*
 * Builds pages by id and swaps them on the running scene's root layer. ChangeLayer() removes the
 * old page by tag, locks the new one against taps, adds it, shifts it by the screen offset and
 * hands it to enter(). The entrance animations finish by calling ChangeClick(), which unlocks the
 * page. Pages that exist only once are first reset to a resting state, since they may still carry
 * the position, scale or actions of an earlier visit.
 */
#include "ui/BaseUIFactory.h"

#include <cmath>
#include <map>

#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "screens/UIAchievementLayer.h"
#include "net/UIInviteCodeLayer.h"
#include "net/UINickNameLayer.h"
#include "net/UISeniorityLayer.h"
#include "screens/UIAnnouncementLayer.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UICharacterLayer.h"
#include "screens/UICover.h"
#include "screens/UIElseLayer.h"
#include "screens/UIGiftsLayer.h"
#include "screens/UIHandBookLayer.h"
#include "screens/UIHasPartnerLayer.h"
#include "screens/UILogoLayer.h"
#include "screens/UIMainLayer.h"
#include "screens/UIMissionMap.h"
#include "screens/UIPartnerBagLayer.h"
#include "screens/UIPartnerChooseLayer.h"
#include "screens/UIRewardLayer.h"
#include "screens/UISetLayer.h"
#include "screens/UIShareLayer.h"
#include "screens/UIShopLayer.h"
#include "screens/UISplash.h"
#include "ui/GameUILayer.h"
#include "ui/Util.h"

using namespace eng;

bool BaseUIFactory::hasRealPage(int id) { return id == screen::kLogo || id == screen::kCover || id == screen::kSplash; }

BaseUI* BaseUIFactory::singleInstance(int id, BaseUI* (*make)()) {
    // Never destroyed: these pages live for the whole process and keep their state between visits.
    static auto* pages = new std::map<int, RefPtr<BaseUI>>();
    // The map's reference keeps a page alive after it leaves its parent. Only the first successful
    // call for an id uses make; if that returns null the slot stays empty and the next call tries
    // again.
    RefPtr<BaseUI>& page = (*pages)[id];
    if (!page) page = make ? make() : BaseUI::create();
    return page.get();
}

namespace {

// A single-instance page handed out to be added again: out of its old place, at rest.
BaseUI* detached(BaseUI* page) {
    if (!page) return nullptr;
    // A node can have only one parent, so it must leave the old one before it is added again.
    if (page->getParent()) page->removeFromParent();
    page->stopAllActions();
    // ChangeLayer() adds the screen offset to the current position. Without this reset an offset
    // of 80 would put the page at 80 on the first visit and 160 on the second.
    page->setPosition(Vec2::ZERO);
    page->setScale(1.0f);
    return page;
}

} // namespace

BaseUI* BaseUIFactory::createUIByType(int id, int arg) {
    // Ids out of range and the board give null, whereas an id in range without a case of its own
    // gets a bare page below.
    if (id < kFirstId || id > kLastId || id == screen::kBoard) return nullptr;
    BaseUI* page = nullptr;
    switch (id) {
    case screen::kLogo: page = UILogoLayer::create(); break;
    case screen::kMain: page = UIMainLayer::create(); break;
    case screen::kElse: page = UIElseLayer::create(); break;
    case screen::kAnnouncement: page = UIAnnouncementLayer::creat(screen::kAnnouncement); break;
    // The partner lists exist once (owned partners, bag, handbook).
    case screen::kHasPartner: page = detached(UIHasPartnerLayer::getInstance()); break;
    case screen::kPartnerBag: page = detached(UIPartnerBagLayer::getInstance()); break;
    case screen::kHandBook: page = detached(UIHandBookLayer::getInstance()); break;
    case screen::kPartnerChoose: page = UIPartnerChooseLayer::create(); break;
    case screen::kReward: page = UIRewardLayer::create(); break;
    case screen::kCover: page = UICover::create(); break;
    case screen::kSplash: page = UISplash::create(); break;
    // The value -1, which ChangeLayer() passes, means no argument and becomes 0 here.
    case screen::kBuyProps: page = UIBuyPropsLayer::creat(arg == -1 ? 0 : arg, screen::kMain); break;
    case screen::kShop: page = UIShopLayer::create(); break;
    case screen::kGifts: page = UIGiftsLayer::create(); break;
    case screen::kAchievement: page = UIAchievementLayer::create(); break;
    case screen::kCharacter: page = UICharacterLayer::create(); break;
    case screen::kSet: page = UISetLayer::create(); break;
    case screen::kShare: page = UIShareLayer::create(); break;
    case screen::kMissionMap: page = UIMissionMap::create(); break;
    case screen::kSeniority: page = UISeniorityLayer::create(); break;
    case screen::kNickName: page = UINickNameLayer::create(); break;
    // The code page is made for both ids; 10024 is also the reward details pop-up's tag.
    case screen::kInviteCode:
    case screen::kRewardDetails: page = UIInviteCodeLayer::create(); break;
    default:
        // Pages built elsewhere (property, capsule, exchange pages, currency bar, gift details)
        // and pages still to come are bare pages that carry their id.
        page = BaseUI::create();
        break;
    }
    (void)arg;
    // ChangeLayer() finds the page to remove by this tag, so it must equal the id.
    if (page) page->setTag(id);
    return page;
}

void BaseUIFactory::enter(BaseUI* page, bool toMain, bool popIn) {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    // The main menu has no entrance here: the background moves 1000 to the left of where it
    // stands, and the function returns without calling ChangeClick(). This case wins over popIn.
    if (toMain) {
        if (Node* bg = root ? root->getChildByName("spr_bg_main") : nullptr)
            bg->setPositionX(bg->getPositionX() - 1000);
        return;
    }
    if (popIn) {
        page->setScale(0.3f);
        // The callback runs as part of the page's own action, after the scaling, so stopping the
        // page's actions early also drops the unlock.
        page->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.3f, 1.0f), 0.3f),
                                         CallFunc::create([page] { page->ChangeClick(); })));
        return;
    }
    // The current position is taken as the resting place, cut to whole units: from x = 40.6 the
    // page starts at -280 and slides to 40.
    float x = std::trunc(page->getPositionX()), y = std::trunc(page->getPositionY());
    page->setPosition(x - 320, y);
    page->runAction(Sequence::create(EaseElasticOut::create(MoveTo::create(0.1f, Vec2(x, y)), 0.3f),
                                     CallFunc::create([page] { page->ChangeClick(); })));
}

void BaseUIFactory::ChangeLayer(int fromId, int toId) {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    if (!root) return;
    // The old page goes before the new one is built, so a failed creation below leaves the root
    // without either.
    root->removeChildByTag(fromId, true);
    BaseUI* page = createUIByType(toId, -1);
    if (!page) return;
    // Locked before it is added, so that the page takes no taps until its entrance is over.
    page->setCanClick(false);
    root->addChild(page);
    // The offset must be applied before enter(), which reads the position as the end of the slide.
    page->setPosition(page->getPosition() + Util::getOffset());
    enter(page, toId == screen::kMain, toId == screen::kAnnouncement);
}

// For a page the caller has already built. Its tag must be set beforehand, as it decides whether
// this is the main menu and lets a later change remove the page; it always slides in rather than
// popping. A null page just removes the old one.
void BaseUIFactory::ChangeLayer(int fromId, BaseUI* page) {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    if (!root) return;
    root->removeChildByTag(fromId, true);
    if (!page) return;
    page->setCanClick(false);
    root->addChild(page);
    page->setPosition(page->getPosition() + Util::getOffset());
    enter(page, page->getTag() == screen::kMain, false);
}
