/*
 * Leads the player to the free partner draw, one overlay per page. start() chooses the opening
 * step from page_ and, on the capsule machine, from step_; dosth() then handles the taps. The main
 * menu turns its dialog into a highlighted button on the first tap, while the machine's reveal
 * changes the page itself.
 */
#include "tutorials/GuideSlot.h"

#include "engine/base/Log.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"

using namespace guidetarget;

namespace {
constexpr const char* kMenuText = "地狱之门大开，与恶魔的大战一触即发，你先去召唤个伙伴再去战斗吧。";
constexpr const char* kMenuClick = "点我";
constexpr const char* kChooseClick = "再点我";
constexpr const char* kMachineClick = "看你一表人才，这次就免费啦~";
constexpr const char* kRevealText = "好马配好鞍，伙伴带身边，别摸你小伙伴了，上战场吧。";
} // namespace

GuideSlot* GuideSlot::create(int pageTag, int step) {
    auto* g = new GuideSlot();
    g->page_ = pageTag;
    g->step_ = step;
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideSlot"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideSlot::start() {
    switch (page_) {
    case screen::kMain: dialogStep(kMenuText); break;
    case screen::kPartnerChoose: clickStep(kChooseClick, CHOOSE_DRAW); break;
    case screen::kExtractPartner:
        if (step_ == 0) clickStep(kMachineClick, MACHINE_DIAMOND);
        else dialogStep(kRevealText, MACHINE_RESULT);
        break;
    default: eng::log("GuideSlot: no free-draw step on page %d", page_); break;
    }
}

void GuideSlot::dosth() {
    const int advance = advances_++;
    if (page_ == screen::kMain && advance == 0) {
        clickStep(kMenuClick, MAIN_PARTNERS);
        return;
    }
    if (page_ == screen::kExtractPartner && step_ == 1) {
        // Dismissing has to come first: ChangeLayer removes the capsule page, and this overlay is
        // its child, so no member may be touched after that call.
        dismiss();
        BaseUIFactory::ChangeLayer(screen::kExtractPartner, screen::kPartnerChoose);
        return;
    }
    // The last tap of the page: it goes on to the button under the highlight.
    dismiss();
}
