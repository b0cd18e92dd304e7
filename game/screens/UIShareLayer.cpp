/*
 * Opens and closes one sliding panel per parent node. toggle finds an existing panel by its tag,
 * and closing_ tells an open one from one already on its way out. Taps are blocked while the panel
 * moves.
 */
#include "screens/UIShareLayer.h"

#include "audio/SoundIds.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "screens/PageButtons.h"
#include "ui/ScreenIds.h"

using namespace eng;

UIShareLayer* UIShareLayer::create() { return createAndInit<UIShareLayer>(); }

bool UIShareLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kShare);
    if (!createUI("UI/fenxiang.csb", true)) return false;
    for (const char* channel : {"btn_weixin", "btn_xinlang", "btn_kongjian"})
        pagebutton::bind(this, getUIbyName2("img_shareban", channel), sfx::kButton, [] {}, channel);
    return true;
}

bool UIShareLayer::toggle(Node* parent, int z) {
    if (!parent) return false;
    if (auto* open = dynamic_cast<UIShareLayer*>(parent->getChildByTag(screen::kShare))) {
        if (!open->isClosing()) {
            open->close();
            return false;
        }
        open->removeFromParent(); // one still sliding out goes at once for the new one
    }
    UIShareLayer* panel = create();
    if (!panel) return false;
    parent->addChild(panel, z, screen::kShare);
    panel->slideIn();
    return true;
}

void UIShareLayer::slideIn() {
    Node* board = getUIbyName("img_shareban");
    if (!board) return;
    const Vec2 home = board->getPosition();
    // Starts one view width to the right: with home at 480 and a width of 960 the board travels
    // from 1440 back to 480.
    board->setPositionX(home.x + Director::getInstance()->getVisibleSize().width);
    setCanClick(false);
    board->runAction(Sequence::create(EaseBounceOut::create(MoveTo::create(kSlideSeconds, home)),
                                      CallFunc::create([this] { ChangeClick(); })));
}

void UIShareLayer::close() {
    if (closing_) return;
    closing_ = true;
    setCanClick(false);
    Node* board = getUIbyName("img_shareban");
    if (!board) {
        removeFromParent();
        return;
    }
    // Ends a slide-in still running; otherwise two moves would pull at the board and its final
    // ChangeClick would still be called.
    board->stopAllActions();
    const float out = Director::getInstance()->getVisibleSize().width;
    // The sequence runs on the layer so that RemoveSelf removes the whole panel, while
    // TargetedAction moves just the board.
    runAction(Sequence::create(TargetedAction::create(board, EaseSineIn::create(MoveBy::create(kSlideOutSeconds, Vec2(out, 0)))),
                               RemoveSelf::create()));
}
