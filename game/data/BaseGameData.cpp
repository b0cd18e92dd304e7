#include "data/BaseGameData.h"

#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "platform/Clock.h"

BaseGameData* BaseGameData::instance_ = nullptr;

BaseGameData* BaseGameData::getInstance() {
    if (!instance_) instance_ = new BaseGameData();
    return instance_;
}

void BaseGameData::destroyInstance() {
    delete instance_;
    instance_ = nullptr;
}

BaseGameData::BaseGameData() { isFirstGame_ = !haveLocalData(); }

bool BaseGameData::haveLocalData() {
    return eng::files().isFileExist(eng::files().getWritablePath() + kSaveFile);
}

bool BaseGameData::SaveData() {
    if (!initialised_) {
        eng::log("BaseGameData: the profile is not loaded yet; nothing saved");
        return false;
    }
    return false;
}

int BaseGameData::getDayData() { return platform::todayDayOfMonth(); }

void BaseGameData::resetBuf() {
    goldBuff_ = 100;
    scoreBuff_ = 100;
}
