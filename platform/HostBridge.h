// What the host of the game provides: ending the application and the sound preference of the
// distribution. On the desktop the app installs the quit callback (it ends the main loop) and
// passes a command-line sound choice; the environment variable VALKENRISE_SOUND=0/1 also works.
#pragma once
#include <functional>

namespace platform {

class HostBridge {
public:
    static HostBridge& instance();

    void setQuitCallback(std::function<void()> callback) { quit_ = std::move(callback); }
    // Runs the quit callback; without one the request is logged and ignored.
    void quit();

    // A sound choice from the command line: 0 off, 1 on, anything else clears it.
    void setSoundPreference(int preference);

    // 1 sound on, 0 sound off, -1 (with a log line) when nothing states a preference. The
    // command-line choice wins over VALKENRISE_SOUND.
    int getIsPlaySound();

private:
    std::function<void()> quit_;
    int preference_ = -1;
};

} // namespace platform
