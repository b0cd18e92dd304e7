// The laser turret of obstacle segments ("zhangai_fashe.csb"), spawned from the stage script as a
// boss so that it takes this behaviour. It never moves on its own (it falls with the map). It
// charges once at the start, then alternates: the beam on for `time` seconds, the fire-over, idle
// for `delaytime` seconds, the charge, the beam again. 999 in either field holds that phase for
// good. While the beam is on, a heroine inside the beam's rectangle loses 100000 hit points.
//
// The script's `direction` is the turret's type: 1 beam to the left, 2 to the right (the picture
// mirrored), 3 upwards (turned 90°), 4 downwards (turned -90°); `linedelta` is the beam's length.
#pragma once
#include "bosses/BossLogic.h"

class ObstacleLogic : public BossLogic {
public:
    enum Type { LEFT = 1, RIGHT = 2, UP = 3, DOWN = 4 };
    static constexpr int kBeamTag = 1111;
    static constexpr int kEndless = 999;        // `time` or `delaytime`: that phase never ends
    static constexpr int kBeamDamage = 100000;
    static constexpr float kBeamThickness = 50; // across the beam, left and right beams
    static constexpr float kUpDownWidth = 64;   // across the beam, upward and downward beams
    static constexpr float kMuzzle = 32;        // from the turret's centre to where the beam starts

    explicit ObstacleLogic(EnemyPlane* boss);

    // Type, times and beam size from the spawn order; builds the hidden beam and starts the charge.
    void bindByScript(const enemy_script& script) override;
    void run() override;
    // End of the charge: the beam comes on.
    void PerFireEnd() override;

    // Where the beam hurts, in the battle's coordinates (empty for an unknown type).
    eng::Rect beamRect() const;
    // Frames until the beam is on (0 while it is; -1 when it will not come on again), and frames
    // until it goes off (-1 when it stays on for good, 0 while it is off). For the automatic pilot.
    int framesUntilBeam() const;
    int framesUntilBeamOff() const;
    int getLaserType() const { return type_; }
    float getFiringTime() const { return firingTime_; }
    float getIdleTime() const { return idleTime_; }
    float getLaserWidth() const { return width_; }
    float getLaserHeight() const { return height_; }
    // The beam layout (child of the picture, tag kBeamTag), null before bindByScript.
    eng::Node* getBeam() const;

private:
    // Shows the beam.
    void fireShit();
    void hurtInBeam();

    int type_ = 0;
    float firingTime_ = 0, idleTime_ = 0;
    float width_ = 0, height_ = 0;
};
