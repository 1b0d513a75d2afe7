// Book on a touch screen under Xvfb, with fingers put into the program's own SDL as its video back
// end makes them (no touch device exists here): a finger moves the pointer to itself before it
// presses, a second finger meanwhile does nothing, and a colour dragged from the palette with a
// finger colours the picture as it does with the mouse.
#include "tests/app/child_driver.h"
#include "tests/app/ring.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_input_link.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace Testing::Driver;
using Testing::RingNear;

std::string Finger(const char* phase, int id, Point at)
{
    return std::string("finger ") + phase + " " + std::to_string(id) + " " + std::to_string(at.x) + " " +
           std::to_string(at.y);
}

bool RingAt(Point p)
{
    const auto ring = RingNear(p.x, p.y);
    return ring && std::abs(ring->first - p.x) < 30 && std::abs(ring->second - p.y) < 30;
}

TEST(BookTouch, OneFingerIsThePointerItPressesWhereItTouchesAndDragsAColour)
{
    Testing::PrivateHome home;
    Testing::PrivateDisplay display;
    ASSERT_TRUE(display.Ok());
    Testing::VirtualInputLink input;
    const fs::path holds = home.Root() / "holds";
    fs::create_directories(holds);
    std::map<std::string, std::string> env = input.Environment();
    env["SDL_AUDIODRIVER"] = "dummy";
    env["ZORVA_TEST_HOLD"] = "6:" + holds.string();
    ::setenv("LANG", "en_GB.UTF-8", 1);
    Testing::Process book(Testing::BookPath(), {}, env);
    ASSERT_TRUE(input.Accept(60s));
    ASSERT_TRUE(Testing::WaitFor([&] { return fs::exists(holds / "held-6"); }, 600s));
    // The loading page's ring stands where the pointer is: in the middle to begin with.
    ASSERT_TRUE(Testing::WaitFor([] { return RingAt(kCentre); }, 120s, 100ms));

    // A finger touches: the pointer is under it at once.
    ASSERT_TRUE(input.Send(Finger("down", 1, {600, 400})));
    EXPECT_TRUE(Testing::WaitFor([] { return RingAt({600, 400}); }, 60s, 100ms));
    // A second finger touches and moves: nothing follows it.
    ASSERT_TRUE(input.Send(Finger("down", 2, {1300, 800})));
    ASSERT_TRUE(input.Send(Finger("move", 2, {1400, 850})));
    // The first finger still leads.
    ASSERT_TRUE(input.Send(Finger("move", 1, {700, 450})));
    EXPECT_TRUE(Testing::WaitFor([] { return RingAt({700, 450}); }, 60s, 100ms));
    EXPECT_FALSE(RingNear(1400, 850).has_value());
    ASSERT_TRUE(input.Send(Finger("up", 2, {1400, 850})));
    ASSERT_TRUE(input.Send(Finger("up", 1, {700, 450})));
    EXPECT_TRUE(RingAt({700, 450}));

    std::ofstream(holds / "go-6").put('\n');
    ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 600s, 300ms)) << "no selection page";
    // A tap on OK: down and up in one place, with no motion before it.
    ASSERT_TRUE(input.Send(Finger("down", 3, kOk)));
    ASSERT_TRUE(input.Send(Finger("up", 3, kOk)));
    ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 200ms));
    const auto blank = Child::Pane();
    ASSERT_TRUE(blank.has_value());
    const auto at = WhiteSquare(*blank, {kOk});
    ASSERT_TRUE(at.has_value());
    // Green pressed in the palette, dragged over the picture and let go over a white region.
    ASSERT_TRUE(input.Send(Finger("down", 4, kGreen)));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(input.Send(Finger("move", 4, {kGreen.x + (at->pane.x - kGreen.x) * step / 4,
                                                  kGreen.y + (at->pane.y - kGreen.y) * step / 4})));
    ASSERT_TRUE(input.Send(Finger("up", 4, at->pane)));
    // The mouse takes the crayon off the picture, so the region can be seen.
    Testing::XdoTool("mousemove_relative -- " + std::to_string(kRest.x - at->pane.x) + " " +
                     std::to_string(kRest.y - at->pane.y));
    EXPECT_TRUE(PaneShows(*at, IsGreen));
    Testing::TakeScreenShot(fs::path(ZORVA_BINARY_DIR) / "touch-coloured.png");

    book.Kill(SIGTERM);
    EXPECT_EQ(book.Wait(120s), 0);
}

} // namespace
} // namespace Zorva
