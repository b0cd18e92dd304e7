// Orthogonal tile maps in the TMX format written by the Tiled editor, read through the file
// service (so they may be scrambled like every asset).
//
// Conventions (see docs/tmx.md):
// - Tile coordinates are (column, row) with row 0 the TOP row, as TMX stores them.
// - Object "y" is measured UPWARD from the bottom of the map: y = mapHeightPx - tmxY - height for
//   rectangles and ellipses, mapHeightPx - tmxY for points, polygons and tile objects (whose TMX y
//   is already their bottom edge).
// - An object's custom properties override its attributes of the same name ("type" included).
// The map is a node (anchor (0, 0), content size = map size in pixels); its tile layers are child
// nodes in file order that draw their tiles.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Value.h"
#include "engine/core/Node.h"
#include "engine/render/Renderer.h"

namespace eng {

class Texture;

// Gid bits Tiled uses for flipped and rotated tiles.
constexpr uint32_t kTileFlippedHorizontally = 0x80000000u;
constexpr uint32_t kTileFlippedVertically = 0x40000000u;
constexpr uint32_t kTileFlippedDiagonally = 0x20000000u;
constexpr uint32_t kTileRotatedHexagonal120 = 0x10000000u;
constexpr uint32_t kTileFlipMask = 0xF0000000u;

struct TMXTilesetInfo {
    std::string name;
    uint32_t firstGid = 1;
    uint32_t tileCount = 0; // 0: unknown (no count and no image size given)
    Size tileSize;
    int spacing = 0, margin = 0, columns = 0;
    Vec2 tileOffset;        // drawing offset in pixels (x right, y down, as in TMX)
    std::string imageSource; // resource name of the tileset picture ("" when it has none)
    Size imageSize;
    // Texture rectangle (pixels, top-left origin) of a gid of this set.
    Rect rectForGID(uint32_t gid) const;
    bool contains(uint32_t gid) const { return gid >= firstGid && (tileCount == 0 || gid < firstGid + tileCount); }
};

class TMXTiledMap;

class TMXLayer : public Node {
public:
    static TMXLayer* create();
    const std::string& getLayerName() const { return layerName_; }
    // Size in tiles.
    const Size& getLayerSize() const { return layerSize_; }
    const Size& getMapTileSize() const { return mapTileSize_; }
    // Gid (flip flags stripped) at (column, row from the top); 0 for an empty cell or a
    // coordinate outside the layer.
    uint32_t getTileGIDAt(const Vec2& tileCoord, uint32_t* flags = nullptr) const;
    // All gids row by row from the top, flip flags stripped.
    const std::vector<uint32_t>& getTiles() const { return gids_; }
    const ValueMap& getProperties() const { return properties_; }
    Value getProperty(const std::string& name) const { return valueOf(properties_, name); }
    // Layer opacity from the file (0..1), multiplied into the node's displayed opacity.
    float getLayerOpacity() const { return layerOpacity_; }
    // Node-space position of a cell's lower-left corner.
    Vec2 getPositionAt(const Vec2& tileCoord) const;

    void draw(Renderer& r, const Affine& transform) override;

private:
    friend class TMXParser;
    friend class TMXTiledMap;
    std::string layerName_;
    Size layerSize_, mapTileSize_;
    std::vector<uint32_t> gids_;
    std::vector<uint8_t> flips_; // top four gid bits >> 28, per cell
    ValueMap properties_;
    float layerOpacity_ = 1;
    const TMXTiledMap* map_ = nullptr;
    std::vector<Vertex> verts_;
    std::vector<int> indices_;
};

class TMXObjectGroup : public Ref {
public:
    const std::string& getGroupName() const { return groupName_; }
    const ValueMap& getProperties() const { return properties_; }
    Value getProperty(const std::string& name) const { return valueOf(properties_, name); }
    // Objects in file order; each holds "id", "name", "type", "x", "y", "width", "height" (and
    // "rotation", "gid" when given) plus its custom properties.
    const ValueMapVector& getObjects() const { return objects_; }
    // First object with this name; an empty map when there is none.
    ValueMap getObject(const std::string& name) const;

private:
    friend class TMXParser;
    std::string groupName_;
    ValueMap properties_;
    ValueMapVector objects_;
};

class TMXTiledMap : public Node {
public:
    // Null with a log line naming the file and the problem when the map cannot be read.
    static TMXTiledMap* create(const std::string& file);
    // From TMX text; `file` names it in log lines and is the base for relative tileset paths.
    static TMXTiledMap* createWithXML(const std::string& xml, const std::string& file);
    ~TMXTiledMap() override;

    const Size& getMapSize() const { return mapSize_; }   // in tiles
    const Size& getTileSize() const { return tileSize_; } // in pixels
    TMXLayer* getLayer(const std::string& name) const;
    const std::vector<TMXLayer*>& getLayers() const { return layers_; }
    TMXObjectGroup* getObjectGroup(const std::string& name) const;
    const RefVector<TMXObjectGroup>& getObjectGroups() const { return objectGroups_; }
    const ValueMap& getProperties() const { return properties_; }
    Value getProperty(const std::string& name) const { return valueOf(properties_, name); }
    // Properties of a tile (flip flags ignored); an empty map when it has none.
    ValueMap getPropertiesForGID(uint32_t gid) const;
    const ValueMap* findPropertiesForGID(uint32_t gid) const;
    const std::vector<TMXTilesetInfo>& getTilesets() const { return tilesets_; }
    // The tileset a gid belongs to, or null.
    const TMXTilesetInfo* tilesetForGID(uint32_t gid) const;
    // Texture of a tileset (loaded on first use; null when its picture is missing).
    Texture* textureForTileset(size_t index) const;
    const std::string& getFileName() const { return file_; }

private:
    friend class TMXParser;
    TMXTiledMap();
    std::string file_;
    Size mapSize_, tileSize_;
    std::vector<TMXTilesetInfo> tilesets_;
    mutable std::vector<Texture*> tilesetTextures_; // retained, lazily
    mutable std::vector<bool> tilesetTextureTried_;
    std::vector<TMXLayer*> layers_; // children of the map
    RefVector<TMXObjectGroup> objectGroups_;
    ValueMap properties_;
    std::map<uint32_t, ValueMap> tileProperties_;
};

} // namespace eng
