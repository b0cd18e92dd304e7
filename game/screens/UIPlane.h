// The showcase plane of the menu pages: a heroine (type 0) or a partner (type 1) that stands
// still and fires its real bullet lines for show. Its shots are harmless player bullets that
// vanish once they climb `hight` above the picture. A heroine's showcase (the showcase flag, for
// a heroine not yet owned) alternates every three seconds between her level's lines and those of
// her highest level, with the full-power animation at the start of each high phase.
#pragma once
#include <vector>

#include "actors/Bullet.h" // PlaneParent.h needs it complete (its bullet list)
#include "actors/PlaneParent.h"

struct bullet_data;
class PatternParser;

class UIPlane : public PlaneParent {
public:
    enum Type { HEROINE = 0, PARTNER = 1 };
    // A showcase alternates phases every kPhaseFrames; the high phase is the second half.
    static constexpr int kPhaseFrames = 360;
    static constexpr int kFullPowerZ = 100;
    static constexpr const char* kFullPowerLayout = "csb/huolimax.csb";
    // The battle sheet that holds the partner pictures; a partner showcase loads it in the menus.
    static constexpr const char* kPartnerSheet = "game/huobanarmature";

    // Null when the record or its level row does not exist.
    static UIPlane* createWithIDLevel(int id, int level, int type, bool showcase);

    using PlaneParent::init;
    virtual bool init(int id, int level, int type, bool showcase);
    virtual float getHight() const { return hight_; }
    virtual void setHight(float h) { hight_ = h; }

    void update(float dt) override;
    // The lines of the current phase that are due on this frame.
    void fireSimple() override;
    using PlaneParent::fire;
    void fire(bullet_data* data, float damage, double direction, double speed) override;
    void fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) override;
    void fire(Bullet* parent, double direction, double speed) override;
    void fire(Bullet* parent, BulletMLState* state, double direction, double speed) override;

    int getType() const { return type_; }
    bool isShowcase() const { return showcase_; }
    int getFrameCount() const { return frames_; }
    // True while a showcase fires its highest level's lines.
    bool inHighPhase() const;
    eng::Node* getFullPowerNode() const { return fullPower_; }

private:
    struct Lines {
        std::vector<bullet_data*> shots;
        std::vector<PatternParser*> parsers; // same index as shots; null entries fire nothing
    };
    bool readHeroine(int id, int level);
    bool readPartner(int id, int level);
    static void addLine(Lines& lines, int bulletId, int lineId);
    void fireLines(const Lines& lines);
    // Bullets added since `before` get the showcase's kill line.
    void boundNewShots(size_t before);
    void showFullPower();

    int type_ = HEROINE;
    bool showcase_ = false;
    int frames_ = 0;
    bool highStarted_ = false;
    float hight_ = 0;
    Lines own_;
    Lines top_; // highest level (showcase only)
    eng::Node* fullPower_ = nullptr;
};
