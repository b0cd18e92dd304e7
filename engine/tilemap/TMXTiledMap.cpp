/*
 * Builds a map node from TMX text and draws the cells in view. create() reads the file and
 * createWithXML() lets a TMXParser fill the new map directly: tilesets, then layers and object
 * groups in file order. Errors found while parsing are thrown as TMXError and end as a log line
 * and a null result. A layer keeps tile ids in gids_ and flip bits in flips_ under the same index,
 * row by row from the top. Tileset pictures are loaded when draw() first needs them. TMX y grows
 * downward and node y upward, so positions are turned over.
 */
#include "engine/tilemap/TMXTiledMap.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/resources/Plist.h"
#include "engine/resources/TextureCache.h"
#include "engine/tilemap/Inflate.h"

namespace eng {

namespace {



// An empty name stays empty and does not turn into the folder itself; a path starting with a slash
// is used as it stands. baseDir is put directly in front of rel, so it has to bring its own
// separator.
std::string resolve(const std::string& baseDir, const std::string& rel) {
    if (rel.empty() || rel[0] == '/') return rel;
    return normalisePath(baseDir + rel);
}

// Thrown inside the parser only; create() turns it into a log line and a null map.
struct TMXError {
    std::string message;
};

[[noreturn]] void fail(const std::string& m) { throw TMXError{m}; }

std::string where(const tinyxml2::XMLElement* e) {
    return "<" + std::string(e->Name()) + "> (line " + std::to_string(e->GetLineNum()) + ")";
}

// Accepts one whole number with white space around it and nothing else: " 12 " gives 12, while
// "12px" and blank text fail. out is left alone on failure.
bool parseIntText(const char* s, long long& out) {
    if (!s) return false;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    if (!*s) return false;
    char* end = nullptr;
    // strtoll() sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end) return false;
    out = v;
    return true;
}

bool parseDoubleText(const char* s, double& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // end == s means that no number was found, which also covers text made of blanks.
    if (end == s) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end) return false;
    out = v;
    return true;
}

// The range is checked on the 64-bit value, before it is narrowed to int. The default range
// demands at least 1, so a size of 0 is refused and later divisions by a tile size are possible.
int requiredInt(const tinyxml2::XMLElement* e, const char* attr, long long lo = 1, long long hi = 1 << 24) {
    const char* s = e->Attribute(attr);
    if (!s) fail(where(e) + " is missing the attribute \"" + attr + "\"");
    long long v;
    if (!parseIntText(s, v)) fail(where(e) + " attribute \"" + attr + "\" is not a whole number: " + s);
    if (v < lo || v > hi) fail(where(e) + " attribute \"" + attr + "\" is out of range: " + s);
    return int(v);
}

int optionalInt(const tinyxml2::XMLElement* e, const char* attr, int def, long long lo = -(1LL << 30),
                long long hi = 1LL << 30) {
    // The default stands in for a missing attribute and is not range-checked. An attribute that is
    // present but malformed is still an error.
    if (!e->Attribute(attr)) return def;
    return requiredInt(e, attr, lo, hi);
}

double requiredDouble(const tinyxml2::XMLElement* e, const char* attr) {
    const char* s = e->Attribute(attr);
    if (!s) fail(where(e) + " is missing the attribute \"" + attr + "\"");
    double v;
    if (!parseDoubleText(s, v)) fail(where(e) + " attribute \"" + attr + "\" is not a number: " + s);
    return v;
}

double optionalDouble(const tinyxml2::XMLElement* e, const char* attr, double def) {
    return e->Attribute(attr) ? requiredDouble(e, attr) : def;
}

std::string str(const tinyxml2::XMLElement* e, const char* attr) {
    const char* s = e->Attribute(attr);
    return s ? s : "";
}

// <properties> of an element into `out` (typed as the file says; text by default).
void readProperties(const tinyxml2::XMLElement* parent, ValueMap& out) {
    const tinyxml2::XMLElement* props = parent->FirstChildElement("properties");
    if (!props) return;
    for (const tinyxml2::XMLElement* p = props->FirstChildElement("property"); p; p = p->NextSiblingElement("property")) {
        const char* name = p->Attribute("name");
        if (!name) fail(where(p) + " has no name");
        std::string type = str(p, "type");
        // Multi-line text values are written as the element's text instead of an attribute.
        const char* raw = p->Attribute("value");
        if (!raw) raw = p->GetText();
        std::string value = raw ? raw : "";
        // An "object" property holds the id of another object, so it is read as a number too. An
        // empty value does not count as 0 but fails.
        if (type == "int" || type == "object") {
            long long v;
            if (!parseIntText(value.c_str(), v)) fail(where(p) + " property \"" + name + "\" is not an int: " + value);
            out[name] = Value(int(v));
        } else if (type == "float") {
            double v;
            if (!parseDoubleText(value.c_str(), v)) fail(where(p) + " property \"" + name + "\" is not a float: " + value);
            out[name] = Value(v);
        } else if (type == "bool") {
            if (value != "true" && value != "false")
                fail(where(p) + " property \"" + name + "\" is not a bool: " + value);
            out[name] = Value(value == "true");
        } else {
            out[name] = Value(value); // string, color, file, class: kept as text
        }
    }
}

std::string elementText(const tinyxml2::XMLElement* e) {
    const char* t = e->GetText();
    return t ? t : "";
}

} // namespace

// ---------------------------------------------------------------------------------------------

Rect TMXTilesetInfo::rectForGID(uint32_t gid) const {
    // gid must have its flip bits removed and be no lower than firstGid. With firstGid 1, 4
    // columns, 32-pixel tiles, margin 1 and spacing 2, gid 6 has id 5: column 1, row 1, so x = y =
    // 1 + 34 = 35.
    uint32_t id = gid - firstGid;
    // An unknown column count is treated as one column, which also avoids dividing by zero.
    int cols = columns > 0 ? columns : 1;
    float x = float(margin + int(id % uint32_t(cols)) * (tileSize.width + spacing));
    float y = float(margin + int(id / uint32_t(cols)) * (tileSize.height + spacing));
    return {x, y, tileSize.width, tileSize.height};
}

// ---------------------------------------------------------------------------------------------

class TMXParser {
public:
    TMXParser(TMXTiledMap* map, const std::string& file) : map_(map), file_(file), dir_(folderOf(file)) {}

    void parse(const std::string& xml) {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
            fail(std::string("bad XML: ") + (doc.ErrorStr() ? doc.ErrorStr() : "parse error"));
        const tinyxml2::XMLElement* root = doc.RootElement();
        if (!root || std::strcmp(root->Name(), "map") != 0) fail("the root element is not <map>");
        std::string orientation = str(root, "orientation");
        if (!orientation.empty() && orientation != "orthogonal")
            fail("orientation \"" + orientation + "\" is not supported (orthogonal only)");
        if (str(root, "infinite") == "1") fail("infinite maps are not supported");
        // One attribute per statement: the first missing one is the one reported.
        int w = requiredInt(root, "width");
        int h = requiredInt(root, "height");
        int tw = requiredInt(root, "tilewidth");
        int th = requiredInt(root, "tileheight");
        map_->mapSize_ = Size(float(w), float(h));
        map_->tileSize_ = Size(float(tw), float(th));
        readProperties(root, map_->properties_);
        // Needed by readObject() to turn y over, so it must be set before readContainer() runs.
        mapHeightPx_ = map_->mapSize_.height * map_->tileSize_.height;

        // Tilesets first: layers check their gids against them.
        for (const tinyxml2::XMLElement* e = root->FirstChildElement("tileset"); e; e = e->NextSiblingElement("tileset"))
            readTileset(e);
        // Has to follow the last tileset, because a missing tile count is taken from the next
        // set's first gid, and precede the layers, which look up their gids.
        finishTilesets();
        readContainer(root);
    }

private:
    void readContainer(const tinyxml2::XMLElement* parent) {
        for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const char* n = e->Name();
            // Elements are taken in document order, and a group is entered where it stands, so its
            // layers keep their place in the drawing order. The group's own attributes are not
            // applied to them.
            if (!std::strcmp(n, "layer")) readLayer(e);
            else if (!std::strcmp(n, "objectgroup")) readObjectGroup(e);
            else if (!std::strcmp(n, "group")) readContainer(e); // layer folders of the editor
        }
    }

    void readTileset(const tinyxml2::XMLElement* e) {
        TMXTilesetInfo ts;
        // The first gid comes from the map even for an external tileset. The upper bound keeps it
        // below bit 28, clear of the four bits that readLayer() moves into flips_.
        ts.firstGid = uint32_t(requiredInt(e, "firstgid", 1, (1LL << 28) - 1));
        std::string source = str(e, "source");
        if (source.empty()) {
            readTilesetBody(e, dir_, ts);
        } else {
            std::string path = resolve(dir_, source);
            Bytes bytes;
            if (!files().readBytes(path, bytes)) fail("external tileset " + path + " cannot be read");
            tinyxml2::XMLDocument doc;
            if (doc.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != tinyxml2::XML_SUCCESS)
                fail("external tileset " + path + ": bad XML: " + (doc.ErrorStr() ? doc.ErrorStr() : ""));
            const tinyxml2::XMLElement* root = doc.RootElement();
            if (!root || std::strcmp(root->Name(), "tileset") != 0)
                fail("external tileset " + path + ": the root element is not <tileset>");
            try {
                // Paths inside an external tileset are relative to that tileset's own folder, not
                // to the map's.
                readTilesetBody(root, folderOf(path), ts);
            } catch (const TMXError& err) {
                // Thrown again with the path in front, since the line number in the message refers
                // to the external file.
                fail("external tileset " + path + ": " + err.message);
            }
        }
        map_->tilesets_.push_back(std::move(ts));
    }

    void readTilesetBody(const tinyxml2::XMLElement* e, const std::string& baseDir, TMXTilesetInfo& ts) {
        ts.name = str(e, "name");
        int tileW = requiredInt(e, "tilewidth");
        int tileH = requiredInt(e, "tileheight");
        ts.tileSize = Size(float(tileW), float(tileH));
        ts.spacing = optionalInt(e, "spacing", 0, 0, 4096);
        ts.margin = optionalInt(e, "margin", 0, 0, 4096);
        ts.columns = optionalInt(e, "columns", 0, 0, 1 << 20);
        ts.tileCount = uint32_t(optionalInt(e, "tilecount", 0, 0, 1 << 26));
        if (const tinyxml2::XMLElement* off = e->FirstChildElement("tileoffset")) {
            float ox = float(optionalDouble(off, "x", 0));
            float oy = float(optionalDouble(off, "y", 0));
            ts.tileOffset = Vec2(ox, oy);
        }
        if (const tinyxml2::XMLElement* img = e->FirstChildElement("image")) {
            std::string src = str(img, "source");
            if (src.empty()) fail(where(img) + " is missing the attribute \"source\"");
            ts.imageSource = resolve(baseDir, src);
            int iw = optionalInt(img, "width", 0, 0, 1 << 16);
            int ih = optionalInt(img, "height", 0, 0, 1 << 16);
            ts.imageSize = Size(float(iw), float(ih));
            // Older files give no columns or count: derive them from the picture size.
            int tw = int(ts.tileSize.width), th = int(ts.tileSize.height);
            // Spacing lies between tiles and not after the last, so one spacing is added before
            // dividing. A 136-pixel picture with margin 1, spacing 2 and 32-pixel tiles gives (136
            // - 2 + 2) / 34 = 4 columns.
            if (ts.columns == 0 && ts.imageSize.width > 0)
                ts.columns = std::max(1, (int(ts.imageSize.width) - 2 * ts.margin + ts.spacing) / (tw + ts.spacing));
            if (ts.tileCount == 0 && ts.imageSize.width > 0 && ts.imageSize.height > 0) {
                int rows = std::max(1, (int(ts.imageSize.height) - 2 * ts.margin + ts.spacing) / (th + ts.spacing));
                ts.tileCount = uint32_t(ts.columns * rows);
            }
        }
        // Added even for a set without tile entries, so that pendingTiles_ and tilesets_ keep
        // matching indexes for finishTilesets().
        pendingTiles_.emplace_back();
        for (const tinyxml2::XMLElement* t = e->FirstChildElement("tile"); t; t = t->NextSiblingElement("tile")) {
            int id = requiredInt(t, "id", 0, (1LL << 28) - 1);
            // A count of 0 means unknown, and then no upper limit can be checked here.
            if (ts.tileCount && uint32_t(id) >= ts.tileCount)
                fail(where(t) + " tile id " + std::to_string(id) + " is beyond the tileset's " +
                     std::to_string(ts.tileCount) + " tiles");
            ValueMap props;
            readProperties(t, props);
            // Tiles without properties are left out, so findPropertiesForGID() returns null for
            // them.
            if (!props.empty()) pendingTiles_.back().emplace_back(uint32_t(id), std::move(props));
        }
    }

    void finishTilesets() {
        auto& sets = map_->tilesets_;
        for (size_t i = 0; i < sets.size(); ++i) {
            // A set without a known count ends where the next one begins.
            if (sets[i].tileCount == 0 && i + 1 < sets.size() && sets[i + 1].firstGid > sets[i].firstGid)
                sets[i].tileCount = sets[i + 1].firstGid - sets[i].firstGid;
            // Ids inside a tileset start at 0, while the map's table is keyed by gid: id 5 in a
            // set that starts at 101 goes under 106.
            for (auto& [id, props] : pendingTiles_[i]) map_->tileProperties_[sets[i].firstGid + id] = std::move(props);
        }
        // textureForTileset() indexes both lists by tileset, so they must have the same length as
        // tilesets_.
        map_->tilesetTextures_.assign(sets.size(), nullptr);
        map_->tilesetTextureTried_.assign(sets.size(), false);
    }

    void readLayer(const tinyxml2::XMLElement* e) {
        TMXLayer* layer = TMXLayer::create();
        // Covers the layer until the end of this function, also when fail() leaves early.
        RefPtr<TMXLayer> keep(layer);
        layer->layerName_ = str(e, "name");
        int w = requiredInt(e, "width"), h = requiredInt(e, "height");
        // Multiplied in 64 bits because two sides of up to 2^24 would overflow an int. The limit
        // of 2^24 cells also bounds the memory that readData() may fill.
        if (int64_t(w) * h > (1 << 24)) fail(where(e) + " is too large");
        layer->layerSize_ = Size(float(w), float(h));
        layer->mapTileSize_ = map_->tileSize_;
        layer->layerOpacity_ = std::clamp(float(optionalDouble(e, "opacity", 1)), 0.0f, 1.0f);
        layer->setVisible(optionalInt(e, "visible", 1, 0, 1) != 0);
        float offX = float(optionalDouble(e, "offsetx", 0));
        float offY = float(optionalDouble(e, "offsety", 0));
        layer->setPosition(offX, -offY); // TMX offsets grow downward
        // The size counts map cells. Tiles larger than a cell may reach beyond it, which draw()
        // allows for.
        layer->setContentSize(Size(w * map_->tileSize_.width, h * map_->tileSize_.height));
        readProperties(e, layer->properties_);
        const tinyxml2::XMLElement* data = e->FirstChildElement("data");
        if (!data) fail("layer \"" + layer->layerName_ + "\" has no <data>");
        if (data->FirstChildElement("chunk")) fail("layer \"" + layer->layerName_ + "\" uses chunks (infinite map)");
        std::vector<uint32_t> raw;
        readData(data, size_t(w) * size_t(h), layer->layerName_, raw);
        layer->gids_.resize(raw.size());
        layer->flips_.resize(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            uint32_t gid = raw[i] & ~kTileFlipMask;
            // Gid 0 marks an empty cell and needs no tileset. Checking the others here turns a bad
            // id into a load error that names the cell.
            if (gid != 0 && !map_->tilesetForGID(gid))
                fail("layer \"" + layer->layerName_ + "\": gid " + std::to_string(gid) + " at cell " + std::to_string(i) +
                     " belongs to no tileset");
            layer->gids_[i] = gid;
            // The top four bits fit in one byte. getTileGIDAt() shifts them back up by 28, and
            // draw() compares them with the flag constants shifted down.
            layer->flips_[i] = uint8_t(raw[i] >> 28);
        }
        layer->map_ = map_;
        map_->layers_.push_back(layer);
        // The layer was appended just before, so the first gets order 1, the next 2, and later
        // layers are drawn over earlier ones.
        map_->addChild(layer, int(map_->layers_.size()));
    }

    // Reads the cells in one of three forms, tile elements, CSV or base64, into raw gids that
    // still carry their flip bits. Whatever the form, the number of cells must match the layer
    // size at the end, because gids_ and flips_ are indexed without further checks.
    void readData(const tinyxml2::XMLElement* data, size_t expected, const std::string& layerName,
                  std::vector<uint32_t>& out) {
        std::string encoding = str(data, "encoding");
        std::string compression = str(data, "compression");
        std::string layer = "layer \"" + layerName + "\": ";
        if (encoding.empty()) {
            if (!compression.empty()) fail(layer + "compression without an encoding");
            for (const tinyxml2::XMLElement* t = data->FirstChildElement("tile"); t; t = t->NextSiblingElement("tile"))
                out.push_back(uint32_t(optionalInt(t, "gid", 0, 0, 0xFFFFFFFFLL)));
        } else if (encoding == "csv") {
            if (!compression.empty()) fail(layer + "compression \"" + compression + "\" with CSV data");
            std::string text = elementText(data);
            size_t i = 0;
            while (i < text.size()) {
                while (i < text.size() && std::strchr(" \t\r\n", text[i])) ++i;
                if (i >= text.size()) break;
                size_t j = i;
                while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
                // Two commas in a row or a minus sign leave j at i and fail. Ten digits are enough
                // for 4294967295, and a number that short cannot overflow the 64-bit conversion,
                // so the range test below is reliable.
                if (j == i || j - i > 10) fail(layer + "CSV data holds something that is not a tile id");
                unsigned long long v = std::strtoull(text.substr(i, j - i).c_str(), nullptr, 10);
                if (v > 0xFFFFFFFFULL) fail(layer + "CSV tile id out of range");
                out.push_back(uint32_t(v));
                i = j;
                while (i < text.size() && std::strchr(" \t\r\n", text[i])) ++i;
                if (i < text.size()) {
                    if (text[i] != ',') fail(layer + "CSV data holds something that is not a tile id");
                    // A comma after the last number is accepted: the loop then finds no more text
                    // and adds no cell.
                    ++i;
                }
            }
        } else if (encoding == "base64") {
            Bytes packed, bytes;
            if (!base64Decode(elementText(data), packed)) fail(layer + "data is not valid base64");
            std::string err;
            // A cell takes four bytes, so a 10 by 10 layer gets a limit of 401. A stream that
            // unpacks to far more is stopped early instead of filling memory.
            size_t limit = expected * 4 + 1;
            if (compression.empty()) {
                bytes = std::move(packed);
            } else if (compression == "zlib") {
                if (!zlibDecompress(packed.data(), packed.size(), bytes, err, limit))
                    fail(layer + "zlib data cannot be unpacked: " + err);
            } else if (compression == "gzip") {
                if (!gzipDecompress(packed.data(), packed.size(), bytes, err, limit))
                    fail(layer + "gzip data cannot be unpacked: " + err);
            } else {
                fail(layer + "unknown compression \"" + compression + "\"");
            }
            if (bytes.size() % 4 != 0) fail(layer + "data is not a whole number of tile ids");
            out.resize(bytes.size() / 4);
            for (size_t k = 0; k < out.size(); ++k) // little-endian 32-bit gids
                out[k] = uint32_t(bytes[4 * k]) | uint32_t(bytes[4 * k + 1]) << 8 | uint32_t(bytes[4 * k + 2]) << 16 |
                         uint32_t(bytes[4 * k + 3]) << 24;
        } else {
            fail(layer + "unknown encoding \"" + encoding + "\"");
        }
        if (out.size() != expected)
            fail(layer + "data holds " + std::to_string(out.size()) + " tiles, the layer needs " + std::to_string(expected));
    }

    void readObjectGroup(const tinyxml2::XMLElement* e) {
        auto* group = new TMXObjectGroup();
        // Handed to the autorelease pool at once, so that a fail() in one of its objects does not
        // leave the group without an owner.
        group->autorelease();
        group->groupName_ = str(e, "name");
        readProperties(e, group->properties_);
        for (const tinyxml2::XMLElement* o = e->FirstChildElement("object"); o; o = o->NextSiblingElement("object"))
            group->objects_.push_back(readObject(o));
        map_->objectGroups_.pushBack(group);
    }

    ValueMap readObject(const tinyxml2::XMLElement* o) {
        ValueMap m;
        m["id"] = Value(optionalInt(o, "id", 0, 0, 1LL << 31));
        m["name"] = Value(str(o, "name"));
        // Newer editors call the object's type its "class".
        m["type"] = Value(o->Attribute("type") ? str(o, "type") : str(o, "class"));
        // A position is required; a missing width or height counts as 0.
        double x = requiredDouble(o, "x"), y = requiredDouble(o, "y");
        double w = optionalDouble(o, "width", 0), h = optionalDouble(o, "height", 0);
        bool point = o->FirstChildElement("point") != nullptr;
        const tinyxml2::XMLElement* poly = o->FirstChildElement("polygon");
        // Polygon and polyline are handled alike from here on. The resulting map does not record
        // which of the two it was.
        if (!poly) poly = o->FirstChildElement("polyline");
        bool tileObject = o->Attribute("gid") != nullptr;
        if (point) w = h = 0;
        // Measured upward from the map's bottom. Rectangles and ellipses hang down from their TMX
        // y, so their bottom edge is tmxY + height; tile objects already sit on their TMX y.
        double yUp = (point || poly || tileObject) ? mapHeightPx_ - y : mapHeightPx_ - y - h;
        // These entries are written by type, and m["rotation"], m["gid"] and m["points"] appear
        // just for objects that have them, so callers must test for those keys.
        m["x"] = Value(float(x));
        m["y"] = Value(float(yUp));
        m["width"] = Value(float(w));
        m["height"] = Value(float(h));
        if (o->Attribute("rotation")) m["rotation"] = Value(float(requiredDouble(o, "rotation")));
        if (tileObject) {
            long long gid;
            if (!parseIntText(o->Attribute("gid"), gid) || gid < 0 || gid > 0xFFFFFFFFLL)
                fail(where(o) + " has a bad gid");
            // The flip bits are dropped, so a flipped tile object is stored with the plain gid.
            m["gid"] = Value(int(uint32_t(gid) & ~kTileFlipMask));
        }
        // Kept as the file's text. The coordinates in it are not turned over as the object's y is,
        // so a reader has to negate their y.
        if (poly) m["points"] = Value(str(poly, "points"));
        // Custom properties win over the attributes of the same name.
        ValueMap custom;
        readProperties(o, custom);
        // This must come after the attributes are stored, as the later value replaces the earlier.
        // A custom "name" therefore also decides what getObject() finds.
        for (auto& [k, v] : custom) m[k] = std::move(v);
        return m;
    }

    TMXTiledMap* map_;
    std::string file_, dir_;
    float mapHeightPx_ = 0;
    std::vector<std::vector<std::pair<uint32_t, ValueMap>>> pendingTiles_; // per tileset
};

// ---------------------------------------------------------------------------------------------

TMXTiledMap::TMXTiledMap() = default;

TMXTiledMap::~TMXTiledMap() {
    // layers_ holds plain pointers, and a layer retained by someone else would otherwise keep
    // pointing at the destroyed map. draw() tests map_ first.
    for (TMXLayer* l : layers_) l->map_ = nullptr; // a layer kept elsewhere stops drawing
    for (Texture* t : tilesetTextures_)
        if (t) t->release();
}

TMXTiledMap* TMXTiledMap::create(const std::string& file) {
    Bytes bytes;
    if (!files().readBytes(file, bytes)) {
        log("TMX %s: cannot read the file", file.c_str());
        return nullptr;
    }
    return createWithXML(std::string(bytes.begin(), bytes.end()), file);
}

// file is not read here. Its folder is the base for relative tileset and picture paths, and its
// name appears in log lines.
TMXTiledMap* TMXTiledMap::createWithXML(const std::string& xml, const std::string& file) {
    auto* map = new TMXTiledMap();
    map->file_ = file;
    try {
        TMXParser parser(map, file);
        parser.parse(xml);
    } catch (const TMXError& e) {
        log("TMX %s: %s", file.c_str(), e.message.c_str());
        // The map is deleted directly because it has not yet been given to the autorelease pool.
        // Moving autorelease() above the parse would make this a double release.
        delete map;
        return nullptr;
    }
    map->setAnchorPoint(Vec2::ZERO);
    map->setContentSize(Size(map->mapSize_.width * map->tileSize_.width, map->mapSize_.height * map->tileSize_.height));
    map->autorelease();
    return map;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& name) const {
    // Names need not be unique; the first match in file order is returned.
    for (TMXLayer* l : layers_)
        if (l->getLayerName() == name) return l;
    return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& name) const {
    for (TMXObjectGroup* g : objectGroups_)
        if (g->getGroupName() == name) return g;
    return nullptr;
}

// Flip bits are ignored. The pointer refers to the map's own table, so it must not be used after
// the map is gone; getPropertiesForGID() gives a copy instead.
const ValueMap* TMXTiledMap::findPropertiesForGID(uint32_t gid) const {
    auto it = tileProperties_.find(gid & ~kTileFlipMask);
    return it == tileProperties_.end() ? nullptr : &it->second;
}

ValueMap TMXTiledMap::getPropertiesForGID(uint32_t gid) const {
    const ValueMap* p = findPropertiesForGID(gid);
    return p ? *p : ValueMap{};
}

const TMXTilesetInfo* TMXTiledMap::tilesetForGID(uint32_t gid) const {
    gid &= ~kTileFlipMask;
    // The set with the highest first gid not above the gid (sets are not always sorted).
    const TMXTilesetInfo* best = nullptr;
    for (const auto& ts : tilesets_)
        if (gid >= ts.firstGid && (!best || ts.firstGid > best->firstGid)) best = &ts;
    // The best set may still end before the gid. With 100 tiles from gid 1 and another set from
    // 201, gid 150 picks the first set, which does not contain it, so the result is null.
    return best && best->contains(gid) ? best : nullptr;
}

Texture* TMXTiledMap::textureForTileset(size_t i) const {
    if (i >= tilesets_.size()) return nullptr;
    if (!tilesetTextureTried_[i]) {
        // Marked before the attempt, so a missing picture is looked for and logged once and not
        // again on each frame.
        tilesetTextureTried_[i] = true;
        const std::string& src = tilesets_[i].imageSource;
        if (src.empty()) {
            log("TMX %s: tileset \"%s\" has no picture; its tiles are not drawn", file_.c_str(), tilesets_[i].name.c_str());
        } else if (Texture* t = Director::getInstance()->getTextureCache()->addImage(src)) {
            // This reference belongs to the map and is released in its destructor. It also raises
            // the count above 1, so removeUnusedTextures() leaves the picture in the cache.
            t->retain();
            t->setNearestFilter(true); // no bleeding between neighbouring tiles of the sheet
            tilesetTextures_[i] = t;
        } else {
            log("TMX %s: tileset picture %s is missing; its tiles are not drawn", file_.c_str(), src.c_str());
        }
    }
    return tilesetTextures_[i];
}

// ---------------------------------------------------------------------------------------------

ValueMap TMXObjectGroup::getObject(const std::string& name) const {
    // The first object with the name wins, and the caller gets a copy. An empty map means that
    // none was found.
    for (const auto& o : objects_) {
        auto it = o.find("name");
        if (it != o.end() && it->second.asString() == name) return o;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

TMXLayer* TMXLayer::create() { return createAndInit<TMXLayer>(); }

uint32_t TMXLayer::getTileGIDAt(const Vec2& c, uint32_t* flags) const {
    // Rounded down before the cast, because int(-0.5) would be 0 and a point just outside the
    // layer would hit its first cell.
    int x = int(std::floor(c.x)), y = int(std::floor(c.y));
    // Cleared first, so a cell outside the layer reports no flips along with gid 0.
    if (flags) *flags = 0;
    if (x < 0 || y < 0 || x >= int(layerSize_.width) || y >= int(layerSize_.height)) return 0;
    // Rows are counted from the top. In a layer 5 cells wide, column 2 of row 1 is index 7.
    size_t i = size_t(y) * size_t(layerSize_.width) + size_t(x);
    if (flags) *flags = uint32_t(flips_[i]) << 28;
    return gids_[i];
}

// Gives the lower left corner of a cell in layer coordinates. In a layer 10 rows high with
// 32-pixel cells, row 0 starts at y = 9 * 32 = 288. Cells outside the layer are worked out the
// same way, without a check.
Vec2 TMXLayer::getPositionAt(const Vec2& c) const {
    return {std::floor(c.x) * mapTileSize_.width, (layerSize_.height - 1 - std::floor(c.y)) * mapTileSize_.height};
}

void TMXLayer::draw(Renderer& r, const Affine& t) {
    if (!map_ || gids_.empty()) return;
    // Two opacities combine: the layer's own from 0 to 1, and the node's from 0 to 255. A layer at
    // 0.5 on a node at 128 gets about 0.25.
    float alpha = layerOpacity_ * displayedOpacity_ / 255.0f;
    if (alpha <= 0) return;
    int W = int(layerSize_.width), H = int(layerSize_.height);
    float tw = mapTileSize_.width, th = mapTileSize_.height;

    // Only the cells under the canvas: map its corners into the layer and take their bounds.
    const Size& canvas = r.getDesignSize();
    Affine inv = t.inverse();
    // If the layer is rotated, this is the box around the turned canvas. Some cells outside the
    // canvas are then drawn too, but none inside is lost.
    Rect view = inv.applyRect(Rect(0, 0, canvas.width, canvas.height));
    // Tiles may be taller or wider than a cell (they grow up and right from the cell's corner).
    float extraW = 0, extraH = 0;
    // Both start at 0, so tiles smaller than a cell do not shrink the range. A 64-pixel tile on
    // 32-pixel cells gives 32, one more cell to look at.
    for (const auto& ts : map_->getTilesets()) {
        extraW = std::max(extraW, ts.tileSize.width - tw + std::abs(ts.tileOffset.x));
        extraH = std::max(extraH, ts.tileSize.height - th + std::abs(ts.tileOffset.y));
    }
    // The range is widened to the left and below, since a tile there can reach into view from
    // outside it.
    int c0 = std::max(0, int(std::floor((view.getMinX() - extraW) / tw)));
    int c1 = std::min(W - 1, int(std::floor(view.getMaxX() / tw)));
    // Node y grows up; row 0 is the top row.
    int rowBottom = H - 1 - int(std::floor((view.getMinY() - extraH) / th));
    // With 10 rows of 32 pixels and a view from y 0 to 320, this gives 9 - 10 = -1, which the next
    // line raises to 0. The top of the view belongs to the lower row number.
    int rowTop = H - 1 - int(std::floor(view.getMaxY() / th));
    int r0 = std::max(0, rowTop), r1 = std::min(H - 1, rowBottom);
    if (c0 > c1 || r0 > r1) return;

    Color4B col(displayedColor_.r, displayedColor_.g, displayedColor_.b, uint8_t(alpha * 255 + 0.5f));
    Texture* batchTex = nullptr;
    // Sends the collected tiles as one draw call. It must run before batchTex changes, or the
    // tiles would be drawn with the wrong picture; with nothing collected it draws nothing.
    auto flush = [&] {
        if (!verts_.empty() && batchTex)
            r.drawTriangles(batchTex, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()),
                            BlendMode::Alpha);
        verts_.clear();
        indices_.clear();
    };
    const auto& sets = map_->getTilesets();
    // An index past the end means that no set has been chosen yet. Neighbouring cells often share
    // a set, so the last one is tried before searching again.
    size_t lastSet = sets.size();
    for (int row = r0; row <= r1; ++row) {
        for (int colI = c0; colI <= c1; ++colI) {
            size_t i = size_t(row) * size_t(W) + size_t(colI);
            uint32_t gid = gids_[i];
            if (!gid) continue;
            if (lastSet >= sets.size() || !sets[lastSet].contains(gid)) {
                const TMXTilesetInfo* ts = map_->tilesetForGID(gid);
                if (!ts) continue;
                // tilesetForGID() returns a pointer into this same vector, so the difference is
                // the set's index, which textureForTileset() needs.
                lastSet = size_t(ts - sets.data());
            }
            const TMXTilesetInfo& ts = sets[lastSet];
            Texture* tex = map_->textureForTileset(lastSet);
            // A tileset without a picture leaves its cells blank, and the rest of the layer is
            // still drawn.
            if (!tex) continue;
            if (tex != batchTex) {
                flush();
                batchTex = tex;
            }
            Rect rc = ts.rectForGID(gid);
            // Texture coordinates are scaled by the loaded picture's real size, not by the size
            // stated in the tileset, which may be absent.
            float iw = float(tex->getPixelsWide()), ih = float(tex->getPixelsHigh());
            // Row 0 is drawn highest, hence H - 1 - row. The tile offset grows downward in the
            // file and is subtracted for y.
            float x0 = colI * tw + ts.tileOffset.x, y0 = (H - 1 - row) * th - ts.tileOffset.y;
            float x1 = x0 + ts.tileSize.width, y1 = y0 + ts.tileSize.height;
            // Screen corners tl, tr, bl, br as (s, t) in the tile picture (t down); flips as the
            // editor applies them: diagonal first, then horizontal and vertical.
            float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
            uint8_t f = flips_[i];
            // Goes from a screen corner back to the picture, so the flips are undone in reverse,
            // diagonal last. With horizontal and diagonal set, the top left corner goes from (0,
            // 0) to (1, 0) to (0, 1): it shows the picture's bottom left, a clockwise quarter
            // turn.
            for (auto& c : st) {
                if (f & (kTileFlippedVertically >> 28)) c[1] = 1 - c[1];
                if (f & (kTileFlippedHorizontally >> 28)) c[0] = 1 - c[0];
                if (f & (kTileFlippedDiagonally >> 28)) std::swap(c[0], c[1]);
            }
            // Same corner order as st: top left, top right, bottom left, bottom right. The two
            // arrays are read with one index.
            Vec2 pos[4] = {{x0, y1}, {x1, y1}, {x0, y0}, {x1, y0}};
            int base = int(verts_.size());
            for (int k = 0; k < 4; ++k) {
                Vertex v;
                v.pos = t.apply(pos[k]);
                v.color = col;
                v.u = (rc.getMinX() + st[k][0] * rc.size.width) / iw;
                v.v = (rc.getMinY() + st[k][1] * rc.size.height) / ih;
                verts_.push_back(v);
            }
            // Two triangles that share the edge from top right to bottom left. base makes the
            // indexes count from this tile's first vertex within the batch.
            int add[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
            indices_.insert(indices_.end(), add, add + 6);
        }
    }
    // Draws the last batch, which no change of texture has sent yet.
    flush();
}

} // namespace eng
