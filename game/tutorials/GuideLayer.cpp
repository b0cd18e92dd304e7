/*
 * Builds the steps of a tutorial overlay and routes its taps. Everything a step shows hangs below
 * content_, and each step builder clears that before it sets mode_, touchRect_ and highlight_
 * anew. onTouchBegan reads the mode and rectangle to decide whether a tap reaches dosth, where
 * derived classes build the next step or call dismiss. Order matters while building: the text box
 * is placed last, since it avoids the highlight and bubble already there.
 */
#include "tutorials/GuideLayer.h"

#include <algorithm>

#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "ui/PageText.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr const char* kHighlightFrame = "zy_anban.png";
constexpr const char* kBox = "zy_kuang1.png";
constexpr const char* kFigure = "zy_tu.png";
constexpr const char* kArrow = "zy_jiantou.png";
const Rect kHighlightInsets(10, 10, 10, 10);
const Rect kBoxInsets(30, 30, 20, 20);
const Vec2 kDialogCentre(320, 200);
const Vec2 kDialogCentreHigh(320, 700); // when the usual place would cover what is pointed at
constexpr float kBubblePadW = 30, kBubblePadH = 20;
constexpr float kBubbleGap = 20;
constexpr float kScreenMargin = 6;
constexpr int kBoxZ = 10;

// Used for both the hole in the shade and the frame around it, so the two shrink and grow in step.
ActionInterval* pulse() {
    return RepeatForever::create(Sequence::create(ScaleTo::create(0.5f, 0.95f), ScaleTo::create(0.5f, 1.0f)));
}

ActionInterval* bob() {
    return RepeatForever::create(
        Sequence::create(Spawn::create(MoveBy::create(0.15f, Vec2(0, 3)), ScaleTo::create(0.15f, 0.9f)),
                         Spawn::create(MoveBy::create(0.15f, Vec2(0, -3)), ScaleTo::create(0.15f, 1.0f))));
}

LayerColor* shade() {
    const Size vs = Director::getInstance()->getVisibleSize();
    LayerColor* black = LayerColor::create(Color4B(0, 0, 0, GuideLayer::kShadeAlpha), vs.width, vs.height);
    black->setPosition(Director::getInstance()->getVisibleOrigin());
    return black;
}

Rect screenRect() {
    const Size vs = Director::getInstance()->getVisibleSize();
    const Vec2 o = Director::getInstance()->getVisibleOrigin();
    return Rect(o.x, o.y, vs.width, vs.height);
}

} // namespace

GuideLayer* GuideLayer::create() {
    auto* g = new GuideLayer();
    if (!g->init()) {
        delete g;
        return nullptr;
    }
    g->autorelease();
    return g;
}

bool GuideLayer::init() {
    if (!Layer::init()) return false;
    setContentSize(Director::getInstance()->getVisibleSize());
    // A layer of its own lets clearContent wipe a whole step at once.
    content_ = Layer::create();
    addChild(content_);
    auto* listener = EventListenerTouchOneByOne::create();
    // With swallowing on, a true result from onTouchBegan keeps the touch from the listeners
    // below, and false lets it pass on to them.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void GuideLayer::onEnter() {
    // Screen coordinates whatever the parent's place (pages and panels sit at the origin anyway).
    if (Node* p = getParent()) setPosition(p->convertToNodeSpace(Vec2::ZERO));
    Layer::onEnter();
    // onEnter runs again if the overlay re-enters a scene; the flag keeps that from resetting a
    // tutorial to its first step. start is called here, not in init, because targetRect needs the
    // parent.
    if (!started_) {
        started_ = true;
        start();
    }
}

Vec2 GuideLayer::onScreen(float x, float y) { return Vec2(x, y) + Util::getOffset(); }

// Takes the extremes of all four corners, since a rotated or mirrored node may have any of them
// lowest or leftmost. Mirrored corners at x 300 and 200 give x 200 and width 100. A null node
// gives an empty rectangle.
Rect GuideLayer::screenBox(const Node* n) {
    if (!n) return Rect();
    const Size s = n->getContentSize();
    const Vec2 corners[] = {n->convertToWorldSpace(Vec2(0, 0)), n->convertToWorldSpace(Vec2(s.width, 0)),
                            n->convertToWorldSpace(Vec2(0, s.height)), n->convertToWorldSpace(Vec2(s.width, s.height))};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// An invisible node ends the search in its whole branch, so a visible child of a hidden panel is
// not found.
Node* GuideLayer::findNamed(Node* root, const std::string& name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->getName() == name) return root;
    for (Node* c : root->getChildren())
        if (Node* f = findNamed(c, name)) return f;
    return nullptr;
}

Node* GuideLayer::findTagged(Node* root, int tag) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->getTag() == tag) return root;
    for (Node* c : root->getChildren())
        if (Node* f = findTagged(c, tag)) return f;
    return nullptr;
}

// The highlight is reset along with the nodes, or a text box built next would dodge a rectangle no
// longer shown. mode_ and touchRect_ are left for the next builder to set.
void GuideLayer::clearContent() {
    content_->removeAllChildren();
    highlight_ = Rect();
}

void GuideLayer::dismiss() {
    // Keeps the overlay alive past its removal, as the hook is still to be read from it.
    RefPtr<GuideLayer> keep(this);
    removeFromParent();
    if (onDismiss_) {
        // The hook is moved to a local and the member cleared before the call, so it runs once and
        // may itself set a new hook. It runs after the removal, when the overlay is already out of
        // the tree.
        std::function<void()> fn = std::move(onDismiss_);
        onDismiss_ = nullptr;
        fn();
    }
}

bool GuideLayer::onTouchBegan(Touch* touch, Event*) {
    // The result is fixed by the mode the tap arrived in, even if dosth switches to another. After
    // dosth no member is read here, as the overlay may have been dismissed.
    if (mode_ == DIALOG) {
        dosth();
        return true;
    }
    if (mode_ == CLICK && touchRect_.containsPoint(touch->getLocation())) {
        // Not claimed: the same tap goes on to the button under the highlight.
        dosth();
        return false;
    }
    return true; // outside: swallowed, nothing below hears of it
}

// ---- the builders ----------------------------------------------------------------------------

void GuideLayer::showGuide(int mode, const std::string& text, float x, float y, float w, float h) {
    // Dialog mode ignores the rectangle passed in, and a mode other than these two builds nothing.
    if (mode == DIALOG) createDialog(text, 0, 0, 0, 0, rich_);
    else if (mode == CLICK) createClickWithStr(text, x, y, w, h, rich_);
}

// Only draws the highlight and records it; clearing the old step and setting mode_ and touchRect_
// are left to the caller. The pulse is visual only: the area that takes taps keeps its full size.
void GuideLayer::createClick(float x, float y, float w, float h) {
    const Vec2 centre(x + w / 2, y + h / 2);
    highlight_ = Rect(x, y, w, h);
    auto* clip = ClippingNode::create();
    // Inverted, the stencil cuts its own shape out: the shade is drawn everywhere but in the hole.
    clip->setInverted(true);
    DrawNode* hole = DrawNode::create();
    // Drawn around the node's own origin, so that scaling shrinks it towards its middle. A 100 by
    // 40 target runs from (-50, -20) to (50, 20).
    hole->drawSolidRect(Vec2(-w / 2, -h / 2), Vec2(w / 2, h / 2), Color4F(1, 1, 1, 1));
    hole->setPosition(centre);
    hole->runAction(pulse());
    clip->setStencil(hole);
    clip->addChild(shade());
    content_->addChild(clip);
    if (Scale9Sprite* frame = Scale9Sprite::createWithSpriteFrameName(kHighlightFrame, kHighlightInsets)) {
        frame->setContentSize(Size(w + 1, h + 1));
        frame->setAnchorPoint(Vec2(0.5f, 0.5f));
        frame->setPosition(centre);
        frame->setName(kHighlightName);
        frame->runAction(pulse());
        content_->addChild(frame, 1);
    }
}

// Rich text is wrapped at kTextWidth and ignores `box`; only the plain label uses it.
Node* GuideLayer::textNode(const std::string& text, int rich, const Size& box) const {
    if (rich) {
        PageText* t = PageText::create();
        t->setWidth(kTextWidth);
        t->setHAlignment(1);
        t->parse("[s 22]" + text);
        return t;
    }
    Label* l = Label::createWithTTF(text, kFont, kFontSize, box, TextHAlignment::CENTER, TextVAlignment::CENTER);
    l->setTextColor(Color4B(0, 0, 0, 255));
    return l;
}

// Reads mode_, highlight_ and the bubble in content_, so all of these must be in place before the
// call.
void GuideLayer::addDialogBox(const std::string& text, float minHeight, int rich) {
    Node* label = textNode(text, rich, Size(kTextWidth, 60));
    // The box grows with a text of more lines than it was drawn for, so no line spills out.
    const float height = std::max(minHeight, label->getContentSize().height + 30);
    Scale9Sprite* box = Scale9Sprite::createWithSpriteFrameName(kBox, kBoxInsets);
    if (!box) return;
    box->setContentSize(Size(kDialogWidth, height));
    box->setAnchorPoint(Vec2(0.5f, 0.5f));
    // At its usual place, unless it would cover the highlight or the bubble and the high place
    // would not (a highlight as large as a list is covered either way).
    auto covers = [&](const Vec2& c) {
        // At the usual place a box 80 high covers x 50 to 590 and y 160 to 240, before the screen
        // offset. A button between y 180 and 220 in that span sends it up to y 700.
        const Rect place(c.x - kDialogWidth / 2, c.y - height / 2, kDialogWidth, height);
        bool hit = highlight_.size.width > 0 && place.intersectsRect(highlight_);
        if (Node* bubble = content_->getChildByName(kBubbleName)) hit = hit || place.intersectsRect(bubble->getBoundingBox());
        return hit;
    };
    Vec2 at = onScreen(kDialogCentre.x, kDialogCentre.y);
    const Vec2 high = onScreen(kDialogCentreHigh.x, kDialogCentreHigh.y);
    // When both places would cover something, the box stays at the usual one.
    if (covers(at) && !covers(high)) at = high;
    box->setPosition(at);
    // In click mode kTapName already belongs to the highlight frame, so the box takes another name
    // there.
    box->setName(mode_ == DIALOG ? kTapName : kDialogName);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(Vec2(kDialogWidth / 2, height / 2));
    box->addChild(label, 1);
    if (Sprite* figure = Sprite::createWithSpriteFrameName(kFigure)) {
        figure->setAnchorPoint(Vec2(0, 0));
        figure->setPosition(Vec2(0, height));
        box->addChild(figure, -1);
    }
    content_->addChild(box, kBoxZ);
}

void GuideLayer::createDialog(const std::string& text, float x, float y, float w, float h, int rich) {
    clearContent();
    mode_ = DIALOG;
    touchRect_ = screenRect();
    // A rectangle of zero width and height means no target. The shade is added here only in that
    // case, because createClick brings its own and two would darken the screen twice.
    if (w == 0 && h == 0) content_->addChild(shade());
    else createClick(x, y, w, h);
    addDialogBox(text, kDialogHeight, rich);
}

// Lays out from the text outwards: the label's size gives the bubble's, that decides the side and
// the sideways shift, and the arrow is fitted between bubble and rectangle.
void GuideLayer::createClickWithStr(const std::string& text, float x, float y, float w, float h, int rich) {
    clearContent();
    mode_ = CLICK;
    touchRect_ = Rect(x, y, w, h);
    createClick(x, y, w, h);
    if (Node* frame = content_->getChildByName(kHighlightName)) frame->setName(kTapName);

    // The plain label gets no fixed box here, so its measured size is that of the text and the
    // bubble fits closely.
    Node* label = rich ? textNode(text, rich, Size()) : Label::createWithTTF(text, kFont, kFontSize);
    if (auto* plain = dynamic_cast<Label*>(label)) plain->setTextColor(Color4B(0, 0, 0, 255));
    const Size ts = label->getContentSize();
    const Size bs(ts.width + kBubblePadW, ts.height + kBubblePadH);
    Scale9Sprite* bubble = Scale9Sprite::createWithSpriteFrameName(kBox, kBoxInsets);
    Sprite* arrow = Sprite::createWithSpriteFrameName(kArrow);
    // Without the bubble picture the step still works: the highlight is up and the taps are
    // already set.
    if (!bubble) return;
    bubble->setContentSize(bs);
    bubble->setAnchorPoint(Vec2(0.5f, 0.5f));
    bubble->setName(kBubbleName);
    if (rich) {
        label->setAnchorPoint(Vec2(0, 0));
        label->setPosition(Vec2(kBubblePadW / 2, kBubblePadH / 2));
    } else {
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(Vec2(bs.width / 2, bs.height / 2));
    }
    bubble->addChild(label);

    const Rect screen = screenRect();
    // A missing arrow counts as height 0, which moves the bubble closer to the rectangle.
    const float arrowH = arrow ? arrow->getContentSize().height : 0;
    const float targetX = x + w / 2;
    // Above the rectangle, or below it when the bubble would leave the top of the screen; and
    // moved sideways to stay on screen, the arrow still over the rectangle's middle.
    float cy = y + h + arrowH + kBubbleGap;
    // For a rectangle from y 800 to 900, an arrow 40 high and a bubble 50 high, the centre would
    // be 960 and the top 985. On a screen ending at 960 that passes the limit of 954, so the
    // bubble goes to 800 - 40 - 20 = 740.
    const bool below = cy + bs.height / 2 > screen.getMaxY() - kScreenMargin;
    if (below) cy = y - arrowH - kBubbleGap;
    // std::clamp needs a lower bound no greater than the upper one, which the inner max ensures. A
    // bubble 660 wide on a 640 screen has bounds 336 and 304; the upper becomes 336, and the
    // bubble starts at the left margin.
    const float cx = std::clamp(targetX, screen.getMinX() + bs.width / 2 + kScreenMargin,
                                std::max(screen.getMinX() + bs.width / 2 + kScreenMargin, screen.getMaxX() - bs.width / 2 - kScreenMargin));
    bubble->setPosition(Vec2(cx, cy));
    content_->addChild(bubble, kBoxZ);
    if (arrow) {
        const float edge = std::min(14.0f, bs.width / 2);
        // Keeps the arrow's centre 14 inside the bubble's ends. With a target at x 15, a bubble
        // 220 wide is centred on 116 and starts at 6, so the arrow stands at 20.
        const float ax = std::clamp(targetX, cx - bs.width / 2 + edge, cx + bs.width / 2 - edge);
        // Unrotated, the picture points up, which suits a bubble below the rectangle; above it,
        // the arrow is turned to point down.
        arrow->setRotation(below ? 0 : 180);
        arrow->setPosition(Vec2(ax, below ? cy + bs.height / 2 + arrowH / 2 : cy - bs.height / 2 - arrowH / 2));
        arrow->runAction(bob());
        content_->addChild(arrow, kBoxZ);
    }
}

void GuideLayer::createClickWithDialog(const std::string& dialogText, const std::string& clickText, float x, float y,
                                       float w, float h, int rich) {
    // The click step goes first because it clears the content, and because the text box is placed
    // by looking at its highlight and bubble.
    createClickWithStr(clickText, x, y, w, h, rich);
    addDialogBox(dialogText, kDialogWithClickHeight, rich);
}

// The rectangle is measured once, at the call, so the widget must already be in its final place;
// the highlight does not follow later moves.
void GuideLayer::dialogStep(const std::string& text, guidetarget::Target t) {
    const Rect r = targetRect(t);
    createDialog(text, r.origin.x, r.origin.y, r.size.width, r.size.height, rich_);
}

void GuideLayer::clickStep(const std::string& text, guidetarget::Target t) {
    const Rect r = targetRect(t);
    createClickWithStr(text, r.origin.x, r.origin.y, r.size.width, r.size.height, rich_);
}

void GuideLayer::clickWithDialogStep(const std::string& dialogText, const std::string& clickText, guidetarget::Target t) {
    const Rect r = targetRect(t);
    createClickWithDialog(dialogText, clickText, r.origin.x, r.origin.y, r.size.width, r.size.height, rich_);
}
