// Valkenrise on the desktop.
#include <cstdio>

#include "app/AppDelegate.h"
#include "app/ScriptPlayer.h"
#include "data/ProfileCommands.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "replay/Replays.h"

// Runs in a fixed order: parse, one-shot commands, display check, services, then the app. Exit
// code 2 means bad arguments or no display, and 1 means the services could not be set up; later
// codes come from the run itself.
int main(int argc, char** argv) {
    eng::AppOptions opts;
    std::string error;
    if (!opts.parse(argc, argv, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), eng::AppOptions::usage(argv[0]).c_str());
        return 2;
    }
    // The whole list is scanned for help before anything else is acted on, so "--profile --help"
    // prints the help and loads nothing.
    for (const auto& e : opts.extra)
        if (e == "--help" || e == "-h") {
            std::printf("%s  --sound=on|off    the distribution's sound choice for a new profile\n"
                        "  --battle endless|ID  start straight into an endless run or a stage mission (e.g. 11001)\n"
                        "  --autopilot       a bot flies the battle (mission 11001 unless --battle says otherwise)\n"
                        "  --dev             developer mode: the battle's diagnostic hit-point buttons\n"
                        "  --server URL      the game server for the leaderboards and codes (else\n"
                        "                    $VALKENRISE_SERVER_URL, else \"serverUrl\" in UserDefault.json,\n"
                        "                    else http://127.0.0.1:9000/)\n"
                        "  --tutorials-done  a new profile starts past every tutorial (so does one --autopilot makes)\n"
                        "  --level N         with --battle: the heroine flies at level N (at most her highest);\n"
                        "                    the saved profile keeps her own level\n"
                        "  --script FILE     play the steps of a script (docs/scripts.md); exit 0 when it passes\n"
                        "  --record FILE     write every touch and key of the run as a script\n"
                        "  --record-replay FILE  keep each battle's replay in FILE too (the writable folder\n"
                        "                    keeps the latest as last-battle.replay; docs/replays.md)\n"
                        "  --replay FILE     fly a recorded battle again (window, or headless with --screenshot)\n"
                        "  --verify-replay FILE  fly it without drawing: the summary line, or the second of\n"
                        "                    the first desync (exit 1); other versions or content are refused (3)\n"
                        "  --profile         load the tables and the profile, print a summary and quit\n"
                        "  --unscramble FILE print a scrambled file's plain text (the same operation scrambles)\n",
                        eng::AppOptions::usage(argv[0]).c_str());
            return 0;
        }
    // The first of these two commands in argument order wins. Both return before the display check
    // and the service setup below, so neither needs a window.
    for (size_t i = 0; i < opts.extra.size(); ++i) {
        if (opts.extra[i] == "--profile") return runProfileCommand(opts);
        if (opts.extra[i] == "--unscramble") {
            if (i + 1 >= opts.extra.size()) {
                std::fprintf(stderr, "--unscramble needs a file\n");
                return 2;
            }
            return runUnscrambleCommand(opts.extra[i + 1]);
        }
    }
    // Accepts the file as a separate argument or after "=", the rfind at position 0 being a prefix
    // test. This must come before the display check, which headless mode skips; otherwise
    // verifying on a machine without a display would end with code 2.
    for (const auto& e : opts.extra)
        if (e == "--verify-replay" || e.rfind("--verify-replay=", 0) == 0) {
            // Never a window; what it prints is the outcome (the log still goes to its file).
            opts.headless = true;
            eng::setLogQuiet(true);
        }
    if (!opts.headless && !eng::Application::displayAvailable()) {
        std::fprintf(stderr,
                     "No display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Run without a window:   ./play --headless --frames 180 --screenshot shot.png\n"
                     "or under a virtual X server:   xvfb-run -s '-screen 0 720x1080x24' ./play\n");
        return 2;
    }
    // Services are set up before the AppDelegate is constructed, and a failure ends the process
    // without creating one.
    if (!AppDelegate::setUpServices(opts)) return 1;
    AppDelegate app;
    int rc = app.run(opts);
    int script = scriptExitCode();
    // Called before any of the returns below, so the replay side is finished even when the app or
    // the script has failed.
    int replayRun = replay::finishRun();
    // The replay's code outranks the app's, and the app's outranks the script's. With replay 3 and
    // app 1 the process exits with 3; with replay 0, app 0 and script 1 it exits with 1.
    if (replayRun != 0) return replayRun;
    return rc != 0 ? rc : script;
}
