/*
 * Builds the heroine page from the plane table and redraws it when the page view turns or a
 * heroine is bought or raised. init() fills records_ and w_ first; drawing and buying then find
 * their heroine through recordOfPage(getCurrentPage()), so page index and record index must stay
 * equal. propertyChange() clears the previews, showRecord() draws what both cases share, and
 * showOwned() or showForSale() draws the rest. Paying methods check their conditions, call
 * payFor(), and only then change the data and redraw. A widget can be missing from the layout, so
 * w_ is read through null-tolerant helpers or checks.
 */
#include "screens/UICharacterLayer.h"

#include <algorithm>
#include <array>
#include <functional>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PlaneData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "screens/HeroineRules.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UICurrencyLayer.h"
#include "screens/UIRechargeLayer.h"
#include "screens/UIPlane.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"
#include "tutorials/Guides.h"

using namespace eng;

// Preview positions in this layer's own coordinates: current level on the left, next level on the
// right, and the showcase standing alone between them.
const Vec2 UICharacterLayer::kCurrentPlace(85, 210);
const Vec2 UICharacterLayer::kNextPlace(290, 210);
const Vec2 UICharacterLayer::kShowcasePlace(145, 210);

namespace {

constexpr const char* kLayout = "UI/character.csb";
constexpr const char* kSkillLayout = "UI/jineng.csb";
constexpr const char* kBurst = "particle/ui_anniutx3.plist";
constexpr int kWidePlatePage = 3; // 井上薰's three characters
constexpr float kPageWidening = 50;
constexpr float kTurnThreshold = 2;
constexpr float kArrowPressScale = 1.5f;
constexpr float kSkillPressScale = 1.05f;
constexpr float kDotStep = 15, kDotLeft = 20, kDotY = 15, kDotBoxY = 7;
constexpr float kBadgeAway = 1000;
constexpr int kPreviewZ = 5;
constexpr int kBarZ = 10;

// Can return null, so callers test the table before using it.
PlaneData* planeTable() { return GameDataManger::getInstance()->getData<PlaneData>("PlaneData"); }

// Accepts null, which lets callers pass widgets the layout did not provide.
void show(Node* n, bool visible) {
    if (n) n->setVisible(visible);
}

void setText(Node* n, const std::string& s) {
    // The dynamic_cast yields null both for a missing node and for one of another kind, so either
    // case is skipped.
    if (auto* t = dynamic_cast<ui::Text*>(n)) t->setString(s);
}

// Turns value out of max into a bar percentage and keeps it within 0 to 100: 350 of 500 gives 70,
// while 600 of 500 gives 120 and is drawn as 100.
void setPercent(Node* n, float value, float max) {
    if (auto* bar = dynamic_cast<ui::LoadingBar*>(n)) bar->setPercent(std::clamp(value / max * 100.0f, 0.0f, 100.0f));
}

// An empty frame name leaves the picture that is already there. PLIST means the name is looked up
// among the loaded sprite frames, not as a file.
void setFrame(Node* n, const std::string& frame) {
    if (auto* iv = dynamic_cast<ui::ImageView*>(n); iv && !frame.empty())
        iv->loadTexture(frame, ui::Widget::TextureResType::PLIST);
}

// A button that is hidden is also switched off, so a tap that was on its way does nothing.
void enableButton(Node* n, bool on) {
    if (auto* w = dynamic_cast<ui::Widget*>(n)) {
        w->setVisible(on);
        w->setEnabled(on);
        w->setBright(on);
    }
}

} // namespace

// Every widget the page reads, by its path in the layout (content/manifest/characters.txt checks
// the same paths).
struct UICharacterLayer::Widgets {
    // These pointers own nothing, since the nodes belong to the layout tree. Any of them can be
    // null after bindWidgets().
    Node *pages, *plate, *maxLv, *prev, *next, *skillButton, *skillArrow, *skillPanel, *skillBoard, *skillList;
    std::array<Node*, 4> stars; // stars 2 to 5
    Node *window, *level, *levelArrow, *nextCaption, *lvCaption, *nextLevel, *maxCaption, *badge;
    Node *hp, *attack, *speed, *hpBar, *attackBar, *speedBar;
    Node *upgrade, *costCaption, *cost, *price, *goldIcon, *diamondIcon, *maxLevel, *glow, *intro;
    Node *backHolder, *back, *modeHolder, *mode, *quickHolder, *quick;
    Node *buyPanel, *buyButton, *buyPrice, *buyGold, *buyDiamond;
};

UICharacterLayer* UICharacterLayer::create() { return createAndInit<UICharacterLayer>(); }

// Frees only the pointer table, not the nodes. It has to be defined here, where Widgets is a
// complete type; w_ is still null if init() failed before bindWidgets(), and deleting null does
// nothing.
UICharacterLayer::~UICharacterLayer() { delete w_; }

// The order matters: records_ is needed by buildPages() and pageCount(), and w_ by everything
// after bindWidgets(). The page view gets its listener only after buildPages() has chosen the
// opening page, so the arrows and the heroine are drawn here by hand.
bool UICharacterLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI(kLayout, true)) return false;
    if (PlaneData* t = planeTable()) records_ = t->getAllPlaneData();
    if (records_.empty()) log("UICharacterLayer: no heroines in the plane table; the page stays empty");
    bindWidgets();
    if (UICurrencyLayer* bar = UICurrencyLayer::creat(screen::kCharacter)) addChild(bar, kBarZ);
    for (Node* n : {w_->buyPanel, w_->maxCaption, w_->glow, w_->intro, w_->badge}) show(n, false);
    for (Node* s : w_->stars) show(s, false);
    // Remembered before the first propertyChange(), because showOwned() moves the badge and later
    // needs its layout position back.
    if (w_->badge) badgeX_ = w_->badge->getPositionX();
    if (w_->skillBoard) {
        // The same folded, hidden state that toggleSkills() leaves after closing, so the first
        // opening grows the board from zero width.
        w_->skillBoard->setScaleX(0);
        w_->skillBoard->setVisible(false);
    }
    buildPages();
    buildDots();
    bindButtons();
    showArrows();
    propertyChange(true);
    // The redraw above was quiet, so the opening voice is started here, without the
    // stopAllEffect() that showRecord() does before a voice.
    if (plane_BaseData* r = recordOfPage(getCurrentPage())) SoundManager::getInstance()->playVoice(r->voice);
    return true;
}

void UICharacterLayer::bindWidgets() {
    w_ = new Widgets();
    Node* ui = getUI();
    // Each entry pairs the address of a slot in w_ with its path, so a new widget needs both a
    // field and a line here.
    const std::pair<Node**, const char*> paths[] = {
        {&w_->pages, "img_diban/png_fanye"},
        {&w_->plate, "img_diban/img_planeName"},
        {&w_->maxLv, "img_diban/imgmaxlv"},
        {&w_->stars[0], "img_diban/img_xingxing2"},
        {&w_->stars[1], "img_diban/img_xingxing3"},
        {&w_->stars[2], "img_diban/img_xingxing4"},
        {&w_->stars[3], "img_diban/img_xingxing5"},
        {&w_->prev, "img_diban/img_prev"},
        {&w_->next, "img_diban/img_next"},
        {&w_->skillBoard, "img_diban/img_skillban"},
        {&w_->skillList, "img_diban/img_skillban/lst_liebiao"},
        {&w_->skillButton, "img_diban/img_skill"},
        {&w_->skillArrow, "img_diban/img_skill/img_skilljiantou"},
        {&w_->skillPanel, "img_diban/pnl_skill"},
        {&w_->window, "img_shuxingban/img_yulan"},
        {&w_->level, "img_shuxingban/tab_dengji"},
        {&w_->levelArrow, "img_shuxingban/img_jiantou"},
        {&w_->nextCaption, "img_shuxingban/tab_xiayiji"},
        {&w_->lvCaption, "img_shuxingban/tab_lv"},
        {&w_->nextLevel, "img_shuxingban/tab_lvdengji"},
        {&w_->maxCaption, "img_shuxingban/tab_max"},
        {&w_->badge, "img_shuxingban/img_zuigaodengji"},
        {&w_->hp, "img_shuxingban/tab_shengmingzhi"},
        {&w_->attack, "img_shuxingban/tab_gongjili"},
        {&w_->speed, "img_shuxingban/tab_gongjisudu"},
        {&w_->hpBar, "img_shuxingban/img_shengming/lad_shengming"},
        {&w_->attackBar, "img_shuxingban/img_gongji/lad_gongji"},
        {&w_->speedBar, "img_shuxingban/img_gongsu/lad_gongsu"},
        {&w_->upgrade, "img_shuxingban/btn_shengji"},
        {&w_->costCaption, "img_shuxingban/tab_xiaohao"},
        {&w_->cost, "img_shuxingban/img_huafei"},
        {&w_->price, "img_shuxingban/img_huafei/tab_shuliang"},
        {&w_->goldIcon, "img_shuxingban/img_huafei/img_shengji"},
        {&w_->diamondIcon, "img_shuxingban/img_huafei/img_shengji2"},
        {&w_->glow, "img_shuxingban/imganniu4"},
        {&w_->maxLevel, "img_shuxingban/btn_yijianmanji"},
        {&w_->intro, "img_shuxingban/tab_jieshao"},
        {&w_->backHolder, "img_anniu1"},
        {&w_->back, "img_anniu1/btn_close"},
        {&w_->modeHolder, "img_anniu3"},
        {&w_->mode, "img_anniu3/btn_moshi"},
        {&w_->quickHolder, "img_anniu2"},
        {&w_->quick, "img_anniu2/btn_kuaisu"},
        {&w_->buyPanel, "img_anniu5"},
        {&w_->buyButton, "img_anniu5/btn_goumai"},
        {&w_->buyPrice, "img_anniu5/btn_goumai/tab_goumaijinbi"},
        {&w_->buyGold, "img_anniu5/btn_goumai/img_jinbi1"},
        {&w_->buyDiamond, "img_anniu5/btn_goumai/img_zuanshi1"},
    };
    // A path that is not found leaves its slot null and is logged; the remaining widgets are still
    // bound.
    for (const auto& [slot, path] : paths) {
        *slot = ui::findChildByPath(ui, path);
        if (!*slot) log("UICharacterLayer: %s has no %s", kLayout, path);
    }
}

void UICharacterLayer::bindButtons() {
    // Wires a plain button: only a finished touch counts, and only while canClick is set at that
    // moment. The sound starts before the action, and a negative sound number plays nothing.
    auto tap = [this](Node* n, int sound, std::function<void()> action) {
        auto* w = dynamic_cast<ui::Widget*>(n);
        if (!w) return;
        w->addTouchEventListener([this, sound, action = std::move(action)](Ref*, TouchEventType type) {
            if (type != TouchEventType::ENDED || !canClick) return;
            if (sound >= 0) SoundManager::getInstance()->playEffect(sound, false);
            action();
        });
    };
    constexpr int kOwnSound = -1; // the handler plays the sound of its outcome
    tap(w_->back, sfx::kBack, [this] { leave(screen::kMain, true); });
    tap(w_->mode, sfx::kButton, [this] { leave(screen::kMain, false); });
    tap(w_->quick, sfx::kButton3, [this] { quickBattle(); });
    tap(w_->upgrade, kOwnSound, [this] { upgrade(); });
    tap(w_->buyButton, kOwnSound, [this] { buy(); });
    tap(w_->maxLevel, sfx::kButton, [this] { askMaxLevel(); });
    // The arrows need press and cancel feedback, so they bypass tap(). The step is copied with an
    // init-capture because a lambda could not capture a structured binding directly before C++20.
    for (auto [arrow, step] : {std::pair{w_->prev, -1}, std::pair{w_->next, 1}})
        if (auto* a = dynamic_cast<ui::Widget*>(arrow))
            a->addTouchEventListener([this, a, step = step](Ref*, TouchEventType t) { arrowTouch(a, t, step); });
    // The button and the panel share one handler, so touching either one scales the button and
    // toggles the board.
    for (Node* n : {w_->skillButton, w_->skillPanel})
        if (auto* s = dynamic_cast<ui::Widget*>(n)) s->addTouchEventListener([this](Ref*, TouchEventType t) { skillTouch(t); });
    // The event kind is ignored: whatever the page view reports leads to a redraw for its current
    // page.
    if (auto* pv = dynamic_cast<ui::PageView*>(w_->pages))
        pv->addEventListener([this](Ref*, ui::PageView::EventType) { onPageTurned(); });
}

// ---- pages, dots, arrows ---------------------------------------------------------------------

void UICharacterLayer::buildPages() {
    auto* pv = dynamic_cast<ui::PageView*>(w_->pages);
    if (!pv) return;
    pv->setCustomScrollThreshold(kTurnThreshold);
    // The view and its pages must share this widened size; buildDots() also centres on the new
    // width, which is why it runs afterwards.
    const Size size = pv->getContentSize() + Size(kPageWidening, 0);
    pv->setContentSize(size);
    for (plane_BaseData* r : records_) {
        ui::Layout* page = ui::Layout::create();
        page->setContentSize(size);
        // A record whose picture cannot be created still gets an empty page. Skipping the page
        // would shift all later indices away from records_.
        if (ui::ImageView* picture = ui::ImageView::create("UI/" + r->imageId)) {
            // Must be switched off before the size is set, or the image would keep its texture's
            // own size instead of filling the page.
            picture->ignoreContentAdaptWithSize(false);
            picture->setContentSize(size);
            picture->setPosition(Vec2(size.width / 2, size.height / 2));
            page->addChild(picture);
        }
        pv->addPage(page);
    }
    // The heroine who flies now; a profile without one opens on the first page.
    PLANE_DATA* cur = BaseGameData::getInstance()->getCurPlane();
    // Matched by id, as the current plane and the table record are different objects. Without a
    // match the view stays where it is.
    for (size_t i = 0; cur && i < records_.size(); ++i)
        if (records_[i]->id == cur->base.id) pv->setCurrentPageIndex(long(i));
}

void UICharacterLayer::buildDots() {
    Node* board = w_->pages ? w_->pages->getParent() : nullptr;
    if (!board) return;
    const int n = pageCount();
    Node* box = Node::create();
    box->setName("pnl_dian");
    // Leaves a margin of 20 on both sides: five dots give 15 * 4 + 40 = 100, with the dots at 20,
    // 35, 50, 65 and 80.
    const Size boxSize(kDotStep * float(n - 1) + 2 * kDotLeft, 2 * kDotY);
    box->setContentSize(boxSize);
    box->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The box is anchored at its middle, so this point is the centre of the row: half the page
    // view's width to the right of the view's position.
    box->setPosition(w_->pages->getPosition() + Vec2(w_->pages->getContentSize().width / 2, kDotBoxY));
    board->addChild(box, 5);
    for (int i = 0; i < n; ++i) {
        const Vec2 at(kDotStep * float(i) + kDotLeft, kDotY);
        if (Sprite* dot = Sprite::createWithSpriteFrameName("tu_dian1.png")) {
            dot->setPosition(at);
            box->addChild(dot);
        }
        Sprite* lit = Sprite::createWithSpriteFrameName("tu_dian2.png");
        if (lit) {
            lit->setPosition(at);
            box->addChild(lit, 1);
        }
        // Stored even when null, so that litDots_[i] keeps belonging to page i; show() skips the
        // gaps.
        litDots_.push_back(lit);
    }
}

// Gives 0 before the widgets are bound or when the layout has no page view, so callers still have
// to go through recordOfPage() to learn whether a heroine exists.
int UICharacterLayer::getCurrentPage() const {
    auto* pv = dynamic_cast<ui::PageView*>(w_ ? w_->pages : nullptr);
    return pv ? int(pv->getCurrentPageIndex()) : 0;
}

// Null for an index outside the table. With an empty table even page 0 gives null, which is how
// the callers end up doing nothing.
plane_BaseData* UICharacterLayer::recordOfPage(int page) const {
    return page >= 0 && page < pageCount() ? records_[size_t(page)] : nullptr;
}

// The first page hides the left arrow and the last page the right one; with one page or none, both
// are hidden.
void UICharacterLayer::showArrows() {
    const int page = getCurrentPage();
    show(w_->prev, page > 0);
    show(w_->next, page < pageCount() - 1);
}

// Runs for swipes and for scrolls started by the arrows alike. The redraw is not quiet, so the
// heroine introduces herself.
void UICharacterLayer::onPageTurned() {
    showArrows();
    propertyChange(false);
}

// Grows the arrow while it is pressed and turns one page on release. The redraw is not done here
// but follows from the page view's event.
void UICharacterLayer::arrowTouch(ui::Widget* arrow, TouchEventType type, int step) {
    if (!canClick) return;
    switch (type) {
    case TouchEventType::BEGAN:
        SoundManager::getInstance()->playEffect(sfx::kButton2, false);
        arrow->setScale(kArrowPressScale);
        break;
    case TouchEventType::ENDED:
        arrow->setScale(1.0f);
        if (auto* pv = dynamic_cast<ui::PageView*>(w_->pages)) {
            // Keeps the target within the pages: on page 4 of five, a step of 1 gives 5, is cut
            // back to 4, and no scroll starts.
            const int to = std::clamp(getCurrentPage() + step, 0, pageCount() - 1);
            if (to != getCurrentPage()) pv->scrollToPage(to);
        }
        break;
    // A cancelled touch only restores the size; no page is turned.
    case TouchEventType::CANCELED: arrow->setScale(1.0f); break;
    default: break;
    }
}

// ---- the skill board -------------------------------------------------------------------------

void UICharacterLayer::skillTouch(TouchEventType type) {
    // The button itself is scaled below, so without it the panel does not respond either.
    if (!canClick || !w_->skillButton) return;
    switch (type) {
    case TouchEventType::BEGAN:
        SoundManager::getInstance()->playEffect(sfx::kButton2, false);
        w_->skillButton->setScale(kSkillPressScale);
        break;
    case TouchEventType::ENDED:
        w_->skillButton->setScale(1.0f);
        toggleSkills();
        break;
    case TouchEventType::CANCELED: w_->skillButton->setScale(1.0f); break;
    default: break;
    }
}

// Opens or closes the board according to skillsShown_. The list holds items only while the board
// is open; closing empties it at once, before the shrinking has ended.
void UICharacterLayer::toggleSkills() {
    Node* board = w_->skillBoard;
    auto* list = dynamic_cast<ui::ListView*>(w_->skillList);
    if (!board || !list) return;
    // A quick second tap can arrive while the board is still closing. Without this stop, the old
    // sequence would go on to its Hide and blank the board that has just been reopened.
    board->stopAllActions();
    if (w_->skillArrow) w_->skillArrow->stopAllActions();
    if (skillsShown_) {
        // Hide must come after the scaling in the sequence, otherwise the shrinking would not be
        // seen.
        board->runAction(Sequence::create(ScaleTo::create(0.1f, 0.0f, 1.0f), Hide::create()));
        if (w_->skillArrow) w_->skillArrow->runAction(RotateTo::create(0.2f, 0.0f));
        list->removeAllItems();
    } else {
        board->setVisible(true);
        board->runAction(ScaleTo::create(0.1f, 1.0f));
        if (w_->skillArrow) w_->skillArrow->runAction(RotateTo::create(0.2f, 90.0f));
        if (plane_BaseData* r = recordOfPage(getCurrentPage())) fillSkills(*r);
    }
    // Flipped last, because the branch above depends on the old state.
    skillsShown_ = !skillsShown_;
}

// Clears the list first, so it can be called again for another heroine without piling up items.
// Skill ids of 0 or less are left out, so a heroine shows at most two items.
void UICharacterLayer::fillSkills(const plane_BaseData& record) {
    auto* list = dynamic_cast<ui::ListView*>(w_->skillList);
    if (!list) return;
    list->removeAllItems();
    for (int id : {record.skill, record.skill1})
        if (id > 0)
            if (Node* item = createItem(id)) list->pushBackCustomItem(item);
    list->refreshView();
}

// Copies the text character by character and replaces only the two known pairs: "+%d%%" with 15
// becomes "+15%". Each "%d" gets the same number, while "%s" or a lone "%" at the end is copied
// unchanged.
std::string UICharacterLayer::formatDescription(const std::string& description, int num) {
    std::string out;
    for (size_t i = 0; i < description.size(); ++i) {
        if (description[i] == '%' && i + 1 < description.size()) {
            if (description[i + 1] == 'd') {
                out += std::to_string(num);
                // Steps over the second character of the pair, which would otherwise be copied as
                // text.
                ++i;
                continue;
            }
            if (description[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += description[i];
    }
    return out;
}

// Returns null when the item layout cannot be loaded, and the bare item when its panel is missing,
// so the caller must test the result.
Node* UICharacterLayer::createItem(int skillId) {
    Node* item = CSLoader::createNode(kSkillLayout);
    Node* panel = item ? item->getChildByName("pnl_ban") : nullptr;
    if (!panel) {
        log("UICharacterLayer: %s has no pnl_ban", kSkillLayout);
        return item;
    }
    Node* name = panel->getChildByName("lab_skillname");
    Node* text = panel->getChildByName("lab_skilldiscription");
    Node* icon = ui::findChildByPath(panel, "img_skill/img_skilltu");
    PlaneData* table = planeTable();
    plane_SkillData* skill = table ? table->getSkillDataByID(skillId) : nullptr;
    // Reached when the table is missing as well as when the id is unknown; the item then shows
    // only the "no skill" text.
    if (!skill) {
        show(name, false);
        show(icon, false);
        setText(text, kNoSkill);
        return item;
    }
    setText(name, skill->name);
    setText(text, formatDescription(skill->description, skill->num));
    // The frame is looked up first, so an icon that is not loaded is hidden instead of leaving the
    // layout's own picture beside the wrong skill.
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(skill->skillIcon)) setFrame(icon, skill->skillIcon);
    else show(icon, false);
    return item;
}

// ---- showing a heroine -----------------------------------------------------------------------

std::string UICharacterLayer::priceLabel(int price) { return price == 0 ? kUnknown : std::to_string(price); }

// Pages count from 0. With six pages, pages 3 and 5 get the 113 wide plate and the others the 75
// wide one, so adding a record at the end moves the second wide plate.
Size UICharacterLayer::plateSize(int page) const {
    const bool wide = page == kWidePlatePage || page == pageCount() - 1;
    return wide ? Size(113, 43) : Size(75, 43);
}

// The old previews must go first, or new ones would be stacked on them. removeChildByTag() takes
// one child per call, so there may be only one preview under each tag. A page without a record
// just loses its previews.
void UICharacterLayer::propertyChange(bool quiet) {
    removeChildByTag(kCurrentPreviewTag, true);
    removeChildByTag(kNextPreviewTag, true);
    if (plane_BaseData* r = recordOfPage(getCurrentPage())) showRecord(*r, quiet);
}

void UICharacterLayer::showRecord(const plane_BaseData& r, bool quiet) {
    const int page = getCurrentPage();
    if (auto* plate = dynamic_cast<ui::ImageView*>(w_->plate)) {
        setFrame(plate, r.nameImage);
        // Fixes the plate to plateSize(), so the size of the frame just loaded does not decide it.
        plate->ignoreContentAdaptWithSize(false);
        plate->setContentSize(plateSize(page));
    }
    // Quiet redraws skip this block, so the sound payFor() has just started is not cut off by
    // stopAllEffect().
    if (!quiet && BaseGameData::getInstance()->getIsPlayEffect()) {
        SoundManager::getInstance()->stopAllEffect();
        SoundManager::getInstance()->playVoice(r.voice);
    }
    // Only these three highest levels have a picture of their own; any other value gets the
    // fallback frame.
    const char* maxPicture = r.maxLevel == 30   ? "tu_30.png"
                             : r.maxLevel == 40 ? "tu_40.png"
                             : r.maxLevel == 50 ? "tu_50.png"
                                                : "wenzi_wenhao.png";
    setFrame(w_->maxLv, maxPicture);
    // The array starts at the second star, hence s - 2: a heroine with three stars shows entries 0
    // and 1, and one with a single star shows none.
    for (int s = 2; s <= 5; ++s) show(w_->stars[size_t(s - 2)], s <= r.stars);
    for (size_t i = 0; i < litDots_.size(); ++i) show(litDots_[i], int(i) == page);
    // An open board has to follow the page turn, so it is refilled for the new heroine. A closed
    // one is filled later by toggleSkills().
    if (skillsShown_) fillSkills(r);
    else if (auto* list = dynamic_cast<ui::ListView*>(w_->skillList)) list->removeAllItems();

    if (PLANE_DATA* plane = heroine::owned(r.id)) showOwned(r, *plane);
    else showForSale(r);
}

// Expects the two percentages already worked out on a scale of 100. The speed bar is drawn full
// for each heroine; only its label differs.
void UICharacterLayer::showStats(const std::string& hp, const std::string& attack, const std::string& speed,
                                 float hpPercent, float attackPercent) {
    setText(w_->hp, hp);
    setText(w_->attack, attack);
    setText(w_->speed, speed);
    setPercent(w_->hpBar, hpPercent, 100);
    setPercent(w_->attackBar, attackPercent, 100);
    setPercent(w_->speedBar, 100, 100);
}

// The two buttons are also switched off when hidden, while the labels only need their visibility
// changed.
void UICharacterLayer::showUpgradeArea(bool visible) {
    enableButton(w_->upgrade, visible);
    enableButton(w_->maxLevel, visible);
    for (Node* n : {w_->levelArrow, w_->nextCaption, w_->lvCaption, w_->nextLevel, w_->costCaption, w_->cost}) show(n, visible);
}

// Level, price, health and attack come from the player's own plane, speed from the table record. A
// health of 350 against kHpBarMax of 500 fills 70 percent of the bar.
void UICharacterLayer::showOwned(const plane_BaseData& r, PLANE_DATA& plane) {
    show(w_->quickHolder, true);
    show(w_->modeHolder, true);
    show(w_->buyPanel, false);
    show(w_->intro, false);
    showUpgradeArea(true);
    setText(w_->price, std::to_string(plane.costNum));
    // Any cost type other than gold shows the diamond icon, so exactly one of the two is visible.
    show(w_->goldIcon, plane.costType == heroine::kGold);
    show(w_->diamondIcon, plane.costType != heroine::kGold);
    showStats(std::to_string(plane.hp), std::to_string(plane.attack), std::to_string(r.speed),
              float(plane.hp) / kHpBarMax * 100, float(plane.attack) / kAttackBarMax * 100);
    show(w_->level, true);
    setText(w_->level, "Lv." + std::to_string(plane.level));
    Vec2 place = kCurrentPlace;
    // With no next level there is a single preview, moved from x 85 to 145, the same spot as the
    // showcase. The upgrade area switched on above is hidden again, and the badge takes its place.
    if (heroine::atMaxLevel(plane)) {
        place.x += kTopLevelShift;
        showUpgradeArea(false);
        if (w_->badge) {
            w_->badge->setPositionX(badgeX_);
            w_->badge->setVisible(true);
        }
    } else {
        setText(w_->nextLevel, std::to_string(plane.level + 1));
        if (w_->badge) {
            // The badge is moved 1000 to the side as well as hidden; the branch above puts it back
            // at badgeX_.
            w_->badge->setPositionX(badgeX_ + kBadgeAway);
            w_->badge->setVisible(false);
        }
        addPreview(r.id, plane.level + 1, false, kNextPlace, kNextPreviewTag);
    }
    addPreview(r.id, plane.level, false, place, kCurrentPreviewTag);
    // The place is in this layer's coordinates but the label sits in another parent, so the x goes
    // through world space.
    if (w_->level && w_->level->getParent()) // the level label stands over the current preview
        w_->level->setPositionX(w_->level->getParent()->convertToNodeSpace(convertToWorldSpace(place)).x);
    // Looking at an owned heroine selects her, so any redraw on her page, including the one in
    // init(), makes her the current plane.
    BaseGameData::getInstance()->setCurPlane(&plane);
}

// Draws from the table record alone and leaves the current plane as it was, so browsing heroines
// for sale does not change who flies.
void UICharacterLayer::showForSale(const plane_BaseData& r) {
    show(w_->quickHolder, false);
    show(w_->modeHolder, false);
    showUpgradeArea(false);
    show(w_->level, false);
    if (w_->badge) w_->badge->setVisible(false);
    show(w_->buyPanel, true);
    show(w_->intro, true);
    setText(w_->intro, r.characterdes);
    setText(w_->buyPrice, priceLabel(r.priceNum));
    // A price of 0 means not on sale yet: nothing to buy, nothing to show.
    enableButton(w_->buyButton, r.priceNum != 0);
    if (w_->buyButton) w_->buyButton->setVisible(true);
    if (r.priceNum != 0) {
        showStats(std::to_string(r.hp), std::to_string(r.attack), std::to_string(r.speed),
                  float(r.hp) / kHpBarMax * 100, float(r.attack) / kAttackBarMax * 100);
        addPreview(r.id, 1, true, kShowcasePlace, kCurrentPreviewTag);
    } else {
        // Full bars go with the unknown values here, and no preview is added.
        showStats(kUnknown, kUnknown, kUnknown, 100, 100);
    }
    show(w_->buyGold, r.priceTpye == heroine::kGold);
    show(w_->buyDiamond, r.priceTpye == heroine::kDiamond);
    // Comes after the panel was shown above and overrides it: with neither currency there is no
    // way to pay, and buy() refuses such a record too.
    if (r.priceTpye != heroine::kGold && r.priceTpye != heroine::kDiamond) show(w_->buyPanel, false);
}

// Adds nothing when the preview cannot be created. The tag is what lets propertyChange() find and
// remove it later.
void UICharacterLayer::addPreview(int id, int level, bool showcase, const Vec2& place, int tag) {
    UIPlane* preview = UIPlane::createWithIDLevel(id, level, UIPlane::HEROINE, showcase);
    if (!preview) return;
    preview->setPosition(place);
    if (Node* picture = preview->getPlaneTexture()) picture->setScale(kPreviewScale);
    preview->setHight(kPreviewHight);
    preview->setTag(tag);
    addChild(preview, kPreviewZ);
}

// ---- buying and upgrading --------------------------------------------------------------------

UICurrencyLayer* UICharacterLayer::bar() const { return dynamic_cast<UICurrencyLayer*>(getChildByTag(screen::kCurrency)); }

void UICharacterLayer::offerTopUp(bool gold) { UIRechargeLayer::openForShortage(gold, this); }

// Updates only the currencies that the price really took, and does nothing when the page has no
// currency bar.
void UICharacterLayer::refreshBar(const heroine::Price& taken) {
    UICurrencyLayer* b = bar();
    if (!b) return;
    if (taken.gold > 0) b->changeGoldNum();
    if (taken.diamonds > 0) b->changeDianmondNum();
}

void UICharacterLayer::burstOver(Node* button) {
    Scene* scene = Director::getInstance()->getRunningScene();
    // Stays null when the button or the running scene is missing, so the effect is skipped without
    // harm to the upgrade.
    ParticleSystem* burst = button && scene ? ParticleSystem::create(kBurst) : nullptr;
    if (!burst) return;
    burst->setName("btn_lizi");
    const Size s = button->getContentSize();
    // The burst is added to the scene, not to this layer, so the button's centre, raised by 10, is
    // converted to world space first.
    burst->setPosition(button->convertToWorldSpace(Vec2(s.width / 2, s.height / 2 + 10)));
    scene->addChild(burst, 1000);
}

// Compares the upgrade counter from before and after, so callers must read countBefore before they
// raise the heroine.
void UICharacterLayer::promptAchievement(int countBefore) {
    if (heroine::upgradeAchievementReached(countBefore, BaseGameData::getInstance()->getupdataPlaneNum()))
        Util::showPrompt(kAchievementPrompt);
}

// Once this returns true the price is gone, so callers must finish all checks that could still
// refuse the deal beforehand. Any failure other than a gold shortage offers diamonds.
bool UICharacterLayer::payFor(const heroine::Price& price, int sound) {
    const heroine::Paid paid = heroine::pay(price);
    if (paid != heroine::Paid::Yes) {
        offerTopUp(paid == heroine::Paid::ShortOfGold);
        return false;
    }
    SoundManager::getInstance()->playEffect(sound, false);
    refreshBar(price);
    return true;
}

// Raises the heroine by one level. The price is worked out from her present level, so payment has
// to come before levelUp(), and the redraw after it.
void UICharacterLayer::upgrade() {
    plane_BaseData* r = recordOfPage(getCurrentPage());
    PLANE_DATA* plane = r ? heroine::owned(r->id) : nullptr;
    // A level without a row would take the price and give nothing.
    if (!plane || heroine::atMaxLevel(*plane) || !plane->table ||
        !plane->table->getGrowthDataByIDLevel(r->id, plane->level + 1))
        return;
    if (!payFor(heroine::upgradePrice(*plane), sfx::kLevelUp)) return;
    // Read before levelUp(), as promptAchievement() needs the old count to compare with.
    const int before = BaseGameData::getInstance()->getupdataPlaneNum();
    heroine::levelUp(*plane);
    propertyChange(true);
    burstOver(w_->upgrade);
    promptAchievement(before);
}

void UICharacterLayer::buy() {
    plane_BaseData* r = recordOfPage(getCurrentPage());
    if (!r || heroine::owned(r->id) || r->priceNum == 0) return;
    if (r->priceTpye != heroine::kGold && r->priceTpye != heroine::kDiamond) return;
    // Built before the payment, so a heroine that cannot be created costs nothing.
    PLANE_DATA* plane = PLANE_DATA::creatPlaneDataByid(r->id, 1);
    if (!plane) {
        log("UICharacterLayer: heroine %d cannot be built at level 1", r->id);
        return;
    }
    if (!payFor(heroine::buyPrice(*r), sfx::kBuy)) {
        // The plane has not been handed to the game data yet, so it is still this method's to
        // free.
        delete plane;
        return;
    }
    BaseGameData* data = BaseGameData::getInstance();
    // Must precede the redraw, which asks heroine::owned() whether to show the upgrade area or the
    // buy panel.
    data->addPlane(plane);
    propertyChange(true);
    const std::vector<int> bought = data->getNewPlane();
    // The id is added only when the list does not hold it yet, which avoids a duplicate entry.
    // Saving comes last so that it covers both the plane and this entry.
    if (std::find(bought.begin(), bought.end(), r->id) == bought.end()) data->addIdforHavePlane(r->id);
    data->SaveData();
}

// Uses the same maxLevelPrice() that confirmMaxLevel() charges, so the question and the payment
// agree as long as her level is unchanged.
std::string UICharacterLayer::maxLevelText(const PLANE_DATA& plane) {
    return "花费" + heroine::priceWords(heroine::maxLevelPrice(plane)) + "，是否领取" + plane.base.name + "一键升级？";
}

void UICharacterLayer::askMaxLevel() {
    plane_BaseData* r = recordOfPage(getCurrentPage());
    PLANE_DATA* plane = r ? heroine::owned(r->id) : nullptr;
    if (!plane || heroine::atMaxLevel(*plane)) return;
    // Keeps the id rather than the pointer or the page, so the answer applies to the heroine the
    // question was about, looked up afresh.
    maxLevelPlane_ = r->id;
    Util::showBoard(UIBoardLayer::TWO_BUTTONS, this, boardHandler(&UICharacterLayer::confirmMaxLevel), nullptr,
                    UIBoardLayer::WENZI_GOUMAI, 0, maxLevelText(*plane));
}

void UICharacterLayer::confirmMaxLevel(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED) return;
    // The board is taken down before anything else, so it is also gone when the checks below stop
    // the upgrade or a top-up page is offered.
    if (Scene* s = Director::getInstance()->getRunningScene()) s->removeChildByTag(Util::kBoardTag, true);
    PLANE_DATA* plane = heroine::owned(maxLevelPlane_);
    // Checked again because the board was open in between: she must still be owned and below her
    // highest level when the price is taken.
    if (!plane || heroine::atMaxLevel(*plane)) return;
    if (!payFor(heroine::maxLevelPrice(*plane), sfx::kLevelUp)) return;
    const int before = BaseGameData::getInstance()->getupdataPlaneNum();
    heroine::raiseToMax(*plane);
    BaseGameData::getInstance()->SaveData();
    // Redraws only while this page still has a parent. The upgrade itself is already applied and
    // saved by then.
    if (getParent()) {
        propertyChange(true);
        burstOver(w_->upgrade);
    }
    promptAchievement(before);
}

// ---- leaving ---------------------------------------------------------------------------------

void UICharacterLayer::leave(int toPage, bool endsTutorial) {
    BaseGameData* data = BaseGameData::getInstance();
    // Only the back button passes true here. The flags are changed before SaveData(), so the ended
    // tutorial is part of the save.
    if (endsTutorial && data->getGuideStrong()) {
        data->setGuideStrong(false);
        data->setGuideInfinite(true);
    }
    data->SaveData();
    BaseUIFactory::ChangeLayer(getTag(), toPage);
}

void UICharacterLayer::quickBattle() {
    UIBuyPropsLayer* props = UIBuyPropsLayer::creat(UIBuyPropsLayer::ENDLESS, screen::kMain);
    // If the shop page cannot be created, the player simply stays here.
    if (!props) return;
    // The tag is set before the change of page, so the new layer already carries its screen number
    // when it is handed over.
    props->setTag(screen::kBuyProps);
    BaseUIFactory::ChangeLayer(getTag(), props);
}

void UICharacterLayer::ChangeClick() {
    BaseUI::ChangeClick();
    guides::startOnPage(this); // the upgrade tutorial, while its flag is set
}
