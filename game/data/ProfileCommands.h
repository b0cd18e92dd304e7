// Commands for players and maintainers, run instead of the game (no window, no renderer).
#pragma once
#include <string>

#include "engine/core/Application.h"

// --profile: loads the tables from the assets and the profile from the writable folder (a first
// run creates and saves one, as the game's start-up does) and prints a summary of the profile.
// Uses opts.assetsDir / opts.dataDir (defaults: the build's assets, the default writable folder).
// Returns the process exit code.
int runProfileCommand(const eng::AppOptions& opts);

// --unscramble FILE: prints the file's bytes with the asset scrambling removed. Scrambling is its
// own inverse, so running it on a plain file scrambles it (for restoring an edited save):
//   valkenrise --unscramble LocalData.json > plain.json   (edit)
//   valkenrise --unscramble plain.json > LocalData.json
int runUnscrambleCommand(const std::string& file);
