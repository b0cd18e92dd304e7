// The bridge to the host of the game: ending the application and the distribution's sound choice.
#pragma once

class FeeUtils {
public:
    static FeeUtils* getInstance();
    // Ends the engine's main loop, which closes the game.
    void exitGame();
    // 1 sound on, 0 off, -1 when the host states no preference.
    int getIsPlaySound();

private:
    FeeUtils() = default;
};
