/*
 * Loads the menu layout, binds its mode buttons and fills two list views with items made by
 * createItem, whose handlers mostly leave through menunav::leaveMain or open a page on top of the
 * menu. The order in init matters: buildLists has to run before showBadges, which finds its items
 * through itemFor. Input stays off until the last step of the opening animation calls ChangeClick,
 * which also starts a due tutorial. Counts and badges are read from the profile and the shop table
 * while the page is built, and both gift decisions go through giftsIsGet and giftCount.
 */
#include "screens/UIMainLayer.h"

#include <algorithm>
#include <vector>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/PlaneData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "screens/Achievements.h"
#include "screens/MenuNavigation.h"
#include "screens/PageButtons.h"
#include "screens/UIAnnouncementLayer.h"
#include "screens/UICurrencyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"
#include "tutorials/Guides.h"

using namespace eng;

namespace {

constexpr float kItemScale = 1.4f;
constexpr float kBottomMargin = 48;
constexpr float kSideMargin = 43;
constexpr int kShopTypeGift = 2;     // one-time gift packs (the gift counter)
constexpr int kShopTypeInvite = 4;   // packs of the invite codes, never sold in the shop

bool contains(const std::vector<int>& list, int id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// A missing shop table gives an empty list, so both counters come out as 0 and giftsIsGet returns
// false.
std::vector<shop_Data*> shopRecords() {
    auto* t = GameDataManger::getInstance()->getData<ShopData>("ShopData");
    return t ? t->getAllShopData() : std::vector<shop_Data*>{};
}

constexpr int kItemButtonTag = 1; // the button of an item (the gift's also carries a name of its own)

// Gives null for a null item or when the tagged child is not a widget; callers test for that.
ui::Widget* buttonOf(ui::Layout* item) { return item ? dynamic_cast<ui::Widget*>(item->getChildByTag(kItemButtonTag)) : nullptr; }

} // namespace

UIMainLayer* UIMainLayer::create() { return createAndInit<UIMainLayer>(); }

bool UIMainLayer::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/mainscene.csb", true)) return false;
    bindModes();
    // Depth 10 keeps the bar above the layout but below the invite code page, which is added at
    // 30.
    if ((currency_ = UICurrencyLayer::creat(screen::kMain))) addChild(currency_, 10);
    if (Node* n = getUIbyName("img_prev")) n->setVisible(false);
    if (Node* n = getUIbyName("img_next")) n->setVisible(false);
    showHeroine();
    buildLists();
    showBadges();
    openingAnimation();
    canClick = false; // until the opening animation has played
    return true;
}

void UIMainLayer::bindModes() {
    pagebutton::bind(this, getUIbyName2("pnl_kuaisu", "btn_kuaisu"), sfx::kButton3, [] {
        // The quick battle is an endless run; back on the props page returns to this menu.
        BaseUI* props = BaseUIFactory::createUIByType(screen::kBuyProps, 0);
        if (props) props->setTag(screen::kBuyProps);
        menunav::leaveMain(props);
    }, "btn_kuaisu");
    pagebutton::bind(this, getUIbyName2("pnl_chuangguan", "btn_chuangguan"), sfx::kButton3,
                     [] { menunav::leaveMain(screen::kMissionMap); }, "btn_chuangguan");
    auto* pk = getUIbyName2<ui::Widget>("pnl_pk", "btn_pk");
    pagebutton::bind(this, pk, sfx::kButton3, [] {}, "btn_pk");
    if (pk) pk->setTouchEnabled(false);
}

void UIMainLayer::showHeroine() {
    auto* panel = getUIbyName<ui::Widget>("pnl_loli");
    if (!panel) return;
    PLANE_DATA* cur = BaseGameData::getInstance()->getCurPlane();
    auto* picture = dynamic_cast<ui::ImageView*>(panel->getChildByName("img_renwu"));
    // Without a current plane or with an empty imageId the layout's own picture stays, and the
    // panel below still opens the character screen.
    if (cur && picture && !cur->base.imageId.empty()) {
        // Her page picture from the character screen, at its own size around the panel's centre.
        picture->ignoreContentAdaptWithSize(true);
        picture->loadTexture("UI/" + cur->base.imageId);
    }
    // The heroine leads to the character screen, as the characters item does.
    panel->setTouchEnabled(true);
    pagebutton::bind(this, panel, sfx::kButton, [] { menunav::leaveMain(screen::kCharacter); }, "pnl_loli");
}

void UIMainLayer::buildLists() {
    bottom_ = getUIbyName<ui::ListView>("lst_liebiao1");
    side_ = getUIbyName<ui::ListView>("lst_liebiao2");
    // Both lists are needed: if either is missing nothing is built, the item vectors stay empty,
    // itemFor finds nothing and showBadges has nothing to mark.
    if (!bottom_ || !side_) {
        log("UIMainLayer: the layout lacks its item lists");
        return;
    }
    bottom_->setDirection(ui::ScrollView::Direction::HORIZONTAL);
    bottom_->setItemsMargin(kBottomMargin);
    side_->setDirection(ui::ScrollView::Direction::VERTICAL);
    side_->setItemsMargin(kSideMargin);

    // The order here is the order on screen. The picture name is also the item's key: createItem
    // picks the badge style by it and itemFor searches by it, so no two entries may share one.
    const std::pair<const char*, std::function<void()>> bottom[] = {
        {kCharacters, [] { menunav::leaveMain(screen::kCharacter); }},
        {kPartners, [] { menunav::leaveMain(screen::kPartnerChoose); }},
        {kShop, [] { menunav::leaveMain(screen::kShop); }},
        {kLeaderboard, [] { menunav::leaveMain(screen::kSeniority); }},
        {kOther, [this] { openOther(); }},
    };
    for (const auto& [picture, handler] : bottom)
        if (ui::Layout* item = createItem(picture, handler)) {
            bottom_->pushBackCustomItem(item);
            // Kept a second time beside the list view, because itemFor walks these vectors and
            // getVec_di hands out a copy of this one.
            bottomItems_.pushBack(item);
        }
    const std::pair<const char*, std::function<void()>> side[] = {
        {kInviteCode, [this] { openInviteCode(); }},
        {kGift, [this] { openGift(); }},
        {kAchievements, [] { menunav::leaveMain(screen::kAchievement); }},
    };
    for (const auto& [picture, handler] : side)
        if (ui::Layout* item = createItem(picture, handler)) {
            side_->pushBackCustomItem(item);
            sideItems_.pushBack(item);
        }
    // Fitted last, since the sizes compared there depend on all items being in the list.
    fitList(bottom_);
    fitList(side_);
}

// Lets a list scroll only when its items do not fit. The half unit absorbs rounding: with a view
// 600 wide, an inner width of 600.3 still counts as fitting and the list stays fixed, while 601
// turns touch and bounce on.
void UIMainLayer::fitList(ui::ListView* list) {
    // The layout is refreshed first so the inner size read next includes the items just pushed.
    list->refreshView();
    const Size view = list->getContentSize(), inner = list->getInnerContainerSize();
    bool overflow = inner.width > view.width + 0.5f || inner.height > view.height + 0.5f;
    list->setTouchEnabled(overflow);
    list->setBounceEnabled(overflow);
}

// The layout takes the scaled size of the button, so the list spaces items by what is seen. A 100
// by 100 picture gives a 140 by 140 item with the button centred at (70, 70) and the red point at
// (130, 132). Returns null when no button can be made from the picture, and buildLists then leaves
// that entry out.
ui::Layout* UIMainLayer::createItem(const std::string& picture, std::function<void()> handler) {
    ui::Button* button = ui::Button::create(picture, "", "", ui::Widget::TextureResType::PLIST);
    if (!button) return nullptr;
    ui::Layout* item = ui::Layout::create();
    item->setName(picture.substr(0, picture.rfind('.'))); // "tu_chengjiu": scripts find the item's parts below it
    const Size size = button->getContentSize() * kItemScale;
    item->setContentSize(size);
    if (Sprite* shadow = Sprite::createWithSpriteFrameName("tu_yingzi.png")) {
        shadow->setName("yingzi");
        shadow->setPosition(size.width / 2, 4);
        item->addChild(shadow, 0);
    }
    // buttonOf finds the button by this tag; the name would not do, as the gift's button has a
    // different one.
    button->setTag(kItemButtonTag);
    button->setScale(kItemScale);
    button->setPressedActionEnabled(true);
    button->setPosition(Vec2(size.width / 2, size.height / 2));
    button->setName(picture == kGift ? "btnlibao" : "button");
    item->addChild(button, 1);
    pagebutton::bind(this, button, sfx::kButton, std::move(handler), picture.c_str());

    // Gift and shop carry a number that is filled in here; the other items get a small plain dot
    // that stays hidden until showBadges reveals it.
    const bool counter = picture == kGift || picture == kShop;
    Sprite* point = Sprite::createWithSpriteFrameName(counter ? "tu_hongdian.png" : "tu_hongdian1.png");
    if (!point) return item;
    point->setName("redpoint");
    point->setPosition(size.width - 10, size.height - 8);
    item->addChild(point, 2);
    if (!counter) {
        point->setScale(0.5f);
        point->setVisible(false);
        return item;
    }
    point->setScale(0.8f);
    // The scales are absolute: the point shrinks from 0.8 to 0.65 and grows back in 0.6 seconds,
    // and the number, being its child, pulses with it.
    point->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(0.3f, 0.65f), ScaleTo::create(0.3f, 0.8f))));
    fillCounter(point, picture == kGift ? giftCount() : shopCount());
    return item;
}

// Zero or less hides the point and adds no label. A count of 7 swaps in the picture made for one
// digit, while 12 keeps the one createItem chose.
void UIMainLayer::fillCounter(Node* point, int count) {
    auto* sprite = dynamic_cast<Sprite*>(point);
    if (count <= 0) {
        point->setVisible(false);
        return;
    }
    if (count < 10 && sprite) sprite->setSpriteFrame("tu_hongdian1.png");
    // Measured after the possible swap, so the number is centred on the picture actually shown.
    Size s = point->getContentSize();
    if (Label* label = Label::createWithTTF(std::to_string(count), "fonts/YAFont.ttf", 28)) {
        label->setName("count");
        label->setTextColor(Color4B(255, 255, 255, 255));
        label->setPosition(s.width / 2, s.height / 2);
        point->addChild(label);
    }
}

int UIMainLayer::giftCount() {
    const std::vector<int> finished = BaseGameData::getInstance()->getfinishi();
    int n = 0;
    // The condition adds 1 or 0. With type 2 packs 5, 6 and 7 and only 6 in the finished list, the
    // result is 2.
    for (shop_Data* r : shopRecords()) n += r->type == kShopTypeGift && !contains(finished, r->id);
    return n;
}

int UIMainLayer::shopCount() {
    const std::vector<int> bought = BaseGameData::getInstance()->getHaveBuy();
    int n = 0;
    // Bought is judged by the have-buy list here, not by the finished list giftCount uses. Only
    // type 4 is left out, so a one-time pack can count in both badges.
    for (shop_Data* r : shopRecords()) n += r->type != kShopTypeInvite && !contains(bought, r->id);
    return n;
}

// The button makes three hops of height 8 in 1.5 seconds and rests for 1. The shadow narrows and
// widens three times at 0.5 seconds each, then rests for 1 as well, so both loops last 2.5 seconds
// and stay in step; change the two timings together. Each call adds new endless loops, so call it
// once per item.
void UIMainLayer::attention(ui::Layout* item) {
    if (!item) return;
    if (ui::Widget* button = buttonOf(item))
        button->runAction(RepeatForever::create(
            Sequence::create(JumpBy::create(1.5f, Vec2::ZERO, 8, 3), DelayTime::create(1.0f))));
    if (Node* shadow = item->getChildByName("yingzi")) {
        auto* pulse = Sequence::create(ScaleTo::create(0.25f, 0.7f, 1.0f), ScaleTo::create(0.25f, 1.0f, 1.0f));
        shadow->runAction(RepeatForever::create(Sequence::create(Repeat::create(pulse, 3), DelayTime::create(1.0f))));
    }
}

void UIMainLayer::showBadges() {
    if (ui::Layout* item = itemFor(kAchievements); item && achieveIsFinish()) {
        if (Node* p = item->getChildByName("redpoint")) p->setVisible(true);
        attention(item);
    }
    if (ui::Layout* item = itemFor(kGift)) {
        // The count is what the gift list holds, which the item leads to once the new-player
        // gift is taken; the item calls while either has something to give.
        const int count = giftCount();
        if (Node* p = item->getChildByName("redpoint")) p->setVisible(count > 0);
        if (!giftsIsGet() || count > 0) attention(item);
    }
    if (ui::Layout* item = itemFor(kShop)) {
        // The shop calls for attention whatever its count is; only its number depends on the
        // records left to buy.
        attention(item);
        if (ParticleSystem* stars = ParticleSystem::create("particle/xiaoxing.plist")) {
            stars->setScale(2.0f);
            stars->setPosition(item->getContentSize().width / 2, 30);
            item->addChild(stars, 3);
        }
    }
}

void UIMainLayer::stopGiftAttention() {
    ui::Layout* item = itemFor(kGift);
    if (!item) return;
    if (ui::Widget* b = buttonOf(item)) b->stopAllActions();
    // A pulse can be cut off while the shadow is narrow, so its scale is put back to full.
    if (Node* s = item->getChildByName("yingzi")) {
        s->stopAllActions();
        s->setScale(1.0f);
    }
    if (Node* p = item->getChildByName("redpoint")) p->setVisible(false);
    giftsGet_ = true;
}

// Compares the picture on the button, not the item's name, and searches the bottom row before the
// side column. The result stays owned by the lists and is null if no item was built for that
// picture.
ui::Layout* UIMainLayer::itemFor(const std::string& picture) const {
    for (const RefVector<ui::Layout>* list : {&bottomItems_, &sideItems_})
        for (size_t i = 0; i < list->size(); ++i) {
            auto* b = dynamic_cast<ui::Button*>(buttonOf(list->at(i)));
            if (b && b->getNormalTextureName() == picture) return list->at(i);
        }
    return nullptr;
}

RefVector<ui::Layout> UIMainLayer::getVec_di() { return bottomItems_; }

bool UIMainLayer::achieveIsFinish() {
    for (achievement_Data* a : achievements::all()) {
        // Claimed goals are skipped before their kind is looked at, so a claimed goal of an
        // unknown kind does not end the walk, while an unclaimed one hides every reached goal
        // listed after it.
        if (achievements::claimed(a->id)) continue;
        // A goal of a kind the menu does not know ends the walk.
        if (!achievements::knownTrigger(a->triggerType)) return false;
        if (achievements::reached(*a)) return true;
    }
    return false;
}

// Depends on the order of the shop table. A finished record of any type sets the flag, and the
// first one-time pack met while it is unset gives false at once. Take X of another type followed
// by packs G1 and G2: X finished gives true; only G2 finished gives false at G1; only G1 finished
// gives true, since it sets the flag before its own check. The flag is worked out afresh on each
// call.
bool UIMainLayer::giftsIsGet() {
    giftsGet_ = false;
    const std::vector<int> finished = BaseGameData::getInstance()->getfinishi();
    for (shop_Data* r : shopRecords()) {
        if (contains(finished, r->id)) giftsGet_ = true;
        if (r->type == kShopTypeGift && !giftsGet_) return false;
    }
    return giftsGet_;
}

// One sequence on this page drives everything, with the panels moved through targeted actions.
// Each panel's layout position is read before it is pushed aside, because that position is where
// it must return. With all panels present it takes 0.1 + 0.4 + 0.5 + 0.3 + 0.1 + 0.5 + 0.1 + 0.6 =
// 2.6 seconds, during which input is off. A missing panel is skipped along with its steps.
void UIMainLayer::openingAnimation() {
    Node* loli = getUIbyName("pnl_loli");
    Node* modes[] = {getUIbyName("pnl_kuaisu"), getUIbyName("pnl_chuangguan"), getUIbyName("pnl_pk")};
    std::vector<FiniteTimeAction*> steps;
    setScale(0.3f);
    steps.push_back(EaseElasticOut::create(ScaleTo::create(0.1f, 1.0f), 0.3f));
    if (loli) {
        Vec2 home = loli->getPosition();
        loli->setPositionX(home.x - 700);
        steps.push_back(TargetedAction::create(loli, MoveTo::create(0.4f, home)));
    }
    steps.push_back(DelayTime::create(0.5f));
    const float durations[] = {0.3f, 0.5f, 0.6f};
    for (int i = 0; i < 3; ++i) {
        if (!modes[i]) continue;
        Vec2 home = modes[i]->getPosition();
        modes[i]->setPositionX(home.x + 400);
        if (i > 0) steps.push_back(DelayTime::create(0.1f));
        steps.push_back(TargetedAction::create(modes[i], EaseBounceOut::create(MoveTo::create(durations[i], home))));
    }
    // Has to stay the last step: nothing else in this file turns the menu's input on after init
    // has switched it off.
    steps.push_back(CallFunc::create([this] { ChangeClick(); }));
    runAction(Sequence::createWithActions(steps));
}

void UIMainLayer::ChangeClick() {
    // The base call goes first, so input is already on when the tutorial starts.
    BaseUI::ChangeClick();
    startGuide();
}

void UIMainLayer::startGuide() {
    // The first of the free draw, first battle, upgrade and endless-run tutorials that is due.
    guides::startOnPage(this);
}

void UIMainLayer::openOther() {
    GameUILayer* root = GameUILayer::getFromRunningScene();
    BaseUI* other = root ? BaseUIFactory::createUIByType(screen::kElse, -1) : nullptr;
    if (!other) return;
    // Added to the scene's root layer rather than to the menu, which stays in place below it.
    root->addChild(other, 20);
    Node* ban = other->getUIbyName("img_ban");
    if (!ban) {
        other->ChangeClick();
        return;
    }
    // The page ignores input while its board springs open for 0.2 seconds, and the callback then
    // turns it on. Without a board there is no animation to wait for, so the branch above turns
    // input on directly.
    other->setCanClick(false);
    ban->setScale(0.1f);
    ban->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.2f, 1.0f), 0.3f),
                                    CallFunc::create([other] { other->ChangeClick(); })));
}

void UIMainLayer::openInviteCode() {
    if (getChildByTag(screen::kInviteCode)) return; // open already
    BaseUI* page = BaseUIFactory::createUIByType(screen::kInviteCode, -1);
    if (!page) return;
    // The tag is what the check at the top looks for; without it a second tap would stack another
    // page.
    page->setTag(screen::kInviteCode);
    addChild(page, 30);
    Node* ban = page->getUIbyName2("Node", "img_ban");
    if (!ban) {
        page->ChangeClick();
        return;
    }
    page->setCanClick(false);
    ban->setScale(0.1f);
    ban->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.2f, 1.0f), 0.3f),
                                    CallFunc::create([page] { page->ChangeClick(); })));
}

void UIMainLayer::openGift() {
    // Three outcomes: new-player gift not taken, the offer page opens; taken with packs left, the
    // gift list opens; taken with none left, only a prompt appears and the menu stays.
    if (giftsIsGet()) {
        // The new-player gift is taken: the one-time packs left to claim, if any.
        if (giftCount() > 0) menunav::leaveMain(screen::kGifts);
        else Util::showPrompt("买过啦，亲！");
        return;
    }
    UIAnnouncementLayer* offer = UIAnnouncementLayer::creat(UIAnnouncementLayer::kGiftOffer);
    if (!offer) return;
    offer->setTag(screen::kAnnouncement);
    menunav::leaveMain(offer);
}
