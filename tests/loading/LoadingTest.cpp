// The loading screen as both kinds of load run it: the sheets in their order, the steps, the
// progress bar, label and cursor, the tip with its picture, and what each load ends in.
#include <gtest/gtest.h>

#include <set>

#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/ListData.h"
#include "data/MissionData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/Text.h"
#include "tests/support/GameHost.h"
#include "ui/GameUILayer.h"
#include "ui/LoadingLayer.h"
#include "ui/ScreenIds.h"

using namespace eng;

namespace {

// Each test gets started services, a reset Director running an empty scene, and an empty
// `requested` list that fills with sheet paths as they are logged. The tests add a LoadingLayer to
// that scene, and runLoad steps the app until the layer has left it.
class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.start("loading", VK_ASSETS));
        // Takes lines that begin with "path = " and hold no run of three spaces. substr(7) cuts
        // off the seven-character prefix, so "path = UI/a" is stored as "UI/a". The order of
        // arrival is kept, because one test compares the whole list.
        sink = addLogSink([this](const std::string& l) {
            if (l.rfind("path = ", 0) == 0 && l.find("   ") == std::string::npos) requested.push_back(l.substr(7));
        });
        GameDataManger::getInstance()->RegisterAllDataMode();
        BaseGameData::getInstance()->LoadLocalData();
        Director::getInstance()->reset();
        // A scene has to be running before any test body starts: loading() reads its children
        // without a null check.
        Director::getInstance()->runWithScene(Scene::create());
    }
    // The mission pointer is cleared before destroyInstance, because the tests take it from that
    // manager's MissionData. The log sink captures this fixture, so it has to be removed while the
    // fixture still exists.
    void TearDown() override {
        Director::getInstance()->reset();
        GameLayer::curMissionData = nullptr;
        SpriteFrameCache::getInstance()->removeAll();
        removeLogSink(sink);
        services.stop();
        GameDataManger::destroyInstance();
    }
    // Looks only at the direct children of the running scene. Null means that no load is under
    // way, which is how the loops below know that one has ended.
    LoadingLayer* loading() const {
        for (Node* c : Director::getInstance()->getRunningScene()->getChildren())
            if (auto* l = dynamic_cast<LoadingLayer*>(c)) return l;
        return nullptr;
    }
    void step() { gamehost::app()->stepAndDraw(false); }
    // Runs the load to its end; the percent shown after every step.
    std::vector<std::string> runLoad() {
        std::vector<std::string> shown;
        // The layer leaves the scene on the tick that ends the load, yet its step and label are
        // still read after that tick, so a reference is held here.
        RefPtr<LoadingLayer> l(loading());
        // The cap of 400 ticks ends the loop even when a load gets stuck; callers find out from
        // their own checks afterwards.
        for (int i = 0; i < 400 && loading(); ++i) {
            int before = l->getStep();
            step();
            // A tick that moves no step adds nothing, and a tick that moves two steps adds one
            // entry, so the list can be shorter than the number of steps.
            if (l->getStep() != before) shown.push_back(l->getUIbyName<ui::Text>("lab_percent")->getString());
        }
        return shown;
    }
    gamehost::Services services;
    std::vector<std::string> requested;
    int sink = 0;
};

// Runs a battle load and then a menu load in the same scene, and compares the step total, the
// shown percents and the requested sheets with what each mode expects.
TEST_F(LoadingTest, EachKindOfLoadTakesItsSheetsInOrderAndCountsItsSteps) {
    struct Case {
        int mode, target, steps;
        const std::vector<std::string>& sheets;
    } cases[] = {
        {LoadingLayer::BATTLE, GameLayer::STAGE, 33, LoadingLayer::battleSheets()},
        {LoadingLayer::MENUS, 0, 30, LoadingLayer::menuSheets()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto* m = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = m->getMissionDataById(11001);
        // Drops the paths logged by the previous pass, since the list is later compared as a
        // whole.
        requested.clear();
        // Clears what the previous load left in the scene, so loading() can only find the layer
        // made next.
        Director::getInstance()->getRunningScene()->removeAllChildren();
        LoadingLayer::ChangeLayerWithLoading(nullptr, c.mode, c.target, false);
        LoadingLayer* l = loading();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getTotalSteps(), 100) << "until the first step sets it";
        EXPECT_EQ(l->getUIbyName<ui::Text>("lab_percent")->getString(), "0%");
        // runLoad holds its own reference only until it returns; this one keeps the layer valid
        // for the getTotalSteps check that follows.
        RefPtr<LoadingLayer> keep(l);
        std::vector<std::string> shown = runLoad();
        EXPECT_EQ(l->getTotalSteps(), c.steps);
        // At most a step a tick (a sheet's arrival and the next quick step may share one).
        ASSERT_GE(int(shown.size()), c.steps - 5);
        // Strictly rising is a fair demand, as the totals are well below 100: of 33 steps the
        // first gives 100 / 33 = 3 and the second 200 / 33 = 6, so rounding down never repeats a
        // number. stoi stops at the percent sign.
        for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(std::stoi(shown[i - 1]), std::stoi(shown[i]));
        EXPECT_EQ(shown.back(), "100%");
        // Whole-list equality, so a sheet that is missing, requested twice or out of order fails.
        EXPECT_EQ(requested, c.sheets);
        // A sheet passes when its frames are loaded, or when there is no plist on disk that could
        // have been loaded.
        for (const auto& sheet : c.sheets)
            EXPECT_TRUE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(sheet + ".plist") ||
                        !eng::files().isFileExist(sheet + ".plist"))
                << sheet;
    }
}

// The pages a menu load builds ahead of their first visit (the partner lists, which exist once)
// find every picture they name: the sheets are in before them.
TEST_F(LoadingTest, PagesBuiltDuringAMenuLoadFindTheirPictures) {
    std::vector<std::string> missing;
    const int s = addLogSink([&missing](const std::string& l) {
        if (l.find("no sprite-sheet frame") != std::string::npos) missing.push_back(l);
    });
    LoadingLayer::ChangeLayerWithLoading(nullptr, LoadingLayer::MENUS, 0, false);
    ASSERT_NE(loading(), nullptr);
    runLoad();
    removeLogSink(s);
    // Still finding a layer here would mean that runLoad gave up at its tick limit.
    EXPECT_EQ(loading(), nullptr) << "the load ended";
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << missing.front();
}

TEST_F(LoadingTest, TheBarAndItsCursorFollowThePercent) {
    LoadingLayer::ChangeLayerWithLoading(nullptr, LoadingLayer::MENUS, 0, false);
    // Keeps the layer alive past its removal from the scene; the bar and cursor below are plain
    // pointers into it and are still read after the last step.
    RefPtr<LoadingLayer> l(loading());
    auto* bar = dynamic_cast<ui::LoadingBar*>(l->getUIbyName2("img_loadingbar", "ldb_bar"));
    Node* cursor = l->getUIbyName("img_guangbiao");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cursor, nullptr);
    // The cursor's place before any step serves as the zero point for the positions worked out
    // below.
    const float start = cursor->getPositionX();
    const float width = bar->getContentSize().width;
    while (loading()) {
        int before = l->getStep();
        step();
        if (l->getStep() == before) continue;
        // Integer division, as on the label: step 7 of 30 gives 700 / 30 = 23.
        int percent = l->getStep() * 100 / l->getTotalSteps();
        ASSERT_FLOAT_EQ(bar->getPercent(), float(percent));
        // The offset along the bar is cut to whole units before the start is added. With a width
        // of 500, 23% gives 115; at 100% the cursor stops 5 short of the full width, at 495.
        float x = float(int(width / 100.0f * float(percent))) + start - (percent >= 100 ? 5.0f : 0.0f);
        ASSERT_FLOAT_EQ(cursor->getPositionX(), x) << percent << "%";
    }
}

TEST_F(LoadingTest, ALaterLoadShowsATipWithItsPicture) {
    // The tip pictures come from a sheet both kinds of load keep.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("UI/ui_tusu2.plist", "UI/ui_tusu2.png"));
    auto* tips = GameDataManger::getInstance()->getData<TipsData>("TipsData");
    ASSERT_NE(tips, nullptr);
    std::set<std::string> seen;
    for (int i = 0; i < 12; ++i) {
        Director::getInstance()->getRunningScene()->removeAllChildren();
        LoadingLayer::ChangeLayerWithLoading(nullptr, LoadingLayer::MENUS, 0, false);
        LoadingLayer* l = loading();
        ASSERT_NE(l, nullptr);
        const std::string& text = l->getTipText();
        tips_Data* tip = nullptr;
        // The shown text is a fixed prefix plus the tip's description, so the tip is found by
        // rebuilding that text for each entry. No match leaves the pointer null and fails the
        // assert below.
        for (tips_Data* t : tips->getAllTipsData())
            if (text == "小提示:" + t->description) tip = t;
        ASSERT_NE(tip, nullptr) << text;
        EXPECT_EQ(l->getUIbyName<ui::Text>("tab_tishi")->getString(), text);
        auto* picture = dynamic_cast<ui::ImageView*>(l->getUIbyName2("img_kuang", "img_tips"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getTextureName(), tip->image);
        EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(tip->image), nullptr) << tip->image;
        seen.insert(tip->image);
    }
    // Twelve loads must show at least four different pictures. The set counts pictures rather than
    // tips; the next test checks that no two tips share one.
    EXPECT_GT(seen.size(), 3u) << "tips are picked at random";
}

TEST_F(LoadingTest, EveryTipHasAPictureOfItsOwn) {
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("UI/ui_tusu2.plist", "UI/ui_tusu2.png"));
    auto* tips = GameDataManger::getInstance()->getData<TipsData>("TipsData");
    ASSERT_NE(tips, nullptr);
    std::set<std::string> pictures;
    for (tips_Data* t : tips->getAllTipsData()) {
        EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(t->image), nullptr) << t->id << " " << t->image;
        pictures.insert(t->image);
    }
    // Equal sizes mean no picture is used twice, because a repeated name would collapse in the
    // set.
    EXPECT_EQ(pictures.size(), tips->getAllTipsData().size());
}

TEST_F(LoadingTest, TheMenusOpenOnThePageAskedForWithTheStageTypeLeft) {
    struct Case {
        // A page of 0 stands for no particular page; the check at the end then accepts either the
        // main page or the reward page.
        int target, previous, page;
    } cases[] = {{0, -1, 0}, {screen::kBuyProps, GameLayer::STAGE, screen::kBuyProps},
                 {screen::kMissionMap, GameLayer::STAGE, screen::kMissionMap}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Director::getInstance()->getRunningScene()->removeAllChildren();
        // Starts away from 100, so that finding 100 after the load shows a reset and not just an
        // untouched value.
        BaseGameData::getInstance()->setGoldBuff(150);
        LoadingLayer* l = LoadingLayer::create(LoadingLayer::MENUS, c.target, false, c.previous);
        Director::getInstance()->getRunningScene()->addChild(l);
        runLoad();
        GameUILayer* menus = GameUILayer::getFromRunningScene();
        ASSERT_NE(menus, nullptr);
        EXPECT_EQ(BaseGameData::getInstance()->getGoldBuff(), 100) << "the per-battle bonuses are reset";
        if (c.page) EXPECT_NE(menus->getChildByTag(c.page), nullptr);
        else EXPECT_TRUE(menus->getChildByTag(screen::kMain) || menus->getChildByTag(screen::kReward));
    }
}

TEST_F(LoadingTest, ABattleLoadEndsInTheBattleOfItsStageType) {
    auto* m = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    for (int type : {GameLayer::ENDLESS, GameLayer::STAGE}) {
        SCOPED_TRACE(type);
        Director::getInstance()->getRunningScene()->removeAllChildren();
        step();
        // The stage battle gets mission 11001, while the endless one is loaded with no mission at
        // all.
        GameLayer::curMissionData = type == GameLayer::STAGE ? m->getMissionDataById(11001) : nullptr;
        LoadingLayer::ChangeLayerWithLoading(nullptr, LoadingLayer::BATTLE, type, false);
        runLoad();
        ASSERT_TRUE(GameLayer::isExist());
        EXPECT_EQ(GameLayer::getInstance()->getStageType(), type);
        // The battle hangs directly under the scene, so removeAllChildren at the top of the next
        // pass takes it away.
        EXPECT_EQ(GameLayer::getInstance()->getParent(), Director::getInstance()->getRunningScene());
    }
}

} // namespace

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 17); }
