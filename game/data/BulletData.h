// Bullet kinds ("json/bullet.json") and bullet patterns ("json/bulletline.json").
#pragma once
#include <string>
#include <vector>

#include "data/GameData.h"

struct bullet_data {
    int id = 0;
    int speed = 0;           // fire period in frames; also a factor of the shot damage
    std::string bulletType;  // sprite frame
    std::string bulletType1; // alternate sprite frame
    float flightSpeed = 1.2f; // default speed of the kind's patterns
    int rotate = 0;          // 1: spins for ever
    float rotatetime = 0.5f; // seconds per 90-degree turn
};

struct bulletline_data {
    int id = 0;
    std::string name; // BulletML file under "xml/"
};

class BulletData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<bullet_data*> getAllBulletData() { return bullets_.all(); }
    virtual std::vector<bulletline_data*> getAllBulletLineData() { return lines_.all(); }

    bullet_data* getDataById(int id) const;
    bulletline_data* getLineDataById(int id) const;

private:
    RecordList<bullet_data> bullets_;
    RecordList<bulletline_data> lines_;
};
