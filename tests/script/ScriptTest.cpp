// The script driver against a live scene: what it presses, what it waits for, how it fails, and
// that a recorded run replays the same input on the same frames.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/ScreenQuery.h"
#include "app/ScriptFile.h"
#include "app/ScriptPlayer.h"
#include "app/ScriptRecorder.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "platform/HttpClient.h"
#include "tests/support/GameHost.h"
#include "ui/BaseUI.h"

using namespace eng;

namespace {

// Runs script text through ScriptPlayer against a small live scene and checks the presses, field
// contents and error messages that come out. The parser tests need no scene; the others use
// ScriptTest, where SetUp builds the page, button() logs releases in `pressed`, and play() steps
// and visits frames until the player reports its end or the limit is reached. The two recording
// tests dispatch input by hand while a ScriptRecorder is open, close it, then play the written
// file and compare both runs, with frames counted from the start of each.
struct TouchLog {
    struct Event {
        // Relative to the start of its own run, so that live and replayed events can be compared
        // directly.
        long frame;
        // 0 is down, 1 a move and 2 a lift, as the dispatcher's observer reports them; 9 is this
        // test's own mark for the back key.
        int phase;
        Vec2 at;
    };
    std::vector<Event> events;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.start("script", VK_ASSETS));
        Director::getInstance()->reset();
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        page = BaseUI::create();
        // A press waits for a page that accepts taps, so without this the scripts here would time
        // out.
        page->setCanClick(true);
        scene->addChild(page);
    }
    void TearDown() override {
        // The hook and observers go first because they may refer to a player or to locals of the
        // test. A test that stops at a failed assertion skips its own clean-up, and this makes up
        // for it.
        Director::getInstance()->setInputHook(nullptr);
        Director::getInstance()->getEventDispatcher()->setObservers(nullptr, nullptr);
        Director::getInstance()->reset();
        services.stop();
    }

    // A button of 100 x 60 whose releases are counted under its name.
    ui::Button* button(const std::string& name, Vec2 at, Node* parent = nullptr) {
        auto* b = ui::Button::create();
        b->setContentSize(Size(100, 60));
        b->setPosition(at);
        b->setName(name);
        b->addTouchEventListener([this, name](Ref*, ui::TouchEventType t) {
            // Logs the name given here, captured by value, so a later setName on the button does
            // not change what is logged.
            if (t == ui::TouchEventType::ENDED) pressed.push_back(name);
        });
        (parent ? parent : page)->addChild(b);
        return b;
    }

    // Plays a script until it finishes or `limit` frames have run.
    ScriptPlayer::State play(const std::string& text, int limit = 2000) {
        // A new player for each call, so state, error and framesRun read afterwards belong to the
        // latest script.
        player = std::make_unique<ScriptPlayer>();
        // "test.txt" is the file name that error messages begin with, as in "test.txt:3: press
        // btn_away".
        EXPECT_TRUE(player->loadText(text, "test.txt")) << player->error();
        bool done = false;
        player->setOnFinish([&done] { done = true; });
        player->start();
        for (int i = 0; i < limit && !done; ++i) {
            Director::getInstance()->stepFrame();
            Director::getInstance()->visitFrame();
        }
        return player->state();
    }

    gamehost::Services services;
    Scene* scene = nullptr;
    BaseUI* page = nullptr;
    std::vector<std::string> pressed;
    // Null until a script is first loaded; the typing test relies on this to tell live input from
    // the replay.
    std::unique_ptr<ScriptPlayer> player;
};

} // namespace

TEST(ScriptFileTest, ParsesEveryStepAndReportsTheFirstBadLine) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parseScript("# a comment\n\npress btn_ok   # trailing comment\npress-tag 11001\ntap 10 20.5\n"
                            "drag 1 2 3 4 5 6 30\nback\nwait 0\nwait-for img_a\nwait-gone img_a\n"
                            "wait-text atl_daojishi 还可复活 3次\nshot out/a.png\nautopilot on\nexpect x\n"
                            "expect-not y\ntimeout 5\nbackground\nforeground\nprofile stars:11001 >= 2\nsound music = 0\n",
                            steps, error))
        << error;
    // The comment line and the blank line make no step; the other 18 lines make one each, in
    // order.
    ASSERT_EQ(steps.size(), 18u);
    EXPECT_EQ(steps[17].kind, ScriptStep::SOUND);
    EXPECT_EQ(steps[17].name, "music");
    EXPECT_EQ(steps[0].kind, ScriptStep::PRESS);
    EXPECT_EQ(steps[0].name, "btn_ok");
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[1].number, 11001);
    EXPECT_EQ(steps[2].points[0], Vec2(10, 20.5f));
    // Seven numbers: three pairs of coordinates, then 30 as the number of frames.
    EXPECT_EQ(steps[3].points.size(), 3u);
    EXPECT_EQ(steps[3].number, 30);
    // The first word is the widget's name and the rest of the line is the text, with its inner
    // blank.
    EXPECT_EQ(steps[8].text, "还可复活 3次");
    EXPECT_TRUE(steps[10].on);
    EXPECT_EQ(steps[16].name, "stars:11001");
    EXPECT_EQ(steps[16].text, ">=");
    EXPECT_EQ(steps[16].number, 2);

    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {"wait 3\npush btn\n", "line 2: unknown step \"push\""},
        {"tap 10\n", "line 1: tap takes two coordinates"},
        {"drag 1 2 3 4\n", "line 1: drag takes pairs of coordinates and a number of frames"},
        {"drag 1 2 3 4 0\n", "line 1: \"0\" is not a number of frames above 0"},
        {"wait -1\n", "line 1: \"-1\" is not a number of frames"},
        {"\n\nautopilot maybe\n", "line 3: autopilot is \"on\" or \"off\""},
        {"press\n", "line 1: press takes 1 argument"},
        {"press-tag abc\n", "line 1: \"abc\" is not a tag"},
        {"profile gold ~ 3\n", "line 1: \"~\" is not a comparison"},
        {"timeout 0\n", "line 1: \"0\" is not a number of frames above 0"},
        {"when pop poke btn\n", "line 1: when takes a name and \"press TARGET\", \"tap TARGET\" or \"off\""},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(parseScript(b.text, steps, error)) << b.text;
        // Compared as a prefix, so a message may carry more detail after the expected words.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " gave: " << error;
        // A failed parse leaves no steps at all: neither the good "wait 3" before the bad line in
        // the first row nor what the vector held before the call.
        EXPECT_TRUE(steps.empty());
    }
}

TEST(ScriptFileTest, TypeAndPasteTakeTheRestOfTheLineWithEnvironmentVariables) {
    ::setenv("VK_SCRIPT_TEST_CODE", "AB12CD34", 1);
    ::unsetenv("VK_SCRIPT_TEST_MISSING");
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parseScript("type 星辰 守护者\ntype ${VK_SCRIPT_TEST_CODE}!\npaste a${VK_SCRIPT_TEST_CODE}b\n"
                            "key backspace\nkey enter\n",
                            steps, error))
        << error;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].kind, ScriptStep::TYPE);
    EXPECT_EQ(steps[0].text, "星辰 守护者");
    // The variable is replaced in place and what stands around it is kept: "AB12CD34" followed by
    // "!".
    EXPECT_EQ(steps[1].text, "AB12CD34!");
    EXPECT_EQ(steps[2].kind, ScriptStep::PASTE);
    EXPECT_EQ(steps[2].text, "aAB12CD34b");
    EXPECT_EQ(steps[3].kind, ScriptStep::KEY);
    EXPECT_EQ(steps[4].name, "enter");
    // An unset variable is an error, not an empty text. In the UTF-8 row the lead byte E6
    // announces three bytes but just one more follows, so the character is cut short.
    const std::pair<const char*, const char*> bad[] = {
        {"type\n", "line 1: type takes a text"},
        {"type ${VK_SCRIPT_TEST_MISSING}\n", "line 1: the environment variable VK_SCRIPT_TEST_MISSING is not set"},
        {"type \xe6\x98\n", "line 1: the text is not valid UTF-8"},
        {"key escape\n", "line 1: \"escape\" is not a key"},
    };
    for (const auto& [text, message] : bad) {
        EXPECT_FALSE(parseScript(text, steps, error)) << text;
        EXPECT_EQ(error.rfind(message, 0), 0u) << text << " gave: " << error;
    }
}

TEST_F(ScriptTest, TypingGoesIntoTheFocusedFieldACharacterAFrame) {
    auto* field = ui::TextField::create("", "fonts/YAFont.ttf", 24);
    ASSERT_NE(field, nullptr);
    field->setName("txf_name");
    field->setTextAreaSize({200, 40});
    field->setPosition(300, 300);
    page->addChild(field);
    std::vector<std::string> seen;
    field->addEventListener([&](Ref*, ui::TextField::EventType t) {
        // Notes the whole content after an insertion; deletions are left out, so the backspace
        // adds no entry to `seen`.
        if (t == ui::TextField::EventType::INSERT_TEXT) seen.push_back(field->getString());
    });
    // The press comes first because it gives the field the keyboard. Typing makes one insertion
    // per character, three here, while the paste puts in both of its characters with a single one.
    EXPECT_EQ(play("press txf_name\ntype 星辰a\nkey backspace\npaste 守护\n"), ScriptPlayer::State::Passed)
        << player->error();
    EXPECT_EQ(field->getString(), "星辰守护");
    EXPECT_EQ(seen, (std::vector<std::string>{"星", "星辰", "星辰a", "星辰守护"}));
    field->closeIME();
    // With the keyboard released there is nowhere to type, and the step fails instead of passing
    // silently.
    EXPECT_EQ(play("type x\n"), ScriptPlayer::State::Failed);
    EXPECT_NE(player->error().find("no text field has the keyboard"), std::string::npos) << player->error();
}

TEST_F(ScriptTest, PressTapsTheTopmostVisibleTouchableMatchByNameTagOrPicture) {
    button("btn_a", Vec2(100, 100));
    // The two are 20 apart in each direction but 100 x 60 in size, so they overlap and the drawing
    // order decides which one a tap reaches.
    ui::Button* covered = button("btn_b", Vec2(300, 300));
    ui::Button* top = button("btn_b", Vec2(320, 320)); // drawn later: on top of the first
    top->setTag(77);
    // Takes the place of the listener set by button(), so a release logs "top" and not "btn_b".
    top->addTouchEventListener([this](Ref*, ui::TouchEventType t) {
        if (t == ui::TouchEventType::ENDED) pressed.push_back("top");
    });
    ui::Button* hidden = button("btn_c", Vec2(500, 500));
    hidden->setVisible(false);
    // Has no name, so the script can find it just by its picture, given as the file name without
    // the folder.
    ui::Button* pictured = button("", Vec2(200, 700));
    pictured->loadTextureNormal("UI/jm_beijing.png");
    pictured->setContentSize(Size(80, 80));
    pictured->addTouchEventListener([this](Ref*, ui::TouchEventType t) {
        if (t == ui::TouchEventType::ENDED) pressed.push_back("picture");
    });
    (void)covered;
    EXPECT_EQ(play("press btn_a\npress btn_b\npress-tag 77\npress jm_beijing.png\n"), ScriptPlayer::State::Passed)
        << player->error();
    // Of the two buttons named btn_b the one drawn last is pressed, by name and by its tag.
    EXPECT_EQ(pressed, (std::vector<std::string>{"btn_a", "top", "top", "picture"}));
    // Matches come in drawing order, so the last one is on top.
    EXPECT_EQ(screenquery::findOnScreen([](const Node* n) { return n->getName() == "btn_b"; }).back().node, top);
}

// "OUTER>INNER" names a node below another: the red point of one item among several alike.
TEST_F(ScriptTest, ANameBelowAnotherNameFindsOnlyTheNodeUnderIt) {
    page->setName("page");
    for (const char* item : {"tu_a", "tu_b"}) {
        Node* holder = Node::create();
        holder->setName(item);
        page->addChild(holder);
        // The fourth character, 'a' or 'b', picks the place. The rename gives both buttons the
        // same name, so only the holder tells them apart.
        button(std::string("btn_") + item, Vec2(item[3] == 'a' ? 100 : 400, 300), holder)->setName("btn");
        auto* point = ui::Text::create("1", "fonts/YAFont.ttf", 20);
        point->setName("redpoint");
        point->setPosition(Vec2(item[3] == 'a' ? 100 : 400, 360));
        // The point under tu_a exists but is hidden, which is what "expect-not tu_a>redpoint"
        // needs in order to pass.
        point->setVisible(item[3] == 'b');
        holder->addChild(point);
    }
    pressed.clear();
    auto* under = dynamic_cast<ui::Button*>(page->getChildByName("tu_b")->getChildByName("btn"));
    // Replaces the logging listener, so a press on this button adds "b"; a press on its twin would
    // add "btn_tu_a".
    under->addTouchEventListener([this](Ref*, ui::TouchEventType t) {
        if (t == ui::TouchEventType::ENDED) pressed.push_back("b");
    });
    EXPECT_EQ(play("expect tu_b>redpoint\nexpect-not tu_a>redpoint\nexpect page>tu_b>redpoint\npress tu_b>btn\n"),
              ScriptPlayer::State::Passed)
        << player->error();
    EXPECT_EQ(pressed, std::vector<std::string>{"b"});
    // An empty outer name matches nothing; it does not stand for any parent.
    EXPECT_FALSE(screenquery::matchesName(under, ">btn"));
    EXPECT_FALSE(screenquery::matchesName(under, "tu_a>btn"));
}

TEST_F(ScriptTest, PressWaitsForAPageThatAcceptsTapsAndAnEnabledWidget) {
    ui::Button* b = button("btn_late", Vec2(320, 480));
    b->setEnabled(false);
    page->setCanClick(false);
    // Enabled after 20 frames, the page takes taps after 40: the press lands after both.
    page->scheduleOnce([b](float) { b->setEnabled(true); }, 20 / 60.0f, "enable");
    page->scheduleOnce([this](float) { page->setCanClick(true); }, 40 / 60.0f, "click");
    EXPECT_EQ(play("press btn_late\n"), ScriptPlayer::State::Passed) << player->error();
    EXPECT_EQ(pressed, std::vector<std::string>{"btn_late"});
    // A press that waited for the widget alone would be over soon after frame 20.
    EXPECT_GE(player->framesRun(), 40);
}

TEST_F(ScriptTest, AStepThatTimesOutFailsWithItsLineAndWhatIsOnScreen) {
    button("btn_here", Vec2(320, 480));
    ui::Button* off = button("btn_away", Vec2(2000, 480)); // outside the screen
    (void)off;
    // At opacity 0 it counts as not visible although it lies on the screen: the last "expect"
    // below fails on it, and the first message does not list it as touchable.
    button("btn_faded", Vec2(320, 200))->setOpacity(0);
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"timeout 30\n\npress btn_away\n", "test.txt:3: press btn_away: no visible, touchable widget with \"btn_away\" "
                                           "appeared within 30 frames; touchable on screen: btn_here"},
        {"timeout 10\nwait-for img_none\n", "test.txt:2: wait-for img_none: nothing visible named \"img_none\" appeared"},
        {"timeout 10\nwait-gone btn_here\n", "test.txt:2: wait-gone btn_here: \"btn_here\" did not go away"},
        {"expect btn_away\n", "test.txt:1: expect btn_away: nothing visible is named \"btn_away\""},
        {"expect-not btn_here\n", "test.txt:1: expect-not btn_here: \"btn_here\" is on screen"},
        {"wait 1\nexpect btn_faded\n", "test.txt:2: expect btn_faded: nothing visible is named \"btn_faded\""},
        {"profile gold > 5\n", "test.txt:1: profile gold > 5: the profile is not loaded yet"},
    };
    for (const Case& c : cases) {
        // Each script gets its own player, so a timeout set in one case does not carry over to the
        // next.
        EXPECT_EQ(play(c.script), ScriptPlayer::State::Failed) << c.script;
        EXPECT_EQ(player->error().rfind(c.message, 0), 0u) << player->error();
    }
    EXPECT_TRUE(pressed.empty());
}

// A wait's timeout counts only frames without an answer on its way: a fast or a loaded machine
// runs any number of frames while the server answers.
TEST_F(ScriptTest, AWaitDoesNotTimeOutWhileAnAnswerIsOnItsWay) {
    // A port that takes the connection and never answers: the client's read timeout ends it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname reads it back for the address
    // below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Listening is enough for the client to connect, since the system completes connections in the
    // backlog without an accept call.
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    platform::HttpClient client;
    client.setTimeoutForRead(1);
    client.send({"http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/board", "json",
                 [this](const platform::HttpResponse&) { button("img_answer", Vec2(320, 480)); }});
    // Counted as soon as send returns, so the player sees the request under way from its first
    // frame.
    EXPECT_EQ(platform::HttpClient::requestsInFlight(), 1);

    // The loop is written out instead of calling play() because it needs the pause in each frame:
    // the client's timeout runs in real time, and frames without a pause could use up the limit
    // first.
    player = std::make_unique<ScriptPlayer>();
    ASSERT_TRUE(player->loadText("timeout 5\nwait-for img_answer\n", "test.txt"));
    bool done = false;
    player->setOnFinish([&done] { done = true; });
    player->start();
    long frames = 0;
    // With at least 1 ms a frame, 20000 frames last 20 seconds or more, which leaves the read
    // timeout ample room.
    for (; frames < 20000 && !done; ++frames) {
        Director::getInstance()->stepFrame();
        Director::getInstance()->visitFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(player->state(), ScriptPlayer::State::Passed) << player->error();
    EXPECT_GT(frames, 5); // the answer took longer than the timeout's frames
    EXPECT_EQ(platform::HttpClient::requestsInFlight(), 0);
    client.shutdown();
    ::close(fd);
}

TEST_F(ScriptTest, AWhenHandlerAnswersAPopUpWheneverItShowsUntilItIsTurnedOff) {
    // A pop-up that comes back three times, a second apart, and goes when its button is pressed.
    auto* popup = ui::Widget::create();
    popup->setName("popup");
    popup->setContentSize(Size(200, 100));
    popup->setPosition(320, 480);
    popup->setVisible(false);
    page->addChild(popup);
    // A child of the pop-up, so its place is relative to the pop-up and it is hidden along with
    // it.
    auto* ok = button("btn_ok", Vec2(100, 50), popup);
    ok->addTouchEventListener([this, popup](Ref*, ui::TouchEventType t) {
        if (t == ui::TouchEventType::ENDED) {
            pressed.push_back("ok");
            popup->setVisible(false);
        }
    });
    // Interval 1 s, two repeats, first delay 0.5 s: it shows at about 0.5, 1.5 and 2.5 s, before
    // btn_later appears at 3 s.
    page->schedule([popup](float) { popup->setVisible(true); }, 1.0f, 2, 0.5f, "popup");
    ui::Button* later = button("btn_later", Vec2(320, 100));
    later->setVisible(false);
    page->scheduleOnce([later](float) { later->setVisible(true); }, 3.0f, "later");
    // The handler answers all three while the script waits for the last button; then it is off
    // and a fourth pop-up stays.
    EXPECT_EQ(play("when popup press btn_ok\npress btn_later\nwhen popup off\nwait 5\n"), ScriptPlayer::State::Passed)
        << player->error();
    // The order shows that the handler worked while "press btn_later" was still waiting: three
    // answers, then the step's own press.
    EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "ok", "ok", "btn_later"}));
    popup->setVisible(true);
    EXPECT_EQ(play("wait 30\n"), ScriptPlayer::State::Passed);
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(ScriptTest, IncludedStepsRunInPlaceAndReportTheirOwnFileAndLine) {
    button("btn_a", Vec2(100, 100));
    // Writes into the services' data folder and returns the full path. The include lines give bare
    // names, which are found there too.
    auto write = [this](const std::string& name, const std::string& text) {
        std::ofstream(services.dataDir + "/" + name) << text;
        return services.dataDir + "/" + name;
    };
    write("part.txt", "# a part\npress btn_a\n");
    write("bad.txt", "\n\nexpect btn_missing\n");
    // Includes itself, so only the limit on nesting ends the loading.
    write("loop.txt", "include loop.txt\n");
    write("typo.txt", "wait 1\npresss btn_a\n");
    // Including part.txt twice must press the button twice; being included before does not make a
    // file skipped.
    std::string main = write("main.txt", "include part.txt\ninclude part.txt\ninclude bad.txt\n");
    player = std::make_unique<ScriptPlayer>();
    ASSERT_TRUE(player->load(main)) << player->error();
    bool done = false;
    player->setOnFinish([&done] { done = true; });
    player->start();
    for (int i = 0; i < 200 && !done; ++i) {
        Director::getInstance()->stepFrame();
        Director::getInstance()->visitFrame();
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"btn_a", "btn_a"}));
    // The message names the included file and the line within it, where the two blank lines count,
    // and not the place in main.txt.
    EXPECT_EQ(player->error().rfind(services.dataDir + "/bad.txt:3: expect btn_missing:", 0), 0u) << player->error();
    struct Case {
        const char* file;
        const char* error;
    } refused[] = {
        {"loop.txt", "includes nest deeper than 8 files"},
        {"typo.txt", "typo.txt: line 2: unknown step \"presss\""},
    };
    for (const Case& c : refused) {
        ScriptPlayer p;
        // Both are refused by load itself, before a step has run: a wrong word in an included file
        // is found even with a good step ahead of it.
        EXPECT_FALSE(p.load(write(std::string("top-") + c.file, std::string("include ") + c.file + "\n")));
        EXPECT_NE(p.error().find(c.error), std::string::npos) << p.error();
    }
}

TEST_F(ScriptTest, WaitTextWaitsForTheTextAWidgetShows) {
    auto* t = ui::Text::create("3", "fonts/YAFont.ttf", 20);
    t->setName("atl_count");
    t->setPosition(320, 480);
    page->addChild(t);
    // Counts down at 0.5, 1.0 and 1.5 s, so the text goes 3, 2, 1, 0 and shows "1" for just half a
    // second.
    page->schedule([t](float) { t->setString(std::to_string(std::stoi(t->getString()) - 1)); }, 0.5f, 2, 0.5f, "count");
    EXPECT_EQ(play("wait-text atl_count 1\n"), ScriptPlayer::State::Passed) << player->error();
    EXPECT_EQ(t->getString(), "1");
    // The text turns to "1" after 1.0 s, which is 60 frames at 60 a second; the margin of 2 allows
    // for the frame in which the player notices.
    EXPECT_NEAR(double(player->framesRun()), 60.0, 2.0);
}

TEST_F(ScriptTest, ARecordedRunReplaysTheSameInputOnTheSameFrames) {
    // A person's input reaches the dispatcher between frames: a tap, a long curved drag, the
    // back key. The recorder listens to the dispatcher; the frames are counted from its start.
    std::string file = services.dataDir + "/rec.txt";
    ScriptRecorder rec;
    // The last argument turns up in the written file as "--seed 5".
    ASSERT_TRUE(rec.open(file, true, 5));
    auto* ed = Director::getInstance()->getEventDispatcher();
    const long base = long(Director::getInstance()->getTotalFrames());
    // Steps up to frame f after `base` and stops there, so that what is dispatched next falls
    // between two frames.
    auto at = [&](int f) {
        while (long(Director::getInstance()->getTotalFrames()) < base + f) Director::getInstance()->stepFrame();
    };
    TouchLog live;
    auto note = [&](int phase, Vec2 p) { live.events.push_back({long(Director::getInstance()->getTotalFrames()) - base, phase, p}); };
    at(10);
    ed->dispatchTouchBegan(0, Vec2(100, 100));
    note(0, Vec2(100, 100));
    at(12);
    // Two frames later and one unit to the side still counts as a tap, written with the point
    // where it went down.
    ed->dispatchTouchEnded(0, Vec2(101, 100));
    note(2, Vec2(101, 100));
    at(40);
    ed->dispatchTouchBegan(0, Vec2(50, 50));
    note(0, Vec2(50, 50));
    for (int f = 41; f < 64; ++f) {
        at(f);
        // x grows evenly and y with the square, so the path is curved: frame 46 gives (110, 86),
        // frame 52 (170, 194). A straight line from start to end would miss these points.
        Vec2 p(50 + float(f - 40) * 10, 50 + float((f - 40) * (f - 40)));
        ed->dispatchTouchMoved(0, p);
        note(1, p);
    }
    at(64);
    // The same formula at frame 64: 50 + 24 * 10 = 290 and 50 + 24 * 24 = 626.
    ed->dispatchTouchEnded(0, Vec2(290, 626));
    note(2, Vec2(290, 626));
    at(90);
    ed->dispatchKeyPressed(KeyCode::KEY_BACK);
    note(9, Vec2());
    at(91);
    ed->dispatchKeyReleased(KeyCode::KEY_BACK);
    // Closed before the file is read back, so that the whole recording is in it.
    rec.close();

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\ntap 100 100\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nback\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("--seed 5"), std::string::npos);

    // The replay, watched at the dispatcher.
    TouchLog replay;
    long start = long(Director::getInstance()->getTotalFrames());
    ed->setObservers(
        [&](int phase, int, const Vec2& p) { replay.events.push_back({long(Director::getInstance()->getTotalFrames()) - start, phase, p}); },
        [&](KeyCode, bool pressed) {
            // Key releases are left out, because the live log noted just the press.
            if (pressed) replay.events.push_back({long(Director::getInstance()->getTotalFrames()) - start, 9, Vec2()});
        });
    ASSERT_EQ(play(text.str()), ScriptPlayer::State::Passed) << player->error();
    ed->setObservers(nullptr, nullptr);
    // Downs, lifts and keys land on the same frames, where they were; the drag passes through
    // its kept points (one every 6 frames) on the frames they were kept from.
    auto marks = [](const TouchLog& l) {
        std::vector<std::pair<long, int>> out;
        for (auto& e : l.events)
            if (e.phase != 1) out.emplace_back(e.frame, e.phase);
        return out;
    };
    auto liveMarks = marks(live);
    // Entry 1 is the lift of the tap, noted live at frame 12; the replayed tap goes down at 10 and
    // lifts at 11.
    liveMarks[1].first = 11; // a tap lifts on the frame after it went down
    EXPECT_EQ(marks(replay), liveMarks);
    int kept = 0;
    for (const auto& e : replay.events) {
        // Frame 64 would also fit the step of 6, since 64 - 40 = 24, but it belongs to the lift
        // and is checked separately below.
        if (e.phase != 1 || e.frame >= 64 || (e.frame - 40) % 6 != 0) continue;
        ++kept;
        auto same = std::find_if(live.events.begin(), live.events.end(), [&](auto& l) { return l.phase == 1 && l.frame == e.frame; });
        ASSERT_NE(same, live.events.end()) << e.frame;
        EXPECT_EQ(e.at, same->at) << "frame " << e.frame;
    }
    EXPECT_EQ(kept, 3) << "the points kept at frames 46, 52 and 58";
    // The marks compare frames and phases but no positions, so the end point of the drag is
    // checked here.
    auto lift = std::find_if(replay.events.begin(), replay.events.end(), [](auto& e) { return e.phase == 2 && e.frame == 64; });
    ASSERT_NE(lift, replay.events.end());
    EXPECT_EQ(lift->at, Vec2(290, 626));
}

TEST_F(ScriptTest, TypingIsRecordedAndReplaysIntoTheFieldOnTheSameFrames) {
    auto* field = ui::TextField::create("", "fonts/YAFont.ttf", 24);
    ASSERT_NE(field, nullptr);
    field->setTextAreaSize({200, 40});
    field->setPosition(300, 300);
    page->addChild(field);
    std::vector<std::pair<long, std::string>> live, replay;
    // Shared by both runs: set when the recording starts and again just before the replay, so the
    // frames of both count from zero.
    long base = 0;
    // Sorts events by whether a player exists: `player` is null while the input is given by hand
    // and set once play() has begun.
    field->addEventListener([&](Ref*, ui::TextField::EventType t) {
        if (t == ui::TextField::EventType::INSERT_TEXT || t == ui::TextField::EventType::DELETE_BACKWARD)
            (player ? replay : live).emplace_back(long(Director::getInstance()->getTotalFrames()) - base, field->getString());
    });
    const std::string file = services.dataDir + "/typed.txt";
    ScriptRecorder rec;
    ASSERT_TRUE(rec.open(file, true, 5));
    base = long(Director::getInstance()->getTotalFrames());
    auto at = [&](int f) {
        while (long(Director::getInstance()->getTotalFrames()) < base + f) Director::getInstance()->stepFrame();
    };
    field->attachWithIME();
    at(5);
    ui::TextField::handleTextInput("a");
    at(9);
    ui::TextField::handleTextInput("星辰"); // an input method commits a phrase at once
    at(12);
    ui::TextField::handleBackspace();
    at(20);
    ui::TextField::handlePaste("守护");
    ui::TextField::handlePaste(" lead"); // a blank at the start cannot be kept on a line
    at(25);
    ui::TextField::handleReturn();
    rec.close();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // A phrase that arrives at once is written as "paste", because "type" would spread its
    // characters over several frames. The insertion with the leading blank leaves a remark in
    // place of a step.
    for (const char* line : {"\ntype a\n", "\npaste 星辰\n", "\nkey backspace\n", "\npaste 守护\n", "\nkey enter\n",
                             "\n# text that a script line cannot hold"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
    // The replay (the field given the keyboard first, as the recorded tap would).
    field->setString("");
    field->attachWithIME();
    base = long(Director::getInstance()->getTotalFrames());
    EXPECT_EQ(play(text.str()), ScriptPlayer::State::Passed) << player->error();
    // This is " lead", the last event logged: the return key after it added no entry.
    live.pop_back(); // the insertion the script could not hold
    // Compares frames as well as contents, so a phrase replayed a frame late would fail here.
    EXPECT_EQ(replay, live);
    // The recorded "key enter" took the keyboard from the field, as the return key had done live.
    EXPECT_FALSE(field->isAttachedWithIME());
}

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 3); }
