// Colour layers, progress timers, clipping, nine-slice, grids and batches, checked on the pixels
// the offscreen back end draws.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/actions/IntervalActions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/DrawNode.h"
#include "engine/render/GridActions.h"
#include "engine/render/LayerColor.h"
#include "engine/render/NodeGrid.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteBatchNode.h"
#include "engine/render/Texture.h"
#include "engine/resources/TextureCache.h"
#include "tests/support/HeadlessHost.h"

using namespace eng;

namespace {

// One frame read back as four bytes per pixel, with rows stored from the top. at() takes canvas
// coordinates with y going up and flips them: in a frame 960 high, y = 5 is row 954. x and y must
// lie inside the frame.
struct Frame {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    const uint8_t* at(int x, int y) const { return &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; }
};

Frame drawAndRead() {
    Director::getInstance()->drawFrame(false);
    Frame f;
    // EXPECT is used because ASSERT works only in functions returning void; a failed read is
    // reported and the frame is returned anyway.
    EXPECT_TRUE(Director::getInstance()->getRenderer()->readPixels(f.px, f.w, f.h));
    return f;
}

::testing::AssertionResult colourNear(const Frame& f, int x, int y, int r, int g, int b, int tol = 3) {
    // Red, green and blue must each be within tol; alpha is not compared. The result carries the
    // found and expected values, so a failure names the pixel.
    const uint8_t* p = f.at(x, y);
    if (std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << int(p[0]) << "," << int(p[1])
                                         << "," << int(p[2]) << "), expected (" << r << "," << g << "," << b << ")";
}

// A solid picture made in memory.
Texture* solidTexture(int w, int h, Color4B c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    Texture* t = Texture::createFromSurface(s, "test-solid");
    // The surface is freed here, so the returned texture must not depend on its pixels afterwards.
    SDL_FreeSurface(s);
    return t;
}

struct RenderFixture : vktest::SceneTest {
    void SetUp() override {
        vktest::SceneTest::SetUp();
        vktest::stepFrames(1, false);
    }
};

// Values are separate bits, so the expected area of a timer can be written as a combination such
// as UR | LR.
enum Quadrant { UR = 1, LR = 2, LL = 4, UL = 8 };

} // namespace

TEST_F(RenderFixture, ColourLayerCoversTheScreenAndFades) {
    scene->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
    // Black at alpha 0: the shade starts invisible, and any darkening comes from the fade.
    LayerColor* shade = LayerColor::create(Color4B(0, 0, 0, 0));
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->getContentSize(), Size(640, 960));
    EXPECT_TRUE(shade->isIgnoreAnchorPointForPosition());
    scene->addChild(shade);
    shade->runAction(FadeTo::create(0.5f, 100));
    vktest::stepFrames(15, false);
    Frame mid = drawAndRead();
    // 15 steps are half of the 0.5 s fade, so the opacity is about 50 and white becomes 255 - 50 =
    // 205. The wider tolerance allows for rounding of the opacity halfway.
    EXPECT_TRUE(colourNear(mid, 5, 5, 205, 205, 205, 4));
    vktest::stepFrames(15, false);
    Frame end = drawAndRead();
    EXPECT_EQ(shade->getOpacity(), 100);
    EXPECT_TRUE(colourNear(end, 5, 5, 155, 155, 155, 2));
    // The pixel near the opposite corner shows that the default size covers the whole 640 x 960
    // canvas.
    EXPECT_TRUE(colourNear(end, 634, 954, 155, 155, 155, 2));
}

TEST_F(RenderFixture, SizedColourLayerIsPlacedByItsLowerLeftCorner) {
    LayerColor* l = LayerColor::create(Color4B(255, 0, 0, 255), 100, 50);
    // The layer then covers x 200 to 300 and y 300 to 350. The probes lie one or two pixels to
    // either side of its edges, so placing it by its centre would fail them.
    l->setPosition(200, 300);
    scene->addChild(l);
    Frame f = drawAndRead();
    EXPECT_TRUE(colourNear(f, 201, 301, 255, 0, 0));
    EXPECT_TRUE(colourNear(f, 298, 348, 255, 0, 0));
    EXPECT_TRUE(colourNear(f, 198, 301, 0, 0, 0));
    EXPECT_TRUE(colourNear(f, 250, 352, 0, 0, 0));
}

TEST_F(RenderFixture, RadialTimerFillsTheSweptQuadrants) {
    struct Case {
        float percent;
        bool reverse;
        int lit;
    };
    // The sweep starts at the top and runs clockwise, so 25% is the upper right quadrant.
    // Reversed, 25% is the upper left and 75% leaves only the upper right dark.
    const Case cases[] = {{25, false, UR}, {25, true, UL}, {50, false, UR | LR}, {75, true, UL | LL | LR},
                          {100, false, UR | LR | LL | UL}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << (c.reverse ? " reversed" : ""));
        ProgressTimer* t = ProgressTimer::create(Sprite::createWithTexture(solidTexture(100, 100, Color4B::WHITE)));
        ASSERT_NE(t, nullptr);
        t->setType(ProgressTimer::Type::RADIAL);
        t->setReverseDirection(c.reverse);
        t->setPercentage(c.percent);
        t->setPosition(320, 480);
        scene->addChild(t);
        Frame f = drawAndRead();
        // Taken out once the frame is read, so that a lit quadrant of this timer cannot show
        // through a dark one of the next.
        scene->removeChild(t);
        const struct { int q, dx, dy; } probes[] = {{UR, 25, 25}, {LR, 25, -25}, {LL, -25, -25}, {UL, -25, 25}};
        for (auto p : probes) {
            // Each probe sits in the middle of its quadrant, 25 from the centre both ways, well
            // away from the edges of the sweep.
            int v = (c.lit & p.q) ? 255 : 0;
            EXPECT_TRUE(colourNear(f, 320 + p.dx, 480 + p.dy, v, v, v)) << "quadrant " << p.q;
        }
        EXPECT_TRUE(colourNear(f, 320 + 60, 480, 0, 0, 0)); // nothing outside the sprite
    }
}

TEST_F(RenderFixture, RadialTimerSweepsAroundAnOffCentreMidpointAndFades) {
    ProgressTimer* t = ProgressTimer::create(Sprite::createWithTexture(solidTexture(100, 100, Color4B::WHITE)));
    // The sprite covers (270, 430) to (370, 530), so this midpoint is at (320, 490), 10 above its
    // centre. It is still centred across, so half a turn lights the right half.
    t->setMidpoint(Vec2(0.5f, 0.6f));
    t->setPercentage(50);
    t->setPosition(320, 480);
    t->setOpacity(255);
    scene->addChild(t);
    // 15 steps complete the 0.25 s fade. The timer's own opacity has to reach the picture it
    // draws: white at 128 over black reads 128.
    t->runAction(FadeTo::create(0.25f, 128));
    vktest::stepFrames(15, false);
    Frame f = drawAndRead();
    EXPECT_TRUE(colourNear(f, 340, 440, 128, 128, 128, 2)); // right half below the midpoint
    EXPECT_TRUE(colourNear(f, 300, 440, 0, 0, 0));
}

TEST_F(RenderFixture, BarTimerGrowsFromItsMidpointAlongTheRate) {
    struct Case {
        Vec2 midpoint, rate;
        Vec2 lit, dark; // probe offsets from the sprite's centre
    };
    const Case cases[] = {
        {{0.5f, 0}, {0, 1}, {0, -40}, {0, 10}},   // from the bottom upwards
        {{0, 0.5f}, {1, 0}, {-40, 0}, {10, 0}},   // left to right
        {{1, 0.5f}, {1, 0}, {40, 0}, {-10, 0}},   // right to left
    };
    for (const Case& c : cases) {
        ProgressTimer* t = ProgressTimer::create(Sprite::createWithTexture(solidTexture(100, 100, Color4B::WHITE)));
        t->setType(ProgressTimer::Type::BAR);
        t->setMidpoint(c.midpoint);
        t->setBarChangeRate(c.rate);
        t->setPercentage(30);
        // Anchored at its lower left corner, the box runs from (270, 430) to (370, 530), which
        // puts its centre at (320, 480), the origin of the probe offsets.
        t->setAnchorPoint(Vec2(0, 0));
        t->setPosition(270, 430);
        scene->addChild(t);
        Frame f = drawAndRead();
        scene->removeChild(t);
        // At 30% of 100 the bar is 30 long. Growing from the bottom it covers offsets -50 to -20,
        // so -40 is lit and 10 is dark; the horizontal cases work the same way along x.
        EXPECT_TRUE(colourNear(f, 320 + int(c.lit.x), 480 + int(c.lit.y), 255, 255, 255));
        EXPECT_TRUE(colourNear(f, 320 + int(c.dark.x), 480 + int(c.dark.y), 0, 0, 0));
        // Perpendicular to the rate the bar stays full.
        Vec2 side = c.rate.x > 0 ? Vec2(c.lit.x, 45) : Vec2(45, c.lit.y);
        EXPECT_TRUE(colourNear(f, 320 + int(side.x), 480 + int(side.y), 255, 255, 255));
    }
}

TEST_F(RenderFixture, ProgressToActionDrivesTheTimer) {
    ProgressTimer* t = ProgressTimer::create(Sprite::createWithTexture(solidTexture(10, 10, Color4B::WHITE)));
    scene->addChild(t);
    t->runAction(ProgressTo::create(0.5f, 80));
    vktest::stepFrames(30, false);
    EXPECT_FLOAT_EQ(t->getPercentage(), 80);
}

// A shade over a white background with the stencil's rectangle cut out of it (or kept).
TEST_F(RenderFixture, ClippingKeepsOrCutsTheStencilShape) {
    for (bool inverted : {true, false}) {
        SCOPED_TRACE(inverted ? "inverted" : "normal");
        // Clears the shapes of the first round, which would otherwise stay under the second.
        scene->removeAllChildren();
        scene->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
        DrawNode* stencil = DrawNode::create();
        stencil->drawSolidRect(Vec2(270, 430), Vec2(370, 530), Color4F(1, 1, 1, 1));
        // The stencil is handed over here and not added as a child: it gives the shape and is not
        // drawn as a picture itself.
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setInverted(inverted);
        clip->addChild(LayerColor::create(Color4B(0, 0, 0, 150)));
        scene->addChild(clip);
        Frame f = drawAndRead();
        const int shaded = 255 - 150; // white under black at alpha 150
        // Inverted, the rectangle is a hole in the shade and shows plain white, with the shade
        // around it. Otherwise the shade is kept inside the rectangle only.
        int inside = inverted ? 255 : shaded, outside = inverted ? shaded : 255;
        EXPECT_TRUE(colourNear(f, 320, 480, inside, inside, inside, 2));
        // Two pixels in from the corner, so the clip has to follow the whole rectangle and not
        // just its middle.
        EXPECT_TRUE(colourNear(f, 272, 432, inside, inside, inside, 2));
        EXPECT_TRUE(colourNear(f, 100, 100, outside, outside, outside, 2));
        EXPECT_TRUE(colourNear(f, 320, 540, outside, outside, outside, 2));
    }
}

TEST_F(RenderFixture, ClippingStencilRunsActions) {
    scene->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
    DrawNode* stencil = DrawNode::create();
    stencil->drawSolidRect(Vec2(0, 0), Vec2(100, 100), Color4F(1, 1, 1, 1));
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setInverted(true);
    clip->addChild(LayerColor::create(Color4B(0, 0, 0, 255)));
    scene->addChild(clip);
    // The stencil is not in the list of children, so its action advances only if the clipping node
    // brings it into the running scene with itself.
    stencil->runAction(MoveBy::create(0.5f, Vec2(200, 0)));
    vktest::stepFrames(30, false);
    Frame f = drawAndRead();
    EXPECT_TRUE(colourNear(f, 250, 50, 255, 255, 255)); // the hole moved along
    // This point was inside the hole at the start; it is black now because the hole covers x 200
    // to 300 after the move.
    EXPECT_TRUE(colourNear(f, 50, 50, 0, 0, 0));
}

TEST_F(RenderFixture, NineSliceKeepsCornersWhenStretchedAndShrinksThemWhenTooSmall) {
    // 30 x 30 picture: four coloured 10 x 10 corners, grey edges, white centre.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 30, 30, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 128, 128, 128, 255));
    // Surface rows run downwards, so y = 0 here is the top of the picture, while the probes below
    // count y upwards.
    SDL_Rect centre{10, 10, 10, 10};
    SDL_FillRect(s, &centre, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    const struct { int x, y; Uint8 r, g, b; } corners[] = {
        {0, 0, 255, 0, 0}, {20, 0, 0, 255, 0}, {0, 20, 0, 0, 255}, {20, 20, 255, 255, 0}}; // TL TR BL BR
    for (auto c : corners) {
        SDL_Rect r{c.x, c.y, 10, 10};
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
    }
    // The process id keeps test processes running at the same time from overwriting each other's
    // picture.
    std::string path = "/tmp/vk_render_nine_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);

    // The rectangle is the stretchable centre of the picture, which leaves borders of 10 on all
    // sides.
    Scale9Sprite* n = Scale9Sprite::create(path, Rect(10, 10, 10, 10));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getOriginalSize(), Size(30, 30));
    n->setAnchorPoint(Vec2(0, 0));
    n->setPosition(100, 100);
    // The box now covers x 100 to 300 and y 100 to 200, so its top left corner is probed at (103,
    // 196).
    n->setPreferredSize(Size(200, 100));
    scene->addChild(n);
    Frame f = drawAndRead();
    // Corners stay 10 x 10 at the four corners of the 200 x 100 box.
    EXPECT_TRUE(colourNear(f, 103, 196, 255, 0, 0));
    EXPECT_TRUE(colourNear(f, 296, 196, 0, 255, 0));
    EXPECT_TRUE(colourNear(f, 103, 103, 0, 0, 255));
    EXPECT_TRUE(colourNear(f, 296, 103, 255, 255, 0));
    // Near the inner end of the corner, which reaches to 110. If corners were stretched with the
    // box, the edge probe just after this one would still be blue.
    EXPECT_TRUE(colourNear(f, 108, 108, 0, 0, 255));
    EXPECT_TRUE(colourNear(f, 113, 103, 128, 128, 128)); // edge right after the corner
    EXPECT_TRUE(colourNear(f, 103, 150, 128, 128, 128));
    EXPECT_TRUE(colourNear(f, 200, 150, 255, 255, 255));

    n->setPreferredSize(Size(10, 10)); // smaller than two corners: each corner becomes 5 x 5
    Frame g = drawAndRead();
    // Corners of 5 x 5 fill the 10 x 10 box completely: blue up to 105 and green, the top right
    // one, from there to 110. Nothing is left for the edges or the centre.
    EXPECT_TRUE(colourNear(g, 102, 102, 0, 0, 255));
    EXPECT_TRUE(colourNear(g, 107, 107, 0, 255, 0));
    EXPECT_TRUE(colourNear(g, 111, 105, 0, 0, 0));
    std::remove(path.c_str());
}

TEST_F(RenderFixture, NineSliceCascadesOpacityToChildren) {
    Scale9Sprite* n = Scale9Sprite::createWithSpriteFrame(nullptr);
    EXPECT_EQ(n, nullptr);
    Texture* tex = solidTexture(30, 30, Color4B::WHITE);
    // The texture is registered under a name, so that create() below can find it in the cache
    // without a file on disk.
    Director::getInstance()->getTextureCache()->addTexture(tex, "test-nine-white");
    n = Scale9Sprite::create("test-nine-white", Rect::ZERO);
    ASSERT_NE(n, nullptr);
    n->setCascadeOpacityEnabled(true);
    n->setContentSize(Size(100, 100));
    n->setPosition(320, 480);
    LayerColor* child = LayerColor::create(Color4B(255, 0, 0, 255), 20, 20);
    // Child positions count from the lower left corner of the sprite's box, (270, 430), so this
    // child covers x 470 to 490 and y 430 to 450.
    child->setPosition(200, 0); // outside the slice sprite
    n->addChild(child);
    scene->addChild(n);
    n->setOpacity(128);
    Frame f = drawAndRead();
    EXPECT_TRUE(colourNear(f, 320, 480, 128, 128, 128, 2));
    // The child is fully opaque by itself; 128 can only come from the parent's opacity passed down
    // to it.
    EXPECT_TRUE(colourNear(f, 270 + 210, 430 + 10, 128, 0, 0, 2));
}

TEST_F(RenderFixture, DrawNodeDotsAndPolygonsFillTheirShapes) {
    DrawNode* d = DrawNode::create();
    d->drawDot(Vec2(100, 100), 20, Color4F(1, 0, 0, 1));
    Vec2 tri[3] = {{300, 100}, {400, 100}, {300, 200}};
    d->drawPolygon(tri, 3, Color4F(0, 1, 0, 1), 2, Color4F(0, 0, 1, 1));
    d->drawSegment(Vec2(100, 400), Vec2(300, 400), 5, Color4F(1, 1, 1, 1));
    scene->addChild(d);
    Frame f = drawAndRead();
    // 15 from the dot's centre is inside its radius of 20, and the next probe at 25 is outside.
    EXPECT_TRUE(colourNear(f, 100, 115, 255, 0, 0));
    EXPECT_TRUE(colourNear(f, 100, 125, 0, 0, 0));
    // The slanted side runs along x + y = 500. This point sums to 440 and is inside, while (380,
    // 180) sums to 560 and is outside.
    EXPECT_TRUE(colourNear(f, 320, 120, 0, 255, 0));
    EXPECT_TRUE(colourNear(f, 380, 180, 0, 0, 0));
    EXPECT_TRUE(colourNear(f, 350, 100, 0, 0, 255, 40)); // border on the bottom edge
    // The segment's 5 is a radius and not a full width: 3 above the line is lit, and 8 above it is
    // dark.
    EXPECT_TRUE(colourNear(f, 200, 403, 255, 255, 255));
    EXPECT_TRUE(colourNear(f, 302, 400, 255, 255, 255)); // round end
    EXPECT_TRUE(colourNear(f, 200, 408, 0, 0, 0));
    // The node stays in the scene, so the black pixel afterwards shows that its stored shapes are
    // gone.
    d->clear();
    Frame g = drawAndRead();
    EXPECT_TRUE(colourNear(g, 100, 100, 0, 0, 0));
}

// Left half red, right half blue; the ripple moves the border, and after StopGrid it is back.
TEST_F(RenderFixture, LiquidGridRipplesTheSubtreeUntilStopped) {
    NodeGrid* grid = NodeGrid::create();
    LayerColor* left = LayerColor::create(Color4B(255, 0, 0, 255), 320, 960);
    LayerColor* right = LayerColor::create(Color4B(0, 0, 255, 255), 320, 960);
    right->setPosition(320, 0);
    grid->addChild(left);
    grid->addChild(right);
    scene->addChild(grid);
    // Finds the first x from 200 to 439 where blue outweighs red. It gives -1 when there is none,
    // which then fails the lower bound checked below.
    auto borderAt = [](const Frame& f, int y) {
        for (int x = 200; x < 440; ++x)
            if (f.at(x, y)[2] > f.at(x, y)[0]) return x;
        return -1;
    };
    Liquid* liquid = Liquid::create(2.0f, Size(32, 24), 4, 10);
    ASSERT_NE(liquid, nullptr);
    grid->runAction(liquid);
    // 20 steps are a third of a second, well inside the 2 s of the ripple, so the grid has to be
    // active when the frame is read.
    vktest::stepFrames(20, false);
    EXPECT_TRUE(grid->isGridActive());
    Frame f = drawAndRead();
    int moved = 0;
    for (int y = 100; y < 900; y += 40) {
        int b = borderAt(f, y);
        EXPECT_GT(b, 300);
        EXPECT_LT(b, 340);
        if (std::abs(b - 320) >= 3) ++moved;
    }
    // Of the 20 rows sampled, at least four must be shifted by 3 pixels or more. Rows where the
    // wave is near zero may look unmoved, so not every row is required to shift.
    EXPECT_GT(moved, 3);

    // The ripple is stopped before StopGrid runs, so that no later step of it can bend the grid
    // again. StopGrid itself takes effect in the step that follows.
    grid->stopAllActions();
    grid->runAction(StopGrid::create());
    vktest::stepFrames(1, false);
    EXPECT_FALSE(grid->isGridActive());
    Frame g = drawAndRead();
    // The border must be back at exactly 320, with no tolerance, because the subtree is drawn
    // without a grid again.
    for (int y = 100; y < 900; y += 40) EXPECT_EQ(borderAt(g, y), 320) << y;
}

TEST_F(RenderFixture, SpriteBatchDrawsChildrenOfItsTextureInOrderWithTheirColours) {
    Texture* tex = solidTexture(20, 20, Color4B::WHITE);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(tex);
    ASSERT_NE(batch, nullptr);
    Sprite* a = Sprite::createWithTexture(tex);
    Sprite* b = Sprite::createWithTexture(tex);
    // The texture is white, so each sprite shows its own colour unchanged, even though both share
    // the texture.
    a->setColor(Color3B(255, 0, 0));
    b->setColor(Color3B(0, 255, 0));
    a->setPosition(100, 100);
    b->setPosition(110, 100); // overlaps a; added later, so drawn on top
    batch->addChild(a);
    batch->addChild(b);
    batch->addChild(Sprite::createWithTexture(solidTexture(4, 4, Color4B::WHITE)));
    // The third sprite has a different texture and is refused, so the count stays at 2.
    EXPECT_EQ(batch->getChildrenCount(), 2u);
    scene->addChild(batch);
    Frame f = drawAndRead();
    EXPECT_TRUE(colourNear(f, 95, 100, 255, 0, 0));
    // Sprite a covers x 90 to 110 and b covers 100 to 120. Both cover 105, where the later one has
    // to win; 95 belongs to a alone.
    EXPECT_TRUE(colourNear(f, 105, 100, 0, 255, 0));
}
