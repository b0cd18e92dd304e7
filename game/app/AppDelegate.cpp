#include "app/AppDelegate.h"

#include "net/NetUtil.h"

#include <cstdio>
#include <memory>

#include "app/GameScene.h"
#include "app/ScriptPlayer.h"
#include "audio/SoundManager.h"
#include "battle/BattleLaunch.h"
#include "battle/DevMode.h"
#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "net/NetUtil.h"
#include "platform/Audio.h"
#include "platform/FileService.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "replay/ContentHash.h"
#include "replay/Replays.h"
#include "results/ResultPanels.h"

using namespace eng;

bool AppDelegate::setUpServices(const AppOptions& opts) {
    std::string assets = opts.assetsDir.empty() ? std::string(VK_DEFAULT_ASSETS) : opts.assetsDir;
    auto fs = std::make_unique<platform::FileService>(std::vector<std::string>{assets});
    std::string data = opts.dataDir.empty() ? platform::defaultWritablePath() : opts.dataDir;
    if (!fs->setWritablePath(data)) {
        log("AppDelegate: cannot use the writable folder %s", data.c_str());
        return false;
    }
    setLogFile(fs->getWritablePath() + "valkenrise.log");
    // Replays name the content their battle read.
    replay::noteContentReads(*fs);
    setFileProvider(std::move(fs));
    auto audio = std::make_unique<platform::MixerAudio>();
    audio->init(opts.headless);
    platform::installAudio(std::move(audio));
    platform::HostBridge::instance().setQuitCallback([] { Director::getInstance()->end(); });
    for (size_t i = 0; i < opts.extra.size(); ++i) {
        const std::string& e = opts.extra[i];
        if (e == "--sound=on") platform::HostBridge::instance().setSoundPreference(1);
        if (e == "--sound=off") platform::HostBridge::instance().setSoundPreference(0);
        if (e == "--server" && (i + 1 >= opts.extra.size() || !NetUtil::setHostPath(opts.extra[i + 1]))) {
            std::fprintf(stderr, "--server needs an http:// or https:// URL\n");
            return false;
        }
        // A bot does not read tutorials: the pilot's battles start past them too.
        if (e == "--tutorials-done" || e == "--autopilot") BaseGameData::setNewProfileTutorials(false);
    }
    return true;
}

void AppDelegate::tearDownServices() {
    SoundManager::destroyInstance();
    // Waits for the saves still being written.
    BaseGameData::destroyInstance();
    platform::installAudio(nullptr);
    // The settings store belongs to the writable folder: a later start reads its own folder's.
    platform::installUserDefault(nullptr);
    setLogFile("");
}

bool AppDelegate::applicationDidFinishLaunching() {
    Director* d = Director::getInstance();
    d->setDesignResolutionSize(Size(640, 960));
    d->setAnimationInterval(1.0 / 60.0);
    ResultPanels::install();
    GameScene* scene = GameScene::create();
    if (!scene) return false;
    d->runWithScene(scene);
    readDevOption(options());
    std::string replayError;
    int replayExit = 0;
    if (!replay::startFromOptions(options(), replayError, replayExit)) {
        log("AppDelegate: %s", replayError.c_str());
        std::fprintf(stderr, "%s\n", replayError.c_str());
        return false;
    }
    // A replay flies its own battle, with its own input.
    if (replay::wantsPlayback(options())) return true;
    startBattleFromOptions(options());
    std::string scriptError;
    startScriptFromOptions(options(), scriptError);
    if (!scriptError.empty()) {
        log("AppDelegate: %s", scriptError.c_str());
        std::fprintf(stderr, "%s\n", scriptError.c_str());
        return false;
    }
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    replay::noteBackground();
    Director::getInstance()->stopAnimation();
    if (GameLayer::isExist() && !GameLayer::getInstance()->getIsPause() && !replay::playingBack())
        GameLayer::getInstance()->createPause();
    SoundManager::getInstance()->pauseBGM();
    SoundManager::getInstance()->pauseAllEffect();
    // A process in the background may be frozen or killed without notice: the save must be on disk.
    BaseGameData::getInstance()->SaveDataAndWait();
}

void AppDelegate::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    SoundManager::getInstance()->resumeBGM();
}

void AppDelegate::applicationWillTerminate() {
    // However the run ends (quit, window closed, frame budget, SIGTERM or SIGINT), the profile
    // is saved and on disk before the process goes; then the services close before SDL does.
    // A battle still being recorded is kept as it stands.
    replay::runEnding();
    if (BaseGameData::isExist()) BaseGameData::getInstance()->SaveDataAndWait();
    Director::getInstance()->reset();
    tearDownServices();
}
