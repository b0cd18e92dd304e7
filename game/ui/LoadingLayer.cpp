/*
 * Runs a load as a series of numbered steps and then replaces itself with a battle or the menu
 * root. ChangeLayerWithLoading swaps the old layer for this page, and init schedules updateLoad,
 * which on each tick calls loading for one step, or finish once step_ reaches total_. A step
 * either completes at once or starts an asynchronous sheet load; both end in goonLoad, which
 * counts the step and moves the bar. busy_ holds the ticks back while a sheet is under way, and
 * finished_ stops everything after the hand-over.
 */
#include "ui/LoadingLayer.h"

#include "app/GameScene.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/resources/TextureCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

// These 29 sheets and the four picture steps in loading make up the 33 steps of a battle load.
// Adding or removing a sheet means changing that total too, or the last sheets are not reached.
const std::vector<std::string>& LoadingLayer::battleSheets() {
    static const std::vector<std::string> s = {
        "UI/ui_tusu", "UI/ui_tusu2", "game/diji", "UI/UI_tongguan", "game/hole", "game/bianshen_laien",
        "game/bianshen_luolan", "game/bianshen_xun", "game/lolibianshenarmature", "game/item", "game/zidan",
        "game/huobanarmature", "game/meimoarmature", "game/loliarmature", "game/shaonv", "effect/xiaobaozha1",
        "UI/UI_zhandou", "UI/UI_daoju", "game/daojuzt", "game/sfx_jlq", "game/laienarmature", "game/niudandonghua",
        "game/yujiearmature", "game/itemeffect", "UI/UI_zhiyin", "UI/UI_paiming", "game/huolimax", "game/bianshen_head",
        "UI/hongbao"};
    return s;
}

// These 25 sheets fill the menu steps that loading does not use itself: 1, 2 and 4 to 26. With
// more sheets than that, the partner list pages would be built before the last ones are in;
// kMenuSteps has to grow along with the list.
const std::vector<std::string>& LoadingLayer::menuSheets() {
    static const std::vector<std::string> s = {
        "UI/ui_tusu", "UI/ui_tusu2", "UI/chuangguan", "game/loliarmature", "game/shaonv", "game/zidan", "UI/UI_zhiyin",
        "game/huolimax", "game/yujiearmature", "game/laienarmature", "UI/UI_zhandou", "UI/UI_jieguo",
        "UI/UI_jinengtubiao", "UI/UI_huoban", "UI/UI_meiri", "UI/UI_tongguan", "UI/UI_paiming", "UI/UI_daoju",
        "UI/ui_gonggao", "UI/anniutexiao", "UI/guangxiao", "UI/UI_zhujiemian1", "UI/UI_chuanguan", "UI/ui_niudan",
        "UI/hongbao"};
    return s;
}

LoadingLayer* LoadingLayer::create(int mode, int target, bool firstLoad, int previousStageType) {
    auto* l = new LoadingLayer();
    // The fields are set before init because init already reads firstLoad_ to choose the tip.
    l->mode_ = mode;
    l->target_ = target;
    l->firstLoad_ = firstLoad;
    l->previousStageType_ = previousStageType;
    if (l->init()) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

void LoadingLayer::ChangeLayerWithLoading(Node* oldLayer, int mode, int target, bool firstLoad) {
    int previous = -1;
    // The stage type is read while the old layer is still at hand; it stays -1 when that layer is
    // not a battle. It later becomes the argument of the menu page that finish opens.
    if (auto* battle = dynamic_cast<GameLayer*>(oldLayer)) previous = battle->getStageType();
    Scene* scene = Director::getInstance()->getRunningScene();
    // Keeps the old layer alive until this function returns, even if the scene held its last
    // reference; the caller may be running inside that layer.
    RefPtr<Node> keep(oldLayer);
    if (oldLayer) oldLayer->removeFromParent();
    if (!scene) return;
    LoadingLayer* page = create(mode, target, firstLoad, previous);
    if (!page) return;
    page->setPosition(page->getPosition() + Util::getOffset());
    scene->addChild(page);
}

bool LoadingLayer::init() {
    if (!BaseUI::init()) return false;
    Size vs = Director::getInstance()->getVisibleSize();
    if (createUI("UI/loading.csb", true)) {
        if (Node* bg = getUIbyName("img_bg")) {
            Size s = bg->getContentSize();
            if (s.width > 0 && s.height > 0) bg->setScale(vs.width / s.width, vs.height / s.height);
        }
        bar_ = dynamic_cast<ui::LoadingBar*>(getUIbyName2("img_loadingbar", "ldb_bar"));
        if (bar_) bar_->setPercent(0);
        percent_ = dynamic_cast<ui::Text*>(getUIbyName("lab_percent"));
        if (percent_) percent_->setString("0%");
        auto* tip = dynamic_cast<ui::Text*>(getUIbyName("tab_tishi"));
        auto* tipPicture = dynamic_cast<ui::ImageView*>(getUIbyName2("img_kuang", "img_tips"));
        // A first load registers the data tables only at step 0, after init, so it shows a fixed
        // text instead of a random tip.
        if (firstLoad_) {
            tipText_ = "小提示：第一次加载需要较长时间哦~";
        } else if (auto* tips = GameDataManger::getInstance()->getData<TipsData>("TipsData")) {
            std::vector<tips_Data*> all = tips->getAllTipsData();
            if (!all.empty()) {
                tips_Data* t = all[size_t(Random::game().intRange(0, int(all.size()) - 1))];
                tipText_ = "小提示:" + t->description;
                // Before any sheet is in (a battle started straight from the command line) the
                // tip keeps the first load's picture.
                if (tipPicture && !t->image.empty() && SpriteFrameCache::getInstance()->getSpriteFrameByName(t->image))
                    tipPicture->loadTexture(t->image, ui::TextureResType::PLIST);
            }
        }
        if (tip) tip->setString(tipText_);
        cursor_ = getUIbyName("img_guangbiao");
        if (cursor_) cursorStartX_ = cursor_->getPositionX();
    }
    // The key is the one finish uses to unschedule; the two strings must stay the same.
    schedule([this](float dt) { updateLoad(dt); }, 0.01f, "updateLoad");
    return true;
}

void LoadingLayer::updateLoad(float) {
    if (busy_ || finished_) return;
    if (step_ < total_) loading();
    else finish();
}

void LoadingLayer::loadTextures(const std::vector<std::string>& names) {
    TextureCache* tc = Director::getInstance()->getTextureCache();
    for (const auto& n : names) tc->addImage(n);
}

void LoadingLayer::loadNextSheet() {
    const auto& sheets = mode_ == BATTLE ? battleSheets() : menuSheets();
    // A step with no sheet left still counts, so the load reaches total_ even when the list is
    // shorter than the steps set aside for it.
    if (size_t(sheet_) >= sheets.size()) {
        goonLoad(false);
        return;
    }
    // Set before the request, so that a callback arriving during the call could clear it again
    // without being overwritten. While it is set no second sheet starts, which is why a single
    // pendingSheet_ is enough for the callback.
    busy_ = true;
    pendingSheet_ = sheets[size_t(sheet_)];
    log("path = %s", pendingSheet_.c_str());
    // The callback holds a reference, so the layer outlives its removal from the scene until the
    // picture has arrived.
    RefPtr<LoadingLayer> keep(this);
    Director::getInstance()->getTextureCache()->addImageAsync(pendingSheet_ + ".png", [keep](Texture* t) {
        keep->plistImageAsyncCallback(t);
    });
}

void LoadingLayer::plistImageAsyncCallback(Texture* texture) {
    // A picture that arrives after the page has left the scene is ignored and moves nothing
    // forward.
    if (finished_ || !getParent()) return;
    if (texture) {
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(pendingSheet_ + ".plist", texture);
        log("path = %s   %d", pendingSheet_.c_str(), sheet_);
    } else {
        log("LoadingLayer: sheet %s is missing; going on without it", pendingSheet_.c_str());
    }
    // Called for a missing sheet as well: without it busy_ would stay set and the load would hang.
    goonLoad(true);
}

void LoadingLayer::loading() {
    // The clean-up comes before anything new is loaded, since freshly loaded pictures that nothing
    // shows yet would count as unused too.
    if (step_ == 0) {
        SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
        Director::getInstance()->getTextureCache()->removeUnusedTextures();
        if (firstLoad_) {
            GameDataManger::getInstance()->RegisterAllDataMode();
            BaseGameData::getInstance()->LoadLocalData();
        }
        // Replaces the initial 100, which only has to be above 0 for the first tick to get here.
        // It must be set before goonLoad divides by it.
        total_ = mode_ == BATTLE ? 33 : kMenuSteps;
    }
    if (mode_ == BATTLE) {
        switch (step_) {
        case 0: loadTextures({"particle/particleTexture.png", "particle/particleTexture2.png", "particle/speedlines2.png"}); break;
        case 1: loadTextures({"UI/shuzi1.png", "UI/shuzi2.png"}); break;
        case 2: loadTextures({"game/cloud.png", "game/cloud_2.png"}); break;
        // Steps 0 to 3 load loose pictures; from step 4 on, each step takes the next sheet.
        case 3: loadTextures({"UI/shuzi3.png", "game/zd_ban3.png"}); break;
        default: loadNextSheet(); return;
        }
        goonLoad(false);
        return;
    }
    switch (step_) {
    case 0: break;
    case 3:
        loadTextures({"particle/ui_anniutx3.png", "particle/ui_daojutx.png", "particle/guanglizi.png", "UI/guangquan.png",
                      "UI/luolan.png", "UI/nini.png", "UI/laien.png", "UI/miaojiang.png", "UI/jingshangxun.png",
                      "UI/tu_fuhuotanban.png", "UI/huobanchaozhilibao.png", "UI/jinbilibao.png",
                      "UI/juesechaozhilibao.png", "UI/zuanshilibao.png"});
        break;
    // The partner list pages exist once; they are made here, ahead of their first visit, once
    // every sheet is in (made earlier, they would keep missing pictures for the whole run).
    case kHandBookStep: BaseUIFactory::createUIByType(screen::kHandBook, -1); break;
    case kPartnerBagStep: BaseUIFactory::createUIByType(screen::kPartnerBag, -1); break;
    case kHasPartnerStep: BaseUIFactory::createUIByType(screen::kHasPartner, -1); break;
    // Returns without calling goonLoad, because loadNextSheet does that itself, at once or from
    // the callback. Falling through would count the step twice.
    default: loadNextSheet(); return;
    }
    goonLoad(false);
}

void LoadingLayer::goonLoad(bool advanceSheet) {
    // sheet_ advances apart from step_, because some steps load no sheet. The percentage is
    // rounded down: after 4 of 33 battle steps, 400 / 33 shows 12%.
    ++step_;
    if (advanceSheet) ++sheet_;
    busy_ = false;
    int percent = step_ * 100 / total_;
    if (percent_) percent_->setString(std::to_string(percent) + "%");
    if (bar_) bar_->setPercent(float(percent));
    if (cursor_ && bar_) {
        // The cursor follows the end of the bar: with a bar 300 wide at 12%, it stands 36 to the
        // right of its starting place. At 100% it is pulled back by 5.
        float x = float(int(bar_->getContentSize().width / 100.0f * float(percent))) + cursorStartX_;
        if (percent >= 100) x -= 5;
        cursor_->setPositionX(x);
    }
}

void LoadingLayer::finish() {
    if (finished_) return;
    finished_ = true;
    GameScene::isCanBack = true;
    unschedule("updateLoad");
    BaseGameData::getInstance()->SaveData();
    Scene* scene = Director::getInstance()->getRunningScene();
    // removeFromParent may drop the last other reference, and mode_, target_ and
    // previousStageType_ are still read after it.
    RefPtr<LoadingLayer> keep(this);
    if (mode_ == BATTLE) {
        removeFromParent();
        if (!scene) return;
        if (GameLayer* battle = GameLayer::createInstance(target_)) {
            scene->addChild(battle);
            return;
        }
        // When the battle cannot be created the player lands in the menus, so the scene is not
        // left without a layer.
        log("LoadingLayer: no battle for stage type %d; back to the menus", target_);
        if (GameUILayer* menus = GameUILayer::create(screen::kMainMenuRequest, -1)) scene->addChild(menus);
        return;
    }
    BaseGameData::getInstance()->resetBuf();
    removeFromParent();
    if (!scene) return;
    // Target 0 means no particular page: it becomes the main menu request with argument -1.
    // Another target is opened as a page id and receives the stage type of the battle just left,
    // or -1.
    int page = target_ != 0 ? target_ : 10000;
    int arg = target_ != 0 ? previousStageType_ : -1;
    if (GameUILayer* menus = GameUILayer::create(page, arg)) scene->addChild(menus);
    // An unreadable or corrupt save file is told over the first page.
    BaseGameData::getInstance()->showLoadNotice();
}
