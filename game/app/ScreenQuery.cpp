/*
 * Walks the running scene in draw order and collects the matching nodes that can be seen, each
 * with the part of its box left after clipping. Walker does the walk and narrows the clip
 * rectangle at each clipping widget; findOnScreen starts it with the visible size. The name,
 * picture and touch tests look at a single node and its surroundings, so they can be combined into
 * a match function, as touchableNames does.
 */
#include "app/ScreenQuery.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/FocusWalk.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "ui/BaseUI.h"

using namespace eng;

namespace screenquery {

namespace {

// The box of a node (its content size, or its position point) in world space.
bool intersect(const Rect& a, const Rect& b, Rect& out) {
    // Boxes that only touch still meet, with zero width or height, so a node without a size can be
    // found. For x ranges 0..100 and 80..150 the result starts at 80 and is 20 wide. When they do
    // not meet, out is left as it was.
    float x0 = std::max(a.getMinX(), b.getMinX()), x1 = std::min(a.getMaxX(), b.getMaxX());
    float y0 = std::max(a.getMinY(), b.getMinY()), y1 = std::min(a.getMaxY(), b.getMaxY());
    if (x1 < x0 || y1 < y0) return false;
    out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string spritePicture(const Sprite* s) {
    // The frame name comes first because frames cut from one sheet share its texture.
    std::string frame = SpriteFrameCache::getInstance()->getNameOf(s->getSpriteFrame());
    if (!frame.empty()) return frame;
    return s->getTexture() ? s->getTexture()->getKey() : std::string();
}

struct Walker {
    const std::function<bool(const Node*)>& match;
    std::vector<Hit>& out;
    uint64_t order = 0;

    // Visits in draw order: children below zero, the node, the other children. `clip` is the
    // part of the screen the node may show in.
    void visit(Node* n, const Rect& clip) {
        if (!n->isVisible()) return;
        // Sorted in a copy, so the node's own child list keeps its order; the stable sort leaves
        // siblings of equal z order as they were listed.
        std::vector<Node*> kids(n->getChildren().begin(), n->getChildren().end());
        std::stable_sort(kids.begin(), kids.end(),
                         [](const Node* a, const Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
        Rect inner = clip;
        // The narrower clip applies to the children only; the widget itself is tested against the
        // outer one. When nothing of it is left, a size of -1 marks the clip as empty, and no node
        // below can become a hit.
        if (auto* w = dynamic_cast<ui::Widget*>(n); w && w->isClippingEnabled() && !intersect(clip, ui::worldBox(n), inner))
            inner = Rect(clip.origin, Size(-1, -1));
        size_t i = 0;
        for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) visit(kids[i], inner);
        ++order;
        // Faded out completely, it is not seen (its children may be).
        if (n->getDisplayedOpacity() > 0 && match(n)) {
            Rect box = ui::worldBox(n), seen;
            // A node without a size is seen where it stands.
            if (box.size.width <= 0 && box.size.height <= 0) box = Rect(box.origin, Size(0, 0));
            if (clip.size.width >= 0 && intersect(box, clip, seen)) out.push_back(Hit{n, seen, order});
        }
        for (; i < kids.size(); ++i) visit(kids[i], inner);
    }
};

} // namespace

std::string pictureOf(const Node* n) {
    if (auto* b = dynamic_cast<const ui::Button*>(n)) return b->getNormalTextureName();
    if (auto* iv = dynamic_cast<const ui::ImageView*>(n)) return iv->getTextureName();
    if (auto* s = dynamic_cast<const Sprite*>(n)) return spritePicture(s);
    if (auto* m = dynamic_cast<const MenuItemSprite*>(n)) return m->getNormalImage() ? pictureOf(m->getNormalImage()) : "";
    return {};
}

bool matchesName(const Node* n, const std::string& name) {
    if (n->getName() == name) return true;
    std::string pic = pictureOf(n);
    if (!pic.empty() && (pic == name || baseName(pic) == name)) return true;
    // "outer>inner": a node matching inner below a node matching outer.
    const size_t cut = name.rfind('>');
    // Split at the last '>': for "a>b>c" the node must match c and some ancestor must match "a>b",
    // which is split again in the same way. A name with nothing on one side of the '>' is refused.
    if (cut == std::string::npos || cut == 0 || cut + 1 == name.size()) return false;
    if (!matchesName(n, name.substr(cut + 1))) return false;
    const std::string outer = name.substr(0, cut);
    for (const Node* p = n->getParent(); p; p = p->getParent())
        if (matchesName(p, outer)) return true;
    return false;
}

bool isTouchable(const Node* n) {
    for (const Node* p = n; p; p = p->getParent()) {
        // The nearest touch-enabled widget or menu item decides; if that one is disabled,
        // ancestors further up are not asked. Widgets that are not touch-enabled are passed over.
        if (auto* w = dynamic_cast<const ui::Widget*>(p); w && w->isTouchEnabled()) {
            return w->isEnabled() && w->isRunning() && !w->isPaused();
        }
        if (auto* item = dynamic_cast<const MenuItem*>(p)) {
            auto* menu = dynamic_cast<const Menu*>(item->getParent());
            return item->isEnabled() && menu && menu->isEnabled() && menu->isRunning() && !menu->isPaused();
        }
    }
    return false;
}

bool pageAcceptsTaps(const Node* n) {
    for (const Node* p = n; p; p = p->getParent())
        if (auto* page = dynamic_cast<const BaseUI*>(p)) return page->getCanClick();
    return true;
}

std::vector<Hit> findOnScreen(const std::function<bool(const Node*)>& match) {
    std::vector<Hit> out;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return out;
    Size vs = Director::getInstance()->getVisibleSize();
    Walker w{match, out};
    w.visit(scene, Rect(0, 0, vs.width, vs.height));
    return out;
}

std::string textOf(const Node* n) {
    if (auto* t = dynamic_cast<const ui::Text*>(n)) return t->getString();
    if (auto* f = dynamic_cast<const ui::TextField*>(n)) return f->getString();
    if (auto* a = dynamic_cast<const ui::TextAtlas*>(n)) return a->getString();
    if (auto* l = dynamic_cast<const Label*>(n)) return l->getString();
    return {};
}

std::vector<std::string> touchableNames(size_t limit) {
    // The casts keep only widgets and menu items themselves, since isTouchable is also true for a
    // plain sprite inside a button.
    auto hits = findOnScreen([](const Node* n) {
        return (!n->getName().empty() || !pictureOf(n).empty()) && isTouchable(n) &&
               (dynamic_cast<const ui::Widget*>(n) || dynamic_cast<const MenuItem*>(n));
    });
    std::vector<std::string> names;
    for (auto it = hits.rbegin(); it != hits.rend() && names.size() < limit; ++it) {
        const Node* n = it->node;
        std::string name = !n->getName().empty() ? n->getName() : baseName(pictureOf(n));
        // A name met twice is listed once, at its topmost place, and does not use up the limit.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

} // namespace screenquery
