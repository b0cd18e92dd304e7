// The heroine's timed advantages in battle and the row of buff icons on the HUD: the sprints
// (a pickup or the pre-run prop, the short pickup sprint, the revive dash), the timed and the
// one-hit shield, the magnet, the two fire-power levels and the heal. The battle layer owns one
// BuffManager and forwards its buff operations to it; the flags the heroine and the items read
// live here.
//
// Every timer is a keyed schedule on the battle layer or an action on an icon of the row (the
// row sits on the battle's UI layer), so pausing the battle stops them and resuming restarts
// them; starting a buff again re-schedules its key, which replaces the pending end.
#pragma once
#include <string>

#include "audio/SoundIds.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

class GameLayer;
class MapLayer;
namespace eng {
class Node;
class Menu;
namespace ui {
class ListView;
}
}

class BuffManager {
public:
    // Tags of the icons in the row (one per buff).
    enum IconTag : int {
        ICON_HUDUN = 10001,       // timed shield
        ICON_ONCE_HUDUN = 10002,  // one-hit shield, until the hit
        ICON_MAGNET = 10003,
        ICON_SPRINT = 10004,      // sprint types 0 and 1, filled by distance
        ICON_FIRE_X5 = 10005,
        ICON_FIRE_MAX = 10006,
        ICON_REVIVE_DASH = 10007, // sprint type 2; when it runs out the heroine dies
        ICON_BAT = 10008,
        ICON_FROZEN = 10009,
        ICON_LASER = 10010,
    };
    // Sprint types.
    enum : int { SPRINT_LONG = 0, SPRINT_SHORT = 1, SPRINT_REVIVE = 2 };

    static constexpr int kOverlayTag = 1000;      // fill overlay inside an icon
    static constexpr int kOfferMenuTag = 3001;    // the pre-run sprint offer on the UI layer
    static constexpr int kOfferZ = 1000;
    static constexpr float kIconMargin = 5;
    static constexpr float kHudunSeconds = 5;
    static constexpr float kMagnetSeconds = 8;    // + the type-1 passive
    static constexpr float kFireSeconds = 10;     // + the type-5 (double) or type-6 (max) passive
    static constexpr float kReviveDashSeconds = 24;
    static constexpr float kOfferSeconds = 5;
    static constexpr float kLongSprintLength = 5000;  // points of distance, type 0
    static constexpr float kShortSprintLength = 2000; // type 1
    static constexpr int kSprintSound = sfx::kSprint;          // loops while sprinting
    // Schedule keys on the battle layer.
    static constexpr const char* kHudunKey = "updateHudun";
    static constexpr const char* kMagnetKey = "updateMagnetic";
    static constexpr const char* kFireKey = "playerFireNormal";
    static constexpr const char* kReviveDashKey = "reviveDashEnd";

    explicit BuffManager(GameLayer& battle);
    ~BuffManager();
    BuffManager(const BuffManager&) = delete;
    BuffManager& operator=(const BuffManager&) = delete;

    // ---- state read by the heroine, the items and the collision pass ----
    bool getIsSprint() const { return isSprint_; }
    int getSprintType() const { return sprintType_; }
    void setSprintType(int t) { sprintType_ = t; }
    float getSprintDis() const { return sprintDis_; }
    bool getIsHudun() const { return isHudun_; }
    bool getIsMagnetic() const { return isMagnetic_; }
    bool getSprintOfferShown() const { return offerShown_; }

    // ---- sprints ----
    // on: the invincible dash of `type` (for type 2 lasting `seconds`, 24 when not positive).
    // !on: only the fast transfer flight between endless segments.
    void startSprint(bool on, int type, float seconds);
    void stopSprint();
    // Per frame while the distance runs: a sprint of type 0 or 1 counts the map speed and ends at
    // its length.
    void stepSprint(float mapSpeed);
    // Between endless segments the revive dash is held: its icon goes without ending the dash;
    // the battle restarts it later with the time left.
    void holdReviveDash();
    // End of the heroine's entrance: play starts, then (endless runs with a sprint prop) the
    // offer, then the bomb tutorial.
    void startStageSprint();
    // The offer's button was pressed.
    void useSprint1(eng::Ref* sender);

    // ---- shields, magnet, fire power, heal ----
    void startHudun();
    void updateHudun(float dt);
    void startOnceHudun();
    void stopOnceHudun();
    void startMagnetic();
    void updateMagnetic(float dt);
    void playerFireX5();
    void playerFireMax();
    void playerFireNormal(float dt);
    void addPlayerHp();

    // ---- the icon row ----
    // The HUD's list ("ListView_1"); without one no icon is shown (the buffs still run).
    void setIconList(eng::ui::ListView* list);
    eng::ui::ListView* getIconList();
    // Shows (or restarts) the icon of a buff; `seconds` > 0 fills the overlay in that time and
    // then removes the icon. A missing picture shows nothing.
    void showEffectIcon(const std::string& picture, float seconds, int tag);
    // Takes an icon out of the row; the revive dash's icon ends the dash and the heroine.
    void removeEffectIcon(eng::Node* icon);
    void removeEffectIcon(int tag);
    eng::Node* getEffectIcon(int tag) const;
    // Fill of an icon's overlay in percent; -1 without the icon or its overlay.
    float getIconPercent(int tag) const;
    void showLaserIcon(int seconds);
    void showBatIcon(int seconds);
    void showFrozenIcon(float seconds);

    // Seconds of the timed buffs, with the heroine's passive bonuses.
    static float magnetSeconds();
    static float fireSeconds(bool max);

private:
    // The icon shown or restarted, null when nothing could be shown.
    eng::Node* placeIcon(const std::string& picture, float seconds, int tag);
    // Runs the timer of an icon: fill its overlay (or wait) `seconds`, then remove it.
    void runIconTimer(eng::Node* icon, float seconds);
    void reviveDashOver();
    void showSprintOffer();
    void closeSprintOffer();
    MapLayer* map() const;
    void stopIconActions();

    GameLayer& battle_;
    eng::RefPtr<eng::ui::ListView> list_;
    eng::RefPtr<eng::Node> offer_; // the offer's menu while it is shown
    bool isSprint_ = false;
    int sprintType_ = SPRINT_LONG;
    float sprintDis_ = 0;
    bool isHudun_ = false;
    bool isMagnetic_ = false;
    bool offerShown_ = false;
};
