// When Book draws: nothing while nothing changes (the selection page at rest presents no frame),
// a frame at once for a pointer move and for a press, on the colouring page at rest only the
// picture again for the outlines' slow colour cycle, and never more frames than the display shows,
// with V-Sync off, on a display of a low refresh rate.
#include "tests/app/child_driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace Testing::Driver;

// The frames Book has presented, as it reports them with ZORVA_TEST_FRAMES: all of them, those
// that drew the picture alone over the last frame, and whether the loop has come to rest.
struct Frames {
    long all = 0, alone = 0;
    bool resting = false;
    long Whole() const { return all - alone; }
};

class FrameWatch {
public:
    explicit FrameWatch(fs::path file) : file_(std::move(file)) {}
    std::pair<std::string, std::string> Environment() const { return {"ZORVA_TEST_FRAMES", file_.string()}; }
    Frames Now() const
    {
        Frames f;
        long long cpu = 0;
        int resting = 0;
        std::ifstream(file_) >> f.all >> f.alone >> cpu >> resting;
        f.resting = resting != 0;
        return f;
    }
    // Until the book has drawn what changed since `before` and says that nothing moves any more.
    bool Settle(const Frames& before) const
    {
        return Testing::WaitFor(
            [&] {
                const Frames now = Now();
                return now.Whole() > before.Whole() && now.resting;
            },
            120s, 50ms);
    }
    // Until a whole frame more than `before` has been presented.
    bool WaitForWholeFrame(const Frames& before) const
    {
        return Testing::WaitFor([&] { return Now().Whole() > before.Whole(); }, 60s, 20ms);
    }

private:
    fs::path file_;
};

TEST(FramePacing, DrawsOnlyWhenSomethingChanges)
{
    Testing::PrivateHome home;
    Testing::PrivateDisplay display;
    ASSERT_TRUE(display.Ok());
    const FrameWatch frames(home.Temp() / "frames");
    Child child("en_GB.UTF-8", home.Temp(), {frames.Environment()});
    ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 600s, 300ms)) << "no selection page";
    Frames before = frames.Now();
    child.Rest();
    ASSERT_TRUE(frames.Settle(before));

    // At rest: not a single frame in two seconds.
    const Frames rest = frames.Now();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(frames.Now().all, rest.all) << "frames were drawn while nothing changed";

    // The crayon follows a move at once, and a press (here on the bare wood) is drawn.
    before = frames.Now();
    child.MoveTo({200, 800});
    EXPECT_TRUE(frames.WaitForWholeFrame(before)) << "no frame after the pointer moved";
    ASSERT_TRUE(frames.Settle(before));
    before = frames.Now();
    Testing::XdoTool("click 1");
    EXPECT_TRUE(frames.WaitForWholeFrame(before)) << "no frame after a press";
    ASSERT_TRUE(frames.Settle(before));

    // The colouring page at rest draws the picture alone, for the outlines' colour cycle, a few
    // times a second at most; never a whole frame.
    child.Click(kOk);
    ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 100ms));
    before = frames.Now();
    child.Rest();
    ASSERT_TRUE(frames.Settle(before));
    const Frames colouring = frames.Now();
    const auto shot = Child::Pane();
    std::this_thread::sleep_for(3s);
    const Frames later = frames.Now();
    EXPECT_EQ(later.Whole(), colouring.Whole());
    EXPECT_GE(later.alone - colouring.alone, 3) << "the outlines stopped changing colour";
    EXPECT_LE(later.alone - colouring.alone, 31);
    // Only the outlines' soft edges changed; the paper and the crayon stand as they were.
    const auto again = Child::Pane();
    ASSERT_TRUE(shot && again);
    int paper = 0, changed = 0;
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x)
            if (IsWhite(shot->At(x, y))) {
                ++paper;
                changed += IsWhite(again->At(x, y)) ? 0 : 1;
            }
    EXPECT_GT(paper, 500000);
    EXPECT_LT(changed, 500) << "drawing the picture alone changed more than its outlines";

    child.Book().Kill(SIGTERM);
    EXPECT_EQ(child.Book().Wait(60s), 0);
}

// A display of 8 frames a second (Xorg's dummy driver); V-Sync is off by default. The pointer
// moves without pause for two seconds: the crayon is drawn at most once per refresh.
TEST(FramePacing, NeverFasterThanTheDisplayWithoutVSync)
{
    Testing::PrivateHome home;
    Testing::PrivateXorg xorg;
    ASSERT_TRUE(xorg.Ok());
    ASSERT_TRUE(xorg.Xrandr("--newmode 640x360_8 12.80 640 700 800 2000 360 400 450 800"));
    ASSERT_TRUE(xorg.Xrandr("--addmode DUMMY0 640x360_8"));
    ASSERT_TRUE(xorg.Xrandr("--output DUMMY0 --mode 640x360_8"));
    const FrameWatch frames(home.Temp() / "frames");
    Child child("en_GB.UTF-8", home.Temp(), {frames.Environment()});
    // The selection page has come to rest (the driver's places are those of a larger screen, so
    // the page is told by its frames).
    ASSERT_TRUE(frames.Settle({}));

    const Frames before = frames.Now();
    const auto from = std::chrono::steady_clock::now();
    int step = 0;
    while (std::chrono::steady_clock::now() - from < 2s)
        Testing::XdoTool(++step % 2 != 0 ? "mousemove_relative -- 3 2" : "mousemove_relative -- -3 -2");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const long drawn = frames.Now().Whole() - before.Whole();
    EXPECT_GE(drawn, 3) << "the crayon did not follow the pointer";
    // One frame may already have been due when the motion began.
    EXPECT_LE(drawn, static_cast<long>(seconds * 8) + 2) << "frames came faster than the display's 8 Hz";

    child.Book().Kill(SIGTERM);
    EXPECT_EQ(child.Book().Wait(60s), 0);
}

} // namespace
} // namespace Zorva
