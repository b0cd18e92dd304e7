/*
 * Sets a run up either to record its battles or to fly one recorded battle again, and turns the
 * result into printed lines and an exit code. startFromOptions picks the mode and installs a
 * recorder or a player as the observer of GameLayer; the other functions act on whichever of the
 * two exists. A playback reports its end through onOutcome, which ends the run at once or after a
 * short wait, and finishRun then reads the outcome from the player, so the player has to outlive
 * the battle. Everything shares one static State.
 */
#include "replay/Replays.h"

#include <cstdio>
#include <memory>

#include "battle/GameLayer.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "replay/ReplayPlayer.h"
#include "replay/ReplayRecorder.h"

using namespace eng;

namespace replay {

namespace {

// Frames the run goes on after a watched replay's end, so its last screen can be seen or shot.
constexpr int kFramesAfterEnd = 180;
constexpr const char* kEndKey = "replay-end";

// GameLayer is handed the bare pointer of the recorder or the player, so neither may be freed
// while it is the observer. framesLeft stays -1 until a watched replay ends. finishRun returns
// exitCode when there is no player.
struct State {
    std::unique_ptr<ReplayRecorder> recorder;
    std::unique_ptr<ReplayPlayer> player;
    bool verify = false;
    std::string file;
    int exitCode = 0;
    int framesLeft = -1;
};

State& state() {
    static State s;
    return s;
}

// "--name FILE" or "--name=FILE"; false with `error` when the file is missing.
bool fileOption(const AppOptions& opts, const std::string& name, std::string& value, std::string& error) {
    // The last use of an option wins. Both "--replay=a" and "--replay a" give "a", while "--replay
    // --level" is an error, so a file whose name starts with two dashes needs the "=" form. An
    // absent option leaves value untouched and still returns true.
    for (size_t i = 0; i < opts.extra.size(); ++i) {
        const std::string& a = opts.extra[i];
        if (a.rfind(name + "=", 0) == 0) {
            value = a.substr(name.size() + 1);
        } else if (a == name) {
            if (i + 1 >= opts.extra.size() || opts.extra[i + 1].rfind("--", 0) == 0) {
                error = name + " needs a file";
                return false;
            }
            value = opts.extra[i + 1];
        } else {
            continue;
        }
        if (value.empty()) {
            error = name + " needs a file";
            return false;
        }
    }
    return true;
}

bool hasOption(const AppOptions& opts, const std::string& name) {
    for (const auto& a : opts.extra)
        if (a == name || a.rfind(name + "=", 0) == 0) return true;
    return false;
}

// After the outcome of a replay: a verification ends the run now, a watched replay a little later.
void onOutcome() {
    State& s = state();
    // The player itself makes this call, so it is stopped but not destroyed here; finishRun still
    // has to read its outcome.
    if (s.verify) {
        s.player->stop();
        Director::getInstance()->end();
        return;
    }
    s.framesLeft = kFramesAfterEnd;
    Director::getInstance()->setStepEndHook(kEndKey, [] {
        State& st = state();
        // The countdown from 180 ends the run on the step that reaches 0. The test for more than 0
        // keeps later steps from ending it a second time.
        if (st.framesLeft > 0 && --st.framesLeft == 0) {
            st.player->stop();
            Director::getInstance()->end();
        }
    });
}

bool startPlayback(const AppOptions& opts, std::string& error, int& exitCode) {
    State& s = state();
    // A bad combination of options exits with 2 and a replay that cannot be flown with
    // kExitRefused, so a calling script can tell them apart.
    for (const char* other : {"--battle", "--autopilot", "--script", "--record", "--record-replay", "--level"})
        if (hasOption(opts, other)) {
            error = std::string(s.verify ? "--verify-replay" : "--replay") + " cannot go with " + other;
            exitCode = 2;
            return false;
        }
    Replay r;
    std::string why;
    // compatible is asked only about a replay that was read in full, and whichever check fails
    // leaves its reason in why.
    if (!readFile(s.file, r, why) || !ReplayPlayer::compatible(r, why)) {
        error = "replay: refused: " + s.file + ": " + why;
        exitCode = kExitRefused;
        return false;
    }
    s.player = std::make_unique<ReplayPlayer>();
    s.player->setOnOutcome(onOutcome);
    // The observer is set before start, so whatever a battle reports during start already reaches
    // the player.
    GameLayer::setObserver(s.player.get());
    if (!s.player->start(std::move(r), why)) {
        error = "replay: refused: " + s.file + ": " + why;
        exitCode = kExitRefused;
        return false;
    }
    // Whoever watches cannot steer the recorded battle.
    if (Application* app = Application::getInstance()) app->setPersonInputIgnored(true);
    log("replay: flying %s", s.file.c_str());
    return true;
}

} // namespace

// The player is not released when the battle ends, so this stays true through the frames that
// follow a watched replay.
bool playingBack() { return state().player != nullptr; }

bool wantsPlayback(const AppOptions& opts) { return hasOption(opts, "--replay") || hasOption(opts, "--verify-replay"); }

bool startFromOptions(const AppOptions& opts, std::string& error, int& exitCode) {
    State& s = state();
    exitCode = 0;
    std::string watch, verify, chosen;
    if (!fileOption(opts, "--replay", watch, error) || !fileOption(opts, "--verify-replay", verify, error) ||
        !fileOption(opts, "--record-replay", chosen, error)) {
        exitCode = 2;
        return false;
    }
    if (!watch.empty() && !verify.empty()) {
        error = "--replay and --verify-replay cannot go together";
        exitCode = 2;
        return false;
    }
    if (!watch.empty() || !verify.empty()) {
        // verify is set before startPlayback because its error text and onOutcome both depend on
        // it.
        s.verify = !verify.empty();
        s.file = s.verify ? verify : watch;
        if (!startPlayback(opts, error, exitCode)) {
            s.exitCode = exitCode;
            return false;
        }
        return true;
    }
    s.recorder = std::make_unique<ReplayRecorder>();
    s.recorder->setChosenFile(chosen);
    GameLayer::setObserver(s.recorder.get());
    return true;
}

void runEnding() {
    if (state().recorder) state().recorder->runEnding();
}

void noteBackground() {
    if (state().recorder) state().recorder->noteBackground();
}

int finishRun() {
    State& s = state();
    GameLayer::setObserver(nullptr);
    if (!s.player) return s.exitCode;
    ReplayPlayer& p = *s.player;
    // onOutcome may have stopped the player already, so stop has to bear a second call.
    p.stop();
    switch (p.outcome()) {
    case ReplayPlayer::Outcome::Verified: {
        const Replay& r = p.replay();
        const auto& res = p.result();
        std::printf("%s\n", p.finalSummary().c_str());
        // The seconds are rounded up to whole hash intervals: at 60 steps each, 120 frames print
        // as 2 s and 121 as 3 s.
        std::printf("replay: verified %u frames (%u s); kind=%s end=%s score=%ld distance=%ld stage=%d player=%lld\n",
                    r.frames, (r.frames + kHashInterval - 1) / kHashInterval,
                    r.setup.stageType == 0 ? "endless" : "stage",
                    r.end == EndKind::Ended ? r.endedBy.c_str() : endKindName(r.end), res.score, res.distance,
                    res.stage, static_cast<long long>(r.player));
        std::fflush(stdout);
        return kExitVerified;
    }
    case ReplayPlayer::Outcome::Desync:
        std::printf("replay: desync at second %u (frame %u): %s\n", p.desyncSecond(), p.desyncFrame(),
                    p.desyncWhat().c_str());
        std::fflush(stdout);
        return kExitDesync;
    case ReplayPlayer::Outcome::Running: break;
    }
    // A playback cut short counts as a desync, so a verification that never reached the end cannot
    // exit with 0.
    std::printf("replay: the run stopped before the end of the replay (frame %u)\n", p.replay().frames);
    std::fflush(stdout);
    return kExitDesync;
}

const Replay* finishedReplay() {
    const ReplayRecorder* r = state().recorder.get();
    // The pointer leads into the recorder, whose next written replay replaces the contents. A
    // playback run has no recorder and gets null, so the tally uploads nothing for it.
    return r && !r->finishedBytes().empty() ? &r->finished() : nullptr;
}

const std::string& finishedReplayBytes() {
    static const std::string none;
    const ReplayRecorder* r = state().recorder.get();
    return r ? r->finishedBytes() : none;
}

} // namespace replay
