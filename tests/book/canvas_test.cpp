// The canvas on a real render thread: the palette maps' textures and what they upload, colours
// moving between the maps and the picture records, and the picture pane's two gestures.
#include "book/canvas.h"
#include "file/current_art.h"
#include "gui/pointer.h"
#include "gui/sound.h"
#include "kernel/persistent_singleton.h"
#include "renderer/scene.h"
#include "tests/renderer/dds_builder.h"
#include "tests/renderer/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Zorva::GUI {
namespace {

using Kernel::Channel;
using Kernel::CEventRegistry;

class Canvas : public Testing::SceneFixture {
protected:
    void SetUp() override
    {
        Start(0);
        const auto ghost = Testing::MakeDds({4, 4, 1, 29}, std::vector<std::uint8_t>(4 * 4 * 4, 0));
        Renderer::HandleTexturePayload(u"ghost", ghost.data(), ghost.size());
        ASSERT_TRUE(WaitFrames(2));
        ASSERT_TRUE(OnRenderThread([this] {
            first_ = std::make_unique<CPaletteMap>(u"palette");
            second_ = std::make_unique<CPaletteMap>(u"palette2");
        }));
    }
    void TearDown() override
    {
        OnRenderThread([this] {
            canvas_.reset();
            first_.reset();
            second_.reset();
        });
        if (kernel_ && kernel_->currentArt)
            kernel_->currentArt->current = nullptr;
        SceneFixture::TearDown();
    }
    // Runs the work on the render thread at this frame time (the frames in between keep their own).
    void At(double frameTime, const std::function<void()>& work)
    {
        OnRenderThread([&] {
            FrameTime = frameTime;
            work();
        });
    }
    // The first map's off-screen pass at this frame time.
    void Upload(double frameTime)
    {
        At(frameTime, [&] {
            const std::uint32_t pass = Renderer::RenderPass;
            Renderer::RenderPass = Renderer::kPassOffscreen;
            first_->Render();
            Renderer::RenderPass = pass;
        });
    }
    static File::PictureEntry Picture(const std::u16string& name, const Rgba& fill)
    {
        File::PictureEntry p{name, File::ArtRecord{}};
        for (std::size_t i = 1; i < p.second.colours.size(); ++i)
            p.second.colours[i].Assign(fill[0], fill[1], fill[2], fill[3]);
        return p;
    }

    std::unique_ptr<CPaletteMap> first_, second_;
    std::unique_ptr<CCanvas> canvas_;
};

TEST_F(Canvas, EveryFrameUploadsAllEntriesAndTheOutlineCyclesExceptOnThePrintPage)
{
    OnRenderThread([&] {
        (*first_)[4095].Assign(0, 0, 1, 1);
        (*first_)[1].Assign(1, 0, 0, 1);
    });
    CurrentPage.store(Page::Colouring);
    const double s = 12.5;
    Upload(s);
    const auto& texels = first_->Texels();
    EXPECT_EQ(texels[4095], PaletteTexel({0, 0, 1, 1}));
    EXPECT_EQ(texels[1], PaletteTexel({1, 0, 0, 1}));
    EXPECT_EQ(texels[2], PaletteTexel(kOpaqueWhite));
    const Rgba outline{static_cast<float>((std::sin(2 * s) + 1) / 2), static_cast<float>((std::sin(1.25 * s) + 1) / 2),
                       static_cast<float>((std::sin(0.25 * s) + 1) / 2), 1};
    EXPECT_EQ(texels[0], PaletteTexel(outline));
    CurrentPage.store(Page::Printing);
    Upload(s);
    EXPECT_EQ(texels[0], PaletteTexel(kOpaqueBlack));
    // Both textures are in the store under their keys.
    OnRenderThread([&] {
        auto& textures = Kernel::SceneRoot()->textures;
        EXPECT_TRUE(textures.Find(u":palette").has_value());
        EXPECT_TRUE(textures.Find(u":palette2").has_value());
    });
}

TEST_F(Canvas, CommittingKeepsTheColouringInThePictureItBelongsTo)
{
    File::PictureEntry cat = Picture(u"cat", kOpaqueWhite), dog = Picture(u"dog", {0, 1, 0, 1});
    At(50.0, [&] {
        first_->LoadColours(cat);
        (*first_)[5].SetColour({1, 0, 0, 1}); // still fading when committed: kept as its end colour
        (*first_)[7].SetColour({0, 0, 1, 1});
        CommitColours(*first_, *second_, &cat);
    });
    EXPECT_EQ(cat.second.colours[5].r, 1.0f);
    EXPECT_EQ(cat.second.colours[5].g, 0.0f);
    EXPECT_EQ(cat.second.colours[7].b, 1.0f);
    EXPECT_TRUE(cat.second.colours[6].IsOpaqueWhite());
    EXPECT_EQ(cat.second.colours[0].r, 0.0f); // the outline's record is not the map's
    EXPECT_EQ(second_->Owner(), &cat);
    // The selection page has just made the dog current, and the program quits: the cat's colours
    // must not land in the dog.
    OnRenderThread([&] {
        (*first_)[9].Assign(1, 1, 0, 1);
        CommitColours(*first_, *second_, &dog);
    });
    EXPECT_EQ(cat.second.colours[9].b, 0.0f);
    EXPECT_EQ(dog.second.colours[9].r, 0.0f);
    EXPECT_EQ(first_->Owner(), &dog);
    // Blank: everything fades to white; the record changes only with the next commit.
    At(60.0, [&] {
        first_->LoadColours(cat);
        ClearColours(*first_);
    });
    Upload(60.375);
    EXPECT_EQ(first_->Texels()[5], PaletteTexel({1, 0.5f, 0.5f, 1}));
    EXPECT_EQ(cat.second.colours[5].g, 0.0f);
    OnRenderThread([&] { CommitColours(*first_, *second_, &cat); });
    for (std::size_t i = 1; i < File::kRegionCount; ++i)
        ASSERT_TRUE(cat.second.colours[i].IsOpaqueWhite()) << i;
}

TEST_F(Canvas, APressColoursTheRegionUnderThePointerAndADraggedColourIsDroppedOnRelease)
{
    std::vector<std::u16string> jingles;
    GetSoundHooks().playJingle = [&](const std::u16string& name) { jingles.push_back(name); };
    // A picture of 4 x 2 regions; the texel of region 6 is an outline.
    std::vector<std::uint8_t> dds(148 + 2 * 8, 0);
    dds[12] = 2;
    dds[16] = 4;
    for (int i = 0; i < 8; ++i)
        dds[148 + 2 * static_cast<size_t>(i)] = static_cast<std::uint8_t>(i == 5 ? 15 : ((i + 1) << 4));
    File::PictureEntry picture = Picture(u"grid", kOpaqueWhite);
    picture.second.pixels = dds;
    kernel_->currentArt.Emplace();
    kernel_->currentArt->current = &picture;
    const std::array<float, 4> rect{-0.5f, -0.25f, 0.5f, 0.25f};
    OnRenderThread([&] {
        canvas_ = std::make_unique<CCanvas>(rect, *first_);
        first_->LoadColours(picture);
    });
    CurrentPage.store(Page::Colouring);
    SelectedColour = {0, 0, 1, 1};
    auto fire = [&](float x, float y, Channel channel) {
        PointerX.store(x);
        PointerY.store(y);
        At(100.0, [&] { CEventRegistry::Instance().Fire(channel); });
    };
    // What a region shows once its fade is over.
    auto shown = [&](std::size_t region) {
        Rgba c;
        At(101.0, [&] { c = (*first_)[region].Shown(); });
        return c;
    };
    // Column 0 is at the x1 (screen-left) edge, row 0 at the top; the last row and column are
    // reached only at the opposite edges.
    fire(0.4f, 0.2f, Channel::Press);
    EXPECT_EQ(shown(1), SelectedColour);
    ASSERT_EQ(jingles.size(), 1u);
    EXPECT_TRUE(jingles[0] == u"paint1" || jingles[0] == u"paint2");
    // An outline: the sound, and no colour anywhere.
    fire(0.0f, -0.25f, Channel::Press);
    EXPECT_EQ(jingles.size(), 2u);
    for (std::size_t r = 2; r < 9; ++r)
        EXPECT_EQ(shown(r), kOpaqueWhite) << r;
    // A release over the picture colours only when a colour was dragged there.
    PaintDrag = false;
    fire(-0.5f, 0.25f, Channel::Release);
    EXPECT_EQ(shown(4), kOpaqueWhite);
    EXPECT_EQ(jingles.size(), 2u);
    PaintDrag = true;
    SelectedColour = {1, 1, 0, 1};
    fire(-0.5f, 0.25f, Channel::Release);
    EXPECT_EQ(shown(4), SelectedColour);
    EXPECT_EQ(jingles.size(), 3u);
    // Not on the colouring page: nothing.
    CurrentPage.store(Page::Selection);
    fire(-0.5f, -0.25f, Channel::Press);
    EXPECT_EQ(shown(8), kOpaqueWhite);
    GetSoundHooks() = {};
}

} // namespace
} // namespace Zorva::GUI
