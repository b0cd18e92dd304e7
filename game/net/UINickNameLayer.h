// The nickname page (10021): registers the player with the game server under a nickname. Opened
// over the endless tally while the player has no server id. The name may be at most 12 wide
// (a CJK or other wide character counts 2, any other 1), counted over decoded UTF-8, so a name is
// never cut inside a character; text that is not valid UTF-8, or holds control characters, is
// refused with a prompt. The card rises while the keyboard is open. On success the server's id
// and key are kept (NetUtil saves them) and the bests go up to the leaderboards, distance first.
// Tapping the dimmed backing closes the keyboard, or, with an empty field, the page (the next
// tally offers it again), so a player who cannot reach the server is never held on it.
#pragma once
#include <string>

#include "engine/ui/Text.h"
#include "platform/HttpClient.h"
#include "ui/BaseUI.h"

class UINickNameLayer : public BaseUI {
public:
    static constexpr const char* kLayout = "UI/nicheng.csb";
    static constexpr const char* kPlaceholder = "请输入昵称..";
    // Widths below 13 are accepted.
    static constexpr int kMaxWidth = 12;
    static constexpr float kKeyboardLift = 50;
    static constexpr float kLiftSeconds = 0.3f;

    static UINickNameLayer* create();
    bool init() override;

    void OkCallback(eng::Ref* sender, TouchEventType type);
    void textFieldEvent(eng::Ref* sender, eng::ui::TextField::EventType type);
    void onHttpRequestCompleted(eng::Node* node, const platform::HttpResponse& response);
    void updataCallback(eng::Node* node, const platform::HttpResponse& response);

    // The displayed width of a name; -1 when it is not valid UTF-8 or holds a control character.
    static int nameWidth(const std::string& utf8);
    // East Asian wide and full-width characters (CJK, kana, Hangul, full-width forms, emoji).
    static bool isWide(char32_t c);

    int getWidth() const { return width_; }
    const std::string& getAcceptedText() const { return accepted_; }
    eng::ui::TextField* getField() const { return field_; }

private:
    void onInsert();
    void onDelete();
    void moveCard(bool up);
    void backingTapped(TouchEventType type);

    eng::ui::TextField* field_ = nullptr; // in the layout
    eng::Node* card_ = nullptr;
    float restY_ = 0;
    int width_ = 0;
    std::string accepted_;
    bool sent_ = false;
};
