// The spirit balls, the heroine's active skill and the bomb, battle side: what the ball buttons
// are made of, their tags and the numbers of the charge, skill and bomb shows. The moves
// themselves are GameLayer members (BallSkill.cpp); what each element shot and each skill does is
// the heroine's (PlayerPlane).
#pragma once

namespace combat {

// Ball kinds, the argument of GameLayer::addBall (what the ball items give).
enum BallKind : int { BALL_WATER = 0, BALL_WOOD = 1, BALL_FIRE = 2 };
constexpr int kBallKinds = 3;
constexpr int kBallFull = 3; // charges that make a ball throwable

struct BallButton {
    int tag;               // the button's tag in the ball menu
    const char* animation; // the button's picture: a looping layout animation
    const char* prefix;    // charge pictures: prefix + (5 - charges) + ".png"
};

// By ball kind, which is also the button's index in the menu (water, wood, fire, bottom up).
constexpr BallButton kBallButtons[kBallKinds] = {
    {2002, "sfx_shuiqiu.csb", "sfx_shuiqiu"},
    {2003, "sfx_muqiu.csb", "sfx_muqiu"},
    {2001, "sfx_huoqiu.csb", "sfx_huoqiu"},
};

// The kind of a ball button's tag, -1 for any other tag.
constexpr int ballKindOfTag(int tag) {
    for (int k = 0; k < kBallKinds; ++k)
        if (kBallButtons[k].tag == tag) return k;
    return -1;
}

constexpr int kBallMenuTag = 2005;
constexpr int kBallMenuZ = 1000;
constexpr int kBallChargeTag = 1000; // charge picture, child of a button
constexpr int kBallGlowTag = 1001;   // "sfx_full.csb", the full-charge glow
constexpr int kBallActionTag = 1002; // the button's highlight
constexpr int kBallIdleOpacity = 200;
constexpr float kBallIdleScale = 1.1f;
constexpr float kBallLeftHandX = 590; // buttons on the right when playing left-handed
constexpr float kBallRightHandX = 50;
constexpr float kBallBottomY = 550;
constexpr float kBallSpacing = 110;

// The bomb's show: five explosions 0.2 s apart climbing the screen, alternating sides.
constexpr float kKillEffectTick = 0.2f;
constexpr int kKillEffects = 5;
constexpr int kSoftBurstOpacity = 120; // a bomb's bursts with fewer flashes
constexpr float kBombShakeDelay = 0.2f;
constexpr float kBombShakeSeconds = 1.2f;
constexpr float kBombShakeStrength = 8;

// The time freeze's ripple.
constexpr int kFreezeGridCols = 32;
constexpr int kFreezeGridRows = 24;
constexpr int kFreezeWaves = 4;
constexpr float kFreezeAmplitude = 10;

} // namespace combat
