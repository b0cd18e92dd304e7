// How every partner page shows a partner: its portrait, the quality frame of its star rank and
// the star pictures, which fill from the right ("img_xing5" alone for one star, all five for five).
#pragma once
#include <string>

namespace eng {
class Node;
}
class PET_DATA;
struct pet_BaseData;

namespace partnerlook {

constexpr int kMaxStars = 5;

// The quality frame of a star rank: 1 white, 2 green, 3 blue, 4 purple; "" for five stars (the
// layout's own frame) and for any other value.
const char* qualityFrame(int stars);

// Shows the quality of `stars` on the frame and on the star pictures "img_xing1" ... "img_xing5"
// found under `starsParent`. A rank outside 1..5 leaves both as they are.
void showQuality(eng::Node* frame, eng::Node* starsParent, int stars);

// Loads a sprite frame into an image view (or sprite); false when the frame is not loaded.
bool showPicture(eng::Node* view, const std::string& frame);

// A skill description: a printf-style format whose one argument is the record's number. Only
// "%d" and "%%" are understood; anything else stays as it is written.
std::string skillText(const std::string& format, int num);

// "Lv.<level>".
std::string levelText(int level);

} // namespace partnerlook
