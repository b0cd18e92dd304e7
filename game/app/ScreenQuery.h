// What is on screen, as a player would see it: nodes found by name, tag or the picture they show,
// that are visible (with every ancestor) and not faded out, inside the screen and inside every
// clipping view above them, ordered as they are drawn (the last drawn is the topmost). Scripts press and wait through
// these; tests may use them too.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Node;
}

namespace screenquery {

struct Hit {
    eng::Node* node = nullptr;
    eng::Rect visible;   // the part of its box on screen, in design points
    uint64_t order = 0;  // draw order: larger is drawn later (on top)
    eng::Vec2 centre() const { return eng::Vec2(visible.getMidX(), visible.getMidY()); }
};

// The picture a node shows: the frame or file of a sprite, an image view, a button's normal
// picture, a menu item's normal image; "" when it shows none.
std::string pictureOf(const eng::Node* node);

// True when the name is the node's name, or the picture it shows (as given, or without its folder);
// "outer>inner" names a node matching inner that lies below a node matching outer.
bool matchesName(const eng::Node* node, const std::string& name);

// True when a tap on the node reaches a widget: the node itself or an ancestor is an enabled,
// touch-enabled widget or an enabled menu item of an enabled menu, and none of them is paused.
bool isTouchable(const eng::Node* node);

// The page (a BaseUI) the node lies on refuses taps while its entrance runs; true otherwise.
bool pageAcceptsTaps(const eng::Node* node);

// Every node under the running scene that matches and is visible on screen, topmost last.
std::vector<Hit> findOnScreen(const std::function<bool(const eng::Node*)>& match);

// The text a text widget or label shows ("" for other nodes).
std::string textOf(const eng::Node* node);

// Names of the touchable nodes on screen (for messages), topmost first, at most `limit`.
std::vector<std::string> touchableNames(size_t limit);

} // namespace screenquery
