/*
 * Runs the content builder and the asset checker on a small content tree in a temp folder. Each
 * test starts from a new tree, builds it through the same options, and reads the outputs back by
 * undoing the scrambling with the shared key. The build tests cover what is written, what a later
 * build redoes or removes, and how bad sources are reported. The check tests build first and then
 * compare the output folder with name lists they write themselves, so a failed build would make
 * their results meaningless.
 */
#include "Build.h"
#include "Check.h"
#include "FileUtil.h"
#include "Image.h"
#include "Plist.h"
#include "Scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace vkc;

namespace {

// Builds and read-backs must use the same key, or the outputs do not unscramble.
const std::string kKey = "Tk9#pQ";

std::string svg(int w, int h, const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\">" + body + "</svg>";
}

// Makes the parent folders and replaces any earlier content. The stream is a temporary, so the
// file is closed before the next statement runs or builds from it.
void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Puts a report's messages in one string, both for failure output and for searching them.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

// A content tree with one of everything, a fake synthesiser and a fake font in a temp folder.
class ContentBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/vkcontent-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        content = root / "content";
        out = root / "assets";

        // A folder under art/sheets becomes one sheet: this one is written as UI/ui_test.png and
        // UI/ui_test.plist.
        const fs::path sheet = content / "art/sheets/UI/ui_test";
        // Half-transparent red: checks that the written PNG is not premultiplied.
        put(sheet / "wenzi_a.svg", svg(10, 8, "<rect width=\"10\" height=\"8\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"));
        put(sheet / "wenzi_b.svg", svg(20, 4, "<rect width=\"20\" height=\"4\" fill=\"#00ff00\"/>"));
        put(sheet / "sheet.json", R"({"filter":"nearest"})");
        put(content / "art/sheets/game/zidan/bullet.svg", svg(6, 6, "<circle cx=\"3\" cy=\"3\" r=\"3\" fill=\"#fff\"/>"));
        put(content / "art/images/game/logo2.svg", svg(40, 30, "<rect width=\"40\" height=\"30\" fill=\"#123456\"/>"));
        Image raw(3, 2);
        // Opaque grey reads the same in either channel order and with or without premultiplied
        // alpha.
        std::fill(raw.pixels.begin(), raw.pixels.end(), 0xff808080u);
        // The encoded bytes are kept so that the built copy can be compared with them exactly.
        rawPng = encodePng(raw);
        writeFileAtomic(content / "art/images/UI/raw.png", rawPng);
        writeFileAtomic(content / "art/sheets/game/zidan/dot.png", rawPng);
        // This file, the root README, the manifest and the hidden file below must not reach the
        // output.
        put(content / "art/README.md", "notes");
        put(content / "json/tips.json", "{\"a\":1}");
        put(content / "UI/xiaoxi.csb", "layout");
        put(content / "README.md", "conventions");
        put(content / "manifest/shell.txt", "json/tips.json\n");
        put(content / ".hidden", "x");
        put(content / "audio/effcet_anjian.recipe", "click recipe");

        vksfx = root / "fake-vksfx.sh";
        // Stands in for the synthesiser by copying its first argument to its second, so the built
        // mp3 holds the recipe's text and can be compared.
        put(vksfx, "#!/bin/sh\ncp \"$1\" \"$2\"\n");
        fs::permissions(vksfx, fs::perms::owner_all);
        font = root / "font.ttc";
        put(font, "font bytes");
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing. One test also calls this
        // by hand between its cases.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Built anew on each call, so a test can change its own copy. The state file lies beside the
    // output folder, and keeping it between calls is what lets a second build skip work.
    BuildOptions options() const {
        BuildOptions o;
        o.contentDir = content;
        o.outDir = out;
        o.stateFile = root / "state.txt";
        o.key = kKey;
        o.vksfx = vksfx;
        o.font = font;
        o.toolSignature = "test";
        o.jobs = 4;
        return o;
    }

    Bytes asset(const std::string& name) const {
        Bytes b = readFile(out / name);
        // Scrambling a second time with the same key gives back the original bytes, so no separate
        // reverse step is needed.
        scramble(b, kKey);
        return b;
    }

    fs::path root, content, out, vksfx, font;
    Bytes rawPng;
};

} // namespace

TEST_F(ContentBuild, WritesEveryOutputScrambled) {
    const BuildReport r = buildContent(options());
    ASSERT_TRUE(r.ok()) << joined(r.errors);

    const std::vector<std::string> expected = {
        "UI/ui_test.png", "UI/ui_test.plist", "game/zidan.png", "game/zidan.plist", "game/logo2.png",
        "UI/raw.png", "json/tips.json", "UI/xiaoxi.csb", "audio/effcet_anjian.mp3", "fonts/YAFont.ttf"};
    for (const auto& name : expected) EXPECT_TRUE(contains(r.built, name)) << name;
    // Together with the loop above, the equal count shows that nothing beyond the expected names
    // was built.
    EXPECT_EQ(r.built.size(), expected.size()) << joined(r.built);
    for (const char* absent : {"README.md", "manifest/shell.txt", ".hidden", "art/README.md"})
        EXPECT_FALSE(fs::exists(out / absent)) << absent;

    // Copies come back byte for byte after unscrambling, and are not stored in the clear.
    EXPECT_NE(readFile(out / "json/tips.json"), asset("json/tips.json"));
    const std::map<std::string, std::string> copies = {
        {"json/tips.json", "{\"a\":1}"}, {"UI/xiaoxi.csb", "layout"},
        {"audio/effcet_anjian.mp3", "click recipe"}, {"fonts/YAFont.ttf", "font bytes"}};
    for (const auto& [name, text] : copies) {
        const Bytes b = asset(name);
        EXPECT_EQ(std::string(b.begin(), b.end()), text) << name;
    }
    // A single PNG is passed through as it is, not decoded and encoded again.
    EXPECT_EQ(asset("UI/raw.png"), rawPng);

    const RgbaImage logo = decodePngRgba(asset("game/logo2.png"), "logo2");
    EXPECT_EQ(logo.width, 40);
    EXPECT_EQ(logo.height, 30);
    // The fill is #123456, so 0x12 first and 0x56 third also prove the order of the channels.
    EXPECT_EQ(logo.px(5, 5)[0], 0x12);
    EXPECT_EQ(logo.px(5, 5)[2], 0x56);

    const Bytes plistBytes = asset("UI/ui_test.plist");
    const ParsedSheet sheet = parseSheetPlist(std::string(plistBytes.begin(), plistBytes.end()), "ui_test.plist");
    EXPECT_EQ(sheet.textureFileName, "ui_test.png");
    EXPECT_EQ(sheet.filter, "nearest");
    // sheet.json gives options and is no frame. Frames are named with .png even when their source
    // is an SVG.
    ASSERT_EQ(sheet.frames.size(), 2u);
    const PlistFrame a = sheet.frames.at("wenzi_a.png");
    const PlistFrame b = sheet.frames.at("wenzi_b.png");
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 8);
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 4);

    // A ready-made PNG frame goes into its sheet unchanged.
    const Bytes zidanPlist = asset("game/zidan.plist");
    const ParsedSheet zidan = parseSheetPlist(std::string(zidanPlist.begin(), zidanPlist.end()), "zidan.plist");
    ASSERT_EQ(zidan.frames.count("dot.png"), 1u);
    const PlistFrame dot = zidan.frames.at("dot.png");
    EXPECT_EQ(dot.width, 3);
    EXPECT_EQ(dot.height, 2);
    const RgbaImage zidanTex = decodePngRgba(asset("game/zidan.png"), "zidan.png");
    // Offset (2, 1) is the last pixel of the 3 x 2 picture, so a wrong position or size would show
    // here.
    EXPECT_EQ(zidanTex.px(dot.x + 2, dot.y + 1)[0], 0x80);
    EXPECT_EQ(zidanTex.px(dot.x + 2, dot.y + 1)[3], 0xff);

    const RgbaImage tex = decodePngRgba(asset("UI/ui_test.png"), "ui_test.png");
    EXPECT_EQ(tex.width, sheet.width);
    EXPECT_EQ(tex.height, sheet.height);
    // Straight alpha: full red at half coverage, not (128, 0, 0, 128).
    const uint8_t* p = tex.px(a.x + 4, a.y + 4);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    // Half of 255 is 127.5, which may be rounded either way.
    EXPECT_NEAR(p[3], 128, 1);
    // The 1 px extrusion repeats each edge outwards, corners included.
    for (auto [x, y, sx, sy] : {std::array<int, 4>{b.x - 1, b.y, b.x, b.y},
                                {b.x + b.width, b.y + 2, b.x + b.width - 1, b.y + 2},
                                {b.x + 5, b.y - 1, b.x + 5, b.y},
                                {b.x + 5, b.y + b.height, b.x + 5, b.y + b.height - 1},
                                {b.x - 1, b.y - 1, b.x, b.y}}) {
        // Compares all four channels of a border pixel with its edge pixel. For the frame 20 wide,
        // column b.x + 20 must repeat column b.x + 19.
        EXPECT_TRUE(std::equal(tex.px(x, y), tex.px(x, y) + 4, tex.px(sx, sy))) << x << "," << y;
        // Full green rules out a match between two empty pixels.
        EXPECT_EQ(tex.px(x, y)[1], 255) << x << "," << y;
    }
}

TEST_F(ContentBuild, RebuildsOnlyWhatChanged) {
    ASSERT_TRUE(buildContent(options()).ok());

    BuildReport r = buildContent(options());
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    EXPECT_TRUE(r.built.empty()) << joined(r.built);
    // The ten outputs of the first build, none of them written again.
    EXPECT_EQ(r.skipped.size(), 10u);

    // One frame changes: only its sheet is rebuilt.
    put(content / "art/sheets/UI/ui_test/wenzi_b.svg", svg(21, 4, "<rect width=\"21\" height=\"4\" fill=\"#00f\"/>"));
    r = buildContent(options());
    ASSERT_TRUE(r.ok()) << joined(r.errors);
    // A sheet's picture and plist are rebuilt as a pair, and the comparison also fixes their order
    // in the report.
    EXPECT_EQ(r.built, (std::vector<std::string>{"UI/ui_test.plist", "UI/ui_test.png"}));

    // Sheet options count as input too.
    put(content / "art/sheets/UI/ui_test/sheet.json", R"({"filter":"linear"})");
    r = buildContent(options());
    EXPECT_EQ(r.built, (std::vector<std::string>{"UI/ui_test.plist", "UI/ui_test.png"}));

    // A deleted source takes its output with it; a deleted output is written again.
    fs::remove(content / "json/tips.json");
    fs::remove(out / "UI/xiaoxi.csb");
    r = buildContent(options());
    EXPECT_EQ(r.removed, (std::vector<std::string>{"json/tips.json"}));
    EXPECT_FALSE(fs::exists(out / "json/tips.json"));
    EXPECT_EQ(r.built, (std::vector<std::string>{"UI/xiaoxi.csb"}));

    // A new key rescrambles everything.
    BuildOptions o = options();
    o.key = "other1";
    r = buildContent(o);
    // One of the ten outputs was removed above, so nine remain. They are now scrambled with
    // another key, and asset() could no longer read them.
    EXPECT_EQ(r.built.size(), 9u);
    EXPECT_TRUE(r.skipped.empty());
}

TEST_F(ContentBuild, BadSourcesFailNamingTheFileAndAreRetried) {
    struct BadCase {
        const char* label;
        std::string file;  // relative to content/
        std::string text;
        std::string named; // must appear in the error
    };
    // The fourth case collides with art/images/game/logo2.svg, which is written to the same output
    // name. The last one is reported under the sheet's plist, not under the frame. The misspelt
    // option name is deliberate: an unknown key must be an error.
    const std::vector<BadCase> cases = {
        {"malformed svg", "art/sheets/UI/ui_test/broken.svg", "<svg width=\"4\" height=\"4\"><rect", "broken.svg"},
        {"svg without a size", "art/images/UI/nosize.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"/>", "nosize.svg"},
        {"unknown sheet option", "art/sheets/game/zidan/sheet.json", R"({"fliter":"nearest"})", "sheet.json"},
        {"two sources, one output", "game/logo2.png", "png bytes", "game/logo2.png"},
        {"frame directly in sheets/", "art/sheets/loose.svg", svg(2, 2, ""), "loose.svg"},
        {"oversized frame", "art/sheets/game/big/huge.svg", svg(5000, 10, ""), "game/big.plist"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tree for each case, so that an error can only come from that case's own file.
        TearDown();
        SetUp();
        put(content / c.file, c.text);
        BuildReport r = buildContent(options());
        EXPECT_FALSE(r.ok());
        ASSERT_FALSE(r.errors.empty());
        EXPECT_NE(joined(r.errors).find(c.named), std::string::npos) << joined(r.errors);
        // The rest of the content is still built.
        EXPECT_TRUE(fs::exists(out / "UI/xiaoxi.csb"));
        // A failure is never recorded as up to date.
        r = buildContent(options());
        EXPECT_FALSE(r.ok());
    }
}

TEST_F(ContentBuild, SynthesiserFailureIsAnError) {
    // Rewriting the script keeps its execute permission. It now fails with status 3 and writes no
    // output file.
    put(vksfx, "#!/bin/sh\necho boom >&2\nexit 3\n");
    const BuildReport r = buildContent(options());
    EXPECT_FALSE(r.ok());
    // The error has to name the recipe, since the synthesiser's own message does not say which
    // source failed.
    EXPECT_NE(joined(r.errors).find("effcet_anjian.recipe"), std::string::npos) << joined(r.errors);
    EXPECT_FALSE(fs::exists(out / "audio/effcet_anjian.mp3"));
}

TEST_F(ContentBuild, CheckReportsMissingFilesAndFrames) {
    ASSERT_TRUE(buildContent(options()).ok());
    const fs::path manifests = root / "manifest";
    put(manifests / "a.txt",
        "# shell names\n"
        "UI/xiaoxi.csb\n"
        "fonts/YAFont.ttf   # the font\n"
        "frame:wenzi_a.png\n"
        "\n"
        "game/nothere.png\n");
    put(manifests / "b.txt", "frame:bullet.png\nframe:wenzi_missing.png\ngame/logo2.png\n");

    CheckReport r = checkAssets(out, kKey, manifests);
    // Four names in a.txt and three in b.txt; comments and blank lines are not counted.
    EXPECT_EQ(r.namesChecked, 7u);
    EXPECT_EQ(r.missing, (std::vector<std::string>{"a.txt:6: game/nothere.png", "b.txt:2: frame wenzi_missing.png"}));
    EXPECT_TRUE(r.problems.empty()) << joined(r.problems);

    // With the wrong key nothing unscrambles: sheets and PNGs are reported.
    r = checkAssets(out, "wrong!", manifests);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.problems.empty());
    // The frame exists, but its plist cannot be read with this key, so it counts as missing too.
    EXPECT_TRUE(contains(r.missing, "a.txt:4: frame wenzi_a.png"));

    // The checker reads the manifests in the folder together, so the lists with missing names have
    // to go before a clean result is possible.
    fs::remove(manifests / "a.txt");
    fs::remove(manifests / "b.txt");
    put(manifests / "ok.txt", "UI/xiaoxi.csb\nframe:wenzi_b.png\n");
    EXPECT_TRUE(checkAssets(out, kKey, manifests).ok());
}

TEST_F(ContentBuild, CheckFindsTheWidgetsOfALayoutByTheirPath) {
    put(content / "UI/board.csb",
        R"({"version": 1, "root": {"type": "Node", "children": [
             {"type": "ImageView", "name": "img_back", "children": [{"type": "Button", "name": "btn_ok"}]},
             {"type": "Text", "name": "tab_text"}]}})");
    put(content / "UI/broken.csb", "{not json");
    // The build succeeds with the broken layout in place, so only the check below finds out that
    // it is not a layout.
    ASSERT_TRUE(buildContent(options()).ok());
    const fs::path manifests = root / "manifest";
    put(manifests / "w.txt",
        "widget:UI/board.csb img_back/btn_ok\n"
        "widget:UI/board.csb tab_text\n"
        "widget:UI/board.csb img_back/btn_gone\n"
        "widget:UI/board.csb btn_ok            # not a child of the root\n"
        "widget:UI/none.csb img_back\n"
        "widget:UI/broken.csb img_back\n"
        "widget:UI/board.csb\n");
    const CheckReport r = checkAssets(out, kKey, manifests);
    // The last line, which has no path, is counted as well.
    EXPECT_EQ(r.namesChecked, 7u);
    // A path is followed from the root's children, one name per level. img_back/btn_ok is found,
    // while btn_ok alone is not, although a widget of that name exists deeper down. A layout that
    // is absent or unreadable gets its reason in brackets.
    EXPECT_EQ(r.missing, (std::vector<std::string>{"w.txt:3: widget UI/board.csb img_back/btn_gone",
                                                   "w.txt:4: widget UI/board.csb btn_ok",
                                                   "w.txt:5: widget UI/none.csb img_back (layout not found)",
                                                   "w.txt:6: widget UI/broken.csb img_back (not a layout document)"}));
    // A line that cannot be understood is a problem with the manifest, not a missing asset, so it
    // is reported separately.
    EXPECT_EQ(r.problems, (std::vector<std::string>{"w.txt:7: widget:UI/board.csb: expected widget:<layout> <path>"}));
}
