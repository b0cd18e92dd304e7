// The layout of the save file "LocalData.json": one table of members, in the order they are
// written, drives both reading and writing, so the two cannot drift apart. Each member names its
// field and the value a file without it gets. What the file holds that this version cannot use
// (members it does not know, heroines and partners its tables lack) is kept as it was read and
// written back unchanged.
#pragma once
#include <rapidjson/document.h>

#include <string>
#include <vector>

class BaseGameData;

class ProfileFile {
public:
    // Every member the table knows, in the order they are written.
    static std::vector<std::string> memberKeys();
    // Fills the profile from a parsed save file (an object). Owned planes and partners are
    // rebuilt through the tables; the lists are replaced, not appended to.
    static void read(BaseGameData& d, const rapidjson::Value& doc);
    // The save file's text: compact JSON, not scrambled.
    static std::string write(const BaseGameData& d);
};
