/*
 * Builds a pop-up board from the xiaoxi layout and wires its buttons to the caller's handlers.
 * creat stores the arguments first and then runs init, which reads them to show one or two
 * buttons, attach the touch listeners and swap the label pictures. A press goes to the handler on
 * the target or, when that button has none, to backCallback, which closes the board. The target is
 * kept as a plain pointer, so it must live as long as the board.
 */
#include "ui/UIBoardLayer.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "engine/core/Director.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "ui/Util.h"

using namespace eng;

// An empty result makes init keep the picture the layout already shows.
std::string UIBoardLayer::labelPicture(int wenzi) {
    switch (wenzi) {
    case WENZI_QUEDING: return "wenzi_queding.png";
    case WENZI_QUXIAO: return "wenzi_quxiao.png";
    case WENZI_ZAIWANHUI: return "wenzi_zaiwanhui.png";
    case WENZI_BUWANLE: return "wenzi_buwanle.png";
    case WENZI_CHONGZHI: return "wenzi_chongzhi.png";
    case WENZI_LINGQU: return "wenzi_lingqu1.png";
    case WENZI_GOUMAI: return "wenzi_goumai1.png";
    default: return "";
    }
}

UIBoardLayer* UIBoardLayer::creat(int buttonType, Ref* target, BoardHandler confirmHandler, BoardHandler cancelHandler,
                                  int confirmLabel, int cancelLabel, const std::string& text) {
    auto* b = new UIBoardLayer();
    b->buttonType_ = buttonType;
    b->target_ = target;
    b->confirm_ = confirmHandler;
    b->cancel_ = cancelHandler;
    b->confirmLabel_ = confirmLabel;
    b->cancelLabel_ = cancelLabel;
    b->text_ = text;
    if (b->init()) {
        b->autorelease();
        return b;
    }
    // A failed init gets here before autorelease, so the object is deleted directly.
    delete b;
    return nullptr;
}


bool UIBoardLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(Util::kBoardTag);
    if (!createUI("UI/xiaoxi.csb", true)) return false;

    Size vs = Director::getInstance()->getVisibleSize();
    if (Node* pnl = getUIbyName("pnl_anban")) {
        Size s = pnl->getContentSize();
        // Stretches the panel over the visible area: a 640x960 panel on a 720x1280 view gets
        // scales 1.125 and 1.333. The size check keeps a zero out of the division.
        if (s.width > 0 && s.height > 0) pnl->setScale(vs.width / s.width, vs.height / s.height);
        if (Node* lab = pnl->getChildByName("lab_black")) lab->setVisible(false);
    }
    Node* ban = getUIbyName2("Node", "img_ban");
    if (auto* t = dynamic_cast<ui::Text*>(ban ? ban->getChildByName("tab_neirong") : nullptr)) {
        t->setString(text_);
        t->setFontSize(45);
    }
    Node* ban1 = ban ? ban->getChildByName("img_ban1") : nullptr;
    Node* ban2 = ban ? ban->getChildByName("img_ban2") : nullptr;
    Node* ban3 = ban ? ban->getChildByName("img_ban3") : nullptr;
    bool one = buttonType_ == ONE_BUTTON;
    if (ban3) ban3->setVisible(one);
    if (ban1) ban1->setVisible(!one);
    if (ban2) ban2->setVisible(!one);

    // Passes on every touch phase and checks neither ENDED nor canClick, so a handler must filter
    // the events itself and also remove the board. Without a target the call goes to the board, so
    // the handler must then be one of its own members.
    auto hook = [this](Node* holder, const std::string& button, BoardHandler handler) {
        auto* w = dynamic_cast<ui::Widget*>(holder ? holder->getChildByName(button) : nullptr);
        if (!w) return;
        w->addTouchEventListener([this, handler](Ref* sender, TouchEventType type) {
            if (handler) {
                Ref* target = target_ ? target_ : this;
                (target->*handler)(sender, type);
            } else {
                backCallback(sender, type);
            }
        });
    };
    if (one) {
        hook(ban3, "btn_queding_5", confirm_);
    } else {
        hook(ban2, "btn_queding", confirm_);
        hook(ban1, "btn_quxiao", cancel_);
    }
    // Without a confirm handler both confirm buttons simply close the board.
    if (!confirm_) {
        if (one) hook(ban2, "btn_queding", nullptr);
        else hook(ban3, "btn_queding_5", nullptr);
    }

    // Looks for the picture inside the button first and then beside it; type 0 and missing nodes
    // leave the layout as it is.
    auto setLabel = [](Node* holder, const std::string& button, const std::string& image, int wenzi) {
        if (wenzi == 0 || !holder) return;
        Node* btn = holder->getChildByName(button);
        Node* img = btn ? btn->getChildByName(image) : nullptr;
        if (!img) img = holder->getChildByName(image);
        if (auto* iv = dynamic_cast<ui::ImageView*>(img)) {
            std::string pic = labelPicture(wenzi);
            if (!pic.empty()) iv->loadTexture(pic, ui::Widget::TextureResType::PLIST);
        }
    };
    if (one) {
        setLabel(ban3, "btn_queding_5", "img_singleOk", confirmLabel_);
    } else {
        setLabel(ban2, "btn_queding", "img_ok", confirmLabel_);
        setLabel(ban1, "btn_quxiao", "img_quxiao", cancelLabel_);
    }

    return true;
}

// Removal comes last because the board may not survive it.
void UIBoardLayer::backCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    removeFromParent();
}
