/*
 * Loads enemy kinds and links them to their bullets and patterns. Ids from the JSON are turned
 * into pointers during the load, so the bullet table must already be registered. Those pointers
 * are borrowed from the bullet table, which has to outlive the enemy records.
 */
#include "data/EnemyData.h"

#include "data/JsonTable.h"
#include "engine/base/Log.h"

bool EnemyData::readLocalData() {
    BulletData* bullets = GameDataManger::getInstance()->getData<BulletData>("BulletData");
    if (!bullets) eng::log("EnemyData: no bullet table registered; enemy bullets stay empty");
    return datajson::forEachRecord("json/enemy.json", [this, bullets](const datajson::Reader& r) {
        enemy_data* e = enemies_.add();
        r.get("id", e->id);
        r.get("name", e->name);
        r.get("texture", e->texture);
        r.get("type", e->type);
        r.get("attribute", e->attribute);
        r.get("hp", e->hp);
        r.get("damage", e->damage);
        r.get("width", e->width);
        r.get("height", e->height);
        r.get("realwidth", e->realwidth);
        r.get("realheight", e->realheight);
        r.get("line", e->line);
        r.get("speed", e->speed);
        std::vector<int> ids;
        r.get("bullet", ids);
        // With ids 3, 99, 5 and no record 99, the list holds two pointers and bullet 5 moves to
        // index 1.
        for (int id : ids)
            if (bullet_data* b = bullets ? bullets->getDataById(id) : nullptr) e->bullet.push_back(b);
        // get leaves the vector alone when the key is absent, so without this clear the bullet ids
        // would be looked up as pattern ids.
        ids.clear();
        r.get("bulletline", ids);
        for (int id : ids)
            if (bulletline_data* l = bullets ? bullets->getLineDataById(id) : nullptr) e->bulletline.push_back(l);
        r.get("score", e->score);
        r.get("isdrop", e->isdrop);
        r.get("percent", e->percent);
        r.get("ballDrop", e->ballDrop);
        r.get("dropId", e->dropId);
        r.get("dropNum", e->dropNum);
    });
}

enemy_data* EnemyData::getDataById(int id) const {
    return enemies_.find([id](const enemy_data& e) { return e.id == id; });
}
