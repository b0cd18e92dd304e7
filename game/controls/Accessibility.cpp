/*
 * Reads and writes three on/off settings straight through the key-value store, with no copy kept
 * here, so a getter asks the store on each call; a setting that was never stored reads as off.
 */
#include "controls/Accessibility.h"

#include "platform/UserDefault.h"

namespace accessibility {

bool noShake() { return platform::userDefault().getBoolForKey(kNoShakeKey, false); }
bool fewerFlashes() { return platform::userDefault().getBoolForKey(kFewerFlashesKey, false); }
bool contrastBullets() { return platform::userDefault().getBoolForKey(kContrastBulletsKey, false); }
void setNoShake(bool on) { platform::userDefault().setBoolForKey(kNoShakeKey, on); }
void setFewerFlashes(bool on) { platform::userDefault().setBoolForKey(kFewerFlashesKey, on); }
void setContrastBullets(bool on) { platform::userDefault().setBoolForKey(kContrastBulletsKey, on); }

} // namespace accessibility
