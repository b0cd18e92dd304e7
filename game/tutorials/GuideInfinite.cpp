/*
 * Walks through two steps on either of two pages: start explains a widget in a dialog, the first
 * dosth replaces it with a click step on a button, and the second dismisses the overlay. No flag
 * is cleared or saved here.
 */
#include "tutorials/GuideInfinite.h"

#include "engine/base/Log.h"
#include "ui/ScreenIds.h"

using namespace guidetarget;

namespace {
constexpr const char* kMenuText = "你可以去对抗恶魔的前线了，不但有钱捞，一不小心还能上个排行榜。";
constexpr const char* kMenuClick = "快点我";
constexpr const char* kPropsText = "这些是战斗前可购买的道具，关键时刻能扭转乾坤，记得揣几个在身上(＾Ｕ＾)ノ";
constexpr const char* kPropsClick = "快点点我";
} // namespace

GuideInfinite* GuideInfinite::create(int pageTag, int) {
    auto* g = new GuideInfinite();
    g->page_ = pageTag;
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideInfinite"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideInfinite::start() {
    switch (page_) {
    case screen::kMain: dialogStep(kMenuText, MAIN_QUICK_PANEL); break;
    case screen::kBuyProps: dialogStep(kPropsText, PROPS_LIST); break;
    default: eng::log("GuideInfinite: no endless-run step on page %d", page_); break;
    }
}

void GuideInfinite::dosth() {
    // The counter is raised after the comparison, so only the first call sees 0 and builds the
    // click step.
    if (advances_++ == 0) {
        if (page_ == screen::kMain) clickStep(kMenuClick, MAIN_QUICK);
        else clickStep(kPropsClick, PROPS_START);
        return;
    }
    dismiss();
}
