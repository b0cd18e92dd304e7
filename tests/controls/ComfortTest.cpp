// The comfort settings in the real battle: no shake, fewer flashes (the hit flash, a bomb's
// bursts), high-contrast enemy bullets (a ring that shows in the picture).
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "ControlsHarness.h"
#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "battle/BallSkill.h"
#include "battle/MapLayer.h"
#include "controls/Accessibility.h"
#include "data/BaseGameData.h"
#include "data/BulletData.h"
#include "data/GameData.h"
#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace controlstest {
namespace {

using eng::Vec2;

// The round with the shake on is the control: it proves that the bomb does move the map, so a
// still map in the second round means something.
TEST_F(ControlsTest, ShakeOffLeavesTheMapStillDuringABomb) {
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "shake off" : "shake on");
        // The setting is in place before the battle is created, and each round starts a new battle
        // with two bombs, so the count must end at 1 both times.
        accessibility::setNoShake(off);
        BaseGameData::getInstance()->setBoomNum(2);
        ASSERT_NE(startBattle(), nullptr);
        MapLayer* map = battle->getMap_Layer();
        ASSERT_NE(map, nullptr);
        keyTap(SDLK_SPACE);
        bool moved = false;
        // The map is back at its origin by the end even with the shake on, so one look after the
        // bomb would miss the movement. Sampling after each of the 150 frames catches it.
        for (int i = 0; i < 150; ++i) {
            step(1);
            moved = moved || map->getPosition() != Vec2::ZERO;
        }
        // Without this a bomb that never fired would also leave the map still and pass the round
        // with the shake off.
        EXPECT_EQ(battle->getBombNum(), 1) << "the bomb went off";
        EXPECT_EQ(moved, !off);
        EXPECT_EQ(map->getPosition(), Vec2::ZERO);
    }
}

// One point of damage sets off the hit flash, and the overlay is then sampled for 90 frames. Peak
// opacity tells a soft flash from a full one, and the number of switches tells a pulse from
// blinking.
TEST_F(ControlsTest, FewerFlashesSoftenTheHitFlash) {
    for (const bool fewer : {false, true}) {
        SCOPED_TRACE(fewer ? "fewer flashes" : "as made");
        accessibility::setFewerFlashes(fewer);
        ASSERT_NE(startBattle(), nullptr);
        PlayerPlane* heroine = PlayerPlane::peekInstance();
        ASSERT_NE(heroine, nullptr);
        eng::Node* overlay = heroine->getChildByTag(PlayerPlane::kHitOverlayTag);
        ASSERT_NE(overlay, nullptr);
        heroine->SubHp(1);
        int brightest = 0, shown = 0, changes = 0;
        bool wasShown = false;
        for (int i = 0; i < 90; ++i) {
            step(1);
            // Both tests are needed, since an overlay can be hidden by its visible flag or by
            // fading to opacity 0.
            const bool now = overlay->isVisible() && overlay->getOpacity() > 0;
            if (now) brightest = std::max(brightest, int(overlay->getOpacity()));
            shown += now;
            // Counts switches in either direction, starting from hidden. One pulse makes 2 (on,
            // off), while more than 4 needs the overlay to come on at least three times.
            changes += now != wasShown;
            wasShown = now;
        }
        EXPECT_GT(shown, 0) << "the hit shows";
        if (fewer) {
            EXPECT_LE(brightest, PlayerPlane::kSoftFlashOpacity);
            EXPECT_LE(changes, 2) << "one pulse, no blinking";
        } else {
            EXPECT_EQ(brightest, 255);
            EXPECT_GT(changes, 4) << "the blinking";
        }
    }
}

// A bomb's bursts: with fewer flashes none shows its white flash, and each is dimmer.
TEST_F(ControlsTest, FewerFlashesTakeTheWhiteFlashOutOfTheBombsBursts) {
    // The setting goes in before each battle starts, and the first round records what the bursts
    // look like without it.
    for (const bool fewer : {false, true}) {
        SCOPED_TRACE(fewer ? "fewer flashes" : "as made");
        accessibility::setFewerFlashes(fewer);
        BaseGameData::getInstance()->setBoomNum(2);
        ASSERT_NE(startBattle(), nullptr);
        eng::Layer* ui = battle->getUILayer();
        ASSERT_NE(ui, nullptr);
        keyTap(SDLK_SPACE);
        // The count goes up once per burst per frame, so a burst that lives 20 frames adds 20. It
        // only has to be above zero, to show that the brightness limits were measured on
        // something.
        int bursts = 0, brightestFlash = 0, brightestBurst = 0;
        for (int i = 0; i < 150; ++i) {
            step(1);
            for (eng::Node* burst : ui->getChildren()) {
                // The layer holds the battle's other interface nodes too, so bursts are picked out
                // by name.
                if (burst->getName() != "kill") continue;
                ++bursts;
                brightestBurst = std::max(brightestBurst, int(burst->getOpacity()));
                eng::Node* flash = burst->getChildByName("flash");
                ASSERT_NE(flash, nullptr);
                // The flash is drawn through its parent's opacity, so the two are multiplied: a
                // flash at 255 in a burst at 128 counts as 128. A hidden flash counts as nothing.
                if (flash->isVisible())
                    brightestFlash = std::max(brightestFlash, int(flash->getOpacity()) * burst->getOpacity() / 255);
            }
        }
        EXPECT_GT(bursts, 0) << "the bomb burst";
        if (fewer) {
            EXPECT_EQ(brightestFlash, 0);
            EXPECT_EQ(brightestBurst, combat::kSoftBurstOpacity);
        } else {
            EXPECT_GT(brightestFlash, 200);
            EXPECT_EQ(brightestBurst, 255);
        }
    }
}

// The colour of the frame's pixel at a design point.
eng::Color4B pixelAt(const Vec2& p) {
    eng::Renderer* r = eng::Director::getInstance()->getRenderer();
    // Draws afresh so that nodes placed since the last step are in the picture that is read back.
    eng::Director::getInstance()->drawFrame(false);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(r->readPixels(px, w, h));
    // Design points count y upwards and the picture's rows run from the top, so y is turned over:
    // in a picture 960 high, y 600 reads row 359. One design point is taken as one pixel, and the
    // point must lie inside the picture.
    const int x = int(p.x), y = h - 1 - int(p.y);
    const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
    return eng::Color4B(px[i], px[i + 1], px[i + 2], px[i + 3]);
}

// Accepts magenta with some room for blending at the edges: (255, 0, 255) passes, while white
// fails on its green.
bool isRing(const eng::Color4B& c) { return c.r > 200 && c.g < 110 && c.b > 150; }

TEST_F(ControlsTest, HighContrastEnemyBulletsDrawTheirRing) {
    accessibility::setContrastBullets(true);
    ASSERT_NE(startBattle(), nullptr);
    EXPECT_TRUE(Bullet::getEnemyOutline());
    auto* table = GameDataManger::getInstance()->getData<BulletData>("BulletData");
    ASSERT_NE(table, nullptr);
    bullet_data* red = nullptr;
    // The loop does not stop at a match, so the last record with this picture is the one used.
    for (bullet_data* d : table->getAllBulletData())
        if (d->bulletType == "zidan_diji1.png") red = d;
    ASSERT_NE(red, nullptr);
    // Two enemy bullets that stand still: one made with the setting on, one with it off.
    auto place = [&](const Vec2& at) {
        // The fifth argument picks the side: false makes an enemy shot, true the heroine's, as
        // used further down.
        Bullet* b = Bullet::addBullet(nullptr, red, 180, 0, false, false);
        EXPECT_NE(b, nullptr);
        b->setPosition(at);
        battle->getEnemy_Layer()->addChild(b, 100);
        return b;
    };
    // The outline is settled when a bullet is made. This one must keep its ring after the setting
    // goes off on the next line.
    Bullet* ringed = place(Vec2(200, 600));
    Bullet::setEnemyOutline(false);
    Bullet* plain = place(Vec2(440, 600));
    EXPECT_NE(ringed->getChildByTag(Bullet::kOutlineTag), nullptr);
    EXPECT_EQ(plain->getChildByTag(Bullet::kOutlineTag), nullptr);
    // The magenta band lies just outside the shot's body, around it.
    const float band = 17.3f * (ringed->getContentSize().width * 0.75f + 4) / Bullet::kOutlineInner;
    int ringPixels = 0, plainPixels = 0;
    // One point is sampled on each of four sides, so a ring missing on any side brings the count
    // below 4. The plain bullet is sampled at the same offsets to show that its own picture has no
    // such colour there.
    for (const Vec2& dir : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, 1), Vec2(0, -1)}) {
        ringPixels += isRing(pixelAt(Vec2(200, 600) + dir * band));
        plainPixels += isRing(pixelAt(Vec2(440, 600) + dir * band));
    }
    EXPECT_EQ(ringPixels, 4) << "the ring shows on every side";
    EXPECT_EQ(plainPixels, 0);
    // The body itself is the shot's own.
    EXPECT_FALSE(isRing(pixelAt(Vec2(200, 600))));
    // A heroine's shot never gets one.
    Bullet::setEnemyOutline(true);
    // The setting is on again here, so a missing ring comes from the shot being the heroine's.
    Bullet* mine = Bullet::addBullet(nullptr, red, 0, 0, true, false);
    ASSERT_NE(mine, nullptr);
    battle->getEnemy_Layer()->addChild(mine);
    EXPECT_EQ(mine->getChildByTag(Bullet::kOutlineTag), nullptr);
}

} // namespace
} // namespace controlstest
