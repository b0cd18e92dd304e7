/*
 * Shows one reward in a pop-up, keeps it animated and decides where its button leads. The values
 * arrive once through creat, which stores them before init runs, because init writes them into the
 * layout at once. Timers then repeat the fireworks while the player looks. Pressing the button
 * ends in next, which either removes the pop-up or replaces the whole page, depending on claimed_
 * and page_.
 */
#include "screens/UIRewardDetailsLayer.h"

#include <algorithm>
#include <vector>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "screens/PageButtons.h"
#include "screens/UIAnnouncementLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"

using namespace eng;

UIRewardDetailsLayer* UIRewardDetailsLayer::creat(int page, const std::string& picture, const std::string& name,
                                                  const std::string& amountLabel, const std::string& description,
                                                  int amount, bool claimed, int nextPage) {
    auto* l = new UIRewardDetailsLayer();
    l->page_ = page;
    l->picture_ = picture;
    l->name_ = name;
    l->amountLabel_ = amountLabel;
    l->description_ = description;
    l->amount_ = amount;
    l->claimed_ = claimed;
    l->nextPage_ = nextPage;
    // fill, called from init, reads the fields set above, so a new field has to be assigned before
    // this point. A failed init deletes the layer and the caller gets null.
    if (l->init()) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool UIRewardDetailsLayer::init() {
    if (!BaseUI::init()) return false;
    setTag(screen::kRewardDetails);
    if (!createUI("UI/rewardXiangqing.csb", true)) return false;
    if (auto* dark = getUIbyName<ui::Widget>("pnl_anban")) {
        Size vs = Director::getInstance()->getVisibleSize(), s = dark->getContentSize();
        // Each axis is scaled on its own, so the panel covers the view whatever its shape: a 480 x
        // 320 panel in a 960 x 720 view gets 2 and 2.25. A panel without a size would cause a
        // division by zero and keeps its scale.
        if (s.width > 0 && s.height > 0) dark->setScale(vs.width / s.width, vs.height / s.height);
        dark->setTouchEnabled(true); // nothing below the pop-up can be pressed
    }
    fill();
    // 90 degrees in 2 seconds, repeated without end: one full turn takes 8 seconds.
    if (Node* halo = getUIbyName2("img_bg", "img_guangquan"))
        halo->runAction(RepeatForever::create(RotateBy::create(2.0f, 90)));
    fireworks();
    pagebutton::bind(this, getUIbyName2("img_anniu", "btn_anniu_2"), sfx::kButton, [this] { next(); }, "btn_anniu_2");
    return true;
}

void UIRewardDetailsLayer::fill() {
    if (auto* pic = getUIbyName2<ui::ImageView>("img_bg", "img_tu")) {
        // With no picture name the image set in the layout stays.
        if (!picture_.empty()) pic->loadTexture(picture_, ui::Widget::TextureResType::PLIST);
        // The size is read from the loaded texture, so this must follow loadTexture. Automatic
        // sizing is switched off first, or the widget would keep the texture's size; 100 x 120
        // becomes 100 x 160.
        if (picture_ == kTallPicture) {
            Size s = pic->getVirtualRendererSize();
            pic->ignoreContentAdaptWithSize(false);
            pic->setContentSize(Size(s.width, s.height + 40));
        }
    }
    if (auto* t = getUIbyName2<ui::Text>("img_bg", "tab_daojuming")) t->setString(name_);
    if (auto* t = getUIbyName2<ui::Text>("img_bg", "lab_num")) t->setString(amountLabel_ + std::to_string(amount_));
    if (auto* t = getUIbyName2<ui::Text>("img_bg", "lab_miaoshu")) t->setString(description_);
    // Both titles depend on the same flag, so exactly one of them shows.
    if (Node* n = getUIbyName2("img_title", "img_get")) n->setVisible(claimed_);
    if (Node* n = getUIbyName2("img_title", "img_shuoming")) n->setVisible(!claimed_);
}

// Bursts come in pairs, at 0 and 0.5 seconds, then 2 and 2.5, then 4 and 4.5. The two timers need
// different keys, since a key identifies one timer of the node.
void UIRewardDetailsLayer::fireworks() {
    auto pair = [this] {
        burst();
        scheduleOnce([this](float) { burst(); }, 0.5f, "lihua2");
    };
    pair();
    // pair is captured by value because the timer outlives this call.
    schedule([pair](float) { pair(); }, 2.0f, "lihua");
}

void UIRewardDetailsLayer::burst() {
    Node* pic = getUIbyName2("img_bg", "img_tu");
    ParticleSystem* p = pic ? ParticleSystem::create("particle/yanhua.plist") : nullptr;
    if (!p) return;
    // Around the picture, in this page's space.
    Vec2 at = convertToNodeSpace(pic->getParent()->convertToWorldSpace(pic->getPosition()));
    Random& r = Random::effects();
    // The burst lands at random above the picture and mostly to its right: a picture at (300, 200)
    // gives x from 250 to 600 and y from 500 to 600.
    const float x = r.floatRange(at.x - 50, at.x + 300);
    const float y = r.floatRange(at.y + 300, at.y + 400);
    p->setName("lihua");
    p->setScale(1.5f);
    p->setPosition(x, y);
    addChild(p, 3);
}

void UIRewardDetailsLayer::next() {
    if (!claimed_) {
        // The layer may be destroyed by this call, so no member may be touched after it.
        removeFromParent();
        return;
    }
    // nextPage_ counts just for pages other than the sign-in page, which picks its own target
    // below.
    if (page_ != screen::kReward) {
        BaseUIFactory::ChangeLayer(page_, nextPage_);
        return;
    }
    // After a daily reward comes the new-player gift, unless it was taken on an earlier day.
    std::vector<int> done = BaseGameData::getInstance()->getfinishi();
    if (std::find(done.begin(), done.end(), UIAnnouncementLayer::kNewPlayerPack) != done.end()) {
        BaseUIFactory::ChangeLayer(page_, screen::kMain);
        return;
    }
    UIAnnouncementLayer* offer = UIAnnouncementLayer::creat(UIAnnouncementLayer::kGiftOffer);
    if (offer) offer->setTag(screen::kAnnouncement);
    BaseUIFactory::ChangeLayer(page_, offer);
}
