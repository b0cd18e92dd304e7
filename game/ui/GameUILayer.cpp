/*
 * Builds the menu root: background music, two backdrop pictures, a particle effect and one page
 * made by BaseUIFactory. create hands the id and argument to init, which resolves kMainMenuRequest
 * to a concrete page and passes other ids straight through. If no page comes back, init fails and
 * create deletes the half-built layer. The layer names itself "base", the name by which
 * getFromRunningScene finds it again. The backdrops are added before the page, so the page draws
 * over them.
 */
#include "ui/GameUILayer.h"

#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Sprite.h"
#include "ui/BaseUIFactory.h"
#include "ui/Util.h"

using namespace eng;

int GameUILayer::layerTag = -1;

GameUILayer* GameUILayer::create(int id, int arg) {
    auto* l = new GameUILayer();
    if (l->init(id, arg)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

GameUILayer* GameUILayer::getFromRunningScene() {
    Scene* s = Director::getInstance()->getRunningScene();
    return s ? dynamic_cast<GameUILayer*>(s->getChildByName("base")) : nullptr;
}

bool GameUILayer::init(int id, int arg) {
    if (!Layer::init()) return false;
    layerTag = -1;
    SoundManager::getInstance()->playBGM(music::kMenu, true);

    Sprite* back = Sprite::create("UI/jm_beijing.png");
    if (back) {
        back->setAnchorPoint(Vec2::ZERO);
        back->setPosition(Vec2::ZERO);
        addChild(back);
    }
    Sprite* main = Sprite::create("UI/zjm_3.png");
    if (main) {
        main->setAnchorPoint(Vec2::ZERO);
        main->setPosition(Vec2::ZERO);
        main->setName("spr_bg_main");
        addChild(main);
    }
    if (ParticleSystem* p = ParticleSystem::create("particle/ui_beijingtx.plist")) {
        p->setScale(0.8f);
        p->setPosition(300, 500);
        addChild(p);
    }
    setName("base");

    BaseUI* page = nullptr;
    if (id == BaseUIFactory::kMainMenuRequest) {
        BaseGameData* data = BaseGameData::getInstance();
        int last = data->getlastTime();
        // The request 10000 gives the main page when the stored last time equals the current day
        // data or is -10; otherwise it gives the reward page.
        if (last == data->getDayData() || last == -10) {
            page = BaseUIFactory::createUIByType(screen::kMain, -1);
            if (!page) return false;
            addChild(page);
            page->setPosition(page->getPosition() + Util::getOffset());
            if (main) main->setPositionX(0);
        } else {
            page = BaseUIFactory::createUIByType(screen::kReward, -1);
            if (!page) return false;
            addChild(page);
            // The reward page starts at 0.3 of its size and grows to full size in 0.2 s;
            // ChangeClick runs only after that, as the last step of the sequence.
            page->setScale(0.3f);
            if (main) main->setPositionX(main->getPositionX() + 1000);
            page->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.2f, 1.0f), 0.3f),
                                             CallFunc::create([page] { page->ChangeClick(); })));
            page->setPosition(page->getPosition() + Util::getOffset());
        }
    } else {
        page = BaseUIFactory::createUIByType(id, arg);
        if (!page) return false;
        addChild(page);
        page->setPosition(page->getPosition() + Util::getOffset());
        // A page that takes taps at once has no entrance to finish: what its ChangeClick starts
        // (a tutorial step) starts now. One with an opening of its own calls it at its end.
        if (page->getCanClick()) page->ChangeClick();
        // The second backdrop stays in view only behind the main page; for other pages it is
        // shifted 1000 to the right.
        if (main) {
            if (id == screen::kMain) main->setPositionX(0);
            else main->setPositionX(main->getPositionX() + 1000);
        }
    }

    Size vs = Director::getInstance()->getVisibleSize();
    for (Sprite* s : {back, main}) {
        if (!s) continue;
        s->setPositionY(0);
        // Each axis is stretched on its own, so the picture fills the view without keeping its
        // proportions: 1000x500 in an 800x600 view gets scales 0.8 and 1.2. An empty size is
        // skipped to avoid dividing by zero.
        Size ps = s->getContentSize();
        if (ps.width > 0 && ps.height > 0) s->setScale(vs.width / ps.width, vs.height / ps.height);
    }
    return true;
}
