// A game pad plugged in while the game runs (an SDL virtual pad, through SDL's game-controller
// layer and the application's event handling, as a real one arrives): it bombs and steers in
// battle, and pulling it out lets go of what it held.
#include <SDL.h>

#include "ControlsHarness.h"
#include "actors/PlayerPlane.h"
#include "controls/GameControls.h"
#include "data/BaseGameData.h"

namespace controlstest {
namespace {

using eng::Vec2;

// Hands every pending SDL event to the application, as its loop does between frames.
void pump() {
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) gamehost::app()->handleEvent(e);
}

TEST_F(ControlsTest, APadPluggedInBombsAndSteersAndLetsGoWhenPulledOut) {
    // The offscreen window never has the keyboard focus, and SDL drops pad input without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    BaseGameData::getInstance()->setBoomNum(3);
    ASSERT_NE(startBattle(), nullptr);
    GameControls* controls = GameControls::get();
    ASSERT_NE(controls, nullptr);
    pump();
    const int before = controls->connectedPads();

    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.name = "Valkenrise test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    pump();
    step(1);
    EXPECT_EQ(controls->connectedPads(), before + 1) << "the pad arrived";

    // A: the bomb.
    const int bombs = battle->getBombNum();
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1), 0) << SDL_GetError();
    pump();
    step(1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
    pump();
    step(5);
    EXPECT_EQ(battle->getBombNum(), bombs - 1);

    // The stick pushed fully right: finger speed.
    PlayerPlane* heroine = PlayerPlane::peekInstance();
    ASSERT_NE(heroine, nullptr);
    heroine->setPosition(Vec2(200, 400));
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pump();
    const float x0 = heroine->getPositionX();
    step(5);
    EXPECT_NEAR(heroine->getPositionX() - x0, 5 * GameControls::kSteerSpeed, 0.01f);

    // Pulled out while pushed: she stops, and the pad is gone.
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    pump();
    step(1);
    EXPECT_EQ(controls->connectedPads(), before);
    const Vec2 still = heroine->getPosition();
    step(5);
    EXPECT_EQ(heroine->getPosition(), still);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
}

} // namespace
} // namespace controlstest
