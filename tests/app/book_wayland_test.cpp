// Book in a Wayland session (a headless sway with XWayland, tests/support/wayland_session.h):
// natively it is full screen on the first output with the focus, the second output shows the calm
// picture (and an output that comes later is covered too), the logo key never reaches the
// compositor, presses colour, and the compositor's close is refused while loading and honoured
// after; through XWayland it asks the compositor to let its keyboard grab through, and absolute
// motion (a tablet, a touch screen, a remote desktop) leads its pointer.
#include "tests/app/background.h"
#include "tests/app/child_driver.h"
#include "tests/app/ring.h"
#include "tests/support/test_support.h"
#include "tests/support/wayland_session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace Testing::Driver;
using Testing::PrivateSway;
using Testing::ScreenShot;

constexpr int kKeyD = 32; // evdev code

class BookOnWayland : public ::testing::Test {
protected:
    // Book with loading held before stage 6, on this compositor.
    std::unique_ptr<Testing::Process> Start(const PrivateSway& sway, const std::map<std::string, std::string>& extra = {})
    {
        std::map<std::string, std::string> env = sway.Environment();
        env.insert(hold_.Environment());
        env["SDL_AUDIODRIVER"] = "dummy";
        for (const auto& [name, value] : extra)
            env[name] = value;
        ::setenv("LANG", "en_GB.UTF-8", 1);
        return std::make_unique<Testing::Process>(Testing::BookPath(), std::vector<std::string>{}, env);
    }
    // The book's window on an output, as the compositor's tree shows it.
    static std::optional<PrivateSway::View> ViewOn(const PrivateSway& sway, int pid, const std::string& output)
    {
        for (const PrivateSway::View& v : sway.Views())
            if (v.pid == pid && v.output == output)
                return v;
        return std::nullopt;
    }
    // One output's picture, kept beside the build for a person to look at.
    static std::optional<ScreenShot> Shot(const PrivateSway& sway, const std::string& output, const std::string& name)
    {
        const fs::path png = fs::path(ZORVA_BINARY_DIR) / ("wayland-" + name + ".png");
        if (!sway.GrabOutput(output, png))
            return std::nullopt;
        return Testing::ReadScreenShot(png);
    }

    Testing::PrivateHome home_;
    const Testing::LoadingHold hold_{{6}};
};

TEST_F(BookOnWayland, NativelyFullScreenWithTheOtherOutputCoveredTheLogoKeySwallowedAndClosingOnlyOnceLoaded)
{
    PrivateSway sway(2);
    ASSERT_TRUE(sway.Ok());
    // No video driver is named: a Wayland session is served natively.
    auto book = Start(sway);
    ASSERT_TRUE(hold_.WaitHeld(6));
    // Full screen on the first output with the focus, known by its app id; the second output has a
    // full-screen window of its own that does not take the focus.
    std::optional<PrivateSway::View> main, cover;
    ASSERT_TRUE(Testing::WaitFor(
        [&] {
            main = ViewOn(sway, book->Pid(), "HEADLESS-1");
            cover = ViewOn(sway, book->Pid(), "HEADLESS-2");
            return main && main->fullScreen && main->focused && cover && cover->fullScreen;
        },
        60s, 200ms));
    EXPECT_EQ(main->appId, "glimmerpen");
    EXPECT_EQ(main->width, 1920);
    EXPECT_EQ(main->height, 1080);
    EXPECT_FALSE(cover->focused);

    // The compositor's close while loading: refused.
    EXPECT_TRUE(sway.Message("'[pid=" + std::to_string(book->Pid()) + "] kill'"));
    ASSERT_FALSE(book->Wait(3s).has_value()) << "the book closed while loading";
    // The logo key with d: the compositor's Super+d binding never runs.
    sway.SuperChord(kKeyD);

    hold_.Release(6);
    std::optional<ScreenShot> shot;
    ASSERT_TRUE(Testing::WaitFor(
        [&] { return (shot = Shot(sway, "HEADLESS-1", "loaded")) && Testing::LoadingHasEnded(*shot); }, 600s, 500ms));
    // The second output shows the calm picture over all of it.
    const Platform::Picture background = Testing::ShippedBackground();
    ASSERT_GT(background.width, 0);
    EXPECT_TRUE(Testing::WaitFor(
        [&] {
            const auto second = Shot(sway, "HEADLESS-2", "second-output");
            return second && Testing::Mismatches(*second, {0, 0, 1920, 1080}, background) == 0;
        },
        60s, 500ms));
    EXPECT_FALSE(sway.SuperReached());
    // A third output comes: covered too, and the book keeps the focus.
    EXPECT_TRUE(sway.AddOutput());
    EXPECT_TRUE(Testing::WaitFor(
        [&] {
            const auto third = ViewOn(sway, book->Pid(), "HEADLESS-3");
            main = ViewOn(sway, book->Pid(), "HEADLESS-1");
            return third && third->fullScreen && !third->focused && main && main->focused;
        },
        60s, 200ms));

    // A colour and a press on the picture, with the seat's mouse: relative motion once the pointer
    // is locked in the book's window, which happens when it first comes over the window (the
    // compositor's cursor starts between the outputs). Pushed into the top-left corner, the book's
    // pointer stops at its limit there.
    sway.MoveTo(960, 540);
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < 3; ++i)
        sway.Move(-3000, -3000);
    Point at{31, 31};
    auto moveTo = [&](Point p) {
        sway.Move(p.x - at.x, p.y - at.y);
        at = p;
    };
    auto click = [&](Point p) {
        moveTo(p);
        sway.Click();
    };
    click(kOk);
    ASSERT_TRUE(Testing::WaitFor(
        [&] { return (shot = Shot(sway, "HEADLESS-1", "colouring")) && shot->Count(kRed.x, kRed.y, 6, IsRed) > 100; },
        120s, 300ms));
    moveTo(kRest);
    ASSERT_TRUE((shot = Shot(sway, "HEADLESS-1", "blank")).has_value());
    const auto region = WhiteSquare(shot->Crop(kPane[0], kPane[1], kPane[2], kPane[3]), {});
    ASSERT_TRUE(region.has_value());
    click(kBlue);
    click(region->pane);
    moveTo(kRest);
    EXPECT_TRUE(Testing::WaitFor(
        [&] {
            return (shot = Shot(sway, "HEADLESS-1", "coloured")) && All(*shot, region->pane.x, region->pane.y, 8, IsBlue);
        },
        120s, 300ms));

    // Once loaded the compositor's close ends the book.
    EXPECT_TRUE(sway.Message("'[pid=" + std::to_string(book->Pid()) + "] kill'"));
    EXPECT_EQ(book->Wait(120s), 0);
    // Without the book the same chord reaches the compositor: the check above could fail.
    sway.SuperChord(kKeyD);
    EXPECT_TRUE(Testing::WaitFor([&] { return sway.SuperReached(); }, 10s));
}

// The client messages sent to the root window of an X server, as a window manager sees them.
class RootMessages {
public:
    explicit RootMessages(const std::string& display) : display_(XOpenDisplay(display.c_str()))
    {
        if (display_ == nullptr)
            return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        reader_ = std::thread([this] { Read(); });
    }
    ~RootMessages()
    {
        stop_.store(true);
        if (reader_.joinable())
            reader_.join();
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    // How many messages of the type with this first value came.
    int Count(const char* type, long first) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& [name, value] : seen_)
            n += name == type && value == first ? 1 : 0;
        return n;
    }

private:
    void Read()
    {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        while (!stop_.load()) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != ClientMessage)
                    continue;
                char* name = XGetAtomName(display_, e.xclient.message_type);
                std::lock_guard lock(mutex_);
                seen_.emplace_back(name != nullptr ? name : "", e.xclient.data.l[0]);
                XFree(name);
            }
            ::poll(&p, 1, 100);
        }
    }

    ::Display* display_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, long>> seen_; // guarded by mutex_
    std::thread reader_;
};

TEST_F(BookOnWayland, ThroughXWaylandItAsksForTheKeyboardAndAbsoluteMotionLeadsThePointer)
{
    PrivateSway sway(1);
    ASSERT_TRUE(sway.Ok());
    RootMessages messages(sway.Environment().at("DISPLAY"));
    auto book = Start(sway, {{"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(hold_.WaitHeld(6));
    std::optional<PrivateSway::View> main;
    ASSERT_TRUE(Testing::WaitFor(
        [&] { return (main = ViewOn(sway, book->Pid(), "HEADLESS-1")) && main->fullScreen && main->focused; }, 60s,
        200ms));
    EXPECT_EQ(main->windowClass, "glimmerpen");
    // Mutter lets XWayland's keyboard grab through when asked so (sway ignores the request).
    EXPECT_TRUE(Testing::WaitFor([&] { return messages.Count("_XWAYLAND_MAY_GRAB_KEYBOARD", 1) > 0; }, 30s));

    // Absolute motion puts the loading page's ring where it points; the mouse's relative motion
    // still moves it on from there.
    auto ringAt = [&](Point p, const std::string& name) {
        return Testing::WaitFor(
            [&] {
                const auto shot = Shot(sway, "HEADLESS-1", name);
                const Testing::RingSquare square = Testing::RingSquareAround(p.x, p.y);
                const auto ring = shot ? Testing::RingIn(shot->Crop(square.left, square.top, square.width, square.height),
                                                         square.left, square.top)
                                       : std::nullopt;
                return ring && std::abs(ring->first - p.x) < 30 && std::abs(ring->second - p.y) < 30;
            },
            60s, 300ms);
    };
    for (const Point p : {Point{300, 400}, Point{1500, 300}, Point{900, 800}}) {
        sway.MoveTo(p.x, p.y);
        EXPECT_TRUE(ringAt(p, "xwayland-ring")) << p.x << "," << p.y;
    }
    sway.Move(200, -300);
    EXPECT_TRUE(ringAt({1100, 500}, "xwayland-ring"));

    book->Kill(SIGTERM);
    EXPECT_EQ(book->Wait(120s), 0);
}

} // namespace
} // namespace Zorva
