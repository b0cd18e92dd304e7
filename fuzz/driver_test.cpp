// Runs each parser fuzz entry over seeded mutations of real content files (for compilers without
// libFuzzer): flipped, cut, duplicated and inserted bytes must never crash or hang a parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "engine/base/Log.h"
#include "targets.h"

namespace {

// Contents of up to eight files with the extension under VK_SEEDS. A folder that cannot be opened
// gives an empty list through ec, not an exception, and drive then works from its extra text
// alone. The directory order is unspecified, so the eight may differ between machines.
std::vector<std::string> seeds(const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(VK_SEEDS, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ext) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back(ss.str());
        if (out.size() >= 8) break;
    }
    return out;
}

// Makes 1 to 6 random edits on its own copy of s. It stops early once the text is empty, as the
// modulo by its size would divide by zero. For "abcdef" at position 2, the cut gives "ab" and a
// duplicate of length 3 gives "abcdecdef".
std::string mutate(std::string s, std::mt19937& rng) {
    int edits = 1 + int(rng() % 6);
    for (int i = 0; i < edits && !s.empty(); ++i) {
        size_t at = rng() % s.size();
        switch (rng() % 5) {
        case 0: s[at] = char(rng() % 256); break;
        case 1: s.resize(at); break;
        case 2: s.insert(at, s.substr(at, rng() % 64)); break;
        case 3: s.insert(at, 1, "<>{}[]\",=0-9"[rng() % 12]); break;
        default: s.erase(at, rng() % 16); break;
        }
    }
    return s;
}

// The fixed seed makes a run repeatable for the same corpus, and extra keeps the pool from being
// empty. Nothing is asserted: a test passes when all 1500 calls return.
void drive(void (*target)(const uint8_t*, size_t), const std::vector<std::string>& corpus, const std::string& extra) {
    std::mt19937 rng(20261223);
    std::vector<std::string> all = corpus;
    all.push_back(extra);
    for (int i = 0; i < 1500; ++i) {
        std::string input = mutate(all[rng() % all.size()], rng);
        target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

struct Quiet : ::testing::Test {
    void SetUp() override { eng::setLogQuiet(true); }
    void TearDown() override { eng::setLogQuiet(false); }
};

} // namespace

TEST_F(Quiet, PlistParserSurvivesMutations) {
    // The extra text holds the whole path from frames to a frame rectangle, so parseRectString can
    // be reached even without seed files.
    drive(fuzz::plist, seeds(".plist"),
          "<plist><dict><key>frames</key><dict><key>a.png</key><dict><key>frame</key><string>{{0,0},{4,4}}"
          "</string></dict></dict></dict></plist>");
}

TEST_F(Quiet, TmxParserSurvivesMutations) {
    drive(fuzz::tmx, seeds(".tmx"),
          "<map orientation=\"orthogonal\" width=\"2\" height=\"2\" tilewidth=\"8\" tileheight=\"8\">"
          "<tileset firstgid=\"1\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"1\" columns=\"1\"/>"
          "<layer name=\"obstacle\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,0,0,1</data></layer>"
          "<objectgroup name=\"enemy\"><object x=\"1\" y=\"2\"/></objectgroup></map>");
}

TEST_F(Quiet, LayoutLoaderSurvivesMutations) {
    // Both root and timeline are present because fuzz::layout loads the text once for each.
    drive(fuzz::layout, seeds(".csb"),
          "{\"root\":{\"type\":\"Node\",\"children\":[{\"type\":\"Text\",\"name\":\"t\",\"text\":\"x\"}]},"
          "\"timeline\":{\"duration\":10}}");
}

TEST_F(Quiet, SaveFileReaderSurvivesMutationsAndWritesWhatItReads) {
    // An ordinary save, one with stray values among its list entries, and 300 nested arrays, which
    // are no object and so exercise the parser alone.
    const std::vector<std::string> saves = {
        R"({"m_freeRelife":true,"m_glodNum":120,"m_onlyID":100002,"m_usingPlaneID":10002,"m_leftPetID":100000,)"
        R"("m_rightPetID":100001,"m_hasPlane":[{"id":10001,"level":1},{"id":10002,"level":7}],)"
        R"("m_hasPet":[{"id":20101,"onlyid":100000,"level":1},{"id":20304,"onlyid":100001,"level":3}],)"
        R"("m_finishi":[{"id":50001}],"m_HavePetID":[{"id":20101},{"id":20304}],"m_nextMission":3,)"
        R"("m_missionStarsNormal":[{"star":3},{"star":2}],"m_missionStarsHard":[],"m_PlayerKey":"ab\u0000c"})",
        R"({"m_future":{"a":[1.25,-0,1e300,"\u661f"],"b":null},"m_hasPlane":[{"id":1,"level":1,"x":[[]]},7],)"
        R"("m_hasPet":[{"id":3,"onlyid":2147483647,"level":1}],"m_nextMission":99,"m_missionStarsEvil":[{"star":1},5]})",
        std::string(300, '[') + "1" + std::string(300, ']'),
    };
    // The extra text repeats keys, once with another type.
    drive(fuzz::save, saves, R"({"m_glodNum":1,"m_glodNum":2,"x":1,"x":{}})");
}
