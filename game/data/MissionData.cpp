/*
 * Reads the stage and endless-run mission tables into two separate lists of one record type and
 * looks records up by id. Both files go through the same reader function, so a key added there is
 * taken from either file, while each lookup searches only its own list.
 */
#include "data/MissionData.h"

#include "data/JsonTable.h"

namespace {

void readMission(const datajson::Reader& r, mission_Data* m) {
    r.get("missionId", m->missionId);
    r.get("name", m->name);
    r.get("x", m->x);
    r.get("y", m->y);
    r.get("needStars", m->needStars);
    r.get("missionType", m->missionType);
    r.get("2star", m->star2);
    r.get("3star", m->star3);
    r.get("rank", m->rank);
    r.get("tmx", m->tmx);
    r.get("image", m->image);
}

} // namespace

bool MissionData::readLocalData() {
    // The endless table is opened only after this one succeeds; a failure of either makes the
    // result false.
    if (!datajson::forEachRecord("json/mission.json",
                                 [this](const datajson::Reader& r) { readMission(r, missions_.add()); }))
        return false;
    return datajson::forEachRecord(
        "json/missioninfinite.json", [this](const datajson::Reader& r) { readMission(r, infinite_.add()); },
        datajson::ParseLog::ErrorOnly);
}

mission_Data* MissionData::getMissionDataById(int id) const {
    return missions_.find([id](const mission_Data& m) { return m.missionId == id; });
}

mission_Data* MissionData::getMissionInfiniteDataById(int id) const {
    return infinite_.find([id](const mission_Data& m) { return m.missionId == id; });
}
