// The desktop's input devices as the engine's events: SDL key codes to KeyCode, and the game pads
// of SDL's game-controller layer (any pad SDL knows a mapping for), opened when plugged in and
// closed when pulled out, their buttons, sticks and triggers dispatched as pad events. Stick and
// trigger positions are dispatched in steps of 1/128 and only when the step changes, so a resting
// pad sends nothing and a recorded run holds few pad events.
#pragma once
#include <array>
#include <cstdint>
#include <map>

#include "engine/core/Keys.h"

struct _SDL_GameController;

namespace eng {

KeyCode keyFromSdl(int sdlKeycode);

class GamePads {
public:
    ~GamePads();
    // Starts SDL's game-controller layer (pads present at start arrive as "added" events).
    bool start();
    void stop();
    void open(int deviceIndex);
    void close(int instanceId);
    void button(int instanceId, int sdlButton, bool pressed);
    void axis(int instanceId, int sdlAxis, int value);
    size_t connected() const { return pads_.size(); }

    // A position in steps of 1/128 (sticks -1..1, triggers 0..1).
    static float quantise(int value, bool trigger);
    // A trigger acts as a button when pressed past this.
    static constexpr float kTriggerPress = 0.5f;
    static constexpr float kTriggerRelease = 0.375f;

private:
    struct Pad {
        _SDL_GameController* controller = nullptr;
        std::array<bool, kPadButtonCount> held{};
        std::array<float, kPadAxisCount> axes{};
    };
    void setButton(int id, Pad& pad, PadButton b, bool pressed);
    std::map<int, Pad> pads_;
    bool started_ = false;
};

} // namespace eng
