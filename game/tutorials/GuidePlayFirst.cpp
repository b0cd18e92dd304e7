/*
 * Puts up the first-battle hint for the page it was created on. start() picks the step from the
 * page tag, and dosth() decides what follows a tap. The props page has two steps, so advances_
 * separates its first tap from later ones; on other pages a tap dismisses the overlay.
 */
#include "tutorials/GuidePlayFirst.h"

#include "engine/base/Log.h"
#include "ui/ScreenIds.h"

using namespace guidetarget;

namespace {
constexpr const char* kChooseClick = "点我";
constexpr const char* kMenuText = "闯关模式全凭实力，这里的恶魔可不好对付啊,骚年！";
constexpr const char* kMenuClick = "点我";
constexpr const char* kMapClick = "快点我";
constexpr const char* kPropsText = "这里可以购买终极武器，秒杀敌人还附赠清弹幕，但此道具每局只能带3个哟么么哒";
constexpr const char* kPropsClick = "点我没错";
} // namespace

GuidePlayFirst* GuidePlayFirst::create(int pageTag, int) {
    auto* g = new GuidePlayFirst();
    g->page_ = pageTag;
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuidePlayFirst"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuidePlayFirst::start() {
    switch (page_) {
    case screen::kPartnerChoose: clickStep(kChooseClick, CHOOSE_BACK); break;
    case screen::kMain: clickWithDialogStep(kMenuText, kMenuClick, MAIN_STAGE); break;
    case screen::kMissionMap: clickStep(kMapClick, MAP_FIRST_MISSION); break;
    case screen::kBuyProps: dialogStep(kPropsText, PROPS_LIST); break;
    default: eng::log("GuidePlayFirst: no first-battle step on page %d", page_); break;
    }
}

void GuidePlayFirst::dosth() {
    // The page test comes first, so the counter moves only on the props page: tap one finds 0 and
    // points at the start button, tap two finds 1 and dismisses.
    if (page_ == screen::kBuyProps && advances_++ == 0) {
        clickStep(kPropsClick, PROPS_START);
        return;
    }
    dismiss();
}
