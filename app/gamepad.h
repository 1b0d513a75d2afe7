// The game controller's share of the pointer: a thread of the world polls every connected
// controller every 8 ms; the thumbsticks move the program's one pointer, a trigger or A presses
// it and Menu does what the logo key does. While the book is not the active window or does not
// hold the pointer (printing gives the system cursor back), the pointer follows the system cursor
// instead, so the busy pointer stays under the cursor the user sees.
#pragma once

#include "kernel/thread.h"
#include "platform/game_controllers.h"
#include "platform/system_cursor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Zorva::Platform {
class MainWindow;
}

namespace Zorva::GUI {

class CXBOXThread : public Thread::CThread {
public:
    static constexpr std::uint32_t kPollInterval = 8; // milliseconds
    // A stick closer to its centre than this counts as centred.
    static constexpr double kDeadZone = 0.2525880560823204;
    // Pixels per poll at full deflection on a 1080-line screen, before the speed scale; doubled
    // while the stick is pressed in.
    static constexpr double kStickSpeed = 8.0;
    static constexpr double kPressedInSpeed = 16.0;

    // `window` (may be null) is the main window whose pointer is steered; not started yet.
    explicit CXBOXThread(Platform::MainWindow* window);
    // Stops the loop (at once, not after its wait) and joins the thread.
    ~CXBOXThread() override;

    // min(W / H, H / W) x 1080 / H for a back buffer of W x H pixels; 0 without one.
    static double SpeedScale(int width, int height);

    // One poll of the loop without its wait: every controller's reading applied to the pointer.
    void Poll();
    // Applies one poll's readings: each controller moves the pointer in turn; a press is the
    // controllers' together, reported when it changes; Menu held on any of them works as the logo
    // key held.
    void Apply(const std::vector<Platform::GamepadReading>& readings, double scale);
    // Moves the pointer to the system cursor when the book does not steer it itself.
    void FollowSystemCursor();

protected:
    void Run() override;

private:
    Platform::MainWindow* const window_;
    std::atomic<bool> stop_{false}; // owner writes, the poll thread reads
    std::uint32_t interval_ = kPollInterval;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The poll thread's own.
    Platform::GameControllers controllers_;
    Platform::SystemCursor cursor_;
    std::vector<Platform::GamepadReading> readings_;
    bool padPressed_ = false; // the controllers' press as last reported
};

} // namespace Zorva::GUI
