// Music and effect ids for SoundManager: callers name the situation, never the file. Several
// effect ids share one file (the table in SoundManager.cpp).
#pragma once

namespace music {
constexpr int kBoss = 0;
constexpr int kBattle = 1;
constexpr int kMenu = 2;
constexpr int kBossAlt = 3;
constexpr int kOpening = 4;
} // namespace music

namespace sfx {
constexpr int kStar = 0;
constexpr int kGem = 1;
constexpr int kBossWarning = 2;
constexpr int kButton = 3;
constexpr int kGiftOpen = 4;
constexpr int kBack = 5;
constexpr int kButton2 = 6;
constexpr int kBuy = 7;
constexpr int kButton3 = 8;
constexpr int kLevelUp = 9;
constexpr int kPopUp = 10;
constexpr int kShare = 11;
constexpr int kCountdown = 12;
constexpr int kVoiceFirst = 13; // heroine voices 13..16, in heroine order
constexpr int kVoiceLast = 16;
constexpr int kButton4 = 17;
constexpr int kGood = 18;
constexpr int kGreat = 19;
constexpr int kExcellent = 20;
constexpr int kMagnet = 21;
constexpr int kShield = 22;
constexpr int kSprint = 23; // played looping, stopped by id
constexpr int kHeal = 24;
constexpr int kFirePower = 25;
constexpr int kBomb = 26;
constexpr int kDanger = 27;
constexpr int kSpiritBall = 28;
constexpr int kNewBest = 28; // the tally's new-best chime shares the spirit ball's
constexpr int kSmallBoom = 29;
constexpr int kMiddleBoom = 30;
constexpr int kBossBoom = 31;
constexpr int kLaser = 32;
constexpr int kHeroineHit = 33;
constexpr int kBossShot = 34;
constexpr int kEnemyShot = 35;
constexpr int kMissile = 36;
constexpr int kHeroineDies = 37;
constexpr int kHit = 38;
constexpr int kReadyGo = 39;
constexpr int kGameOver = 40;
constexpr int kBossMusicCue = 41;
constexpr int kHeroineBullet = 42;
} // namespace sfx
