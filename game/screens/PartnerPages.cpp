/*
 * Lays partner items out in pages, keeps the page labels and arrows in step with the view, and
 * follows the profile's partner list. A refresh given to the watch typically rebuilds the pages
 * and then updates the labels, since filling does not touch them.
 */
#include "screens/PartnerPages.h"

#include <string>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "ui/BaseUI.h"

using namespace eng;

namespace partnerpages {

Vec2 placeOf(int k, const Vec2& first) {
    // For k = 5 the column is 2 and the row 1: from (95, 550) the place is (465, 330). Rows go
    // down, so y shrinks.
    return Vec2(first.x + kColumnGap * float(k % kColumns), first.y - kRowGap * float(k / kColumns));
}

void fill(ui::PageView* view, const std::vector<Node*>& items, const Vec2& first, int minPages) {
    if (!view) return;
    // Read before the pages are removed, as the index is needed again once the new ones are in.
    const long keep = view->getCurrentPageIndex();
    view->removeAllPages();
    const int pages = std::max(pageCount(int(items.size())), minPages);
    for (int p = 0; p < pages; ++p) {
        ui::Layout* page = ui::Layout::create();
        page->setContentSize(view->getContentSize());
        for (int k = 0; k < kPerPage; ++k) {
            const size_t i = size_t(p * kPerPage + k);
            if (i >= items.size()) break;
            items[i]->setPosition(placeOf(k, first));
            page->addChild(items[i], 0, k + 1);
        }
        view->addPage(page);
    }
    // The kept index is clamped to the last page: index 3 with only two pages left becomes 1.
    if (pages > 0) view->setCurrentPageIndex(std::min<long>(keep, pages - 1));
}

void showPage(ui::PageView* view, Node* current, Node* total, Node* prev, Node* next) {
    if (!view) return;
    const long count = long(view->getPages().size());
    const long at = view->getCurrentPageIndex();
    // The index counts from 0 and the label from 1; an empty view reads 0.
    if (auto* t = dynamic_cast<ui::Text*>(current)) t->setString(std::to_string(count ? at + 1 : 0));
    if (auto* t = dynamic_cast<ui::Text*>(total)) t->setString("/" + std::to_string(count));
    if (prev) prev->setVisible(at > 0);
    if (next) next->setVisible(at + 1 < count);
}

void bindTurning(BaseUI* page, ui::PageView* view, Node* current, Node* total, Node* prev, Node* next) {
    if (!view) return;
    // This only reacts to page events, so the caller has to run showPage once for the first
    // display. The nodes are captured as plain pointers and must live as long as the view's
    // listener.
    view->addEventListener([=](Ref*, ui::PageView::EventType) { showPage(view, current, total, prev, next); });
    auto turn = [=](long by) {
        const long to = view->getCurrentPageIndex() + by;
        if (to < 0 || to >= long(view->getPages().size())) return;
        view->scrollToPage(to);
    };
    if (prev) pagebutton::bind(page, prev, sfx::kButton2, [turn] { turn(-1); }, "page back");
    if (next) pagebutton::bind(page, next, sfx::kButton2, [turn] { turn(1); }, "page on");
}

void ListWatch::start(std::function<void()> refresh) {
    // Ends an earlier watch first, so starting twice does not leave two listeners behind.
    stop();
    refresh();
    listener_ = BaseGameData::getInstance()->addPetListListener(
        [refresh](BaseGameData::PetListChange, const std::vector<PET_DATA*>&) { refresh(); });
}

void ListWatch::stop() {
    // The profile may be gone before the page at shutdown, so its existence is asked before it is
    // used. An id of 0 means no listener, which makes repeated stops harmless.
    if (listener_ && BaseGameData::isExist()) BaseGameData::getInstance()->removePetListListener(listener_);
    listener_ = 0;
}

} // namespace partnerpages
