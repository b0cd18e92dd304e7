// TMX tile maps: tilesets (embedded and external), tile properties by gid, CSV and base64 layer
// data (plain, zlib, gzip), flip flags, object groups with y measured upward and custom properties
// overriding attributes, drawing, and broken documents.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Renderer.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "tests/support/HeadlessHost.h"

using namespace eng;

namespace {

struct TmxFixture : ::testing::Test {
    std::vector<std::string> logs;
    int sink = 0;
    void SetUp() override {
        Director::getInstance()->reset();
        auto fp = std::make_unique<PlainFileProvider>();
        fp->searchPaths = {std::string(VK_TEST_FIXTURES) + "/"};
        setFileProvider(std::move(fp));
        sink = addLogSink([this](const std::string& l) { logs.push_back(l); });
    }
    void TearDown() override {
        removeLogSink(sink);
        Director::getInstance()->reset();
        setFileProvider(std::make_unique<PlainFileProvider>());
    }
};

// The second tile layer of the fixture (written as zlib, gzip and plain base64).
std::vector<uint32_t> secondLayer() {
    std::vector<uint32_t> v(24, 0);
    v[2 * 4 + 1] = 2;
    v[5 * 4 + 3] = 3;
    return v;
}

} // namespace

TEST_F(TmxFixture, ReadsTilesetsLayersAndTilePropertiesByGid) {
    TMXTiledMap* map = TMXTiledMap::create("tmx/stage.tmx");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getMapSize(), Size(4, 6));
    EXPECT_EQ(map->getTileSize(), Size(32, 32));
    EXPECT_EQ(map->getContentSize(), Size(128, 192));
    EXPECT_EQ(map->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(map->getProperty("title").asString(), "fixture");
    ASSERT_EQ(map->getTilesets().size(), 2u);
    EXPECT_EQ(map->getTilesets()[1].name, "extra"); // read from extra.tsx
    EXPECT_EQ(map->getTilesets()[1].imageSource, "tmx/tiles.png");

    TMXLayer* obstacle = map->getLayer("obstacle");
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->getLayerSize(), Size(4, 6));
    // (column, row) with row 0 the top row.
    uint32_t gid = obstacle->getTileGIDAt(Vec2(0, 0));
    EXPECT_EQ(gid, 2u);
    EXPECT_EQ(map->getPropertiesForGID(gid)["collision"].asString(), "true");
    EXPECT_TRUE(map->getPropertiesForGID(gid)["collision"].asBool());
    uint32_t flags = 0;
    EXPECT_EQ(obstacle->getTileGIDAt(Vec2(3, 1), &flags), 1u); // stored with the horizontal flip bit
    EXPECT_EQ(flags, kTileFlippedHorizontally);
    EXPECT_TRUE(map->getPropertiesForGID(1).empty());
    EXPECT_EQ(map->getPropertiesForGID(3)["collision"].asString(), "false");
    EXPECT_EQ(map->getPropertiesForGID(3)["hp"].asInt(), 5);
    EXPECT_EQ(map->getPropertiesForGID(2 | kTileFlippedVertically)["collision"].asString(), "true");
    // Bottom row, external tileset (first gid 5): its tile 1.
    EXPECT_EQ(obstacle->getTileGIDAt(Vec2(0, 5)), 6u);
    EXPECT_EQ(map->getPropertiesForGID(6)["kind"].asString(), "rock");
    EXPECT_TRUE(map->getPropertiesForGID(6)["solid"].asBool());
    EXPECT_EQ(obstacle->getTileGIDAt(Vec2(0, 1)), 0u);
    EXPECT_EQ(obstacle->getTileGIDAt(Vec2(4, 0)), 0u);  // outside
    EXPECT_EQ(obstacle->getTileGIDAt(Vec2(-1, 0)), 0u); // outside

    // The same tiles written three ways decode the same, flip bits stripped.
    for (const char* name : {"obstacle_zlib", "obstacle_gzip", "obstacle_raw"}) {
        TMXLayer* l = map->getLayer(name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_EQ(l->getTiles(), secondLayer()) << name;
    }
    EXPECT_FLOAT_EQ(map->getLayer("obstacle_zlib")->getLayerOpacity(), 0.5f);
    EXPECT_FALSE(map->getLayer("obstacle_raw")->isVisible());
    EXPECT_TRUE(map->getLayer("obstacle")->isVisible());
    EXPECT_EQ(map->getLayer("nope"), nullptr);
}

TEST_F(TmxFixture, LargeLayersDecodeAlikeInEveryEncoding) {
    // 40 x 50 tiles: dynamic-Huffman zlib at two levels, stored blocks, gzip, all equal to CSV.
    TMXTiledMap* map = TMXTiledMap::create("tmx/large.tmx");
    ASSERT_NE(map, nullptr);
    const auto& csv = map->getLayer("csv")->getTiles();
    ASSERT_EQ(csv.size(), 2000u);
    for (const char* name : {"zlib9", "zlib1", "stored", "gzip"}) {
        ASSERT_NE(map->getLayer(name), nullptr) << name;
        EXPECT_EQ(map->getLayer(name)->getTiles(), csv) << name;
    }
    // Row 49 is the bottom row: its cells start at node y 0.
    EXPECT_EQ(map->getLayer("csv")->getPositionAt(Vec2(0, 49)), Vec2(0, 0));
}

TEST_F(TmxFixture, ObjectsMeasureYUpwardAndCustomPropertiesOverrideAttributes) {
    TMXTiledMap* map = TMXTiledMap::create("tmx/stage.tmx");
    ASSERT_NE(map, nullptr);
    TMXObjectGroup* enemy = map->getObjectGroup("enemy");
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->getProperty("type").asInt(), 3);
    EXPECT_EQ(map->getObjectGroup("missing"), nullptr);
    const ValueMapVector& objs = enemy->getObjects();
    ASSERT_EQ(objs.size(), 3u);

    // Point at TMX (64, 100) on a 192-high map: 92 up from the bottom.
    const ValueMap& point = objs[0];
    EXPECT_FLOAT_EQ(valueOf(point, "x").asFloat(), 64);
    EXPECT_FLOAT_EQ(valueOf(point, "y").asFloat(), 92);
    EXPECT_FLOAT_EQ(valueOf(point, "height").asFloat(), 0);
    EXPECT_EQ(valueOf(point, "type").asInt(), 1); // custom "type", the attribute is empty
    EXPECT_EQ(valueOf(point, "enemyid").asInt(), 40001);
    EXPECT_FLOAT_EQ(valueOf(point, "speed").asFloat(), 2.5f);
    EXPECT_EQ(valueOf(point, "isBoss").asInt(), 0);
    EXPECT_EQ(valueOf(point, "name").asString(), "spawn");
    EXPECT_EQ(valueOf(point, "id").asInt(), 1);

    // Rectangle at TMX y 20, height 40: its bottom edge is 192 - 20 - 40 = 132 up.
    const ValueMap& rect = objs[1];
    EXPECT_FLOAT_EQ(valueOf(rect, "y").asFloat(), 132);
    EXPECT_FLOAT_EQ(valueOf(rect, "width").asFloat(), 30);
    EXPECT_EQ(valueOf(rect, "type").asString(), "0"); // custom wins over type="spawner"
    EXPECT_EQ(valueOf(rect, "id").asInt(), 7);        // custom wins over id="2"
    EXPECT_EQ(valueOf(rect, "note").asString(), "two\nlines");
    EXPECT_EQ(enemy->getObject("crate").size(), rect.size());

    // Without a custom property the attribute stays.
    EXPECT_EQ(valueOf(objs[2], "type").asString(), "plain");
    EXPECT_FLOAT_EQ(valueOf(objs[2], "y").asFloat(), -32);
    EXPECT_TRUE(valueOf(objs[2], "enemyid").isNull());
}

TEST_F(TmxFixture, DrawsVisibleLayersWhereTheMapIs) {
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    TMXTiledMap* map = TMXTiledMap::create("tmx/stage.tmx");
    ASSERT_NE(map, nullptr);
    scene->addChild(map);
    Renderer* r = Director::getInstance()->getRenderer();
    ASSERT_NE(r, nullptr);
    auto pixel = [&](int x, int canvasY) {
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(r->readPixels(px, w, h));
        size_t i = (size_t(h - 1 - canvasY) * size_t(w) + size_t(x)) * 4;
        return Color4B(px[i], px[i + 1], px[i + 2], px[i + 3]);
    };
    map->getLayer("obstacle_gzip")->setVisible(false);
    vktest::stepFrames(1);
    // Top-left cell holds gid 2, the green tile; the map's top row is canvas y 160..192.
    Color4B c = pixel(16, 176);
    EXPECT_GT(c.g, 150);
    EXPECT_LT(c.r, 100);
    // Cell (3, 5) holds the blue tile in the zlib, gzip and raw layers; with the gzip one hidden
    // here and the raw one hidden in the file, only the half-opaque zlib layer shows it.
    Color4B blue = pixel(3 * 32 + 16, 16);
    EXPECT_GT(blue.b, 60);
    EXPECT_LT(blue.b, 180);
    // Moving the map moves its tiles.
    map->setPosition(200, 300);
    vktest::stepFrames(1);
    c = pixel(216, 476);
    EXPECT_GT(c.g, 150);
    EXPECT_EQ(pixel(16, 176).g, 0);
}

TEST_F(TmxFixture, BrokenDocumentsGiveNullAndALogLine) {
    auto doc = [](const std::string& mapAttrs, const std::string& body) {
        return "<?xml version=\"1.0\"?><map orientation=\"orthogonal\" " + mapAttrs + ">" +
               "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"4\" columns=\"2\">"
               "<image source=\"tiles.png\" width=\"64\" height=\"64\"/></tileset>" +
               body + "</map>";
    };
    const std::string size = "width=\"2\" height=\"2\" tilewidth=\"32\" tileheight=\"32\"";
    auto layer = [](const std::string& dataAttrs, const std::string& data) {
        return "<layer name=\"l\" width=\"2\" height=\"2\"><data " + dataAttrs + ">" + data + "</data></layer>";
    };
    struct Case {
        const char* what;
        std::string xml;
        const char* expect; // part of the log line
    };
    const Case cases[] = {
        {"bad XML", "<map width=\"2\"", "bad XML"},
        {"wrong root", "<tileset/>", "not <map>"},
        {"missing width", doc("height=\"2\" tilewidth=\"32\" tileheight=\"32\"", ""), "\"width\""},
        {"non-numeric tile width", doc("width=\"2\" height=\"2\" tilewidth=\"big\" tileheight=\"32\"", ""), "tilewidth"},
        {"isometric", "<map orientation=\"isometric\" " + size + "/>", "isometric"},
        {"infinite", "<map infinite=\"1\" " + size + "/>", "infinite"},
        {"tileset without tile size", "<map " + size + "><tileset firstgid=\"1\" name=\"x\"/></map>", "tilewidth"},
        {"missing external tileset", "<map " + size + "><tileset firstgid=\"1\" source=\"gone.tsx\"/></map>", "gone.tsx"},
        {"gid out of range", doc(size, layer("encoding=\"csv\"", "1,2,3,9")), "gid 9"},
        {"CSV too short", doc(size, layer("encoding=\"csv\"", "1,2,3")), "needs 4"},
        {"CSV garbage", doc(size, layer("encoding=\"csv\"", "1,x,2,3")), "not a tile id"},
        {"base64 too short", doc(size, layer("encoding=\"base64\" compression=\"zlib\"", "eJxjZGBgYAJiZiAGAAA0AAc=")), "needs 4"},
        {"plain base64 not whole ids", doc(size, layer("encoding=\"base64\"", "AQAAAAIAAAADAAAABAAA")), "whole number"},
        {"bad base64", doc(size, layer("encoding=\"base64\"", "!!!!")), "base64"},
        {"truncated zlib", doc(size, layer("encoding=\"base64\" compression=\"zlib\"", "eJxjZGBgYAJiZiBmAQ==")), "zlib"},
        {"zlib checksum", doc(size, layer("encoding=\"base64\" compression=\"zlib\"", "eJxjZGBgYAJiZiBmAWIAAGAA9A==")), "checksum"},
        {"gzip that is not", doc(size, layer("encoding=\"base64\" compression=\"gzip\"", "AQAAAAIAAAADAAAABAAAAA==")), "gzip"},
        {"unknown encoding", doc(size, layer("encoding=\"hex\"", "00")), "unknown encoding"},
        {"unknown compression", doc(size, layer("encoding=\"base64\" compression=\"zstd\"", "AA==")), "zstd"},
        {"layer without data", doc(size, "<layer name=\"l\" width=\"2\" height=\"2\"/>"), "no <data>"},
        {"object without x", doc(size, "<objectgroup name=\"enemy\"><object id=\"1\" y=\"3\"/></objectgroup>"), "\"x\""},
        {"property without name", doc(size, "<objectgroup name=\"e\"><properties><property value=\"1\"/></properties></objectgroup>"), "no name"},
        {"int property that is not", doc(size, "<properties><property name=\"n\" type=\"int\" value=\"one\"/></properties>"), "not an int"},
        {"tile id beyond the set", "<map " + size + "><tileset firstgid=\"1\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"2\"><tile id=\"5\"/></tileset></map>", "beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        EXPECT_EQ(TMXTiledMap::createWithXML(c.xml, "tmx/broken.tmx"), nullptr);
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find("tmx/broken.tmx"), std::string::npos) << logs[0];
        EXPECT_NE(logs[0].find(c.expect), std::string::npos) << logs[0];
    }
    // A well-formed document built the same way loads.
    EXPECT_NE(TMXTiledMap::createWithXML(doc(size, layer("encoding=\"base64\" compression=\"zlib\"",
                                                        "eJxjZGBgYAJiZiBmAWIAAGAACw==")),
                                         "tmx/broken.tmx"),
              nullptr);
    logs.clear();
    EXPECT_EQ(TMXTiledMap::create("tmx/absent.tmx"), nullptr);
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs[0].find("tmx/absent.tmx"), std::string::npos);
}
