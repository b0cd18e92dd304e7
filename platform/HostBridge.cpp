/*
 * Hands a quit request to the callback the application installed, and settles the sound preference
 * by asking the stored choice first and the environment second.
 */
#include "platform/HostBridge.h"

#include <cstdlib>
#include <string>

#include "engine/base/Log.h"

namespace platform {

HostBridge& HostBridge::instance() {
    static HostBridge bridge;
    return bridge;
}

void HostBridge::quit() {
    if (quit_) quit_();
    else eng::log("HostBridge: quit requested but no quit callback is installed");
}

void HostBridge::setSoundPreference(int preference) {
    preference_ = (preference == 0 || preference == 1) ? preference : -1;
}

int HostBridge::getIsPlaySound() {
    if (preference_ == 0 || preference_ == 1) return preference_;
    if (const char* env = std::getenv("VALKENRISE_SOUND")) {
        // Only the exact texts "0" and "1" count: "01" or "true" is logged and the result is -1.
        std::string v(env);
        if (v == "0") return 0;
        if (v == "1") return 1;
        eng::log("HostBridge: VALKENRISE_SOUND=%s ignored (use 0 or 1)", env);
    }
    eng::log("HostBridge: getIsPlaySound: the host states no sound preference, -1");
    return -1;
}

} // namespace platform
