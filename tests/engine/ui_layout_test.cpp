// Layout files and their timelines: the node tree with names, tags, lookups and properties, broken
// files, timeline ranges, loops and last-frame callbacks, and how timelines relate to actions,
// pause and removal. Also loads the game's board layout.
#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Timeline.h"
#include "tests/engine/ui_support.h"

using namespace eng;
using namespace eng::ui;
using uitest::UiFixture;

namespace {

// Never finishes: stands for any tagged action on a node.
class Forever : public ActionInterval {
public:
    // The action comes back autoreleased, so a test that doesn't hand it to a node by the end of
    // the step must not keep the pointer. A duration of 1e9 seconds outlasts any stepFrames run,
    // so the action ends by being stopped.
    static Forever* create() {
        auto* a = new Forever();
        a->initWithDuration(1e9f);
        a->autorelease();
        return a;
    }
    // The copy starts afresh from create(), so a tag set on the source is not carried over.
    Forever* clone() const override { return create(); }
};

// Shortens the slash-separated lookups below, such as "Node/img_ban/btn_ok", where each part names
// a child of the part before it.
Node* path(Node* root, const std::string& p) { return findChildByPath(root, p); }

} // namespace

// Reads the sample.csb fixture once and compares each node with the values written there. A change
// to the fixture needs the same change here, and the timeline test further down loads the same
// file.
TEST_F(UiFixture, LayoutBuildsTheTreeWithNamesTagsAndProperties) {
    // The frame must be registered before the layout is loaded: img_ban takes its 40 x 20 content
    // size from it, as checked below.
    addFrame("box.png", 40, 20);
    Node* root = CSLoader::createNode("sample.csb");
    ASSERT_NE(root, nullptr);
    scene->addChild(root, 0, 1000);
    // The tag passed to addChild becomes the tag of the layout's root, so a page can be found
    // again by that number.
    EXPECT_EQ(scene->getChildByTag(1000), root);

    // Two-level lookup through "Node", as pages do; and a chain of three.
    Node* node = root->getChildByName("Node");
    ASSERT_NE(node, nullptr);
    // dynamic_cast gives null both for a null pointer and for a node of another class, so the
    // assertion after it covers a missing node and a wrongly built type at once.
    auto* ban = dynamic_cast<ImageView*>(node->getChildByName("img_ban"));
    ASSERT_NE(ban, nullptr);
    EXPECT_EQ(root->getChildByName("img_ban"), nullptr) << "lookups are direct children only";
    // The same child is reachable by its tag as well as by its name, and both lookups must return
    // the identical node.
    EXPECT_EQ(node->getChildByTag(7), ban);
    EXPECT_EQ(ban->getContentSize(), Size(40, 20));
    EXPECT_EQ(ban->getScaleX(), 1.5f);
    EXPECT_EQ(ban->getScaleY(), 2.0f);
    EXPECT_EQ(ban->getRotation(), 30);
    EXPECT_EQ(ban->getOpacity(), 128);
    EXPECT_EQ(ban->getColor(), Color3B(255, 223, 0));
    EXPECT_EQ(node->getPosition(), Vec2(320, 480));

    auto* text = dynamic_cast<Text*>(ban->getChildByName("tab_neirong"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "你好\n世界");
    EXPECT_EQ(text->getFontSize(), 45);
    EXPECT_EQ(text->getTextColor(), Color4B(2, 45, 103, 255));
    EXPECT_EQ(text->getContentSize(), Size(480, 200));
    EXPECT_EQ(text->getTextHorizontalAlignment(), TextHAlignment::CENTER);

    auto* btn = dynamic_cast<Button*>(ban->getChildByName("btn_ok"));
    ASSERT_NE(btn, nullptr);
    EXPECT_TRUE(btn->isTouchEnabled());
    EXPECT_FALSE(btn->isVisible());
    auto* ok = dynamic_cast<ImageView*>(path(root, "Node/img_ban/btn_ok/img_ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getContentSize(), Size(30, 10)) << "a size in the file is the display size";

    auto* panel = dynamic_cast<Layout*>(root->getChildByName("pnl_bg"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isTouchEnabled());
    // 0x40 is 64 of 255, so the panel's background is about a quarter opaque.
    EXPECT_EQ(panel->getBackGroundColorOpacity(), 0x40);
    EXPECT_EQ(panel->getAnchorPoint(), Vec2(0, 0));

    auto* list = dynamic_cast<ListView*>(root->getChildByName("lst_cengrong"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getItemCount(), 2u);
    EXPECT_EQ(list->getItemsMargin(), 5);
    EXPECT_TRUE(list->isBounceEnabled());
    // The name lookup on the list must find its rows and agree with the index: "row1" is the
    // second item, index 1.
    EXPECT_EQ(list->getChildByName("row1"), list->getItem(1));

    auto* bar = dynamic_cast<LoadingBar*>(root->getChildByName("ldb_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getPercent(), 40);
    EXPECT_EQ(bar->getDirection(), LoadingBar::Direction::RIGHT);
    auto* chk = dynamic_cast<CheckBox*>(root->getChildByName("chk_xuankuang"));
    ASSERT_NE(chk, nullptr);
    EXPECT_TRUE(chk->isSelected());
    auto* field = dynamic_cast<TextField*>(root->getChildByName("txf_nicheng"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isMaxLengthEnabled());
    EXPECT_EQ(field->getMaxLength(), 8);
    EXPECT_EQ(field->getPlaceHolder(), "请输入昵称..");

    // A nested layout keeps its own tree and takes the including node's properties.
    Node* inner = root->getChildByName("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getTag(), 3);
    EXPECT_EQ(inner->getPosition(), Vec2(10, 20));
    EXPECT_NE(inner->getChildByName("deep"), nullptr);

    auto* spr = dynamic_cast<Sprite*>(root->getChildByName("spr_begingame"));
    ASSERT_NE(spr, nullptr);
    EXPECT_EQ(spr->getLocalZOrder(), -1);
    // The fixture must load without any complaint from the loader. If there is one, the first
    // captured line is printed with the failure.
    EXPECT_FALSE(logged("CSLoader")) << (logs.empty() ? "" : logs.front());
}

// Each row pairs a broken input with a part of the message it must produce. Rows with text are
// parsed from memory under the given name, and the row with null goes through the file provider.
TEST_F(UiFixture, BrokenLayoutFilesGiveNullAndALogLineNamingTheFile) {
    // Every round opens an object and an array and nothing is ever closed, which makes 400,000
    // open levels. The loader must stop at its depth limit with a message instead of recursing
    // until the stack runs out. The string has to outlive the table, which keeps a pointer into
    // it.
    std::string deep = "{\"root\":";
    for (int i = 0; i < 200000; ++i) deep += "{\"children\":[";
    struct Case {
        const char* name;
        const char* text; // null: no such file
        const char* problem;
    } cases[] = {
        {"missing.csb", nullptr, "cannot read layout file missing.csb"},
        {"empty.csb", "  \n", "empty"},
        {"truncated.csb", "{\"root\": {\"type\": \"Node\", \"children\": [", "not valid JSON"},
        {"array.csb", "[1, 2]", "top level must be an object"},
        {"noroot.csb", "{\"timeline\": {\"duration\": 3}}", "no \"root\""},
        {"rootstring.csb", "{\"root\": \"Node\"}", "\"root\" must be an object"},
        {"deep.csb", deep.c_str(), "nests deeper than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message left by the previous case could satisfy the check for the
        // current one.
        logs.clear();
        Node* n = c.text ? CSLoader::createNodeFromText(c.text, c.name) : CSLoader::createNode(c.name);
        EXPECT_EQ(n, nullptr);
        EXPECT_TRUE(logged(c.name) && logged(c.problem)) << (logs.empty() ? "" : logs.back());
    }

    struct TimelineCase {
        const char* text;
        const char* problem;
    } tcases[] = {
        {"{\"root\": {}, \"timeline\": []}", "must be an object"},
        {"{\"root\": {}, \"timeline\": {\"duration\": -1}}", "'duration'"},
        {"{\"root\": {}, \"timeline\": {\"duration\": 5, \"fps\": 30}}", "'fps' must be 60"},
        {"{\"root\": {}, \"timeline\": {\"duration\": 5, \"tracks\": {}}}", "'tracks' must be an array"},
        {"{\"root\": {}, \"timeline\": {\"duration\": 5, \"tracks\": [{\"property\": \"wobble\", \"keys\": []}]}}",
         "unknown property 'wobble'"},
        {"{\"root\": {}, \"timeline\": {\"duration\": 5, \"tracks\": [{\"property\": \"opacity\", \"keys\": "
         "[{\"frame\": 1, \"value\": 999}]}]}}",
         "bad opacity value"},
        {"{\"root\": {}, \"timeline\": {\"duration\": 5, \"tracks\": [{\"actionTag\": 4, \"property\": \"scale\", "
         "\"keys\": [{\"frame\": 0, \"value\": 1}]}]}}",
         "no node has actionTag 4"},
        {"{\"root\": {}, \"timeline\": {\"duration\": 5, \"animations\": [{\"name\": \"a\", \"start\": 4, \"end\": 2}]}}",
         "bad range"},
    };
    // In each of these the root is well formed and the fault lies in the timeline part. One bad
    // entry, such as an opacity of 999 or a range from 4 back to 2, is enough to refuse the whole
    // timeline.
    for (const TimelineCase& c : tcases) {
        SCOPED_TRACE(c.problem);
        logs.clear();
        EXPECT_EQ(CSLoader::createTimelineFromText(c.text, "tl.csb"), nullptr);
        EXPECT_TRUE(logged("tl.csb") && logged(c.problem)) << (logs.empty() ? "" : logs.back());
    }
    // A layout without a timeline has an empty one.
    Timeline* none = CSLoader::createTimelineFromText("{\"root\": {\"type\": \"Node\"}}", "plain.csb");
    // The result is an object of duration 0 and not null, so null stays reserved for files that
    // could not be used.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getDuration(), 0);
}

// In contrast to the broken files above, a fault inside a single node costs that node's detail but
// not the tree: the neighbours "g" and "img" must still be there.
TEST_F(UiFixture, UnknownTypesAndPropertiesAreLoggedButNotFatal) {
    Node* root = CSLoader::createNode("odd.csb");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->getChildByName("g"), nullptr);
    EXPECT_NE(root->getChildByName("img"), nullptr);
    EXPECT_TRUE(logged("unknown type 'Gizmo'"));
    EXPECT_TRUE(logged("unknown property 'sparkle'"));
    EXPECT_TRUE(logged("property 'position' must be [x, y]"));
    // A file that includes itself has to be noticed and logged, since following the include would
    // never end.
    EXPECT_TRUE(logged("odd.csb includes itself"));
}

TEST_F(UiFixture, TimelinePlaysRangesLoopsAndCallsBackAtTheEndOfEachLoop) {
    addFrame("box.png", 40, 20);
    Node* root = CSLoader::createNode("sample.csb");
    Timeline* tl = CSLoader::createTimeline("sample.csb");
    // The tree and the timeline are loaded separately from the same file, and neither knows the
    // other until attach() is called below.
    ASSERT_TRUE(root && tl);
    scene->addChild(root);
    tl->attach(root);
    EXPECT_EQ(getTimeline(root), tl);
    EXPECT_EQ(tl->getDuration(), 20);
    Node* ban = path(root, "Node/img_ban");
    Node* btn = path(root, "Node/img_ban/btn_ok");

    int ends = 0;
    tl->setLastFrameCallFunc([&] { ++ends; });
    tl->gotoFrameAndPlay(0, 9, true);
    // Opacity is already 0 before any step, so starting a range applies its first frame at once.
    EXPECT_EQ(ban->getOpacity(), 0);
    // One step is one timeline frame. Opacity climbs by 10 a frame here, which gives 50 at frame 5
    // and 100 at frame 10.
    vktest::stepFrames(5);
    EXPECT_EQ(tl->getCurrentFrame(), 5);
    EXPECT_EQ(ban->getOpacity(), 50);
    // Eased position: half way in time is half way in place for sine in-out.
    EXPECT_NEAR(ban->getPositionX(), 20 * (1 - std::cos(kPi * 5 / 20)) / 2, 0.01f);
    vktest::stepFrames(4);
    EXPECT_EQ(tl->getCurrentFrame(), 9);
    // The callback comes on reaching frame 9, before the wrap. Going back to frame 0 takes a step
    // of its own, so the range 0 to 9 lasts ten steps a loop.
    EXPECT_EQ(ends, 1);
    vktest::stepFrames(1);
    EXPECT_EQ(tl->getCurrentFrame(), 0) << "a loop restarts at its first frame";
    vktest::stepFrames(9);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(tl->isPlaying());

    // Once: stops on the last frame, calls back once.
    ends = 0;
    EXPECT_TRUE(tl->play("fire", false));
    // More steps than the range has frames, to show that the timeline stays on frame 20 and
    // doesn't call back a second time.
    vktest::stepFrames(30);
    EXPECT_FALSE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), 20);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ban->getOpacity(), 200);
    // The button was hidden when the layout was loaded, so it is the timeline that has made it
    // visible by the last frame.
    EXPECT_TRUE(btn->isVisible());
    // An unknown animation name is reported by the return value.
    EXPECT_FALSE(tl->play("nosuch", true));

    // The callback may switch ranges (the boss state machine does): fire-over once, then idle.
    ends = 0;
    tl->setLastFrameCallFunc([&] {
        ++ends;
        // The callback clears itself while it is still running and uses its captures afterwards,
        // so the timeline has to keep the function alive until it returns.
        tl->clearLastFrameCallFunc();
        tl->gotoFrameAndPlay(0, 9, true);
    });
    tl->gotoFrameAndPlay(15, 20, false);
    // Five steps lead from 15 to 20, where the callback starts the range 0 to 9. The new range
    // must stand at frame 0 after this step: it is neither advanced in the same step nor stopped
    // because the old range was a single run.
    vktest::stepFrames(5);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_EQ(tl->getCurrentFrame(), 0);
    EXPECT_EQ(tl->getEndFrame(), 9);
    // Thirty steps pass frame 9 three times, after 9, 19 and 29 steps, so a callback that was
    // still set would be counted.
    vktest::stepFrames(30);
    EXPECT_EQ(ends, 1) << "cleared";

    // Frame 10 lies outside the range 0 to 9 that was playing. The jump applies that frame's
    // values all the same, and later steps leave them alone.
    tl->gotoFrameAndPause(10);
    vktest::stepFrames(3);
    EXPECT_EQ(tl->getCurrentFrame(), 10);
    EXPECT_EQ(ban->getOpacity(), 100);
}

TEST_F(UiFixture, TimelineCallbackMayRemoveItsOwnNode) {
    Node* root = CSLoader::createNodeFromText("{\"root\": {\"type\": \"Node\", \"name\": \"kill\"}}", "kill.csb");
    Timeline* tl = CSLoader::createTimelineFromText(
        "{\"root\": {\"type\": \"Node\"}, \"timeline\": {\"duration\": 3, \"tracks\": [{\"property\": \"scale\", "
        "\"keys\": [{\"frame\": 0, \"value\": 1}, {\"frame\": 3, \"value\": 2}]}]}}",
        "kill.csb");
    // The timeline's keys run on the root itself, because the track names no actionTag.
    ASSERT_TRUE(root && tl);
    scene->addChild(root);
    tl->attach(root);
    int calls = 0;
    tl->setLastFrameCallFunc([&] {
        ++calls;
        // The scene's reference was what kept the root alive, so nothing after this line may use
        // root. The callback itself lives in the timeline, which the test holds through keep.
        root->removeFromParent();
        Node* spark = Node::create(); // creating nodes from the callback is fine too
        scene->addChild(spark, 0, 77);
    });
    // Needed to look at the timeline at the end: the node that owns it is destroyed from within
    // the callback.
    RefPtr<Timeline> keep(tl);
    // The form without an end frame plays to the end of the timeline, here frame 3. The ten steps
    // then run well past the point where the node went away.
    tl->gotoFrameAndPlay(0, false);
    vktest::stepFrames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(scene->getChildByTag(77), nullptr);
    EXPECT_EQ(keep->getNode(), nullptr) << "the node is gone and the timeline let go of it";
}

TEST_F(UiFixture, TimelinesStepInTheOrderTheyWereAttachedWhateverTheNodesAddresses) {
    // One timeline's callback may start another; a replay needs the same order on every run, so it
    // must not follow where the nodes happen to sit in memory.
    std::vector<int> order;
    std::vector<RefPtr<Timeline>> keep;
    for (int i = 0; i < 40; ++i) {
        // Forty separate allocations make it very unlikely that address order would match attach
        // order by chance.
        Node* n = Node::create();
        scene->addChild(n);
        // With a duration of 1 and no tracks, the first step already reaches the last frame, so
        // all the callbacks come within that one step.
        Timeline* tl = CSLoader::createTimelineFromText(
            "{\"root\": {\"type\": \"Node\"}, \"timeline\": {\"duration\": 1, \"tracks\": []}}", "order.csb");
        ASSERT_NE(tl, nullptr);
        tl->attach(n);
        // i is captured by value, because the callback runs after the loop has ended. order is
        // captured by reference and lives to the end of the test.
        tl->setLastFrameCallFunc([&order, i] { order.push_back(i); });
        tl->gotoFrameAndPlay(0, false);
        keep.emplace_back(tl);
    }
    vktest::stepFrames(1);
    // Checked before the order, since an empty or short list could count as sorted even though
    // callbacks were lost.
    ASSERT_EQ(order.size(), 40u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(UiFixture, TimelineIgnoresStopByTagButStopsWithStopAllActionsAndPausesWithItsNode) {
    Node* root = CSLoader::createNodeFromText("{\"root\": {\"type\": \"Node\", \"tag\": 1000}}", "laser.csb");
    Timeline* tl = CSLoader::createTimelineFromText(
        "{\"root\": {}, \"timeline\": {\"duration\": 30, \"tracks\": [{\"property\": \"rotation\", "
        "\"keys\": [{\"frame\": 0, \"value\": 0}, {\"frame\": 30, \"value\": 30}]}]}}",
        "laser.csb");
    ASSERT_TRUE(root && tl);
    scene->addChild(root);
    tl->attach(root);
    tl->gotoFrameAndPlay(0, true);
    // The action gets the number that is also the node's own tag. Stopping by that tag must end
    // this action and leave the timeline running.
    Action* a = Forever::create();
    a->setTag(1000);
    root->runAction(a);
    vktest::stepFrames(2);
    root->stopActionByTag(1000);
    EXPECT_EQ(root->getActionByTag(1000), nullptr);
    vktest::stepFrames(2);
    EXPECT_TRUE(tl->isPlaying());
    // Two steps before the stop and two after it. A timeline caught by stopActionByTag would still
    // be at frame 2.
    EXPECT_EQ(tl->getCurrentFrame(), 4);

    root->pause();
    vktest::stepFrames(3);
    // Pausing the node holds the frame at 4, and after resume the next step gives 5: the three
    // paused steps are not made up for.
    EXPECT_EQ(tl->getCurrentFrame(), 4);
    root->resume();
    vktest::stepFrames(1);
    EXPECT_EQ(tl->getCurrentFrame(), 5);

    root->stopAllActions();
    vktest::stepFrames(3);
    EXPECT_FALSE(tl->isPlaying());
    // Stopping leaves the timeline where it was; it neither rewinds nor runs on to the last frame.
    EXPECT_EQ(tl->getCurrentFrame(), 5);
    EXPECT_EQ(getTimeline(root), tl) << "still the node's timeline; it can be played again";
    tl->gotoFrameAndPlay(0, true);
    vktest::stepFrames(1);
    EXPECT_EQ(tl->getCurrentFrame(), 1);

    // A second timeline replaces the first one on the node, which lets go of the first: the
    // test holds it to look at it afterwards.
    RefPtr<Timeline> first(tl);
    Timeline* other = tl->clone();
    other->attach(root);
    EXPECT_EQ(getTimeline(root), other);
    EXPECT_EQ(first->getNode(), nullptr);
    // A count of 1 also means that the autorelease pool has no claim left, since the earlier steps
    // have drained it.
    EXPECT_EQ(first->getReferenceCount(), 1) << "only the test holds the replaced timeline";
}

TEST_F(UiFixture, BoardLayoutHasTheWidgetsTheBoardUses) {
    Node* root = CSLoader::createNode("UI/xiaoxi.csb");
    ASSERT_NE(root, nullptr);
    Timeline* tl = CSLoader::createTimeline("UI/xiaoxi.csb");
    ASSERT_NE(tl, nullptr);
    auto* dim = dynamic_cast<Layout*>(root->getChildByName("pnl_anban"));
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(dim->isTouchEnabled());
    // The panel has to cover the whole 640 x 960 design area.
    EXPECT_EQ(dim->getContentSize(), Size(640, 960));
    EXPECT_NE(dynamic_cast<Text*>(dim->getChildByName("lab_black")), nullptr);
    Node* ban = path(root, "Node/img_ban");
    ASSERT_NE(dynamic_cast<ImageView*>(ban), nullptr);
    EXPECT_NE(dynamic_cast<Text*>(ban->getChildByName("tab_neirong")), nullptr);
    // Each row names a holder image, the button inside it and the picture inside the button. These
    // names are looked up one level at a time, so moving a widget in the layout breaks the row
    // even if its name stays the same.
    const char* buttons[][3] = {{"img_ban1", "btn_quxiao", "img_quxiao"},
                                {"img_ban2", "btn_queding", "img_ok"},
                                {"img_ban3", "btn_queding_5", "img_singleOk"}};
    for (auto& b : buttons) {
        SCOPED_TRACE(b[1]);
        Node* holder = ban->getChildByName(b[0]);
        ASSERT_NE(dynamic_cast<ImageView*>(holder), nullptr);
        auto* btn = dynamic_cast<Button*>(holder->getChildByName(b[1]));
        ASSERT_NE(btn, nullptr);
        EXPECT_NE(dynamic_cast<ImageView*>(btn->getChildByName(b[2])), nullptr);
    }
    // The looping shimmer never touches the board's or the buttons' transforms.
    for (const auto& track : tl->getTracks()) {
        // A track for position, scale, rotation or visibility added to the file fails here, and
        // the message names its target.
        EXPECT_TRUE(track.property == Timeline::Property::Opacity || track.property == Timeline::Property::Color)
            << track.target;
    }
    // The loop above passes when there are no tracks, and a layout without a timeline gets one of
    // duration 0, so the length is checked separately.
    EXPECT_GT(tl->getDuration(), 0);
}
