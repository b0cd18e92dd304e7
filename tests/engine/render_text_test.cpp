// TTF and character-map labels, checked on the pixels the offscreen back end draws.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/resources/TextureCache.h"
#include "tests/support/HeadlessHost.h"

using namespace eng;

namespace {

const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct Frame {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    // Design point (y up) -> RGBA.
    const uint8_t* at(int x, int y) const { return &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; }
};

Frame drawAndRead() {
    Director::getInstance()->drawFrame(false);
    Frame f;
    EXPECT_TRUE(Director::getInstance()->getRenderer()->readPixels(f.px, f.w, f.h));
    return f;
}

// Horizontal and vertical extent of bright pixels (red channel) inside a box of design points.
struct Ink {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    bool any() const { return maxX >= 0; }
};
Ink inkIn(const Frame& f, int x0, int y0, int x1, int y1, int channel = 0, int threshold = 100) {
    Ink ink;
    for (int y = std::max(0, y0); y < std::min(f.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(f.w, x1); ++x)
            if (f.at(x, y)[channel] > threshold) {
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}

struct LabelFixture : vktest::SceneTest {
    void SetUp() override {
        vktest::SceneTest::SetUp();
        vktest::stepFrames(1, false);
    }

    // Places a label with its top-left corner at (20, 900) and returns the frame.
    Frame show(Label* l) {
        l->setAnchorPoint(Vec2(0, 1));
        l->setPosition(20, 900);
        scene->addChild(l);
        Frame f = drawAndRead();
        scene->removeChild(l);
        return f;
    }
};

float lineSkip() {
    Label* one = Label::createWithTTF("a", kFont, 20);
    Label* two = Label::createWithTTF("a\na", kFont, 20);
    return two->getContentSize().height - one->getContentSize().height;
}

} // namespace

// Each wrapped line must look exactly like the expected line drawn on its own.
TEST_F(LabelFixture, WrapsMixedCjkAndLatinText) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"中文中文中文", 70, {"中文中", "文中文"}},                 // CJK breaks between any two characters
        {"hello world", 80, {"hello", "world"}},                    // break at the space, which disappears
        {"hello   world", 55, {"hello", "world"}},                  // no leading spaces on the wrapped line
        {"战斗hello世界", 70, {"战斗", "hello世", "界"}},            // the Latin word stays whole
        {"Boss战 即将开始", 110, {"Boss战 即将", "开始"}},
        {"abcdefghijklmnop", 86, {"abcdefgh", "ijklmnop"}},         // a word longer than the line breaks inside
        {"ab\n中文", 0, {"ab", "中文"}},                             // explicit line break without a box
        // Closing punctuation never starts a line, opening brackets never end one: the neighbour
        // moves along to the next line.
        {"中文中。文", 70, {"中文", "中。文"}},
        {"中文中，文", 70, {"中文", "中，文"}},
        {"中文中)文", 65, {"中文", "中)文"}},
        {"中文中……", 70, {"中文", "中……"}},
        {"中文（中文", 70, {"中文", "（中文"}},
        {"中文「中」", 70, {"中文", "「中」"}},
    };
    const float skip = lineSkip();
    ASSERT_GT(skip, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* l = Label::createWithTTF(c.text, kFont, 20, Size(c.width, 0));
        EXPECT_EQ(l->getLineCount(), int(c.lines.size()));
        Frame wrapped = show(l);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(c.lines[i]);
            Frame alone = show(Label::createWithTTF(c.lines[i], kFont, 20));
            int top = 900 - int(skip * float(i));
            Ink want = inkIn(alone, 0, 900 - int(skip), 640, 901);
            Ink got = inkIn(wrapped, 0, top - int(skip), 640, top + 1);
            ASSERT_TRUE(want.any());
            ASSERT_TRUE(got.any());
            EXPECT_NEAR(got.minX, want.minX, 1);
            EXPECT_NEAR(got.maxX, want.maxX, 1);
        }
    }
}

TEST_F(LabelFixture, AlignsInsideItsBox) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float cx, cy; // expected centre of the ink (the box spans 100..300 x 100..200)
    };
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 110, 188},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 200, 150},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 290, 112},
    };
    for (const Case& c : cases) {
        Label* l = Label::createWithTTF("中", kFont, 20, Size(200, 100), c.h, c.v);
        l->setAnchorPoint(Vec2(0, 0));
        l->setPosition(100, 100);
        EXPECT_EQ(l->getContentSize(), Size(200, 100));
        scene->addChild(l);
        Frame f = drawAndRead();
        scene->removeChild(l);
        Ink ink = inkIn(f, 0, 0, 640, 960);
        ASSERT_TRUE(ink.any());
        EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, c.cx, 4) << int(c.h) << "," << int(c.v);
        EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, c.cy, 5) << int(c.h) << "," << int(c.v);
    }
}

TEST_F(LabelFixture, OutlineSurroundsTheFillAndEnlargesTheLabel) {
    Label* plain = Label::createWithTTF("Boss", kFont, 30);
    Label* outlined = Label::createWithTTF("Boss", kFont, 30);
    outlined->setTextColor(Color4B(0, 255, 0, 255));
    outlined->enableOutline(Color4B(255, 0, 0, 255), 2);
    Size a = plain->getContentSize(), b = outlined->getContentSize();
    EXPECT_FLOAT_EQ(b.width, a.width + 4);
    EXPECT_FLOAT_EQ(b.height, a.height + 4);

    Frame f = show(outlined);
    Ink fill = inkIn(f, 0, 0, 640, 960, 1);
    Ink outline = inkIn(f, 0, 0, 640, 960, 0);
    ASSERT_TRUE(fill.any());
    ASSERT_TRUE(outline.any());
    EXPECT_LT(outline.minX, fill.minX);
    EXPECT_GT(outline.maxX, fill.maxX);
    EXPECT_GT(outline.maxY, fill.maxY);
    // The fill lies above the outline: a pixel in the middle of a stroke is green, not red.
    bool greenStroke = false;
    for (int x = fill.minX; x <= fill.maxX && !greenStroke; ++x) {
        const uint8_t* p = f.at(x, (fill.minY + fill.maxY) / 2);
        greenStroke = p[1] > 200 && p[0] < 60;
    }
    EXPECT_TRUE(greenStroke);
}

TEST_F(LabelFixture, TextColourMultipliesWithNodeColourAndOpacity) {
    Label* l = Label::createWithTTF("中中中", kFont, 40);
    l->setTextColor(Color4B(255, 255, 255, 255));
    l->setColor(Color3B(255, 0, 0));
    l->setOpacity(128);
    Frame f = show(l);
    Ink red = inkIn(f, 0, 0, 640, 960, 0, 100);
    ASSERT_TRUE(red.any());
    EXPECT_FALSE(inkIn(f, 0, 0, 640, 960, 1, 10).any()); // no green: tinted red
    EXPECT_FALSE(inkIn(f, 0, 0, 640, 960, 0, 140).any()); // half transparent over black
}

TEST_F(LabelFixture, SetStringRelayoutsWithoutChangingTheFont) {
    Label* l = Label::createWithTTF("1", kFont, 20);
    float w1 = l->getContentSize().width;
    l->setString("10000");
    EXPECT_GT(l->getContentSize().width, w1 * 4);
    EXPECT_EQ(l->getString(), "10000");
}

TEST_F(LabelFixture, MissingFontFallsBackToTheDefaultFont) {
    Label* l = Label::createWithTTF("确定", "fonts/no-such-font.ttf", 20);
    ASSERT_NE(l, nullptr);
    EXPECT_GT(l->getContentSize().width, 30);
    Frame f = show(l);
    EXPECT_TRUE(inkIn(f, 0, 0, 640, 960).any());
}

TEST_F(LabelFixture, RenderCharacterTextureHasTheGlyphSize) {
    Texture* t = Label::renderCharacterTexture("中", kFont, 20);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->getPixelsWide(), 18);
    EXPECT_GE(t->getPixelsHigh(), 20);
    EXPECT_EQ(Label::renderCharacterTexture("", kFont, 20), nullptr);
}

// A 3 x 2 grid of 8 x 8 cells, each a different colour: the label's quads pick cells by
// code - first character, wrapping rows at the picture width.
TEST_F(LabelFixture, CharMapPicksGlyphsByCodeFromTheFirstCharacter) {
    const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 24, 16, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < 6; ++k) {
        SDL_Rect r{(k % 3) * 8, (k / 3) * 8, 8, 8};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, colours[k][0], colours[k][1], colours[k][2], 255));
    }
    std::string path = "/tmp/vk_render_charmap_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);

    struct Case {
        const char* text;
        std::vector<int> cells;
    };
    const Case cases[] = {{".0123", {0, 2, 3, 4, 5}}, {"/", {1}}, {"0x1", {2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* l = Label::createWithCharMap(path, 8, 8, '.');
        ASSERT_NE(l, nullptr);
        l->setString(c.text);
        EXPECT_EQ(l->getContentSize(), Size(8.f * float(c.cells.size()), 8));
        l->setPosition(100, 100);
        scene->addChild(l);
        Frame f = drawAndRead();
        scene->removeChild(l);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const uint8_t* p = f.at(100 + int(i) * 8 + 4, 104);
            const uint8_t* want = colours[c.cells[i]];
            EXPECT_NEAR(p[0], want[0], 2) << i;
            EXPECT_NEAR(p[1], want[1], 2) << i;
            EXPECT_NEAR(p[2], want[2], 2) << i;
        }
    }
    std::remove(path.c_str());
}

// Glyph atlases live in the texture cache: dropping unused textures must not leave labels blank.
TEST_F(LabelFixture, GlyphAtlasSurvivesRemovalOfUnusedTextures) {
    Label* l = Label::createWithTTF("缓存", kFont, 24);
    ASSERT_TRUE(inkIn(show(l), 0, 0, 640, 960).any());
    Director::getInstance()->getTextureCache()->removeUnusedTextures();
    EXPECT_TRUE(inkIn(show(l), 0, 0, 640, 960).any());
}
