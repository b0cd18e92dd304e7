// What the online pages share: their prompts for a network failure, and the small pieces of page
// behaviour they all have (a dimmed backing over the screen, a card that rises with the keyboard).
#pragma once

namespace eng {
class Node;
namespace ui {
class TextField;
}
}
namespace platform {
struct HttpResponse;
}

namespace online {

constexpr const char* kNetworkError = "外星人干扰了网络，英雄请重试。";
constexpr const char* kInvalidText = "这里有认不出的字符，换一个试试吧！";

// The card of a page with a text field: moved to rest + lift (up) or back to rest, in `seconds`.
// Moving to a height, not by a step, keeps it right when the keyboard opens and closes quickly.
void moveCard(eng::Node* card, float restY, float lift, float seconds, bool up);

// A tap on the backing of a page with a text field: the first closes the keyboard; with the
// keyboard closed and the field empty the page leaves. A typed text keeps the page.
void backingTapped(eng::Node* page, eng::ui::TextField* field);

// The start of every answer's handler: the busy overlay goes; false when the page has left
// meanwhile, or the request failed (the network prompt is shown), so the handler stops there.
bool answerArrived(const eng::Node* page, const platform::HttpResponse& response);

} // namespace online
