/*
 * Maps music and effect ids to audio files and passes the calls on to the platform's audio object.
 * The first getInstance() creates the manager and preloads both tables, giving each effect file a
 * policy through voiceKind() and policyFor(). Plays and resumes first ask BaseGameData whether
 * music or effects are switched on; stops and pauses go through regardless. Each effect play
 * stores its handle in handles_, which is how stopEffect(), pauseEffect() and resumeEffect() find
 * the sound again.
 */
#include "audio/SoundManager.h"

#include <string>

#include "audio/SoundIds.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"

// Indexed by the music ids, so the order must match SoundIds.h. kBoss (0) and kBossAlt (3) name
// the same track.
const char* const SoundManager::kMusicFiles[kMusicCount] = {
    "audio/bgm_daboss.mp3", "audio/bgm_zhandou.mp3", "audio/bgm_ui.mp3", "audio/bgm_daboss.mp3", "audio/opbgm.mp3",
};

// Indexed by the sfx ids. The array size is fixed, so a forgotten last entry would compile as a
// null pointer: a new id needs its row here and a higher kEffectCount.
const char* const SoundManager::kEffectFiles[kEffectCount] = {
    "audio/effcet_chixingxing.mp3",  // 0 star picked up
    "audio/effcet_chibaoshi.mp3",    // 1 gem picked up
    "audio/effcet_bossyujing.mp3",   // 2 boss warning
    "audio/effcet_anjian.mp3",       // 3 button press
    "audio/effcet_kailibao.mp3",     // 4 gift pack opened
    "audio/effcet_anjian.mp3",       // 5 back button
    "audio/effcet_anjian.mp3",       // 6
    "audio/effcet_goumai.mp3",       // 7 purchase
    "audio/effcet_anjian.mp3",       // 8
    "audio/effcet_shengji.mp3",      // 9 level up
    "audio/effcet_tanchuang.mp3",    // 10 pop-up
    "audio/effcet_fenxiang.mp3",     // 11 share
    "audio/effcet_daojishi.mp3",     // 12 countdown
    "audio/vo_luolanyuyin.mp3",      // 13 heroine voice
    "audio/vo_niniyuyin.mp3",        // 14
    "audio/vo_laienyuyin.mp3",       // 15
    "audio/vo_jingshangxunyuyin.mp3", // 16
    "audio/effcet_anjian.mp3",       // 17
    "audio/vo_good.mp3",             // 18
    "audio/vo_great.mp3",            // 19
    "audio/vo_excellent.mp3",        // 20
    "audio/effcet_chicishi.mp3",     // 21 magnet
    "audio/effcet_chihudun.mp3",     // 22 shield
    "audio/effcet_wuditujin.mp3",    // 23 invincible sprint (looping)
    "audio/effcet_huixue.mp3",       // 24 healing
    "audio/effcet_chihuoli.mp3",     // 25 fire power
    "audio/effcet_quanpingsha.mp3",  // 26 screen-clearing bomb
    "audio/vo_danger.mp3",           // 27
    "audio/effcet_jinglingqiu.mp3",  // 28 spirit ball
    "audio/effcet_xiaobaozha.mp3",   // 29 small explosion
    "audio/effcet_zhongbaozha.mp3",  // 30 medium explosion
    "audio/effcet_bossbaozha.mp3",   // 31 boss explosion
    "audio/effcet_jiguang.mp3",      // 32 laser
    "audio/effcet_juesezhongdan.mp3", // 33 heroine hit
    "audio/effcet_bossfazidan.mp3",  // 34 boss fires
    "audio/effcet_direnfazidan.mp3", // 35 enemy fires
    "audio/effcet_daodan.mp3",       // 36 missile
    "audio/effcet_juesesiwang.mp3",  // 37 heroine dies
    "audio/effcet_jizhong.mp3",      // 38 hit
    "audio/vo_readygo.mp3",          // 39
    "audio/vo_gameover.mp3",         // 40
    "audio/bgm_daboss.mp3",          // 41 boss music as an effect
    "audio/effcet_zhujuezidan.mp3",  // 42 heroine bullet
};

SoundManager* SoundManager::instance_ = nullptr;

SoundManager* SoundManager::getInstance() {
    if (!instance_) {
        instance_ = new SoundManager();
        instance_->perLoadAudio();
    }
    return instance_;
}

// Pointers obtained earlier are invalid after this. The next getInstance() builds a new manager
// with no stored handles, the starting volumes and both tables preloaded again.
void SoundManager::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

// The audio object belongs to the platform and is not deleted here, but it must outlive the
// manager, whose destructor still calls it.
SoundManager::SoundManager() : audio_(&platform::audio()) {
    audio_->setEffectsVolume(100);
    audio_->setMusicVolume(65);
}

SoundManager::~SoundManager() { releaseAudio(); }

SoundManager::VoiceKind SoundManager::voiceKind(int id) {
    using namespace sfx;
    switch (id) {
    case kHit:
    case kHeroineBullet:
    case kEnemyShot:
    case kBossShot:
    case kStar:
    case kGem: return VoiceKind::Hit;
    case kSmallBoom:
    case kMiddleBoom:
    case kBossBoom:
    case kBomb: return VoiceKind::Explosion;
    case kGood:
    case kGreat:
    case kExcellent:
    case kDanger:
    case kReadyGo:
    case kGameOver:
    case kHeroineDies: return VoiceKind::Voice;
    case kBossWarning:
    case kCountdown:
    case kBossMusicCue:
    case kSprint: return VoiceKind::Cue;
    // The heroine voices are tested as a range, so 14 gives Voice. An id named nowhere here, such
    // as kHeroineHit (33), is a plain Effect, and so is a new id until it gets a case. kNewBest
    // needs no mention, being the same number as kSpiritBall.
    default:
        if (id >= kVoiceFirst && id <= kVoiceLast) return VoiceKind::Voice;
        return VoiceKind::Effect;
    }
}

platform::EffectPolicy SoundManager::policyFor(VoiceKind kind) {
    // A few instances of one sound at once are as loud as many; the oldest restarts.
    switch (kind) {
    case VoiceKind::Hit: return {0, 3};
    case VoiceKind::Effect: return {1, 3};
    case VoiceKind::Explosion: return {2, 4};
    case VoiceKind::Voice: return {3, 2};
    case VoiceKind::Cue: return {4, 2};
    }
    return {};
}

void SoundManager::perLoadAudio() {
    for (const char* f : kMusicFiles) audio_->preloadMusic(f);
    for (int id = 0; id < kEffectCount; ++id) {
        audio_->preloadEffect(kEffectFiles[id]);
        // The policy belongs to the file, not the id, so the last id using a file decides. The
        // button sound is set for ids 3, 5, 6, 8 and 17, each time to {1, 3}; ids of different
        // kinds sharing a file would overwrite each other.
        audio_->setEffectPolicy(kEffectFiles[id], policyFor(voiceKind(id)));
    }
}

void SoundManager::releaseAudio() {
    audio_->stopMusic();
    for (const char* f : kEffectFiles) audio_->unloadEffect(f);
}

void SoundManager::playBGM(int id, bool loop) {
    // With music switched off the request is dropped, not remembered, and a track already playing
    // goes on until stopBGM() or pauseBGM(). The id is checked after the switch, so a bad one is
    // logged only while music is on.
    if (!BaseGameData::getInstance()->getIsPlayBGM()) return;
    if (id < 0 || id >= kMusicCount) {
        eng::log("BGM id is outline  id = %d", id);
        return;
    }
    audio_->playMusic(kMusicFiles[id], loop);
}

void SoundManager::stopBGM() { audio_->stopMusic(); }
void SoundManager::pauseBGM() { audio_->pauseMusic(); }

void SoundManager::resumeBGM() {
    // Music paused earlier stays paused while the switch is off.
    if (!BaseGameData::getInstance()->getIsPlayBGM()) return;
    audio_->resumeMusic();
}

bool SoundManager::isBGMPlaying() { return audio_->isMusicPlaying(); }
float SoundManager::getBGMVolume() { return audio_->getMusicVolume(); }
void SoundManager::setBGMVolume(float v) { audio_->setMusicVolume(v); }

void SoundManager::playEffect(int id, bool loop) {
    if (!BaseGameData::getInstance()->getIsPlayEffect()) return;
    if (id < 0 || id >= kEffectCount) {
        eng::log("EFFECT id is outline  id = %d", id);
        return;
    }
    platform::AudioHandle h = audio_->playEffect(kEffectFiles[id], loop, 1.0f, 0.0f, 1.0f);
    // A later play of the same id replaces the handle, so after three plays of id 42
    // stopEffect(42) is given the third. A loop such as kSprint should be stopped before it is
    // started again, or its first handle is lost.
    handles_[std::to_string(id)] = h;
}

void SoundManager::playVoice(const std::string& file) {
    if (file.empty() || !BaseGameData::getInstance()->getIsPlayEffect()) return;
    // The name comes from the caller and need not be in kEffectFiles, so preloading may not have
    // given it a policy; it is set before each play.
    audio_->setEffectPolicy(file, policyFor(VoiceKind::Voice));
    // Stored under the file name, apart from the number strings playEffect() uses, so handleFor()
    // does not return it.
    handles_[file] = audio_->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}

// Handles stay in the map after a sound ends, so a nonzero result means the id was played, not
// that it is still heard. find() is used because operator[] would add an entry.
platform::AudioHandle SoundManager::handleFor(int id) const {
    auto it = handles_.find(std::to_string(id));
    return it == handles_.end() ? 0 : it->second;
}

void SoundManager::stopEffect(int id) { audio_->stopEffect(handleFor(id)); }
void SoundManager::pauseEffect(int id) { audio_->pauseEffect(handleFor(id)); }
void SoundManager::resumeEffect(int id) { audio_->resumeEffect(handleFor(id)); }
void SoundManager::stopAllEffect() { audio_->stopAllEffects(); }
void SoundManager::pauseAllEffect() { audio_->pauseAllEffects(); }

void SoundManager::resumeAllEffect() {
    // pauseAllEffect() has no such check, so effects paused and then switched off stay paused.
    if (!BaseGameData::getInstance()->getIsPlayEffect()) return;
    audio_->resumeAllEffects();
}

float SoundManager::getEffectVolume() { return audio_->getEffectsVolume(); }
// The value is passed on as given, without a range check, and is not stored here: a new manager
// starts at 100 again.
void SoundManager::setEffectVolume(float v) { audio_->setEffectsVolume(v); }
