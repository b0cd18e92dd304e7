// The battle layer that owns one run. Only its start-up hooks exist so far: there is never a
// battle yet, so isExist() is false and the shell's battle branches stay idle.
#pragma once
#include "engine/core/Scene.h"

class GameLayer : public eng::Layer {
public:
    static bool isExist() { return instance_ != nullptr; }
    static GameLayer* getInstance() { return instance_; }
    // The battle of a stage type (0 endless, 1 stage mission); null while battles cannot be built.
    static GameLayer* createInstance(int stageType);
    virtual bool getIsPause() { return isPause_; }
    virtual void pauseGame();
    virtual void resumeGame();
    virtual void createPause();
    virtual int getStageType() { return stageType_; }

protected:
    bool isPause_ = false;
    int stageType_ = 0;
    static GameLayer* instance_;
};
