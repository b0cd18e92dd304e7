// Plays a script (--script FILE) against the running game: one step after another, fed in at the
// start of each frame through the director's input hook, where a person's touches enter. Steps
// that wait (press, wait-for ...) give up after the time-out and fail the run with the step's line
// and a message that names what is on screen; the end of the script ends the game. The format is
// in ScriptFile.h and docs/scripts.md.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ScriptFile.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

class Autopilot;
namespace eng {
class Node;
struct AppOptions;
}

class ScriptPlayer {
public:
    enum class State { Idle, Running, Passed, Failed };
    static constexpr int kDefaultTimeout = 36000; // frames: a whole mission
    // How long a press waits for its widget to stop moving before it taps it where it is.
    static constexpr int kSettleLimit = 30;
    static constexpr int kTouchId = 0; // the mouse's finger
    static constexpr int kPadId = 0;   // the script's game pad

    ScriptPlayer();
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Reads and checks the whole file; false with the problem in error() (nothing runs then).
    bool load(const std::string& file);
    // `name` names the script in messages; included files are found beside it.
    bool loadText(const std::string& text, const std::string& name);
    static constexpr int kMaxIncludeDepth = 8;
    // Starts feeding the steps from the next frame on.
    void start();
    // One frame's worth of the script (the input hook calls it; tests may call it directly).
    void tick();

    State state() const { return state_; }
    bool finished() const { return state_ == State::Passed || state_ == State::Failed; }
    // "FILE:LINE: message" of a failure, or of a file that did not load.
    const std::string& error() const { return error_; }
    // The game stopped before the script did (the frame budget, or the game quit).
    void failUnfinished();
    // What happens when the script ends, either way (default: the director ends the game).
    void setOnFinish(std::function<void()> fn) { onFinish_ = std::move(fn); }
    // Where relative shot names go ("" is the working folder).
    void setShotFolder(const std::string& dir) { shotFolder_ = dir; }
    int currentLine() const;
    long framesRun() const { return frames_; }

private:
    // Parses a script and puts the steps of the files it includes in their place.
    bool expand(const std::string& text, const std::string& name, int depth, std::vector<ScriptStep>& out);
    // Runs the current step for this frame; true when it is done and the next may run at once.
    bool runStep(const ScriptStep& s);
    bool runPress(const ScriptStep& s);
    bool runTouch(const ScriptStep& s);
    bool runWaitFor(const ScriptStep& s, bool present);
    bool runWaitText(const ScriptStep& s);
    bool runShot(const ScriptStep& s);
    // type and paste: into the text field that has the keyboard
    bool runTyping(const ScriptStep& s);
    // key, key-down, key-up; pad, pad-down, pad-up, stick
    bool runKey(const ScriptStep& s);
    bool runPad(const ScriptStep& s);
    // profile and battle checks
    bool runCheck(const ScriptStep& s);
    void setAutopilot(bool on);
    void setHandler(const ScriptStep& s);
    // Runs the standing "when" handlers; true while one of them is pressing (the step waits).
    bool runHandlers();
    void sendWindowEvent(bool focus);
    bool fail(const ScriptStep& s, const std::string& message);
    // The message of a wait that timed out, with what is touchable on screen.
    std::string waitedTooLong(const std::string& what) const;
    void finish(State st);

    std::string name_;
    std::vector<ScriptStep> steps_;
    size_t pc_ = 0;
    State state_ = State::Idle;
    std::string error_;
    int timeout_ = kDefaultTimeout;
    long frames_ = 0;
    // The current step: frames it has run, its phase, and what it is pressing.
    int stepFrames_ = 0;
    // Frames the step has waited with no network answer outstanding: what a timeout counts.
    int waitedFrames_ = 0;
    int phase_ = 0;
    eng::Vec2 touchAt_;
    eng::RefPtr<eng::Node> candidate_;
    eng::Vec2 candidateAt_;
    int seenFrames_ = 0;
    std::unique_ptr<Autopilot> pilot_;
    // "when NAME press TARGET": while NAME is on screen, TARGET is pressed (once it can be);
    // "when NAME tap TARGET": tapped where it shows, whether or not it is a widget that takes taps
    // (an overlay that hears every tap).
    struct Handler {
        std::string when, press;
        bool tap = false;
    };
    std::vector<Handler> handlers_;
    int handlerPhase_ = 0;
    eng::Vec2 handlerAt_;
    std::function<void()> onFinish_;
    std::string shotFolder_;
    bool padConnected_ = false;
};

// --script FILE [--record FILE]: the player and the recorder of a game run, made from the options
// (null when absent). The player ends the game when the script is over.
ScriptPlayer* startScriptFromOptions(const eng::AppOptions& opts, std::string& error);
ScriptPlayer* runningScript();
// The exit code for a run: 0 without a script or when it passed; 1 after printing the failure.
int scriptExitCode();
