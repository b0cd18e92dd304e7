// Text on a canvas drawn at more pixels than points: glyphs are rasterised at the raster scale,
// and the text lays out and draws where it does at scale 1 (same size, lines and ink).
#include <memory>
#include <vector>

#include "ControlsHarness.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Renderer.h"

namespace controlstest {
namespace {

struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// The box of the pixels that differ from the backdrop.
Ink inkOf() {
    eng::Director::getInstance()->drawFrame(false);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(eng::Director::getInstance()->getRenderer()->readPixels(px, w, h));
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            if (p[0] + p[1] + p[2] < 600) continue; // the backdrop is black; ink is light
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x);
            ink.y1 = std::max(ink.y1, y);
        }
    return ink;
}

TEST_F(ControlsTest, TextLaysOutAndDrawsTheSameAtEveryRasterScale) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    scene->removeAllChildren();
    step(1);
    auto* label = eng::Label::createWithTTF("按键设置 Space 7000\n辅助功能", "fonts/YAFont.ttf", 28);
    ASSERT_NE(label, nullptr);
    label->enableOutline(eng::Color4B(2, 45, 103, 255), 2);
    label->setPosition(eng::Vec2(320, 480));
    scene->addChild(label);
    const eng::Size size1 = label->getContentSize();
    const int lines1 = label->getLineCount();
    const Ink ink1 = inkOf();
    ASSERT_GE(ink1.x1, 0) << "the text drew";
    for (int k : {2, 3}) {
        eng::Label::setRasterScale(k);
        EXPECT_EQ(eng::Label::getRasterScale(), k);
        EXPECT_EQ(label->getContentSize(), size1) << "scale " << k;
        EXPECT_EQ(label->getLineCount(), lines1);
        const Ink ink = inkOf();
        EXPECT_NEAR(ink.x0, ink1.x0, 2) << "scale " << k;
        EXPECT_NEAR(ink.x1, ink1.x1, 2) << "scale " << k;
        EXPECT_NEAR(ink.y0, ink1.y0, 2) << "scale " << k;
        EXPECT_NEAR(ink.y1, ink1.y1, 2) << "scale " << k;
    }
    eng::Label::setRasterScale(1);
    EXPECT_EQ(label->getContentSize(), size1);
}

// A window's canvas sets the raster scale from its pixels a point: a high-density screen's drawable
// or a large window gets sharper glyphs, a small one never goes below 1.
TEST_F(ControlsTest, AWindowSetsTheRasterScaleFromItsCanvasPixels) {
    struct Case {
        int w, h, scale;
    };
    const Case cases[] = {
        {640, 960, 1}, {1000, 640, 1}, {400, 600, 1}, {1280, 1920, 2}, {1500, 1800, 2}, {2000, 3000, 3}, {3000, 4800, 3},
    };
    for (const Case& c : cases) {
        std::unique_ptr<eng::Renderer> window(eng::createSDLRenderer());
        eng::RendererConfig cfg;
        cfg.kind = eng::BackendKind::Window;
        cfg.windowWidth = c.w;
        cfg.windowHeight = c.h;
        cfg.vsync = false;
        ASSERT_TRUE(window->init(cfg)) << c.w << "x" << c.h;
        EXPECT_EQ(eng::Label::getRasterScale(), c.scale) << c.w << "x" << c.h;
    }
    eng::Label::setRasterScale(1); // as the headless canvas has it
}

} // namespace
} // namespace controlstest
