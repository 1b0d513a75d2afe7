// Book as a child uses it, under Xvfb with real X input: choosing a picture (the arrows, a swipe
// and its wipe, a swipe that drifts too far), colouring it with the palette (a press, a colour
// dragged onto the picture, a press on an outline, starting again), going back, leaving, and the
// colours kept across the selection page's exit, the window's close and a termination signal, saved
// while the book runs (a kill loses nothing), and a damaged profile giving way to the one before.
#include "tests/app/child_driver.h"

#include "kernel/strings.h"
#include "kernel/text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::Pixel;
using Testing::ScreenShot;
using namespace Testing::Driver;

class BookChild : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display_.Ok()); }
    // Kept beside the build for a person to look at.
    void Keep(const std::string& name)
    {
        Testing::TakeScreenShot(fs::path(ZORVA_BINARY_DIR) / ("child-" + name + ".png"));
    }
    bool WaitForFile(const std::string& name)
    {
        return Testing::WaitFor([&] { return fs::exists(home_.Temp() / name); }, 120s, 50ms);
    }

    Testing::PrivateHome home_;
    Testing::PrivateDisplay display_;
};

TEST_F(BookChild, ChoosesAPictureColoursItComesBackAndFindsTheColoursNextTime)
{
    std::optional<PicturePoint> a, b;
    {
        Child child("en_GB.UTF-8", home_.Temp());
        ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 600s, 300ms)) << "no selection page";
        Keep("en-selection");
        // A first start shows the first picture, uncoloured.
        const auto first = Child::Preview();
        ASSERT_TRUE(first.has_value());
        EXPECT_GT(first->Count(first->width / 2, first->height / 2, 300, IsWhite), 150000);
        // The crayon may still be anywhere along the two swipes when the screen is looked at.
        const Crayons pointer{{kCentre, kRest, kLeftArrow, {1100, 420}, {1028, 480}, {956, 540}, {884, 600}, {812, 660},
                               {1100, 700}, {1025, 705}, {950, 710}, {875, 715}, {800, 720}}};
        auto differences = [&](const ScreenShot& x, const ScreenShot& y, int from, int to) {
            return Differences(x, y, kPreview[0], kPreview[1], from, to, pointer);
        };

        // Across 0.3 but 0.25 down as well: no swipe.
        child.Drag({1100, 420}, {812, 660});
        // Across 0.3 toward the left edge with a little drift: the next picture wipes in from the
        // right, held half way for a look.
        child.Drag({1100, 700}, {800, 720});
        child.Rest();
        ASSERT_TRUE(WaitForFile("wipe-held"));
        const int half = kPreview[2] / 2;
        // The wipe stands still: two looks in a row see the same half-way picture.
        std::optional<ScreenShot> held, earlier;
        ASSERT_TRUE(Testing::WaitFor(
            [&] {
                earlier = std::move(held);
                held = Child::Preview();
                return held && earlier && differences(*held, *earlier, 0, kPreview[2]) < 100 &&
                       differences(*held, *first, half + 10, kPreview[2]) > 5000;
            },
            120s, 100ms));
        Keep("en-wipe");
        std::ofstream(home_.Temp() / "wipe-go").put('\n');
        std::optional<ScreenShot> next;
        ASSERT_TRUE(Testing::WaitFor(
            [&] {
                next = Child::Preview();
                return next && differences(*next, *first, 0, half - 10) > 5000;
            },
            120s, 200ms));
        // Half way the left half was still the first picture and the right half already the next.
        EXPECT_LT(differences(*held, *first, 0, half - 10), 500);
        EXPECT_LT(differences(*held, *next, half + 10, kPreview[2]), 500);
        EXPECT_GT(differences(*next, *first, half + 10, kPreview[2]), 5000);

        // One step back is the first picture again: the drifting swipe had not moved.
        child.Click(kLeftArrow);
        EXPECT_TRUE(Testing::WaitFor(
            [&] {
                const auto shot = Child::Preview();
                return shot && differences(*shot, *first, 0, kPreview[2]) < 500;
            },
            120s, 200ms));

        child.Click(kOk);
        ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 200ms));
        child.Rest();
        const auto blank = Child::Pane();
        ASSERT_TRUE(blank.has_value());
        Keep("en-colouring");
        a = WhiteSquare(*blank, {});
        ASSERT_TRUE(a.has_value());

        // A colour, then a press on the picture.
        child.Click(kBlue);
        child.Click(a->pane);
        child.Rest();
        EXPECT_TRUE(PaneShows(*a, IsBlue));
        // A colour dragged from the palette and let go over another region.
        const auto coloured = Child::Pane();
        ASSERT_TRUE(coloured.has_value());
        b = WhiteSquare(*coloured, {a->pane});
        ASSERT_TRUE(b.has_value());
        child.Drag(kGreen, b->pane);
        child.Rest();
        EXPECT_TRUE(PaneShows(*b, IsGreen));
        EXPECT_TRUE(PaneShows(*a, IsBlue));
        Keep("en-coloured");

        // A press on an outline changes nothing: after it, a press on the blue region turns red,
        // and what was white or green is still so (the outlines' edges take the outline's slowly
        // changing colour, so they are not compared).
        child.Click(kRed);
        child.Rest();
        const auto before = Child::Pane();
        ASSERT_TRUE(before.has_value());
        const auto outline = Outline(*before, a->pane);
        ASSERT_TRUE(outline.has_value());
        child.Click(*outline);
        child.Click(a->pane);
        child.Rest();
        EXPECT_TRUE(PaneShows(*a, IsRed));
        Keep("en-outline");
        const auto after = Child::Pane();
        ASSERT_TRUE(after.has_value());
        const Crayons pressed{{*outline, a->pane, kRest, kRed}};
        int changed = 0;
        for (int y = 0; y < before->height; ++y)
            for (int x = 0; x < before->width; ++x) {
                const Pixel p = before->At(x, y), q = after->At(x, y);
                const bool kept = (!IsWhite(p) || IsWhite(q)) && (!IsGreen(p) || IsGreen(q));
                changed += !kept && !pressed.Cover(kPane[0] + x, kPane[1] + y) ? 1 : 0;
            }
        EXPECT_LT(changed, 200) << "the press on the outline coloured something";

        // Blank: everything fades to white.
        child.Click(kBlank);
        child.Rest();
        EXPECT_TRUE(PaneShows(*a, IsWhite));
        EXPECT_TRUE(PaneShows(*b, IsWhite));

        // Yellow, then back to the selection: the preview shows the colouring.
        child.Click(kYellow);
        child.Click(a->pane);
        child.Rest();
        EXPECT_TRUE(PaneShows(*a, IsYellow));
        child.Click(kToolboxExit);
        child.MoveTo(kLeftArrow);
        ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 120s, 200ms));
        EXPECT_TRUE(PreviewShows(*a, IsYellow));
        EXPECT_TRUE(PreviewShows(*b, IsWhite));
        Keep("en-selection-coloured");

        // The exit button closes the book.
        child.Click(kSelectionExit);
        EXPECT_EQ(child.Book().Wait(60s), 0);
    }
    // The next start shows the same picture with the same colours.
    Child again("en_GB.UTF-8", home_.Temp());
    ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 600s, 300ms));
    again.MoveTo(kLeftArrow);
    EXPECT_TRUE(PreviewShows(*a, IsYellow));
    EXPECT_TRUE(PreviewShows(*b, IsWhite));
    again.Book().Kill(SIGTERM);
    EXPECT_EQ(again.Book().Wait(60s), 0);
}

TEST_F(BookChild, TheColoursSurviveClosingTheWindowATerminationSignalAndAFailureReport)
{
    std::optional<PicturePoint> a, b, c;
    {
        auto child = StartAtSelection("pl_PL.UTF-8", home_.Temp());
        ASSERT_TRUE(child);
        Keep("pl-selection");
        child->Click(kOk);
        ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 200ms));
        a = ColourSomething(*child, kBlue, IsBlue, {});
        ASSERT_TRUE(a.has_value());
        Keep("pl-colouring");
        Testing::XdoTool("key alt+F4");
        EXPECT_EQ(child->Book().Wait(60s), 0);
    }
    {
        auto child = StartAtSelection("pl_PL.UTF-8", home_.Temp());
        ASSERT_TRUE(child);
        EXPECT_TRUE(PreviewShows(*a, IsBlue));
        child->Click(kOk);
        ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 200ms));
        b = ColourSomething(*child, kGreen, IsGreen, {a->pane});
        ASSERT_TRUE(b.has_value());
        child->Book().Kill(SIGTERM);
        EXPECT_EQ(child->Book().Wait(60s), 0);
    }
    {
        // A failure of the program while the child colours: its report closes the book at once,
        // and keeps the colouring all the same.
        const fs::path trigger = home_.Temp() / "fail";
        auto child = StartAtSelection("pl_PL.UTF-8", home_.Temp(), {{"ZORVA_TEST_FAIL", trigger.string()}});
        ASSERT_TRUE(child);
        child->Click(kOk);
        ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 200ms));
        c = ColourSomething(*child, kRed, IsRed, {a->pane, b->pane});
        ASSERT_TRUE(c.has_value());
        std::ofstream(trigger).put('\n');
        child->MoveTo(kLeftArrow);
        EXPECT_EQ(child->Book().Wait(60s), 1);
        // The report, shown by a second copy, is closed as a parent would.
        std::optional<std::string> box;
        EXPECT_TRUE(Testing::WaitFor(
            [&] { return (box = Testing::FindWindowId(WideToUtf8(SelectText(Texts::MsgUnexpectedError, LangPolish)))).has_value(); },
            60s));
        if (box)
            Testing::XdoTool("key --window " + *box + " Return");
    }
    auto child = StartAtSelection("pl_PL.UTF-8", home_.Temp());
    ASSERT_TRUE(child);
    EXPECT_TRUE(PreviewShows(*a, IsBlue));
    EXPECT_TRUE(PreviewShows(*b, IsGreen));
    EXPECT_TRUE(PreviewShows(*c, IsRed));
    Keep("pl-selection-coloured");
    child->Book().Kill(SIGTERM);
    EXPECT_EQ(child->Book().Wait(60s), 0);
}

TEST_F(BookChild, WithoutPrintingThePrintButtonBringsTheChildBackToTheColouring)
{
    auto child = StartAtSelection("ru_RU.UTF-8", home_.Temp());
    ASSERT_TRUE(child);
    Keep("ru-selection");
    child->Click(kOk);
    ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 200ms));
    const auto a = ColourSomething(*child, kRed, IsRed, {});
    ASSERT_TRUE(a.has_value());
    Keep("ru-colouring");
    child->Click(kPrint);
    // Presses are not taken while the print page shows; once the colouring page is back the exit
    // button works again. A child who cannot leave would tap in vain.
    bool back = false;
    for (int tap = 0; tap < 20 && !back; ++tap) {
        child->Click(kToolboxExit);
        back = Testing::WaitFor(Child::OnSelectionPage, 3s, 200ms);
    }
    ASSERT_TRUE(back) << "stranded on the print page";
    child->MoveTo(kLeftArrow);
    EXPECT_TRUE(PreviewShows(*a, IsRed));
    child->Book().Kill(SIGTERM);
    EXPECT_EQ(child->Book().Wait(60s), 0);
}

// What identifies the profile on disk: a save replaces the file, so its inode or change time
// differs afterwards. Nothing while there is no profile.
std::optional<std::pair<ino_t, std::int64_t>> Identity(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return std::pair<ino_t, std::int64_t>{st.st_ino, st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

std::vector<char> Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(BookChild, ColoursReachTheDiskWhileTheBookRunsAndADamagedProfileGivesWayToTheLastGoodOne)
{
    const fs::path folder = home_.Home() / "Documents/Glimmerpen/1.0";
    const fs::path profile = folder / "profile.zorva-db";
    std::optional<PicturePoint> a, b;
    auto kill = [](Child& child) {
        child.Book().Kill(SIGKILL);
        child.Book().Wait(60s);
    };
    {
        // Leaving the picture saves it while the book goes on: a kill afterwards loses nothing.
        auto child = StartAtSelection("en_GB.UTF-8", home_.Temp());
        ASSERT_TRUE(child);
        child->Click(kOk);
        ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 30s, 200ms));
        a = ColourSomething(*child, kBlue, IsBlue, {});
        ASSERT_TRUE(a.has_value());
        const auto before = Identity(profile);
        child->Click(kToolboxExit);
        child->MoveTo(kLeftArrow);
        ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 30s, 200ms));
        ASSERT_TRUE(Testing::WaitFor([&] { return Identity(profile) != before; }, 60s, 50ms)) << "no save on leaving";
        kill(*child);
    }
    std::vector<char> good;
    {
        // Colouring without leaving is saved within half a minute of the change.
        auto child = StartAtSelection("en_GB.UTF-8", home_.Temp());
        ASSERT_TRUE(child);
        EXPECT_TRUE(PreviewShows(*a, IsBlue));
        child->Click(kOk);
        ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 30s, 200ms));
        const auto before = Identity(profile);
        b = ColourSomething(*child, kGreen, IsGreen, {a->pane});
        ASSERT_TRUE(b.has_value());
        ASSERT_TRUE(Testing::WaitFor([&] { return Identity(profile) != before; }, 120s, 200ms)) << "no save while colouring";
        // Saving took nothing from the page: the colours are still shown.
        EXPECT_TRUE(PaneShows(*b, IsGreen));
        EXPECT_TRUE(PaneShows(*a, IsBlue));
        good = Bytes(profile);
        kill(*child);
    }
    {
        auto child = StartAtSelection("en_GB.UTF-8", home_.Temp());
        ASSERT_TRUE(child);
        EXPECT_TRUE(PreviewShows(*a, IsBlue));
        EXPECT_TRUE(PreviewShows(*b, IsGreen));
        Keep("en-saved-while-running");
        kill(*child);
    }
    // The last save damaged on disk: the book starts on its selection page with the generation
    // before it (a blue, b still white), shows no report and keeps the damaged bytes.
    const std::vector<std::pair<std::string, std::function<std::vector<char>(std::vector<char>)>>> damages{
        {"one byte", [](std::vector<char> v) { v[v.size() / 2] ^= 0x10; return v; }},
        {"truncated", [](std::vector<char> v) { v.resize(v.size() * 2 / 3); return v; }},
        {"empty", [](std::vector<char>) { return std::vector<char>(); }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        const std::vector<char> damaged = damage(good);
        std::ofstream(profile, std::ios::binary | std::ios::trunc).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        auto child = StartAtSelection("en_GB.UTF-8", home_.Temp());
        ASSERT_TRUE(child);
        EXPECT_TRUE(PreviewShows(*a, IsBlue));
        EXPECT_TRUE(PreviewShows(*b, IsWhite));
        EXPECT_FALSE(Testing::FindWindowId(WideToUtf8(SelectText(Texts::MsgUnexpectedError, LangBritish))).has_value());
        EXPECT_TRUE(child->Book().Running());
        bool kept = false;
        for (const auto& e : fs::directory_iterator(folder))
            kept = kept || (e.path().filename().string().rfind("profile.damaged-", 0) == 0 && Bytes(e.path()) == damaged);
        EXPECT_TRUE(kept) << "the damaged bytes are gone";
        kill(*child);
    }
}

} // namespace
} // namespace Zorva
