// The covering windows' own rules: which displays get one, a background that cannot be decoded and
// a window that cannot be made, each reported with its step.
#include "app/satellites.h"
#include "file/content_store.h"
#include "kernel/exceptions.h"
#include "kernel/persistent_singleton.h"
#include "kernel/strings.h"
#include "platform/main_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Zorva::GUI {
namespace {
using namespace std::chrono_literals;
using Platform::Rect;

bool Reported(const std::u16string& operation)
{
    for (const std::u16string& report : Testing::ShownReports())
        if (report.find(operation) != std::u16string::npos)
            return true;
    return false;
}

TEST(Satellites, EveryDisplayButThePrimaryIsCoveredOnce)
{
    const Rect primary{0, 0, 1920, 1080};
    const Rect right{1920, 0, 1280, 1024};
    const Rect left{-1024, 200, 1024, 768};
    struct Case {
        const char* name;
        std::vector<Rect> displays;
        std::vector<Rect> covered;
    };
    const Case cases[] = {
        {"no display", {}, {}},
        {"the primary alone", {primary}, {}},
        {"one more", {primary, right}, {right}},
        {"two more, in the server's order", {primary, right, left}, {right, left}},
        {"the same rectangle twice counts once", {primary, right, right}, {right}},
        {"a mirror of the primary is not covered", {primary, primary, right}, {right}},
        {"nor one that overlaps it", {primary, {1000, 500, 1920, 1080}}, {}},
        {"a primary away from the origin", {right, primary}, {primary}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SatelliteRectangles(c.displays), c.covered);
    }
}

class SatelliteFailures : public ::testing::Test {
protected:
    SatelliteFailures() { kernel_.contentStore.Emplace(); }
    Testing::PrivateHome home_;
    Kernel::CPersistentSingleton kernel_{Kernel::CPersistentSingleton::Bare{}};
};

TEST_F(SatelliteFailures, ABackgroundThatIsNoPictureIsReportedAndNothingIsCovered)
{
    // A damaged install: the blob is text, not a PNG.
    const std::string text = "not a picture";
    kernel_.contentStore->AddBlob(u"background", std::vector<std::uint8_t>(text.begin(), text.end()));
    bool thrown = false;
    try {
        CSatelliteManager manager({{1920, 0, 1280, 1024}});
    } catch (const Exception::InvalidClass&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(ErrorReported.load());
    EXPECT_TRUE(Reported(u"SatCoder"));
}

TEST_F(SatelliteFailures, AWindowThatCannotBeMadeIsReportedOnItsThread)
{
    // No X server: the video cannot start, and this thread, as the main thread, can make no window.
    ::unsetenv("DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_FALSE(Platform::StartVideo());
    {
        CSatelliteManager manager({{1920, 0, 1280, 1024}, {-800, 0, 800, 600}});
        EXPECT_TRUE(Testing::WaitFor(
            [] {
                Platform::ServiceCovers();
                return Reported(u"Cannot Create a Satellite");
            },
            30s, 10ms));
    }
    EXPECT_TRUE(ErrorReported.load());
}

} // namespace
} // namespace Zorva::GUI
