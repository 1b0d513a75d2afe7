#include "app/gamepad.h"

#include "app/shell.h"
#include "platform/main_window.h"
#include "renderer/device.h"

#include <algorithm>
#include <chrono>

namespace Zorva::GUI {
namespace {

// Some button of some controller was down at the last poll (poll thread; kept across worlds).
std::atomic<bool> g_anyButtonDown{false};

double DeadZone(double v)
{
    return v > -CXBOXThread::kDeadZone && v < CXBOXThread::kDeadZone ? 0.0 : v;
}

} // namespace

CXBOXThread::CXBOXThread(Platform::MainWindow* window) : window_(window) {}

CXBOXThread::~CXBOXThread()
{
    {
        std::lock_guard lock(mutex_);
        stop_.exchange(true);
    }
    wake_.notify_all();
    Join();
}

double CXBOXThread::SpeedScale(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0.0;
    const double w = width, h = height;
    return std::min(w / h, h / w) * 1080.0 / h;
}

void CXBOXThread::Poll()
{
    const App::PointerPixels pointer = App::CurrentPointer();
    controllers_.Read(readings_);
    Apply(readings_, SpeedScale(pointer.width, pointer.height));
}

void CXBOXThread::Apply(const std::vector<Platform::GamepadReading>& readings, double scale)
{
    bool pressed = false;
    std::uint32_t buttons = 0;
    for (const Platform::GamepadReading& r : readings) {
        const double left = (r.buttons & Platform::kPadLeftThumbstick) != 0 ? kPressedInSpeed : kStickSpeed;
        const double right = (r.buttons & Platform::kPadRightThumbstick) != 0 ? kPressedInSpeed : kStickSpeed;
        const int dx = static_cast<int>(DeadZone(r.rightX) * right * scale + DeadZone(r.leftX) * left * scale);
        const int dy = static_cast<int>(DeadZone(r.rightY) * right * scale + DeadZone(r.leftY) * left * scale);
        // A stick pushed up moves the pointer up.
        if (dx != 0 || dy != 0)
            App::MovePointerBy(dx, -dy);
        pressed = pressed || r.leftTrigger != 0 || r.rightTrigger != 0 || (r.buttons & Platform::kPadA) != 0;
        buttons |= r.buttons;
    }
    // Only a change of the controllers' own press is reported, so an idle controller never lets go
    // of a press the mouse holds, and two controllers never fight over it.
    if (pressed != padPressed_) {
        padPressed_ = pressed;
        App::SetPointerPressed(pressed);
    }
    // Menu as the logo key: once per hold; letting go of every button (or holding any other) ends
    // the hold. An idle controller leaves a held logo key alone.
    if (buttons == 0) {
        if (g_anyButtonDown.exchange(false))
            App::LogoKeyUp();
    } else {
        g_anyButtonDown.exchange(true);
        if ((buttons & Platform::kPadMenu) != 0)
            App::LogoKeyDown();
        else
            App::LogoKeyUp();
    }
}

void CXBOXThread::FollowSystemCursor()
{
    const bool active = Renderer::DeviceState().active.load();
    if (active && (window_ == nullptr || window_->PointerCaptured()))
        return;
    const std::optional<Platform::CursorPosition> cursor = cursor_.Position();
    // Asked again: the program may have taken the pointer (and put the cursor in the middle of
    // its window) while the position was read.
    if (!cursor || (active && window_ != nullptr && window_->PointerCaptured()))
        return;
    const int originX = window_ != nullptr ? window_->OriginX() : 0;
    const int originY = window_ != nullptr ? window_->OriginY() : 0;
    App::MovePointerTo(cursor->x - originX, cursor->y - originY);
}

void CXBOXThread::Run()
{
    while (!stop_.load()) {
        Poll();
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::milliseconds(interval_), [this] { return stop_.load(); }))
                break;
        }
        FollowSystemCursor();
    }
}

} // namespace Zorva::GUI
