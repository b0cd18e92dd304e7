// The stage-script layer of a battle: reads the mission's stage script (the object group "enemy"
// of a TMX map) and owns what is hostile. This version reads the script far enough to know its
// segment kind and whether the heroine fires; spawning, drops, the boss timer and the fire rain
// come with the enemy planes.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/core/Scene.h"

class Bullet;
class PlaneParent;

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

class EnemyLayer : public eng::Layer {
public:
    // Segment kinds of a stage script.
    enum { NORMAL = 0, REWARD = 1, METEOR = 2, OBSTACLE = 3, BOSS_ONLY = 4 };

    // Null when init fails (no current mission).
    static EnemyLayer* create(int baseDistance, const char* tmx);
    ~EnemyLayer() override;

    virtual bool init(const char* tmx);
    virtual const eng::RefVector<Bullet>& getAllEnemyBullets() const { return enemyBullets_; }
    virtual float getKillBossTime() const { return killBossTime_; }
    virtual int getBossCountDown() const { return bossCountDown_; }
    virtual int getBossStar() const { return bossStar_; }
    virtual enemy_script* getBossScript() const { return bossScript_; }
    virtual int getStageType() const { return stageType_; }
    virtual void setStageType(int t) { stageType_ = t; }
    virtual bool getIsCanFire() const { return isCanFire_; }
    virtual void setIsCanFire(bool v) { isCanFire_ = v; }

    void update(float dt) override;
    // After the battle's boss warning.
    virtual void showBoss();
    virtual void addBullet(Bullet* b);
    virtual void removeBullet(Bullet* b);
    // Destroys every enemy on screen (bomb, black hole).
    virtual void clearEnemy();
    virtual void showLollipop();
    virtual void ShowKickEffect(const eng::Vec2& p);
    // Boss timer.
    virtual void updateBossTime(float dt);
    virtual void resetBossCountDown();
    virtual void stopBossTime();
    // Fire rain of meteor segments.
    virtual void startFireRain();
    virtual void stopFireRain();

    int getBaseDistance() const { return baseDistance_; }
    double getRank() const { return rank_; }
    const std::string& getScriptFile() const { return scriptFile_; }
    int getFrameCount() const { return frameCount_; }
    bool getHasBoss() const { return bossScript_ != nullptr; }

private:
    int baseDistance_ = 0;
    double rank_ = 0.5;
    std::string scriptFile_;
    int stageType_ = NORMAL;
    bool isCanFire_ = false;
    enemy_script* bossScript_ = nullptr; // owned
    float killBossTime_ = 0;
    int bossCountDown_ = 180;
    int bossStar_ = 3;
    bool fireRain_ = false;
    int frameCount_ = 0;
    eng::RefVector<Bullet> enemyBullets_;
};
