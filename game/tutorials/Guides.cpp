/*
 * Decides which tutorial overlay is due, builds it and marks it with a common tag so that a second
 * one is not stacked on it. Menu pages go through startOnPage(), where the page tag and the
 * profile flags select a guide that is added to the page at once. Battle overlays are returned to
 * the caller without being added. Those shown over a paused battle get a dismiss callback that
 * resumes it, provided the same battle is still running.
 */
#include "tutorials/Guides.h"

#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"
#include "engine/ui/Menu.h"
#include "tutorials/GuideBall.h"
#include "tutorials/GuideBallBoss.h"
#include "tutorials/GuideBallFull.h"
#include "tutorials/GuideInfinite.h"
#include "tutorials/GuideIntroduce.h"
#include "tutorials/GuidePlayFirst.h"
#include "tutorials/GuideSlot.h"
#include "tutorials/GuideStrong.h"
#include "ui/BaseUI.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace guides {

namespace {

enum class Due { None, Slot, PlayFirst, Strong, Infinite };

// The pages' order of precedence: the first tutorial whose flags are set.
Due dueOn(int page) {
    BaseGameData* d = BaseGameData::getInstance();
    // The draw tutorial needs both flags; with only one of them set the pages fall through to the
    // next tutorial in line.
    const bool slot = d->getGuideSlot() && d->getGuideFreeSlot();
    // Several flags may be set together, and the order of the tests settles it: with the slot and
    // play tutorials both pending, the main menu shows the slot one, while the mission map, which
    // tests only the play flag, shows the first battle.
    switch (page) {
    case screen::kMain:
        return slot ? Due::Slot
               : d->getGuidePlay()     ? Due::PlayFirst
               : d->getGuideStrong()   ? Due::Strong
               : d->getGuideInfinite() ? Due::Infinite
                                       : Due::None;
    case screen::kPartnerChoose: return slot ? Due::Slot : d->getGuidePlay() ? Due::PlayFirst : Due::None;
    case screen::kExtractPartner: return slot ? Due::Slot : Due::None;
    case screen::kMissionMap: return d->getGuidePlay() ? Due::PlayFirst : Due::None;
    case screen::kCharacter: return d->getGuideStrong() ? Due::Strong : Due::None;
    case screen::kBuyProps: return d->getGuidePlay() ? Due::PlayFirst : d->getGuideInfinite() ? Due::Infinite : Due::None;
    default: return Due::None;
    }
}

GuideLayer* make(Due due, int page) {
    switch (due) {
    case Due::Slot: return GuideSlot::create(page, 0);
    case Due::PlayFirst: return GuidePlayFirst::create(page, 0);
    case Due::Strong: return GuideStrong::create(page, 0);
    case Due::Infinite: return GuideInfinite::create(page, 0);
    case Due::None: break;
    }
    return nullptr;
}

GuideLayer* addTo(Node* parent, GuideLayer* guide, int z) {
    // Callers pass the result of make() straight in, so a null guide is the normal case of nothing
    // being due.
    if (!parent || !guide) return nullptr;
    guide->setTag(kGuideTag);
    parent->addChild(guide, z);
    return guide;
}

// Resumes the battle if it is still the one the overlay paused.
void resumeBattle(GameLayer* battle) {
    // The callbacks hold a plain pointer that may outlive its battle. Comparing it with the
    // current instance comes before any use of it, so a battle that has been replaced is not
    // touched.
    if (GameLayer::getInstance() == battle && battle) battle->resumeGame();
}

// A battle tutorial shows only while its flag is set (its callers check too).
bool due(const std::string& name, int step) {
    BaseGameData* d = BaseGameData::getInstance();
    if (name == "GuideIntroduce") return step == GuideIntroduce::SUPPLY ? d->getGuideItem() : d->getGuideBoom();
    if (name == "GuideBallBoss") return d->getGuideBallBoss();
    if (name == "GuideBallFull") return d->getGuideBallFull();
    // Unknown names pass here on purpose of the flow: createBattleGuide() rejects them further
    // down with a log line.
    return true;
}

// Joins the boxes of the ball buttons that exist, or returns an empty Rect if there are none.
// Buttons at (20, 100), (20, 200) and (20, 300), each 80 by 80, join to (20, 100, 80, 280) and
// with the margin become (10, 90, 100, 300).
Rect ballColumn(GameLayer* battle) {
    Rect column;
    for (int kind = 0; kind < 3; ++kind) {
        MenuItem* b = battle->getBallButton(kind);
        if (!b) continue;
        const Rect r = GuideLayer::screenBox(b);
        if (column.size.width <= 0) {
            column = r;
            continue;
        }
        const float x0 = std::min(column.getMinX(), r.getMinX()), y0 = std::min(column.getMinY(), r.getMinY());
        const float x1 = std::max(column.getMaxX(), r.getMaxX()), y1 = std::max(column.getMaxY(), r.getMaxY());
        column = Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // A little room round the buttons for the frame.
    constexpr float kColumnMargin = 10;
    if (column.size.width > 0)
        column = Rect(column.origin.x - kColumnMargin, column.origin.y - kColumnMargin,
                      column.size.width + 2 * kColumnMargin, column.size.height + 2 * kColumnMargin);
    return column;
}

} // namespace

GuideLayer* startOnPage(BaseUI* page) {
    if (!page || page->getChildByTag(kGuideTag)) return nullptr;
    return addTo(page, make(dueOn(page->getTag()), page->getTag()), GuideLayer::kPageZ);
}

GuideLayer* startFreeDrawReveal(BaseUI* machine) {
    if (!machine || machine->getChildByTag(kGuideTag)) return nullptr;
    // Step 1 selects the reveal. No flag is consulted here, so the caller must ask only when the
    // free partner has been drawn.
    return addTo(machine, GuideSlot::create(machine->getTag(), 1), GuideLayer::kPageZ);
}

Node* createBattleGuide(GameLayer* battle, const std::string& name, int step) {
    if (!battle) return nullptr;
    GuideLayer* guide = nullptr;
    // This case comes before the overlay and flag checks below, so neither can hold it back; step
    // is the result code.
    if (name == "GuideStrong") {
        // On a result panel: the battle is over, nothing to resume.
        guide = GuideStrong::create(step, 0);
        if (guide) guide->setTag(kGuideTag);
        return guide;
    }
    if (battle->getChildByTag(kGuideTag) || !due(name, step)) return nullptr;
    if (name == "GuideIntroduce") {
        guide = GuideIntroduce::create(step, 0, 0);
        // The supplies are explained over the pause panel, which keeps the battle paused.
        if (guide && step != GuideIntroduce::SUPPLY) guide->setOnDismiss([battle] { resumeBattle(battle); });
    } else if (name == "GuideBallBoss") {
        guide = GuideBallBoss::create();
        if (guide) guide->setOnDismiss([battle] { resumeBattle(battle); });
    } else if (name == "GuideBallFull") {
        // For this overlay step is the ball kind, and without a button of that kind there is
        // nothing to point at.
        MenuItem* button = battle->getBallButton(step);
        if (!button) return nullptr;
        const Rect r = GuideLayer::screenBox(button);
        guide = GuideBallFull::create(Vec2(r.getMidX(), r.getMidY()), r.size.width, r.size.height);
        // The paused button cannot hear the dismissing tap: the balls are thrown for it.
        if (guide) guide->setOnDismiss([battle, step] {
            resumeBattle(battle);
            // The instance is checked again because resumeBattle() does not report whether it
            // matched, and the button is looked up afresh instead of being kept from creation.
            if (GameLayer::getInstance() == battle) battle->useBall(battle->getBallButton(step));
        });
    } else {
        log("Guides: no battle tutorial \"%s\"", name.c_str());
        return nullptr;
    }
    // The tag works as the one-at-a-time mark only once the caller has added the overlay to the
    // battle, where getChildByTag() finds it.
    if (guide) guide->setTag(kGuideTag);
    return guide;
}

Node* createBallGuide(GameLayer* battle, const Vec2& at, const std::string& effect, int kind) {
    if (!battle || battle->getChildByTag(kGuideTag)) return nullptr;
    BaseGameData* d = BaseGameData::getInstance();
    // Any kind other than DROP_ITEM is governed by the spirit ball flag.
    if (!(kind == GuideBall::DROP_ITEM ? d->getGuideDropItem() : d->getGuideBall())) return nullptr;
    GuideBall* guide = GuideBall::create(at, effect, kind);
    if (!guide) return nullptr;
    const Rect column = ballColumn(battle);
    if (column.size.width > 0) guide->setBallColumn(column);
    guide->setOnDismiss([battle] { resumeBattle(battle); });
    guide->setTag(kGuideTag);
    return guide;
}

} // namespace guides
