// Launch, background and foreground hooks of the game.
#pragma once
#include "engine/core/Application.h"

class AppDelegate : public eng::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;

    // Sets up the platform services for the options (asset folder, writable folder, audio,
    // host bridge); separate so tests can use it with their own folders.
    static bool setUpServices(const eng::AppOptions& opts);
    static void tearDownServices();
};
