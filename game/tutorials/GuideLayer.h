// The base of every tutorial overlay: it darkens the screen, shows a text box with the guide
// figure or a speech bubble with a bobbing arrow, highlights one rectangle (a button) with a
// pulsing frame, and lets taps through only there. In dialog mode any tap advances (and reaches
// nothing below); in click mode a tap inside the rectangle advances and also reaches the button
// underneath, a tap outside does nothing at all. Derived tutorials build their first step when
// they enter the scene (their page, panel or battle is then their parent, so they can take each
// rectangle from the widget it points at) and advance in dosth.
//
// The overlay lays itself out in screen coordinates (design points of the visible area), whatever
// its parent's place.
#pragma once
#include <functional>
#include <string>

#include "engine/core/Scene.h"
#include "tutorials/GuideTargets.h"

namespace eng {
class Touch;
class Event;
class Node;
} // namespace eng

class GuideLayer : public eng::Layer {
public:
    enum Mode { NONE = 0, DIALOG = 1, CLICK = 2 };
    // Names of the overlay's parts (what scripts and tests look for). The node named kTapName is
    // where a tap advances the overlay: the highlight in click mode, the text box in dialog mode.
    static constexpr const char* kTapName = "guide_tap";
    static constexpr const char* kDialogName = "guide_dialog";
    static constexpr const char* kBubbleName = "guide_bubble";
    static constexpr const char* kHighlightName = "guide_highlight";
    static constexpr const char* kFont = "fonts/YAFont.ttf";
    static constexpr int kFontSize = 22;
    static constexpr int kShadeAlpha = 150;
    static constexpr float kTextWidth = 470;
    static constexpr float kDialogWidth = 540;
    static constexpr float kDialogHeight = 80;
    static constexpr float kDialogWithClickHeight = 100;
    // Where page overlays and battle overlays are added.
    static constexpr int kPageZ = 1000;
    static constexpr int kBattleZ = 100;

    static GuideLayer* create();
    bool init() override;
    void onEnter() override;

    // Advances the tutorial (the base does nothing).
    virtual void dosth() {}
    // Mode 1: the dialog `text` over a dark screen; mode 2: `text` in a bubble over the rectangle.
    virtual void showGuide(int mode, const std::string& text, float x, float y, float w, float h);

    // The highlight: a dark screen with the rectangle cut out and a pulsing frame on it.
    void createClick(float x, float y, float w, float h);
    // Dialog mode: the text box with the guide figure; with a rectangle, its highlight too.
    void createDialog(const std::string& text, float x, float y, float w, float h, int rich);
    // Click mode on the rectangle: the text in a bubble above it (below it when there is no room)
    // with an arrow pointing at it, and its highlight.
    void createClickWithStr(const std::string& text, float x, float y, float w, float h, int rich);
    // Click mode as createClickWithStr, with a text box and the guide figure as well.
    void createClickWithDialog(const std::string& dialogText, const std::string& clickText, float x, float y, float w,
                               float h, int rich);

    int getMode() const { return mode_; }
    // The rectangle that takes taps, in screen coordinates (the whole screen in dialog mode).
    const eng::Rect& getTouchRect() const { return touchRect_; }
    // The highlighted rectangle, in screen coordinates (empty when none is shown).
    const eng::Rect& getHighlight() const { return highlight_; }
    eng::Layer* getContent() const { return content_; }
    // Whether showGuide's texts are marked up (1, the default) or plain (0).
    void setRich(int rich) { rich_ = rich; }
    int getRich() const { return rich_; }
    // Runs once when the overlay goes away on its own (a finished battle tutorial resumes the
    // battle through it).
    void setOnDismiss(std::function<void()> fn) { onDismiss_ = std::move(fn); }

    // A node's box on the screen, in design points.
    static eng::Rect screenBox(const eng::Node* n);
    // The first visible node below `root` (depth first) with that name, or with that tag.
    static eng::Node* findNamed(eng::Node* root, const std::string& name);
    static eng::Node* findTagged(eng::Node* root, int tag);

protected:
    // Builds the first step; called once, when the overlay first enters the scene.
    virtual void start() {}
    // The overlay goes: removed from its parent, then the dismiss hook runs.
    void dismiss();
    bool onTouchBegan(eng::Touch* touch, eng::Event* event);
    // The text as a node: a rich-text label of the text width with "[s 22]" in front, or a plain
    // label of size 22 in a box of `box`.
    eng::Node* textNode(const std::string& text, int rich, const eng::Size& box) const;
    // The text box with the guide figure on its upper-left corner, at least `minHeight` tall.
    void addDialogBox(const std::string& text, float minHeight, int rich);
    void clearContent();
    // The steps of the derived tutorials, on the widget a target names below the parent.
    eng::Rect targetRect(guidetarget::Target t) const { return guidetarget::rectOf(getParent(), t); }
    void dialogStep(const std::string& text) { createDialog(text, 0, 0, 0, 0, rich_); }
    void dialogStep(const std::string& text, guidetarget::Target t);
    void clickStep(const std::string& text, guidetarget::Target t);
    void clickWithDialogStep(const std::string& dialogText, const std::string& clickText, guidetarget::Target t);
    // A screen position of the design canvas (the screen offset added).
    static eng::Vec2 onScreen(float x, float y);

    int mode_ = NONE;
    eng::Rect touchRect_;
    eng::Rect highlight_; // the highlighted rectangle (empty without one)
    eng::Layer* content_ = nullptr;
    int rich_ = 1;
    bool started_ = false;
    std::function<void()> onDismiss_;
};
