// Book with a game controller under Xvfb: a controller (a virtual one of SDL's, inside the program)
// plugged in while the book runs moves the busy ring the way its stick points, up to the edges;
// unplugged and plugged in again it still does; and while another window has the focus the ring
// follows the system cursor instead. Loading is held before the content stage, so the ring stays
// on screen for as long as the test needs it.
#include "tests/app/ring.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_input_link.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <filesystem>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::RingNear;

std::string Axis(SDL_GameControllerAxis axis, int value)
{
    return "axis " + std::to_string(static_cast<int>(axis)) + " " + std::to_string(value);
}

TEST(BookGamepad, AControllerMovesTheRingAndTheSystemCursorLeadsWhileTheBookIsInactive)
{
    Testing::PrivateHome home;
    Testing::PrivateDisplay display;
    ASSERT_TRUE(display.Ok());
    Testing::VirtualInputLink pad;
    const fs::path holds = home.Root() / "holds";
    fs::create_directories(holds);
    std::map<std::string, std::string> env = pad.Environment();
    env["SDL_AUDIODRIVER"] = "dummy";
    env["ZORVA_TEST_HOLD"] = "6:" + holds.string();
    ::setenv("LANG", "en_GB.UTF-8", 1);
    Testing::Process book(Testing::BookPath(), {}, env);
    ASSERT_TRUE(pad.Accept(60s));
    // Held before the content stage: the world stands, with its controller thread and the ring in
    // the middle.
    ASSERT_TRUE(Testing::WaitFor([&] { return fs::exists(holds / "held-6") && RingNear(960, 540); }, 600s));

    // Plugged in now; stick up: straight to the top limit (31).
    ASSERT_TRUE(pad.Send("attach"));
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768)));
    EXPECT_TRUE(Testing::WaitFor([] { return RingNear(960, 31).has_value(); }, 120s));
    // Then right, the other stick pushed in, into the top right corner (1888, 31).
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_LEFTY, 0)));
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767)));
    ASSERT_TRUE(pad.Send("button " + std::to_string(SDL_CONTROLLER_BUTTON_RIGHTSTICK) + " 1"));
    EXPECT_TRUE(Testing::WaitFor([] { return RingNear(1888, 31).has_value(); }, 120s));

    // Unplugged and plugged in again: down and left, into the bottom left corner.
    ASSERT_TRUE(pad.Send("detach"));
    ASSERT_TRUE(pad.Send("attach"));
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768)));
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767)));
    EXPECT_TRUE(Testing::WaitFor([] { return RingNear(31, 1048).has_value(); }, 120s));
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_LEFTX, 0)));
    ASSERT_TRUE(pad.Send(Axis(SDL_CONTROLLER_AXIS_LEFTY, 0)));

    // Another window takes the focus: the book lets the cursor go, and the ring goes where it is.
    Testing::ForeignWindow other(1700, 900, 200, 150);
    Testing::XdoTool("windowfocus " + std::to_string(other.Id()));
    Testing::XdoTool("mousemove 700 300");
    std::optional<std::pair<int, int>> ring;
    EXPECT_TRUE(Testing::WaitFor([&] { return (ring = RingNear(700, 300)).has_value(); }, 120s));
    if (ring) {
        EXPECT_NEAR(ring->first, 700, 30);
        EXPECT_NEAR(ring->second, 300, 30);
    }
    Testing::XdoTool("mousemove 1200 800");
    EXPECT_TRUE(Testing::WaitFor([&] { return RingNear(1200, 800).has_value(); }, 120s));

    book.Kill(SIGTERM);
    EXPECT_EQ(book.Wait(60s), 0);
}

} // namespace
} // namespace Zorva
