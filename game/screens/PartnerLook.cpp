/*
 * Puts a partner's portrait, quality frame, stars and texts into whatever nodes a page hands over.
 * Pictures go through one loader that checks the frame cache first, so a missing node or frame
 * leaves the old picture in place.
 */
#include "screens/PartnerLook.h"

#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"

namespace partnerlook {

const char* qualityFrame(int stars) {
    switch (stars) {
    case 1: return "hb_bai.png";
    case 2: return "hb_lv.png";
    case 3: return "hb_lan.png";
    case 4: return "hb_zi.png";
    default: return "";
    }
}

void showQuality(eng::Node* frame, eng::Node* starsParent, int stars) {
    if (stars < 1 || stars > kMaxStars) return;
    // Five stars pass the range check but have an empty frame name, so only their star pictures
    // are set.
    if (*qualityFrame(stars)) showPicture(frame, qualityFrame(stars));
    if (!starsParent) return;
    // Both states are set, so a reused view loses old stars. For two stars i must exceed 3, which
    // shows img_xing4 and img_xing5.
    for (int i = 1; i <= kMaxStars; ++i)
        if (eng::Node* star = starsParent->getChildByName("img_xing" + std::to_string(i)))
            star->setVisible(i > kMaxStars - stars);
}

bool showPicture(eng::Node* view, const std::string& frame) {
    if (!view || frame.empty() || !eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) return false;
    if (auto* image = dynamic_cast<eng::ui::ImageView*>(view))
        return image->loadTexture(frame, eng::ui::TextureResType::PLIST);
    if (auto* sprite = dynamic_cast<eng::Sprite*>(view)) return sprite->setSpriteFrame(frame);
    return false;
}

std::string skillText(const std::string& format, int num) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // With 15, "%d%%" becomes "15%"; a lone "%" at the end is copied as it is.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == '%')) {
            out += format[i + 1] == 'd' ? std::to_string(num) : "%";
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string levelText(int level) { return "Lv." + std::to_string(level); }

} // namespace partnerlook
