/*
 * Loads bullet kinds and bullet patterns from two JSON files into separate lists and finds records
 * in them by id. The kinds file is read first, and a failure there ends the load before the
 * patterns are tried. Lookups return pointers to records the table still owns.
 */
#include "data/BulletData.h"

#include "data/JsonTable.h"
#include "engine/base/Log.h"

bool BulletData::readLocalData() {
    bool ok = datajson::forEachRecord("json/bullet.json", [this](const datajson::Reader& r) {
        bullet_data* b = bullets_.add();
        r.get("id", b->id);
        r.get("speed", b->speed);
        r.get("bulletType", b->bulletType);
        r.get("bulletType1", b->bulletType1);
        r.get("flightSpeed", b->flightSpeed);
        r.get("rotate", b->rotate);
        r.get("rotatetime", b->rotatetime);
    });
    if (!ok) {
        eng::log("read bulletData failed");
        return false;
    }
    // A failure here leaves the kinds loaded, so getDataById can still find them.
    ok = datajson::forEachRecord("json/bulletline.json", [this](const datajson::Reader& r) {
        bulletline_data* l = lines_.add();
        r.get("id", l->id);
        r.get("name", l->name);
    });
    if (!ok) {
        eng::log("read bulletLineData failed");
        return false;
    }
    return true;
}

// With duplicate ids the earlier record in the file wins; an unknown id gives null.
bullet_data* BulletData::getDataById(int id) const {
    return bullets_.find([id](const bullet_data& b) { return b.id == id; });
}

bulletline_data* BulletData::getLineDataById(int id) const {
    return lines_.find([id](const bulletline_data& l) { return l.id == id; });
}
