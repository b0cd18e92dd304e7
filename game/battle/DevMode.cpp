#include "battle/DevMode.h"

#include "engine/core/Application.h"
#include "platform/UserDefault.h"

namespace {
bool g_devRun = false;
} // namespace

bool devMode() { return g_devRun || platform::userDefault().getBoolForKey("devMode", false); }

void setDevMode(bool on) { g_devRun = on; }

void readDevOption(const eng::AppOptions& opts) {
    for (const auto& a : opts.extra)
        if (a == "--dev") g_devRun = true;
}
