// One leaderboard entry as the leaderboard page keeps it.
#pragma once
#include <string>

#include <rapidjson/document.h>

struct Player_Data {
    int planeid = 0;
    int plevel = 0;
    std::string name; // owned copy
    int score = 0;

    // From an entry of "rank_s", "rank_d" or "info"; a member that is absent or of another
    // type keeps its default.
    static Player_Data fromEntry(const rapidjson::Value& entry) {
        Player_Data p;
        if (!entry.IsObject()) return p;
        auto intOf = [&entry](const char* key, int& out) {
            auto it = entry.FindMember(key);
            if (it != entry.MemberEnd() && it->value.IsInt()) out = it->value.GetInt();
        };
        intOf("planeid", p.planeid);
        intOf("plevel", p.plevel);
        intOf("score", p.score);
        auto name = entry.FindMember("name");
        if (name != entry.MemberEnd() && name->value.IsString())
            p.name.assign(name->value.GetString(), name->value.GetStringLength());
        return p;
    }
};
