// The pointer rules every control shares, without drawing: the hit shapes, the press and release
// rules with their sounds, first registered wins, and the swipe's thresholds.
#include "gui/buttons.h"
#include "gui/pointer.h"
#include "gui/sound.h"

#include <gtest/gtest.h>

#include <memory>

namespace Zorva::GUI {
namespace {

using Kernel::Channel;
using Kernel::CEventRegistry;

struct Recorded {
    std::vector<std::u16string> jingles;
    Recorded()
    {
        GetSoundHooks().playJingle = [this](const std::u16string& name) { jingles.push_back(name); };
    }
    ~Recorded() { GetSoundHooks() = {}; }
};

void PointAt(float x, float y)
{
    PointerX.store(x);
    PointerY.store(y);
}

TEST(HitShapes, EdgesOfCirclesAndRectanglesAreInside)
{
    // Values exact in binary, so "on the edge" is exactly on it.
    const PaneRect r{0.5f, -0.25f, 0.625f, 0.125f};
    struct Case {
        float x, y;
        bool circle, rectangle;
    };
    const Case cases[] = {
        {0.5f + 0.375f, -0.25f + 0.5f, true, false},     // 3-4-5: distance exactly the radius
        {0.5f - 0.625f, -0.25f, true, true},             // on the circle and the rectangle's side
        {0.5f + 0.625f, -0.25f + 0.125f, false, true},   // the rectangle's corner
        {0.5f, -0.25f - 0.125f, true, true},             // the rectangle's bottom edge
        {0.5f + 0.6251f, -0.25f, false, false},          // just past both
        {0.5f, -0.25f + 0.1251f, true, false},           // above the rectangle, inside the circle
        {0.5f + 0.45f, -0.25f + 0.45f, false, false},    // inside the circle's box, outside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(InsideCircle(c.x, c.y, r), c.circle);
        EXPECT_EQ(InsideRectangle(c.x, c.y, r), c.rectangle);
    }
}

// A control without drawing: a rectangle, a page, a switch for active.
class Probe : public CClickable {
public:
    Probe(Page page, PaneRect rect, std::vector<std::u16string> sounds, std::vector<std::string>& log, std::string name)
        : CClickable(page, std::move(sounds)), rect_(rect), log_(log), name_(std::move(name))
    {
    }
    bool IsActive() override { return active; }
    void OnClick() override { log_.push_back(name_ + " click"); }
    void OnReleaseOver() override { log_.push_back(name_ + " release"); }
    bool HitTest() override { return InsideRectangle(PointerX.load(), PointerY.load(), rect_); }
    bool active = true;

private:
    PaneRect rect_;
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(Clickable, PressAndReleaseGoToTheFirstActiveControlOfTheCurrentPageUnderThePointer)
{
    Recorded sounds;
    std::vector<std::string> log;
    CurrentPage.store(Page::Colouring);
    Probe other(Page::Selection, {0, 0, 1, 1}, {u"focus"}, log, "other-page");
    Probe hidden(Page::Colouring, {0, 0, 1, 1}, {u"focus"}, log, "hidden");
    hidden.active = false;
    Probe first(Page::Colouring, {0, 0, 0.5f, 0.5f}, {u"color1"}, log, "first");
    Probe second(Page::Colouring, {0.25f, 0, 0.5f, 0.5f}, {}, log, "second");
    struct Step {
        float x;
        Channel channel;
        std::vector<std::string> log;
        std::vector<std::u16string> jingles;
    };
    const Step steps[] = {
        // Both overlapping controls are hit: the one built first takes it.
        {0.3f, Channel::Press, {"first click"}, {u"color1"}},
        {0.3f, Channel::Release, {"first release"}, {}},
        // Only the second is hit there; it has no sounds and clicks silently.
        {0.7f, Channel::Press, {"second click"}, {}},
        {0.7f, Channel::Release, {"second release"}, {}},
        // Nobody is hit: the channel goes on past every control.
        {2.0f, Channel::Press, {}, {}},
    };
    for (const Step& s : steps) {
        log.clear();
        sounds.jingles.clear();
        PointAt(s.x, 0.1f);
        CEventRegistry::Instance().Fire(s.channel);
        EXPECT_EQ(log, s.log) << s.x;
        EXPECT_EQ(sounds.jingles, s.jingles) << s.x;
    }
}

TEST(Clickable, AHandledPressStopsTheChannelAndAnIgnoredOneGoesOn)
{
    std::vector<std::string> log;
    CurrentPage.store(Page::Selection);
    Probe control(Page::Selection, {0, 0, 0.1f, 0.1f}, {}, log, "control");
    struct Tail : Kernel::COnEvent {
        int presses = 0;
        Tail() { CEventRegistry::Instance().Register(Channel::Press, this); }
        bool OnPress() override { return ++presses, true; }
    } tail;
    PointAt(0, 0);
    CEventRegistry::Instance().Fire(Channel::Press);
    EXPECT_EQ(tail.presses, 0);
    CurrentPage.store(Page::Colouring); // the control's page is no longer shown
    CEventRegistry::Instance().Fire(Channel::Press);
    EXPECT_EQ(tail.presses, 1);
    EXPECT_EQ(log, std::vector<std::string>{"control click"});
}

TEST(Clickable, EachPressPlaysOneOfTheSoundsAtRandom)
{
    Recorded sounds;
    std::vector<std::string> log;
    CurrentPage.store(Page::Colouring);
    const std::vector<std::u16string> names{u"color1", u"color3", u"color5"};
    Probe control(Page::Colouring, {0, 0, 1, 1}, names, log, "c");
    std::map<std::u16string, int> heard;
    for (int i = 0; i < 300; ++i)
        CEventRegistry::Instance().Fire(Channel::Press);
    for (const auto& j : sounds.jingles)
        ++heard[j];
    EXPECT_EQ(sounds.jingles.size(), 300u);
    ASSERT_EQ(heard.size(), 3u);
    for (const auto& [name, count] : heard)
        EXPECT_GT(count, 60);
}

// The swipe on the selection page: press, move over some frames, release.
struct SwipeCase {
    const char* what;
    float dx, dy;
    int expected; // +1 towards the left edge, -1 towards the right edge, 0 nothing
};

void PrintTo(const SwipeCase& c, std::ostream* os)
{
    *os << c.what;
}

class Swipe : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(Swipe, NeedsTravelAcrossAndLittleDrift)
{
    Recorded sounds;
    const SwipeCase& c = GetParam();
    CurrentPage.store(Page::Selection);
    int seen = 0;
    CHorizontalSlider slider([&](CHorizontalSlider::Direction d) {
        seen = d == CHorizontalSlider::Direction::TowardsLeftEdge ? 1 : -1;
    });
    PointAt(0, 0);
    SwipeDrag = false; // the render thread clears it before every press
    CEventRegistry::Instance().Fire(Channel::Press);
    ASSERT_TRUE(SwipeDrag);
    for (int step = 1; step <= 4; ++step) {
        PointAt(c.dx * static_cast<float>(step) / 4, c.dy * static_cast<float>(step) / 4);
        CEventRegistry::Instance().Fire(Channel::Frame);
    }
    CEventRegistry::Instance().Fire(Channel::Release);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(sounds.jingles.size(), c.expected != 0 ? 1u : 0u);
    if (c.expected != 0) {
        EXPECT_TRUE(sounds.jingles[0] == u"clear1" || sounds.jingles[0] == u"clear2");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, Swipe,
    ::testing::Values(SwipeCase{"across 0.3 with 0.1 drift", 0.3f, 0.1f, 1},
                      SwipeCase{"across 0.3 towards the right edge", -0.3f, 0.0f, -1},
                      SwipeCase{"across 0.3 with 0.25 drift", 0.3f, 0.25f, 0},
                      SwipeCase{"across exactly 0.275", 0.275f, 0.0f, 0},
                      // 264 pixels of 960 across, 240 of 540 down on a 1920 x 1080 screen: 0.275 and
                      // 0.25 as the pointer computes them.
                      SwipeCase{"across 0.275 in pixels", 1.0f - 2.0f * 696.0f / 1920.0f - (1.0f - 2.0f * 960.0f / 1920.0f), 0.0f, 0},
                      SwipeCase{"across 0.3 with 0.25 drift in pixels", 0.3f,
                                (1.0f - 2.0f * 660.0f / 1080.0f) * 0.5625f - (1.0f - 2.0f * 420.0f / 1080.0f) * 0.5625f, 0},
                      SwipeCase{"across 0.28", 0.28f, 0.0f, 1}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
        return name;
    });

TEST(SwipeGesture, OnlyOnTheSelectionPageAndNotAfterAControlTookThePress)
{
    std::vector<std::string> log;
    int swipes = 0;
    Probe button(Page::Selection, {0, 0, 0.1f, 0.1f}, {}, log, "button");
    CHorizontalSlider slider([&](CHorizontalSlider::Direction) { ++swipes; });
    auto swipeFrom = [&](float x) {
        SwipeDrag = false;
        PointAt(x, 0);
        CEventRegistry::Instance().Fire(Channel::Press);
        PointAt(x + 0.5f, 0);
        CEventRegistry::Instance().Fire(Channel::Frame);
        CEventRegistry::Instance().Fire(Channel::Release);
        SwipeDrag = false; // and after every release
    };
    CurrentPage.store(Page::Colouring);
    swipeFrom(-0.8f);
    EXPECT_EQ(swipes, 0);
    CurrentPage.store(Page::Selection);
    swipeFrom(0.0f); // begins on the button: the button takes the press
    EXPECT_EQ(swipes, 0);
    EXPECT_EQ(log, std::vector<std::string>{"button click"});
    swipeFrom(-0.8f);
    EXPECT_EQ(swipes, 1);
    // A swipe that ends over the button: the button takes the release.
    log.clear();
    SwipeDrag = false;
    PointAt(-0.8f, 0);
    CEventRegistry::Instance().Fire(Channel::Press);
    PointAt(0.0f, 0);
    CEventRegistry::Instance().Fire(Channel::Frame);
    CEventRegistry::Instance().Fire(Channel::Release);
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(log, std::vector<std::string>{"button release"});
}

} // namespace
} // namespace Zorva::GUI
