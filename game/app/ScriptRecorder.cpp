/*
 * Turns live input into script lines, each preceded by a wait so that it falls on the frame it
 * happened in. open() hooks observers into the dispatcher and the text fields; they pass each
 * event to an on... method with the current frame count. Keys, text and stick moves are written at
 * once, while a touch gathers in path_ and is written when it ends. ready_ ties it together: it is
 * the frame a replay would have reached after the lines so far, and writeWaitUntil() fills the gap
 * up to the next event. close() must run before the object goes away, since the observers hold its
 * address.
 */
#include "app/ScriptRecorder.h"

#include <unistd.h>

#include <cmath>

#include "app/ScriptFile.h"
#include "engine/core/Director.h"
#include "engine/base/Utf8.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/Text.h"

using namespace eng;

ScriptRecorder::~ScriptRecorder() { close(); }

bool ScriptRecorder::open(const std::string& file, bool hasSeed, uint64_t seed) {
    close();
    out_ = std::fopen(file.c_str(), "w");
    if (!out_) return false;
    writeLine("# Recorded by valkenrise --record; replay with --script " + file +
              (hasSeed ? " --seed " + std::to_string(seed) : std::string(" (the run had no --seed)")) +
              " and the same starting profile.");
    // Waits are counted from the frame the recording starts on.
    ready_ = Director::getInstance()->getTotalFrames();
    Director::getInstance()->getEventDispatcher()->setObservers(
        [this](int phase, int id, const Vec2& at) { onTouch(phase, id, at, Director::getInstance()->getTotalFrames()); },
        [this](KeyCode key, bool pressed) { onKey(key, pressed, Director::getInstance()->getTotalFrames()); });
    Director::getInstance()->getEventDispatcher()->setPadObserver([this](int kind, int, int control, float value) {
        onPad(kind, control, value, Director::getInstance()->getTotalFrames());
    });
    // onText() tests plain numbers, so the values of the Input enumerators must agree with its
    // kinds 0 to 3.
    ui::TextField::setInputObserver([this](ui::TextField::Input kind, const std::string& text) {
        onText(int(kind), text, Director::getInstance()->getTotalFrames());
    });
    return true;
}

void ScriptRecorder::close() {
    // Observers are set only once out_ is open, so without a file there is nothing to undo.
    if (!out_) return;
    Director::getInstance()->getEventDispatcher()->setObservers(nullptr, nullptr);
    ui::TextField::setInputObserver(nullptr);
    Director::getInstance()->getEventDispatcher()->setPadObserver(nullptr);
    // path_ has at least one sample while finger_ is set. The touch ends at its last sample, and
    // the wait below covers the frames after it.
    if (finger_ >= 0) writeTouch(path_.back().frame);
    // The replay lasts as long as the run did.
    writeWaitUntil(Director::getInstance()->getTotalFrames());
    std::fclose(out_);
    out_ = nullptr;
}

// Remembers where the line starts, so that rewriteLastLine() can go back to it. Any line clears
// lastWasStick_; onPad() sets it again after a stick line. The flush keeps the lines so far if the
// run ends abruptly.
void ScriptRecorder::writeLine(const std::string& line) {
    if (!out_) return;
    lastLineAt_ = std::ftell(out_);
    lastWasStick_ = false;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void ScriptRecorder::rewriteLastLine(const std::string& line) {
    if (!out_ || lastLineAt_ < 0) return writeLine(line);
    std::fseek(out_, lastLineAt_, SEEK_SET);
    std::fprintf(out_, "%s\n", line.c_str());
    // ftruncate works on the descriptor beneath the stdio buffer, so the new line has to be
    // flushed before the file is cut at its end.
    std::fflush(out_);
    // The old line may have been longer.
    if (ftruncate(fileno(out_), std::ftell(out_)) != 0) writeLine("# (a stick line could not be shortened)");
    lastWasStick_ = true;
}

// Writes the gap, not the frame itself: with ready_ at 41 and an event on frame 60 the wait is 19.
// An event on or before ready_ gets no wait, and ready_ stays as it is.
void ScriptRecorder::writeWaitUntil(uint64_t frame) {
    if (frame > ready_) {
        ScriptStep w;
        w.kind = ScriptStep::WAIT;
        w.number = int(frame - ready_);
        writeLine(formatStep(w));
        ready_ = frame;
    }
}

void ScriptRecorder::onTouch(int phase, int id, const Vec2& at, uint64_t frame) {
    if (phase == 0) {
        if (finger_ >= 0) {
            if (!skippedFinger_) writeLine("# a second finger was not recorded");
            skippedFinger_ = true;
            return;
        }
        finger_ = id;
        path_.assign(1, Sample{frame, at});
        return;
    }
    // Moves and releases of a skipped finger end here.
    if (id != finger_) return;
    // Several moves within one frame keep the last position, so path_ has at most one sample per
    // frame.
    if (!path_.empty() && path_.back().frame == frame) path_.back().at = at;
    else path_.push_back(Sample{frame, at});
    if (phase >= 2) writeTouch(frame);
}

void ScriptRecorder::writeTouch(uint64_t endFrame) {
    const Sample start = path_.front();
    writeWaitUntil(start.frame);
    const uint64_t held = endFrame - start.frame;
    bool still = true;
    // Distance is taken from the start, not from the sample before, so a slow drift of 8 points or
    // more is a drag too, and so is a finger that wandered off and came back.
    for (const Sample& s : path_) still = still && s.at.distance(start.at) < kTapSlop;
    ScriptStep step;
    if (still && held <= uint64_t(kTapFrames)) {
        step.kind = ScriptStep::TAP;
        step.points.push_back(start.at);
        // A tap counts as one frame in the replay, however long the finger was down. Pressed on
        // frame 40 and released on 50, it leaves ready_ at 41, and the next wait makes up the
        // rest.
        ready_ = start.frame + 1;
    } else {
        // Equal times between the kept points, as the player replays them.
        step.kind = ScriptStep::DRAG;
        step.number = int(std::max<uint64_t>(held, 1));
        // Rounds up, so that no segment is longer than kDragSampleFrames. A drag of 20 frames
        // gives (20 + 5) / 6 = 4 segments, hence 5 points, 5 frames apart.
        int segments = std::max(1, (step.number + kDragSampleFrames - 1) / kDragSampleFrames);
        size_t k = 0;
        for (int i = 0; i <= segments; ++i) {
            // Multiplying before dividing keeps rounding from adding up along the path. k then
            // moves on to the last sample at or before f, so a finger that rested keeps its
            // position.
            uint64_t f = start.frame + uint64_t(step.number) * uint64_t(i) / uint64_t(segments);
            while (k + 1 < path_.size() && path_[k + 1].frame <= f) ++k;
            step.points.push_back(path_[k].at);
        }
        step.points.back() = path_.back().at;
        ready_ = start.frame + uint64_t(step.number);
    }
    writeLine(formatStep(step));
    finger_ = -1;
    path_.clear();
}

void ScriptRecorder::onBack(uint64_t frame) {
    writeWaitUntil(frame);
    ScriptStep b;
    b.kind = ScriptStep::BACK;
    writeLine(formatStep(b));
    // Back takes up a frame of its own in the replay; key, text and stick steps leave ready_
    // alone, so several can share one frame.
    ready_ = frame + 1;
}

void ScriptRecorder::onText(int kind, const std::string& text, uint64_t frame) {
    writeWaitUntil(frame);
    if (kind == 2 || kind == 3) {
        writeLine(kind == 2 ? "key backspace" : "key enter");
        return;
    }
    // A step's text is the rest of its line: blanks at its ends, " #" and "${" cannot be kept.
    const bool representable = !text.empty() && text.front() != ' ' && text.back() != ' ' &&
                               text.find(" #") == std::string::npos && text.find("${") == std::string::npos &&
                               text.find('\t') == std::string::npos;
    if (!representable) {
        writeLine("# text that a script line cannot hold was typed here and not recorded");
        return;
    }
    // One character typed is one type step; a commit or a paste of several arrives at once.
    const bool oneChar = eng::utf8::valid(text) && [&] {
        std::vector<eng::utf8::Char> c;
        eng::utf8::decode(text, c);
        return c.size() == 1;
    }();
    writeLine((kind == 0 && oneChar ? "type " : "paste ") + text);
}

bool ScriptRecorder::fingerHeld() {
    if (finger_ < 0) return false;
    if (!skippedKey_) writeLine("# keys and pad buttons used while a finger was down were not recorded");
    skippedKey_ = true;
    return true;
}

void ScriptRecorder::onKey(KeyCode key, bool pressed, uint64_t frame) {
    // Back is handled before the checks below, so it is written even while a finger is down. Its
    // release is dropped, as one step stands for the whole press.
    if (key == KeyCode::KEY_BACK) {
        if (pressed) onBack(frame);
        return;
    }
    if (keyName(key).empty() || key == KeyCode::KEY_OTHER) return;
    // A release whose press was not written (held from before, or during a touch) is left out.
    if (!pressed && !heldKeys_.erase(int(key))) return;
    // Only presses are held back by a finger. The release of a key whose press was written still
    // goes out, so the replay does not keep that key down.
    if (pressed && fingerHeld()) return;
    if (pressed) heldKeys_.insert(int(key));
    writeWaitUntil(frame);
    ScriptStep step;
    step.kind = pressed ? ScriptStep::KEY_DOWN : ScriptStep::KEY_UP;
    step.name = keyName(key);
    writeLine(formatStep(step));
}

void ScriptRecorder::onPad(int kind, int control, float value, uint64_t frame) {
    ScriptStep step;
    if (kind == 1) {
        const auto b = PadButton(control);
        const bool pressed = value != 0;
        if (padButtonName(b).empty()) return;
        if (!pressed && !heldButtons_.erase(control)) return;
        if (pressed && fingerHeld()) return;
        if (pressed) heldButtons_.insert(control);
        step.kind = pressed ? ScriptStep::PAD_DOWN : ScriptStep::PAD_UP;
        step.name = padButtonName(b);
    } else if (kind == 2 && (control == int(PadAxis::LEFT_X) || control == int(PadAxis::LEFT_Y))) {
        // The left stick is the one that steers; a script writes it y up.
        if (control == int(PadAxis::LEFT_X)) stick_.x = value;
        else stick_.y = -value;
        if (fingerHeld()) return;
        step.kind = ScriptStep::STICK;
        step.points.push_back(stick_);
        // Both axes move in one frame: the later line has both values.
        if (frame == stickFrame_ && lastWasStick_) {
            // Adds no line here: the first stick line of this frame already brought ready_ up to
            // it.
            writeWaitUntil(frame);
            rewriteLastLine(formatStep(step));
            return;
        }
        stickFrame_ = frame;
    } else {
        return;
    }
    writeWaitUntil(frame);
    writeLine(formatStep(step));
    // Has to follow writeLine(), which clears the flag.
    lastWasStick_ = step.kind == ScriptStep::STICK;
}
