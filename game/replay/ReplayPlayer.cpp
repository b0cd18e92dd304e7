/*
 * Plays a recorded battle through the live engine and judges whether it comes out the same.
 * start() installs the hooks and enters the battle, but nothing is fed until battleStarting()
 * supplies the battle, the zero of the step count and the seed. Three cursors then walk the one
 * event list, each for its own kinds: input between steps, bot moves inside the step, and steering
 * when it is asked for. Step-end hashes and the battle's finish or departure lead to one outcome,
 * and the first verdict stands.
 */
#include "replay/ReplayPlayer.h"

#include "battle/BattleInput.h"
#include "battle/BattleLaunch.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "data/GameVersion.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"
#include "replay/BattleSnapshot.h"
#include "replay/ContentHash.h"
#include "replay/StateHash.h"

using namespace eng;

namespace replay {

namespace {

constexpr const char* kHookKey = "replay-player";

// Any kind not excluded here counts as input between steps, so a new in-step kind has to be added
// or feedInStep() will pass it over.
bool betweenSteps(EventKind k) { return k != EventKind::Steer && k != EventKind::Press && k != EventKind::Steering; }

// Rounds up: frames 1 to 60 are second 1 and frame 61 is second 2.
uint32_t secondOf(uint32_t frame) { return (frame + kHashInterval - 1) / kHashInterval; }

} // namespace

ReplayPlayer::~ReplayPlayer() { stop(); }

bool ReplayPlayer::compatible(const Replay& r, std::string& why) {
    if (r.gameVersion != kGameVersion) {
        why = "it was recorded by Valkenrise " + r.gameVersion + "; this is " + kGameVersion +
              ", whose rules may differ";
        return false;
    }
    const std::vector<std::string> changed = changedContent(r.content);
    if (!changed.empty()) {
        why = "it was recorded with other content: " + changed.front();
        for (size_t i = 1; i < changed.size() && i < 3; ++i) why += ", " + changed[i];
        // With five changed files the message names three and ends in "and 2 more differ".
        if (changed.size() > 3) why += " and " + std::to_string(changed.size() - 3) + " more";
        why += changed.size() == 1 ? " differs" : " differ";
        return false;
    }
    return true;
}

// Meaningful once battleStarting() has set t0_. With t0_ at 500, a total of 559 makes this step
// 60; the step-end hook uses stepsDone(), which reaches 60 at a total of 560.
uint32_t ReplayPlayer::stepIndex() const { return uint32_t(Director::getInstance()->getTotalFrames() - t0_ + 1); }
uint32_t ReplayPlayer::stepsDone() const { return uint32_t(Director::getInstance()->getTotalFrames() - t0_); }

bool ReplayPlayer::start(Replay r, std::string& why) {
    if (!compatible(r, why)) return false;
    r_ = std::move(r);
    if (!applySetup(r_.setup, why)) return false;
    GameLayer::setPrintSummary(false);
    // The hooks go in before the battle is entered and must be taken out here if that fails,
    // because stop() does nothing until started_ is set.
    listen(true);
    if (!goIntoBattle(r_.setup.stageType)) {
        listen(false);
        why = "there is no running scene to fly it in";
        return false;
    }
    started_ = true;
    return true;
}

void ReplayPlayer::stop() {
    if (!started_) return;
    started_ = false;
    active_ = false;
    listen(false);
}

void ReplayPlayer::listen(bool on) {
    Director* d = Director::getInstance();
    if (!on) {
        d->setInputHook(nullptr);
        d->getScheduler()->unscheduleSystem(kHookKey);
        d->setStepEndHook(kHookKey, nullptr);
        // Hands the saved source back only if it was taken, so a repeated call cannot replace the
        // live steering with an empty function.
        if (steeringTaken_) PlayerLayer::setSteeringInput(steering_);
        steeringTaken_ = false;
        steering_ = nullptr;
        return;
    }
    d->setInputHook([this] { feedBetweenSteps(); });
    // The keys' and pads' steering comes from the recording, not from the keys held now.
    steering_ = PlayerLayer::getSteeringInput();
    steeringTaken_ = true;
    PlayerLayer::setSteeringInput([this] { return recordedSteering(); });
    // Where the automatic pilot moves her: before everything else in the step.
    d->getScheduler()->scheduleSystem([this](float) { feedInStep(); }, kHookKey, Scheduler::kInputOrder);
    d->setStepEndHook(kHookKey, [this] { onStepEnd(); });
}

void ReplayPlayer::battleStarting(GameLayer& battle, uint64_t& seed) {
    // A battle that begins while another is held is left alone, its seed included.
    if (!started_ || battle_) return;
    battle_ = &battle;
    t0_ = Director::getInstance()->getTotalFrames();
    seed = r_.seed();
    active_ = true;
}

void ReplayPlayer::feedBetweenSteps() {
    if (!active_) return;
    const uint32_t now = stepIndex();
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    // Relies on the events being in frame order: the first one of a later step ends the loop and
    // the cursor waits there. One left over from an earlier step is delivered now, not dropped.
    for (; nextOuter_ < r_.events.size(); ++nextOuter_) {
        const Event& e = r_.events[nextOuter_];
        if (!betweenSteps(e.kind)) continue;
        if (e.frame > now) break;
        const Vec2 at(e.x, e.y);
        switch (e.kind) {
        case EventKind::TouchBegan: ed->dispatchTouchBegan(e.finger, at); break;
        case EventKind::TouchMoved: ed->dispatchTouchMoved(e.finger, at); break;
        case EventKind::TouchEnded: ed->dispatchTouchEnded(e.finger, at); break;
        case EventKind::TouchCancelled: ed->dispatchTouchCancelled(e.finger, at); break;
        case EventKind::Key:
            if (e.pressed) ed->dispatchKeyPressed(KeyCode(e.code));
            else ed->dispatchKeyReleased(KeyCode(e.code));
            break;
        case EventKind::Background:
            // What the game does when it loses the focus during a battle.
            if (GameLayer* b = GameLayer::getInstance(); b && !b->getIsPause()) b->createPause();
            break;
        default: break;
        }
        // An input may end the battle (leaving it from the pause panel).
        if (!active_) return;
    }
}

void ReplayPlayer::feedInStep() {
    if (!active_) return;
    const uint32_t now = stepIndex();
    for (; nextInner_ < r_.events.size(); ++nextInner_) {
        const Event& e = r_.events[nextInner_];
        // Skipping loses nothing, since the other two cursors walk the same list on their own.
        if (betweenSteps(e.kind) || e.kind == EventKind::Steering) continue;
        if (e.frame > now) break;
        if (e.kind == EventKind::Steer) {
            battleinput::steerHeroine(Vec2(e.x, e.y));
        } else if (GameLayer* b = GameLayer::getInstance(); b && e.code >= 1 && e.code <= battleinput::kLastCommand) {
            battleinput::press(*b, battleinput::Command(e.code));
        }
        if (!active_) return;
    }
}

// Gives out one event per call, and only in its own step; one from a past step is dropped, unlike
// a late touch. With events at frames 10 and 12, step 11 gets zero and the cursor stays on 12.
Vec2 ReplayPlayer::recordedSteering() {
    if (!active_) return Vec2::ZERO;
    const uint32_t now = stepIndex();
    for (; nextSteering_ < r_.events.size(); ++nextSteering_) {
        const Event& e = r_.events[nextSteering_];
        if (e.kind != EventKind::Steering || e.frame < now) continue;
        if (e.frame > now) break;
        ++nextSteering_;
        return Vec2(e.x, e.y);
    }
    return Vec2::ZERO;
}

void ReplayPlayer::onStepEnd() {
    if (!active_ || !battle_ || outcome_ != Outcome::Running) return;
    const uint32_t k = stepsDone();
    // Step 120 is compared with hashes[1], as the first entry belongs to step 60. Beyond the last
    // stored hash nothing is compared.
    if (k > 0 && k % kHashInterval == 0 && k / kHashInterval <= r_.hashes.size() &&
        battleStateHash(*battle_) != r_.hashes[k / kHashInterval - 1]) {
        desync(k, "the battle's state differs from the recording");
        return;
    }
    // A stopped recording has no finish or departure to set off the check, so reaching its last
    // step does.
    if (r_.end == EndKind::Stopped && k == r_.frames) {
        check(*battle_, EndKind::Stopped, k);
        return;
    }
    // Leaves one step of slack: with 100 recorded frames, step 101 passes and step 102 is a
    // desync.
    if (k > r_.frames + 1) desync(k, "the battle goes on past the recorded end");
}

void ReplayPlayer::battleFinished(GameLayer& battle) {
    if (active_ && &battle == battle_) check(battle, EndKind::Ended, stepIndex());
}

void ReplayPlayer::battleGone(GameLayer& battle) {
    if (&battle != battle_) return;
    // A battle that already finished also comes through here, hence the test for a verdict.
    // Clearing active_ below makes a feeding loop quit right after the input that closed the
    // battle.
    if (active_ && outcome_ == Outcome::Running) check(battle, EndKind::Left, stepIndex());
    battle_ = nullptr;
    active_ = false;
}

void ReplayPlayer::check(GameLayer& battle, EndKind kind, uint32_t frames) {
    if (outcome_ != Outcome::Running) return;
    // Filled before comparing, so a mismatch at the end still shows what the battle reached. After
    // an earlier desync the return above leaves them empty.
    finalSummary_ = battle.summaryLine();
    result_.score = long(battle.getScore());
    result_.distance = long(battle.getDistance());
    result_.stage = battle.getCurMission();
    if (kind != r_.end || frames != r_.frames || (kind == EndKind::Ended && battle.getEndedBy() != r_.endedBy)) {
        std::string how = kind == EndKind::Ended ? "ended (" + battle.getEndedBy() + ")" : endKindName(kind);
        std::string recorded = r_.end == EndKind::Ended ? "ended (" + r_.endedBy + ")" : endKindName(r_.end);
        desync(frames, "the battle " + how + " at frame " + std::to_string(frames) + "; the recording " + recorded +
                           " at frame " + std::to_string(r_.frames));
        return;
    }
    if (finalSummary_ != r_.summary || battleStateHash(battle) != r_.finalHash) {
        desync(frames, "the battle ends in another state than the recording's (" + r_.summary + ")");
        return;
    }
    settle(Outcome::Verified);
}

void ReplayPlayer::desync(uint32_t frame, const std::string& what) {
    if (outcome_ != Outcome::Running) return;
    // The details are stored before settle(), whose callback may read them.
    desyncFrame_ = frame;
    desyncSecond_ = secondOf(frame);
    desyncWhat_ = what;
    log("replay: desync at second %u (frame %u): %s", desyncSecond_, frame, what.c_str());
    settle(Outcome::Desync);
}

// The outcome is set first so that the callback sees it. The callback must not destroy the player,
// because battleGone() still writes members afterwards.
void ReplayPlayer::settle(Outcome o) {
    outcome_ = o;
    if (onOutcome_) onOutcome_();
}

} // namespace replay
