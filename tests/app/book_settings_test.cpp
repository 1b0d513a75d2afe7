// Book as a parent uses it under Xvfb, with real X input: the logo key reveals the hidden buttons,
// the setup button opens the settings page, its choices persist in the settings store and rule
// the child's buttons, V-Sync rebuilds the device without losing the colouring, and the settings,
// credits and description pages look finished in every language.
#include "book/palette.h"
#include "kernel/config.h"
#include "kernel/strings.h"
#include "tests/renderer/screen_shot.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::Pixel;
using Testing::Process;
using Testing::ScreenShot;

constexpr int kWidth = 1920, kHeight = 1080;

struct Spot {
    int x, y;
};
// Scene units (x +1 at the screen's left edge, y up, the width spanning -1..1) to pixels.
Spot At(float x, float y)
{
    return {static_cast<int>(std::lround((1.0f - x) * kWidth / 2)),
            static_cast<int>(std::lround(kHeight / 2 - y * kWidth / 2))};
}

// The bottom row of round buttons and the settings page's rows.
constexpr float kRow = -0.47625f;
const Spot kSelectionOk = At(0, kRow), kSetup = At(-0.557755f, kRow), kChildExit = At(-0.901627f, kRow);
const Spot kLeftArrow = At(0.901627f, 0);
const Spot kBlank = At(-0.557755f, kRow), kPrint = At(-0.672379f, kRow), kToolboxExit = At(-0.901627f, kRow);
const Spot kPrintBox = At(0.901627f, 0.3f), kExitBox = At(0.901627f, 0.15f), kSettingsBox = At(0.901627f, 0),
           kVSyncBox = At(0.901627f, -0.15f);
const Spot kEfficiency = At(-0.025f, 0.3f), kMedium = At(-0.025f, 0.15f), kQuality = At(-0.025f, 0);
const Spot kCancel = At(-0.901627f, kRow), kApply = At(-0.787003f, kRow), kAbout = At(0.787003f, kRow),
           kDescription = At(0.901627f, kRow);
const Spot kInfoOk = At(-0.901627f, kRow);
// Where the pointer waits between clicks, so the crayon covers nothing a check looks at.
const Spot kParking = At(-0.77f, -0.17f);

void LogoKey()
{
    Testing::XdoTool("key super");
}

// The icons' ink.
bool Navy(const Pixel& p)
{
    return p.r + p.g + p.b < 200 && p.b > p.r + 8;
}
bool Black(const Pixel& p)
{
    return p.r + p.g + p.b < 15;
}
bool Bright(const Pixel& p)
{
    return std::min({p.r, p.g, p.b}) > 230;
}
bool BrightWood(const Pixel& p)
{
    return p.r > 120 && p.r > p.g && p.g > p.b && p.r - p.b > 30;
}
bool Red(const Pixel& p)
{
    return p.r > 200 && p.g < 70 && p.b < 70;
}
// The credits and the description: dark red fading to black.
bool Ink(const Pixel& p)
{
    return p.g < 40 && p.r < 200 && p.r >= p.b && p.r + p.b > 0;
}
// The settings page's labels: light blue.
bool LabelInk(const Pixel& p)
{
    return p.b > 200 && p.g > 120 && p.r < 170 && p.b - p.r > 60;
}
bool Saturated(const Pixel& p)
{
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 130;
}

// A round button's icon is there: its ink, no wood around the centre, and not a black screen.
bool Shown(const ScreenShot& shot, Spot s)
{
    return shot.Count(s.x, s.y, 30, Navy) > 100 && shot.Count(s.x, s.y, 30, BrightWood) < 500 &&
           shot.Count(s.x, s.y, 30, Black) < 200;
}
bool Hidden(const ScreenShot& shot, Spot s)
{
    return shot.Count(s.x, s.y, 40, BrightWood) > 6000;
}
// A ticked box or the chosen quality: its icon is bright; an empty box or choice is grey.
bool Lit(const ScreenShot& shot, Spot s)
{
    return shot.Count(s.x, s.y, 30, Bright) > 750;
}
bool Unlit(const ScreenShot& shot, Spot s)
{
    return shot.Count(s.x, s.y, 30, BrightWood) < 500 && shot.Count(s.x, s.y, 30, Black) < 200 &&
           shot.Count(s.x, s.y, 30, Bright) < 550;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};
template <class F>
Box InkBox(const ScreenShot& shot, int x0, int y0, int x1, int y1, F&& ink)
{
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (ink(shot.At(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

bool OnSelection(const ScreenShot& s)
{
    return Shown(s, kSelectionOk) && Shown(s, kLeftArrow);
}
// The palette's red.
Spot RedButton()
{
    const GUI::PaneRect red = GUI::PaletteButtonPlace({-1, -0.52f * 0.5625f, -0.460255f, 0.5625f}, 7);
    return At(red.x, red.y);
}
bool OnColouring(const ScreenShot& s)
{
    const Spot red = RedButton();
    return Shown(s, kBlank) && s.Count(red.x, red.y, 20, Red) > 800;
}
bool OnSettings(const ScreenShot& s)
{
    // The quality choice nobody clicks is there, and the two buttons of the left corner.
    return Shown(s, kDescription) && Shown(s, kAbout) && (Lit(s, kEfficiency) || Unlit(s, kEfficiency));
}
// The logo's square lies between these rows and columns; the text below it.
constexpr int kLogoLeft = 720, kLogoRight = 1200, kLogoTop = 108, kLogoBottom = 588;
int LogoInk(const ScreenShot& s)
{
    return InkBox(s, kLogoLeft, kLogoTop, kLogoRight, kLogoBottom, Saturated).count;
}
bool OnInformation(const ScreenShot& s)
{
    return Shown(s, kInfoOk) && !Shown(s, kDescription) && InkBox(s, 100, 120, 1800, 950, Ink).count > 2000;
}
bool OnCredits(const ScreenShot& s)
{
    return OnInformation(s) && LogoInk(s) < 100;
}
bool OnDescription(const ScreenShot& s)
{
    return OnInformation(s) && LogoInk(s) > 3000;
}
bool ShowsLoadingPage(const ScreenShot& s)
{
    // The red "Wait" message below the title's rule (every page has the red rule).
    return InkBox(s, 20, 120, 420, 260, [](const Pixel& p) { return p.r > 120 && p.g < 60 && p.b < 70; }).count > 80;
}

// A region of the picture given as fractions of its width and height from its top left corner, on
// the colouring page's canvas and on the selection page's preview.
struct PicturePoint {
    float u, v;
    Spot OnCanvas() const
    {
        // The picture dialog (-0.447755, -1, 1, 1) less its frame and title.
        const float x0 = -0.447755f + 0.0325f, x1 = 1 - 0.0325f, y0 = -0.5625f + 0.0325f, y1 = 0.5625f - 0.10968749f;
        return At(x1 - u * (x1 - x0), y1 - v * (y1 - y0));
    }
    Spot OnPreview() const { return At(0.548036f - u * 1.096072f, 0.3875f - v * 0.775f); }
};
// The open sky between the first picture's two clouds.
constexpr PicturePoint kSky{0.5f, 0.06f};

std::uint32_t Stored(std::u16string_view name)
{
    std::uint32_t value = 0xFFFFFFFFu;
    Kernel::CKernelRegistry().QueryDword(name, value);
    return value;
}

class BookSettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display_.Ok()); }

    std::unique_ptr<Process> Start(const std::string& lang, std::map<std::string, std::string> env = {})
    {
        ::setenv("LANG", lang.c_str(), 1);
        lang_ = lang.substr(0, 5);
        env.emplace("SDL_AUDIODRIVER", "dummy");
        return std::make_unique<Process>(Testing::BookPath(), std::vector<std::string>{}, env);
    }
    // Waits until a screenshot satisfies the predicate; the last one is kept in `shot_`. A screen
    // that never came is kept for a person to look at.
    template <class F>
    bool Sees(F&& predicate, std::chrono::milliseconds timeout = 120s)
    {
        const bool seen = Testing::WaitFor(
            [&] {
                shot_ = Testing::GrabScreen(0, 0, kWidth, kHeight);
                return shot_ && predicate(*shot_);
            },
            timeout, 100ms);
        if (!seen)
            Keep("unexpected");
        return seen;
    }
    // Presses at a spot and lets go once a screenshot shows the press was taken: the program reads
    // where its pointer is when it takes a press, so the pointer stays until then. Only relative
    // motion reaches the program: pushed into the corner the pointer stops at the confinement
    // limit (31, 31) and goes on from there. Then the pointer parks.
    template <class F>
    bool Click(Spot s, F&& taken)
    {
        Testing::XdoTool(MoveTo(s) + " mousedown 1");
        const bool seen = Sees(taken);
        Testing::XdoTool("mouseup 1 " + MoveTo(kParking));
        return seen;
    }
    static std::string MoveTo(Spot s)
    {
        return "mousemove_relative -- -5000 -5000 mousemove_relative -- " + std::to_string(s.x - 31) + " " +
               std::to_string(s.y - 31);
    }
    // The screen as it is now, kept for a person to look at.
    void Keep(const std::string& name)
    {
        Testing::Screenshot(fs::path(ZORVA_BINARY_DIR) / ("parent-" + name + "-" + lang_ + ".png"));
    }
    // From the selection page with the parent's buttons shown: the settings, the credits and the
    // description pages, each checked for its texts inside the frame, and back to the settings.
    void VisitTheParentsPages()
    {
        ASSERT_TRUE(Click(kSetup, OnSettings));
        Keep("settings");
        // Each label starts beside its control and ends well before the next column or the frame.
        for (const Spot box : {kPrintBox, kExitBox, kSettingsBox, kVSyncBox}) {
            const Box label = InkBox(*shot_, box.x + 45, box.y - 40, kEfficiency.x - 40, box.y + 20, LabelInk);
            EXPECT_GT(label.count, 150) << box.y;
            EXPECT_LT(label.left, box.x + 70) << box.y;
            EXPECT_LT(label.right, kEfficiency.x - 80) << box.y;
        }
        for (const Spot choice : {kEfficiency, kMedium, kQuality}) {
            const Box label = InkBox(*shot_, choice.x + 45, choice.y - 40, kWidth - 20, choice.y + 20, LabelInk);
            EXPECT_GT(label.count, 150) << choice.y;
            EXPECT_LT(label.right, kWidth - 60) << choice.y;
        }

        ASSERT_TRUE(Click(kAbout, OnCredits));
        Keep("credits");
        // Inside the frame and under the title's rule, whose dark metal reads as ink too.
        const Box credits = InkBox(*shot_, 40, 115, kWidth - 40, kHeight - 40, Ink);
        // Clear of the frame's sides, above the buttons' row.
        EXPECT_GT(credits.left, 60);
        EXPECT_LT(credits.right, kWidth - 60);
        EXPECT_LT(credits.bottom, kInfoOk.y - 60);
        // Each block is darker than the one above it: the last is nearly black.
        auto redness = [&](int y0, int y1) {
            long sum = 0, n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = credits.left; x <= credits.right; ++x)
                    if (const Pixel p = shot_->At(x, y); Ink(p)) {
                        sum += p.r;
                        ++n;
                    }
            return n > 0 ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
        };
        const int third = (credits.bottom - credits.top) / 3;
        EXPECT_GT(redness(credits.top, credits.top + third), redness(credits.bottom - third, credits.bottom + 1) + 30);
        ASSERT_TRUE(Click(kInfoOk, OnSettings));

        ASSERT_TRUE(Click(kDescription, OnDescription));
        Keep("description");
        const Box text = InkBox(*shot_, 40, kLogoBottom, kWidth - 40, kHeight - 40, Ink);
        EXPECT_GT(text.count, 2000);
        EXPECT_GT(text.left, 60);
        EXPECT_LT(text.right, kWidth - 60);
        EXPECT_LT(text.bottom, kInfoOk.y - 60);
        // The logo is blended: its square's empty corners show the wood.
        EXPECT_GT(shot_->Count(kLogoLeft + 20, kLogoTop + 20, 15, BrightWood), 700);
        EXPECT_GT(shot_->Count(kLogoRight - 20, kLogoBottom - 20, 15, BrightWood), 700);
        ASSERT_TRUE(Click(kInfoOk, OnSettings));
    }
    void Stop(Process& book)
    {
        book.Kill(SIGTERM);
        EXPECT_EQ(book.Wait(60s), 0);
    }

    Testing::PrivateHome home_;
    Testing::PrivateDisplay display_;
    std::optional<ScreenShot> shot_;
    std::string lang_;
};

TEST_F(BookSettings, TheParentRevealsTheButtonsChangesWhatTheChildMayDoAndTheChoicesPersist)
{
    auto book = Start("en_GB.UTF-8");
    // A first start: the child may leave, but the way to the settings is hidden.
    ASSERT_TRUE(Sees(OnSelection, 600s));
    EXPECT_TRUE(Shown(*shot_, kChildExit));
    EXPECT_TRUE(Hidden(*shot_, kSetup));
    LogoKey();
    ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnSelection(s) && Shown(s, kSetup); }));

    VisitTheParentsPages();
    // The stored settings: printing and leaving allowed, the rest off, medium quality.
    EXPECT_TRUE(Lit(*shot_, kPrintBox));
    EXPECT_TRUE(Lit(*shot_, kExitBox));
    EXPECT_TRUE(Unlit(*shot_, kSettingsBox));
    EXPECT_TRUE(Unlit(*shot_, kVSyncBox));
    EXPECT_TRUE(Unlit(*shot_, kEfficiency));
    EXPECT_TRUE(Lit(*shot_, kMedium));
    EXPECT_TRUE(Unlit(*shot_, kQuality));
    EXPECT_TRUE(Hidden(*shot_, kApply));
    // Here the logo key changes nothing: the parent's buttons stay shown after the visit.
    LogoKey();

    // Apply is offered only while something differs from what is in force.
    struct Step {
        bool printing;
        bool apply;
    };
    for (const Step step : {Step{false, true}, Step{true, false}, Step{false, true}}) {
        ASSERT_TRUE(Click(kPrintBox, [&](const ScreenShot& s) {
            return OnSettings(s) && (step.printing ? Lit(s, kPrintBox) : Unlit(s, kPrintBox));
        }));
        EXPECT_EQ(Shown(*shot_, kApply), step.apply) << step.printing;
        EXPECT_EQ(Hidden(*shot_, kApply), !step.apply) << step.printing;
    }
    ASSERT_TRUE(Click(kApply, OnSelection));
    EXPECT_TRUE(Shown(*shot_, kSetup));
    // Every value is written; printing is now off.
    const std::pair<std::u16string_view, std::uint32_t> stored[] = {
        {u"Printer", 0}, {u"Exit", 1}, {u"Settings", 0}, {u"VSync", 0}, {u"AAx4", 1}, {u"Audio", 1}};
    for (const auto& [name, value] : stored)
        EXPECT_EQ(Stored(name), value) << WideToUtf8(std::u16string(name));

    // The override off: the setup button hides again, and on the colouring page so does printing.
    LogoKey();
    ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnSelection(s) && Hidden(s, kSetup); }));
    ASSERT_TRUE(Click(kSelectionOk, OnColouring));
    EXPECT_TRUE(Hidden(*shot_, kPrint));
    LogoKey();
    ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnColouring(s) && Shown(s, kPrint); }));
    LogoKey();
    ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnColouring(s) && Hidden(s, kPrint); }));
    ASSERT_TRUE(Click(kToolboxExit, OnSelection));

    // A quality chosen and cancelled is forgotten.
    LogoKey();
    ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnSelection(s) && Shown(s, kSetup); }));
    ASSERT_TRUE(Click(kSetup, OnSettings));
    EXPECT_TRUE(Unlit(*shot_, kPrintBox));
    ASSERT_TRUE(Click(kQuality, [](const ScreenShot& s) { return OnSettings(s) && Lit(s, kQuality); }));
    EXPECT_TRUE(Unlit(*shot_, kMedium));
    EXPECT_TRUE(Shown(*shot_, kApply));
    ASSERT_TRUE(Click(kCancel, OnSelection));
    ASSERT_TRUE(Click(kSetup, OnSettings));
    EXPECT_TRUE(Lit(*shot_, kMedium));
    EXPECT_TRUE(Unlit(*shot_, kQuality));
    EXPECT_TRUE(Hidden(*shot_, kApply));
    EXPECT_EQ(Stored(u"AAx4"), 1u);
    ASSERT_TRUE(Click(kCancel, OnSelection));
    Stop(*book);
}

TEST_F(BookSettings, VSyncRebuildsTheDeviceThroughTheLoadingPageAndKeepsTheColouring)
{
    // The reload after the rebuild stops before its content stage until the test has seen it; the
    // first start's pass goes straight through.
    const fs::path hold = home_.Temp() / "hold";
    fs::create_directories(hold);
    std::ofstream(hold / "go-6").put('\n');
    auto book = Start("en_GB.UTF-8", {{"ZORVA_TEST_HOLD", "6:" + hold.string()}});
    ASSERT_TRUE(Sees(OnSelection, 600s));
    fs::remove(hold / "go-6");
    fs::remove(hold / "held-6");

    // The child colours the sky red and goes back to the selection.
    ASSERT_TRUE(Click(kSelectionOk, OnColouring));
    // The crayon takes the colour; its body leans up to the right of its tip.
    const Spot red = RedButton();
    ASSERT_TRUE(Click(red, [&](const ScreenShot& s) {
        return s.Count(red.x + 55, red.y - 85, 15, [](const Pixel& p) { return p.r > 110 && p.r > 3 * p.g && p.r > 3 * p.b; }) > 100;
    }));
    const Spot sky = kSky.OnCanvas();
    ASSERT_TRUE(Click(sky, [&](const ScreenShot& s) { return s.Count(sky.x - 40, sky.y, 10, Red) > 400; }));
    const Spot preview = kSky.OnPreview();
    ASSERT_TRUE(Click(kToolboxExit, [&](const ScreenShot& s) {
        return OnSelection(s) && s.Count(preview.x, preview.y, 8, Red) > 250;
    }));

    // The parent switches V-Sync on.
    LogoKey();
    ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnSelection(s) && Shown(s, kSetup); }));
    ASSERT_TRUE(Click(kSetup, OnSettings));
    ASSERT_TRUE(Click(kVSyncBox, [](const ScreenShot& s) { return OnSettings(s) && Lit(s, kVSyncBox) && Shown(s, kApply); }));
    // The device is rebuilt and everything reloads behind the loading page.
    ASSERT_TRUE(Click(kApply, [&](const ScreenShot& s) { return fs::exists(hold / "held-6") && ShowsLoadingPage(s); }));
    Keep("reloading");
    EXPECT_EQ(Stored(u"VSync"), 1u);
    std::ofstream(hold / "go-6").put('\n');
    // Then the selection page again, with the red sky.
    ASSERT_TRUE(Sees([&](const ScreenShot& s) { return OnSelection(s) && s.Count(preview.x, preview.y, 8, Red) > 250; },
                     120s));
    Keep("reloaded");
    // The parent's buttons still show.
    EXPECT_TRUE(Shown(*shot_, kSetup));
    Stop(*book);
}

TEST_F(BookSettings, TheParentsPagesLookFinishedInEveryLanguage)
{
    for (const std::string lang : {"pl_PL.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(lang);
        auto book = Start(lang);
        ASSERT_TRUE(Sees(OnSelection, 600s));
        LogoKey();
        ASSERT_TRUE(Sees([](const ScreenShot& s) { return OnSelection(s) && Shown(s, kSetup); }));
        VisitTheParentsPages();
        Stop(*book);
    }
}

} // namespace
} // namespace Zorva
