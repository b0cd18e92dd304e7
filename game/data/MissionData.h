// Stage missions ("json/mission.json", ids from 11001) and endless-run segments
// ("json/missioninfinite.json"), one record type for both.
#pragma once
#include <string>
#include <vector>

#include "data/GameData.h"

struct mission_Data {
    int missionId = 0;
    std::string name;
    int x = 0, y = 0;   // node position on the mission map
    int needStars = 0;  // stars of the difficulty needed to enter
    int missionType = 0;
    int star2 = 0;      // "2star": star pickups for two stars
    int star3 = 0;      // "3star": star pickups for three stars
    double rank = 0;    // difficulty factor of the stage script
    std::string tmx;    // stage script
    std::string image;  // background and weather set
};

class MissionData : public GameData {
public:
    bool readLocalData() override;
    virtual std::vector<mission_Data*> getAllMissionData() { return missions_.all(); }
    virtual std::vector<mission_Data*> getAllMissionInfiniteData() { return infinite_.all(); }

    mission_Data* getMissionDataById(int id) const;
    mission_Data* getMissionInfiniteDataById(int id) const;

private:
    RecordList<mission_Data> missions_;
    RecordList<mission_Data> infinite_;
};
