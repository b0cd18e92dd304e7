// The game's version, shown on the cover and written into every replay: a replay recorded by
// another version is refused rather than flown under rules it was not recorded with.
#pragma once

constexpr const char* kGameVersion = "v0.1.303";
