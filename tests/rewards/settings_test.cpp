// The settings page and the share panel through the real pages: the boxes follow the profile,
// music off silences the game and goes to the key-value store, the left / right pair, and the
// share panel that slides in and out of the "more" pop-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MenuHarness.h"
#include "data/BaseGameData.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "audio/SoundManager.h"
#include "platform/UserDefault.h"
#include "engine/ui/Layout.h"
#include "screens/UIElseLayer.h"
#include "screens/UIMainLayer.h"
#include "screens/UISetLayer.h"
#include "screens/UIShareLayer.h"
#include "ui/BaseUIFactory.h"
#include "ui/GameUILayer.h"
#include "ui/ScreenIds.h"

using namespace eng;
using menutest::MenuTest;

namespace {

// Taps the settings and share widgets and compares what they show with the profile in `data`, the
// recorded audio calls and the key-value store. openSettings goes through the main menu to the
// settings page and waits for its entrance to end, because a tap before that changes nothing. The
// looping tests write the profile first, open the page, then detach `root` before the next round.
// The share test opens its panel as a child of the "more" pop-up and steps frames by hand to let
// the slides finish.
class SettingsTest : public MenuTest {
protected:
    UISetLayer* openSettings() {
        openMenus(screen::kMain);
        BaseUIFactory::ChangeLayer(screen::kMain, screen::kSet);
        EXPECT_TRUE(waitClickable(screen::kSet));
        // Null if the page is missing or of another type, so callers assert on it before use; a
        // failed wait above is recorded but does not stop the test.
        return dynamic_cast<UISetLayer*>(page(screen::kSet));
    }
    // Boxes count from 1: music, effects, left, right.
    bool ticked(UISetLayer* s, int n) { return s->box(n)->isSelected(); }
    int clicks() const {
        int n = 0;
        // rfind with position 0 tests just the start of the string. The blank that ends the prefix
        // closes the file name, so the call's arguments may be anything.
        for (const std::string& c : audio->calls) n += c.rfind("playEffect audio/effcet_anjian.mp3 ", 0) == 0;
        return n;
    }
};

} // namespace

TEST_F(SettingsTest, TheBoxesShowTheProfilesSettings) {
    struct Case {
        bool music, effects, left;
    };
    // The rows are picked so that any two of the three settings differ in at least one of them; a
    // box wired to the wrong setting fails there. Music and effects, for example, differ in the
    // second and third rows.
    for (Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}, Case{false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.music) + std::to_string(c.effects) + std::to_string(c.left));
        data->setIsPlayBGM(c.music);
        data->setIsPlayEffect(c.effects);
        data->setIsPlayWithLeft(c.left);
        UISetLayer* s = openSettings();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ticked(s, 1), c.music);
        EXPECT_EQ(ticked(s, 2), c.effects);
        EXPECT_EQ(ticked(s, 3), c.left);
        // The right box has no setting of its own; it shows the opposite of the left one.
        EXPECT_EQ(ticked(s, 4), !c.left);
        root->removeFromParent();
    }
}

// Unticked, the music stops, the profile and the store say off (the store with the integer 2 the
// cover reads); ticked, the menu music plays and the store holds true.
TEST_F(SettingsTest, MusicOffStopsTheMusicAndGoesToTheStore) {
    UISetLayer* s = openSettings();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(audio->musicPlaying) << "the menus play their music";
    // Kept so that the check after the second tap can tell that the same track came back, not just
    // that some music plays.
    const std::string menuMusic = audio->currentMusic;
    platform::UserDefault& store = platform::userDefault();

    tap(s->box(1));
    EXPECT_FALSE(ticked(s, 1));
    EXPECT_FALSE(data->getIsPlayBGM());
    EXPECT_FALSE(audio->musicPlaying);
    // The default of 0 keeps a missing key apart from a stored 2.
    EXPECT_EQ(store.getIntegerForKey("isPlayBGMKey", 0), 2);
    SoundManager* sound = SoundManager::getInstance();
    // Asks the sound manager directly, past the page, so the switch has to hold there and not just
    // stop the track that was playing.
    sound->playBGM(2, true);
    EXPECT_FALSE(audio->musicPlaying) << "nothing plays music while it is off";

    tap(s->box(1));
    EXPECT_TRUE(ticked(s, 1));
    EXPECT_TRUE(data->getIsPlayBGM());
    EXPECT_TRUE(audio->musicPlaying);
    EXPECT_EQ(audio->currentMusic, menuMusic);
    EXPECT_TRUE(store.getBoolForKey("isPlayBGMKey", false));
    // One key holds either the integer 2 or a bool, so after switching on, an integer read has to
    // fall back to 0.
    EXPECT_EQ(store.getIntegerForKey("isPlayBGMKey", 0), 0) << "no integer 2 is left behind";

    // The test began with music on, so a third tap leaves the value that differs from the start
    // before the profile is read back.
    tap(s->box(1));
    EXPECT_FALSE(reloadProfile()->getIsPlayBGM()) << "the switch is in the save file";
}

TEST_F(SettingsTest, EffectsOffSilencesEveryEffectAndEachSwitchClicks) {
    UISetLayer* s = openSettings();
    ASSERT_NE(s, nullptr);
    // Clicks are counted from here, since opening the menus may already have made some.
    int before = clicks();
    tap(s->box(2));
    EXPECT_FALSE(data->getIsPlayEffect());
    EXPECT_EQ(clicks(), before + 1) << "the click before the effects go off";
    SoundManager::getInstance()->playEffect(3, false);
    EXPECT_EQ(clicks(), before + 1) << "then nothing sounds";
    tap(s->box(2));
    EXPECT_TRUE(data->getIsPlayEffect());
    // Two in total: one from switching off, none from the direct playEffect, one from switching on
    // again.
    EXPECT_EQ(clicks(), before + 2);
}

// Left and right behave as a pair, whichever is tapped.
TEST_F(SettingsTest, LeftAndRightAreAPair) {
    struct Case {
        bool leftBefore;
        int box;
        bool leftAfter;
    };
    // Tapping either box flips the setting, even the one already ticked: from right, box 4 is
    // ticked, and a tap on it moves the tick to box 3.
    const Case cases[] = {{false, 3, true}, {true, 3, false}, {false, 4, true}, {true, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("box " + std::to_string(c.box) + (c.leftBefore ? " from left" : " from right"));
        data->setIsPlayWithLeft(c.leftBefore);
        UISetLayer* s = openSettings();
        ASSERT_NE(s, nullptr);
        tap(s->box(c.box));
        EXPECT_EQ(data->getIsPlayWithLeft(), c.leftAfter);
        EXPECT_EQ(ticked(s, 3), c.leftAfter);
        EXPECT_EQ(ticked(s, 4), !c.leftAfter);
        root->removeFromParent();
    }
}

TEST_F(SettingsTest, ATapDuringTheEntranceChangesNothingAndCloseLeadsToTheMainMenu) {
    openMenus(screen::kMain);
    // openSettings is not used here because it would wait out the entrance this test taps into.
    BaseUIFactory::ChangeLayer(screen::kMain, screen::kSet);
    auto* s = dynamic_cast<UISetLayer*>(page(screen::kSet));
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->getCanClick());
    tap(s->box(1));
    EXPECT_TRUE(ticked(s, 1));
    EXPECT_TRUE(data->getIsPlayBGM());
    ASSERT_TRUE(waitClickable(screen::kSet));
    tap(find(s, "btn_close"));
    EXPECT_EQ(page(screen::kSet), nullptr);
    EXPECT_NE(page(screen::kMain), nullptr);
}

// The share entry of the "more" pop-up slides the panel in from the right; its channels only
// click; the same entry slides it out; beside the board a tap closes the panel before the pop-up.
TEST_F(SettingsTest, TheSharePanelSlidesInAndOutOfTheMorePopUp) {
    openMenus(screen::kMain);
    auto* menu = dynamic_cast<UIMainLayer*>(page(screen::kMain));
    ASSERT_NE(menu, nullptr);
    tap(menu->itemFor(UIMainLayer::kOther)->getChildByName("button"));
    auto* more = dynamic_cast<UIElseLayer*>(root->getChildByTag(screen::kElse));
    ASSERT_NE(more, nullptr);
    step(20);
    Node* entry = find(more, "btn_fenxiang");
    ASSERT_NE(entry, nullptr);

    tap(entry);
    auto* share = dynamic_cast<UIShareLayer*>(more->getChildByTag(screen::kShare));
    ASSERT_NE(share, nullptr);
    Node* board = share->getUIbyName("img_shareban");
    const float home = 320;
    // Checked before any frame is stepped, while the board is still at its starting place.
    EXPECT_GT(board->getPositionX(), home + 300) << "it starts off screen to the right";
    step(40);
    EXPECT_FLOAT_EQ(board->getPositionX(), home);
    EXPECT_TRUE(share->getCanClick());
    // Taken before the channels are tapped, so the three taps must add exactly three clicks and
    // leave shares and gold as they were.
    const int gold = data->getGoldNum(), shares = data->getshareNum(), before = clicks();
    for (const char* channel : {"btn_weixin", "btn_xinlang", "btn_kongjian"}) tap(find(share, channel));
    EXPECT_EQ(clicks(), before + 3);
    EXPECT_EQ(data->getshareNum(), shares);
    EXPECT_EQ(data->getGoldNum(), gold);
    EXPECT_EQ(more->getChildByTag(screen::kShare), share) << "a channel leaves the panel open";

    tap(entry);
    // Closing is marked at once, but the panel stays a child until its slide ends, so it is looked
    // up again by tag after 30 frames and `share` is not used any more.
    EXPECT_TRUE(share->isClosing());
    step(30);
    EXPECT_EQ(more->getChildByTag(screen::kShare), nullptr);

    tap(entry);
    ASSERT_NE(more->getChildByTag(screen::kShare), nullptr);
    step(40);
    Node* cover = more->getUIbyName("pnl_rongqi");
    // A point near the cover's lower left corner, beside the board, turned into the world
    // coordinates that the dispatcher takes.
    const Vec2 corner = cover->convertToWorldSpace(Vec2(20, 20));
    auto* ed = Director::getInstance()->getEventDispatcher();
    ed->dispatchTouchBegan(1, corner);
    ed->dispatchTouchEnded(1, corner);
    step(30);
    EXPECT_EQ(more->getChildByTag(screen::kShare), nullptr) << "the panel goes first";
    EXPECT_EQ(root->getChildByTag(screen::kElse), more);
    // The same touch again: with the panel gone it now reaches the pop-up, which is removed within
    // one frame.
    ed->dispatchTouchBegan(1, corner);
    ed->dispatchTouchEnded(1, corner);
    step(1);
    EXPECT_EQ(root->getChildByTag(screen::kElse), nullptr);
}
