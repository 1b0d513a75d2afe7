// Game controllers through SDL, read the way a gamepad is: both thumbsticks as fractions from -1 to
// 1 with y pointing up, both triggers from 0 to 1 and the buttons as flags. Controllers plugged in
// are picked up at the next reading and unplugged ones let go.
//
// StartGameControllers belongs to the main thread; a GameControllers object to the one thread
// that reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Zorva::Platform {

// Button flags of a reading.
inline constexpr std::uint32_t kPadMenu = 0x1;
inline constexpr std::uint32_t kPadView = 0x2;
inline constexpr std::uint32_t kPadA = 0x4;
inline constexpr std::uint32_t kPadB = 0x8;
inline constexpr std::uint32_t kPadX = 0x10;
inline constexpr std::uint32_t kPadY = 0x20;
inline constexpr std::uint32_t kPadDPadUp = 0x40;
inline constexpr std::uint32_t kPadDPadDown = 0x80;
inline constexpr std::uint32_t kPadDPadLeft = 0x100;
inline constexpr std::uint32_t kPadDPadRight = 0x200;
inline constexpr std::uint32_t kPadLeftShoulder = 0x400;
inline constexpr std::uint32_t kPadRightShoulder = 0x800;
inline constexpr std::uint32_t kPadLeftThumbstick = 0x1000;
inline constexpr std::uint32_t kPadRightThumbstick = 0x2000;

struct GamepadReading {
    double leftX = 0, leftY = 0, rightX = 0, rightY = 0;
    double leftTrigger = 0, rightTrigger = 0;
    std::uint32_t buttons = 0;
};

// Starts SDL's game controller support: controllers are read on demand, never as events. False
// when it cannot start; readings are then always empty.
bool StartGameControllers();

class GameControllers {
public:
    GameControllers();
    ~GameControllers();
    GameControllers(const GameControllers&) = delete;
    GameControllers& operator=(const GameControllers&) = delete;

    // The state of every connected controller now, in the system's order.
    void Read(std::vector<GamepadReading>& readings);

private:
    struct Open;
    std::vector<std::unique_ptr<Open>> open_;
};

} // namespace Zorva::Platform
