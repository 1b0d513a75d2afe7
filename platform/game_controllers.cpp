/*
 * Reads SDL game controllers by polling. StartGameControllers turns off SDL's own joystick
 * updating and its controller events. Each Read updates SDL itself, drops controllers that are no
 * longer attached, opens new ones and fills one reading per controller. GameControllers keeps the
 * open handles across reads, matched by SDL's instance id, so each controller is opened once and
 * is closed when its entry is erased.
 */
#include "platform/game_controllers.h"

#include <SDL.h>

#include <algorithm>

namespace Zorva::Platform {
namespace {

struct ControllerCloser {
    void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
};

double Axis(SDL_GameController* c, SDL_GameControllerAxis axis)
{
    // SDL axes run from -32768 to 32767; dividing by 32767 and clamping maps -32768 to exactly -1.
    return std::clamp(SDL_GameControllerGetAxis(c, axis) / 32767.0, -1.0, 1.0);
}

constexpr std::pair<SDL_GameControllerButton, std::uint32_t> kButtons[] = {
    {SDL_CONTROLLER_BUTTON_START, kPadMenu},
    {SDL_CONTROLLER_BUTTON_BACK, kPadView},
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDPadRight},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumbstick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumbstick},
};

GamepadReading ReadController(SDL_GameController* c)
{
    GamepadReading r;
    // SDL's y grows downwards; a gamepad's grows upwards.
    r.leftX = Axis(c, SDL_CONTROLLER_AXIS_LEFTX);
    r.leftY = -Axis(c, SDL_CONTROLLER_AXIS_LEFTY);
    r.rightX = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    r.rightY = -Axis(c, SDL_CONTROLLER_AXIS_RIGHTY);
    // Triggers are read as axes too, and anything below zero counts as 0.
    r.leftTrigger = std::max(0.0, Axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    r.rightTrigger = std::max(0.0, Axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // Each pressed button adds its flag: A and B down together give 0x4 | 0x8 = 0xC.
    for (const auto& [button, flag] : kButtons)
        if (SDL_GameControllerGetButton(c, button) != 0)
            r.buttons |= flag;
    return r;
}

} // namespace

struct GameControllers::Open {
    SDL_JoystickID instance = -1;
    std::unique_ptr<SDL_GameController, ControllerCloser> controller;
};

bool StartGameControllers()
{
    // Only the thread that reads the controllers updates them, and nothing is queued as events.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // Read whether or not the book has the focus; the reader decides what a reading means then.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The subsystem is started only once, but every call turns the events off again.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    return true;
}

GameControllers::GameControllers() = default;
GameControllers::~GameControllers() = default;

void GameControllers::Read(std::vector<GamepadReading>& readings)
{
    readings.clear();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        return;
    // With automatic updates off, the state is current only after this call.
    SDL_GameControllerUpdate();
    // Detached controllers are dropped first, and their closer closes them as the entries go.
    std::erase_if(open_, [](const std::unique_ptr<Open>& o) {
        return SDL_GameControllerGetAttached(o->controller.get()) != SDL_TRUE;
    });
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        // Joysticks SDL has no controller mapping for are skipped and give no reading.
        if (SDL_IsGameController(i) != SDL_TRUE)
            continue;
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        auto it = std::find_if(open_.begin(), open_.end(),
                               [instance](const std::unique_ptr<Open>& o) { return o->instance == instance; });
        if (it == open_.end()) {
            auto opened = std::make_unique<Open>();
            opened->instance = instance;
            opened->controller.reset(SDL_GameControllerOpen(i));
            // A controller that fails to open gives no reading now and is tried again at the next
            // Read.
            if (!opened->controller)
                continue;
            open_.push_back(std::move(opened));
            it = std::prev(open_.end());
        }
        // Readings follow SDL's device indexes, not the order in which controllers were opened.
        readings.push_back(ReadController((*it)->controller.get()));
    }
}

} // namespace Zorva::Platform
