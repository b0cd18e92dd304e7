/*
 * Turns the profile into JSON text and back, driven by one table that ties each key to a field or
 * to a pair of functions. Reading resets the profile, walks the table in order and then collects
 * the members the table does not know; writing walks the same table and appends those members.
 * Order matters in reading: current ids, the next partner number and the next mission must be in
 * place before the lists that use them. Planes and partners the game tables cannot rebuild are
 * kept as JSON text and written back.
 */
#include "data/ProfileFile.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/PetData.h"
#include "data/PlaneData.h"
#include "engine/base/Log.h"

namespace {

using Value = rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Values read before the lists they refer to (the table puts them first).
struct LoadContext {
    int usingPlaneId = 0;
    // These two are instance numbers, compared with onlyid, since several partners can share a
    // kind.
    int leftPetId = 0;
    int rightPetId = 0;
};

using ReadFn = void (*)(BaseGameData&, const Value* value, LoadContext&); // value null when absent
using WriteFn = void (*)(const BaseGameData&, Writer&);
using WrittenFn = bool (*)(const BaseGameData&);

// One row of the file layout. kind decides which of the pointers are used and the rest stay null,
// so rows are built through the helpers below, which fill in what each kind needs.
struct Member {
    enum class Kind { Flag, Number, List, Stars, Custom };
    const char* key;
    Kind kind;
    bool BaseGameData::*flag = nullptr;
    int BaseGameData::*number = nullptr;
    std::vector<int> BaseGameData::*list = nullptr;
    int missing = 0;              // Flag and Number: the value of a file without the member
    const char* field = nullptr;  // List and Stars: the key inside each element
    int difficulty = 0;           // Stars
    void (*absent)(BaseGameData&) = nullptr; // List: what a file without the member gets
    ReadFn read = nullptr;        // Custom
    WriteFn write = nullptr;      // Custom
    WrittenFn written = nullptr;  // written only when this says so (null: always)
};

Member flag(const char* key, bool BaseGameData::*f, bool missing) {
    Member m{key, Member::Kind::Flag};
    m.flag = f;
    m.missing = missing;
    return m;
}

Member number(const char* key, int BaseGameData::*f, int missing) {
    Member m{key, Member::Kind::Number};
    m.number = f;
    m.missing = missing;
    return m;
}

Member ids(const char* key, std::vector<int> BaseGameData::*f, void (*absent)(BaseGameData&) = nullptr) {
    Member m{key, Member::Kind::List};
    m.list = f;
    m.field = "id";
    m.absent = absent;
    return m;
}

// Stars are read with a running total and a choice of difficulty, but written exactly like an id
// list.
Member stars(const char* key, std::vector<int> BaseGameData::*f, int difficulty) {
    Member m{key, Member::Kind::Stars};
    m.list = f;
    m.field = "star";
    m.difficulty = difficulty;
    return m;
}

Member custom(const char* key, ReadFn read, WriteFn write, WrittenFn written = nullptr) {
    Member m{key, Member::Kind::Custom};
    m.read = read;
    m.write = write;
    m.written = written;
    return m;
}

// Guards the e[key] reads below: RapidJSON asserts on a missing member, and GetInt asserts on a
// value that is not an int. IsInt is also false for 3.0 and for 3000000000, which does not fit 32
// bits.
bool isInt(const Value& o, const char* key) {
    if (!o.IsObject()) return false;
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsInt();
}

// Takes null for a missing member, so a missing, mistyped or out-of-range value ends as the
// default: the text "12" with a default of 1000 gives 1000.
int intOr(const Value* v, int missing) { return v && v->IsInt() ? v->GetInt() : missing; }

std::string compact(const Value& v) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    v.Accept(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// RapidJSON copies raw text without checking it, so it must already be JSON, as compact makes it;
// the type is passed on for the writer's own checks.
void writeKept(Writer& w, const BaseGameData::KeptJson& kept) {
    w.RawValue(kept.json.data(), kept.json.size(), static_cast<rapidjson::Type>(kept.type));
}

BaseGameData::KeptJson keep(const Value& v) { return {compact(v), static_cast<int>(v.GetType())}; }

} // namespace

// Everything that touches the profile's fields lives in this friend of the profile, so the table
// below can name them.
struct ProfileFileFields {
    // Only a missing member brings in the starter heroine: an empty array, or a value that is not
    // an array, leaves the list empty.
    static void readPlanes(BaseGameData& d, const Value* v, LoadContext& ctx) {
        if (!v) {
            // A file from before heroines were saved: the second heroine, flown.
            if (PLANE_DATA* p = PLANE_DATA::creatPlaneDataByid(10002, 1)) {
                d.m_hasPlane.push_back(p);
                d.m_usingPlane = p;
            }
            return;
        }
        if (!v->IsArray()) return;
        bool currentKept = false;
        for (const auto& e : v->GetArray()) {
            PLANE_DATA* p = isInt(e, "id") && isInt(e, "level")
                                ? PLANE_DATA::creatPlaneDataByid(e["id"].GetInt(), e["level"].GetInt())
                                : nullptr;
            if (!p) {
                eng::log("BaseGameData: saved plane %s is not in the tables; kept in the file as it is",
                         compact(e).c_str());
                // The whole element is kept, including members not read here, and writePlanes puts
                // it after the rebuilt heroines.
                d.m_kept.planes.push_back(keep(e));
                if (isInt(e, "id") && e["id"].GetInt() == ctx.usingPlaneId) currentKept = true;
                continue;
            }
            d.m_hasPlane.push_back(p);
            // The first match wins, so a second entry with the same id is added but does not
            // replace it.
            if (p->base.id == ctx.usingPlaneId && !d.m_usingPlane) d.m_usingPlane = p;
        }
        // The current heroine is one this version cannot fly: another flies meanwhile, and the
        // file goes on naming her until the player picks one.
        if (!d.m_usingPlane && currentKept) d.m_kept.usingPlaneId = ctx.usingPlaneId;
    }

    // Only id and level are stored; hit points, attack, costs and shots are derived again from the
    // tables at load.
    static void writePlanes(const BaseGameData& d, Writer& w) {
        w.StartArray();
        for (PLANE_DATA* p : d.m_hasPlane) {
            w.StartObject();
            w.Key("id");
            w.Int(p->base.id);
            w.Key("level");
            w.Int(p->level);
            w.EndObject();
        }
        for (const auto& kept : d.m_kept.planes) writeKept(w, kept);
        w.EndArray();
    }

    // Same scheme as readPlanes, but the current partners are matched by instance number, and
    // m_onlyID must already be loaded, because it is raised here while the list is read.
    static void readPets(BaseGameData& d, const Value* v, LoadContext& ctx) {
        PetData* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
        if (!v) {
            // A file from before partners were saved: the two starter partners.
            PET_DATA* left = pets ? pets->createPetData(1, 20101, 0) : nullptr;
            PET_DATA* right = pets ? pets->createPetData(1, 20304, 0) : nullptr;
            if (left) d.m_hasPet.push_back(left);
            if (right) d.m_hasPet.push_back(right);
            d.m_leftPet = left;
            d.m_rightPet = right;
            d.m_HavePetID.push_back(20101);
            d.m_HavePetID.push_back(20304);
            return;
        }
        if (!v->IsArray()) return;
        bool leftKept = false, rightKept = false;
        for (const auto& e : v->GetArray()) {
            const bool complete = isInt(e, "id") && isInt(e, "onlyid") && isInt(e, "level");
            // 0 stands for no usable number. A saved 100007 against a next number of 100000 moves
            // the next number to 100008; the largest int is left out because adding 1 would
            // overflow.
            const int only = isInt(e, "onlyid") ? e["onlyid"].GetInt() : 0;
            // New partners never reuse a saved number, whether this version can use it or not.
            if (only >= d.m_onlyID && only < std::numeric_limits<int>::max()) d.m_onlyID = only + 1;
            PET_DATA* p = complete && pets ? pets->createPetData(e["level"].GetInt(), e["id"].GetInt(), only) : nullptr;
            if (!p) {
                eng::log("BaseGameData: saved partner %s is not in the tables; kept in the file as it is",
                         compact(e).c_str());
                d.m_kept.pets.push_back(keep(e));
                // The test for 0 keeps an element without a number from matching a side that has
                // no partner, whose id is also 0.
                leftKept |= only != 0 && only == ctx.leftPetId;
                rightKept |= only != 0 && only == ctx.rightPetId;
                continue;
            }
            d.m_hasPet.push_back(p);
            if (only == ctx.leftPetId && !d.m_leftPet) d.m_leftPet = p;
            if (only == ctx.rightPetId && !d.m_rightPet) d.m_rightPet = p;
        }
        // The file goes on naming a side's partner only when it is among the kept elements; an id
        // that matches no element is not carried over.
        if (!d.m_leftPet && leftKept) d.m_kept.leftPetId = ctx.leftPetId;
        if (!d.m_rightPet && rightKept) d.m_kept.rightPetId = ctx.rightPetId;
    }

    static void writePets(const BaseGameData& d, Writer& w) {
        w.StartArray();
        for (PET_DATA* p : d.m_hasPet) {
            w.StartObject();
            w.Key("id");
            w.Int(p->id);
            w.Key("onlyid");
            w.Int(p->onlyid);
            w.Key("level");
            w.Int(p->level);
            w.EndObject();
        }
        for (const auto& kept : d.m_kept.pets) writeKept(w, kept);
        w.EndArray();
    }

    static void readStars(BaseGameData& d, const Member& m, const Value* v) {
        if (!v || !v->IsArray()) return;
        std::vector<int>& list = d.*m.list;
        for (const auto& e : v->GetArray()) {
            if (!isInt(e, m.field)) continue;
            const int s = e[m.field].GetInt();
            d.m_missionHaveStars[static_cast<size_t>(m.difficulty)] += s;
            list.push_back(s);
        }
        // The first difficulty not yet finished is the one being played. Counted in entries
        // read, so that the file written from them loads the same way.
        const int n = static_cast<int>(list.size());
        // -1 means not chosen yet. The rows run from difficulty 0 to 2, so the lowest unfinished
        // one wins and later lists leave it alone.
        if (n < BaseGameData::kMissionsPerDifficulty && d.m_curDifficult == -1) {
            d.m_curDifficult = m.difficulty;
            // m_nextMission has its own row before the star lists; read later, it would overwrite
            // this correction. With 12 entries in the list, a number past the difficulty's last
            // mission becomes 13.
            if (d.m_nextMission > BaseGameData::kMissionsPerDifficulty) {
                d.m_nextMission = n + 1;
                eng::log("ERROR NEXTMISSON");
            }
        }
    }

    static void readList(BaseGameData& d, const Member& m, const Value* v) {
        if (!v) {
            if (m.absent) m.absent(d);
            return;
        }
        if (!v->IsArray()) return;
        for (const auto& e : v->GetArray())
            if (isInt(e, m.field)) (d.*m.list).push_back(e[m.field].GetInt());
    }

    // Serves both ids and stars: m.field supplies the inner key, so {5, 7} under "id" becomes
    // [{"id":5},{"id":7}].
    static void writeList(const BaseGameData& d, const Member& m, Writer& w) {
        w.StartArray();
        for (int v : d.*m.list) {
            w.StartObject();
            w.Key(m.field);
            w.Int(v);
            w.EndObject();
        }
        w.EndArray();
    }

    // The layout itself, in file order, built on first use. read, write, known and memberKeys
    // share it, so a new row takes part in all of them. The rows for m_usingPlaneID, m_leftPetID,
    // m_rightPetID and m_onlyID must stay above m_hasPlane and m_hasPet, and m_nextMission above
    // the star rows.
    static const std::vector<Member>& members() {
        using D = BaseGameData;
        static const std::vector<Member> table = {
            flag("m_freeRelife", &D::m_freeRelife, false),
            flag("m_guideDropItem", &D::m_guideDropItem, false),
            flag("m_guideBall", &D::m_guideBall, false),
            flag("m_guideBallFull", &D::m_guideBallFull, false),
            flag("m_guideBallBoss", &D::m_guideBallBoss, false),
            flag("m_guideSlot", &D::m_guideSlot, false),
            flag("m_freeSlot", &D::m_freeSlot, false),
            flag("m_guideplay", &D::m_guideplay, false),
            flag("m_guideinfinite", &D::m_guideinfinite, false),
            flag("m_guideStrong", &D::m_guideStrong, false),
            flag("m_guideBoom", &D::m_guideBoom, true),
            flag("m_guideItem", &D::m_guideItem, true),
            number("m_glodNum", &D::m_glodNum, 1000),
            number("m_diamondNum", &D::m_diamondNum, 0),
            number("m_onlyID", &D::m_onlyID, 100000),
            number("m_day", &D::m_day, 0),
            number("m_lastTime", &D::m_lastTime, 0),
            number("m_allFlyDistance", &D::m_allFlyDistance, 0),
            number("m_allCheckpoint", &D::m_allCheckpoint, 0),
            number("m_updataPlaneNum", &D::m_updataPlaneNum, 0),
            number("m_petNum", &D::m_petNum, 0),
            number("m_shareNum", &D::m_shareNum, 0),
            number("m_shaiziNum", &D::m_shaiziNum, 0),
            number("m_tujinNum", &D::m_tujinNum, 0),
            number("m_boomNum", &D::m_boomNum, 10),
            number("m_jieliNum", &D::m_jieliNum, 0),
            number("m_hudunNum", &D::m_hudunNum, 0),
            number("m_chongciNum", &D::m_chongciNum, 0),
            number("m_doubleHPNum", &D::m_doubleHPNum, 0),
            flag("m_isUseDun", &D::m_isUseDun, false),
            flag("m_isUsechong", &D::m_isUsechong, false),
            flag("m_isSprint", &D::m_isSprint, false),
            flag("m_isPlayBGM", &D::m_isPlayBGM, true),
            flag("m_isPlayEffect", &D::m_isPlayEffect, true),
            flag("m_isPlayWithLeft", &D::m_isPlayWithLeft, false),
            number("m_PlayerID", &D::m_PlayerID, 0),
            number("m_allScore", &D::m_allScore, 0),
            custom(
                "m_usingPlaneID", [](D&, const Value* v, LoadContext& c) { c.usingPlaneId = intOr(v, 0); },
                [](const D& d, Writer& w) {
                    // A kept id comes first because another heroine may be flying in its place.
                    // The partner rows below do the reverse, as a side whose partner was kept
                    // stays empty after loading.
                    w.Int(d.m_kept.usingPlaneId ? d.m_kept.usingPlaneId : d.m_usingPlane ? d.m_usingPlane->base.id : 0);
                }),
            custom(
                "m_leftPetID", [](D&, const Value* v, LoadContext& c) { c.leftPetId = intOr(v, 0); },
                [](const D& d, Writer& w) { w.Int(d.m_leftPet ? d.m_leftPet->onlyid : d.m_kept.leftPetId); }),
            custom(
                "m_rightPetID", [](D&, const Value* v, LoadContext& c) { c.rightPetId = intOr(v, 0); },
                [](const D& d, Writer& w) { w.Int(d.m_rightPet ? d.m_rightPet->onlyid : d.m_kept.rightPetId); }),
            flag("m_IsHaveNewPet", &D::m_IsHaveNewPet, true),
            number("m_DistanceSeniority", &D::m_DistanceSeniority, 0),
            number("m_ScoreSeniority", &D::m_ScoreSeniority, 0),
            number("m_versionNumber", &D::m_versionNumber, 0),
            number("m_deadNum", &D::m_deadNum, 0),
            custom("m_hasPlane", readPlanes, writePlanes),
            custom("m_hasPet", readPets, writePets),
            ids("m_finishi", &D::m_finishi),
            ids("m_HavePetID", &D::m_HavePetID,
                [](D& d) {
                    d.m_HavePetID.push_back(20101);
                    d.m_HavePetID.push_back(20304);
                }),
            ids("m_haveBuy", &D::m_haveBuy),
            ids("m_newPlane", &D::m_newPlane),
            number("m_nextMission", &D::m_nextMission, 1),
            stars("m_missionStarsNormal", &D::m_missionStarsNormal, 0),
            stars("m_missionStarsHard", &D::m_missionStarsHard, 1),
            stars("m_missionStarsEvil", &D::m_missionStarsEvil, 2),
            // Last, and only once there is one: files of unregistered players keep their old
            // layout, and files written before the key existed load with an empty one.
            custom(
                "m_PlayerKey",
                [](D& d, const Value* v, LoadContext&) {
                    // A value that is not a string loads as empty. The length is passed because a
                    // JSON string may contain null characters.
                    d.m_PlayerKey = v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : "";
                },
                [](const D& d, Writer& w) {
                    w.String(d.m_PlayerKey.c_str(), static_cast<rapidjson::SizeType>(d.m_PlayerKey.size()));
                },
                [](const D& d) { return !d.m_PlayerKey.empty(); }),
        };
        return table;
    }

    // Compares length and bytes rather than null-terminated text: JSON names may contain null
    // characters, and a name that merely starts like a known key must not match.
    static bool known(const char* key, size_t length) {
        for (const Member& m : members())
            if (std::strlen(m.key) == length && std::memcmp(m.key, key, length) == 0) return true;
        return false;
    }

    // Replaces the profile's contents with the document's. doc must be an object, because
    // RapidJSON asserts on member access to other types. The row readers append and add up, so
    // lists and totals are reset first; otherwise a second read would count everything twice.
    static void read(BaseGameData& d, const Value& doc) {
        d.clearPlanes();
        d.clearPets();
        for (std::vector<int>* list : {&d.m_finishi, &d.m_HavePetID, &d.m_haveBuy, &d.m_newPlane,
                                       &d.m_missionStarsNormal, &d.m_missionStarsHard, &d.m_missionStarsEvil})
            list->clear();
        d.m_kept = {};
        d.m_curDifficult = -1;
        d.m_missionHaveStars = {0, 0, 0};

        LoadContext ctx;
        for (const Member& m : members()) {
            auto it = doc.FindMember(m.key);
            const Value* v = it == doc.MemberEnd() ? nullptr : &it->value;
            switch (m.kind) {
            // The default applies only to a missing member; a present one is true only for JSON
            // true, so "m_guideBoom": 1 loads as false although a file without it gives true.
            case Member::Kind::Flag: d.*m.flag = v ? v->IsTrue() : m.missing != 0; break;
            case Member::Kind::Number: d.*m.number = intOr(v, m.missing); break;
            case Member::Kind::List: readList(d, m, v); break;
            case Member::Kind::Stars: readStars(d, m, v); break;
            case Member::Kind::Custom: m.read(d, v, ctx); break;
            }
        }
        // Collects the members no row names, so that the next save puts them back under the same
        // names.
        for (const auto& m : doc.GetObject()) {
            if (known(m.name.GetString(), m.name.GetStringLength())) continue;
            BaseGameData::KeptJson value = keep(m.value);
            d.m_kept.members.push_back({std::string(m.name.GetString(), m.name.GetStringLength()), std::move(value)});
        }
    }

    // Rows come in table order, then the unknown members in the order they were read. The text is
    // built in memory; nothing is saved here.
    static std::string write(const BaseGameData& d) {
        rapidjson::StringBuffer buffer;
        Writer w(buffer);
        w.StartObject();
        for (const Member& m : members()) {
            if (m.written && !m.written(d)) continue;
            w.Key(m.key);
            switch (m.kind) {
            case Member::Kind::Flag: w.Bool(d.*m.flag); break;
            case Member::Kind::Number: w.Int(d.*m.number); break;
            case Member::Kind::List:
            case Member::Kind::Stars: writeList(d, m, w); break;
            case Member::Kind::Custom: m.write(d, w); break;
            }
        }
        for (const auto& [key, value] : d.m_kept.members) {
            w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
            writeKept(w, value);
        }
        w.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }
};

// Gives the keys in table order, including m_PlayerKey, which write leaves out while it is empty.
std::vector<std::string> ProfileFile::memberKeys() {
    std::vector<std::string> keys;
    for (const Member& m : ProfileFileFields::members()) keys.emplace_back(m.key);
    return keys;
}

void ProfileFile::read(BaseGameData& d, const rapidjson::Value& doc) { ProfileFileFields::read(d, doc); }

std::string ProfileFile::write(const BaseGameData& d) { return ProfileFileFields::write(d); }
