// Checks the game's own recipes: every audio file the game asks for exists,
// renders, and fits its use.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "Recipe.h"
#include "Synth.h"

using namespace vksfx;

namespace {

// Selects the limits on length, peak, channels and looping that RendersToFitItsUse applies.
enum class Kind { Music, MusicOnce, Effect, LoopEffect, Long };

// The name serves three times: as the recipe's file stem, as the test's name suffix and in failure
// messages. It must therefore be unique and hold only letters, digits and underscores.
struct Sound {
    const char* name;
    Kind kind;
};

const Sound kSounds[] = {
    {"bgm_daboss", Kind::Music}, {"bgm_zhandou", Kind::Music}, {"bgm_ui", Kind::Music},
    {"opbgm", Kind::MusicOnce},
    {"effcet_chixingxing", Kind::Effect}, {"effcet_chibaoshi", Kind::Effect}, {"effcet_bossyujing", Kind::Long},
    {"effcet_anjian", Kind::Effect}, {"effcet_kailibao", Kind::Effect}, {"effcet_goumai", Kind::Effect},
    {"effcet_shengji", Kind::Long}, {"effcet_tanchuang", Kind::Effect}, {"effcet_fenxiang", Kind::Effect},
    {"effcet_daojishi", Kind::Effect}, {"vo_luolanyuyin", Kind::Long}, {"vo_niniyuyin", Kind::Long},
    {"vo_laienyuyin", Kind::Long}, {"vo_jingshangxunyuyin", Kind::Long}, {"vo_miaojiangyuyin", Kind::Long}, {"vo_good", Kind::Long},
    {"vo_great", Kind::Long}, {"vo_excellent", Kind::Long}, {"effcet_chicishi", Kind::Effect},
    {"effcet_chihudun", Kind::Effect}, {"effcet_wuditujin", Kind::LoopEffect}, {"effcet_huixue", Kind::Effect},
    {"effcet_chihuoli", Kind::Effect}, {"effcet_quanpingsha", Kind::Long}, {"vo_danger", Kind::Long},
    {"effcet_jinglingqiu", Kind::Effect}, {"effcet_xiaobaozha", Kind::Effect}, {"effcet_zhongbaozha", Kind::Long},
    {"effcet_bossbaozha", Kind::Long}, {"effcet_jiguang", Kind::Effect}, {"effcet_juesezhongdan", Kind::Effect},
    {"effcet_bossfazidan", Kind::Effect}, {"effcet_direnfazidan", Kind::Effect}, {"effcet_daodan", Kind::Effect},
    {"effcet_juesesiwang", Kind::Long}, {"effcet_jizhong", Kind::Effect}, {"vo_readygo", Kind::Long},
    {"vo_gameover", Kind::Long}, {"effcet_zhujuezidan", Kind::Effect},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Sound& s, std::ostream* os) { *os << s.name; }

std::string recipePath(const std::string& name) { return std::string(VKSFX_CONTENT_DIR) + "/" + name + ".recipe"; }

// Goes from the folder to the table and catches recipes nobody lists. The opposite direction, a
// listed sound without a usable recipe, is covered by RendersToFitItsUse, which loads each entry.
TEST(ContentRecipes, EveryRecipeIsOneTheGameUses) {
    std::set<std::string> wanted;
    // The set drops duplicates, so a name entered twice in kSounds makes the count below fall
    // short.
    for (const Sound& s : kSounds) wanted.insert(s.name);
    // The 42 files of the sound tables, and the fifth heroine's voice named by her record.
    ASSERT_EQ(wanted.size(), 43u);
    for (const auto& entry : std::filesystem::directory_iterator(VKSFX_CONTENT_DIR)) {
        if (entry.path().extension() != ".recipe") continue;
        EXPECT_TRUE(wanted.count(entry.path().stem().string())) << "unused recipe " << entry.path();
    }
}

class ContentSound : public ::testing::TestWithParam<Sound> {};

TEST_P(ContentSound, RendersToFitItsUse) {
    const Sound& s = GetParam();
    Recipe r;
    // An assertion rather than an expectation, since rendering a recipe that did not load would
    // only add misleading failures.
    ASSERT_NO_THROW(r = loadRecipe(recipePath(s.name))) << s.name;
    Pcm pcm = render(r);
    const double secs = pcm.seconds();
    const double peak = peakDbfs(pcm);
    switch (s.kind) {
        case Kind::Music:
            EXPECT_TRUE(r.loop);
            EXPECT_EQ(pcm.channels, 2);
            EXPECT_GE(secs, 20.0);
            EXPECT_LE(secs, 46.0);
            // Music is held near -8 dBFS, 5 dB below the -3 that the long and looping effects must
            // reach.
            EXPECT_NEAR(peak, -8.0, 0.1);
            break;
        case Kind::MusicOnce:
            EXPECT_FALSE(r.loop);
            EXPECT_EQ(pcm.channels, 2);
            EXPECT_GE(secs, 10.0);
            EXPECT_LE(secs, 21.0);
            EXPECT_NEAR(peak, -8.0, 0.1);
            break;
        case Kind::Effect:
            EXPECT_GE(secs, 0.02);
            EXPECT_LE(secs, 0.7);
            // Only an upper limit, so a short effect may be mixed quieter: -12 dBFS passes, -2
            // does not.
            EXPECT_LE(peak, -2.9);
            break;
        case Kind::LoopEffect:
            EXPECT_TRUE(r.loop);
            EXPECT_GE(secs, 0.2);
            EXPECT_LE(secs, 2.0);
            EXPECT_NEAR(peak, -3.0, 0.1);
            break;
        case Kind::Long:
            EXPECT_GE(secs, 0.2);
            EXPECT_LE(secs, 1.6);
            EXPECT_NEAR(peak, -3.0, 0.1);
            break;
    }
    if (r.loop) {
        // The wrap-around step must look like any other step of the sound.
        for (int ch = 0; ch < pcm.channels; ++ch) {
            const size_t n = pcm.frames();
            // Samples are interleaved, so in stereo the right channel of frame 3 is at index 3 * 2
            // + 1 = 7.
            auto at = [&](size_t i) { return static_cast<double>(pcm.samples[i * pcm.channels + ch]); };
            // Largest step between neighbouring frames of this channel, used as the limit for the
            // step from the last frame back to the first. With a largest step of 900, a jump of
            // 1500 at the wrap fails and one of 700 passes.
            double worst = 0;
            for (size_t i = 1; i < n; ++i) worst = std::max(worst, std::fabs(at(i) - at(i - 1)));
            EXPECT_LE(std::fabs(at(0) - at(n - 1)), worst) << s.name << " channel " << ch;
        }
    }
}

// Naming the cases after the sound instead of an index lets a single one be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(All, ContentSound, ::testing::ValuesIn(kSounds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
