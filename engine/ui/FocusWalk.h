// A focus that keys or a pad move between the things on screen a tap would press: enabled widgets
// that do something when pressed (buttons with a handler, check boxes, panels with a handler) and
// enabled items of enabled menus, that are visible, at least partly on the canvas and inside every
// clipping view above them, and that a touch at their centre would reach (nothing that swallows
// touches lies over them, such as a pop-up's dark backing). A move goes to the nearest target in
// its direction; next and previous go in reading order (top to bottom, left to right) and wrap.
//
// A press is a tap at the centre of the focused target, made as derived touches (down on press,
// up on release), so it goes through the same listeners, swallowing and page rules as a finger.
// The focus is shown by a mark drawn over the scene (the director's overlay) that the caller
// paints; the focus is dropped when its target goes away or a person touches the screen.
#pragma once
#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {
class DrawNode;
class Node;
}

namespace eng::ui {

class FocusWalk {
public:
    enum class Move { UP, DOWN, LEFT, RIGHT, NEXT, PREVIOUS };
    struct Target {
        Node* node = nullptr;
        Rect box; // the part of it on screen, in design points
        Vec2 centre() const { return Vec2(box.getMidX(), box.getMidY()); }
    };
    // Paints the mark around `box` (design points) into `mark`, cleared before each call; `frame`
    // counts frames since the focus last moved (for a pulse).
    using Painter = std::function<void(DrawNode* mark, const Rect& box, int frame)>;

    // The touch id of presses (touches a person makes use small ids).
    static constexpr int kTouchId = 0x7f00;

    FocusWalk();
    ~FocusWalk();
    FocusWalk(const FocusWalk&) = delete;
    FocusWalk& operator=(const FocusWalk&) = delete;

    // Everything that can take the focus now, in draw order.
    static std::vector<Target> targets();

    // Moves the focus; without a focus the first move only shows it on the start target (the one
    // nearest the last focus, or the canvas centre). False when there is nothing to focus.
    bool move(Move m);
    // Puts the focus on a node (false when it cannot take the focus now).
    bool focus(Node* node);
    // Press: the finger down on the focused target; release: up again (the tap happens then).
    // press() without a focus shows the focus first and presses nothing; false then.
    bool press();
    void release();
    bool isPressing() const { return pressing_; }
    void clear();
    Node* focused() const { return focused_.get(); }
    // The focused target's box as last seen.
    const Rect& focusedBox() const { return box_; }

    // Once a frame: drops a focus that can no longer be pressed (and after a touch by a person),
    // and keeps the mark on it.
    void update();
    void setPainter(Painter p) { painter_ = std::move(p); }
    // Draws the focus in the director's overlay (on by default); off hides the mark only.
    void setMarkShown(bool shown);
    DrawNode* mark() const { return mark_.get(); }

private:
    static bool reachable(Node* n, Target& out);
    static const Target* nearest(const std::vector<Target>& ts, const Vec2& from);
    const Target* inDirection(const std::vector<Target>& ts, Move m) const;
    const Target* inReadingOrder(const std::vector<Target>& ts, bool forward) const;
    void setFocus(const Target& t);
    void paint();

    RefPtr<Node> focused_;
    Rect box_;
    Vec2 lastCentre_;
    bool hadFocus_ = false;
    bool pressing_ = false;
    Vec2 pressAt_;
    int frames_ = 0;
    uint64_t touchesSeen_ = 0;
    RefPtr<DrawNode> mark_;
    bool markShown_ = true;
    Painter painter_;
};

// The node's box on the canvas: the bounds of its four corners in world coordinates.
Rect worldBox(const Node* n);

} // namespace eng::ui
