// The mission map of stage mode (page 10023): every mission of the stage table as a button on a
// tall scrolling picture, joined by dotted paths, for one difficulty at a time. Cleared missions
// show their stars, the next one carries the marker, later ones are grey and untouchable.
// Choosing a mission sets the battle's mission and opens the pre-battle props page.
#pragma once
#include <vector>

#include "ui/BaseUI.h"

namespace eng {
class Layer;
namespace ui {
class ScrollView;
}
}
struct mission_Data;

class UIMissionMap : public BaseUI {
public:
    static UIMissionMap* create();
    bool init() override;
    void ChangeClick() override;

    // Builds the map layer, or rebuilds it in place; `viewHeight` is the scroll view's height.
    bool initMap(float viewHeight);
    // Star total and tab pictures; `bind` also binds the tab handlers.
    void changeUI(bool bind);
    // Stores the difficulty and rebuilds the map behind a fade.
    void change(int difficulty);

    void ClickNormal(eng::Ref* sender, TouchEventType type);
    void ClickHard(eng::Ref* sender, TouchEventType type);
    void ClickHell(eng::Ref* sender, TouchEventType type);
    void ClickMissionCallBack(eng::Ref* sender, TouchEventType type);
    void BackCallback(eng::Ref* sender, TouchEventType type);

    eng::Layer* getMapLayer() const { return map_; }
    // Vertical scroll percentage the map opened at (0 is the top).
    float getScrollPercent() const { return percent_; }

    // Placement of the map pictures: seven stacked, numbered 1, 2, 3, 4, 1, 2, 3.
    static constexpr int kPictures = 7;
    static constexpr float kPictureScaleX = 2.3046875f;
    static constexpr float kPictureScaleY = 3.0f;
    // Dots of a path stand about this far apart.
    static constexpr float kDotSpacing = 80.0f;

private:
    void addPictures();
    float scrollPercent(const std::vector<mission_Data*>& missions, int cleared, float viewHeight) const;
    void addMission(mission_Data* m, int index, int cleared, const std::vector<int>& stars, int starTotal);
    void addStars(eng::Node* button, int stars);
    void addNextMark(eng::Node* button, mission_Data* m, int starTotal);
    void addPath(mission_Data* from, mission_Data* to, bool lit);
    void bindTouch(const char* name, void (UIMissionMap::*handler)(eng::Ref*, TouchEventType));
    eng::ui::ScrollView* scroll() const;
    float viewHeight() const;

    eng::Layer* map_ = nullptr;
    float percent_ = 0;
};
