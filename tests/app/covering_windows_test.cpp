// Book on an X server with several displays (Xorg with the dummy driver): every display but the
// primary one is covered by a window showing the background picture, as displays are added,
// resized, moved and removed while the book runs; the covers stay above other windows, never take
// the focus, and the book stays on the primary display.
#include "file/container.h"
#include "kernel/strings.h"
#include "platform/picture.h"
#include "tests/app/background.h"
#include "tests/renderer/screen_shot.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::Pixel;
using Testing::ScreenShot;
using Testing::Woody;

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Geometry&) const = default;
};

struct TopWindow {
    unsigned long id = 0;
    std::string title;
    Geometry at;
};

// The top-level windows, from xwininfo: `0x200014 "Glimmerpen": ("Book" "Book")  1024x768+1920+0  +1920+0`.
std::vector<TopWindow> TopWindows()
{
    std::vector<TopWindow> list;
    std::istringstream in(Testing::Capture("LC_ALL=C.UTF-8 xwininfo -root -children 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
        const size_t paren = line.find(')', q2 == std::string::npos ? 0 : q2);
        if (q1 == std::string::npos || q2 == std::string::npos || paren == std::string::npos)
            continue;
        TopWindow w;
        w.id = std::stoul(line.substr(0, q1), nullptr, 16);
        w.title = line.substr(q1 + 1, q2 - q1 - 1);
        if (std::sscanf(line.c_str() + paren + 1, " %dx%d+%d+%d", &w.at.w, &w.at.h, &w.at.x, &w.at.y) == 4)
            list.push_back(w);
    }
    return list;
}

// The program's windows other than its main window.
std::vector<TopWindow> Covers(unsigned long mainWindow)
{
    std::vector<TopWindow> covers;
    for (const TopWindow& w : TopWindows())
        if (w.title == "Glimmerpen" && w.id != mainWindow)
            covers.push_back(w);
    return covers;
}

std::optional<TopWindow> CoverAt(unsigned long mainWindow, const Geometry& at)
{
    for (const TopWindow& w : Covers(mainWindow))
        if (w.at == at)
            return w;
    return std::nullopt;
}

class CoveredDisplays : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xorg_.Ok()) << "Xorg with the dummy video driver did not start"; }

    // Keeps a picture of the area for a person to look at.
    static void Keep(const std::string& name, const Geometry& at)
    {
        const fs::path png = fs::path(ZORVA_BINARY_DIR) / ("covers-" + name + ".png");
        Testing::Capture("/usr/bin/import -window root -crop " + std::to_string(at.w) + "x" + std::to_string(at.h) +
                         "+" + std::to_string(at.x) + "+" + std::to_string(at.y) + " '" + png.string() + "' 2>/dev/null");
    }
    // Waits until the area is covered by one of the book's windows showing the picture.
    std::optional<TopWindow> Covered(const std::string& name, const Geometry& at)
    {
        std::optional<TopWindow> cover;
        if (!Testing::WaitFor([&] { return (cover = CoverAt(main_, at)).has_value(); }, 30s, 100ms))
            return std::nullopt;
        // Painted a moment after it appears.
        const bool painted = Testing::WaitFor(
            [&] {
                const auto shot = Testing::GrabScreen(at.x, at.y, at.w, at.h);
                return shot && Testing::Mismatches(*shot, {at.x, at.y, at.w, at.h}, background_) == 0;
            },
            30s, 300ms);
        if (!painted)
            return std::nullopt;
        Keep(name, at);
        return cover;
    }
    void ExpectACover(const TopWindow& cover)
    {
        // Left alone by any window manager, and never asking for the keyboard.
        EXPECT_NE(Testing::Capture("xwininfo -all -id " + std::to_string(cover.id)).find("Override Redirect State: yes"),
                  std::string::npos);
        EXPECT_NE(Testing::Capture("xprop -id " + std::to_string(cover.id) + " WM_HINTS")
                      .find("Client accepts input or input focus: False"),
                  std::string::npos);
        // The book keeps the focus.
        EXPECT_EQ(std::stoul("0" + Testing::Capture("xdotool getwindowfocus")), main_);
    }

    Testing::PrivateHome home_;
    Testing::PrivateXorg xorg_;
    const Platform::Picture background_ = Testing::ShippedBackground();
    unsigned long main_ = 0;
};

TEST_F(CoveredDisplays, EveryOtherDisplayIsCoveredWhateverTheLayoutBecomes)
{
    ASSERT_GT(background_.width, 0);
    ::setenv("LANG", "en_GB.UTF-8", 1);
    Testing::Process book(Testing::BookPath(), {}, {{"SDL_AUDIODRIVER", "dummy"}});

    // One display: the book covers it and nothing else is made, even once loading has finished.
    ASSERT_TRUE(Testing::WaitFor(
        [&] {
            const auto windows = TopWindows();
            for (const TopWindow& w : windows)
                if (w.title == "Glimmerpen" && w.at == Geometry{0, 0, 1920, 1080})
                    main_ = w.id;
            const auto shot = main_ != 0 ? Testing::GrabScreen(0, 0, 420, 811) : std::nullopt;
            return shot && Testing::LoadingHasEnded(*shot);
        },
        600s, 300ms));
    EXPECT_TRUE(Covers(main_).empty());

    // A second display comes: covered with the whole picture.
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY1 --mode 1280x1024 --right-of DUMMY0"));
    const auto first = Covered("added", {1920, 0, 1280, 1024});
    ASSERT_TRUE(first.has_value());
    ExpectACover(*first);
    EXPECT_EQ(Covers(main_).size(), 1u);

    // Resized: the picture is made again for the new size, and the old window goes.
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY1 --mode 1024x768"));
    ASSERT_TRUE(Covered("resized", {1920, 0, 1024, 768}).has_value());
    EXPECT_TRUE(Testing::WaitFor([&] { return Covers(main_).size() == 1; }, 10s));

    // Moved down a little.
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY1 --pos 1920x56"));
    const auto moved = Covered("moved", {1920, 56, 1024, 768});
    ASSERT_TRUE(moved.has_value());

    // A third display: covered too, while the second keeps its window.
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY2 --mode 1280x1024 --pos 2944x0"));
    ASSERT_TRUE(Covered("third", {2944, 0, 1280, 1024}).has_value());
    const auto kept = CoverAt(main_, {1920, 56, 1024, 768});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->id, moved->id);
    EXPECT_EQ(Covers(main_).size(), 2u);

    {
        // Another program's window opens over the second display: the cover comes back on top.
        Testing::ForeignWindow other(2000, 100, 400, 300);
        EXPECT_TRUE(Testing::WaitFor(
            [&] {
                const auto stack = other.Stack();
                const auto mine = std::find(stack.begin(), stack.end(), kept->id);
                const auto theirs = std::find(stack.begin(), stack.end(), other.Id());
                return mine != stack.end() && theirs != stack.end() && mine > theirs;
            },
            10s));
        ASSERT_TRUE(Covered("over-another", {1920, 56, 1024, 768}).has_value());
    }

    // The second display goes to the left of the primary, the third away: the book follows the
    // primary display and the covers follow the others.
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY2 --off"));
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY1 --left-of DUMMY0"));
    ASSERT_TRUE(Covered("left", {0, 0, 1024, 768}).has_value());
    EXPECT_TRUE(Testing::WaitFor(
        [&] {
            for (const TopWindow& w : TopWindows())
                if (w.id == main_)
                    return w.at == Geometry{1024, 0, 1920, 1080};
            return false;
        },
        10s));
    // The old windows close a moment after the new ones were asked for.
    EXPECT_TRUE(Testing::WaitFor([&] { return Covers(main_).size() == 1; }, 10s));
    // The book draws itself where it now stands (wood left of the picture).
    EXPECT_TRUE(Testing::WaitFor(
        [] {
            const auto primary = Testing::GrabScreen(1024 + 140, 360, 120, 80);
            return primary && Woody(primary->At(60, 40));
        },
        30s));

    // Back to one display: no cover is left and the book is where it began.
    ASSERT_TRUE(xorg_.Xrandr("--output DUMMY1 --off"));
    EXPECT_TRUE(Testing::WaitFor(
        [&] {
            if (!Covers(main_).empty())
                return false;
            for (const TopWindow& w : TopWindows())
                if (w.id == main_)
                    return w.at == Geometry{0, 0, 1920, 1080};
            return false;
        },
        10s));

    Testing::XdoTool("key alt+F4");
    EXPECT_EQ(book.Wait(60s), 0);
}

} // namespace
} // namespace Zorva
