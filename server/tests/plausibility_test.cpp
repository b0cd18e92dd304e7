// The scoring figures of the plausibility bound, recomputed from the content tables and scripts:
// a content change that lets a run score more must fail here until the bound follows it.
#include "plausibility.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vk::server::test {
namespace {

namespace fs = std::filesystem;
// The build passes the content folder in as a macro, so the test reads the content files
// themselves and not a copy of their figures.
const fs::path kContent = VK_CONTENT_DIR;

// A missing file gives an empty text, which counts as a parse error, so it fails here with its
// path.
rapidjson::Document readJson(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    EXPECT_FALSE(doc.HasParseError()) << path;
    return doc;
}

// Totals of one stage script. The boss is kept out of kills and killScore, and lastY is the
// furthest object's y, used as the length of the stage.
struct Segment {
    int64_t kills = 0, killScore = 0, bossScore = 0, starItems = 0, lastY = 0;
};

// One stage script: its planes (a formation is five), its boss and its item placements.
Segment readSegment(const fs::path& path, const std::map<int64_t, int64_t>& scores) {
    tinyxml2::XMLDocument doc;
    // After a failed load there is no map element, so the loops are skipped and the totals stay
    // zero.
    EXPECT_EQ(doc.LoadFile(path.string().c_str()), tinyxml2::XML_SUCCESS) << path;
    Segment s;
    const auto* map = doc.FirstChildElement("map");
    for (auto* group = map ? map->FirstChildElement("objectgroup") : nullptr; group;
         group = group->NextSiblingElement("objectgroup")) {
        for (auto* o = group->FirstChildElement("object"); o; o = o->NextSiblingElement("object")) {
            // Gathers the object's properties by name; one without a value is stored as an empty
            // string.
            std::map<std::string, std::string> p;
            if (auto* props = o->FirstChildElement("properties"))
                for (auto* q = props->FirstChildElement("property"); q; q = q->NextSiblingElement("property"))
                    p[q->Attribute("name")] = q->Attribute("value") ? q->Attribute("value") : "";
            s.lastY = std::max<int64_t>(s.lastY, static_cast<int64_t>(o->DoubleAttribute("y")));
            // Any object without an enemy id counts as a star item, whatever it is, so this figure
            // can be too high but not too low.
            if (!p.count("enemyid")) {
                ++s.starItems;
                continue;
            }
            const auto it = scores.find(std::stoll(p["enemyid"]));
            // An enemy missing from the table counts as a kill worth 0 points.
            const int64_t score = it == scores.end() ? 0 : it->second;
            if (p["isBoss"] == "1") {
                s.bossScore = std::max(s.bossScore, score);
                continue;
            }
            // A missing property reads as empty and means one plane. Any value but "0" means five:
            // an enemy worth 200 then adds 5 kills and 1000 points.
            const int64_t planes = p["isMatrix"].empty() || p["isMatrix"] == "0" ? 1 : 5;
            s.kills += planes;
            s.killScore += planes * score;
        }
    }
    return s;
}

TEST(Plausibility, FiguresCoverTheContent) {
    using namespace plausibility;
    std::map<int64_t, int64_t> scores;
    int64_t topScore = 0, mostDrops = 0;
    const auto enemies = readJson(kContent / "json/enemy.json");
    for (const auto& e : enemies.GetArray()) {
        scores[e["id"].GetInt64()] = e["score"].GetInt64();
        topScore = std::max(topScore, e["score"].GetInt64());
        int64_t drops = 0;
        // Adds up all entries as if everything dropped at once: 1, 0 and 2 give 3.
        for (const auto& n : e["dropNum"].GetArray()) drops += n.GetInt64();
        mostDrops = std::max(mostDrops, drops);
    }
    // The highest score of any enemy is taken, not just of bosses, so the figure holds whichever
    // enemy a script names as its boss.
    EXPECT_LE(topScore, kBossScore);
    EXPECT_LE(mostDrops, kDropsPerKill);

    int64_t shortestEnemy = INT64_MAX, shortestReward = INT64_MAX, enemyItems = 0, rewardItems = 0;
    const auto endless = readJson(kContent / "json/missioninfinite.json");
    for (const auto& m : endless.GetArray()) {
        const auto s = readSegment(kContent / "tmx" / m["tmx"].GetString(), scores);
        // The extra one is the boss, which readSegment leaves out of the kills.
        EXPECT_LE(s.kills + 1, kKillsPerStage) << m["tmx"].GetString();
        EXPECT_LE(s.killScore, kKillScorePerStage) << m["tmx"].GetString();
        // The shortest length is kept but the largest item count, since each is compared with a
        // bound from the opposite side.
        shortestEnemy = std::min(shortestEnemy, s.lastY);
        enemyItems = std::max(enemyItems, s.starItems);
    }
    for (int i = 0; i < 6; ++i) {
        const auto name = "reward" + std::to_string(i) + ".tmx";
        const auto s = readSegment(kContent / "tmx" / name, scores);
        rewardItems = std::max(rewardItems, s.starItems);
        EXPECT_EQ(s.kills, 0) << name;
        shortestReward = std::min(shortestReward, s.lastY);
    }
    // Pairs the richest enemy script with the richest reward script, even if the two never follow
    // each other in a run.
    EXPECT_LE(enemyItems + rewardItems, kStarItemsPerStage);
    // Here the bound has to stay below the content: if the shortest scripts had lengths of 7000
    // and 3000, kPointsPerStage could be 5000 at most.
    EXPECT_LE(kPointsPerStage * 2, shortestEnemy + shortestReward);

    int64_t starValue = 0, bonus = 0;
    const auto items = readJson(kContent / "json/item.json");
    for (const auto& it : items.GetArray()) {
        // Star items say their worth in their description: "价值N颗星星".
        const std::string d = it["description"].GetString();
        // The position is in bytes, so the number starts a full word's byte length further on;
        // stoll then stops at the first character that is no digit. "价值5颗星星" gives 5.
        const auto at = d.find("价值");
        if (at != std::string::npos && d.find("星星", at) != std::string::npos)
            starValue = std::max<int64_t>(starValue, std::stoll(d.substr(at + std::string("价值").size())));
    }
    // If the wording of the descriptions changed, nothing would match and the value would stay 0,
    // which the next check alone would let pass.
    EXPECT_GT(starValue, 0);
    EXPECT_LE(starValue, kStarsPerItem);
    const auto skills = readJson(kContent / "json/skill.json");
    // Takes the largest number of any skill, whatever that skill does.
    for (const auto& s : skills.GetArray()) bonus = std::max(bonus, s["num"].GetInt64());
    // The number is a percentage on top of the whole: 25 gives a factor of 1.25.
    EXPECT_LE(1.0 + static_cast<double>(bonus) / 100.0, kMaxSkillBonus);
}

}  // namespace
}  // namespace vk::server::test
