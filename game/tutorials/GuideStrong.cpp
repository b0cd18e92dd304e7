/*
 * Guides the first upgrade from a result panel through the main menu to the character page.
 * start() shows the opening step for where_, which holds either a result code or a page tag.
 * dosth() counts taps in advances_ and uses the count to choose the next step.
 */
#include "tutorials/GuideStrong.h"

#include "engine/base/Log.h"
#include "ui/ScreenIds.h"

using namespace guidetarget;

namespace {
constexpr const char* kResultClick = "快点我";
constexpr const char* kMenuText = "磨刀不误砍柴工，升升级更健康。";
constexpr const char* kMenuClick = "来嘛~点我~";
constexpr const char* kUpgradeClick = "快点我";
constexpr const char* kAgainText = "威力不够升级凑，再来一发加点儿油。";
constexpr const char* kAgainClick = "还点我";
constexpr const char* kBackClick = "快点我";
} // namespace

GuideStrong* GuideStrong::create(int where, int) {
    auto* g = new GuideStrong();
    g->where_ = where;
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideStrong"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideStrong::start() {
    switch (where_) {
    case VICTORY:
    case DEFEAT: clickStep(kResultClick, RESULT_BACK); break;
    case screen::kMain: dialogStep(kMenuText); break;
    case screen::kCharacter: clickStep(kUpgradeClick, CHARACTER_UPGRADE); break;
    default: eng::log("GuideStrong: no upgrade step for %d", where_); break;
    }
}

void GuideStrong::dosth() {
    const int advance = advances_++;
    // Taps 0, 1 and 2 show the dialog, the upgrade button again and the back button; later ones
    // change nothing. This branch returns before dismiss(), so the overlay stays up through the
    // whole series.
    if (where_ == screen::kCharacter) {
        // The upgrade below takes the first tap, then a dialog; then the upgrade again, then back.
        if (advance == 0) dialogStep(kAgainText);
        else if (advance == 1) clickStep(kAgainClick, CHARACTER_UPGRADE);
        else if (advance == 2) clickStep(kBackClick, CHARACTER_BACK);
        return;
    }
    if (where_ == screen::kMain && advance == 0) {
        clickStep(kMenuClick, MAIN_CHARACTERS);
        return;
    }
    dismiss();
}
