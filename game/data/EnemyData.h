// Enemy kinds ("json/enemy.json"). Bullet and pattern ids are resolved against the bullet table
// while reading; ids without a record are dropped.
#pragma once
#include <string>
#include <vector>

#include "data/BulletData.h"
#include "data/GameData.h"

struct enemy_data {
    int id = 0;
    std::string name;
    std::string texture;
    int type = 0;
    int attribute = 0;
    int hp = 0;
    int damage = 0;
    int width = 0, height = 0;
    int realwidth = 0, realheight = 0; // hit box
    int line = 0;  // default movement line (script gives -1)
    int speed = 0; // default speed (script gives 0)
    std::vector<bullet_data*> bullet;
    std::vector<bulletline_data*> bulletline;
    int score = 0;
    int isdrop = 0;
    int percent = 0;
    int ballDrop = 0;
    std::vector<int> dropId;  // prop ids
    std::vector<int> dropNum; // counts, by position
};

class EnemyData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<enemy_data*> getAllEnemyData() { return enemies_.all(); }
    enemy_data* getDataById(int id) const;

private:
    RecordList<enemy_data> enemies_;
};
