// Every shipped BulletML document passes the validator, and every pattern the tables name exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ActorTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string and
// no error, so callers check that it exists or let the validator judge the text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ShippedPatterns, EveryDocumentValidatesAndRunsToCompletion) {
    const fs::path dir(VK_CONTENT_XML_DIR);
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xml") continue;
        ++count;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::string why;
        ASSERT_TRUE(validatePattern(readFile(entry.path()), &why)) << why;
        std::unique_ptr<PatternParser> parser(PatternParser::createFromText(name, readFile(entry.path())));
        ASSERT_NE(parser, nullptr);
        // Fired from an enemy and from the heroine's side: each emitter ends within 20 s.
        for (bool player : {false, true}) {
            vktest::TestPlane* plane = vktest::TestPlane::create(player);
            vktest::TestPlane* target = vktest::TestPlane::create(!player);
            // Shooter and target share one x, with the target 750 pixels above a player or 700
            // below an enemy, so aimed shots have a clear direction.
            target->setPosition(eng::Vec2(320, player ? 900 : 100));
            plane->target = target;
            plane->setPosition(eng::Vec2(320, player ? 150 : 800));
            Bullet* emitter = plane->emit(parser.get());
            ASSERT_NE(emitter, nullptr);
            // Keeps the emitter readable after its death, when the plane may already have removed
            // it.
            emitter->retain();
            int frames = 0;
            // The limit counts walks, not time: 1200 frames at 60 per second are the 20 seconds.
            while (!emitter->getIsDead() && frames < 1200) {
                plane->update(0);
                ++frames;
            }
            EXPECT_TRUE(emitter->getIsDead()) << "still running after 1200 frames";
            EXPECT_GT(plane->fired, 0) << "fires nothing";
            emitter->release();
            plane->clearBullet();
        }
    }
    // Without this, a directory holding no documents would pass with nothing checked.
    EXPECT_GT(count, 0);
}

TEST(ShippedPatterns, EveryPatternTheTablesNameExists) {
    // The directory must be given without a trailing slash, because parent_path() would then strip
    // only the slash.
    const fs::path table = fs::path(VK_CONTENT_XML_DIR).parent_path() / "json" / "bulletline.json";
    ASSERT_TRUE(fs::exists(table)) << table << " is missing";
    const std::string text = readFile(table);
    // Matches the value of any "name" key in the raw text, with no JSON parsing. Names are joined
    // to the directory as they are, so they must include the extension.
    std::regex name("\"name\"\\s*:\\s*\"([^\"]+)\"");
    int n = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it, ++n)
        EXPECT_TRUE(fs::exists(fs::path(VK_CONTENT_XML_DIR) / (*it)[1].str())) << (*it)[1].str();
    EXPECT_GT(n, 0);
}

} // namespace
