// Real controls on a real render thread: the round and square buttons' hit tests at their edges,
// hidden buttons, overlapping buttons, check boxes and radio groups, and what a two-state button
// shows.
#include "book/world.h"
#include "gui/buttons.h"
#include "gui/dialog.h"
#include "gui/pointer.h"
#include "kernel/persistent_singleton.h"
#include "renderer/resources.h"
#include "renderer/scene.h"
#include "tests/renderer/dds_builder.h"
#include "tests/renderer/scene_fixture.h"
#include "tests/renderer/screen_shot.h"

#include <gtest/gtest.h>

namespace Zorva::GUI {
namespace {

using Kernel::Channel;
using Kernel::CEventRegistry;

class Controls : public Testing::SceneFixture {
protected:
    void SetUp() override
    {
        Start(0);
        // Clear icons: a button's face then shows its tint.
        const auto icon = Testing::MakeDds({16, 16, 1, 29}, std::vector<std::uint8_t>(16 * 16 * 4, 0));
        for (const char16_t* name : {u"ok", u"radio", u"dummy", u"speaker", u"mute"})
            Renderer::HandleTexturePayload(name, icon.data(), icon.size());
        ASSERT_TRUE(WaitFrames(2));
    }
    void TearDown() override
    {
        OnRenderThread([this] { owned_.clear(); });
        SceneFixture::TearDown();
    }
    template <class T, class... Args>
    T* Make(Args&&... args)
    {
        T* made = nullptr;
        EXPECT_TRUE(OnRenderThread([&] {
            auto p = std::make_unique<T>(std::forward<Args>(args)...);
            made = p.get();
            owned_.push_back(std::move(p));
        }));
        return made;
    }
    // Presses at (x, y) on the render thread, as the pointer command does.
    void PressAt(float x, float y)
    {
        PointerX.store(x);
        PointerY.store(y);
        OnRenderThread([] { CEventRegistry::Instance().Fire(Channel::Press); });
    }

    std::vector<std::unique_ptr<Kernel::CDestructable>> owned_;
};

struct Counted : CCircularButton {
    Counted(Page page, PaneRect rect) : CCircularButton(page, rect, {1, 1, 1, 1}, {}, u"ok") {}
    void OnClick() override { ++clicks; }
    bool IsVisible() override { return visible; }
    int clicks = 0;
    bool visible = true;
};

struct CountedSquare : CPushButton {
    explicit CountedSquare(PaneRect rect)
        : CPushButton(Page::Colouring, rect, {1, 0, 0, 1}, {}, 1, u"push_button", u"ok")
    {
    }
    void OnClick() override { ++clicks; }
    int clicks = 0;
};

TEST_F(Controls, RoundAndSquareButtonsAreHitUpToTheirEdges)
{
    CurrentPage.store(Page::Colouring);
    auto* round = Make<Counted>(Page::Colouring, PaneRect{0.5f, 0.25f, 0.125f, 0.125f});
    auto* square = Make<CountedSquare>(PaneRect{-0.5f, 0.25f, 0.125f, 0.0625f});
    ASSERT_TRUE(round && square);
    struct Case {
        float x, y;
        int round, square;
    };
    const Case cases[] = {
        {0.5f + 0.125f, 0.25f, 1, 0},              // on the circle
        {0.5f + 0.075f, 0.25f + 0.1f, 1, 0},       // on the circle, 3-4-5 (scaled)
        {0.5f + 0.1f, 0.25f + 0.1f, 0, 0},         // inside the circle's box, outside the circle
        {-0.5f - 0.125f, 0.25f - 0.0625f, 0, 1},   // the square's corner
        {-0.5f + 0.125f, 0.25f + 0.07f, 0, 0},     // just above the square
    };
    int expectedRound = 0, expectedSquare = 0;
    for (const Case& c : cases) {
        PressAt(c.x, c.y);
        expectedRound += c.round;
        expectedSquare += c.square;
        EXPECT_EQ(round->clicks, expectedRound) << c.x << "," << c.y;
        EXPECT_EQ(square->clicks, expectedSquare) << c.x << "," << c.y;
    }
}

TEST_F(Controls, AHiddenButtonAndAButtonOfAnotherPageDoNotTakeThePress)
{
    CurrentPage.store(Page::Selection);
    auto* hidden = Make<Counted>(Page::Selection, PaneRect{0, 0, 0.1f, 0.1f});
    auto* otherPage = Make<Counted>(Page::Colouring, PaneRect{0, 0, 0.1f, 0.1f});
    auto* under = Make<Counted>(Page::Selection, PaneRect{0.05f, 0, 0.1f, 0.1f});
    auto* last = Make<Counted>(Page::Selection, PaneRect{0.05f, 0, 0.1f, 0.1f});
    hidden->visible = false;
    PressAt(0.02f, 0);
    EXPECT_EQ(hidden->clicks, 0);
    EXPECT_EQ(otherPage->clicks, 0);
    // Two visible buttons overlap there: only the first built clicks.
    EXPECT_EQ(under->clicks, 1);
    EXPECT_EQ(last->clicks, 0);
}

TEST_F(Controls, CheckboxesAndRadioButtonsShowAndChangeTheirBoundValues)
{
    CurrentPage.store(Page::Settings);
    std::atomic<bool> flag{false};
    std::atomic<std::uint32_t> quality{1};
    RadioGroup group;
    group.selected = &quality;
    CDialog* dialog = nullptr;
    CCheckbox* box = nullptr;
    ASSERT_TRUE(OnRenderThread([&] {
        auto d = std::make_unique<CDialog>(std::array<float, 4>{-1, -1, 1, 1}, LocalizedText::Same(u"Test"), false);
        dialog = d.get();
        group.dialog = dialog;
        for (int i = 0; i < 3; ++i)
            owned_.push_back(std::make_unique<CRadiobutton>(-0.025f, 0.3f - 0.15f * static_cast<float>(i), group, u"choice"));
        BuildText(dialog->Text());
        auto b = std::make_unique<CCheckbox>(Page::Settings, 0.5f, 0.0f, &flag, u"speaker", u"mute");
        box = b.get();
        owned_.push_back(std::move(d));
        owned_.push_back(std::move(b));
    }));
    ASSERT_EQ(group.buttons.size(), 3u);
    // The radio buttons were added to the dialog's children after its frame and texts.
    EXPECT_EQ(dialog->Children().back(), group.buttons[2]);
    auto checked = [&] {
        std::vector<bool> states;
        OnRenderThread([&] {
            for (CRadiobutton* b : group.buttons)
                states.push_back(b->IsChecked());
        });
        return states;
    };
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    PressAt(-0.025f, 0.0f);
    EXPECT_EQ(quality, 2u);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    PressAt(-0.025f, 0.0f); // the selected one again: stays selected
    EXPECT_EQ(quality, 2u);
    PressAt(-0.025f, 0.3f);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));

    PressAt(0.5f, 0.0f);
    EXPECT_TRUE(flag);
    PressAt(0.5f, 0.0f);
    EXPECT_FALSE(flag);
    flag = true; // changed elsewhere: shown at the next draw
    EXPECT_TRUE(box->IsChecked());
}

TEST_F(Controls, ATwoStateButtonIsDrawnInItsTintWhenCheckedAndGreyWhenNot)
{
    std::atomic<bool> flag{true};
    CCheckbox* box = nullptr;
    ASSERT_TRUE(OnRenderThread([&] {
        // Larger than a real one, so it fills enough pixels to judge.
        auto b = std::make_unique<CCheckbox>(Page::Settings, 0.0f, 0.3f, &flag, u"speaker", u"mute");
        box = b.get();
        Kernel::SceneRoot()->world->Add(box);
        owned_.push_back(std::move(b));
    }));
    // How blue the button's face is: the checked tint is blue, the unchecked one grey.
    auto blueness = [&] {
        EXPECT_TRUE(WaitFrames(3));
        // The button's centre on a 1920 x 1080 screen: x 0 -> 960, y 0.3 -> 540 - 0.3 / 0.5625 * 540.
        const auto shot = Testing::GrabScreen(950, 242, 21, 21);
        EXPECT_TRUE(shot.has_value());
        long sum = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                const Testing::Pixel p = shot->At(x, y);
                sum += p.b - p.r;
            }
        return sum;
    };
    const long on = blueness();
    flag = false;
    const long off = blueness();
    EXPECT_GT(on, 441 * 40) << on;
    EXPECT_LT(off, 441 * 5) << off;
    OnRenderThread([&] { std::erase(Kernel::SceneRoot()->world->Children(), static_cast<Renderer::CZorva*>(box)); });
}

} // namespace
} // namespace Zorva::GUI
