// The layer that owns one battle from its start to its result screen: it builds the map, the
// stage-script layer, the player layer and the UI layer, runs the per-frame loop (distance,
// distance score, updates, collisions), holds the counters, chains the segments of an endless run
// and decides what happens at a death, a boss kill and a victory. There is at most one. Actors
// reach it through the narrow interfaces it implements: the heroine through PlayerBattle, the
// stage script, enemies and items through StageBattle (and EnemyBattle), area sweeps through
// BattleSweeps; its own map and player layers through the hooks it hands them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/Bullet.h" // PlaneParent's inline bullet list needs the complete type
#include "actors/PlaneParent.h"
#include "actors/PlayerPlaneBattle.h"
#include "actors/StageBattle.h"
#include "audio/SoundIds.h"
#include "engine/base/Ref.h"
#include "engine/core/Scene.h"
#include "engine/ui/Widget.h"

struct mission_Data;
class MapLayer;
class PlayerLayer;
class EnemyLayer;
class BattleHud;
class BattlePanels;
class BattleObserver;
class BuffManager;
class EnemyPlane;
class PlayerPlane;
namespace eng {
class Touch;
class Event;
class Sprite;
class Menu;
class MenuItem;
class NodeGrid;
class ProgressTimer;
}

class GameLayer : public eng::Layer, public BattleSweeps, public PlayerBattle, public StageBattle {
public:
    // Tags and z values the other parts rely on.
    static constexpr int kComboActionTag = 2234;
    static constexpr int kEntranceTag = 2123;
    static constexpr int kWeatherTag = 11121;
    static constexpr int kReviveDashIconTag = 10007;
    static constexpr int kPanelZ = 10000;
    static constexpr int kGuideZ = 100;            // the battle's tutorial overlays
    static constexpr int kUiZ = 10;
    static constexpr int kMaxStageBombs = 3;
    static constexpr int kMaxEndlessBombs = 9;
    static constexpr int kHudTag = 1234;          // the HUD layout on the UI layer
    static constexpr int kFireBossLabelTag = 2125; // critical / resisted label on the UI layer
    static constexpr int kFrozenGridTag = 2127;    // time-freeze grid around map and stage script
    static constexpr int kSkillCutInZ = 11;
    static constexpr int kSkillOverlayTag = 100;   // radial cooldown overlay on the skill button
    static constexpr int kSkillCooldown = 240;     // seconds
    static constexpr int kBombSound = sfx::kBomb;

    // Null (log line "ERROR") for stage types other than 0 and 1.
    static GameLayer* create(int stageType);
    // The battle, created only when none exists.
    static GameLayer* createInstance(int stageType);
    static GameLayer* getInstance() { return instance; }
    static bool isExist() { return instance != nullptr; }
    // The endless record for a 1-based segment number: past the end of the table the run cycles
    // through the records with indices 10 to 14. Null for an empty table.
    static mission_Data* endlessRecord(int curMission);

    // Where the result panels are reached; replaced by their owner.
    static void setPanels(std::unique_ptr<BattlePanels> panels);
    static BattlePanels& panels();
    // Headless runs print a one-line summary when the battle ends.
    static void setPrintSummary(bool on) { printSummary_ = on; }
    // The one observer of every battle's start, finish and end (null: none).
    static void setObserver(BattleObserver* o) { observer_ = o; }
    // The player id and the nonce this battle's seed came from (battleSeed), and the seed itself.
    int64_t getSeedPlayer() const { return seedPlayer_; }
    uint64_t getSeedNonce() const { return seedNonce_; }
    uint64_t getSeed() const { return seed_; }
    // How the battle ended: "victory", "defeat", "tally" ("" while it runs).
    const std::string& getEndedBy() const { return endedBy_; }

    ~GameLayer() override;
    bool init(int stageType);
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    // ---- counters ----
    float getDistance() const override { return distance_; }
    virtual void setDis(float d);
    virtual void addDis(float step);
    // Score with the type-3 passive bonus (what result screens use).
    virtual float getScore() const;
    float getRawScore() const { return score_; }
    virtual void setScore(float s);
    virtual void addScore(float x);
    void addKillScore(int n) override;
    void addKill() override;
    virtual int getStars() const { return stars_; }
    virtual void setStars(int n);
    void addStars(int n) override;
    virtual int getKill() const { return kill_; }
    virtual int getAllKillNum() const { return allKillNum_; }
    virtual int getAllConKill() const { return allConKill_; }
    virtual int getKillscore() const { return killscore_; }
    virtual int getConKillscore() const { return conKillscore_; }
    virtual int getMaxMission() const { return maxMission_; }
    virtual int getCurMission() const { return curMission_; }
    virtual void setCurMission(int m) { curMission_ = m; }
    int getStageType() const override { return stageType_; }
    bool getIsAddDis() const override { return isAddDis_; }
    virtual void setIsAddDis(bool v) { isAddDis_ = v; }
    bool getIsPause() override { return isPause_; }
    virtual int getMaxRelifeTime() const { return maxRelifeTime_; }
    virtual int getRelifeTime() const { return relifeTime_; }
    virtual void setRelifeTime(int n) { relifeTime_ = n; }
    virtual MapLayer* getMap_Layer() const { return mapLayer_; }
    virtual PlayerLayer* getPlayer_layer() const { return playerLayer_; }
    EnemyLayer* getEnemy_Layer() const override { return enemyLayer_; }
    eng::Layer* getUILayer() const { return uiLayer_; }
    bool getIsMagnetic() const override;
    float getMapSpeed() const override;
    bool getIsHudun() override;
    bool getIsSprint() override;
    virtual int getSprintType() const;
    virtual void setSprintType(int t);
    virtual float getSprintDis() const;
    // The buffs of this battle (the HUD hands its icon row to it).
    BuffManager& getBuffs() { return *buffs_; }
    virtual bool getIsFrozen() const { return frozen_; }
    virtual void setIsFrozen(bool v) { frozen_ = v; }
    virtual int getBombNum() const { return bombs_; }
    virtual void addBombNum(int n);
    // Charges of a spirit-ball kind (0 water, 1 wood, 2 fire), 0 to 3; 0 for other kinds.
    int getBallNum(int kind) const;
    int getBallOpacity() const { return ballOpacity_; }
    float getComboWindow() const { return comboWindow_; }
    bool getReviveDashAvailable() const { return reviveDashAvailable_; }
    bool getFirstDeath() const { return firstDeath_; }
    int getReviveDashTime() const { return reviveDashTime_; }
    int getSkillCD() const { return skillCD_; }
    int getSkillCDLeft() const { return skillCDLeft_; }
    bool isEnded() const { return ended_; }
    // Frames of the per-frame loop run so far (for the summary line).
    long getFrames() const { return frames_; }
    // The star rating of a stage mission for the stars collected.
    int victoryRating() const;
    // "frames=.. distance=.. score=.. kills=.. stars=.. alive=.. [end=..] result=.. boss=..".
    std::string summaryLine() const;
    // The last boss of the battle: none has come yet, it fights, or it was killed.
    enum BossState { BOSS_NONE = 0, BOSS_ALIVE = 1, BOSS_KILLED = 2 };
    BossState getBossState() const { return bossState_; }

    // ---- flow ----
    virtual void pauseGame();
    virtual void resumeGame();
    virtual void createPause();
    virtual void PauseCallBack(eng::Ref* sender, eng::ui::TouchEventType type);
    void playerDead() override;
    virtual void ContinueGame();
    virtual void useDeadContinue();
    void showNextMission(bool withDelay) override;
    virtual void NormalVictory(eng::Node* banner);
    virtual void BossDead();
    virtual void changeMap();
    void showEvaluation(int stars, int score) override;
    virtual void backToMain();
    // The run is over for good (the last revive is spent, or a revive offer ran out): every child
    // of the battle goes and the tally (endless run) or the defeat panel (stage mission) is shown.
    virtual void showFinalResult();
    void showBossComing() override;
    void beginShitBoss() override;
    void showGuide(const std::string& name, int step) override;
    void showBallGuide(const eng::Vec2& at, const std::string& effect, int kind) override;
    virtual void showWeather(const std::string& picture);
    virtual void showWeather(int kind);
    virtual void clearWeather();
    // The name levels are reported under: "无尽奖励关" for a reward segment, else the mission's.
    std::string levelName() const;

    // ---- buffs: state and map speed ----
    void startSprint(bool on, int type, float seconds) override;
    virtual void stopSprint();
    virtual void startStageSprint();
    virtual void useSprint1(eng::Ref* sender);
    void startHudun() override;
    void startOnceHudun() override;
    void stopOnceHudun() override;
    void startMagnetic() override;
    void playerFireX5() override;
    void playerFireMax() override;
    virtual void playerFireNormal(float dt);
    void addPlayerHp() override;
    // Back to the normal map speed unless a sprint holds it up.
    void setSpeedNormal(bool on) override;
    void showBatIcon(int seconds) override;
    void showLaserIcon(int seconds) override;
    virtual void showFrozenIcon(float seconds);
    virtual void showEffectIcon(const std::string& picture, float seconds, int tag);
    // A buff icon's time is over: the revive dash ends with the heroine's death.
    virtual void removeEffectIcon(int tag);
    // The passive skill bonus of the current heroine for a skill type (0 when it has another).
    static int passiveBonus(int type);

    // ---- HUD ----
    // Builds the HUD (once, from init).
    void createFightUI();
    BattleHud& hud() { return *hud_; }
    void changeHpPercnet(int percent, bool animate) override;
    void changeBossTime(int seconds, int stars) override;
    void showBossHP(bool show) override;
    void changeBossHP(float percent) override;

    // ---- collisions and area damage (Collision.cpp) ----
    // Every overlapping enemy that can be hit loses `damage` (element rule on elemental bosses).
    void clearAllEnemyInRect(const eng::Rect& rect, int damage, int element, bool showEffect) override;
    void clearAllBulletInRect(const eng::Rect& rect) override;
    void clearPlaneInRect(const eng::Rect& rect, int damage, bool flag) override;
    // The per-frame pass: partner bullets, ramming, heroine bullets, items, enemy bullets with
    // grazes, obstacle tiles.
    virtual void CheckCollisionDetection();
    // The heroine's hit-box corners against the "collision" tiles of an obstacle segment.
    virtual void CheckCollisionWithShit();
    // Tile of the obstacle map under a point (rows from the top); (-1, -1) without a map.
    virtual eng::Vec2 tileCoordForPosition(const eng::Vec2& p);
    // Label for an elemental hit on a boss: 0 critical ("bj.png"), 1 resisted ("dk.png").
    virtual void showFireBoss(int kind);
    // What `damage` of `element` takes off e (the element rule on elemental bosses, with its
    // label); e loses it.
    int hitEnemy(EnemyPlane* e, float damage, int element);

    // ---- spirit balls, skill, bombs, freeze (BallSkill.cpp) ----
    // The three ball buttons (menu tag 2005 on the UI layer).
    virtual void showBalls();
    // One charge of a kind: 0 water, 1 wood, 2 fire; other kinds do nothing.
    void addBall(int kind) override;
    // A ball button was pressed: a full kind is thrown.
    virtual void useBall(eng::Ref* button);
    eng::Menu* getBallMenu() const;
    eng::MenuItem* getBallButton(int kind) const;
    virtual void useSkill(eng::Ref* sender, eng::ui::TouchEventType type);
    virtual void showPlayerSkill();
    virtual void updateSkillCD(float dt);
    // The skill is ready at once (after a revive or a relay).
    virtual void resetSkill(bool reloadIcon);
    // The skill button of the HUD ("img_jineng") and its cooldown overlay (null without them).
    eng::Node* getSkillButton() const;
    eng::ProgressTimer* getSkillOverlay() const;
    virtual void useBoom(eng::Ref* sender, eng::ui::TouchEventType type);
    virtual void clearAllEnemy();
    virtual void updateKillEffect(float dt);
    int getKillEffectCount() const { return killEffectCount_; }
    void FrozenTime(int seconds) override;
    eng::NodeGrid* getFrozenGrid() const;
    void clearAllEnemy2() override;
    void shakeMap(float duration, float strength) override;

    // ---- what the heroine asks of the battle ----
    eng::Node* getBattleLayer() override { return this; }
    void showPet(bool visible) override;
    PlaneParent* getLeftPet() override;
    PlaneParent* getRightPet() override;
    bool hasEnemyLayer() override { return enemyLayer_ != nullptr; }
    bool getIsCanFire() override;
    void showLollipop() override;

    // Touch handlers of the layer itself: every touch is accepted, nothing else happens.
    bool onTouchBegan(eng::Touch* t, eng::Event* e);

protected:
    // Seeds the battle's random streams (battleSeed); the observer may replace the seed.
    void startStreams();
    void startEntrance();
    void addDiagnosticButtons();
    void createEnemyLayer(const std::string& tmx);
    void showPanel(eng::Node* panel, int z);
    void finishBattle(const char* how);
    // Removes every child of the battle (the result screens replace it).
    void clearBattleChildren();
    // Pauses a layer and everything below it, remembering what it paused.
    void pauseTree(eng::Node* root, std::vector<eng::RefPtr<eng::Node>>& paused);
    static void resumeTree(std::vector<eng::RefPtr<eng::Node>>& paused);
    // The HUD's bomb count ("atl_shizi") shows the bombs left.
    void refreshBombNum();
    // A widget of the HUD layout by name, at any depth (null without the HUD).
    eng::Node* hudWidget(const std::string& name) const;
    // The heroine bullets' pass against the enemies (partners and heroine alike).
    void bulletsAgainstEnemies(PlaneParent* shooter, bool elemental);
    void rammingPass(PlayerPlane* plane);
    void itemPass(PlayerPlane* plane);
    void enemyBulletPass(PlayerPlane* plane);
    void endFrozenTime();
    // World boxes of the enemies, in list order, taken once per pass (nothing moves during it).
    const std::vector<eng::Rect>& enemyBoxes();

    static GameLayer* instance;
    static bool printSummary_;
    static BattleObserver* observer_;
    int64_t seedPlayer_ = 0;
    uint64_t seedNonce_ = 0;
    uint64_t seed_ = 0;

    bool isAddDis_ = false;
    bool isPause_ = false;
    int maxRelifeTime_ = 5;
    int relifeTime_ = 0;
    MapLayer* mapLayer_ = nullptr;
    PlayerLayer* playerLayer_ = nullptr;
    EnemyLayer* enemyLayer_ = nullptr;
    float distance_ = 0;
    float score_ = 0;
    int stars_ = 0;
    int kill_ = 0;
    int allKillNum_ = 0;
    int allConKill_ = 0;
    int killscore_ = 0;
    int conKillscore_ = 0;
    int maxMission_ = 0;
    int curMission_ = 1;
    int stageType_ = ENDLESS;
    std::unique_ptr<BuffManager> buffs_;
    std::unique_ptr<BattleHud> hud_;
    bool reviveDashAvailable_ = true;
    bool firstDeath_ = true;
    bool frozen_ = false;
    int ballOpacity_ = 200;
    int bombs_ = 0;
    eng::Layer* uiLayer_ = nullptr;
    float comboWindow_ = 1.0f;
    int balls_[3] = {0, 0, 0}; // by ball kind: water, wood, fire
    int killEffectCount_ = 0;
    std::vector<eng::Rect> enemyBoxes_;
    int reviveDashTime_ = 0;   // what is left of a revive dash held over a segment change, ms
    long reviveDashStart_ = 0; // the battle frame the revive dash began on
    int skillCDLeft_ = 0, skillCD_ = 240;
    bool sprintOfferShown_ = false;

    bool endingReward_ = false; // the segment that ends now is a reward segment
    bool ended_ = false;
    std::string endedBy_; // how the battle ended: "victory", "defeat", "tally"
    bool summaryPrinted_ = false;
    BossState bossState_ = BOSS_NONE;
    long frames_ = 0;
    bool pausedSelf_ = false; // never a reference to itself: that would keep the battle alive
    std::vector<eng::RefPtr<eng::Node>> pausedUi_, pausedMap_, pausedPlayer_, pausedEnemy_, pausedGrid_;
};
