// Elements and the element rule of the battle. An enemy's "attribute", a bullet's attribute and
// the element argument of area damage are all element codes. The rule only matters against a
// boss that has an element, hit by an attack that has one; everything else takes full damage.
//
// The collision pass itself and the area damage are GameLayer members (Collision.cpp).
#pragma once

namespace combat {

enum Element : int { ELEMENT_NONE = 0, ELEMENT_WATER = 1, ELEMENT_FIRE = 2, ELEMENT_WOOD = 3 };

// What the attacking element does to the defending one.
enum class ElementOutcome { Even, Critical, Resisted };

// Water beats fire, fire beats wood, wood beats water; equal elements are even.
ElementOutcome elementOutcome(int attack, int defend);
float elementFactor(ElementOutcome o);

// Damage against a boss of element `defend` hit by `damage` of element `attack`: the whole part
// of damage x factor / 20 when both elements are set, else the whole part of the damage. `label`
// receives the label to show: 0 critical, 1 resisted, -1 none.
int bossDamage(float damage, int attack, int defend, int* label = nullptr);

} // namespace combat
