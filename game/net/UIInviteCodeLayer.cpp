/*
 * Takes a gift code from a text field, sends it to the game server and acts on the answer. init
 * wires the button, the field and the backing to their handlers; OkCallback checks the tap and the
 * text, then sends through NetUtil. onHttpRequestCompleted sorts the results and passes a granted
 * pack to redeemed. The busy overlay goes up with the request and comes down in
 * online::answerArrived.
 */
#include "net/UIInviteCodeLayer.h"

#include <rapidjson/document.h>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "net/NetUtil.h"
#include "net/OnlineCommon.h"
#include "net/UINickNameLayer.h"
#include "results/ResultCommon.h"
#include "screens/UIGiftsDetailsLayer.h"
#include "screens/UIShopLayer.h"
#include "ui/Util.h"

using namespace eng;

namespace {
constexpr const char* kEmptyCode = "邀请码来一发！";
}

UIInviteCodeLayer* UIInviteCodeLayer::create() { return createAndInit<UIInviteCodeLayer>(); }

bool UIInviteCodeLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, false)) return false;
    card_ = getUIbyName2("Node", "img_ban");
    if (card_) {
        // Read once, before the keyboard can lift the card; later moves are all computed from this
        // height.
        restY_ = card_->getPositionY();
        Node* holder = card_->getChildByName("img_anniu");
        if (auto* ok = dynamic_cast<ui::Button*>(holder ? holder->getChildByName("btn_queding") : nullptr))
            ok->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { OkCallback(s, t); });
        if (Node* bg = card_->getChildByName("img_nameBG")) field_ = dynamic_cast<ui::TextField*>(bg->getChildByName("txf_nicheng"));
        // Parts of the shared layout that this page does not use are hidden and the code's own
        // background is shown; UINickNameLayer::init hides that background in turn.
        for (const char* hidden : {"lab_description", "img_loli"})
            if (Node* n = card_->getChildByName(hidden)) n->setVisible(false);
        if (Node* code = card_->getChildByName("img_maBg")) code->setVisible(true);
    }
    if (field_) {
        field_->setPlaceHolder(kPlaceholder);
        field_->setMaxLength(kMaxLength);
        field_->setMaxLengthEnabled(true);
        field_->addEventListener([this](Ref* s, ui::TextField::EventType t) { textFieldEvent(s, t); });
    }
    if (auto* backing = getUIbyName<ui::Widget>("pnl_anban")) {
        results::coverScreen(backing);
        backing->addTouchEventListener([this](Ref* s, ui::TouchEventType t) { close(s, t); });
    }
    return true;
}

void UIInviteCodeLayer::textFieldEvent(Ref*, ui::TextField::EventType type) {
    // Only the keyboard events matter here. Typed text needs no check, since the field itself
    // holds it to kMaxLength.
    if (type == ui::TextField::EventType::ATTACH_WITH_IME || type == ui::TextField::EventType::DETACH_WITH_IME)
        online::moveCard(card_, restY_, UINickNameLayer::kKeyboardLift, UINickNameLayer::kLiftSeconds,
                         type == ui::TextField::EventType::ATTACH_WITH_IME);
}

void UIInviteCodeLayer::close(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    online::backingTapped(this, field_);
}

void UIInviteCodeLayer::OkCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick || !field_) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    const std::string code = field_->getString();
    // Tested before the keyboard is closed, so an empty field keeps it open for typing.
    if (code.empty()) {
        Util::showPrompt(kEmptyCode);
        return;
    }
    field_->closeIME();
    NetUtil::GetGifts(code, this, &UIInviteCodeLayer::onHttpRequestCompleted);
    Util::showLoading();
}

void UIInviteCodeLayer::onHttpRequestCompleted(Node*, const platform::HttpResponse& response) {
    if (!online::answerArrived(this, response)) return;
    rapidjson::Document doc;
    const int result = NetUtil::readResult(response, doc);
    if (result == 1) {
        auto item = doc.FindMember("itemId");
        // A missing or non-integer "itemId" becomes 0, which redeemed looks up like any other id.
        redeemed(item != doc.MemberEnd() && item->value.IsInt() ? item->value.GetInt() : 0);
    } else if (result == 2) {
        Util::showPrompt(kInvalidCode);
    } else if (result == 0) {
        log("UIInviteCodeLayer: the code was answered without a result");
    }
}

void UIInviteCodeLayer::redeemed(int packId) {
    // Looked up before the page is removed, so an unknown pack leaves it open for another code.
    if (!UIShopLayer::findPack(packId)) {
        log("UIInviteCodeLayer: the server granted pack %d, which the gift table does not hold", packId);
        Util::showPrompt(kInvalidCode);
        return;
    }
    // Keeps the layer alive across its own removal, until this method ends.
    RefPtr<UIInviteCodeLayer> keep(this);
    removeFromParent();
    UIGiftsDetailsLayer::openRedeem(packId);
}
