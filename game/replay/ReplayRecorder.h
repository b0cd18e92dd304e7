// Records every battle of the run: from the moment the battle starts to build, every touch that
// reaches the game (also those the keyboard and pad controls make), the back key, the steering of
// keys and pads as the heroine's layer takes it, every drag and press of a bot's hand
// (battleinput), the game losing the focus, and a hash of the battle's state at the end of every
// 60th step; then how it ended. The
// replay is written when the battle finishes, is left, or the run stops with it still going: to
// the writable folder ("last-battle.replay", always the latest) and to a chosen file when one was
// given. The latest finished replay stays in memory for the tally's upload.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "battle/BattleHooks.h"
#include "engine/base/Types.h"
#include "replay/ReplayFile.h"

class GameLayer;

namespace replay {

// Installed as the battles' observer (GameLayer::setObserver).
class ReplayRecorder : public BattleObserver {
public:
    static constexpr const char* kLastBattleFile = "last-battle.replay";

    ReplayRecorder() = default;
    ~ReplayRecorder() override;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Also write each replay to `path` ("" for none).
    void setChosenFile(const std::string& path) { chosen_ = path; }
    // Where the latest battle is kept ("" for nowhere; the writable folder by default).
    void setLastFile(const std::string& path) { last_ = path; }

    void battleStarting(GameLayer& battle, uint64_t& seed) override;
    void battleFinished(GameLayer& battle) override;
    void battleGone(GameLayer& battle) override;
    // The run ends: a battle still recorded is written as stopped after its last step.
    void runEnding();
    void noteBackground();

    bool recording() const { return battle_ != nullptr; }
    // The latest replay written (and its bytes); empty before the first.
    const Replay& finished() const { return finished_; }
    const std::string& finishedBytes() const { return finishedBytes_; }

private:
    // The battle step an input now belongs to (1 = the step that built the battle).
    uint32_t stepIndex() const;
    uint32_t stepsDone() const;
    void add(Event e);
    void onStepEnd();
    void finish(EndKind kind, uint32_t frames);
    void listen(bool on);
    void write();

    GameLayer* battle_ = nullptr;
    uint64_t t0_ = 0;
    bool listening_ = false;
    std::function<eng::Vec2()> steering_; // the keys' and pads' steering the recorder stands before
    Replay r_;
    Replay finished_;
    std::string finishedBytes_;
    std::string chosen_;
    std::string last_ = "default";
};

} // namespace replay
