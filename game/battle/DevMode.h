// Developer mode: tools for people working on the game that players must not have, such as the
// battle's diagnostic buttons that take or give 10 hit points. Off by default; on for one run with
// "--dev", or for every run with the setting "devMode" (true in UserDefault.json of the writable
// folder).
#pragma once

namespace eng {
struct AppOptions;
}

bool devMode();
// This run only (the setting is not changed).
void setDevMode(bool on);
// Fixes the mode for this run whatever the option and the setting say (a replay flies with the
// mode it was recorded with: the diagnostic buttons take touches); -1 lets them decide again.
void forceDevMode(int on);
// Turns the mode on for this run when the options hold "--dev".
void readDevOption(const eng::AppOptions& opts);
