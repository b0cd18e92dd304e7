// The character screen (page 10013): a page view of the heroines, one page per record of the plane
// table, with her stats, stars, skills and live previews of her fire. An owned heroine is upgraded
// level by level (gold or diamonds, the level row's price) or raised to her highest level at once;
// one not yet owned is bought, and her showcase fires her first and her highest level in turns.
// Turning to an owned heroine makes her the one that flies in the next battle.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "ui/BaseUI.h"

namespace eng {
class Sprite;
}
namespace eng::ui {
class ImageView;
class ListView;
class LoadingBar;
class PageView;
class Text;
class Widget;
} // namespace eng::ui
class PLANE_DATA;
class UICurrencyLayer;
struct plane_BaseData;
namespace heroine {
struct Price;
}

class UICharacterLayer : public BaseUI {
public:
    static constexpr float kPreviewScale = 0.8f;
    static constexpr float kPreviewHight = 85;
    static constexpr int kCurrentPreviewTag = 10101;
    static constexpr int kNextPreviewTag = 20202;
    static constexpr float kHpBarMax = 500;
    static constexpr float kAttackBarMax = 600;
    // At the highest level the single preview stands this much further right.
    static constexpr float kTopLevelShift = 60;
    static constexpr const char* kAchievementPrompt = "成就到手，快去瞅瞅~";
    static constexpr const char* kUnknown = "??";
    static constexpr const char* kNoSkill = "无技能";
    static const eng::Vec2 kCurrentPlace;
    static const eng::Vec2 kNextPlace;
    static const eng::Vec2 kShowcasePlace;

    static UICharacterLayer* create();
    ~UICharacterLayer() override;
    bool init() override;
    // Input on; the upgrade tutorial while its flag is set.
    void ChangeClick() override;

    // Shows the heroine of the current page: plate, stars, skills, stats, previews, and either the
    // upgrade area (owned; she becomes the current heroine) or the buy panel. `quiet`: no voice.
    void propertyChange(bool quiet);
    // A skill item of "UI/jineng.csb": icon, name and description of the skill, or "无技能".
    eng::Node* createItem(int skillId);

    int getCurrentPage() const;
    plane_BaseData* recordOfPage(int page) const;
    int pageCount() const { return int(records_.size()); }
    bool skillBoardShown() const { return skillsShown_; }

    // The one-click board's question for an owned heroine, with what it costs.
    static std::string maxLevelText(const PLANE_DATA& plane);
    // A price label: the number, or "??" for a price of 0 (not on sale yet).
    static std::string priceLabel(int price);
    // A skill description: "%d" becomes `num`, "%%" a percent sign; nothing else is read as a
    // format, so a description can hold any text.
    static std::string formatDescription(const std::string& description, int num);
    // The name plate's size on a page (the three-character plates are wider).
    eng::Size plateSize(int page) const;

private:
    struct Widgets;
    void bindWidgets();
    void bindButtons();
    void buildPages();
    void buildDots();
    void showArrows();
    void onPageTurned();
    void arrowTouch(eng::ui::Widget* arrow, TouchEventType type, int step);
    void skillTouch(TouchEventType type);
    void toggleSkills();
    void fillSkills(const plane_BaseData& record);

    void showRecord(const plane_BaseData& record, bool quiet);
    void showOwned(const plane_BaseData& record, PLANE_DATA& plane);
    void showForSale(const plane_BaseData& record);
    void showStats(const std::string& hp, const std::string& attack, const std::string& speed, float hpPercent,
                   float attackPercent);
    void showUpgradeArea(bool visible);
    void addPreview(int id, int level, bool showcase, const eng::Vec2& place, int tag);

    void upgrade();
    void buy();
    void askMaxLevel();
    void confirmMaxLevel(eng::Ref* sender, TouchEventType type);
    // Leaving is a save point; the back button also ends the upgrade tutorial.
    void leave(int toPage, bool endsTutorial);
    void quickBattle();

    UICurrencyLayer* bar() const;
    // The exchange page in the currency that `paid` said was short.
    void offerTopUp(bool gold);
    // Takes the whole price (then the sound and the bar's new balance) or nothing and offers the
    // top-up of the currency that is short; true when paid.
    bool payFor(const heroine::Price& price, int sound);
    void refreshBar(const heroine::Price& taken);
    void burstOver(eng::Node* button);
    void promptAchievement(int countBefore);

    std::vector<plane_BaseData*> records_;
    Widgets* w_ = nullptr;
    std::vector<eng::Sprite*> litDots_;
    float badgeX_ = 0;
    bool skillsShown_ = false;
    int maxLevelPlane_ = 0; // the heroine the open one-click board is about
};
