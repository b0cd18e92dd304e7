// Writes what a person does in a run (--record FILE) as a script that --script replays: every
// touch as a tap or a drag, the back key as back, what a text field took as type, paste or key
// steps, other keys and pad buttons as key-down / key-up and pad-down / pad-up, the left stick
// as stick, with waits between them so each lands on the
// frame it happened in. Input reaches the game between frames; the recorder counts frames from the
// first one, as the player does, so a replay with the same seed repeats the run.
#pragma once
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/core/Keys.h"

class ScriptRecorder {
public:
    // A touch that moved less than this and was let go within kTapFrames is a tap.
    static constexpr float kTapSlop = 8;
    static constexpr int kTapFrames = 15;
    // A drag keeps one point of its path every this many frames.
    static constexpr int kDragSampleFrames = 6;

    ScriptRecorder() = default;
    ~ScriptRecorder();
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    // Starts recording into the file (its first lines say how to replay it); false when it cannot
    // be written.
    bool open(const std::string& file, bool hasSeed, uint64_t seed);
    // Writes a touch still held and a wait to the end of the run, and stops listening.
    void close();

    // What the dispatcher reports (also fed directly by tests). `frame` is the number of frames
    // run when the input arrived.
    void onTouch(int phase, int id, const eng::Vec2& at, uint64_t frame);
    void onBack(uint64_t frame);
    // Text a field took: kind 0 typed or committed, 1 pasted, 2 backspace, 3 return.
    void onText(int kind, const std::string& text, uint64_t frame);
    void onKey(eng::KeyCode key, bool pressed, uint64_t frame);
    // kind 1 a button (value 1 pressed), 2 an axis; connections are not written.
    void onPad(int kind, int control, float value, uint64_t frame);

private:
    struct Sample {
        uint64_t frame;
        eng::Vec2 at;
    };
    void writeWaitUntil(uint64_t frame);
    void writeTouch(uint64_t endFrame);
    void writeLine(const std::string& line);
    // Replaces the line written last (both stick axes of one frame become one line).
    void rewriteLastLine(const std::string& line);
    // True (and a note written once) while a finger is held: keys then are not recorded, since
    // the touch's step is written only when it ends.
    bool fingerHeld();

    std::FILE* out_ = nullptr;
    uint64_t ready_ = 0; // the frame the replay reaches the next step on
    int finger_ = -1;    // the finger being recorded
    std::vector<Sample> path_;
    bool skippedFinger_ = false;
    bool skippedKey_ = false;
    std::set<int> heldKeys_, heldButtons_;
    eng::Vec2 stick_;
    uint64_t stickFrame_ = UINT64_MAX;
    bool lastWasStick_ = false;
    long lastLineAt_ = -1;
};
