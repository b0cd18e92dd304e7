// Replays for the rest of the game: the command-line options, the recorder every run has and the
// player of --replay / --verify-replay, behind the battle's observer (docs/replays.md).
//
//   --record-replay FILE   keep each battle's replay in FILE as well (the writable folder always
//                          keeps the latest as last-battle.replay)
//   --replay FILE          fly a recorded battle again, in the window or headless (with
//                          --screenshot); the run ends three seconds after the battle's end
//   --verify-replay FILE   fly it without drawing and print the summary line and a "replay:
//                          verified" line, or "replay: desync at second N" (exit 1); a replay of
//                          another version or content is refused (exit 3)
#pragma once
#include <string>

#include "replay/ReplayFile.h"

namespace eng {
struct AppOptions;
}

namespace replay {

// Exit codes of a replay run.
constexpr int kExitVerified = 0;
constexpr int kExitDesync = 1;
constexpr int kExitRefused = 3;

// True when the options ask to play a replay back (then no battle, script or pilot may start).
bool wantsPlayback(const eng::AppOptions& opts);
// True while a replay flies (the game does not pause it when the window loses the focus: the
// recording says when it did).
bool playingBack();
// Reads the options and installs the recorder, or loads and starts the replay to fly. False with
// the reason in `error` when an option is malformed or the replay is refused (the message says
// why); `exitCode` is then what the process should end with.
bool startFromOptions(const eng::AppOptions& opts, std::string& error, int& exitCode);
// The run ends (before the scene goes): a battle still recorded is written as stopped.
void runEnding();
// The game lost the focus (the battle pauses): recorded as an input.
void noteBackground();
// The exit code of a run that played a replay back (0 for other runs); prints the outcome.
int finishRun();

// The replay of the battle that finished last (the tally uploads it), null before one did.
const Replay* finishedReplay();
const std::string& finishedReplayBytes();

} // namespace replay
