/*
 * Turns a live battle into a Replay while it is flown. battleStarting() opens the record and
 * installs the listeners; the inputs they catch go through add(), which stamps the current step,
 * and the step-end hook adds the periodic state hashes. A battle that finishes, goes away or is
 * cut short by runEnding() closes the record through finish(), which encodes it and writes it out.
 * A set battle_ means the record is open; closing clears it, so later notices about the same
 * battle change nothing.
 */
#include "replay/ReplayRecorder.h"

#include "data/GameVersion.h"
#include "battle/BattleInput.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "replay/BattleSnapshot.h"
#include "replay/ContentHash.h"
#include "replay/StateHash.h"

using namespace eng;

namespace replay {

namespace {
constexpr const char* kHookKey = "replay-recorder";
}

// The installed callbacks capture this, so they have to be gone before the object is.
ReplayRecorder::~ReplayRecorder() { listen(false); }

// Has to count as ReplayPlayer does, or inputs would be fed back in other steps. The step that
// builds the battle is 1.
uint32_t ReplayRecorder::stepIndex() const { return uint32_t(Director::getInstance()->getTotalFrames() - t0_ + 1); }
uint32_t ReplayRecorder::stepsDone() const { return uint32_t(Director::getInstance()->getTotalFrames() - t0_); }

void ReplayRecorder::listen(bool on) {
    Director* d = Director::getInstance();
    if (!on) {
        d->getEventDispatcher()->removeObserver(kHookKey);
        d->setStepEndHook(kHookKey, nullptr);
        battleinput::setListener({});
        // The destructor comes here even if nothing was recorded; without the test it would
        // overwrite the live steering with an empty function.
        if (listening_) PlayerLayer::setSteeringInput(steering_);
        steering_ = nullptr;
        listening_ = false;
        return;
    }
    listening_ = true;
    // The steering of keys and pads, as the heroine's layer takes it each step.
    steering_ = PlayerLayer::getSteeringInput();
    // Passes the steering on unchanged, so recording does not alter the battle. Zero is not
    // stored, because the player returns zero for a step without an event.
    PlayerLayer::setSteeringInput([this, source = steering_] {
        const Vec2 v = source ? source() : Vec2::ZERO;
        if (v.x != 0 || v.y != 0) {
            Event e;
            e.kind = EventKind::Steering;
            e.x = v.x;
            e.y = v.y;
            add(e);
        }
        return v;
    });
    d->getEventDispatcher()->addObserver(
        kHookKey,
        [this](int phase, int id, const Vec2& at) {
            Event e;
            // The observer's phases have to match the first four EventKind values, from 0 for
            // began to 3 for cancelled.
            e.kind = EventKind(phase);
            e.finger = id;
            e.x = at.x;
            e.y = at.y;
            add(e);
        },
        [this](KeyCode key, bool pressed) {
            // The back key; every other key acts in a battle through the controls, whose touches
            // (derived ones included) and steering are recorded as they reach the battle.
            if (key != KeyCode::KEY_BACK) return;
            Event e;
            e.kind = EventKind::Key;
            e.code = uint8_t(key);
            e.pressed = pressed;
            add(e);
        },
        nullptr, true);
    d->setStepEndHook(kHookKey, [this] { onStepEnd(); });
    battleinput::setListener({[this](const Vec2& delta) {
                                  Event e;
                                  e.kind = EventKind::Steer;
                                  e.x = delta.x;
                                  e.y = delta.y;
                                  add(e);
                              },
                              [this](battleinput::Command c) {
                                  Event e;
                                  e.kind = EventKind::Press;
                                  e.code = uint8_t(c);
                                  add(e);
                              }});
}

// Events are appended as they happen, so their frames never go down within a record, which the
// player's cursors depend on. Input outside a battle is dropped.
void ReplayRecorder::add(Event e) {
    if (!battle_) return;
    e.frame = stepIndex();
    r_.events.push_back(e);
}

void ReplayRecorder::battleStarting(GameLayer& battle, uint64_t&) {
    if (battle_) runEnding(); // a battle still recorded (cannot happen: there is one at a time)
    battle_ = &battle;
    t0_ = Director::getInstance()->getTotalFrames();
    r_ = Replay{};
    r_.gameVersion = kGameVersion;
    // The seed is not stored itself; Replay::seed() derives it again from this pair.
    r_.player = battle.getSeedPlayer();
    r_.nonce = battle.getSeedNonce();
    r_.setup = captureSetup(battle.getStageType());
    listen(true);
}

void ReplayRecorder::onStepEnd() {
    if (!battle_) return;
    const uint32_t k = stepsDone();
    if (k > 0 && k % kHashInterval == 0) r_.hashes.push_back(battleStateHash(*battle_));
}

void ReplayRecorder::noteBackground() {
    Event e;
    e.kind = EventKind::Background;
    add(e);
}

void ReplayRecorder::battleFinished(GameLayer& battle) {
    // The step in progress is not counted as done yet, hence stepIndex() here and stepsDone() in
    // runEnding().
    if (&battle == battle_) finish(EndKind::Ended, stepIndex());
}

void ReplayRecorder::battleGone(GameLayer& battle) {
    if (&battle != battle_) return;
    if (battle.getFrames() == 0) {
        // Never flew a frame (it could not be built): nothing worth keeping.
        listen(false);
        battle_ = nullptr;
        return;
    }
    finish(EndKind::Left, stepIndex());
}

void ReplayRecorder::runEnding() {
    // With t0_ at 500 and a total of 600, 100 steps are done, while stepIndex() would name step
    // 101. A second call finds battle_ cleared and does nothing.
    if (battle_) finish(EndKind::Stopped, stepsDone());
}

void ReplayRecorder::finish(EndKind kind, uint32_t frames) {
    // The listeners come off first, but battle_ must stay set until its end, final hash and
    // summary have been read.
    listen(false);
    r_.end = kind;
    r_.frames = frames;
    r_.endedBy = kind == EndKind::Ended ? battle_->getEndedBy() : std::string();
    // The hashes cover the recorded frames only.
    while (r_.hashes.size() > frames / kHashInterval) r_.hashes.pop_back();
    r_.finalHash = battleStateHash(*battle_);
    r_.summary = battle_->summaryLine();
    // Asked for at the end, so that files read during the battle are listed too.
    r_.content = contentRead();
    r_.contentHash = contentHashOf(r_.content);
    battle_ = nullptr;
    finished_ = std::move(r_);
    // A moved-from Replay has unspecified contents, so it is replaced with an empty one.
    r_ = Replay{};
    finishedBytes_ = encode(finished_);
    write();
}

void ReplayRecorder::write() {
    std::string last = last_;
    if (last == "default") {
        const std::string folder = files().getWritablePath();
        // Without a writable folder the path stays empty and the loop below skips it.
        last = folder.empty() ? std::string() : folder + kLastBattleFile;
    }
    for (const std::string& path : {last, chosen_}) {
        if (path.empty()) continue;
        std::string why;
        // A failed write is only logged, so the other destination still gets its turn and the
        // replay stays in finished_.
        if (writeFile(path, finished_, why)) log("replay: the battle is kept in %s", path.c_str());
        else log("replay: %s", why.c_str());
    }
}

} // namespace replay
