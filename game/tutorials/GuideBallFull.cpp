/*
 * Highlights a given button in click mode with a bubble and a text box. The base class calls dosth
 * only for taps inside the button's rectangle, and dosth clears the flag, saves and dismisses.
 */
#include "tutorials/GuideBallFull.h"

#include "data/BaseGameData.h"

using namespace eng;

namespace {
constexpr const char* kClick = "快点我";
} // namespace

GuideBallFull* GuideBallFull::create(const Vec2& position, float width, float height) {
    auto* g = new GuideBallFull();
    // Turns the centre into a lower left corner: centre (60, 400) with size 80 by 80 starts at
    // (20, 360).
    g->button_ = Rect(position.x - width / 2, position.y - height / 2, width, height);
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideBallFull"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideBallFull::start() {
    createClickWithDialog(kText, kClick, button_.origin.x, button_.origin.y, button_.size.width, button_.size.height, rich_);
}

void GuideBallFull::dosth() {
    if (done_) return;
    done_ = true;
    BaseGameData::getInstance()->setGuideBallFull(false);
    BaseGameData::getInstance()->SaveData();
    dismiss();
}
