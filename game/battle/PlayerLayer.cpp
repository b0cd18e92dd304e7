/*
 * Puts the heroine's plane and her partners in the battle, passes touches and per-frame steering
 * to her, and plays her entrance. Finger drags and the steering input both end in steer, which
 * checks for pause, death and control before moving her. playerShow comes first and hands over to
 * the battle's stage sprint, or to startFire when there is no battle. Steering has an effect only
 * while the plane reports that it can be controlled, which startFire switches on.
 */
#include "battle/PlayerLayer.h"

#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "actors/PetPlane.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"

using namespace eng;

namespace {
// A function-local static is built on first use, so a factory can be installed early without
// depending on the order of static initialization.
PlayerLayer::PetFactory& petFactory() {
    static PlayerLayer::PetFactory f = [](PET_DATA* d, bool left) -> PlaneParent* { return PetPlane::create(d, left); };
    return f;
}
PlayerLayer::SteeringInput& steeringInput() {
    static PlayerLayer::SteeringInput f;
    return f;
}
} // namespace

// The factory is read only in init, so a new one affects layers created afterwards; with an empty
// one no partners are built.
void PlayerLayer::setPetFactory(PetFactory f) { petFactory() = std::move(f); }

void PlayerLayer::setSteeringInput(SteeringInput f) { steeringInput() = std::move(f); }
PlayerLayer::SteeringInput PlayerLayer::getSteeringInput() { return steeringInput(); }

PlayerLayer* PlayerLayer::create(bool withPartners) { return createAndInit<PlayerLayer>(withPartners); }

PlayerLayer::~PlayerLayer() = default;

bool PlayerLayer::init(bool withPartners) {
    if (!Layer::init()) return false;
    BaseGameData* profile = BaseGameData::getInstance();
    if (withPartners && petFactory()) {
        if (PET_DATA* left = profile->getLeftPet()) {
            leftPet_ = petFactory()(left, true);
            // Partners wait below the screen beside the heroine's entrance point.
            if (leftPet_) {
                addChild(leftPet_, 100);
                // Gives (240, -250), 80 points to her left and 50 lower; the right partner mirrors
                // it at (400, -250).
                leftPet_->setPosition(Vec2(320 - 80, -200 - 50));
            }
        }
        if (PET_DATA* right = profile->getRightPet()) {
            rightPet_ = petFactory()(right, false);
            if (rightPet_) {
                addChild(rightPet_, 100);
                rightPet_->setPosition(Vec2(320 + 80, -200 - 50));
            }
        }
    }
    player_ = PlayerPlane::getInstance();
    if (!player_) {
        log("PlayerLayer: the heroine's plane could not be made");
        return false;
    }
    addChild(player_, 100);
    player_->setPosition(Vec2(320, -200));

    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [](Touch*, Event*) {};
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
    return true;
}

bool PlayerLayer::onTouchBegan(Touch*, Event*) { return true; }

// A finger going from (100, 200) to (110, 195) gives a delta of (10, -5).
void PlayerLayer::onTouchMoved(Touch* t, Event*) {
    // Relative: she moves by the finger's movement, wherever the finger is.
    steer(t->getLocation() - t->getPreviousLocation());
}

void PlayerLayer::steer(const Vec2& delta) {
    if (battle_ && battle_->getIsPause()) return;
    if (!player_ || player_->getIsDead() || !player_->getIsCanControl()) return;
    player_->MoveTo(player_->getPosition() + delta);
}

void PlayerLayer::update(float dt) {
    // Keys and pads steer before the planes move, where a finger's drag of this frame has landed.
    if (steeringInput()) {
        const Vec2 delta = steeringInput()();
        if (delta.x != 0 || delta.y != 0) steer(delta);
    }
    if (player_) player_->update(dt);
    // A hidden partner gets no update either, so showPet(false) halts it as well as hiding it.
    if (leftPet_ && leftPet_->isVisible()) leftPet_->update(dt);
    if (rightPet_ && rightPet_->isVisible()) rightPet_->update(dt);
}

void PlayerLayer::playerShow() {
    if (!player_) return;
    player_->showEffect(1114);
    Node* picture = player_->getPlaneTexture();
    if (!picture) {
        log("PlayerLayer: the heroine has no picture; play starts at once");
        player_->stopSprint();
        if (battle_) battle_->startStageSprint();
        else startFire();
        return;
    }
    PlayerPlane* plane = player_;
    // The picture takes 1.5 s to reach y 600, then 1 s to settle at y 200 with the sound started
    // alongside, so the last callback comes 2.5 s after the start. stopSprint runs between the two
    // moves, before the stage sprint can begin.
    picture->runAction(Sequence::create(
        EaseBackInOut::create(MoveTo::create(1.5f, Vec2(320, 600))), CallFunc::create([plane] { plane->stopSprint(); }),
        Spawn::create(MoveTo::create(1.0f, Vec2(320, 200)),
                      CallFunc::create([] { SoundManager::getInstance()->playEffect(sfx::kReadyGo, false); })),
        CallFunc::create([this] {
            if (battle_) battle_->startStageSprint();
            else startFire();
        })));
}

void PlayerLayer::startFire() {
    GameLayer* battle = battle_;
    if (battle) battle->setIsAddDis(true);
    if (!player_) return;
    player_->setIsCanControl(true);
    EnemyLayer* script = battle ? battle->getEnemy_Layer() : nullptr;
    // Without a battle the script is null, so she can be steered but is not told to fire here.
    if (script && script->getIsCanFire()) player_->StartFire();
}

void PlayerLayer::showPet(bool visible) {
    if (leftPet_) leftPet_->setVisible(visible);
    if (rightPet_) rightPet_->setVisible(visible);
}

void PlayerLayer::changePlayer() {
    if (!player_ || !BaseGameData::getInstance()->getAnotherPlane()) return;
    player_->setPosition(Vec2(320, -200));
    // Has to succeed before the entrance, which asks the plane for its picture; on failure the
    // rest of the switch is skipped.
    if (!player_->initData(false)) return;
    playerShow();
    player_->resetPlayerDate();
    showPet(false);
}
