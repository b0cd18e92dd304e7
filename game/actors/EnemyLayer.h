// The stage-script layer of a battle. It reads the mission's stage script (the object group "enemy"
// of a TMX map), turns its records into enemies, formations, obstacles, items and the boss as the
// flight reaches them, and owns everything hostile that is alive: the enemy planes, the enemy
// bullets and the drop items. It also keeps the boss timer (which decides the boss stars), rolls
// the drops of killed enemies, runs the fire rain of meteor segments and a small pool of hit sparks.
//
// Spawn clock: travelled = battle distance - the distance when the layer was made. A record is due
// when its y - travelled <= 20; it then appears at screen y = y - travelled + 960 (just above the
// top edge) and its own x. Records are looked at in file order every frame.
//
// Lists drop an element by swapping it with the last and popping; a walk over a list that removes
// stays on the index that received the swapped-in element.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/base/Value.h"
#include "engine/core/Scene.h"

class Bullet;
class EnemyPlane;
class Item;
class PlaneParent;
namespace eng {
class TMXTiledMap;
}

// One spawn order of a stage script (sixteen 32-bit fields; `line` -1 takes the enemy's own).
struct enemy_script {
    float x = 0;
    float y = 0;
    int enemyid = 0;
    int isMatrix = 0;
    int type = 0;
    int speed = 0;
    int speedtype = 0;
    int isBoss = 0;
    int line = -1;
    int direction = 0;
    int linedelta = 0;
    float time = 0;
    float delaytime = 0;
    float inity = 0;
    float endx = 0;
    float endy = 0;
};

// An item laid out on the map (item and obstacle segments).
struct item_placement {
    float x = 0;
    float y = 0;
    int id = 0;
};

class EnemyLayer : public eng::Layer {
public:
    // Segment kinds of a stage script.
    enum { NORMAL = 0, REWARD = 1, METEOR = 2, OBSTACLE = 3, BOSS_ONLY = 4 };
    // Formations of five (a spawn order's `type` when `isMatrix` is set).
    enum { FORMATION_COLUMN = 1, FORMATION_ROW = 2, FORMATION_VEE = 3, FORMATION_CURVE_LEFT = 4, FORMATION_CURVE_RIGHT = 5 };

    // Numbers other parts and the stage scripts rely on.
    static constexpr float kDueAhead = 20;        // a record is due this far before its distance
    static constexpr float kSpawnTop = 960;       // screen y of distance "now"
    static constexpr float kBossAnnounce = 11000; // travelled distance that calls the boss
    static constexpr float kBossOnlyAnnounce = 500;
    static constexpr float kFireRainStart = 1000;
    static constexpr float kFireRainInterval = 8;
    static constexpr int kBossCountDown = 180;
    static constexpr int kRandomEnemyId = 40779;  // survives each frame's draw with 41/101
    static constexpr int kMeteorId = 40008;
    static constexpr int kSparkCount = 8;
    static constexpr int kObstacleMapZ = 2000;
    static constexpr int kActorZ = 100;
    static constexpr int kSparkZ = 1000;

    // Null when init fails (no current mission).
    static EnemyLayer* create(int baseDistance, const char* tmx);
    ~EnemyLayer() override;

    // Reads the script; an empty name reads "obstacel.tmx".
    virtual bool init(const char* tmx);
    virtual const eng::RefVector<EnemyPlane>& getAllEnemyPlane() const { return enemies_; }
    virtual void setAllEnemyPlane(const eng::RefVector<EnemyPlane>& v);
    virtual const eng::RefVector<Item>& getAllItem() const { return items_; }
    virtual const eng::RefVector<Bullet>& getAllEnemyBullets() const { return enemyBullets_; }
    virtual float getKillBossTime() const { return killBossTime_; }
    virtual int getBossCountDown() const { return bossCountDown_; }
    virtual int getBossStar() const { return bossStar_; }
    virtual enemy_script* getBossScript() const { return bossScript_; }
    virtual int getStageType() const { return stageType_; }
    virtual void setStageType(int t) { stageType_ = t; }
    virtual bool getIsCanFire() const { return isCanFire_; }
    virtual void setIsCanFire(bool v) { isCanFire_ = v; }

    // Per frame: spawns what is due for the segment kind, then updates items, enemies and enemy
    // bullets and removes the dead ones.
    void update(float dt) override;
    // After the battle's boss warning: the boss enters.
    virtual void showBoss();
    // Enemy bullets: children at z 100 and in the list (retained).
    virtual void addBullet(Bullet* b);
    // Asks the owner to forget b, takes it out of the scene and the list.
    virtual void removeBullet(Bullet* b);
    // Detaches e's bullets, scores the boss (once), takes e out of the list and the scene.
    virtual void RemoveEnemy(EnemyPlane* e);
    virtual void removeItem(Item* i);
    // The drops of an enemy that explodes.
    virtual void dropItem(EnemyPlane* e);
    // One star at the enemy (the treasure enemy drops one on every hit).
    virtual void dropItem2(EnemyPlane* e);
    // Every enemy bullet turns into a lollipop that lands and flies to the heroine.
    virtual void showLollipop();
    // Every enemy bullet dies; bosses lose 1000, every other enemy explodes (bomb, black hole).
    virtual void clearEnemy();
    // A hit spark from the pool at p (layer space); nothing when all eight are busy.
    virtual void ShowKickEffect(const eng::Vec2& p);
    // Boss timer: every second while the boss fights.
    virtual void updateBossTime(float dt);
    virtual void resetBossCountDown();
    virtual void stopBossTime();
    // Fire rain of meteor segments: every 8 s, 2 to 4 of six lanes get a warning, then a meteor.
    virtual void startFireRain();
    virtual void stopFireRain();
    virtual void fireRainGO();
    // The meteor of one lane, at the end of its warning's first run (the warning is removed).
    virtual void createFireRain(const enemy_script& script, eng::Node* warning);
    // Five planes of formation `script.type` (1 to 5); other types spawn nothing.
    virtual void addMatrixEnemy(const enemy_script& script);

    int getBaseDistance() const { return baseDistance_; }
    double getRank() const { return rank_; }
    const std::string& getScriptFile() const { return scriptFile_; }
    int getFrameCount() const { return frameCount_; }
    bool getHasBoss() const { return bossScript_ != nullptr; }
    // Battle distance minus the distance at creation (0 without a battle).
    float getTravelled() const;
    // The obstacle tile map of an obstacle segment (child at z 2000; tile layer "obstacle"), or null.
    eng::TMXTiledMap* getObstacleMap() const { return obstacleMap_; }
    // What is still waiting, in file order.
    const std::vector<enemy_script>& getPendingScripts() const { return pendingScripts_; }
    const std::vector<item_placement>& getPendingItems() const { return pendingItems_; }
    bool getIsStageFinished() const { return stageFinished_; }
    bool getIsBossComing() const { return bossComing_; }
    bool getIsFireRainStarted() const { return fireRainStarted_; }
    bool getIsFireRainRunning() const { return isScheduled(kFireRainKey); }
    const std::vector<eng::Node*>& getSparkPool() const { return sparks_; }

    static constexpr const char* kBossTimeKey = "updateBossTime";
    static constexpr const char* kFireRainKey = "fireRainGO";
    // Name of the fire-rain warnings while they show.
    static constexpr const char* kRainWarningName = "fireRainWarning";

private:
    void readScripts(const eng::ValueMapVector& objects, int kind);
    void fillSparkPool();
    // Spawns due item placements falling at mapSpeed.
    void updateItemVec(float mapSpeed);
    void updateEnemyScripts();
    void updateObstacleScripts(float mapSpeed);
    void announceBoss();
    void finishStage(bool withDelay);
    void updateAllElement(float dt);
    bool anyEnemyAlive() const;
    void addEnemy(EnemyPlane* e);
    void addItem(Item* item, const eng::Vec2& at, bool land);
    float mapSpeed() const;
    bool isDue(float y, float travelled) const { return y - travelled <= kDueAhead; }
    eng::Vec2 spawnPoint(float x, float y, float travelled) const {
        return eng::Vec2(x, y - travelled + kSpawnTop);
    }

    int baseDistance_ = 0;
    double rank_ = 0.5;
    std::string scriptFile_;
    int stageType_ = NORMAL;
    bool isCanFire_ = false;
    enemy_script* bossScript_ = nullptr; // owned
    float killBossTime_ = 0;
    int bossCountDown_ = kBossCountDown;
    int bossStar_ = 3;
    bool stageFinished_ = false;
    bool bossComing_ = false;
    bool fireRainStarted_ = false;
    bool bossShown_ = false;
    int frameCount_ = 0;
    eng::RefVector<EnemyPlane> enemies_;
    eng::RefVector<Item> items_;
    eng::RefVector<Bullet> enemyBullets_;
    std::vector<enemy_script> pendingScripts_;
    std::vector<item_placement> pendingItems_;
    eng::TMXTiledMap* obstacleMap_ = nullptr; // child
    std::vector<eng::Node*> sparks_;           // children
};
