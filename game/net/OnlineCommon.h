// What the online pages share: their prompts for a network failure, and the small pieces of page
// behaviour they all have (a dimmed backing over the screen, a card that rises with the keyboard).
#pragma once

namespace eng {
class Node;
}

namespace online {

constexpr const char* kNetworkError = "外星人干扰了网络，英雄请重试。";
constexpr const char* kInvalidText = "这里有认不出的字符，换一个试试吧！";

// The card of a page with a text field: moved to rest + lift (up) or back to rest, in `seconds`.
// Moving to a height, not by a step, keeps it right when the keyboard opens and closes quickly.
void moveCard(eng::Node* card, float restY, float lift, float seconds, bool up);

} // namespace online
