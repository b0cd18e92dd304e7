/*
 * Shows a dialog that highlights the boss's element badge, together with an element chart moved
 * clear of that badge. The dialog must be built first: it clears the old content and sets
 * highlight_, which the chart's placement reads.
 */
#include "tutorials/GuideBallBoss.h"

#include "data/BaseGameData.h"
#include "engine/render/Sprite.h"

using namespace eng;

namespace {
constexpr const char* kChart = "zy_shuxingban.png";
const Vec2 kChartAt(320, 600);
constexpr float kChartScale = 1.1f;
constexpr float kChartGap = 8;
} // namespace

GuideBallBoss* GuideBallBoss::create() {
    auto* g = new GuideBallBoss();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideBallBoss"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideBallBoss::start() {
    dialogStep(kText, guidetarget::HUD_BOSS_ELEMENT);
    if (Sprite* chart = Sprite::createWithSpriteFrameName(kChart)) {
        chart->setScale(kChartScale);
        Vec2 at = onScreen(kChartAt.x, kChartAt.y);
        // Below the highlight when it would cover the badge it points at.
        const float half = chart->getContentSize().height * kChartScale / 2;
        // Only heights are compared. A chart with half height 110 at y 600 reaches 710; for a
        // badge from 700 to 740 it moves to 700 - 8 - 110 = 582, so its top ends at 692.
        if (highlight_.size.height > 0 && at.y + half > highlight_.getMinY() && at.y - half < highlight_.getMaxY())
            at.y = highlight_.getMinY() - kChartGap - half;
        chart->setPosition(at);
        content_->addChild(chart, 5);
    }
}

void GuideBallBoss::dosth() {
    // Later taps must not save or dismiss again.
    if (done_) return;
    done_ = true;
    BaseGameData::getInstance()->setGuideBallBoss(false);
    BaseGameData::getInstance()->SaveData();
    dismiss();
}
