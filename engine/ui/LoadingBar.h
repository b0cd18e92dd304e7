// Loading bar ("ldb_*", "log_*", "lad_*"): draws the part of its picture that the percent covers,
// from the left (LEFT) or from the right (RIGHT). With nine-slice on, the nine-slice is drawn at
// the covered width instead of being cut.
#pragma once
#include <string>

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

class LoadingBar : public Widget {
public:
    enum class Direction { LEFT, RIGHT };

    static LoadingBar* create();
    static LoadingBar* create(const std::string& name, TextureResType type = TextureResType::LOCAL,
                              float percent = 0);

    bool loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }
    // Clamped to 0..100.
    void setPercent(float percent);
    float getPercent() const { return percent_; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return scale9_; }
    void setCapInsets(const Rect& insets) { capInsets_ = insets; }
    void ignoreContentAdaptWithSize(bool ignore);
    void setContentSize(const Size& s) override;
    // The drawn part of the box, in the bar's own space (for tests and cursors).
    Rect getFilledRect() const;

    void draw(Renderer& r, const Affine& transform) override;

private:
    Picture picture_;
    Direction direction_ = Direction::LEFT;
    float percent_ = 0;
    bool scale9_ = false;
    bool adaptToPicture_ = true;
    Rect capInsets_;
};

} // namespace eng::ui
