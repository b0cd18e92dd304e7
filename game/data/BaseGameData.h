// The player profile: the single owner of the player's state, saved to "LocalData.json".
// This holds the settings and start-up state the application shell reads; the full profile
// (currencies, planes, partners, missions, loading and saving) builds on it.
#pragma once
#include <string>

class BaseGameData {
public:
    static BaseGameData* getInstance();
    static void destroyInstance();

    // The save file exists in the writable folder.
    bool haveLocalData();
    // Writes the profile; refuses (with a log line) until the profile has been loaded.
    virtual bool SaveData();
    bool isInitialised() const { return initialised_; }

    virtual bool getIsPlayBGM() { return isPlayBGM_; }
    virtual void setIsPlayBGM(bool v) { isPlayBGM_ = v; }
    virtual bool getIsPlayEffect() { return isPlayEffect_; }
    virtual void setIsPlayEffect(bool v) { isPlayEffect_ = v; }
    virtual bool getIsPlayWithLeft() { return isPlayWithLeft_; }
    virtual void setIsPlayWithLeft(bool v) { isPlayWithLeft_ = v; }
    virtual int getlastTime() { return lastTime_; }
    virtual void setlastTime(int v) { lastTime_ = v; }
    virtual bool getIsFirstGame() { return isFirstGame_; }
    virtual void setIsFirstGame(bool v) { isFirstGame_ = v; }
    virtual int getGoldBuff() { return goldBuff_; }
    virtual void setGoldBuff(int v) { goldBuff_ = v; }
    virtual int getScoreBuff() { return scoreBuff_; }
    virtual void setScoreBuff(int v) { scoreBuff_ = v; }

    // Today's day of the month (1-31), local time.
    int getDayData();
    // Gold and score bonus back to 100.
    void resetBuf();

    static constexpr const char* kSaveFile = "LocalData.json";

protected:
    BaseGameData();
    virtual ~BaseGameData() = default;

    bool initialised_ = false;
    bool isPlayBGM_ = true;
    bool isPlayEffect_ = true;
    bool isPlayWithLeft_ = false;
    bool isFirstGame_ = true;
    int lastTime_ = 0;
    int goldBuff_ = 100;
    int scoreBuff_ = 100;
    static BaseGameData* instance_;
};
