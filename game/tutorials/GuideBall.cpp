/*
 * Runs two tutorials on one overlay. DROP_ITEM is a dialog with a picture that finishes on the
 * first tap. BALL goes through stages: showBall flies the ball in, showPointers runs when it lands
 * and sets ready_, a tap then makes dosth fly it back, and finish runs on arrival. The flags
 * ready_, leaving_ and done_ keep these stages in order, and both kinds end in finish, which
 * stores the cleared flag before the overlay goes.
 */
#include "tutorials/GuideBall.h"

#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/ui/CSLoader.h"

using namespace eng;

namespace {
constexpr const char* kItemsPicture = "zy_daoju.png";
constexpr const char* kBallPanel = "zy_jinglingban.png";
constexpr const char* kColumnFrame = "zy_kuang.png";
constexpr const char* kArrow = "zy_jiantou.png";
const Vec2 kItemsAt(320, 540);
// The ball buttons' column of the design layout (right-handed play), and where the pointers stand
// from its centre; left-handed play mirrors them.
const Rect kDesignColumn(0, 290, 100, 300);
// With the design column, centred on (50, 440), the arrow stands at (120, 500) and the ball at
// (175, 535).
const Vec2 kArrowFromColumn(70, 60);
const Vec2 kBallFromColumn(125, 95);
// The panel stands below the ball and the arrow, so neither hides part of it.
const Vec2 kPanelFromColumn(295, -130);
const Rect kColumnInsets(30, 30, 40, 240);
constexpr float kFly = 0.5f;
constexpr float kShadeFade = 0.5f;
constexpr int kShadeAlpha = 100;
constexpr int kPointerTag = 11;
} // namespace

GuideBall* GuideBall::create(const Vec2& at, const std::string& effect, int kind) {
    auto* g = new GuideBall();
    g->at_ = at;
    g->effect_ = effect;
    g->kind_ = kind;
    // A default for callers that set no column. setBallColumn must come before the overlay enters
    // the scene: showBall and showPointers each read column_, and a change between them would part
    // the ball from its frame.
    g->column_ = kDesignColumn;
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    g->setName("GuideBall"); // how scripts and tests tell the tutorials apart
    return g;
}

void GuideBall::start() {
    if (kind_ == DROP_ITEM) {
        dialogStep(kDropText);
        if (Sprite* items = Sprite::createWithSpriteFrameName(kItemsPicture)) {
            items->setPosition(onScreen(kItemsAt.x, kItemsAt.y));
            content_->addChild(items, 5);
        }
        return;
    }
    showBall();
}

// Sets mode_ and touchRect_ by hand instead of calling dialogStep, which would also build a text
// box.
void GuideBall::showBall() {
    clearContent();
    mode_ = DIALOG; // every tap is the tutorial's (only one after the pointers does anything)
    touchRect_ = Rect(Vec2::ZERO, Director::getInstance()->getVisibleSize());
    const Size vs = Director::getInstance()->getVisibleSize();
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, 255), vs.width, vs.height);
    black->setOpacity(0);
    black->runAction(FadeTo::create(kShadeFade, kShadeAlpha));
    content_->addChild(black);
    // 1 for a column in the left half of the screen, -1 in the right half. At a width of 640, a
    // column centred on x 590 gives -1, and the ball flies to 590 - 125 = 465.
    const float side = column_.getMidX() < vs.width / 2 ? 1.0f : -1.0f;
    const Vec2 column(column_.getMidX(), column_.getMidY());
    const Vec2 target = column + Vec2(kBallFromColumn.x * side, kBallFromColumn.y);
    ball_ = CSLoader::createPlayingNode(effect_, true);
    if (!ball_) ball_ = Node::create(); // the pointers still show without the animation
    ball_->setPosition(at_);
    content_->addChild(ball_, 10);
    // The pointers wait for the end of the flight, because they are placed around the ball's final
    // position.
    ball_->runAction(Sequence::create(EaseBackIn::create(MoveTo::create(kFly, target)),
                                      CallFunc::create([this] { showPointers(); })));
}

void GuideBall::showPointers() {
    const Size vs = Director::getInstance()->getVisibleSize();
    const float side = column_.getMidX() < vs.width / 2 ? 1.0f : -1.0f;
    const Vec2 column(column_.getMidX(), column_.getMidY());
    ball_->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(0.8f, 1.2f), ScaleTo::create(0.8f, 0.8f))));
    if (Sprite* panel = Sprite::createWithSpriteFrameName(kBallPanel)) {
        // The panel is mirrored about the middle of the screen, not about the column. At a width
        // of 640 a left column gives 320 + (295 - 320 + 50) = 345, a right one 320 - 25 = 295.
        // Only the height follows the actual column.
        panel->setPosition(Vec2(vs.width / 2 + (kPanelFromColumn.x - vs.width / 2 + kDesignColumn.getMidX()) * side,
                                column.y + kPanelFromColumn.y));
        panel->setName(kTapName);
        // Panel, frame and arrow share this tag, by which dosth finds and removes them.
        content_->addChild(panel, 5, kPointerTag);
    }
    if (Scale9Sprite* frame = Scale9Sprite::createWithSpriteFrameName(kColumnFrame, kColumnInsets)) {
        frame->setContentSize(column_.size);
        frame->setAnchorPoint(Vec2(0.5f, 0.5f));
        frame->setPosition(column);
        frame->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.2f, 1.0f))));
        content_->addChild(frame, 5, kPointerTag);
    }
    if (Sprite* arrow = Sprite::createWithSpriteFrameName(kArrow)) {
        arrow->setScale(0.8f);
        arrow->setRotation(-90 * side); // pointing at the column
        arrow->setPosition(column + Vec2(kArrowFromColumn.x * side, kArrowFromColumn.y));
        // The two moves cancel out, so the arrow does not drift however long it waits.
        arrow->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.2f, Vec2(10 * side, 0)), MoveBy::create(0.2f, Vec2(-10 * side, 0)))));
        content_->addChild(arrow, 5, kPointerTag);
    }
    // Set even when a picture could not be created, so the tutorial can still be ended by a tap.
    ready_ = true;
}

void GuideBall::dosth() {
    if (kind_ == DROP_ITEM) {
        finish();
        return;
    }
    // Taps during the flight in are dropped, and so are those during the flight back, which would
    // otherwise start it again.
    if (!ready_ || leaving_) return;
    // Set before the removal below, which loops because getChildByTag hands out one node at a
    // time.
    leaving_ = true;
    while (Node* pointer = content_->getChildByTag(kPointerTag)) pointer->removeFromParent();
    // The endless pulse has to stop here, or it would go on scaling the ball during its way back.
    ball_->stopAllActions();
    ball_->runAction(Sequence::create(MoveTo::create(kFly, at_), CallFunc::create([this] { finish(); })));
}

// The flag is cleared and saved before dismiss, so the dismiss hook already finds the stored
// state.
void GuideBall::finish() {
    if (done_) return;
    done_ = true;
    BaseGameData* data = BaseGameData::getInstance();
    if (kind_ == DROP_ITEM) data->setGuideDropItem(false);
    else data->setGuideBall(false);
    data->SaveData();
    dismiss();
}
