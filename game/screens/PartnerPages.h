// The paged grid the partner lists share: nine items to a page in three rows of three, 185 apart
// across and 220 apart down from the page's first place, item tags 1 to 9 within a page, with
// the page labels and the page-turn arrows; and the watch that keeps a list page up to date with
// the profile's partners while it is shown.
#pragma once
#include <functional>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Node;
namespace ui {
class PageView;
}
} // namespace eng
class BaseUI;

namespace partnerpages {

constexpr int kPerPage = 9;
constexpr int kColumns = 3;
constexpr float kColumnGap = 185;
constexpr float kRowGap = 220;
// Centre of a page's first item, in the page: the grid fills a 560 x 660 page view.
inline const eng::Vec2 kFirstPlace{95, 550};

// Pages needed for n items (none for none).
inline int pageCount(int n) { return (n + kPerPage - 1) / kPerPage; }
// Place of the k-th item of a page (k = 0 .. 8), from the first place.
eng::Vec2 placeOf(int k, const eng::Vec2& first);

// Replaces the view's pages by pages holding `items` in order (at least `minPages` pages), keeping
// the current page when it still exists.
void fill(eng::ui::PageView* view, const std::vector<eng::Node*>& items, const eng::Vec2& first, int minPages = 0);

// Shows "current" and "/ count" in the page labels and the arrows that can turn.
void showPage(eng::ui::PageView* view, eng::Node* current, eng::Node* total, eng::Node* prev, eng::Node* next);

// Arrows that turn the view one page (effect 6), and labels kept up to date on every turn.
void bindTurning(BaseUI* page, eng::ui::PageView* view, eng::Node* current, eng::Node* total, eng::Node* prev,
                 eng::Node* next);

// Follows the profile's partner list while a page is on screen: start (from onEnter) runs
// `refresh` at once and after every change of the list; stop (from onExit) ends it.
class ListWatch {
public:
    ListWatch() = default;
    ListWatch(const ListWatch&) = delete;
    ListWatch& operator=(const ListWatch&) = delete;
    ~ListWatch() { stop(); }
    void start(std::function<void()> refresh);
    void stop();

private:
    int listener_ = 0;
};

} // namespace partnerpages
