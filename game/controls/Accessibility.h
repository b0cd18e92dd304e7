// The player's comfort settings, kept in the key-value settings store: screen shake off, fewer
// flashes (the heroine's hit flash and the bomb's bursts softened), and high-contrast enemy bullets
// (a ring around every enemy shot that no pickup or background has). They change how the battle
// looks, never what happens in it: nothing that decides a run reads them, and the shake and the
// flashes draw from the look-only random stream, so a run replays the same either way.
#pragma once

namespace accessibility {

constexpr const char* kNoShakeKey = "accessibility.noShake";
constexpr const char* kFewerFlashesKey = "accessibility.fewerFlashes";
constexpr const char* kContrastBulletsKey = "accessibility.contrastBullets";

bool noShake();
bool fewerFlashes();
bool contrastBullets();
void setNoShake(bool on);
void setFewerFlashes(bool on);
void setContrastBullets(bool on);

} // namespace accessibility
