/*
 * Passes the quit request and the sound choice on to the platform's HostBridge singleton.
 */
#include "app/FeeUtils.h"

#include "platform/HostBridge.h"

FeeUtils* FeeUtils::getInstance() {
    static FeeUtils* f = new FeeUtils();
    return f;
}

void FeeUtils::exitGame() { platform::HostBridge::instance().quit(); }

int FeeUtils::getIsPlaySound() { return platform::HostBridge::instance().getIsPlaySound(); }
