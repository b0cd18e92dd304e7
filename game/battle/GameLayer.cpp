/*
 * Runs one battle from its creation to the result panel. init picks the mission and builds map,
 * stage script, heroine and HUD in that order; onEnter starts the entrance, and update then moves
 * the layers, counts distance and score and checks collisions. An endless run alternates normal
 * and reward segments: changeMap starts the new picture, and the map's callback brings BossDead,
 * which swaps the stage script. Buffs go to BuffManager and the display to the HUD. The layer
 * pointers turn null once clearBattleChildren has run, so code that can run later must test them.
 */
#include "battle/GameLayer.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "battle/BattleHooks.h"
#include "battle/BattleSeed.h"
#include "battle/Buffs.h"
#include "battle/DevMode.h"
#include "battle/FightHud.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "controls/Accessibility.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"
#include "data/PlaneData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/NodeGrid.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Timeline.h"
#include "platform/Analytics.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"
#include "ui/Util.h"

using namespace eng;

// The one running battle: set by init once it has found no other, cleared by that battle's
// destructor.
GameLayer* GameLayer::instance = nullptr;
bool GameLayer::printSummary_ = false;
BattleObserver* GameLayer::observer_ = nullptr;

namespace {

const char* const kRewardLevelName = "无尽奖励关";

// Built on first use and never left empty: setPanels with null puts a plain BattlePanels back, so
// panels() can dereference it without a test.
std::unique_ptr<BattlePanels>& panelSlot() {
    static std::unique_ptr<BattlePanels> p = std::make_unique<BattlePanels>();
    return p;
}

MissionData* missionTable() { return GameDataManger::getInstance()->getData<MissionData>("MissionData"); }


} // namespace

void GameLayer::setPanels(std::unique_ptr<BattlePanels> p) {
    panelSlot() = p ? std::move(p) : std::make_unique<BattlePanels>();
}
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
    // A running battle is returned as it is, whatever stage type is asked for.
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
    // Missions past the end repeat the records at index 10 to 14. With 15 records mission 15 takes
    // index 14, mission 16 gives (15 - 15) % 5 + 10 = 10 and mission 21 is at 10 again. With 12
    // records mission 15 gives (14 - 12) % 5 + 10 = 12, which the next step wraps to 0.
    if (index >= size) index = (index - size) % 5 + 10;
    // A table shorter than the cycle still never leaves the table.
    if (index >= size) index %= size;
    return all[size_t(index)];
}

int GameLayer::passiveBonus(int type) { return PlayerPlane::currentPassiveBonus(type); }

GameLayer::~GameLayer() {
    // Told first, while buffs, HUD and layers still exist. A battle that init turned away because
    // another one runs is not reported.
    if (observer_ && instance == this) observer_->battleGone(*this);
    // Its timers are keyed schedules on this layer: they go before the layer does.
    buffs_.reset();
    // Covers a battle that goes without finishBattle, for example after backToMain;
    // summaryPrinted_ keeps a finished one from printing twice.
    if (!summaryPrinted_ && printSummary_) {
        std::printf("%s\n", summaryLine().c_str());
        std::fflush(stdout);
    }
    // Each global is cleared only if it still points here: a second battle refused by init is
    // destroyed too and must not unhook the running one.
    if (instance == this) instance = nullptr;
    if (BattleSweeps::get() == this) BattleSweeps::set(nullptr);
    if (PlayerBattle::get() == this) PlayerBattle::set(nullptr);
    if (StageBattle::current() == this) StageBattle::set(nullptr);
}

bool GameLayer::init(int stageType) {
    if (!Layer::init()) return false;
    if (instance && instance != this) {
        log("GameLayer: a battle exists already");
        return false;
    }
    stageType_ = stageType;
    // Comes before anything in init that draws random numbers, such as the weather, so that those
    // draws already follow from the battle's seed.
    startStreams();
    buffs_ = std::make_unique<BuffManager>(*this);
    hud_ = std::make_unique<FightHud>(*this);
    // Registered before the layers are built. If a later step fails, the destructor takes these
    // registrations back.
    instance = this;
    BattleSweeps::set(this);
    PlayerBattle::set(this);
    StageBattle::set(this);
    // How the battle looks for this player (never what happens in it).
    PlayerPlane::setSoftHitFlash(accessibility::fewerFlashes());
    Bullet::setEnemyOutline(accessibility::contrastBullets());
    BaseGameData* profile = BaseGameData::getInstance();
    MissionData* table = missionTable();
    maxMission_ = table ? int(table->getAllMissionData().size()) : 0;

    // 1. The segment of an endless run comes from the endless table.
    if (stageType_ == ENDLESS) curMissionData = endlessRecord(curMission_);
    // For a stage battle init does not choose the mission: curMissionData must be set beforehand,
    // or the battle ends here.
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
    SoundManager::getInstance()->playBGM(music::kBattle, true);

    // 3. Bombs carried in, capped by the kind of battle.
    int cap = stageType_ == STAGE ? kMaxStageBombs : kMaxEndlessBombs;
    // Only the battle's own count is capped; the profile keeps its number.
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
    // changeMap only starts the new picture; the next stage script is loaded when the map calls
    // back here.
    mapLayer_->setOnBandPassed([this] { BossDead(); });
    addChild(mapLayer_, 1);
    showWeather(mission->image);
    if (devMode()) addDiagnosticButtons();

    // 6.
    createEnemyLayer(mission->tmx);
    // Known only once the stage script is loaded, which is why the enemy layer comes before the
    // player layer: an obstacle segment sets its own map speed and builds the player layer with
    // false.
    bool obstacle = enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::OBSTACLE;
    if (obstacle) mapLayer_->setMapSpeen(2);
    playerLayer_ = PlayerLayer::create(!obstacle);
    if (!playerLayer_) return false;
    playerLayer_->setBattle(this);
    addChild(playerLayer_, 4);

    // 7. The HUD (it builds the ball buttons outside obstacle segments).
    createFightUI();

    // 8. The single-use shield prop.
    if (stageType_ == ENDLESS && profile->getisUseDun()) {
        // The flag is cleared and the prop taken at once, so the next battle starts without the
        // shield unless it is chosen again.
        startOnceHudun();
        profile->setisUseDun(false);
        profile->changePropsNum(prop::kShield, -1);
    }

    // 9.
    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [](Touch*, Event*) {};
    touches->onTouchEnded = [](Touch*, Event*) {};
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, this);
    // Last, so only a battle that was built completely gets frames.
    scheduleUpdate();
    return true;
}

void GameLayer::startStreams() {
    seedPlayer_ = BaseGameData::getInstance()->getPlayerID();
    // Two draws, in two statements: their order is fixed.
    const uint64_t high = Random::game().u32();
    const uint64_t low = Random::game().u32();
    // The first draw fills the upper 32 bits: draws of 1 and 2 give 0x100000002.
    seedNonce_ = high << 32 | low;
    seed_ = battleSeed(seedPlayer_, seedNonce_);
    // The observer is told when the seed is known but before the streams restart from it, so draws
    // it makes from them here do not shift the battle's own.
    if (observer_) observer_->battleStarting(*this, seed_);
    Random::seedAll(seed_);
}

bool GameLayer::onTouchBegan(Touch*, Event*) { return true; }

void GameLayer::createFightUI() { hud_->createFightUI(); }

void GameLayer::createEnemyLayer(const std::string& tmx) {
    // If the script cannot be loaded, enemyLayer_ is null and the battle goes on without enemies.
    // The old pointer is overwritten, so BossDead removes the old layer first.
    enemyLayer_ = EnemyLayer::create(int(distance_), tmx.c_str());
    if (enemyLayer_) addChild(enemyLayer_, 3);
    else log("GameLayer: no stage-script layer for %s", tmx.c_str());
}

void GameLayer::onEnter() {
    // Worked out before Layer::onEnter, which marks the layer as running. A layer entering the
    // scene again after frames have run must not replay the entrance.
    bool first = !isRunning() && frames_ == 0 && !getChildByTag(kEntranceTag) && !isAddDis_;
    Layer::onEnter();
    // 10. The entrance effects start once the battle is on screen.
    if (first && uiLayer_ && !uiLayer_->getChildByTag(kEntranceTag)) startEntrance();
}

void GameLayer::onExit() { Layer::onExit(); }

// A chain of up to three steps: the plane's animation1, then its animation, then playerShow. An
// effect with no name or one that cannot be loaded is passed over, so the heroine appears in any
// case.
void GameLayer::startEntrance() {
    PLANE_DATA* plane = BaseGameData::getInstance()->getCurPlane();
    std::string first = plane ? plane->base.animation1 : "";
    std::string second = plane ? plane->base.animation : "";
    auto heroine = [this] {
        if (playerLayer_) playerLayer_->playerShow();
    };
    // The callbacks run long after this function has returned, so the file name and the next step
    // are captured by value.
    auto secondPart = [this, second, heroine] {
        Node* n = second.empty() ? nullptr : CSLoader::createPlayingNode(second, false, [heroine](Node* self) {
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
    Node* n = first.empty() ? nullptr : CSLoader::createPlayingNode(first, false, [secondPart](Node* self) {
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
    // Counts only frames in which the battle runs, as a paused layer gets no update. playerDead
    // and changeMap use it as the clock of the revive dash.
    ++frames_;
    hud().stepHpAnimation();
    // During a freeze neither distance nor score grows and map and enemies stand still, while the
    // heroine is still updated and collisions are still checked.
    if (isAddDis_ && !frozen_ && mapLayer_) {
        float s = mapLayer_->getMapSpeed();
        addDis(s);
        // Flying scores 0.4 points per unit of distance, raised by passive bonus 7 in percent: a
        // step of 10 with a bonus of 50 gives 10 * 0.4 * 1.5 = 6 points.
        addScore(s * 0.4f * float(100 + passiveBonus(7)) / 100.0f);
        buffs_->stepSprint(s); // sprints of type 0 and 1 run on distance
    }
    if (playerLayer_) playerLayer_->update(dt);
    if (!frozen_) {
        if (enemyLayer_) enemyLayer_->update(dt);
        if (mapLayer_) mapLayer_->update(dt);
    }
    // After all movement, so hits are judged on this frame's positions.
    CheckCollisionDetection();
}

// ---- counters ----

void GameLayer::setDis(float d) {
    distance_ = d;
    hud().changeDis(distance_);
}

void GameLayer::addDis(float step) {
    distance_ += step;
    hud().changeDis(distance_);
    // The HUD gets the step as well as the total; setDis passes the total only.
    hud().distanceStep(step);
}

// Passive bonus 3 is added on reading, while score_ and the HUD's counter stay without it: 1000
// points with a bonus of 20 read as 1200. Passing this value to setScore would count the bonus
// twice.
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
    // Two points a star plus passive bonus 8 in percent, in whole numbers: 3 stars with a bonus of
    // 25 give 2 * 3 * 125 / 100 = 7.
    addScore(float((2 * n * (100 + passiveBonus(8))) / 100));
}

void GameLayer::addKill() {
    ++allKillNum_;
    ++kill_;
    // The first two kills of a combo earn nothing extra; from the third on each kill brings its
    // own bonus.
    if (kill_ >= 3) {
        hud().showKillAnimation(kill_);
        int b = 100 + passiveBonus(9);
        int k = kill_;
        // b is 100 plus passive bonus 9. Without a bonus the third kill gives 100 / 5 = 20 and the
        // fourth 20 * 4 * 1 = 80. The factor in brackets is a whole-number division: it is 1 up to
        // 67 kills and becomes 2 at 68, where 15 * 67 + 1000 = 2015.
        int combo = k == 3 ? b / 5 : 20 * k * ((15 * (k - 1) + 1000) / 1000) * b / 100;
        // Adds the combo's length at each kill, not one: a combo of five adds 3 + 4 + 5 = 12.
        allConKill_ += k;
        conKillscore_ += combo;
        addScore(float(combo));
    }
    // The combo window restarts with every kill.
    stopActionByTag(kComboActionTag);
    // An action of this layer, so pauseGame stops the window with it and a pause does not cost the
    // combo. When it runs out, kill_ is 0 and three new kills are needed.
    Action* window = Sequence::create(DelayTime::create(comboWindow_), CallFunc::create([this] {
                                          kill_ = 0;
                                          hud().delKillAnimation();
                                      }));
    window->setTag(kComboActionTag);
    runAction(window);
}

int GameLayer::victoryRating() const {
    mission_Data* m = curMissionData;
    if (!m) return 1;
    // The higher mark is tested first, since a count that reaches star3 would normally pass star2
    // as well. Without a mission the rating is 1.
    if (stars_ >= m->star3) return 3;
    if (stars_ >= m->star2) return 2;
    return 1;
}

std::string GameLayer::summaryLine() const {
    PlayerPlane* p = PlayerPlane::peekInstance();
    // A victory clears the battle's children, the heroine's layer with them: she won alive.
    bool alive = endedBy_ == "victory" || (playerLayer_ && p && !p->getIsDead());
    // A heroine who fell and was not brought back has lost, whether or not a panel still waits.
    const char* result = endedBy_ == "victory"              ? "victory"
                         : !endedBy_.empty() || !alive ? "defeat"
                                                       : "running";
    // Indexed by bossState_, so the words must stand in the order of the state values.
    static const char* const kBoss[] = {"none", "alive", "killed"};
    char buf[360];
    // A line longer than the buffer is cut off, not written past its end.
    std::snprintf(buf, sizeof buf,
                  "battle: frames=%ld distance=%.0f score=%.0f kills=%d stars=%d alive=%s%s%s result=%s boss=%s", frames_,
                  double(distance_), double(getScore()), allKillNum_, stars_, alive ? "yes" : "no",
                  endedBy_.empty() ? "" : " end=", endedBy_.c_str(), result, kBoss[bossState_]);
    return buf;
}

std::string GameLayer::levelName() const {
    // A reward segment has no mission record of its own; curMissionData still holds the segment
    // before it, so analytics get a fixed name instead.
    if (stageType_ == ENDLESS && enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::REWARD) return kRewardLevelName;
    return curMissionData ? curMissionData->name : std::string();
}

// ---- pause ----

void GameLayer::pauseTree(Node* root, std::vector<RefPtr<Node>>& paused) {
    if (!root) return;
    // Only nodes that were still running are paused and listed, so resumeTree does not wake one
    // that something else had paused. The children are visited even below a node that was paused
    // already.
    if (!root->isPaused()) {
        root->pause();
        paused.emplace_back(root);
    }
    for (Node* c : root->getChildren()) pauseTree(c, paused);
}

void GameLayer::resumeTree(std::vector<RefPtr<Node>>& paused) {
    // The list holds references, so a node removed from the tree during the pause is still valid
    // here.
    for (auto& n : paused) n->resume();
    paused.clear();
}

// May be called again while paused: whatever is paused already is not listed a second time, so one
// resumeGame undoes it all.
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
    // The freeze's ripple and magic circle run on the grid around the two layers.
    pauseTree(getFrozenGrid(), pausedGrid_);
}

void GameLayer::resumeGame() {
    isPause_ = false;
    SoundManager::getInstance()->setBGMVolume(65);
    // The layer is resumed only if pauseGame was what paused it.
    if (pausedSelf_) {
        pausedSelf_ = false;
        resume();
    }
    resumeTree(pausedUi_);
    resumeTree(pausedPlayer_);
    resumeTree(pausedGrid_);
    // While a freeze is on, map and enemies must stay still after the pause too, so their lists
    // are kept instead of being resumed and cleared.
    if (!frozen_) {
        resumeTree(pausedMap_);
        resumeTree(pausedEnemy_);
    }
}

void GameLayer::createPause() {
    // The battle stops before the panel is made. A guide is added after the pause panel on the
    // same z, so it lies over it.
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
    // Set before the observer and the summary, both of which come after the end. summaryLine
    // compares endedBy_ with "victory", so that word must stay the same in both places.
    ended_ = true;
    endedBy_ = how;
    log("GameLayer: the battle ends (%s)", how);
    if (observer_) observer_->battleFinished(*this);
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
        // One dash a battle: a second death goes on to the panels.
        reviveDashAvailable_ = false;
        profile->changePropsNum(prop::kReviveDash, -1);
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
        // Battle time, not the wall clock: pauses do not count, and a replay flies it the same.
        reviveDashStart_ = frames_;
        return;
    }
    // She fell with the revive dash still set as the sprint type. Changed here, or changeMap and
    // BossDead would carry that dash into the next segment.
    if (buffs_->getSprintType() == BuffManager::SPRINT_REVIVE) buffs_->setSprintType(BuffManager::SPRINT_LONG);
    if (relifeTime_ < maxRelifeTime_) {
        pauseGame();
        Node* panel = nullptr;
        // The relay is offered on the first death of an endless run only, and only with a second
        // plane to change to. firstDeath_ is used up even when no relay is held and the normal
        // panel comes.
        if (stageType_ == ENDLESS && firstDeath_ && profile->getAllPlanes().size() >= 2) {
            firstDeath_ = false;
            panel = profile->getjieliNum() > 0 ? panels().createDeadContinue() : panels().createGameOver();
        } else {
            panel = panels().createGameOver();
        }
        showPanel(panel, kPanelZ);
        return;
    }
    SoundManager::getInstance()->playEffect(sfx::kGameOver, false);
    pauseGame();
    showFinalResult();
}

void GameLayer::showFinalResult() {
    // Must come before showPanel, as it removes every child of the battle and would take the new
    // panel along.
    clearBattleChildren();
    // Finished before the panel is made: the tally hands the finished battle's replay to the server.
    finishBattle(stageType_ == ENDLESS ? "tally" : "defeat");
    showPanel(stageType_ == ENDLESS ? panels().createClearing() : panels().createFail(), kPanelZ);
}

void GameLayer::clearBattleChildren() {
    // The paused lists would keep the removed layers alive.
    pausedUi_.clear();
    pausedMap_.clear();
    pausedPlayer_.clear();
    pausedEnemy_.clear();
    pausedGrid_.clear();
    // Frees the layers, so the four pointers are set to null right after; update, the weather and
    // the buff calls test them.
    removeAllChildren();
    mapLayer_ = nullptr;
    playerLayer_ = nullptr;
    enemyLayer_ = nullptr;
    uiLayer_ = nullptr;
}

void GameLayer::ContinueGame() {
    resumeGame();
    // The battle is resumed before the plane is told to go on. The boss countdown starts over, so
    // time lost before the death is not held against her.
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->ContinueGame();
    if (enemyLayer_) enemyLayer_->resetBossCountDown();
    resetSkill(true);
}

void GameLayer::useDeadContinue() {
    if (playerLayer_) playerLayer_->changePlayer();
    resumeGame();
    BaseGameData::getInstance()->changePropsNum(prop::kRelay, -1);
    resetSkill(true);
    if (enemyLayer_) enemyLayer_->resetBossCountDown();
}

// ---- segment and mission ends ----

void GameLayer::showNextMission(bool withDelay) {
    if (bossState_ == BOSS_ALIVE) bossState_ = BOSS_KILLED; // the stage script reports the boss's end
    PlayerPlane* plane = PlayerPlane::peekInstance();
    if (stageType_ == STAGE) {
        platform::analytics().levelComplete(levelName());
        clearWeather();
        if (enemyLayer_) enemyLayer_->stopFireRain();
        if (plane) plane->StopFire();
        Node* banner = CSLoader::createPlayingNode("UI/zhandoushengli.csb", false, [this](Node* self) { NormalVictory(self); });
        // Without a banner nothing would call back, so the victory goes on at once.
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

// Takes control from the player, waits a second, flies the plane 1000 units up in another and then
// shows the result. Without a plane picture the result comes at once.
void GameLayer::NormalVictory(Node* banner) {
    if (banner) banner->removeFromParent();
    PlayerPlane* plane = PlayerPlane::peekInstance();
    // Stars and mission are members of the battle, not children, so the rating can still be worked
    // out after the children are gone.
    auto show = [this] {
        pauseGame();
        clearBattleChildren();
        int id = curMissionData ? curMissionData->missionId : 0;
        finishBattle("victory");
        showPanel(panels().createVictory(victoryRating(), id), kPanelZ);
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
    if (bossState_ == BOSS_ALIVE) bossState_ = BOSS_KILLED;
    hud().showEvaluation(stars, score);
}

// Starts the change between segments. It asks about the segment being left: after a reward segment
// comes a normal one with one of the bg pictures, after a normal one the reward map.
void GameLayer::changeMap() {
    if (!mapLayer_) return;
    bool reward = enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::REWARD;
    std::string picture;
    if (reward) {
        // Drawn from the game stream, so the same seed brings the same picture.
        picture = "bg" + std::to_string(Random::game().intRange(0, 3)) + ".png";
    } else {
        picture = "bgreward.png";
        if (getIsSprint() && getSprintType() == BuffManager::SPRINT_REVIVE) {
            const long flown = frames_ - reviveDashStart_;
            // The dash time left in milliseconds, counting 60 frames a second: 90 frames flown
            // take off 90 * 1000 / 60 = 1500 ms. It may come out at 0 or below, which BossDead
            // tests before it goes on with the dash.
            reviveDashTime_ = int(BuffManager::kReviveDashSeconds * 1000) - int(flown * 1000 / 60);
            log("GameLayer: the revive dash goes on in the next segment for %d ms", reviveDashTime_);
            buffs_->holdReviveDash(); // resumed with the stored time in the next segment
        } else {
            startSprint(false, 0, 0);
        }
    }
    mapLayer_->changeMap(picture);
    showWeather(picture);
}

// Called by the map when its change has passed, not by a boss. Replaces the stage script: a normal
// segment is followed by its reward segment, a reward segment by the next mission.
void GameLayer::BossDead() {
    bool reward = enemyLayer_ && enemyLayer_->getStageType() == EnemyLayer::REWARD;
    bool dash = getIsSprint() && getSprintType() == BuffManager::SPRINT_REVIVE;
    // A running revive dash is left alone. Otherwise a sprint begins on the way into a reward
    // segment and is stopped on the way out.
    if (!reward && !dash) startSprint(false, 0, 0);
    if (reward && !dash) stopSprint();
    if (enemyLayer_) {
        // Holds the old layer until this block ends, so removing it from the battle does not free
        // it in the middle of the step.
        RefPtr<Node> keep(enemyLayer_);
        enemyLayer_->removeFromParent();
        enemyLayer_ = nullptr;
    }
    std::string script;
    if (reward) {
        // Counted only after a reward segment, so a normal segment and its reward share one
        // number. If no record is found, the current mission is played again.
        ++curMission_;
        if (mission_Data* next = endlessRecord(curMission_)) curMissionData = next;
        SoundManager::getInstance()->playBGM(music::kBattle, true);
        if (curMissionData) {
            platform::analytics().levelBegin(curMissionData->name);
            script = curMissionData->tmx;
        }
    } else {
        // Six reward scripts in turn: missions 1 to 6 take reward0 to reward5, and mission 7 takes
        // reward0 again.
        script = "reward" + std::to_string((curMission_ - 1) % 6) + ".tmx";
        platform::analytics().levelBegin(kRewardLevelName);
        log("current rewardMap is %s", script.c_str());
    }
    createEnemyLayer(script);
    if (reward) {
        // The dash kept by changeMap goes on with the time it had left, 1500 ms as 1.5 seconds.
        // Without one she only starts firing again.
        if (dash && reviveDashTime_ > 0) startSprint(true, 2, float(reviveDashTime_) / 1000.0f);
        else if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StartFire();
    }
}

void GameLayer::backToMain() {
    platform::analytics().levelFailed(levelName(), "游戏中退出");
    // No more frames while the loading screen takes over. finishBattle is not called, so the
    // battle does not count as won or lost here.
    unscheduleUpdate();
    LoadingLayer::ChangeLayerWithLoading(this, LoadingLayer::MENUS, screen::kMain, false);
}

void GameLayer::showBossComing() {
    bossState_ = BOSS_ALIVE;
    hud().showBlackScreen();
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StopFire();
    // The boss enters before his bar is shown. Without the warning effect this runs at once, so
    // the fight does not wait for a callback that would never come.
    auto arrive = [this] {
        if (enemyLayer_) enemyLayer_->showBoss();
        showBossHP(true);
    };
    Node* warning = CSLoader::createPlayingNode("laixi.csb", false, [arrive](Node* self) {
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
    // Gives back the fire that showBossComing stopped.
    if (PlayerPlane* plane = PlayerPlane::peekInstance()) plane->StartFire();
    if (BaseGameData::getInstance()->getGuideBallBoss()) {
        // Pausing without the tutorial would hold the battle for good.
        if (Node* guide = panels().createGuide("GuideBallBoss", 0)) {
            pauseGame();
            showPanel(guide, kGuideZ);
        }
    }
}

void GameLayer::showGuide(const std::string& name, int step) {
    // A tutorial pauses the battle only when there is an overlay to take it back.
    Node* guide = panels().createGuide(name, step);
    if (!guide) return;
    pauseGame();
    // Added as it is, without the screen offset that showPanel applies.
    addChild(guide, kPanelZ);
}

void GameLayer::showBallGuide(const Vec2& at, const std::string& effect, int kind) {
    Node* guide = panels().createBallGuide(at, effect, kind);
    if (!guide) return;
    pauseGame();
    addChild(guide, kGuideZ);
}

// ---- weather ----

void GameLayer::showWeather(const std::string& picture) {
    // Drawn from the effects stream: weather is only for show and must not shift the numbers the
    // game stream gives the battle.
    int r = Random::effects().intRange(0, 100);
    int kind = 0;
    // About half the draws bring weather, and only on these three pictures; others, such as the
    // reward map, get kind 0.
    if (r > 50) {
        if (picture == "bg0.png") kind = 1;
        else if (picture == "bg2.png") kind = 2;
        else if (picture == "bg3.png") kind = 3;
    }
    showWeather(kind);
}

void GameLayer::showWeather(int kind) {
    // Clearing first keeps one weather effect at a time; kind 0 only clears.
    clearWeather();
    const char* file = kind == 1 ? "rain.csb" : kind == 2 ? "snow.csb" : kind == 3 ? "rongyanhuoxing.csb" : nullptr;
    if (!file || !uiLayer_) return;
    if (Node* n = CSLoader::createPlayingNode(file, true)) {
        n->setPosition(Vec2(320, 480));
        uiLayer_->addChild(n, 0, kWeatherTag);
    }
}

void GameLayer::clearWeather() {
    if (uiLayer_) uiLayer_->removeChildByTag(kWeatherTag);
}

// ---- buffs ----

bool GameLayer::getIsMagnetic() const { return buffs_->getIsMagnetic(); }

float GameLayer::getMapSpeed() const { return mapLayer_ ? mapLayer_->getMapSpeed() : 0.0f; }
// buffs_ exists from init until the destructor resets it, so these forwards use it without a test.
bool GameLayer::getIsHudun() { return buffs_->getIsHudun(); }
bool GameLayer::getIsSprint() { return buffs_->getIsSprint(); }
int GameLayer::getSprintType() const { return buffs_->getSprintType(); }
void GameLayer::setSprintType(int t) { buffs_->setSprintType(t); }
float GameLayer::getSprintDis() const { return buffs_->getSprintDis(); }

void GameLayer::startSprint(bool on, int type, float seconds) { buffs_->startSprint(on, type, seconds); }
void GameLayer::stopSprint() { buffs_->stopSprint(); }
void GameLayer::startStageSprint() { buffs_->startStageSprint(); }
void GameLayer::useSprint1(Ref* sender) { buffs_->useSprint1(sender); }
void GameLayer::startHudun() { buffs_->startHudun(); }
void GameLayer::startOnceHudun() { buffs_->startOnceHudun(); }
void GameLayer::stopOnceHudun() { buffs_->stopOnceHudun(); }
void GameLayer::startMagnetic() { buffs_->startMagnetic(); }
void GameLayer::playerFireX5() { buffs_->playerFireX5(); }
void GameLayer::playerFireMax() { buffs_->playerFireMax(); }
void GameLayer::playerFireNormal(float dt) { buffs_->playerFireNormal(dt); }
void GameLayer::addPlayerHp() { buffs_->addPlayerHp(); }

void GameLayer::setSpeedNormal(bool on) {
    // During a sprint the map keeps its speed; false does nothing at all.
    if (on && !getIsSprint() && mapLayer_) mapLayer_->MapSpeedDown();
}

void GameLayer::showEffectIcon(const std::string& picture, float seconds, int tag) {
    buffs_->showEffectIcon(picture, seconds, tag);
}
void GameLayer::removeEffectIcon(int tag) { buffs_->removeEffectIcon(tag); }
void GameLayer::showBatIcon(int seconds) { buffs_->showBatIcon(seconds); }
void GameLayer::showLaserIcon(int seconds) { buffs_->showLaserIcon(seconds); }
void GameLayer::showFrozenIcon(float seconds) { buffs_->showFrozenIcon(seconds); }

// ---- HUD ----

void GameLayer::changeHpPercnet(int percent, bool animate) { hud().changeHpPercnet(float(percent), animate); }
void GameLayer::changeBossTime(int seconds, int stars) { hud().changeBossTime(seconds, stars); }
void GameLayer::showBossHP(bool show) { hud().showBossHP(show); }
void GameLayer::changeBossHP(float percent) { hud().changeBossHP(percent); }

void GameLayer::showPet(bool visible) {
    if (playerLayer_) playerLayer_->showPet(visible);
}

PlaneParent* GameLayer::getLeftPet() { return playerLayer_ ? playerLayer_->getLeftPet() : nullptr; }
PlaneParent* GameLayer::getRightPet() { return playerLayer_ ? playerLayer_->getRightPet() : nullptr; }
// Without a stage script there is no firing.
bool GameLayer::getIsCanFire() { return enemyLayer_ && enemyLayer_->getIsCanFire(); }

void GameLayer::showLollipop() {
    if (enemyLayer_) enemyLayer_->showLollipop();
}
