/*
 * Hands raw bytes to the parsers; the drivers call these functions once per input. The plist, tmx
 * and layout targets first copy the bytes by length into a string, as the input has no terminator
 * and may hold zero bytes. The save target loads into the one shared BaseGameData, which lives on
 * between inputs.
 */
#include "targets.h"

#include <cstdlib>
#include <string>

#include "data/BaseGameData.h"
#include "data/ProfileFile.h"
#include "engine/base/Json.h"

#include "engine/base/Ref.h"
#include "engine/resources/Plist.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"

namespace fuzz {

void plist(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::PlistValue v;
    std::string err;
    if (eng::parsePlist(text, v, err)) {
        eng::Rect r;
        if (auto* f = v.get("frames"))
            for (auto& [k, fd] : f->dict)
                if (auto* fr = fd.get("frame")) eng::parseRectString(fr->asString(), r);
    }
}

void tmx(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::TMXTiledMap::createWithXML(text, "fuzz.tmx");
    // Created nodes wait in the autorelease pool; without a drain per input they would pile up
    // over a long run.
    eng::AutoreleasePool::instance().drain();
}

void layout(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::CSLoader::createNodeFromText(text, "fuzz.csb");
    eng::CSLoader::createTimelineFromText(text, "fuzz.csb");
    eng::AutoreleasePool::instance().drain();
}

void save(const uint8_t* data, size_t size) {
    rapidjson::Document doc;
    if (!eng::json::parse(doc, reinterpret_cast<const char*>(data), size) || !doc.IsObject()) return;
    BaseGameData* profile = BaseGameData::getInstance();
    auto cycle = [profile](const rapidjson::Value& file) {
        ProfileFile::read(*profile, file);
        return ProfileFile::write(*profile);
    };
    // The first load may repair what a file lacks (star lists absent, a next mission past them);
    // from then on loading what was saved and saving again changes nothing: no member drifts.
    std::string texts[2] = {cycle(doc), {}};
    // Only the second pass compares: the save of the input, A, may load and save as B, but B must
    // come back as B. An abort is how a mismatch reaches either driver.
    for (int i = 0; i < 2; ++i) {
        rapidjson::Document again;
        if (!eng::json::parse(again, texts[0]) || !again.IsObject()) std::abort();
        texts[1] = cycle(again);
        if (i == 1 && texts[1] != texts[0]) std::abort();
        texts[0] = texts[1];
    }
}

} // namespace fuzz
