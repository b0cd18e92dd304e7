// Flies a recorded battle again (--replay, --verify-replay). It refuses a replay of another game
// version or other content, puts the recorded profile in place (in memory only: nothing of the run
// is saved), goes into the battle, and from the step that builds it feeds the recorded input in
// where it entered the first time: touches, keys and the focus loss at the start of the step, a
// bot's drags and presses where the bot made them, the steering of keys and pads where the
// heroine's layer takes it. At the end of every 60th step it compares the
// battle's state with the recorded hash; at the recorded end, the summary line and the final hash.
// The first difference is a desync, reported with the second it happened in.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "battle/BattleHooks.h"
#include "engine/base/Types.h"
#include "replay/ReplayFile.h"

class GameLayer;

namespace replay {

// Installed as the battles' observer (GameLayer::setObserver) while it flies.
class ReplayPlayer : public BattleObserver {
public:
    enum class Outcome { Running, Verified, Desync };

    ReplayPlayer() = default;
    ~ReplayPlayer() override;
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Checks the replay against this game (version, content). False with the reason.
    static bool compatible(const Replay& r, std::string& why);

    // Puts the profile in place and goes into the battle (the first step after this builds the
    // loading screen); false with the reason when the replay cannot be flown here.
    bool start(Replay r, std::string& why);
    // Stops feeding input and checking.
    void stop();

    void battleStarting(GameLayer& battle, uint64_t& seed) override;
    void battleFinished(GameLayer& battle) override;
    void battleGone(GameLayer& battle) override;

    Outcome outcome() const { return outcome_; }
    const Replay& replay() const { return r_; }
    // The second of battle the first difference was found in (0 when none).
    uint32_t desyncSecond() const { return desyncSecond_; }
    uint32_t desyncFrame() const { return desyncFrame_; }
    const std::string& desyncWhat() const { return desyncWhat_; }
    // The battle's summary line at the end of the replay (empty before).
    const std::string& finalSummary() const { return finalSummary_; }
    // What the battle reached: for the server's check of a board claim.
    struct Result {
        long score = 0, distance = 0;
        int stage = 0;
    };
    const Result& result() const { return result_; }
    // Called once the outcome is known (verified or desync).
    void setOnOutcome(std::function<void()> fn) { onOutcome_ = std::move(fn); }

private:
    uint32_t stepIndex() const;
    uint32_t stepsDone() const;
    void feedBetweenSteps();
    void feedInStep();
    eng::Vec2 recordedSteering();
    void onStepEnd();
    void check(GameLayer& battle, EndKind kind, uint32_t frames);
    void desync(uint32_t frame, const std::string& what);
    void settle(Outcome o);
    void listen(bool on);

    Replay r_;
    GameLayer* battle_ = nullptr;
    uint64_t t0_ = 0;
    size_t nextOuter_ = 0, nextInner_ = 0, nextSteering_ = 0; // cursors over the events by kind
    bool steeringTaken_ = false;
    std::function<eng::Vec2()> steering_; // the keys' and pads' steering it stands in for
    bool active_ = false, started_ = false;
    Outcome outcome_ = Outcome::Running;
    uint32_t desyncSecond_ = 0, desyncFrame_ = 0;
    std::string desyncWhat_;
    std::string finalSummary_;
    Result result_;
    std::function<void()> onOutcome_;
};

} // namespace replay
