/*
 * Tells whether developer mode is on: a forced 0 or 1 decides alone, otherwise either this run's
 * flag or the stored setting is enough.
 */
#include "battle/DevMode.h"

#include "engine/core/Application.h"
#include "platform/UserDefault.h"

namespace {
bool g_devRun = false;
int g_forced = -1;
} // namespace

bool devMode() {
    if (g_forced >= 0) return g_forced == 1;
    return g_devRun || platform::userDefault().getBoolForKey("devMode", false);
}

void forceDevMode(int on) { g_forced = on < 0 ? -1 : on > 0 ? 1 : 0; }

void setDevMode(bool on) { g_devRun = on; }

void readDevOption(const eng::AppOptions& opts) {
    for (const auto& a : opts.extra)
        if (a == "--dev") g_devRun = true;
}
