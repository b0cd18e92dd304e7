/*
 * Checks the frame list that writeSheetPlist produces and how parseSheetPlist reads one. The first
 * test packs three frames, writes the plist and reads it twice: through readPlist and readValue,
 * which turn the XML into a PValue tree, and through the tool's parser. The separate reader
 * matters because a mistake shared by writer and parser would otherwise cancel out. The second
 * test gives the parser broken input and a plist with no frames.
 */
#include "Packer.h"
#include "Plist.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <memory>
#include <string>

using namespace vkc;

namespace {

// A minimal generic reader of XML property lists, independent of the tool's own reader:
// dict, string, integer, true and false, which is all a format-2 frame list uses.
struct PValue {
    // For true and false the element name is the value itself and text stays empty, so booleans
    // are compared through type.
    std::string type; // "dict", "string", "integer", "true", "false"
    std::string text;
    std::map<std::string, PValue> dict;
    std::vector<std::string> keyOrder;
};

// Recurses into dict values and takes the text of other elements. Problems are reported with
// EXPECT and ADD_FAILURE because GoogleTest's ASSERT macros work only in functions that return
// void.
PValue readValue(const tinyxml2::XMLElement* e) {
    PValue v;
    v.type = e->Name();
    if (v.type == "dict") {
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            EXPECT_STREQ(c->Name(), "key");
            const std::string key = c->GetText() ? c->GetText() : "";
            // Steps from the key to its value; the loop's own step then moves on to the next key.
            c = c->NextSiblingElement();
            if (!c) {
                ADD_FAILURE() << "key " << key << " without a value";
                break;
            }
            v.keyOrder.push_back(key);
            v.dict[key] = readValue(c);
        }
    } else if (e->GetText()) {
        v.text = e->GetText();
    }
    return v;
}

PValue readPlist(const std::string& xml) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    const auto* plist = doc.FirstChildElement("plist");
    EXPECT_NE(plist, nullptr);
    // An empty PValue has an empty type, so the caller's check for dict ends the test.
    if (!plist || !plist->FirstChildElement()) return {};
    EXPECT_STREQ(plist->Attribute("version"), "1.0");
    return readValue(plist->FirstChildElement());
}

} // namespace

TEST(Plist, FrameListHasTheStandardFormat2Layout) {
    // The second name holds &, < and >, so it survives only if the writer escapes it for XML.
    const std::vector<PackInput> in = {{"wenzi_queding.png", 120, 48}, {"a&b<c>.png", 7, 9}, {"tu_loading.png", 64, 64}};
    const PackResult pack = packFrames(in, {2, 4096});
    const std::string xml = writeSheetPlist(pack.frames, {"ui_tusu.png", pack.width, pack.height, "nearest"});

    const PValue root = readPlist(xml);
    ASSERT_EQ(root.type, "dict");
    ASSERT_TRUE(root.dict.count("frames"));
    ASSERT_TRUE(root.dict.count("metadata"));
    const PValue& frames = root.dict.at("frames");
    ASSERT_EQ(frames.dict.size(), in.size());
    for (const PackedFrame& f : pack.frames) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(frames.dict.count(f.name));
        const PValue& d = frames.dict.at(f.name);
        const std::string size = "{" + std::to_string(f.width) + "," + std::to_string(f.height) + "}";
        EXPECT_EQ(d.dict.at("frame").text, "{{" + std::to_string(f.x) + "," + std::to_string(f.y) + "}," + size + "}");
        // Frames are stored whole and upright: no offset, no rotation, and a source rectangle
        // equal to the full size.
        EXPECT_EQ(d.dict.at("offset").text, "{0,0}");
        EXPECT_EQ(d.dict.at("rotated").type, "false");
        EXPECT_EQ(d.dict.at("sourceColorRect").text, "{{0,0}," + size + "}");
        EXPECT_EQ(d.dict.at("sourceSize").text, size);
    }
    const PValue& meta = root.dict.at("metadata");
    EXPECT_EQ(meta.dict.at("format").type, "integer");
    EXPECT_EQ(meta.dict.at("format").text, "2");
    EXPECT_EQ(meta.dict.at("size").text, "{" + std::to_string(pack.width) + "," + std::to_string(pack.height) + "}");
    EXPECT_EQ(meta.dict.at("textureFileName").text, "ui_tusu.png");
    EXPECT_EQ(meta.dict.at("filter").text, "nearest");

    // The tool's own reader (used by the content check) gets the same frames back.
    const ParsedSheet parsed = parseSheetPlist(xml, "test.plist");
    EXPECT_TRUE(parsed.hasFrames);
    EXPECT_EQ(parsed.format, 2);
    EXPECT_EQ(parsed.width, pack.width);
    EXPECT_EQ(parsed.height, pack.height);
    for (const PackedFrame& f : pack.frames) {
        ASSERT_TRUE(parsed.frames.count(f.name)) << f.name;
        const PlistFrame& p = parsed.frames.at(f.name);
        EXPECT_EQ(p.x, f.x);
        EXPECT_EQ(p.y, f.y);
        EXPECT_EQ(p.width, f.width);
        EXPECT_EQ(p.height, f.height);
        EXPECT_FALSE(p.rotated);
    }
}

TEST(Plist, ReaderRejectsMalformedAndSkipsNonFrameLists) {
    EXPECT_THROW(parseSheetPlist("<plist><dict><key>frames</key>", "cut.plist"), std::runtime_error);
    EXPECT_THROW(parseSheetPlist("<notaplist/>", "other.plist"), std::runtime_error);
    // The second pair has one number instead of two, so the rectangle cannot be read.
    EXPECT_THROW(parseSheetPlist("<plist><dict><key>frames</key><dict><key>x.png</key><dict>"
                                 "<key>frame</key><string>{{1,2},{3}}</string></dict></dict></dict></plist>",
                                 "badrect.plist"),
                 std::runtime_error);
    // A particle description is a plist without "frames".
    const ParsedSheet particle = parseSheetPlist(
        "<plist version=\"1.0\"><dict><key>maxParticles</key><integer>50</integer></dict></plist>", "p.plist");
    EXPECT_FALSE(particle.hasFrames);
}
