// Script steps for keys and pads: what parses, what is refused, and a recorded run of keys and a
// stick that replays the same input on the same frames.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ControlsHarness.h"
#include "app/ScriptFile.h"
#include "app/ScriptPlayer.h"
#include "app/ScriptRecorder.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"

namespace controlstest {
namespace {

using eng::KeyCode;

// Every good line is parsed by its own call into the same vector, so the size check also pins down
// that parseScript replaces the steps of the call before and does not append to them.
TEST(ScriptKeySteps, ParseWithTheirNamesFramesAndLimits) {
    struct Good {
        const char* line;
        ScriptStep::Kind kind;
        const char* name;
        int frames;
    };
    // The name column holds the form a step stores, which may differ from what was typed: "Right"
    // is lowered to "right", and "return" becomes "enter". Key and pad steps without a number
    // count as 1 frame, and the down and up steps carry 1 as well.
    const Good good[] = {
        {"key x", ScriptStep::KEY, "x", 1},
        {"key Right 20", ScriptStep::KEY, "right", 20},
        {"key return", ScriptStep::KEY, "enter", 1},
        {"key-down lshift", ScriptStep::KEY_DOWN, "lshift", 1},
        {"key-up f2", ScriptStep::KEY_UP, "f2", 1},
        {"pad a", ScriptStep::PAD, "a", 1},
        {"pad start 3", ScriptStep::PAD, "start", 3},
        {"pad-down dpad-up", ScriptStep::PAD_DOWN, "dpad-up", 1},
        {"focus btn_kuaisu", ScriptStep::FOCUS, "btn_kuaisu", 0},
    };
    std::vector<ScriptStep> steps;
    std::string error;
    for (const Good& g : good) {
        ASSERT_TRUE(parseScript(g.line, steps, error)) << g.line << ": " << error;
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].kind, g.kind) << g.line;
        EXPECT_EQ(steps[0].name, g.name) << g.line;
        // A focus step has no frame count to compare, so the 0 in its row is only a filler.
        if (g.kind != ScriptStep::FOCUS) EXPECT_EQ(steps[0].number, g.frames) << g.line;
    }
    ASSERT_TRUE(parseScript("stick -0.5 1", steps, error)) << error;
    EXPECT_EQ(steps[0].points[0], eng::Vec2(-0.5f, 1));
    // Each refused line stands for a different rule: a missing name, an unknown name, a name that
    // is a step of its own, a key the window keeps, a frame count below 1, a number where none is
    // allowed, a stick value beyond 1, and too few numbers.
    const std::pair<const char*, const char*> bad[] = {
        {"key", "line 1: key takes a key name"},
        {"key zz", "line 1: \"zz\" is not a key"},
        {"key back", "line 1: \"back\" is not a key here (the back key is the step \"back\")"},
        {"key f11", "line 1: \"f11\" is not a key"},
        {"key x 0", "line 1: \"0\" is not a number of frames"},
        {"key-down x 5", "line 1: key-down takes a key name"},
        {"pad z", "line 1: \"z\" is not a pad button"},
        {"stick 2 0", "line 1: \"2 0\" is not a stick position"},
        {"stick 1", "line 1: stick takes two numbers"},
    };
    for (const auto& [text, message] : bad) {
        EXPECT_FALSE(parseScript(text, steps, error)) << text;
        // rfind with position 0 only matches at the very start, so this is a prefix test: the
        // parser may add more text after the message.
        EXPECT_EQ(error.rfind(message, 0), 0u) << text << " gave: " << error;
    }
}

// The run has two halves. Input sent straight to the dispatcher on known frames is recorded to a
// file; then the file is played back while observers note what the dispatcher gets and when.
TEST_F(ControlsTest, RecordedKeysPadButtonsAndTheStickReplayOnTheSameFrames) {
    const std::string file = services.dataDir + "/keys.txt";
    auto* ed = eng::Director::getInstance()->getEventDispatcher();
    struct Event {
        long frame;
        std::string what;
        bool operator==(const Event& o) const { return frame == o.frame && what == o.what; }
    };
    std::vector<Event> seen;
    long start = 0;
    // Frames are counted from start, which is captured by reference: each half sets start anew,
    // and the same lambda then counts from there.
    auto now = [&] { return long(eng::Director::getInstance()->getTotalFrames()) - start; };
    auto watch = [&] {
        // Each event becomes a short text, the name with + for pressed or - for released, so a
        // whole run can be compared as a list of strings.
        ed->setObservers(nullptr, [&](KeyCode k, bool down) { seen.push_back({now(), keyName(k) + (down ? "+" : "-")}); });
        ed->setPadObserver([&](int kind, int, int control, float v) {
            if (kind == 1) seen.push_back({now(), padButtonName(eng::PadButton(control)) + (v != 0 ? "+" : "-")});
            if (kind == 2) seen.push_back({now(), "axis" + std::to_string(control) + "=" + std::to_string(v)});
        });
    };
    {
        // The block ends the recorder's life before the file is read back.
        ScriptRecorder rec;
        ASSERT_TRUE(rec.open(file, true, 3));
        start = long(eng::Director::getInstance()->getTotalFrames());
        // Steps the game until the given frame and does nothing if it is already there, so the
        // calls must come in rising order.
        auto at = [&](long f) {
            while (now() < f) eng::Director::getInstance()->stepFrame();
        };
        at(5);
        // Right is held from frame 5 to 25 and x is tapped inside that span, so the replay has to
        // keep one key down while another comes and goes.
        ed->dispatchKeyPressed(KeyCode::KEY_RIGHT_ARROW);
        at(9);
        ed->dispatchKeyPressed(eng::keyLetter('x'));
        at(10);
        ed->dispatchKeyReleased(eng::keyLetter('x'));
        at(25);
        ed->dispatchKeyReleased(KeyCode::KEY_RIGHT_ARROW);
        at(30);
        ed->dispatchPadButton(0, eng::PadButton::A, true);
        at(31);
        ed->dispatchPadButton(0, eng::PadButton::A, false);
        at(40);
        // Both axes change on the same frame and must end up in one stick step. The dispatcher's y
        // grows downwards and the script's upwards, so -0.25 here is written as 0.25.
        ed->dispatchPadAxis(0, eng::PadAxis::LEFT_X, 0.5f);
        ed->dispatchPadAxis(0, eng::PadAxis::LEFT_Y, -0.25f);
        at(50);
        ed->dispatchPadAxis(0, eng::PadAxis::LEFT_X, 0);
        ed->dispatchPadAxis(0, eng::PadAxis::LEFT_Y, 0);
        at(60);
        rec.close();
    }
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The newlines on both sides make these searches match whole lines, not a part of a longer
    // step.
    EXPECT_NE(text.str().find("\nkey-down right\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\npad-down a\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nstick 0.5 0.25\n"), std::string::npos) << text.str();

    // The replay, watched at the dispatcher.
    seen.clear();
    ScriptPlayer player;
    ASSERT_TRUE(player.load(file)) << player.error();
    player.setOnFinish([] {});
    // The observers go in before the player starts, so nothing it sends can be missed.
    watch();
    player.start();
    start = long(eng::Director::getInstance()->getTotalFrames());
    // The recording is 60 frames long, so 200 is ample; a player that never finishes ends the loop
    // and fails the state check instead of hanging the run.
    for (int i = 0; i < 200 && !player.finished(); ++i) eng::Director::getInstance()->stepFrame();
    // The observers hold references to locals of this test. They are taken out before the next
    // ASSERT, because a failing one returns at once and would leave them pointing at dead
    // variables.
    ed->setObservers(nullptr, nullptr);
    ed->setPadObserver(nullptr);
    ASSERT_EQ(player.state(), ScriptPlayer::State::Passed) << player.error();
    // The player dispatches in the step of the frame; the recorder saw them between frames: one
    // frame apart, the same for every event.
    const std::vector<std::string> want = {"right+", "x+", "x-", "right-", "a+", "a-"};
    std::vector<std::string> keysAndButtons;
    std::vector<long> frames;
    // Stick events are left out here, so the lists hold just the six key and button events.
    for (const Event& e : seen)
        if (e.what.rfind("axis", 0) != 0) {
            keysAndButtons.push_back(e.what);
            frames.push_back(e.frame);
        }
    EXPECT_EQ(keysAndButtons, want);
    ASSERT_EQ(frames.size(), 6u);
    // The first event fixes the offset and the others must keep their distance to it. If right+ is
    // seen on frame 6, shift is 1 and the whole list must be 6, 10, 11, 26, 31, 32.
    const long shift = frames[0] - 5;
    EXPECT_EQ(frames, (std::vector<long>{5 + shift, 9 + shift, 10 + shift, 25 + shift, 30 + shift, 31 + shift}));
}

} // namespace
} // namespace controlstest
