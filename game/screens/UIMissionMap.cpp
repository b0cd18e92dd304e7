/*
 * Draws the missions of the current difficulty as buttons joined by dotted paths on one tall layer
 * inside a scroll view. The difficulty is kept in the profile: a tab handler checks that it is
 * unlocked, and change stores it, refreshes the tabs through changeUI and has initMap refill the
 * layer in the middle of a fade. The number of star entries in the profile tells which missions
 * are cleared, which is next and which are locked. Tapping a mission with enough stars stores it
 * in GameLayer::curMissionData and moves on to the props page.
 */
#include "screens/UIMissionMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Timeline.h"
#include "screens/UIBuyPropsLayer.h"
#include "screens/UICurrencyLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"
#include "tutorials/Guides.h"

using namespace eng;

namespace {
// These values are stored in the profile and also index the sky tints, so they must stay 0 to 2 in
// this order.
constexpr int kNormal = 0, kHard = 1, kHell = 2;
constexpr int kRebuildActionTag = 7201;
constexpr int kMarkerTag = 7202;
const char* kFont = "fonts/YAFont.ttf";

// Without the table the list is empty, and the map then shows only its pictures.
std::vector<mission_Data*> allMissions() {
    auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    return table ? table->getAllMissionData() : std::vector<mission_Data*>{};
}
} // namespace

UIMissionMap* UIMissionMap::create() { return createAndInit<UIMissionMap>(); }

bool UIMissionMap::init() {
    if (!BaseUI::init()) return false;
    if (!createUI("UI/chuangguan.csb", true)) return false;
    BaseGameData* data = BaseGameData::getInstance();
    // A profile with every difficulty cleared carries no current difficulty; show normal then,
    // so the map has stars to show and a won mission has a list to go to.
    if (data->getCurDifficult() < kNormal || data->getCurDifficult() > kHell) data->setCurDifficult(kNormal);

    if (auto* close = dynamic_cast<ui::Widget*>(getUIbyName2("img_close", "btn_close")))
        close->addTouchEventListener([this](Ref* s, TouchEventType t) { BackCallback(s, t); });
    if (UICurrencyLayer* bar = UICurrencyLayer::creat(screen::kMissionMap)) addChild(bar, 10);
    ui::ScrollView* view = scroll();
    if (view) view->setTouchEnabled(true);
    initMap(viewHeight());
    // Without a scroll view the map hangs directly on the page, behind the layout's own nodes.
    if (view) view->addChild(map_);
    else addChild(map_, -1);
    // Passing true binds the tab listeners this one time; later calls from change pass false and
    // only refresh what is shown.
    changeUI(true);
    return true;
}

void UIMissionMap::ChangeClick() {
    BaseUI::ChangeClick();
    guides::startOnPage(this); // the first battle's step: its first mission
}

ui::ScrollView* UIMissionMap::scroll() const { return dynamic_cast<ui::ScrollView*>(getUIbyName("scr_gundong")); }

float UIMissionMap::viewHeight() const {
    ui::ScrollView* view = scroll();
    // The fallback of 960 stands in for the view height when the layout has no scroll view.
    return view ? view->getContentSize().height : 960.0f;
}

// Serves both the first build and each rebuild. The layer itself is kept and only its children are
// replaced, because the fade that triggers a rebuild is running on that layer.
bool UIMissionMap::initMap(float height) {
    if (map_) {
        map_->removeAllChildren();
    } else {
        map_ = Layer::create();
        // Lets the fade in change act on the children as well as on the layer.
        map_->setCascadeColorEnabled(true);
        map_->setCascadeOpacityEnabled(true);
    }
    // Must come first: it sets the layer's content size, which scrollPercent and the scroll view's
    // inner size below depend on.
    addPictures();

    std::vector<mission_Data*> missions = allMissions();
    BaseGameData* data = BaseGameData::getInstance();
    std::vector<int> stars = data->getCurMissionStars();
    // There is one star entry per cleared mission, so the count is also the index of the next
    // mission to play.
    int cleared = int(stars.size());
    int total = data->getCurMissionHaveStars();

    percent_ = scrollPercent(missions, cleared, height);
    if (ui::ScrollView* view = scroll()) {
        view->setInnerContainerSize(map_->getContentSize());
        // The jump follows the inner size, since a percentage only has meaning against the full
        // height of the map.
        view->jumpToPercentVertical(percent_);
    }
    for (size_t i = 0; i < missions.size(); ++i) {
        addMission(missions[i], int(i), cleared, stars, total);
        // A path is lit when it leads to a cleared mission or to the next one. With 3 cleared, the
        // paths into indexes 1, 2 and 3 are lit and the one into 4 is dark.
        if (i > 0) addPath(missions[i - 1], missions[i], int(i) <= cleared);
    }
    return true;
}

void UIMissionMap::addPictures() {
    // Harder difficulties show the same sky at a warmer, then a darker hour.
    static const Color3B kSkyTint[] = {Color3B(255, 255, 255), Color3B(255, 228, 204), Color3B(222, 194, 236)};
    int difficulty = BaseGameData::getInstance()->getCurDifficult();
    // A difficulty outside the table falls back to the normal tint instead of reading past the
    // array.
    Color3B tint = kSkyTint[difficulty >= kNormal && difficulty <= kHell ? difficulty : kNormal];
    float y = 0, width = 0;
    for (int k = 0; k < kPictures; ++k) {
        // Four pictures repeat up the map: k = 0 to 5 uses numbers 1, 2, 3, 4, 1, 2.
        std::string name = "chuangguan" + std::to_string(k % 4 + 1) + ".png";
        Sprite* picture = Sprite::createWithSpriteFrameName(name);
        if (!picture) {
            log("UIMissionMap: no map picture %s", name.c_str());
            continue;
        }
        picture->setAnchorPoint(Vec2::ZERO);
        picture->setPosition(0, y);
        picture->setScale(kPictureScaleX, kPictureScaleY);
        picture->setColor(tint);
        map_->addChild(picture, -2);
        Size s = picture->getContentSize();
        if (width == 0) width = s.width * kPictureScaleX;
        // Each picture starts where the scaled one below it ends. One that fails to load adds no
        // height, so those above it move down.
        y += s.height * kPictureScaleY;
    }
    map_->setContentSize(Size(width, y));
}

// Finds the scroll position that centres the next mission. Mission heights count from the bottom
// of the map while the percentage counts from the top. For a map of 4000, a view of 1000 and a
// mission at 2000, the result is (3000 - 1500) * 100 / 3000 = 50. Missions within half a view of
// the top give 0 and of the bottom 100. With everything cleared there is no next mission and the
// map opens at the top.
float UIMissionMap::scrollPercent(const std::vector<mission_Data*>& missions, int cleared, float height) const {
    if (cleared < 0 || size_t(cleared) >= missions.size()) return 0;
    float Y = float(missions[size_t(cleared)]->y);
    float H = map_->getContentSize().height;
    float h = height / 2;
    if (H - Y < h) return 0;
    if (h > Y) return 100;
    return ((H - height) - (Y - h)) * 100 / (H - height);
}

void UIMissionMap::addMission(mission_Data* m, int index, int cleared, const std::vector<int>& stars, int starTotal) {
    const char* picture = m->missionType == 4 ? "cg_anniu3.png" : m->missionType == 5 ? "cg_anniu2.png" : "cg_anniu1.png";
    ui::Button* button = ui::Button::create(picture, "", "", ui::TextureResType::PLIST);
    if (!button) return;
    button->setPosition(float(m->x), float(m->y));
    // ClickMissionCallBack gets only the button, so the tag is what carries the mission id to it.
    button->setTag(m->missionId);
    // Lets the grey tint below and the map's fade reach the name and stars that hang on the
    // button.
    button->setCascadeColorEnabled(true);
    button->setCascadeOpacityEnabled(true);
    // A drag that starts on a mission still scrolls the map.
    button->setPropagateTouchEvents(true);
    button->addTouchEventListener([this](Ref* s, TouchEventType t) { ClickMissionCallBack(s, t); });
    map_->addChild(button);

    Size bs = button->getContentSize();
    if (Label* name = Label::createWithTTF(m->name, kFont, 26)) {
        name->setAnchorPoint(Vec2(0.5f, 1));
        name->setPosition(bs.width / 2, 10);
        name->setTextColor(Color4B(247, 219, 70, 255));
        name->enableOutline(Color4B(2, 45, 103, 255), 2); // gold on a bright sky needs a rim
        button->addChild(name);
    }
    // Cleared missions show their stars and can be replayed. The next one stays tappable even when
    // stars are short, so that a tap can explain why. Later ones are darkened and take no touch.
    // The star index is in range because cleared is the size of that vector.
    if (index < cleared) {
        addStars(button, stars[size_t(index)]);
    } else if (index == cleared) {
        addNextMark(button, m, starTotal);
    } else {
        button->setTouchEnabled(false);
        button->setColor(Color3B(100, 100, 100));
    }
}

// Always places three stars and fills the first ones: 2 gives filled, filled, empty. They stand
// 0.9 of a star's width apart, so on a button 100 wide with stars of 40 the centres are at 14, 50
// and 86. The outer two are tilted, smaller and 5 lower, which makes an arc.
void UIMissionMap::addStars(Node* button, int stars) {
    Size bs = button->getContentSize();
    for (int k = 0; k < 3; ++k) {
        Sprite* star = Sprite::createWithSpriteFrameName(k < stars ? "cg_xingxing.png" : "cg_xingxing1.png");
        if (!star) continue;
        float w = star->getContentSize().width * 0.9f;
        star->setAnchorPoint(Vec2(0.5f, 0));
        Vec2 p(bs.width / 2 - w + float(k) * w, bs.height - 10 + 15);
        if (k != 1) {
            star->setRotation(k == 0 ? -15.0f : 15.0f);
            star->setScale(0.8f);
            p.y -= 5;
        }
        star->setPosition(p);
        button->addChild(star);
    }
}

void UIMissionMap::addNextMark(Node* button, mission_Data* m, int starTotal) {
    Size bs = button->getContentSize();
    // The same total is compared again when the mission is tapped, so the label and the tap agree.
    // The tint of 200 keeps this button brighter than the locked ones at 100.
    if (starTotal < m->needStars) {
        std::string text = "需要" + std::to_string(m->needStars) + "颗星开启";
        if (Label* need = Label::createWithTTF(text, kFont, 18, Size(150, 30), TextHAlignment::CENTER,
                                               TextVAlignment::CENTER)) {
            need->setAnchorPoint(Vec2(0.5f, 0));
            need->setPosition(bs.width / 2, bs.height + 5);
            need->setTextColor(Color4B(211, 211, 211, 255));
            need->enableOutline(Color4B(2, 45, 103, 255), 2);
            button->addChild(need);
        }
        button->setColor(Color3B(200, 200, 200));
    }
    // The marker is added whether or not the stars suffice, as it shows where the player stands.
    // Without its timeline it simply does not move.
    Node* marker = CSLoader::createNode("UI/xiaoxing.csb");
    if (!marker) return;
    if (Timeline* tl = CSLoader::createTimeline("UI/xiaoxing.csb")) {
        runTimeline(marker, tl);
        tl->gotoFrameAndPlay(0, true);
    }
    marker->setScale(1.5f);
    marker->setAnchorPoint(Vec2(0.5f, 0));
    marker->setPosition(bs.width / 2 - 3, bs.height / 2 + 10);
    button->addChild(marker, 1, kMarkerTag);
}

void UIMissionMap::addPath(mission_Data* from, mission_Data* to, bool lit) {
    Vec2 a(float(from->x), float(from->y));
    Vec2 d(float(to->x - from->x), float(to->y - from->y));
    // The longer of the two axis distances sets the number of dots, and the minimum of 1 keeps
    // close neighbours joined.
    int n = std::max({int(std::fabs(d.y) / kDotSpacing), int(std::fabs(d.x) / kDotSpacing), 1});
    for (int j = 0; j < n; ++j) {
        Sprite* dot = Sprite::createWithSpriteFrameName("cg_dian1.png");
        if (!dot) return;
        // Dividing by n + 1 keeps dots off both missions: three dots sit at 1/4, 1/2 and 3/4 of
        // the way.
        dot->setPosition(a + d * (float(j + 1) / float(n + 1)));
        map_->addChild(dot, -1);
        if (!lit) continue;
        if (Sprite* light = Sprite::createWithSpriteFrameName("cg_dian2.png")) {
            Size s = dot->getContentSize();
            light->setPosition(s.width / 2, s.height / 2);
            dot->addChild(light);
        }
    }
}

// Sets every tab to its unselected state first, then corrects the current one. On hard this hides
// img_kunnan2 and shows img_kunnan, while the pictures ending in 2 of the other two difficulties
// stay visible for tapping.
void UIMissionMap::changeUI(bool bind) {
    BaseGameData* data = BaseGameData::getInstance();
    if (auto* total = dynamic_cast<ui::TextAtlas*>(getUIbyName("AtlasLabel_1")))
        total->setString(std::to_string(data->getCurMissionHaveStars()));
    if (bind) {
        bindTouch("img_putong2", &UIMissionMap::ClickNormal);
        bindTouch("img_kunnan2", &UIMissionMap::ClickHard);
        bindTouch("img_diyu2", &UIMissionMap::ClickHell);
    }
    auto show = [this](const char* name, bool visible) {
        if (Node* n = getUIbyName(name)) n->setVisible(visible);
    };
    show("img_putong2", true);
    show("img_kunnan2", true);
    show("img_diyu2", true);
    show("img_kunnan", false);
    show("img_diyu", false);
    switch (data->getCurDifficult()) {
    case kNormal: show("img_putong2", false); break;
    case kHard: show("img_kunnan2", false); show("img_kunnan", true); break;
    case kHell: show("img_diyu2", false); show("img_diyu", true); break;
    default: break;
    }
}

// Touch is enabled explicitly so that the picture receives taps whatever the layout says. A name
// missing from the layout is skipped silently.
void UIMissionMap::bindTouch(const char* name, void (UIMissionMap::*handler)(Ref*, TouchEventType)) {
    auto* w = dynamic_cast<ui::Widget*>(getUIbyName(name));
    if (!w) return;
    w->setTouchEnabled(true);
    w->addTouchEventListener([this, handler](Ref* s, TouchEventType t) { (this->*handler)(s, t); });
}

// The difficulty is stored first because both changeUI and the later rebuild read it from the
// profile. The rebuild runs after 0.5 seconds, when the old map has faded out. A further change
// within that second stops the running fade by its tag, so two fades never work on the layer
// together.
void UIMissionMap::change(int difficulty) {
    BaseGameData::getInstance()->setCurDifficult(difficulty);
    changeUI(false);
    map_->stopActionByTag(kRebuildActionTag);
    Action* fade = Sequence::create(FadeOut::create(0.5f), CallFunc::create([this] { initMap(viewHeight()); }),
                                    FadeIn::create(0.5f));
    fade->setTag(kRebuildActionTag);
    map_->runAction(fade);
}

// Normal has no unlock condition; tapping it while it is current only plays the sound.
void UIMissionMap::ClickNormal(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    if (BaseGameData::getInstance()->getCurDifficult() != kNormal) change(kNormal);
}

void UIMissionMap::ClickHard(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseGameData* data = BaseGameData::getInstance();
    if (data->getCurDifficult() == kHard) return;
    // Hard opens once the normal count reaches kMissionsPerDifficulty; below that a prompt appears
    // and nothing changes.
    if (data->getMissionSize(kNormal) < BaseGameData::kMissionsPerDifficulty) {
        Util::showPrompt("需要通关普通模式");
        return;
    }
    change(kHard);
}

void UIMissionMap::ClickHell(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kButton, false);
    BaseGameData* data = BaseGameData::getInstance();
    if (data->getCurDifficult() == kHell) return;
    // Hell depends on the hard count alone, but hard had to be opened through normal first.
    if (data->getMissionSize(kHard) < BaseGameData::kMissionsPerDifficulty) {
        Util::showPrompt("需要通关困难模式");
        return;
    }
    change(kHell);
}

void UIMissionMap::ClickMissionCallBack(Ref* sender, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    auto* node = dynamic_cast<Node*>(sender);
    auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    // A sender that is not a node, a missing table or an unknown id all end as null, and the tap
    // is ignored.
    mission_Data* m = node && table ? table->getMissionDataById(node->getTag()) : nullptr;
    if (!m) return;
    if (BaseGameData::getInstance()->getCurMissionHaveStars() < m->needStars) {
        Util::showPrompt("都说星星不够啦，快去前面关卡刷三星！");
        return;
    }
    SoundManager::getInstance()->playEffect(sfx::kButton3, false);
    // Set before the props page is created, so the chosen mission is already in place when that
    // page starts.
    GameLayer::curMissionData = m;
    UIBuyPropsLayer* props = UIBuyPropsLayer::creat(UIBuyPropsLayer::STAGE, screen::kMissionMap);
    if (!props) return;
    props->setTag(screen::kBuyProps);
    BaseUIFactory::ChangeLayer(screen::kMissionMap, props);
}

void UIMissionMap::BackCallback(Ref*, TouchEventType type) {
    if (type != TouchEventType::ENDED || !canClick) return;
    SoundManager::getInstance()->playEffect(sfx::kBack, false);
    BaseUIFactory::ChangeLayer(screen::kMissionMap, screen::kMain);
    // Clears the mission an earlier tap may have stored. It is a static, so writing it after the
    // page switch does not touch this page.
    GameLayer::curMissionData = nullptr;
}
