#include "battle/GameLayer.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"
#include "data/PlaneData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Timeline.h"
#include "platform/Analytics.h"
#include "platform/Clock.h"
#include "ui/LoadingLayer.h"
#include "ui/Util.h"

using namespace eng;

GameLayer* GameLayer::instance = nullptr;
mission_Data* GameLayer::curMissionData = nullptr;
bool GameLayer::printSummary_ = false;

namespace {

const char* const kRewardLevelName = "无尽奖励关";

std::unique_ptr<BattleHud>& hudSlot() {
    static std::unique_ptr<BattleHud> h = std::make_unique<BattleHud>();
    return h;
}

std::unique_ptr<BattlePanels>& panelSlot() {
    static std::unique_ptr<BattlePanels> p = std::make_unique<BattlePanels>();
    return p;
}

MissionData* missionTable() { return GameDataManger::getInstance()->getData<MissionData>("MissionData"); }

// Loads a layout with its timeline and plays it from frame 0; `onLast` runs at its last frame of a
// single play. Null (with a log line) when the layout cannot be read.
Node* playLayout(const std::string& file, bool loop, std::function<void(Node*)> onLast = nullptr) {
    Node* node = CSLoader::createNode(file);
    if (!node) {
        log("GameLayer: cannot load the layout %s", file.c_str());
        return nullptr;
    }
    Timeline* tl = CSLoader::createTimeline(file);
    if (!tl) tl = Timeline::create();
    runTimeline(node, tl);
    if (onLast) tl->setLastFrameCallFunc([node, onLast] { onLast(node); });
    tl->gotoFrameAndPlay(0, loop);
    return node;
}

} // namespace

void BattleHud::showEvaluation(GameLayer* battle, int, int) {
    if (battle) battle->changeMap();
}

void GameLayer::setHud(std::unique_ptr<BattleHud> h) { hudSlot() = h ? std::move(h) : std::make_unique<BattleHud>(); }
void GameLayer::setPanels(std::unique_ptr<BattlePanels> p) {
    panelSlot() = p ? std::move(p) : std::make_unique<BattlePanels>();
}
BattleHud& GameLayer::hud() { return *hudSlot(); }
BattlePanels& GameLayer::panels() { return *panelSlot(); }

// ---- creation ----

GameLayer* GameLayer::create(int stageType) {
    if (stageType != ENDLESS && stageType != STAGE) {
        log("ERROR");
        return nullptr;
    }
    return createAndInit<GameLayer>(stageType);
}

GameLayer* GameLayer::createInstance(int stageType) {
    if (instance) return instance;
    return create(stageType);
}

mission_Data* GameLayer::endlessRecord(int curMission) {
    MissionData* table = missionTable();
    if (!table) return nullptr;
    std::vector<mission_Data*> all = table->getAllMissionInfiniteData();
    if (all.empty()) return nullptr;
    int size = int(all.size());
    int index = curMission - 1;
    if (index < 0) index = 0;
    if (index >= size) index = (index - size) % 5 + 10;
    // A table shorter than the cycle still never leaves the table.
    if (index >= size) index %= size;
    return all[size_t(index)];
}

int GameLayer::passiveBonus(int type) {
    PLANE_DATA* plane = BaseGameData::getInstance()->getCurPlane();
    if (!plane || !plane->skill || plane->skill->type != type) return 0;
    return plane->skill->num;
}

GameLayer::~GameLayer() {
    if (!summaryPrinted_ && printSummary_) {
        std::printf("%s\n", summaryLine().c_str());
        std::fflush(stdout);
    }
    if (instance == this) instance = nullptr;
    if (BattleSweeps::get() == this) BattleSweeps::set(nullptr);
    if (PlayerBattle::get() == this) PlayerBattle::set(nullptr);
}

bool GameLayer::init(int stageType) {
    if (!Layer::init()) return false;
    if (instance && instance != this) {
        log("GameLayer: a battle exists already");
        return false;
    }
    stageType_ = stageType;
    instance = this;
    BattleSweeps::set(this);
    PlayerBattle::set(this);
    BaseGameData* profile = BaseGameData::getInstance();
    MissionData* table = missionTable();
    maxMission_ = table ? int(table->getAllMissionData().size()) : 0;

    // 1. The segment of an endless run comes from the endless table.
    if (stageType_ == ENDLESS) curMissionData = endlessRecord(curMission_);
    mission_Data* mission = curMissionData;
    if (!mission) {
        log("GameLayer: no mission to play (stage type %d)", stageType_);
        return false;
    }

    // 2.
    log("mission Name = %s tmx = %s", mission->name.c_str(), mission->tmx.c_str());
    platform::analytics().levelBegin(mission->name);
    relifeTime_ = 0;
    setName("GameLayer");
    SoundManager::getInstance()->playBGM(1, true);

    // 3. Bombs carried in, capped by the kind of battle.
    int cap = stageType_ == STAGE ? kMaxStageBombs : kMaxEndlessBombs;
    bombs_ = std::min(profile->getBoomNum(), cap);
    if (bombs_ < 0) bombs_ = 0;

    // 4.
    uiLayer_ = Layer::create();
    uiLayer_->setAnchorPoint(Vec2::ZERO);
    addChild(uiLayer_, kUiZ);

    // 5.
    mapLayer_ = MapLayer::createMapLayer(mission->image);
    if (!mapLayer_) {
        log("GameLayer: the map of %s could not be built", mission->image.c_str());
        return false;
    }
    addChild(mapLayer_, 1);
    showWeather(mission->image);
    addDiagnosticButtons();

    // 6.
    createEnemyLayer(mission->tmx);
    bool obstacle = enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::OBSTACLE;
    if (obstacle) mapLayer_->setMapSpeen(2);
    playerLayer_ = PlayerLayer::create(!obstacle);
    if (!playerLayer_) return false;
    addChild(playerLayer_, 4);

    // 7.
    hud().createFightUI(this);

    // 8. The single-use shield prop.
    if (stageType_ == ENDLESS && profile->getisUseDun()) {
        startOnceHudun();
        profile->setisUseDun(false);
        profile->changePropsNum(30005, -1);
    }

    // 9.
    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [](Touch*, Event*) {};
    touches->onTouchEnded = [](Touch*, Event*) {};
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
    scheduleUpdate();
    return true;
}

bool GameLayer::onTouchBegan(Touch*, Event*) { return true; }

void GameLayer::createEnemyLayer(const std::string& tmx) {
    enemyLayer_ = EnemyLayer::create(int(distance_), tmx.c_str());
    if (enemyLayer_) addChild(enemyLayer_, 3);
    else log("GameLayer: no stage-script layer for %s", tmx.c_str());
}

void GameLayer::onEnter() {
    bool first = !isRunning() && frames_ == 0 && !getChildByTag(kEntranceTag) && !isAddDis_;
    Layer::onEnter();
    // 10. The entrance effects start once the battle is on screen.
    if (first && uiLayer_ && !uiLayer_->getChildByTag(kEntranceTag)) startEntrance();
}

void GameLayer::onExit() { Layer::onExit(); }

void GameLayer::startEntrance() {
    PLANE_DATA* plane = BaseGameData::getInstance()->getCurPlane();
    std::string first = plane ? plane->base.animation1 : "";
    std::string second = plane ? plane->base.animation : "";
    auto heroine = [this] {
        if (playerLayer_) playerLayer_->playerShow();
    };
    auto secondPart = [this, second, heroine] {
        Node* n = second.empty() ? nullptr : playLayout(second, false, [heroine](Node* self) {
            self->removeFromParent();
            heroine();
        });
        if (!n) {
            heroine();
            return;
        }
        n->setPosition(Vec2(320, 480));
        uiLayer_->addChild(n, 100);
    };
    Node* n = first.empty() ? nullptr : playLayout(first, false, [secondPart](Node* self) {
        self->removeFromParent();
        secondPart();
    });
    if (!n) {
        secondPart();
        return;
    }
    n->setPosition(Vec2::ZERO);
    uiLayer_->addChild(n, 100, kEntranceTag);
}

void GameLayer::addDiagnosticButtons() {
    auto* down = MenuItemImage::create("CloseNormal.png", "CloseSelected.png", [](Ref*) {
        if (PlayerPlane* p = PlayerPlane::peekInstance()) p->addPlayerHP(-10);
    });
    auto* up = MenuItemImage::create("CloseSelected.png", "CloseNormal.png", [](Ref*) {
        if (PlayerPlane* p = PlayerPlane::peekInstance()) p->addPlayerHP(10);
    });
    if (!down || !up) {
        log("GameLayer: the diagnostic buttons could not be made");
        return;
    }
    down->setAnchorPoint(Vec2(1, 0));
    down->setPosition(Vec2(640, 0));
    up->setAnchorPoint(Vec2(1, 0));
    up->setPosition(Vec2(640, down->getContentSize().height + 5));
    Menu* menu = Menu::create(down, up);
    if (!menu) return;
    menu->setPosition(Vec2::ZERO);
    menu->setName("diagnostics");
    uiLayer_->addChild(menu, 100);
}

// ---- the frame ----

void GameLayer::update(float dt) {
    ++frames_;
    hud().stepHpAnimation();
    if (isAddDis_ && !frozen_ && mapLayer_) {
        float s = mapLayer_->getMapSpeed();
        addDis(s);
        addScore(s * 0.4f * float(100 + passiveBonus(7)) / 100.0f);
        if (isSprint_ && (sprintType_ == 0 || sprintType_ == 1)) {
            sprintDis_ += s;
            updateSprint();
        }
    }
    if (playerLayer_) playerLayer_->update(dt);
    if (!frozen_) {
        if (enemyLayer_) enemyLayer_->update(dt);
        if (mapLayer_) mapLayer_->update(dt);
    }
    CheckCollisionDetection();
}

void GameLayer::updateSprint() {
    float length = sprintType_ == 1 ? 2000.0f : 5000.0f;
    float percent = sprintDis_ * 100.0f / length;
    hud().setSprintIconPercent(std::min(percent, 100.0f));
    if (percent >= 100.0f) {
        stopSprint();
        hud().removeEffectIcon(10004);
    }
}

// ---- counters ----

void GameLayer::setDis(float d) {
    distance_ = d;
    hud().changeDis(distance_);
}

void GameLayer::addDis(float step) {
    distance_ += step;
    hud().changeDis(distance_);
    hud().distanceStep(step);
}

float GameLayer::getScore() const { return score_ * float(100 + passiveBonus(3)) / 100.0f; }

void GameLayer::setScore(float s) {
    score_ = s;
    hud().changeScore(score_);
}

void GameLayer::addScore(float x) {
    score_ += x;
    hud().changeScore(score_);
}

void GameLayer::addKillScore(int n) {
    killscore_ += n;
    addScore(float(n));
}

void GameLayer::setStars(int n) {
    stars_ = n;
    hud().changeStars(stars_);
}

void GameLayer::addStars(int n) {
    stars_ += n;
    hud().changeStars(stars_);
    addScore(float((2 * n * (100 + passiveBonus(8))) / 100));
}

void GameLayer::addKill() {
    ++allKillNum_;
    ++kill_;
    if (kill_ >= 3) {
        hud().showKillAnimation(kill_);
        int b = 100 + passiveBonus(9);
        int k = kill_;
        int combo = k == 3 ? b / 5 : 20 * k * ((15 * (k - 1) + 1000) / 1000) * b / 100;
        allConKill_ += k;
        conKillscore_ += combo;
        addScore(float(combo));
    }
    // The combo window restarts with every kill.
    stopActionByTag(kComboActionTag);
    Action* window = Sequence::create(DelayTime::create(comboWindow_), CallFunc::create([this] {
                                          kill_ = 0;
                                          hud().delKillAnimation();
                                      }));
    window->setTag(kComboActionTag);
    runAction(window);
}

void GameLayer::addBombNum(int n) {
    bombs_ += n;
    Util::showPrompt("购买成功~快去试试吧！");
}

int GameLayer::victoryRating() const {
    mission_Data* m = curMissionData;
    if (!m) return 1;
    if (stars_ >= m->star3) return 3;
    if (stars_ >= m->star2) return 2;
    return 1;
}

std::string GameLayer::summaryLine() const {
    PlayerPlane* p = PlayerPlane::peekInstance();
    bool alive = playerLayer_ && p && !p->getIsDead();
    char buf[256];
    std::snprintf(buf, sizeof buf, "battle: frames=%ld distance=%.0f score=%.0f kills=%d stars=%d alive=%s", frames_,
                  double(distance_), double(getScore()), allKillNum_, stars_, alive ? "yes" : "no");
    return buf;
}

std::string GameLayer::levelName() const {
    if (stageType_ == ENDLESS && enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::REWARD) return kRewardLevelName;
    return curMissionData ? curMissionData->name : std::string();
}

// ---- pause ----

void GameLayer::pauseTree(Node* root, std::vector<RefPtr<Node>>& paused) {
    if (!root) return;
    if (!root->isPaused()) {
        root->pause();
        paused.emplace_back(root);
    }
    for (Node* c : root->getChildren()) pauseTree(c, paused);
}

void GameLayer::resumeTree(std::vector<RefPtr<Node>>& paused) {
    for (auto& n : paused) n->resume();
    paused.clear();
}

void GameLayer::pauseGame() {
    isPause_ = true;
    SoundManager::getInstance()->setBGMVolume(25);
    // The layer's own actions and schedules only: panels added to it later keep running.
    if (!isPaused()) {
        pause();
        pausedSelf_ = true;
    }
    pauseTree(uiLayer_, pausedUi_);
    pauseTree(mapLayer_, pausedMap_);
    pauseTree(playerLayer_, pausedPlayer_);
    pauseTree(enemyLayer_, pausedEnemy_);
}

void GameLayer::resumeGame() {
    isPause_ = false;
    SoundManager::getInstance()->setBGMVolume(65);
    if (pausedSelf_) {
        pausedSelf_ = false;
        resume();
    }
    resumeTree(pausedUi_);
    resumeTree(pausedPlayer_);
    if (!frozen_) {
        resumeTree(pausedMap_);
        resumeTree(pausedEnemy_);
    }
}

void GameLayer::createPause() {
    pauseGame();
    showPanel(panels().createPause(), kPanelZ);
    if (BaseGameData::getInstance()->getGuideItem()) showPanel(panels().createGuide("GuideIntroduce", 2), kPanelZ);
}

void GameLayer::PauseCallBack(Ref* sender, ui::TouchEventType type) {
    auto* button = dynamic_cast<Node*>(sender);
    switch (type) {
    case ui::TouchEventType::BEGAN:
        if (button) button->setScale(0.8f);
        break;
    case ui::TouchEventType::CANCELED:
        if (button) button->setScale(1.0f);
        break;
    case ui::TouchEventType::ENDED: createPause(); break;
    default: break;
    }
}

void GameLayer::showPanel(Node* panel, int z) {
    if (!panel) return;
    panel->setPosition(panel->getPosition() + Util::getOffset());
    addChild(panel, z);
}

void GameLayer::finishBattle(const char* how) {
    ended_ = true;
    log("GameLayer: the battle ends (%s)", how);
    if (printSummary_ && !summaryPrinted_) {
        summaryPrinted_ = true;
        std::printf("%s\n", summaryLine().c_str());
        std::fflush(stdout);
    }
}

// ---- death and revive ----

void GameLayer::playerDead() {
    BaseGameData* profile = BaseGameData::getInstance();
    PlayerPlane* plane = PlayerPlane::peekInstance();
    // 1. The revive dash of an endless run brings her back once, without a screen.
    if (stageType_ == ENDLESS && profile->getisUsechong() && reviveDashAvailable_ && plane) {
        reviveDashAvailable_ = false;
        profile->changePropsNum(30006, -1);
        if (Node* picture = plane->getPlaneTexture()) {
            picture->runAction(MoveTo::create(0.5f, Vec2(320, 550)));
            picture->resume();
            picture->setVisible(true);
        }
        plane->setIsDead(false);
        plane->setIsDeadState(false);
        plane->setIsCanControl(true);
        if (playerLayer_) playerLayer_->showPet(true);
        startSprint(true, 2, 0);
        reviveDashTime_ = platform::currentTimeMillis();
        return;
    }
    if (sprintType_ == 2) sprintType_ = 0;
    if (relifeTime_ < maxRelifeTime_) {
        pauseGame();
        Node* panel = nullptr;
        if (stageType_ == ENDLESS && firstDeath_ && profile->getAllPlanes().size() >= 2) {
            firstDeath_ = false;
            panel = profile->getjieliNum() > 0 ? panels().createDeadContinue() : panels().createGameOver();
        } else {
            panel = panels().createGameOver();
        }
        showPanel(panel, kPanelZ);
        return;
    }
    SoundManager::getInstance()->playEffect(40, false);
    pauseGame();
    clearBattleChildren();
    showPanel(stageType_ == ENDLESS ? panels().createClearing() : panels().createFail(), kPanelZ);
    finishBattle(stageType_ == ENDLESS ? "tally" : "defeat");
}

void GameLayer::clearBattleChildren() {
    // The paused lists would keep the removed layers alive.
    pausedUi_.clear();
    pausedMap_.clear();
    pausedPlayer_.clear();
    pausedEnemy_.clear();
    removeAllChildren();
    mapLayer_ = nullptr;
    playerLayer_ = nullptr;
    enemyLayer_ = nullptr;
    uiLayer_ = nullptr;
}

void GameLayer::resetSkill(bool reloadIcon) {
    skillCDLeft_ = 0;
    unschedule("updateSkillCD");
}

void GameLayer::ContinueGame() {
    resumeGame();
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->ContinueGame();
    if (enemyLayer_) enemyLayer_->resetBossCountDown();
    resetSkill(true);
}

void GameLayer::useDeadContinue() {
    if (playerLayer_) playerLayer_->changePlayer();
    resumeGame();
    BaseGameData::getInstance()->changePropsNum(30004, -1);
    resetSkill(true);
    if (enemyLayer_) enemyLayer_->resetBossCountDown();
}

// ---- segment and mission ends ----

void GameLayer::showNextMission(bool withDelay) {
    PlayerPlane* plane = PlayerPlane::peekInstance();
    if (stageType_ == STAGE) {
        platform::analytics().levelComplete(levelName());
        clearWeather();
        if (enemyLayer_) enemyLayer_->stopFireRain();
        if (plane) plane->StopFire();
        Node* banner = playLayout("UI/zhandoushengli.csb", false, [this](Node* self) { NormalVictory(self); });
        if (!banner || !uiLayer_) {
            NormalVictory(nullptr);
            return;
        }
        banner->setPosition(Vec2(320, 550));
        uiLayer_->addChild(banner, kPanelZ);
        return;
    }
    platform::analytics().levelComplete(levelName());
    clearWeather();
    if (enemyLayer_) enemyLayer_->stopFireRain();
    if (plane) plane->StopFire();
    if (withDelay) scheduleOnce([this](float) { changeMap(); }, 2.0f, "changeMap");
    else changeMap();
}

void GameLayer::NormalVictory(Node* banner) {
    if (banner) banner->removeFromParent();
    PlayerPlane* plane = PlayerPlane::peekInstance();
    auto show = [this] {
        pauseGame();
        clearBattleChildren();
        int id = curMissionData ? curMissionData->missionId : 0;
        showPanel(panels().createVictory(victoryRating(), id), kPanelZ);
        finishBattle("victory");
    };
    if (plane) plane->setIsCanControl(false);
    Node* picture = plane ? plane->getPlaneTexture() : nullptr;
    if (!picture) {
        show();
        return;
    }
    picture->runAction(Sequence::create(DelayTime::create(1.0f), MoveBy::create(1.0f, Vec2(0, 1000)),
                                        CallFunc::create(show)));
}

void GameLayer::showEvaluation(int stars, int score) {
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StopFire();
    hud().showEvaluation(this, stars, score);
}

void GameLayer::changeMap() {
    if (!mapLayer_) return;
    bool reward = enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::REWARD;
    std::string picture;
    if (reward) {
        picture = "bg" + std::to_string(Random::game().intRange(0, 3)) + ".png";
    } else {
        picture = "bgreward.png";
        if (isSprint_ && sprintType_ == 2) {
            int now = platform::currentTimeMillis();
            log("~~~~~~~~~~~~~~ player dead  time1 = %d,  lastTime = %d", reviveDashTime_, now);
            reviveDashTime_ = reviveDashTime_ - now + 24000;
            hud().removeEffectIcon(kReviveDashIconTag);
            unschedule("reviveDash"); // resumed with the stored time in the next segment
        } else {
            startSprint(false, 0, 0);
        }
    }
    mapLayer_->changeMap(picture);
    showWeather(picture);
}

void GameLayer::BossDead() {
    bool reward = enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::REWARD;
    bool dash = isSprint_ && sprintType_ == 2;
    if (!reward && !dash) startSprint(false, 0, 0);
    if (reward && !dash) stopSprint();
    if (enemyLayer_) {
        RefPtr<Node> keep(enemyLayer_);
        enemyLayer_->removeFromParent();
        enemyLayer_ = nullptr;
    }
    std::string script;
    if (reward) {
        ++curMission_;
        if (mission_Data* next = endlessRecord(curMission_)) curMissionData = next;
        SoundManager::getInstance()->playBGM(1, true);
        if (curMissionData) {
            platform::analytics().levelBegin(curMissionData->name);
            script = curMissionData->tmx;
        }
    } else {
        script = "reward" + std::to_string((curMission_ - 1) % 6) + ".tmx";
        platform::analytics().levelBegin(kRewardLevelName);
        log("current rewardMap is %s", script.c_str());
    }
    createEnemyLayer(script);
    if (reward) {
        if (dash && reviveDashTime_ > 0) startSprint(true, 2, float(reviveDashTime_) / 1000.0f);
        else if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StartFire();
    }
}

void GameLayer::backToMain() {
    platform::analytics().levelFailed(levelName(), "游戏中退出");
    unscheduleUpdate();
    LoadingLayer::ChangeLayerWithLoading(this, LoadingLayer::MENUS, 10002, false);
}

void GameLayer::showBossComing() {
    hud().showBlackScreen();
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StopFire();
    auto arrive = [this] {
        if (enemyLayer_) enemyLayer_->showBoss();
        showBossHP(true);
    };
    Node* warning = playLayout("laixi.csb", false, [arrive](Node* self) {
        self->removeFromParent();
        arrive();
    });
    if (!warning || !uiLayer_) {
        arrive();
        return;
    }
    warning->setPosition(warning->getPosition() + Util::getOffset());
    uiLayer_->addChild(warning, kPanelZ);
}

void GameLayer::beginShitBoss() {
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StartFire();
    if (BaseGameData::getInstance()->getGuideBallBoss()) {
        Node* guide = panels().createGuide("GuideBallBoss", 0);
        pauseGame();
        showPanel(guide, 100);
    }
}

// ---- weather ----

void GameLayer::showWeather(const std::string& picture) {
    int r = Random::effects().intRange(0, 100);
    int kind = 0;
    if (r > 50) {
        if (picture == "bg0.png") kind = 1;
        else if (picture == "bg2.png") kind = 2;
        else if (picture == "bg3.png") kind = 3;
    }
    showWeather(kind);
}

void GameLayer::showWeather(int kind) {
    clearWeather();
    const char* file = kind == 1 ? "rain.csb" : kind == 2 ? "snow.csb" : kind == 3 ? "rongyanhuoxing.csb" : nullptr;
    if (!file || !uiLayer_) return;
    if (Node* n = playLayout(file, true)) {
        n->setPosition(Vec2(320, 480));
        uiLayer_->addChild(n, 0, kWeatherTag);
    }
}

void GameLayer::clearWeather() {
    if (uiLayer_) uiLayer_->removeChildByTag(kWeatherTag);
}

// ---- buffs ----

void GameLayer::startSprint(bool on, int type, float seconds) {
    PlayerPlane* plane = PlayerPlane::peekInstance();
    if (plane) plane->showEffect(1113);
    if (!on) {
        if (mapLayer_) mapLayer_->MapSpeedUP2();
        return;
    }
    SoundManager::getInstance()->playEffect(23, true);
    if (mapLayer_) mapLayer_->MapSpeedUP();
    isSprint_ = true;
    sprintDis_ = 0;
    sprintType_ = type;
    if (plane) plane->changeSize(true);
    if (type == 2) {
        float t = seconds > 0 ? seconds : 24.0f;
        hud().showEffectIcon("zt_chongci2.png", t, kReviveDashIconTag);
        if (!hud().timesIcons())
            scheduleOnce([this](float) { removeEffectIcon(kReviveDashIconTag); }, t, "reviveDash");
    } else {
        hud().showEffectIcon("zt_chongci.png", 0, 10004);
    }
}

void GameLayer::stopSprint() {
    SoundManager::getInstance()->stopEffect(23);
    isSprint_ = false;
    sprintDis_ = 0;
    if (mapLayer_) mapLayer_->MapSpeedDown();
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) {
        plane->changeSize(false);
        plane->stopEffect(1113);
    }
}

void GameLayer::startStageSprint() {
    if (playerLayer_) playerLayer_->startFire();
}

void GameLayer::startHudun() {
    unschedule("updateHudun");
    isHudun_ = true;
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->showEffect(1110);
    scheduleOnce(
        [this](float) {
            isHudun_ = false;
            if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->stopEffect(1110);
        },
        5.0f, "updateHudun");
    hud().showEffectIcon("zt_hudun1.png", 5.0f, 10001);
}

void GameLayer::startOnceHudun() {
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->showEffect(1111);
    hud().showEffectIcon("zt_hudun2.png", 0, 10002);
}

void GameLayer::stopOnceHudun() { hud().removeEffectIcon(10002); }

void GameLayer::startMagnetic() {
    unschedule("updateMagnetic");
    float seconds = 8.0f + float(passiveBonus(1));
    isMagnetic_ = true;
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->showEffect(1112);
    scheduleOnce(
        [this](float) {
            isMagnetic_ = false;
            if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->stopEffect(1112);
        },
        seconds, "updateMagnetic");
    hud().showEffectIcon("zt_xitieshi.png", seconds, 10003);
}

void GameLayer::playerFireX5() {
    unschedule("playerFireNormal");
    float seconds = 10.0f + float(passiveBonus(5));
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->setFireType(PlayerPlane::FIRETYPE(1));
    scheduleOnce([this](float dt) { playerFireNormal(dt); }, seconds, "playerFireNormal");
    hud().showEffectIcon("zt_shuangbei.png", seconds, 10005);
}

void GameLayer::playerFireMax() {
    unschedule("playerFireNormal");
    float seconds = 10.0f + float(passiveBonus(6));
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->setFireType(PlayerPlane::FIRETYPE(2));
    scheduleOnce([this](float dt) { playerFireNormal(dt); }, seconds, "playerFireNormal");
    hud().showEffectIcon("zt_huolimax.png", seconds, 10006);
}

void GameLayer::playerFireNormal(float) {
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->setFireType(PlayerPlane::FIRETYPE(0));
}

void GameLayer::addPlayerHp() {
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->addPlayerHP(float(plane->getMaxHp()) * 0.2f);
}

void GameLayer::setSpeedNormal(bool on) {
    if (on && !isSprint_ && mapLayer_) mapLayer_->MapSpeedDown();
}

void GameLayer::removeEffectIcon(int tag) {
    if (tag == kReviveDashIconTag) unschedule("reviveDash");
    if (tag == kReviveDashIconTag && sprintType_ == 2) {
        stopSprint();
        if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->BlowUp();
    }
    hud().removeEffectIcon(tag);
}

void GameLayer::showBatIcon(int seconds) { hud().showEffectIcon("zt_laien.png", float(seconds), 10008); }
void GameLayer::showLaserIcon(int seconds) { hud().showEffectIcon("zt_miao.png", float(seconds), 10010); }
void GameLayer::showFrozenIcon(float seconds) { hud().showEffectIcon("zt_xun.png", seconds, 10009); }

// ---- HUD ----

void GameLayer::changeHpPercnet(int percent, bool animate) { hud().changeHpPercnet(float(percent), animate); }
void GameLayer::changeBossTime(int seconds, int stars) { hud().changeBossTime(seconds, stars); }
void GameLayer::showBossHP(bool show) { hud().showBossHP(show); }
void GameLayer::changeBossHP(float percent) { hud().changeBossHP(percent); }

// ---- area effects and collisions ----

void GameLayer::clearAllEnemyInRect(const Rect&, int, int, bool) {
    // Enemy planes arrive with the stage script's spawning; there is nothing to hit yet.
}

void GameLayer::clearAllBulletInRect(const Rect& rect) {
    if (!enemyLayer_) return;
    std::vector<Bullet*> hit;
    for (Bullet* b : enemyLayer_->getAllEnemyBullets())
        if (!b->getIsDead() && b->getIsCanCollision() && b->isVisible() && b->getBoundingBox().intersectsRect(rect))
            hit.push_back(b);
    for (Bullet* b : hit) enemyLayer_->removeBullet(b);
}

void GameLayer::clearPlaneInRect(const Rect& rect, int damage, bool) {
    PlayerPlane* plane = PlayerPlane::peekInstance();
    if (!plane || !playerLayer_ || plane->getIsDead() || plane->getIsDeadState()) return;
    if (plane->getBoundingBox().intersectsRect(rect)) plane->SubHp(damage);
}

void GameLayer::CheckCollisionDetection() {
    if (!playerLayer_ || !enemyLayer_) return;
    PlayerPlane* plane = playerLayer_->getPlayerPlane();
    if (!plane || plane->getIsDead()) return;
    // Enemy bullets: a hit inside half the heroine's width, else a graze paid once per bullet.
    const auto& bullets = enemyLayer_->getAllEnemyBullets();
    Vec2 at = plane->getPosition();
    float reach = plane->getRealWidth() / 2;
    Rect box = plane->getBoundingBox();
    for (size_t i = 0; i < bullets.size();) {
        Bullet* b = bullets[i];
        if (b->getIsDead() || !b->getIsCanCollision() || !b->isVisible()) {
            ++i;
            continue;
        }
        if (at.distance(b->getPosition()) >= reach) {
            ++i;
            continue;
        }
        if (box.intersectsRect(b->getBoundingBox())) {
            plane->SubHp(int(b->getDamage()));
            enemyLayer_->removeBullet(b); // the last one moved into slot i
            if (plane->getIsDead()) return;
            continue;
        }
        if (!b->getIsWipe()) {
            addScore(300);
            plane->wipeBullet();
            b->setIsWipe(true);
        }
        ++i;
    }
}

void GameLayer::FrozenTime(int seconds) {
    // The time freeze stops the map and the stage script, then lets them go.
    frozen_ = true;
    pauseTree(mapLayer_, pausedMap_);
    pauseTree(enemyLayer_, pausedEnemy_);
    scheduleOnce(
        [this](float) {
            frozen_ = false;
            if (!isPause_) {
                resumeTree(pausedMap_);
                resumeTree(pausedEnemy_);
            }
        },
        float(seconds), "FrozenTime");
    showFrozenIcon(float(seconds));
}

void GameLayer::clearAllEnemy2() {
    shakeMap(1.5f, 10);
    if (Node* hole = playLayout("hole.csb", false, [](Node* self) { self->removeFromParent(); })) {
        hole->setPosition(Vec2(320, 480));
        addChild(hole, 9);
    }
    if (enemyLayer_) enemyLayer_->clearEnemy();
}

void GameLayer::shakeMap(float duration, float strength) {
    if (mapLayer_) mapLayer_->shakeMap(duration, strength);
}

void GameLayer::showPet(bool visible) {
    if (playerLayer_) playerLayer_->showPet(visible);
}

PlaneParent* GameLayer::getLeftPet() { return playerLayer_ ? playerLayer_->getLeftPet() : nullptr; }
PlaneParent* GameLayer::getRightPet() { return playerLayer_ ? playerLayer_->getRightPet() : nullptr; }
bool GameLayer::getIsCanFire() { return enemyLayer_ && enemyLayer_->getIsCanFire(); }

void GameLayer::showLollipop() {
    if (enemyLayer_) enemyLayer_->showLollipop();
}
