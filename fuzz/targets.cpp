#include "targets.h"

#include <string>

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
    eng::AutoreleasePool::instance().drain();
}

void layout(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    eng::CSLoader::createNodeFromText(text, "fuzz.csb");
    eng::CSLoader::createTimelineFromText(text, "fuzz.csb");
    eng::AutoreleasePool::instance().drain();
}

} // namespace fuzz
