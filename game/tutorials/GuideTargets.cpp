/*
 * Turns a tutorial target into a rectangle on screen. Each target has a table row saying how to
 * find its widgets and which design rectangle replaces them. rectOf() looks the widgets up below
 * the given root, joins their boxes and adds a margin; if that yields no usable area it falls back
 * to designRect(). found() runs the same lookup but only reports whether a widget exists.
 */
#include "tutorials/GuideTargets.h"

#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Layout.h"
#include "screens/UIMainLayer.h"
#include "tutorials/GuideLayer.h"
#include "ui/Util.h"

using namespace eng;

namespace guidetarget {

namespace {

struct Entry {
    Target target;
    const char* names; // widget names, comma separated (the box of them all); a ".png" is a main-menu item
    int tag;           // or the tag of the widget (0: by name)
    Rect design;       // the design layout's rectangle
    bool whole;        // its box with its children's, at scale 1 (a card popping in, with its name)
};

// The margin around a widget's box, so the frame sits just outside the button.
constexpr float kMargin = 6;

// Rows are indexed directly by the enum value, so they must stand in the order of Target. The
// assertion below checks only their number; two swapped rows would still compile and highlight the
// wrong widgets.
const Entry kEntries[] = {
    {MAIN_PARTNERS, UIMainLayer::kPartners, 0, Rect(140, 25, 105, 110), false},
    {MAIN_CHARACTERS, UIMainLayer::kCharacters, 0, Rect(10, 25, 105, 110), false},
    {MAIN_STAGE, "btn_chuangguan", 0, Rect(310, 365, 260, 90), false},
    {MAIN_QUICK, "btn_kuaisu", 0, Rect(360, 505, 260, 90), false},
    {MAIN_QUICK_PANEL, "pnl_kuaisu", 0, Rect(320, 480, 320, 130), false},
    {CHOOSE_DRAW, "btn_chouqu", 0, Rect(410, 30, 210, 90), false},
    {CHOOSE_BACK, "btn_close", 0, Rect(20, 25, 105, 110), false},
    {MACHINE_DIAMOND, "btn_goumai2", 0, Rect(395, 310, 160, 60), false},
    {MACHINE_RESULT, "img_get", 0, Rect(210, 440, 230, 290), true},
    {MAP_FIRST_MISSION, "", 11001, Rect(180, 325, 80, 60), false},
    {PROPS_LIST, "img_listbg", 0, Rect(15, 150, 610, 640), false},
    {PROPS_START, "btn_kaishiyouxi", 0, Rect(410, 30, 210, 90), false},
    {CHARACTER_UPGRADE, "btn_shengji", 0, Rect(430, 230, 165, 55), false},
    {CHARACTER_BACK, "btn_close", 0, Rect(20, 25, 105, 110), false},
    {RESULT_BACK, "btn_fanhui", 0, Rect(20, 25, 105, 110), false},
    {HUD_BOMB, "img_bishaban", 0, Rect(0, 0, 110, 110), false},
    {HUD_BOSS_ELEMENT, "img_yuansu", 0, Rect(60, 800, 100, 90), false},
    {PAUSE_SUPPLY, "img_daoju,img_daoju_0", 0, Rect(70, 470, 500, 280), false},
};
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == TARGET_COUNT, "one entry per target");

const Entry& entry(Target t) { return kEntries[t]; }

std::vector<std::string> split(const char* names) {
    std::vector<std::string> out;
    std::stringstream in(names);
    std::string n;
    while (std::getline(in, n, ','))
        if (!n.empty()) out.push_back(n);
    return out;
}

Node* widget(Node* root, const Entry& e, const std::string& name) {
    // A tag takes precedence and the name is then ignored. A picture name works only when root is
    // the main menu itself, since itemFor() belongs to that class.
    if (e.tag) return GuideLayer::findTagged(root, e.tag);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
        auto* menu = dynamic_cast<UIMainLayer*>(root);
        if (!menu) return nullptr;
        return menu->itemFor(name);
    }
    return GuideLayer::findNamed(root, name);
}

Rect unite(const Rect& a, const Rect& b) {
    // A box with no width and no height counts as empty, which lets a union start from a default
    // Rect. For example (10, 10, 20, 20) with (40, 5, 10, 10) gives corners 10, 5 and 50, 30, so
    // (10, 5, 40, 25).
    if (a.size.width <= 0 && a.size.height <= 0) return b;
    if (b.size.width <= 0 && b.size.height <= 0) return a;
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The node's box and those of its visible descendants (a card's picture overhangs its box and
// its stars and name hang below it).
Rect treeBox(Node* n) {
    Rect r = GuideLayer::screenBox(n);
    // A hidden child is skipped with its whole subtree; the visibility of the starting node itself
    // is not tested.
    for (Node* c : n->getChildren())
        if (c->isVisible()) r = unite(r, treeBox(c));
    return r;
}

Rect boxOf(Node* n, bool whole) {
    if (!whole) return GuideLayer::screenBox(n);
    // A card caught halfway through popping in would measure too small, so it is measured at full
    // scale and put back at once. Both axes are saved because setScale overwrites the two
    // together.
    const float sx = n->getScaleX(), sy = n->getScaleY();
    n->setScale(1.0f);
    Rect r = treeBox(n);
    n->setScaleX(sx);
    n->setScaleY(sy);
    return r;
}

} // namespace

Rect designRect(Target target) {
    Rect r = entry(target).design;
    r.origin = r.origin + Util::getOffset();
    return r;
}

bool found(Node* root, Target target) {
    const Entry& e = entry(target);
    if (e.tag) return widget(root, e, "") != nullptr;
    // One match is enough here, even for a target that lists several widgets.
    for (const std::string& name : split(e.names))
        if (widget(root, e, name)) return true;
    return false;
}

Rect rectOf(Node* root, Target target) {
    const Entry& e = entry(target);
    Rect box;
    // Tagged rows have an empty name, which split() would turn into an empty list; the single
    // blank entry makes the loop below run once for them.
    const std::vector<std::string> names = e.tag ? std::vector<std::string>{""} : split(e.names);
    for (const std::string& name : names)
        if (Node* n = root ? widget(root, e, name) : nullptr) box = unite(box, boxOf(n, e.whole));
    // One flat side is enough to reject the box, for it would leave nothing to highlight. The
    // design rectangle is returned without the margin.
    if (box.size.width <= 0 || box.size.height <= 0) {
        log("Guide: no widget %s%s for the tutorial; the design rectangle stands in", e.names,
            e.tag ? std::to_string(e.tag).c_str() : "");
        return designRect(target);
    }
    // A box of (100, 200, 80, 40) becomes (94, 194, 92, 52): the origin moves by one margin and
    // each side grows by two.
    return Rect(box.origin.x - kMargin, box.origin.y - kMargin, box.size.width + 2 * kMargin, box.size.height + 2 * kMargin);
}

} // namespace guidetarget
