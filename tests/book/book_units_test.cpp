// The colouring book's rules that need no drawing: the region under the pointer, a region's fade,
// the palette's colours and layout, the page switch with its music, pointer and help rules, and
// the information pages' text blocks.
#include "audio/change_cue.h"
#include "book/about.h"
#include "book/book.h"
#include "book/canvas.h"
#include "book/pages.h"
#include "book/palette.h"
#include "file/content_store.h"
#include "file/current_art.h"
#include "kernel/strings.h"
#include "gui/sound.h"
#include "kernel/font_metrics.h"
#include "kernel/load_stage.h"
#include "kernel/persistent_singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace Zorva {
namespace {

using GUI::Rgba;

// A region map W x H whose texel at (row, column) is region row * W + column + 1, with some ink
// in the low bits; texels listed in `outline` are region 0.
std::vector<std::uint8_t> RegionMap(std::uint32_t w, std::uint32_t h, std::vector<std::pair<int, int>> outline = {})
{
    std::vector<std::uint8_t> dds(148 + 2 * w * h, 0);
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dds[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(12, h);
    put32(16, w);
    for (std::uint32_t r = 0; r < h; ++r)
        for (std::uint32_t c = 0; c < w; ++c) {
            std::uint32_t texel = ((r * w + c + 1) << 4) | 3;
            for (auto [orow, ocol] : outline)
                if (static_cast<std::uint32_t>(orow) == r && static_cast<std::uint32_t>(ocol) == c)
                    texel = 15;
            dds[148 + 2 * (r * w + c)] = static_cast<std::uint8_t>(texel);
            dds[149 + 2 * (r * w + c)] = static_cast<std::uint8_t>(texel >> 8);
        }
    return dds;
}

TEST(RegionAt, TheFourEdgesOfThePaneReadTheEdgesOfTheMap)
{
    // x grows toward the screen's left: x1 = 0.5 is the pane's left edge on screen, column 0.
    const std::array<float, 4> pane{-0.5f, -0.25f, 0.5f, 0.25f};
    const GUI::CanvasMapping m = GUI::CanvasMapping::Of(pane);
    const auto map = RegionMap(5, 4, {{1, 2}});
    struct Case {
        const char* where;
        float x, y;
        std::uint32_t region;
    };
    const Case cases[] = {
        {"top, x1 edge", 0.5f, 0.25f, 1},
        {"top, x0 edge", -0.5f, 0.25f, 5},
        {"bottom, x1 edge", 0.5f, -0.25f, 16},
        {"bottom, x0 edge", -0.5f, -0.25f, 20},
        {"centre: an outline texel", 0.0f, 0.0f, 0},
        {"a hair outside the top", 0.5f, 0.2500001f, 1},
        {"a hair outside the x0 edge", -0.5000001f, -0.25f, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUI::RegionAt(map, m, c.x, c.y), c.region) << c.where;
}

TEST(RegionAt, AShortOrEmptyImageReadsAsTheOutline)
{
    const GUI::CanvasMapping m = GUI::CanvasMapping::Of({-0.5f, -0.25f, 0.5f, 0.25f});
    auto cut = RegionMap(5, 4);
    cut.resize(148 + 2 * 10); // the last two rows are missing
    EXPECT_EQ(GUI::RegionAt(cut, m, 0.5f, 0.25f), 1u);
    EXPECT_EQ(GUI::RegionAt(cut, m, -0.5f, -0.25f), 0u);
    EXPECT_EQ(GUI::RegionAt({}, m, 0, 0), 0u);
    EXPECT_EQ(GUI::RegionAt(RegionMap(0, 0), m, 0, 0), 0u);
}

void ExpectColour(const Rgba& got, const Rgba& want)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-5) << "channel " << i;
}

TEST(RegionColour, ASecondChangeStartsFromTheBlendShownAtThatMoment)
{
    FrameTime = 10.0;
    GUI::CColorIdx colour;
    ExpectColour(colour.Shown(), GUI::kOpaqueWhite); // idle: the colour itself
    colour.SetColour({1, 0, 0, 1});
    FrameTime = 10.375; // half way
    ExpectColour(colour.Shown(), {1, 0.5f, 0.5f, 1});
    colour.SetColour({0, 0, 1, 1});
    ExpectColour(colour.Shown(), {1, 0.5f, 0.5f, 1}); // no jump
    FrameTime = 10.75;
    ExpectColour(colour.Shown(), {0.5f, 0.25f, 0.75f, 1});
    FrameTime = 11.125;
    ExpectColour(colour.Shown(), {0, 0, 1, 1});
    FrameTime = 30.0;
    ExpectColour(colour.Shown(), {0, 0, 1, 1});
    // Assigning is immediate, even in the middle of a fade.
    colour.SetColour({0, 1, 0, 1});
    FrameTime = 30.1;
    colour.Assign(1, 1, 0, 1);
    ExpectColour(colour.Shown(), {1, 1, 0, 1});
}

TEST(Palette, TwentyEightColoursInFourColumnsOfSeven)
{
    // The rectangle the page set gives the palette, in scene units.
    const std::array<float, 4> rect{-1, -0.52f * 0.5625f, -0.460255f, 0.5625f};
    const GUI::PaneRect first = GUI::PaletteButtonPlace(rect, 0);
    EXPECT_NEAR(first.x, -0.557755f, 1e-6);
    EXPECT_NEAR(first.y, 0.38281251f, 1e-6);
    const float columnStep = first.x - GUI::PaletteButtonPlace(rect, 7).x;
    const float rowStep = first.y - GUI::PaletteButtonPlace(rect, 1).y;
    EXPECT_GT(columnStep, 2 * first.w); // neighbours do not touch
    EXPECT_GT(rowStep, 2 * first.h);
    for (std::size_t k = 0; k < GUI::kPaletteSize; ++k) {
        SCOPED_TRACE(k);
        const GUI::PaneRect b = GUI::PaletteButtonPlace(rect, k);
        EXPECT_NEAR(b.x, first.x - static_cast<float>(k / 7) * columnStep, 1e-5);
        EXPECT_NEAR(b.y, first.y - static_cast<float>(k % 7) * rowStep, 1e-5);
        EXPECT_FLOAT_EQ(b.w, first.w);
        EXPECT_FLOAT_EQ(b.h, first.h);
        // Inside the dialog's frame, below its title.
        EXPECT_GT(b.x - b.w, rect[0] + 0.0325f);
        EXPECT_LT(b.x + b.w, rect[2] - 0.0325f);
        EXPECT_GT(b.y - b.h, rect[1] + 0.0325f);
        EXPECT_LT(b.y + b.h, rect[3] - 0.10968749f);
    }
    const Rgba lightRed{1, 0.400863647f, 0.400863647f, 1};
    EXPECT_EQ(GUI::kPalette[0], lightRed);
    EXPECT_EQ(GUI::kPalette[6], GUI::kOpaqueWhite);
    EXPECT_EQ(GUI::kPalette[27], GUI::kOpaqueBlack);
    EXPECT_EQ(GUI::kPalette[7], (Rgba{1, 0, 0, 1}));     // a row is one hue, darker to the right
    EXPECT_EQ(GUI::kPalette[14], (Rgba{0.400863647f, 0, 0, 1}));
    EXPECT_EQ(GUI::kPalette[21], (Rgba{0.0872430205f, 0, 0, 1}));
    EXPECT_EQ(GUI::kPalette[12], (Rgba{0.893288851f, 0.531049192f, 0, 1}));
}

TEST(PaletteTexel, BytesAreRedGreenBlueAndOpaque)
{
    EXPECT_EQ(GUI::PaletteTexel({1, 0.5f, 0, 0}), 0xFF007FFFu);
    EXPECT_EQ(GUI::PaletteTexel({0.400863647f, 0, 1, 1}), 0xFFFF0066u);
    EXPECT_EQ(GUI::PaletteKey(u"palette"), u":palette");
    EXPECT_EQ(GUI::PaletteKey(u":palette2"), u":palette2");
}

TEST(SwitchPage, TheMusicPointerSnapshotAndHelpFollowThePage)
{
    Kernel::CPersistentSingleton kernel(Kernel::CPersistentSingleton::Bare{});
    kernel.changeCue.Emplace();
    std::vector<std::size_t> resets;
    GUI::GetSoundHooks().resetQueue = [&](std::size_t group) { resets.push_back(group); };
    LoadStage.store(kStageRunning);
    struct Step {
        Page to;
        bool music;
        int pointer;
    };
    const Step steps[] = {
        {Page::Selection, false, 1}, // the first page: from no page, no change
        {Page::Colouring, true, 1},  // OK
        {Page::Printing, false, 0},  // print: never to the print page
        {Page::Colouring, false, 1}, // printing ended: the visit leaves the music alone
        {Page::Selection, true, 1},  // exit
        {Page::Colouring, true, 1},
    };
    Page previous = Page::None;
    double t = 100.0;
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.to));
        FrameTime = (t += 1.0);
        kernel.changeCue->start = 0.0;
        LastMusicVolume.store(0.5f);
        SnapshotAttached.store(true);
        resets.clear();
        Book::SwitchPage(s.to);
        EXPECT_EQ(CurrentPage.load(), s.to);
        EXPECT_EQ(PreviousPage.load(), previous);
        EXPECT_EQ(PointerEnabled.load(), s.pointer);
        EXPECT_EQ(kernel.changeCue->start == FrameTime, s.music);
        EXPECT_EQ(LastMusicVolume.load(), s.music ? 1.0f : 0.5f);
        // Entering the print page re-arms its snapshot.
        EXPECT_EQ(SnapshotAttached.load(), s.to != Page::Printing);
        EXPECT_EQ(resets, std::vector<std::size_t>{2}); // spoken help stops
        previous = s.to;
    }
    // Before loading has finished the pointer stays off.
    LoadStage.store(13);
    Book::SwitchPage(Page::Selection);
    EXPECT_EQ(PointerEnabled.load(), 0);
    GUI::GetSoundHooks() = {};
}

TEST(TextBlocks, EachBlockInTheLanguageOfTheRunIsDarkerAndLowerByItsLineBreaks)
{
    Kernel::CFontMetrics font;
    font.lineHeight = 0.1f;
    Kernel::Glyph glyph;
    glyph.rect[2] = 0.01f;
    glyph.rect[3] = 0.02f;
    glyph.advance = 0.01f;
    font.glyphs[u'a'] = glyph;
    // The slots differ in their line breaks, so a block shows which one was laid out.
    const LocalizedText text = LocalizedText::Make(u"a\na\na\na", u"a\na\na", u"a", u"a\na");
    struct Case {
        std::uint16_t language;
        int breaks;
    };
    const Case cases[] = {{LangPolish, 0}, {LangRussian, 1}, {LangBritish, 2}, {LangAmerican, 3}, {0x0407, 3}};
    const std::uint16_t language = LanguageId.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageId.store(c.language);
        Renderer::CVertices<Renderer::VERTEXFONT> collection;
        GUI::TextBlockPen pen{0.75f, -0.6f, 0.5f};
        GUI::LayoutTextBlock(collection, font, text, pen);
        // Two breaks: the next block is 0.4845 x 3.82 line heights lower.
        const float lines = 2.0f + 0.91f * static_cast<float>(c.breaks);
        const float second = 0.75f - 0.1f * 0.4845f * lines;
        EXPECT_NEAR(pen.row, second, 1e-6);
        EXPECT_NEAR(pen.level, 0.425f, 1e-6);
        EXPECT_FLOAT_EQ(pen.column, -0.6f);
        GUI::LayoutTextBlock(collection, font, text, pen);
        EXPECT_NEAR(pen.level, 0.35f, 1e-6);
        // Each block in its own colour (level, 0, 0.2 level), its first line at its row, one line
        // per break more below it, starting at the same column.
        for (const auto& [level, row] : {std::pair{0.5f, 0.75f}, {0.425f, second}}) {
            std::set<float> ys;
            float left = -1.0f;
            for (const Renderer::VERTEXFONT& v : collection.vertices)
                if (std::fabs(v.colour[0] - level) < 1e-6f) {
                    EXPECT_FLOAT_EQ(v.colour[1], 0.0f);
                    EXPECT_NEAR(v.colour[2], 0.2f * level, 1e-6);
                    ys.insert(v.position[1]);
                    left = std::max(left, v.position[0]);
                }
            ASSERT_FALSE(ys.empty()) << level;
            EXPECT_NEAR(*ys.rbegin(), row * 0.5625f, 1e-6) << level;
            EXPECT_EQ(ys.size(), 2u * static_cast<size_t>(c.breaks + 1)) << level; // top and bottom of each line
            EXPECT_NEAR(left, 0.6f, 1e-6) << level;
        }
    }
    LanguageId.store(language);
}

TEST(TrimPictures, OnlyTheCurrentAndTheFirstPictureKeepTheirPixels)
{
    Kernel::CPersistentSingleton kernel(Kernel::CPersistentSingleton::Bare{});
    kernel.contentStore.Emplace();
    kernel.currentArt.Emplace();
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) {
        File::ArtRecord record;
        record.pixels = RegionMap(4, 4);
        kernel.contentStore->AddPicture(name, std::move(record));
    }
    kernel.currentArt->atStart = kernel.contentStore->FindPicture(u"a");
    kernel.currentArt->current = kernel.contentStore->FindPicture(u"c");
    Book::TrimPictures();
    for (const auto& [name, record] : kernel.contentStore->pictures)
        EXPECT_EQ(record.pixels.empty(), name == u"b" || name == u"d") << WideToUtf8(name);
    kernel.currentArt->current = kernel.currentArt->atStart = nullptr;
}

} // namespace
} // namespace Zorva
