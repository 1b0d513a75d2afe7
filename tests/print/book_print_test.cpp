// Printing as a child does it: Book under Xvfb driven with real X input, a CUPS scheduler of the
// test's own whose virtual PDF printer is the default destination, and SDL's disk audio driver
// for what is heard. The print is held at its start through the test-only switch, so the print
// page can be looked at for as long as the test needs.
#include "file/container.h"
#include "kernel/strings.h"
#include "print/page_layout.h"
#include "print/texture_printer.h"
#include "tests/audio/audio_capture.h"
#include "tests/renderer/screen_shot.h"
#include "tests/support/desktop_cursor.h"
#include "tests/support/print_scheduler.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

namespace Zorva::Testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Places on the 1920 x 1080 screen: the selection page's start button, then on the colouring page
// of the first picture (the butterfly) two colours of the palette, three wings, a white spot of
// the background beside the antennae, and the toolbox's print button.
struct Point {
    int x, y;
};
constexpr Point kStartButton{960, 994};
constexpr Point kRedColour{1606, 170}, kBlueColour{1606, 360};
constexpr Point kUpperLeftWing{320, 480}, kUpperRightWing{1090, 480}, kLowerLeftWing{600, 660};
constexpr Point kBackground{480, 180};
constexpr Point kPrintButton{1606, 994};

bool Red(const Pixel& p)
{
    return p.r > 180 && p.g < 70 && p.b < 70;
}
bool Blue(const Pixel& p)
{
    return p.b > 180 && p.r < 70 && p.g < 70;
}
bool White(const Pixel& p)
{
    return p.r > 235 && p.g > 235 && p.b > 235;
}
bool MessageRed(const Pixel& p)
{
    return p.r > 120 && p.g < 60 && p.b < 70;
}
bool RingRed(const Pixel& p)
{
    return p.r > 2 * p.g + 20 && p.r > 2 * p.b + 20;
}

// The colouring page: the palette shows its red and blue buttons.
bool ColouringPage(const ScreenShot& s)
{
    return Red(s.At(kRedColour.x, kRedColour.y)) && Blue(s.At(kBlueColour.x, kBlueColour.y));
}
// The print page: the box's red message in the top left, no palette.
bool PrintPage(const ScreenShot& s)
{
    return s.Count(150, 162, 120, MessageRed) > 80 && !Red(s.At(kRedColour.x, kRedColour.y));
}
// The selection page: its start button's green in the middle of the bottom row.
bool SelectionPage(const ScreenShot& s)
{
    return s.Count(kStartButton.x, kStartButton.y, 25, [](const Pixel& p) { return p.g > p.r + 40 && p.g > p.b + 40; }) > 60;
}
// The crayon in a colour: its body leans up and to the right from its tip at the pointer.
bool CrayonOf(const ScreenShot& s, Point pointer, bool (*colour)(const Pixel&))
{
    int n = 0;
    for (int y = pointer.y - 130; y < pointer.y - 30; ++y)
        for (int x = pointer.x; x < pointer.x + 90; ++x)
            n += colour(s.At(x, y)) ? 1 : 0;
    return n > 1500;
}
// A region has taken a colour: looked at beside the pressed place, away from the crayon.
bool RegionOf(const ScreenShot& s, Point pressed, bool (*colour)(const Pixel&))
{
    return colour(s.At(pressed.x - 30, pressed.y));
}
// The busy ring over the wood at a place.
bool RingAt(const ScreenShot& s, Point at)
{
    return s.Count(at.x, at.y, 30, RingRed) > 40;
}

// A correlation this high means the jingle played.
constexpr double kHeard = 0.8;

// A program root of the test's own: Book and its resources without the music, so that what is
// heard after a print is only what the print itself plays.
class SilentRoot : public Testing::StagedCopy {
public:
    SilentRoot()
    {
        for (const auto& e : fs::recursive_directory_iterator(Res()))
            if (e.path().extension() == ".zorva-strm")
                music_.push_back(e.path());
        for (const fs::path& p : music_)
            fs::remove(p);
    }
    bool HadMusic() const { return !music_.empty(); }

private:
    std::vector<fs::path> music_;
};

class BookPrinting : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_.Ok());
        ASSERT_TRUE(scheduler_.Ok());
        capture_ = std::make_unique<DiskAudioCapture>(home_.Temp());
        hold_ = home_.Temp() / "print-hold";
    }
    void TearDown() override
    {
        if (book_) {
            // The book ends the normal way at a termination signal.
            book_->Kill(SIGTERM);
            EXPECT_EQ(book_->Wait(60s), 0);
        }
    }

    // Book loaded, the butterfly's colouring page shown.
    void StartBook()
    {
        ASSERT_TRUE(root_.HadMusic());
        book_ = std::make_unique<Process>(
            root_.Book(), std::vector<std::string>{},
            std::map<std::string, std::string>{{"LANG", "en_GB.UTF-8"}, {Print::kPrintHoldVariable, hold_.string()}});
        ASSERT_TRUE(Screen("selection", SelectionPage, 600s));
        Click(kStartButton, "colouring", ColouringPage);
    }

    void MoveTo(Point to)
    {
        XdoTool("mousemove_relative -- " + std::to_string(to.x - pointer_.x) + " " + std::to_string(to.y - pointer_.y));
        pointer_ = to;
    }
    // Presses at a place and lets go once a screenshot shows the press was taken: the program
    // reads where its pointer is when it takes a press, so the next move waits for that.
    void Click(Point at, const std::string& name, const std::function<bool(const ScreenShot&)>& taken)
    {
        MoveTo(at);
        XdoTool("mousedown 1");
        EXPECT_TRUE(Screen(name, taken, 120s)) << name;
        XdoTool("mouseup 1");
    }
    // Colours a region: picks the colour in the palette, then presses the region.
    void Colour(Point colourButton, Point region, bool (*colour)(const Pixel&), const std::string& name)
    {
        Click(colourButton, name + "-picked", [&](const ScreenShot& s) { return CrayonOf(s, colourButton, colour); });
        Click(region, name, [&](const ScreenShot& s) { return RegionOf(s, region, colour); });
    }

    // Waits until a screenshot satisfies the predicate; the last one is kept for a person to look at.
    std::optional<ScreenShot> Screen(const std::string& name, const std::function<bool(const ScreenShot&)>& wanted,
                                     std::chrono::milliseconds timeout)
    {
        std::optional<ScreenShot> shot;
        const fs::path png = fs::path(ZORVA_BINARY_DIR) / ("book-print-" + name + ".png");
        const bool seen = WaitFor(
            [&] {
                shot = TakeScreenShot(png);
                return shot && wanted(*shot);
            },
            timeout, 200ms);
        return seen ? shot : std::nullopt;
    }

    // Presses print with the print held at its start; returns once the print page shows.
    void PressPrint(const std::string& name)
    {
        std::ofstream(hold_) << "held";
        Click(kPrintButton, name + "-printing", PrintPage);
    }

    // Lets the held print go on; true once the colouring page is back with the crayon at the
    // pointer. `heard` receives how well the jingle "no" is found in what played meanwhile.
    bool ReleasePrint(const std::string& name, double& heard)
    {
        const size_t from = capture_->Frames();
        fs::remove(hold_);
        // Every print ends within its bound, and the page it ends on is the colouring page.
        const auto back = Screen(name + "-back", [&](const ScreenShot& s) { return ColouringPage(s); },
                                 Print::kPrintBound + 90s);
        if (!back)
            return false;
        // The jingle lasts under a second: listen a little longer.
        capture_->WaitFrames(capture_->Frames() + kCaptureRate * 3 / 2, 30s);
        heard = no_.Best(capture_->Samples(from, capture_->Frames()));
        return true;
    }

    PrivateHome home_;
    PrivateDisplay display_;
    PrivatePrintScheduler scheduler_;
    std::unique_ptr<DiskAudioCapture> capture_;
    SilentRoot root_;
    std::unique_ptr<Process> book_;
    SoundFinder no_{fs::path(ZORVA_STAGE_DIR) / "Res/Stream/no.zorva-snd"};
    fs::path hold_;
    // Where the program's pointer is: it starts in the middle of the screen.
    Point pointer_{960, 540};
};

TEST_F(BookPrinting, TheColouredPictureIsPrintedOnALandscapePageInsideTheMargins)
{
    StartBook();
    Colour(kRedColour, kUpperLeftWing, Red, "red-wing");
    Colour(kBlueColour, kUpperRightWing, Blue, "blue-wing");

    for (const TestPaper& paper : kTestPapers) {
        SCOPED_TRACE(paper.media);
        ASSERT_TRUE(scheduler_.Admin({"-p", PrivatePrintScheduler::kPrinter, "-o", std::string("media-default=") + paper.media}));
        const size_t printed = scheduler_.EndedJobs().size();
        PressPrint(paper.media);
        // The busy ring where the child pressed, and the desktop's own cursor.
        auto shot = Screen(std::string(paper.media) + "-ring", [&](const ScreenShot& s) { return RingAt(s, pointer_); }, 120s);
        EXPECT_TRUE(shot.has_value());
        EXPECT_TRUE(DesktopCursorShown());
        // The cursor moves freely, and the ring follows it. (The program places the cursor where
        // the child pointed as it hands it over; a move made before that is moved again.)
        pointer_ = kBackground;
        shot = Screen(std::string(paper.media) + "-ring-moved", [&](const ScreenShot& s) {
            if (PrintPage(s) && RingAt(s, kBackground))
                return true;
            XdoTool("mousemove " + std::to_string(kBackground.x) + " " + std::to_string(kBackground.y));
            return false;
        }, 120s);
        EXPECT_TRUE(shot.has_value());
        // Presses are not taken: the white background stays white once the page is back.
        XdoTool("mousedown 1");
        XdoTool("mouseup 1");
        MoveTo(kLowerLeftWing);
        XdoTool("mousedown 1");
        XdoTool("mouseup 1");
        EXPECT_EQ(scheduler_.EndedJobs().size(), printed);
        EXPECT_TRUE(scheduler_.ActiveJobs().empty());

        double heard = 1;
        ASSERT_TRUE(ReleasePrint(paper.media, heard));
        EXPECT_LT(heard, kHeard) << "the jingle \"no\" after a print that worked";
        std::printf("correlation with \"no\" after a print: %.3f\n", heard);
        const auto back = Screen(std::string(paper.media) + "-crayon", [&](const ScreenShot& s) {
            // The crayon (blue, the colour last picked) at the pointer, no ring.
            return ColouringPage(s) && CrayonOf(s, pointer_, Blue) && !RingAt(s, pointer_);
        }, 120s);
        ASSERT_TRUE(back.has_value());
        EXPECT_FALSE(DesktopCursorShown());
        EXPECT_TRUE(White(back->At(kBackground.x, kBackground.y)));
        EXPECT_TRUE(RegionOf(*back, kLowerLeftWing, White));
        EXPECT_TRUE(RegionOf(*back, kUpperLeftWing, Red));
        EXPECT_TRUE(RegionOf(*back, kUpperRightWing, Blue));

        // One job, titled with the book's short name, one page (the printer may finish it after
        // the child is back).
        ASSERT_TRUE(WaitFor([&] { return scheduler_.EndedJobs().size() == printed + 1; }, 60s));
        const auto ended = scheduler_.EndedJobs();
        EXPECT_EQ(ended.front().title, "Glimmerpen");
        EXPECT_EQ(ended.front().state, 9);
        ASSERT_EQ(PdfPages(scheduler_.OutputPdf()).size(), 1u);
        fs::copy_file(scheduler_.OutputPdf(), fs::path(ZORVA_BINARY_DIR) / (std::string("book-print-") + paper.media + ".pdf"),
                      fs::copy_options::overwrite_existing);

        const auto sheet = Testing::ReadPrintedSheet(scheduler_.OutputPdf());
        ASSERT_TRUE(sheet.has_value());
        const RgbRaster& page = sheet->page;
        EXPECT_NEAR(page.width, paper.length, 1);
        EXPECT_NEAR(page.height, paper.width, 1);
        EXPECT_TRUE(sheet->InsideOneInchMargins());
        const auto [x0, y0, x1, y1] = sheet->ink;
        // The picture's place on the page, in points: the butterfly's ground line runs across the
        // whole picture, the rest of the drawing keeps inside it.
        const Print::PageLayout layout = Print::LayoutPage(page.width / 0.75f, page.height / 0.75f);
        EXPECT_NEAR(x0, layout.x * 0.75, 3);
        EXPECT_NEAR(x1 + 1, (layout.x + layout.width) * 0.75, 3);
        EXPECT_GE(y0, layout.y * 0.75 - 1);
        EXPECT_LE(y1 + 1, (layout.y + layout.height) * 0.75 + 1);
        // The colours where the wings are, black outlines, and nothing of the screen's changing
        // outline colour.
        long red = 0, blue = 0, black = 0, coloured = 0;
        double redX = 0, redY = 0, blueX = 0, blueY = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const unsigned char* p = page.At(x, y);
                const Pixel px{p[0], p[1], p[2]};
                if (Red(px)) {
                    ++red;
                    redX += x;
                    redY += y;
                } else if (Blue(px)) {
                    ++blue;
                    blueX += x;
                    blueY += y;
                } else if (std::max({px.r, px.g, px.b}) < 60) {
                    ++black;
                } else if (px.g > px.r + 60 && px.g > px.b + 60) {
                    ++coloured;
                }
            }
        const long area = static_cast<long>(layout.width * 0.75f * layout.height * 0.75f);
        EXPECT_GT(red, area / 50);
        EXPECT_GT(blue, area / 50);
        EXPECT_GT(black, area / 100);
        EXPECT_LT(coloured, area / 1000);
        // The two upper wings side by side across the sheet.
        ASSERT_GT(red, 0);
        ASSERT_GT(blue, 0);
        EXPECT_GT(std::abs(redX / red - blueX / blue), 4 * std::abs(redY / red - blueY / blue));
    }
}

TEST_F(BookPrinting, WhatCannotPrintSaysNoAndTheColouringPageComesBack)
{
    StartBook();
    const struct {
        const char* what;
        std::function<bool(PrivatePrintScheduler&)> arrange, restore;
    } cases[] = {
        {"no-scheduler", [](PrivatePrintScheduler& s) { return s.Stop(); },
         [](PrivatePrintScheduler& s) { return s.Start(); }},
        {"no-default", [](PrivatePrintScheduler& s) { return s.RemoveDefault(); },
         [](PrivatePrintScheduler& s) { return s.Admin({"-d", PrivatePrintScheduler::kPrinter}); }},
        {"printer-disabled", [](PrivatePrintScheduler& s) { return s.Disable(); },
         [](PrivatePrintScheduler& s) { return s.Enable(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.arrange(scheduler_));
        PressPrint(c.what);
        double heard = 0;
        ASSERT_TRUE(ReleasePrint(c.what, heard));
        EXPECT_GT(heard, kHeard) << "no jingle \"no\"";
        std::printf("correlation with \"no\" after %s: %.3f\n", c.what, heard);
        EXPECT_TRUE(book_->Running());
        EXPECT_FALSE(DesktopCursorShown());
        ASSERT_TRUE(c.restore(scheduler_));
        for (const auto& job : scheduler_.EndedJobs())
            EXPECT_NE(job.state, 9);
    }
}

} // namespace
} // namespace Zorva::Testing
