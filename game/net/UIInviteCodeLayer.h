// The invite-code page (10022, also made for 10024): a code of at most 8 characters is sent to
// the game server; a code that grants a known gift pack closes the page and opens that pack's
// details pop-up in its redeem mode (tag 10028 on the running scene), anything else tells the
// player the code is not valid. Shares the nickname page's layout; tapping the dimmed backing
// closes the keyboard, or the page when the field is empty.
#pragma once
#include <string>

#include "engine/ui/Text.h"
#include "platform/HttpClient.h"
#include "ui/BaseUI.h"

class UIInviteCodeLayer : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/nicheng.csb";
    static constexpr const char* kPlaceholder = "请输入邀请码..";
    static constexpr const char* kInvalidCode = "大侠，这个领取码不正确，有可能被别的大侠用了哦！";
    static constexpr int kMaxLength = 8;

    static UIInviteCodeLayer* create();
    bool init() override;

    void OkCallback(eng::Ref* sender, TouchEventType type);
    void textFieldEvent(eng::Ref* sender, eng::ui::TextField::EventType type);
    void close(eng::Ref* sender, TouchEventType type);
    void onHttpRequestCompleted(eng::Node* node, const platform::HttpResponse& response);

    eng::ui::TextField* getField() const { return field_; }

private:
    void redeemed(int packId);

    eng::ui::TextField* field_ = nullptr; // in the layout
    eng::Node* card_ = nullptr;
    float restY_ = 0;
};
