// The game controller's pointer: the speed scale, the dead zone and the stick speeds, presses of
// all controllers together, Menu as the logo key, SDL's virtual controllers read by the poll (with
// hot-plugging) and by the running loop, and the system cursor followed while the book is
// inactive.
#include "app/gamepad.h"
#include "app/shell.h"
#include "book/world.h"
#include "gui/pointer.h"
#include "renderer/device.h"
#include "renderer/scene.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace Zorva::GUI {
namespace {
using namespace std::chrono_literals;
using Platform::GamepadReading;

// Each test starts from the same shared state: SetUp writes the process-wide view size, device
// state, pointer, press, logo key, page and override flag, which any earlier test may have
// changed, and makes the device active so the cursor-following rule stays off.
class Gamepad : public ::testing::Test {
protected:
    void SetUp() override
    {
        Renderer::ResizeView(1920, 1080);
        Renderer::DeviceState().width = 1920;
        Renderer::DeviceState().height = 1080;
        Renderer::DeviceState().active.store(true);
        App::ConfinePointer(); // (960, 540) within (31, 31)-(1888, 1048)
        App::SetPointerPressed(false);
        App::LogoKeyUp();
        CurrentPage.store(Page::Selection);
        ButtonsOverride.store(false);
    }
    // The pointer's displacement from the middle.
    static std::pair<int, int> Moved()
    {
        const App::PointerPixels p = App::CurrentPointer();
        return {p.x - 960, p.y - 540};
    }
    // Only the left stick and the buttons are set; the right stick and the triggers keep
    // GamepadReading's defaults, which the cases below treat as at rest.
    static GamepadReading Stick(double leftX, double leftY, std::uint32_t buttons = 0)
    {
        GamepadReading r;
        r.leftX = leftX;
        r.leftY = leftY;
        r.buttons = buttons;
        return r;
    }

    Testing::PrivateHome home_;
};

TEST_F(Gamepad, SpeedScaleFollowsTheBackBuffer)
{
    // Worked numbers: 1920 x 1080 gives 0.5625, 1280 x 1024 gives 0.8 × 1080 / 1024 = 0.84375, and
    // the portrait 1080 x 1920 gives 0.5625 × 0.5625 = 0.31640625; a zero width gives 0 rather
    // than a division by zero.
    EXPECT_DOUBLE_EQ(CXBOXThread::SpeedScale(1920, 1080), 0.5625);
    EXPECT_DOUBLE_EQ(CXBOXThread::SpeedScale(1280, 1024), 0.8 * 1080.0 / 1024.0);
    EXPECT_DOUBLE_EQ(CXBOXThread::SpeedScale(1080, 1920), 0.5625 * 1080.0 / 1920.0);
    EXPECT_EQ(CXBOXThread::SpeedScale(0, 1080), 0.0);
}

TEST_F(Gamepad, SticksMoveThePointerByTheRules)
{
    // The dead zone lies between 0.25 and 0.26. The case built with std::nextafter uses the
    // largest double below the edge to show that a value exactly on the edge moves while anything
    // under it does not.
    constexpr double kEdge = CXBOXThread::kDeadZone;
    struct Case {
        const char* name;
        GamepadReading reading;
        int dx, dy;
    };
    GamepadReading right;
    right.rightX = 1.0;
    right.buttons = Platform::kPadRightThumbstick;
    GamepadReading both;
    both.leftX = 1.0;
    both.rightX = 1.0;
    GamepadReading pressedInButOtherStick;
    pressedInButOtherStick.rightX = 1.0;
    pressedInButOtherStick.buttons = Platform::kPadLeftThumbstick;
    // At scale 0.5625, full deflection truncates to 4 pixels and pushed in to 9. Two full sticks
    // also give 9, so their sum is truncated once; truncating each stick to 4 would give 8. A
    // positive y in a reading moves the pointer up.
    const Case cases[] = {
        {"a quarter is inside the dead zone", Stick(0.25, -0.25), 0, 0},
        {"just inside the dead zone", Stick(std::nextafter(kEdge, 0.0), 0), 0, 0},
        {"the dead zone's edge counts", Stick(-kEdge, 0), -1, 0},
        {"0.26 moves", Stick(0.26, 0), 1, 0},
        {"full deflection: 4 pixels", Stick(1.0, 0), 4, 0},
        {"full deflection to the left", Stick(-1.0, 0), -4, 0},
        {"pushed in: 9 pixels", Stick(1.0, 0, Platform::kPadLeftThumbstick), 9, 0},
        {"the right stick pushed in", right, 9, 0},
        {"a pushed-in stick speeds up only itself", pressedInButOtherStick, 4, 0},
        {"both sticks add up before truncation", both, 9, 0},
        {"stick up moves the pointer up", Stick(0, 1.0), 0, -4},
        {"stick down and pushed in", Stick(0, -1.0, Platform::kPadLeftThumbstick), 0, 9},
    };
    // Apply is called directly with the readings and a scale, so these cases need neither SDL nor
    // the polling thread.
    CXBOXThread pad(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App::ConfinePointer();
        pad.Apply({c.reading}, CXBOXThread::SpeedScale(1920, 1080));
        EXPECT_EQ(Moved(), std::make_pair(c.dx, c.dy));
    }
    // Every controller moves the one pointer in the same poll.
    App::ConfinePointer();
    // Both controllers act in one call: (4, 0) from the first plus (4, −4) from the second gives
    // (8, −4).
    pad.Apply({Stick(1.0, 0), Stick(1.0, 1.0)}, 0.5625);
    EXPECT_EQ(Moved(), std::make_pair(8, -4));
}

TEST_F(Gamepad, PressesAreTheControllersTogetherAndNeverFightTheMouse)
{
    GamepadReading a = Stick(0, 0, Platform::kPadA);
    GamepadReading aAndTrigger = a;
    aAndTrigger.rightTrigger = 0.7;
    GamepadReading trigger;
    trigger.leftTrigger = 0.01;
    const GamepadReading idle;
    struct Step {
        const char* name;
        bool mouse;                              // a mouse press reported before the poll
        std::vector<GamepadReading> controllers; // the poll's readings
        bool pressed;                            // the pointer afterwards
    };
    // The steps run in order and each depends on the state the one before left. The press is held
    // while any controller has a button or trigger down. It is released only when that combined
    // state goes from down to up, so a press made by the mouse survives idle controllers, and the
    // A button moving from one controller to the other never releases.
    const Step steps[] = {
        {"A presses", false, {a}, true},
        {"a trigger while A is down is no second press", false, {aAndTrigger}, true},
        {"the trigger alone keeps it", false, {trigger}, true},
        {"letting go releases", false, {idle}, false},
        {"an idle controller never lets go of the mouse's press", true, {idle}, true},
        {"still not at the next poll", false, {idle}, true},
        {"a second, idle controller does not release the first one's press", false, {idle, a}, true},
        {"and keeps it so", false, {a, idle}, true},
        {"unplugged, its press ends", false, {}, false},
    };
    CXBOXThread pad(nullptr);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.mouse)
            App::SetPointerPressed(true);
        pad.Apply(s.controllers, 0.5625);
        EXPECT_EQ(App::PointerPressed(), s.pressed);
    }
}

// From SetUp's false, the first Menu turns the override on and the Colouring press turns it off. A
// hold counts once across all controllers, and only a reading without Menu, such as B alone, ends
// it. On Settings and About a press would turn it off, yet it stays true.
TEST_F(Gamepad, MenuTogglesTheOverrideOncePerHoldOnTheSelectionAndColouringPages)
{
    const GamepadReading menu = Stick(0, 0, Platform::kPadMenu);
    const GamepadReading menuAndB = Stick(0, 0, Platform::kPadMenu | Platform::kPadB);
    const GamepadReading b = Stick(0, 0, Platform::kPadB);
    const GamepadReading idle;
    struct Step {
        const char* name;
        Page page;
        std::vector<GamepadReading> controllers;
        bool override;
    };
    const Step steps[] = {
        {"Menu on the selection page", Page::Selection, {menu}, true},
        {"held", Page::Selection, {menu}, true},
        {"held with another button", Page::Selection, {menuAndB}, true},
        {"let go", Page::Selection, {idle}, true},
        {"pressed again on the colouring page", Page::Colouring, {menu}, false},
        {"another button alone ends the hold", Page::Colouring, {b}, false},
        {"so Menu counts again", Page::Colouring, {menu}, true},
        {"an idle second controller does not end the hold", Page::Colouring, {menu, idle}, true},
        {"nor does it the other way round", Page::Colouring, {idle, menu}, true},
        {"let go everywhere", Page::Colouring, {idle, idle}, true},
        {"the settings page ignores Menu", Page::Settings, {menu}, true},
        {"and so does the about page while held", Page::About, {menu}, true},
    };
    CXBOXThread pad(nullptr);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        CurrentPage.store(s.page);
        pad.Apply(s.controllers, 0.5625);
        EXPECT_EQ(ButtonsOverride.load(), s.override);
    }
}

TEST_F(Gamepad, AnIdleControllerLeavesAHeldLogoKeyAlone)
{
    CXBOXThread pad(nullptr);
    // This first poll records that no controller button is down, so the later idle polls are not a
    // release after a press.
    pad.Apply({}, 0.5625); // the controllers had nothing down
    // From SetUp's false, the logo key turns the override on. The idle polls after it must not end
    // the key's hold, or the repeat below would toggle it back off.
    App::LogoKeyDown();
    EXPECT_TRUE(ButtonsOverride.load());
    pad.Apply({GamepadReading{}}, 0.5625);
    pad.Apply({}, 0.5625);
    // The key's repeat while still held toggles nothing.
    App::LogoKeyDown();
    EXPECT_TRUE(ButtonsOverride.load());
}

// An SDL virtual game controller in this process: axes and buttons in SDL's controller order.
class VirtualController {
public:
    VirtualController()
    {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index_ >= 0)
            joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualController() { Unplug(); }
    bool Ok() const { return joystick_ != nullptr; }
    void Axis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void Button(SDL_GameControllerButton button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down); }
    // Unplug may be called more than once, by the test and then by the destructor; the null check
    // makes the second call do nothing. The joystick is closed before its device index is
    // detached.
    void Unplug()
    {
        if (joystick_ == nullptr)
            return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(Gamepad, AVirtualControllerIsReadByThePollAndUnpluggingIsNoticed)
{
    ASSERT_TRUE(Platform::StartGameControllers());
    CXBOXThread pad(nullptr);
    pad.Poll(); // nothing connected: nothing happens
    EXPECT_EQ(Moved(), std::make_pair(0, 0));

    VirtualController controller; // plugged in while the poll runs
    ASSERT_TRUE(controller.Ok());
    struct Case {
        const char* name;
        Sint16 x;
        bool pushedIn;
        int dx;
    };
    // Axis values are on SDL's scale of −32768 to 32767: 8192 / 32768 = 0.25 falls in the dead
    // zone, 8520 / 32768 ≈ 0.26 moves by 1, and the extremes give ±4 as Apply's cases do.
    const Case cases[] = {
        {"0.25 is ignored", 8192, false, 0},
        {"0.26 moves", 8520, false, 1},
        {"full deflection", 32767, false, 4},
        {"full deflection pushed in", 32767, true, 9},
        {"full to the left", -32768, false, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App::ConfinePointer();
        controller.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        controller.Button(SDL_CONTROLLER_BUTTON_LEFTSTICK, c.pushedIn);
        pad.Poll();
        EXPECT_EQ(Moved(), std::make_pair(c.dx, 0));
    }
    // Both inputs go back to rest, so the right-stick step below sees no left-stick motion.
    controller.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    controller.Button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false);
    // SDL's y grows downwards: pulled towards the child, the pointer goes down.
    App::ConfinePointer();
    // In a GamepadReading a positive y moves the pointer up. Here SDL's positive y moves it down
    // 4, so the poll has to flip SDL's y axis.
    controller.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pad.Poll();
    EXPECT_EQ(Moved(), std::make_pair(0, 4));
    controller.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);

    // A, then the right trigger: pressed; Start is the Menu button.
    controller.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Poll();
    EXPECT_TRUE(App::PointerPressed());
    controller.Button(SDL_CONTROLLER_BUTTON_A, false);
    controller.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    pad.Poll();
    EXPECT_TRUE(App::PointerPressed());
    // Two polls with Start held check that a held Menu toggles only once: from SetUp's false on
    // the selection page, the override ends up true.
    controller.Button(SDL_CONTROLLER_BUTTON_START, true);
    pad.Poll();
    pad.Poll();
    EXPECT_TRUE(ButtonsOverride.load());

    // Unplugged with the trigger pulled: the press ends, the pointer stays.
    App::ConfinePointer();
    // The stick is pushed fully just before unplugging. The pointer must stay put, which shows the
    // poll does not reuse a vanished controller's last reading.
    controller.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    controller.Unplug();
    pad.Poll();
    EXPECT_FALSE(App::PointerPressed());
    EXPECT_EQ(Moved(), std::make_pair(0, 0));

    // Plugged in again: picked up at once.
    VirtualController again;
    ASSERT_TRUE(again.Ok());
    again.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pad.Poll();
    EXPECT_EQ(Moved(), std::make_pair(0, -4));
}

TEST_F(Gamepad, TheRunningLoopMovesThePointerPollByPollUntilStopped)
{
    ASSERT_TRUE(Platform::StartGameControllers());
    VirtualController controller;
    ASSERT_TRUE(controller.Ok());
    controller.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    auto pad = std::make_unique<CXBOXThread>(nullptr);
    pad->Start();
    // At 4 pixels per poll, 40 pixels is at least ten polls. The short 5 ms check interval limits
    // how far the pointer runs past that before the reset.
    EXPECT_TRUE(Testing::WaitFor([] { return Moved().first >= 40; }, 30s, 5ms));
    pad.reset(); // stops and joins, without waiting for the loop's own pace
    const int stopped = App::CurrentPointer().x;
    // Whole polls of 4 pixels each (928 to the limit is a whole number of them too).
    EXPECT_EQ((stopped - 960) % 4, 0);
    EXPECT_EQ(Moved().second, 0);
    // Nothing moves it once the thread has gone.
    SDL_GameControllerUpdate();
    EXPECT_EQ(App::CurrentPointer().x, stopped);
}

TEST_F(Gamepad, WhileTheBookIsInactiveThePointerFollowsTheSystemCursor)
{
    Testing::PrivateDisplay display;
    ASSERT_TRUE(display.Ok());
    CXBOXThread pad(nullptr);
    Testing::XdoTool("mousemove 700 300");
    // Active and holding the pointer (no window of its own here): the cursor is not followed.
    pad.FollowSystemCursor();
    EXPECT_EQ(Moved(), std::make_pair(0, 0));
    // Once the device is inactive, the pointer takes the system cursor's position, (700, 300),
    // which is a displacement of (−260, −240). Then (5, 1070) is clamped to the limits 31 and
    // 1048.
    Renderer::DeviceState().active.store(false);
    pad.FollowSystemCursor();
    EXPECT_EQ(Moved(), std::make_pair(700 - 960, 300 - 540));
    // Clamped to the limits like any motion.
    Testing::XdoTool("mousemove 5 1070");
    pad.FollowSystemCursor();
    EXPECT_EQ(App::CurrentPointer().x, 31);
    EXPECT_EQ(App::CurrentPointer().y, 1048);
}

} // namespace
} // namespace Zorva::GUI
