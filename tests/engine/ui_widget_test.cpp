// Widgets driven by touches: button events, hidden/disabled widgets, swallow vs propagate into a
// list, list selection vs scrolling, clipping of hits, page turns, check boxes, loading-bar
// clipping, text-field input, menus.
#include <vector>

#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui_support.h"

using namespace eng;
using namespace eng::ui;
using uitest::UiFixture;

namespace {

using Events = std::vector<TouchEventType>;

// The button is centred on pos, so {100, 100} with {80, 40} covers 60..140 x 80..120 in the
// parent. log may be null, which leaves the button without a listener. Otherwise it is kept as a
// plain pointer and must stay valid for as long as the button can be touched.
Button* makeButton(Node* parent, Vec2 pos, Size size, Events* log) {
    Button* b = Button::create();
    b->setContentSize(size);
    b->setPosition(pos);
    if (log) b->addTouchEventListener([log](Ref*, TouchEventType t) { log->push_back(t); });
    parent->addChild(b);
    return b;
}

// A vertical list of n panels (w x h) at (0, 0) of size view.
ListView* makeList(Node* parent, int n, Size item, Size view, float margin = 0) {
    // The list stays anchored at its lower left corner, so its position is the corner of the
    // visible area.
    ListView* l = ListView::create();
    l->setContentSize(view);
    l->setItemsMargin(margin);
    for (int i = 0; i < n; ++i) {
        Layout* p = Layout::create();
        p->setContentSize(item);
        // Tags start at 100, so item i can be told from the others by 100 + i.
        p->setTag(100 + i);
        // Items are stacked from the top down: item 0 is the highest, and in world space y falls
        // as the index grows.
        l->pushBackCustomItem(p);
    }
    parent->addChild(l);
    return l;
}

} // namespace

TEST_F(UiFixture, ButtonSendsBeganMovedEndedAndCancelledWhenReleasedOutside) {
    Events ev;
    Button* b = makeButton(scene, {100, 100}, {80, 40}, &ev); // box 60..140 x 80..120
    // Touches sent straight to the dispatcher need this draw first, so that priorities and
    // visibility are up to date. tap and drag do it themselves.
    frame();
    ed()->dispatchTouchBegan(1, {100, 100});
    EXPECT_TRUE(b->isHighlighted());
    ed()->dispatchTouchMoved(1, {110, 105});
    ed()->dispatchTouchEnded(1, {110, 105});
    EXPECT_EQ(ev, (Events{TouchEventType::BEGAN, TouchEventType::MOVED, TouchEventType::ENDED}));
    EXPECT_FALSE(b->isHighlighted());

    ev.clear();
    ed()->dispatchTouchBegan(2, {100, 100});
    // A move outside the box is still reported as MOVED, because the button keeps the touch it has
    // claimed. The place of the release decides between ENDED and CANCELED: {110, 105} was inside,
    // {300, 300} is not.
    ed()->dispatchTouchMoved(2, {300, 300});
    EXPECT_FALSE(b->isHighlighted()); // the finger left the box
    ed()->dispatchTouchEnded(2, {300, 300});
    EXPECT_EQ(ev, (Events{TouchEventType::BEGAN, TouchEventType::MOVED, TouchEventType::CANCELED}));

    ev.clear();
    tap({10, 10}); // outside: not taken
    EXPECT_TRUE(ev.empty());
}

TEST_F(UiFixture, HiddenDisabledOrUntouchableWidgetsGetNothingAndTheTouchGoesOn) {
    struct Case {
        const char* what;
        void (*setup)(Button* b, Node* holder);
    } cases[] = {
        {"disabled", [](Button* b, Node*) { b->setEnabled(false); }},
        {"hidden", [](Button* b, Node*) { b->setVisible(false); }},
        {"hidden ancestor", [](Button*, Node* h) { h->setVisible(false); }},
        {"touch off", [](Button* b, Node*) { b->setTouchEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A raw listener below the button sees what the button does not take.
        Layer* below = Layer::create();
        scene->addChild(below);
        int belowTouches = 0;
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&](Touch*, Event*) { ++belowTouches; return true; };
        ed()->addEventListenerWithSceneGraphPriority(l, below);
        Node* holder = Node::create();
        scene->addChild(holder);
        Events ev;
        Button* b = makeButton(holder, {100, 100}, {80, 40}, &ev);
        // The state is changed after the button is complete, so every case starts from the same
        // working button and differs in one setting.
        c.setup(b, holder);
        tap({100, 100});
        EXPECT_TRUE(ev.empty());
        // Exactly one: the touch the button refused is passed on, and it arrives once.
        EXPECT_EQ(belowTouches, 1);
        // The same button in its normal state swallows the touch.
        b->setEnabled(true);
        b->setVisible(true);
        b->setTouchEnabled(true);
        holder->setVisible(true);
        tap({100, 100});
        // BEGAN and ENDED; tap sends no move. The count below stays at 1 because this touch was
        // swallowed.
        EXPECT_EQ(ev.size(), 2u);
        EXPECT_EQ(belowTouches, 1);
        // Both nodes go before the loop body ends, since their listeners refer to ev and
        // belowTouches, which exist for one case only. It also keeps old buttons from covering the
        // next one.
        holder->removeFromParent();
        below->removeFromParent();
    }
}

TEST_F(UiFixture, ButtonInListItemReachesTheListOnlyWhenItPropagates) {
    // Three items of 100 make 300 points of content in a 250 high view. With the top showing, the
    // content is shifted by 250 - 300 = -50, which puts item 1 at 50..150.
    ListView* list = makeList(scene, 3, {200, 100}, {200, 250}); // items from the top: 150..250, 50..150, -50..50
    std::vector<ListView::EventType> sel;
    list->addEventListener([&](Ref*, ListView::EventType t) { sel.push_back(t); });
    Events ev;
    Button* b = makeButton(list->getItem(1), {100, 50}, {200, 100}, &ev); // fills item 1
    frame();

    // Default: swallows and does not propagate, so the list never hears of the tap.
    tap({100, 100});
    EXPECT_EQ(ev.size(), 2u);
    EXPECT_TRUE(sel.empty());
    EXPECT_EQ(list->getCurSelectedIndex(), -1);

    // Propagating: the tap selects item 1 and the button still gets its ENDED.
    b->setPropagateTouchEvents(true);
    ev.clear();
    tap({100, 100});
    EXPECT_EQ(ev, (Events{TouchEventType::BEGAN, TouchEventType::ENDED}));
    EXPECT_EQ(sel, (std::vector<ListView::EventType>{ListView::EventType::ON_SELECTED_ITEM_START,
                                                      ListView::EventType::ON_SELECTED_ITEM_END}));
    EXPECT_EQ(list->getCurSelectedIndex(), 1);

    // A drag starting on the button scrolls the list and takes the touch from the button.
    ev.clear();
    sel.clear();
    // Clears the selection left by the tap, so that -1 at the end shows that the drag selected
    // nothing.
    list->setCurSelectedIndex(-1);
    float y0 = list->getInnerContainerPosition().y;
    // The content can rise by 50 points before its lower end is reached, so the 40 points of this
    // drag stay within the scroll range.
    drag({100, 100}, {100, 140});
    EXPECT_EQ(ev.front(), TouchEventType::BEGAN);
    EXPECT_EQ(ev.back(), TouchEventType::CANCELED);
    // Game code acts on ENDED, so a scroll that begins on a button must not deliver one, not even
    // after the CANCELED.
    EXPECT_EQ(std::count(ev.begin(), ev.end(), TouchEventType::ENDED), 0);
    EXPECT_GT(list->getInnerContainerPosition().y, y0);
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
    // Only the end event is ruled out: a selection may have started before the movement was
    // recognised as a scroll.
    EXPECT_EQ(std::count(sel.begin(), sel.end(), ListView::EventType::ON_SELECTED_ITEM_END), 0);
}

TEST_F(UiFixture, SwallowOffLetsTheTouchReachTheListListenerToo) {
    ListView* list = makeList(scene, 3, {200, 100}, {200, 250});
    Events ev;
    Button* b = makeButton(list->getItem(0), {100, 50}, {200, 100}, &ev);
    // With both settings the touch has two ways to the list: handed up by the button, and through
    // the list's own listener because nothing swallowed it.
    b->setSwallowTouches(false);
    b->setPropagateTouchEvents(true);
    int ends = 0;
    list->addEventListener([&](Ref*, ListView::EventType t) { ends += t == ListView::EventType::ON_SELECTED_ITEM_END; });
    // Item 0 covers 150..250, so y = 200 is its middle.
    tap({100, 200});
    // Propagated once; the list's own listener does not count the same touch again.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(list->getCurSelectedIndex(), 0);
    EXPECT_EQ(ev.size(), 2u);
}

TEST_F(UiFixture, ListTapSelectsTheItemUnderTheFingerAndADragScrollsWithoutSelecting) {
    // The container is 540 high in a view of 250, so its y runs from 250 - 540 = -290 with the top
    // showing to 0 with the bottom showing.
    ListView* list = makeList(scene, 5, {200, 100}, {200, 250}, 10);
    EXPECT_EQ(list->getInnerContainerSize().height, 5 * 100 + 4 * 10);
    // Item 1 spans 0..100 of the 540-high container, shifted so the top shows: 540-110-100 = 330.
    Node* second = list->getItem(1);
    EXPECT_NEAR(list->getInnerContainer()->convertToWorldSpace(second->getBoundingBox().origin).y, 250 - 210, 1e-3);
    tap({100, 100}); // world 100 -> item 1 (40..140)
    EXPECT_EQ(list->getCurSelectedIndex(), 1);

    drag({100, 100}, {100, 180});
    EXPECT_EQ(list->getCurSelectedIndex(), 1) << "a drag is not a selection";
    // The content follows from the first move past the drag threshold (80 / 6 points in).
    EXPECT_NEAR(list->getInnerContainerPosition().y - (250 - 540), 80 - 80.0f / 6, 0.5f);

    // Percentages count from the top: 100 shows the lower end and 0 the upper end.
    list->jumpToPercentVertical(100);
    EXPECT_EQ(list->getInnerContainerPosition().y, 0);
    list->jumpToPercentVertical(0);
    EXPECT_EQ(list->getInnerContainerPosition().y, 250 - 540);

    // Item bookkeeping.
    Layout* first = Layout::create();
    first->setContentSize({200, 50});
    // Inserting in front moves every later item up by one. The item tapped earlier goes from index
    // 1 to 2, and back to 1 after the removal below.
    list->insertCustomItem(first, 0);
    EXPECT_EQ(list->getIndex(first), 0);
    EXPECT_EQ(list->getIndex(second), 2);
    EXPECT_EQ(list->getCurSelectedIndex(), 2); // the selection follows its item
    list->removeItem(0);
    EXPECT_EQ(list->getIndex(second), 1);
    // An index beyond the end gives null; five items are left at this point.
    EXPECT_EQ(list->getItem(7), nullptr);
    list->removeAllItems();
    EXPECT_EQ(list->getItemCount(), 0u);
    // The container never gets smaller than the view, so an empty list has the view's height of
    // 250 and not 0. The pointers to the removed items must not be used from here on.
    EXPECT_EQ(list->getInnerContainerSize().height, 250);
}

TEST_F(UiFixture, WidgetsInsideAListAreOnlyHitInsideItsClipRect) {
    // Four items make 400 points in a view of 150, so the shift is -250. Item 1 lies at 200..300
    // in the container, that is -50..50 in the list and 50..150 in the world once the list is
    // moved up by 100.
    ListView* list = makeList(scene, 4, {200, 100}, {200, 150});
    list->setPosition(0, 100); // view covers y 100..250
    Events ev;
    makeButton(list->getItem(1), {100, 50}, {200, 100}, &ev); // item 1: world y 50..150 at the top
    tap({100, 80}); // on the button but below the list's visible area
    EXPECT_TRUE(ev.empty());
    // At y = 120 the point is inside both the button and the view 100..250, whereas 80 was inside
    // the button alone.
    tap({100, 120});
    EXPECT_EQ(ev.size(), 2u);
}

TEST_F(UiFixture, PageViewTurnsAfterASwipeOrScrollToPageAndSendsTurning) {
    PageView* pv = PageView::create();
    pv->setContentSize({300, 200});
    // The pages get no size of their own here. The offset of -300 checked further down shows that
    // each one takes the width of the view.
    for (int i = 0; i < 3; ++i) {
        Layout* page = Layout::create();
        Node* cell = Node::create();
        page->addChild(cell, 0, i + 1);
        pv->addPage(page);
    }
    scene->addChild(pv);
    int turns = 0;
    pv->addEventListener([&](Ref*, PageView::EventType) { ++turns; });
    EXPECT_EQ(pv->getPage(2)->getChildByTag(3)->getTag(), 3);

    drag({250, 100}, {200, 100}, 6, true); // 50 points: less than half a page, slow
    // The page settles over several frames after the release, so enough steps are run for it to
    // come to rest before the index is read.
    vktest::stepFrames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    EXPECT_EQ(turns, 0);

    // 200 of 300 points is more than half a page. The finger moves left, so the next page comes in
    // and the container ends at x = -300.
    drag({250, 100}, {50, 100}, 10, true);
    vktest::stepFrames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 1);
    EXPECT_EQ(turns, 1);
    EXPECT_NEAR(pv->getInnerContainerPosition().x, -300, 0.01f);

    // A custom threshold of 2 points turns on a short drag.
    pv->setCustomScrollThreshold(2);
    // The finger moves right, which leads back from page 1 to page 0. With the usual limit of half
    // a page this distance would not have been enough.
    drag({150, 100}, {180, 100}, 6, true); // 20 points after the drag threshold
    vktest::stepFrames(40);
    EXPECT_EQ(pv->getCurrentPageIndex(), 0);
    EXPECT_EQ(turns, 2);

    pv->scrollToPage(2);
    EXPECT_EQ(turns, 2); // sent when the page has landed
    vktest::stepFrames(40);
    // One event for the whole way from page 0 to page 2, not one for each page passed.
    EXPECT_EQ(turns, 3);
    // Unlike scrollToPage this moves at once, with no steps in between, and sends no event.
    pv->setCurrentPageIndex(0);
    EXPECT_EQ(pv->getInnerContainerPosition().x, 0);
    EXPECT_EQ(turns, 3);
    pv->removeAllPages();
    EXPECT_EQ(pv->getPages().size(), 0u);
}

TEST_F(UiFixture, CheckBoxTogglesOnReleaseInsideAndSetSelectedIsSilent) {
    CheckBox* cb = CheckBox::create();
    cb->setContentSize({50, 50});
    cb->setPosition(100, 100);
    scene->addChild(cb);
    std::vector<CheckBox::EventType> ev;
    cb->addEventListener([&](Ref*, CheckBox::EventType t) { ev.push_back(t); });
    tap({100, 100});
    EXPECT_TRUE(cb->isSelected());
    tap({100, 100});
    EXPECT_FALSE(cb->isSelected());
    // The box covers 75..125 in both directions. The touch starts inside it, but the release at
    // {300, 300} cancels it.
    drag({100, 100}, {300, 300}); // released outside: no change
    EXPECT_FALSE(cb->isSelected());
    cb->setSelected(true);
    // Exactly the two taps are listed. The cancelled drag adds nothing, and neither does
    // setSelected, so code can set the box without setting off its own listener.
    EXPECT_EQ(ev, (std::vector<CheckBox::EventType>{CheckBox::EventType::SELECTED, CheckBox::EventType::UNSELECTED}));
}

TEST_F(UiFixture, LoadingBarDrawsOnlyTheCoveredPart) {
    addFrame("bar.png", 200, 20, {255, 0, 0, 255});
    // Percentages are clamped to 0..100 on both paths: 150 given to create becomes 100, and -3
    // given to setPercent becomes 0.
    LoadingBar* bar = LoadingBar::create("bar.png", TextureResType::PLIST, 150);
    EXPECT_EQ(bar->getPercent(), 100);
    bar->setPercent(-3);
    EXPECT_EQ(bar->getPercent(), 0);
    bar->setAnchorPoint({0, 0});
    // With the anchor in the lower left corner the bar covers x 100..300 and y 100..120, which is
    // what the sample points below rely on.
    bar->setPosition(100, 100);
    scene->addChild(bar);

    Renderer* r = Director::getInstance()->getRenderer();
    ASSERT_NE(r, nullptr);
    // Reads the drawn picture at a design point. x and y are scaled from 640 x 960 to the real
    // pixel size, and y is flipped because pixel rows count from the top. Each pixel takes four
    // bytes, red first, and the limits of 200 and 50 leave room for small colour differences.
    auto redAt = [&](float x, float y) {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(r->readPixels(px, w, h));
        int ix = int(x * float(w) / 640.0f), iy = int((960.0f - y) * float(h) / 960.0f);
        const uint8_t* p = &px[(size_t(iy) * size_t(w) + size_t(ix)) * 4];
        return p[0] > 200 && p[1] < 50;
    };
    struct Case {
        LoadingBar::Direction dir;
        float percent;
        float x;
        bool red;
    } cases[] = {
        {LoadingBar::Direction::LEFT, 25, 110, true},  {LoadingBar::Direction::LEFT, 25, 160, false},
        {LoadingBar::Direction::RIGHT, 25, 290, true}, {LoadingBar::Direction::RIGHT, 25, 240, false},
        {LoadingBar::Direction::LEFT, 100, 295, true}, {LoadingBar::Direction::LEFT, 0, 110, false},
    };
    // 25 percent of 200 points is 50. From the left this covers 100..150, so 110 is red and 160 is
    // not; from the right it covers 250..300, so 290 is red and 240 is not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        bar->setDirection(c.dir);
        bar->setPercent(c.percent);
        // The pixels show the last frame drawn, so a new direction or percentage needs a draw
        // before it can be read.
        frame();
        EXPECT_EQ(redAt(c.x, 110), c.red);
    }
    bar->setDirection(LoadingBar::Direction::RIGHT);
    bar->setPercent(25);
    // The rectangle is in the bar's own coordinates: 200 - 50 = 150, without the bar's position of
    // 100.
    EXPECT_EQ(bar->getFilledRect().origin.x, 150);
    EXPECT_EQ(bar->getFilledRect().size.width, 50);
}

TEST_F(UiFixture, TextFieldHonoursMaxLengthAndSendsInsertDeleteAndImeEvents) {
    TextField* f = TextField::create("请输入邀请码..", "fonts/YAFont.ttf", 24);
    ASSERT_NE(f, nullptr);
    // The field needs an area of its own for the tap below to hit; an empty field's size would
    // otherwise depend on its text.
    f->setTextAreaSize({200, 40});
    f->setPosition(200, 200);
    scene->addChild(f);
    std::vector<TextField::EventType> ev;
    f->addEventListener([&](Ref*, TextField::EventType t) { ev.push_back(t); });
    f->setMaxLengthEnabled(true);
    f->setMaxLength(8);

    // The input handlers are static and act on whichever field has the focus. They return false
    // when there is none.
    EXPECT_FALSE(TextField::handleTextInput("x")); // nothing focused yet
    tap({200, 200});
    EXPECT_TRUE(f->isAttachedWithIME());
    EXPECT_TRUE(TextField::handleTextInput("abc"));
    TextField::handleTextInput("中文");
    // Five characters are in place and the limit is 8, so "def" is kept and "gh" is dropped. The
    // shortened input still counts as one insertion.
    TextField::handleTextInput("defgh"); // only 3 more fit
    EXPECT_EQ(f->getString(), "abc中文def");
    // The length counts characters: the same text takes 12 bytes in UTF-8, as each Chinese
    // character needs three.
    EXPECT_EQ(f->getStringLength(), 8u);
    TextField::handleTextInput("z"); // full: nothing happens, no event
    TextField::handleBackspace();
    TextField::handleBackspace();
    TextField::handleBackspace();
    TextField::handleBackspace();
    EXPECT_EQ(f->getString(), "abc中"); // a whole character at a time
    f->closeIME();
    EXPECT_FALSE(TextField::handleBackspace());
    using E = TextField::EventType;
    // Three insertions for four inputs, since the "z" that met a full field leaves no trace, and
    // one deletion for each backspace. The backspace after closeIME is missing as well.
    EXPECT_EQ(ev, (std::vector<E>{E::ATTACH_WITH_IME, E::INSERT_TEXT, E::INSERT_TEXT, E::INSERT_TEXT,
                                  E::DELETE_BACKWARD, E::DELETE_BACKWARD, E::DELETE_BACKWARD, E::DELETE_BACKWARD,
                                  E::DETACH_WITH_IME}));
    f->setMaxLengthEnabled(false);
    f->setString("0123456789");
    EXPECT_EQ(f->getString(), "0123456789");
    f->setMaxLengthEnabled(true);
    // Switching the limit on cuts text that is already there: the 10 characters set before become
    // 8.
    EXPECT_EQ(f->getString(), "01234567");
}

TEST_F(UiFixture, TextFieldShowsTheCompositionUntilCommittedAndTakesPastesWithinItsLimit) {
    TextField* f = TextField::create("请输入昵称..", "fonts/YAFont.ttf", 24);
    ASSERT_NE(f, nullptr);
    f->setTextAreaSize({200, 40});
    f->setPosition(200, 200);
    scene->addChild(f);
    std::vector<TextField::EventType> ev;
    f->addEventListener([&](Ref*, TextField::EventType t) { ev.push_back(t); });
    // What the field draws, which can differ from getString while a composition is open.
    auto shown = [f] { return f->getVirtualRenderer()->getString(); };

    EXPECT_FALSE(TextField::handleTextEditing("xing"));
    EXPECT_FALSE(TextField::handlePaste("abc"));
    f->attachWithIME();
    // An input method composes pinyin, then commits the character it stands for.
    EXPECT_TRUE(TextField::handleTextEditing("xing"));
    // The composition is drawn but isn't part of the text, so code that reads the field in the
    // middle of typing doesn't get unfinished pinyin.
    EXPECT_EQ(f->getString(), "");
    EXPECT_EQ(shown(), "xing");
    // The committed text takes the place of the composition; it isn't added after "xing".
    TextField::handleTextInput("星");
    EXPECT_EQ(f->getComposition(), "");
    EXPECT_EQ(shown(), "星");
    TextField::handleTextEditing("chen");
    EXPECT_EQ(shown(), "星chen");
    TextField::handleTextEditing(""); // composition abandoned
    EXPECT_EQ(shown(), "星");
    // A paste is one insertion; line breaks go, the length limit cuts whole characters.
    EXPECT_TRUE(TextField::handlePaste("辰\r\n守护"));
    EXPECT_EQ(f->getString(), "星辰守护");
    f->setMaxLength(6);
    f->setMaxLengthEnabled(true);
    // Four characters are in the field and the limit is 6, which leaves room for two. The rocket
    // takes four bytes in UTF-8 but counts as one character and must not be split.
    TextField::handlePaste("者🚀abc");
    EXPECT_EQ(f->getString(), "星辰守护者🚀");
    // Losing the keyboard drops a composition that was not committed.
    TextField::handleTextEditing("zhe");
    f->closeIME();
    EXPECT_EQ(shown(), "星辰守护者🚀");
    using E = TextField::EventType;
    // The three insertions are the committed character and the two pastes. Showing, changing or
    // dropping a composition sends no event.
    EXPECT_EQ(ev, (std::vector<E>{E::ATTACH_WITH_IME, E::INSERT_TEXT, E::INSERT_TEXT, E::INSERT_TEXT,
                                  E::DETACH_WITH_IME}));
}

TEST_F(UiFixture, MenuActivatesAnItemOnlyWhenReleasedOnIt) {
    int fired = 0;
    Ref* sender = nullptr;
    Node* pic = Node::create();
    pic->setContentSize({60, 60});
    // There is no second picture for the pressed state; null is passed for it. The callback
    // receives the item itself as sender, which is checked below.
    MenuItemSprite* item = MenuItemSprite::create(pic, nullptr, [&](Ref* s) {
        ++fired;
        sender = s;
    });
    item->setPosition(100, 100);
    item->setTag(2005);
    Menu* menu = Menu::create(item);
    // The high z-order puts the menu above the layer added later at 0, so the menu is asked first.
    scene->addChild(menu, 1000);
    // A listener below: the menu swallows what it claims.
    int below = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) { ++below; return true; };
    Layer* under = Layer::create();
    scene->addChild(under, 0);
    ed()->addEventListenerWithSceneGraphPriority(l, under);

    tap({110, 110});
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, item);
    EXPECT_EQ(below, 0);
    // The menu claims this touch when it begins, so the layer below doesn't see it although the
    // item never fires. The count of 1 at the end of the test depends on that.
    drag({110, 110}, {300, 300});
    EXPECT_EQ(fired, 1) << "released outside";
    item->setEnabled(false);
    tap({110, 110});
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(below, 1) << "a disabled item does not claim the touch";
}

TEST_F(UiFixture, ListRecoversWhenAPropagatingItemGoesAwayMidTouch) {
    ListView* list = makeList(scene, 3, {200, 100}, {200, 250});
    Button* b = makeButton(list->getItem(0), {100, 50}, {200, 100}, nullptr);
    b->setPropagateTouchEvents(true);
    frame();
    // The touch lands on item 0's button at 150..250, and the button passes its beginning on to
    // the list, which now waits for the rest.
    ed()->dispatchTouchBegan(1, {100, 200});
    // Destroys the button while its touch is open, so b must not be used after this line.
    list->removeAllItems(); // the button's end of that touch never comes
    ed()->dispatchTouchEnded(1, {100, 200});
    Layout* row = Layout::create();
    row->setContentSize({200, 100});
    list->pushBackCustomItem(row);
    // The new row is alone at the top of the view, at 150..250 again. If the list still held on to
    // the lost touch, this tap would not select anything and the index would stay at -1.
    tap({100, 200});
    EXPECT_EQ(list->getCurSelectedIndex(), 0);
}
