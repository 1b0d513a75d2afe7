// The page set on a real render thread with small pictures: built when loading ends and built
// again keeping the page, the selection page stepping round the pictures with its wipe, OK during
// a wipe, the toolbox's buttons, the parent's buttons on the selection page, and the settings
// page's controls bound to the pending settings.
#include "audio/change_cue.h"
#include "book/book.h"
#include "book/canvas.h"
#include "book/palette.h"
#include "book/pages.h"
#include "file/container.h"
#include "file/content_store.h"
#include "file/current_art.h"
#include "gui/pointer.h"
#include "gui/sound.h"
#include "kernel/config.h"
#include "kernel/load_stage.h"
#include "renderer/resources.h"
#include "tests/renderer/dds_builder.h"
#include "tests/renderer/scene_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Zorva {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Kernel::Channel;
using Kernel::CEventRegistry;
using CFullRequirements = CWorld::CFullRequirements;

// A 4 x 2 region map: regions 1 to 8, row by row.
std::vector<std::uint8_t> RegionMap()
{
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 8; ++i) {
        const int texel = (i + 1) << 4;
        texels.push_back(static_cast<std::uint8_t>(texel));
        texels.push_back(static_cast<std::uint8_t>(texel >> 8));
    }
    return Testing::MakeDds({4, 2, 1, 57}, texels);
}

class PageSet : public Testing::SceneFixture {
protected:
    void SetUp() override
    {
        Start(0);
        kernel_->contentStore.Emplace();
        kernel_->currentArt.Emplace();
        // The cue's fade registers on the frame channel, which the render thread reads.
        ASSERT_TRUE(OnRenderThread([this] { kernel_->changeCue.Emplace(); }));
        const auto icon = Testing::MakeDds({4, 4, 1, 29}, std::vector<std::uint8_t>(4 * 4 * 4, 0));
        for (const char16_t* name : {u"ghost", u"left", u"right", u"wrist", u"exit", u"setup", u"speaker", u"mute",
                                     u"help", u"new", u"print", u"no", u"checked", u"dummy", u"radio", u"ok", u"(c)",
                                     u"i", u"logo"})
            Renderer::HandleTexturePayload(name, icon.data(), icon.size());
        // The first picture as loading leaves it, with its pixels and texture; the others only
        // packed, as loaded, until the selection shows them.
        File::ArtRecord first;
        first.pixels = RegionMap();
        Renderer::HandleTexturePayload(u"apple", first.pixels.data(), first.pixels.size());
        kernel_->contentStore->AddPicture(u"apple", std::move(first));
        for (const char16_t* name : {u"bird", u"cat"}) {
            const std::u16string path = std::u16string(name) + u".zorva-art";
            const std::vector<std::uint8_t> map = RegionMap();
            File::ArtRecord record;
            ASSERT_TRUE(File::BuildContainer(map.data(), map.size(), path, record.packed));
            ASSERT_FALSE(File::OpenContainerImage(record.packed, File::NameKeyBytes(path)));
            kernel_->contentStore->AddPicture(name, std::move(record));
        }
        File::PictureEntry* apple = kernel_->contentStore->FindPicture(u"apple");
        kernel_->currentArt->current = kernel_->currentArt->atStart = apple;
        GUI::GetSoundHooks().playJingle = [this](const std::u16string& name) { jingles_.push_back(name); };
        GUI::GetSoundHooks().describe = [this](const std::u16string& name) { spoken_.push_back(name); };
        GUI::GetSoundHooks().say = [this](const std::vector<std::u16string>& names) { said_.push_back(names); };
        ASSERT_TRUE(WaitFrames(2));
        LoadStage.store(kStageRunning);
        ASSERT_TRUE(OnRenderThread([] {
            Book::CreatePages();
            Book::ShowCurrentPicture();
        }));
        pages_ = CFullRequirements::Current();
        ASSERT_NE(pages_, nullptr);
    }
    void TearDown() override
    {
        GUI::GetSoundHooks() = {};
        kernel_->currentArt->current = kernel_->currentArt->atStart = nullptr;
        SceneFixture::TearDown();
    }
    // On the render thread, inside one piece of work (so no frame of the render thread's own,
    // with its own clock, comes in between): a press and release at a place and frame time, as
    // the pointer commands hand them round ...
    static void Tap(float x, float y, double at)
    {
        GUI::PointerX.store(x);
        GUI::PointerY.store(y);
        FrameTime = at;
        Book::OnPointerDown();
        CEventRegistry::Instance().Fire(Channel::Press);
        Book::OnPointerUp();
        CEventRegistry::Instance().Fire(Channel::Release);
        Book::AfterRelease();
    }
    // ... and the frame channel at a frame time.
    static void Frame(double at)
    {
        FrameTime = at;
        CEventRegistry::Instance().Fire(Channel::Frame);
    }
    std::u16string Current() const { return kernel_->currentArt->current->first; }
    static bool HasTexture(const std::u16string& name) { return Kernel::SceneRoot()->textures.Find(name).has_value(); }

    CFullRequirements* pages_ = nullptr;
    std::vector<std::u16string> jingles_, spoken_;
    std::vector<std::vector<std::u16string>> said_;
};

constexpr float kBottom = -0.47625f;

TEST_F(PageSet, BuiltWhenLoadingEndsAndBuiltAgainKeepingThePage)
{
    EXPECT_EQ(CurrentPage.load(), Page::Selection);
    EXPECT_EQ(PointerEnabled.load(), 1);
    EXPECT_TRUE(Book::PageBuilt(Page::Selection));
    EXPECT_TRUE(Book::PageBuilt(Page::Colouring));
    EXPECT_TRUE(Book::PageBuilt(Page::Printing));
    EXPECT_TRUE(Book::PageBuilt(Page::Settings));
    EXPECT_TRUE(Book::PageBuilt(Page::About));
    EXPECT_TRUE(Book::PageBuilt(Page::Description));
    OnRenderThread([] {
        Book::SwitchPage(Page::Colouring);
        Book::CreatePages();
    });
    CFullRequirements* again = CFullRequirements::Current();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CurrentPage.load(), Page::Colouring);
    EXPECT_EQ(PointerEnabled.load(), 1);
    OnRenderThread([&] {
        auto& children = Kernel::SceneRoot()->world->Children();
        EXPECT_EQ(std::count_if(children.begin(), children.end(),
                                [](Renderer::CZorva* c) { return dynamic_cast<CFullRequirements*>(c) != nullptr; }),
                  1);
        EXPECT_EQ(children.back(), again);
        // The palette texture the pictures read is the new page set's.
        EXPECT_TRUE(Kernel::SceneRoot()->textures.Find(u":palette").has_value());
    });
    ASSERT_TRUE(WaitFrames(2));
}

TEST_F(PageSet, TheSelectionPageStepsRoundThePicturesWithAWipe)
{
    ASSERT_TRUE(OnRenderThread([&] {
        GUI::CArtSelectionDialog& selection = pages_->Selection();
        EXPECT_FALSE(HasTexture(u"bird"));
        // The right arrow: the next picture comes in from the right over 0.75 s, unpacked and with
        // its texture made as it is shown.
        Tap(-0.901627f, 0, 100.0);
        EXPECT_EQ(Current(), u"bird");
        EXPECT_TRUE(HasTexture(u"bird"));
        EXPECT_EQ(kernel_->contentStore->FindPicture(u"bird")->second.pixels, RegionMap());
        EXPECT_EQ(selection.SecondPreview().PictureName(), u"bird");
        EXPECT_EQ(selection.FirstPreview().PictureName(), u"apple");
        EXPECT_TRUE(selection.Slide().Running());
        Frame(100.375);
        EXPECT_TRUE(selection.SecondPreview().IsVisible());
        EXPECT_FLOAT_EQ(selection.FirstPreview().T0(), 0.5f);
        EXPECT_FLOAT_EQ(selection.SecondPreview().T1(), 0.5f);
        Frame(100.8);
        EXPECT_TRUE(selection.Slide().Done());
        EXPECT_FALSE(selection.SecondPreview().IsVisible());
        EXPECT_EQ(selection.FirstPreview().PictureName(), u"bird");
        EXPECT_FLOAT_EQ(selection.FirstPreview().T0(), 0.0f);
        EXPECT_FLOAT_EQ(selection.FirstPreview().T1(), 1.0f);
        EXPECT_EQ(pages_->ArtPage().picture.Canvas().PictureName(), u"bird");
        // Round the ends both ways; a step during a wipe starts the wipe again.
        Tap(-0.901627f, 0, 101.0);
        Tap(-0.901627f, 0, 101.1);
        EXPECT_EQ(Current(), u"apple");
        // The picture passed over mid-wipe is on no pane any more: its texture goes. The one the
        // wipe leaves and the start picture keep theirs.
        EXPECT_FALSE(HasTexture(u"cat"));
        EXPECT_TRUE(HasTexture(u"bird"));
        EXPECT_TRUE(HasTexture(u"apple"));
        Tap(0.901627f, 0, 101.2);
        EXPECT_EQ(Current(), u"cat");
        EXPECT_TRUE(HasTexture(u"cat"));
        Frame(101.5);
        EXPECT_GT(selection.FirstPreview().T1(), 0.5f); // a step back: the new picture grows from the left
        EXPECT_LT(selection.FirstPreview().T1(), 1.0f);
        EXPECT_FLOAT_EQ(selection.FirstPreview().T0(), 0.0f);
        // OK during the wipe: the colouring page opens on the new picture with its colours at once.
        kernel_->contentStore->FindPicture(u"cat")->second.colours[3].Assign(0, 1, 0, 1);
        Tap(0, kBottom, 101.6);
        EXPECT_EQ(CurrentPage.load(), Page::Colouring);
        EXPECT_TRUE(selection.Slide().Done());
        EXPECT_EQ(pages_->ArtPage().picture.Canvas().PictureName(), u"cat");
        EXPECT_EQ(pages_->FirstMap().Owner(), kernel_->contentStore->FindPicture(u"cat"));
        EXPECT_EQ(pages_->FirstMap()[3].Target(), (GUI::Rgba{0, 1, 0, 1}));
        EXPECT_EQ(std::count(jingles_.begin(), jingles_.end(), u"focus"), 1);
    }));
}

TEST_F(PageSet, TheToolboxStartsAgainSpeaksPrintsAndGoesBack)
{
    ASSERT_TRUE(OnRenderThread([&] {
        Tap(0, kBottom, 50.0); // OK
        ASSERT_EQ(CurrentPage.load(), Page::Colouring);
        File::PictureEntry& apple = *kernel_->contentStore->FindPicture(u"apple");
        // A colour on the picture, then blank: it fades to white, the record keeps it until a commit.
        pages_->FirstMap()[2].Assign(1, 0, 0, 1);
        Tap(-0.557755f, kBottom, 51.0);
        EXPECT_EQ(pages_->FirstMap()[2].Target(), GUI::kOpaqueWhite);
        // Help, with printing allowed and not.
        Tap(-0.787003f, kBottom, 52.0);
        kernel_->config->current.printer = false;
        Tap(-0.787003f, kBottom, 53.0);
        EXPECT_EQ(spoken_, (std::vector<std::u16string>{u"help_art_print", u"help_art"}));
        // The print button is hidden now; with the parent's override it shows and works.
        Tap(-0.672379f, kBottom, 54.0);
        EXPECT_EQ(CurrentPage.load(), Page::Colouring);
        GUI::ButtonsOverride.store(true);
        pages_->FirstMap()[5].Assign(0, 0, 1, 1);
        Tap(-0.672379f, kBottom, 55.0);
        EXPECT_EQ(CurrentPage.load(), Page::Printing);
        EXPECT_EQ(PointerEnabled.load(), 0);
        EXPECT_EQ(apple.second.colours[5].b, 1.0f); // committed before printing
        // No printing here: the child is back with the "no" jingle at the end of the frame.
        jingles_.clear();
        Book::AfterMainPass();
        EXPECT_EQ(CurrentPage.load(), Page::Colouring);
        EXPECT_EQ(PointerEnabled.load(), 1);
        EXPECT_EQ(jingles_, std::vector<std::u16string>{u"no"});
        GUI::ButtonsOverride.store(false);
        // Exit: back to the selection page with the colouring kept.
        pages_->FirstMap()[7].Assign(0, 1, 0, 1);
        Tap(-0.901627f, kBottom, 56.0);
        EXPECT_EQ(CurrentPage.load(), Page::Selection);
        EXPECT_EQ(apple.second.colours[7].g, 1.0f);
        EXPECT_TRUE(apple.second.colours[2].IsOpaqueWhite());
    }));
}

// Six regions in a 4 x 3 map whose last column and row repeat the ones before, so that every
// region has the middle of a cell of a 3 x 2 grid over the pane:
//   1 2 3 3
//   4 5 6 6
//   4 5 6 6
std::vector<std::uint8_t> SixRegions()
{
    std::vector<std::uint8_t> texels;
    for (const int region : {1, 2, 3, 3, 4, 5, 6, 6, 4, 5, 6, 6}) {
        texels.push_back(static_cast<std::uint8_t>(region << 4));
        texels.push_back(0);
    }
    return Testing::MakeDds({4, 3, 1, 57}, texels);
}

TEST_F(PageSet, EachColourSaysItsNameAndAFinishedPictureIsPraisedOncePerVisit)
{
    ASSERT_TRUE(OnRenderThread([&] {
        kernel_->contentStore->FindPicture(u"apple")->second.pixels = SixRegions();
        Tap(0, kBottom, 60.0); // OK
        ASSERT_EQ(CurrentPage.load(), Page::Colouring);
        const auto& buttons = pages_->ArtPage().palette.Buttons();
        ASSERT_EQ(buttons.size(), GUI::kPaletteSize);
        double at = 61.0;
        // Every colour button says its own colour's name, and nothing else.
        for (std::size_t k = 0; k < buttons.size(); ++k) {
            said_.clear();
            Tap(buttons[k]->Rect().x, buttons[k]->Rect().y, at += 0.1);
            EXPECT_EQ(GUI::SelectedColour, GUI::kPalette[k]) << k;
            EXPECT_EQ(said_, std::vector<std::vector<std::u16string>>{{std::u16string(GUI::kColourNames[k])}}) << k;
        }
        const auto colour = [&](std::size_t k) { Tap(buttons[k]->Rect().x, buttons[k]->Rect().y, at += 0.1); };
        const std::array<float, 4> pane = pages_->ArtPage().picture.Canvas().Corners();
        const auto paint = [&](int region) {
            const float u = (static_cast<float>((region - 1) % 3) + 0.5f) / 3, v = ((region - 1) / 3 + 0.5f) / 2;
            Tap(pane[2] - u * (pane[2] - pane[0]), pane[3] - v * (pane[3] - pane[1]), at += 0.1);
            ASSERT_EQ(pages_->FirstMap()[static_cast<std::size_t>(region)].Target(), GUI::SelectedColour) << region;
        };
        const auto paintAll = [&] {
            for (int region = 1; region <= 6; ++region)
                paint(region);
        };
        const auto blank = [&] { Tap(-0.557755f, kBottom, at += 0.1); };

        // The last white region brings the cheer and one of the praises, once.
        colour(7);
        said_.clear();
        for (int region = 1; region <= 5; ++region)
            paint(region);
        EXPECT_TRUE(said_.empty());
        paint(6);
        ASSERT_EQ(said_.size(), 1u);
        ASSERT_EQ(said_[0].size(), 2u);
        EXPECT_EQ(said_[0][0], GUI::kCheer);
        EXPECT_NE(std::find(GUI::kPraises.begin(), GUI::kPraises.end(), said_[0][1]), GUI::kPraises.end());
        // Not again in this visit: neither for a coloured region coloured again, nor for a
        // white one, nor for the whole picture after blank.
        said_.clear();
        colour(9);
        paint(3);
        colour(6);
        paint(2);
        colour(9);
        paint(2);
        blank();
        paintAll();
        EXPECT_EQ(said_.size(), 3u) << "only the three colour names";
        // A new visit of the page: back to the pictures and colouring again.
        Tap(-0.901627f, kBottom, at += 0.1); // exit
        ASSERT_EQ(CurrentPage.load(), Page::Selection);
        Tap(0, kBottom, at += 0.1); // OK
        ASSERT_EQ(CurrentPage.load(), Page::Colouring);
        // A picture that is finished already is not praised for a change of colour ...
        said_.clear();
        colour(11);
        paint(4);
        EXPECT_EQ(said_.size(), 1u);
        // ... but for finishing it again.
        blank();
        paintAll();
        ASSERT_EQ(said_.size(), 2u);
        EXPECT_EQ(said_[1][0], GUI::kCheer);
    }));
}

TEST_F(PageSet, TheParentsButtonsShowAsTheSettingsSayOrWhileOverridden)
{
    ASSERT_TRUE(OnRenderThread([&] {
        auto& config = *kernel_->config;
        GUI::ButtonsOverride.store(false);
        config.current.exit = false;
        config.current.settings = false;
        const Page before = CurrentPage.load();
        // Hidden: a press there is a swipe's start, not a click.
        Tap(-0.557755f, kBottom, 10.0);
        Tap(-0.901627f, kBottom, 10.1);
        EXPECT_EQ(jingles_, std::vector<std::u16string>{});
        EXPECT_EQ(CurrentPage.load(), before);
        // Overridden: the setup button opens the settings page, whose cancel comes back.
        GUI::ButtonsOverride.store(true);
        Tap(-0.557755f, kBottom, 11.0);
        EXPECT_EQ(jingles_, std::vector<std::u16string>{u"vopros"});
        EXPECT_EQ(CurrentPage.load(), Page::Settings);
        Tap(-0.901627f, kBottom, 11.5);
        EXPECT_EQ(CurrentPage.load(), Page::Selection);
        GUI::ButtonsOverride.store(false);
        // The sound switch applies at once.
        const bool sound = config.current.audio.load();
        Tap(-0.672379f, kBottom, 12.0);
        EXPECT_EQ(config.current.audio.load(), !sound);
        EXPECT_EQ(config.pending.audio.load(), !sound);
    }));
}


TEST_F(PageSet, TheSettingsPageEditsThePendingSettingsAndAppliesOrDiscardsThem)
{
    using Record = Kernel::CPersistentSingleton::CConfig::Record;
    ASSERT_TRUE(OnRenderThread([&] {
        auto& config = *kernel_->config;
        GUI::CSettingsDialog& page = pages_->Settings();
        EXPECT_EQ(&page.Pending(), &config.pending);
        Book::SwitchPage(Page::Settings);
        // Each box flips its own flag of the pending record, and only that one.
        struct Box {
            float y;
            std::atomic<bool> Record::*flag;
        };
        for (const Box box : {Box{0.3f, &Record::printer}, Box{0.15f, &Record::exit}, Box{0, &Record::settings},
                              Box{-0.15f, &Record::vsync}}) {
            SCOPED_TRACE(box.y);
            const Record before = config.pending;
            Tap(0.901627f, box.y, 20.0);
            EXPECT_NE((config.pending.*box.flag).load(), (before.*box.flag).load());
            EXPECT_EQ((config.current.*box.flag).load(), (before.*box.flag).load());
            EXPECT_TRUE(page.Changed());
            Tap(0.901627f, box.y, 20.1);
            EXPECT_TRUE(config.pending == before);
        }
        // The quality choices, in order, store their index.
        for (const auto& [y, quality] : {std::pair{0.3f, 0u}, {0.15f, 1u}, {0.0f, 2u}}) {
            Tap(-0.025f, y, 21.0);
            EXPECT_EQ(config.pending.quality.load(), quality);
        }
        // Cancel forgets the choice.
        EXPECT_TRUE(page.Changed());
        Tap(-0.901627f, kBottom, 22.0);
        EXPECT_EQ(CurrentPage.load(), Page::Selection);
        EXPECT_FALSE(page.Changed());
        EXPECT_EQ(config.pending.quality.load(), config.current.quality.load());
        // Apply: hidden while nothing differs; once printing is switched off, it stores the settings
        // and goes back, and the device is left alone.
        Book::SwitchPage(Page::Settings);
        Tap(-0.787003f, kBottom, 23.0);
        EXPECT_EQ(CurrentPage.load(), Page::Settings);
        const bool printing = config.current.printer.load();
        Tap(0.901627f, 0.3f, 23.1);
        Tap(-0.787003f, kBottom, 23.2);
        EXPECT_EQ(CurrentPage.load(), Page::Selection);
        EXPECT_EQ(config.current.printer.load(), !printing);
        EXPECT_EQ(LoadStage.load(), kStageRunning);
        std::uint32_t stored = 7;
        EXPECT_TRUE(Kernel::CKernelRegistry().QueryDword(u"Printer", stored));
        EXPECT_EQ(stored, printing ? 0u : 1u);
        // A full disk: the settings file stays as it was, byte for byte, the parent hears "no",
        // and the page stays with the choice, which a later apply stores.
        Book::SwitchPage(Page::Settings);
        Tap(0.901627f, 0.3f, 23.3);
        const fs::path values = home_.Config() / "Kavrin-Dremlas Vostrik/Glimmerpen/1.0/.values";
        const std::string before = ReadText(values);
        ASSERT_FALSE(before.empty());
        jingles_.clear();
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{16, RLIM_INFINITY};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        Tap(-0.787003f, kBottom, 23.4);
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ(std::count(jingles_.begin(), jingles_.end(), u"no"), 1);
        EXPECT_EQ(CurrentPage.load(), Page::Settings);
        EXPECT_TRUE(page.Changed());
        EXPECT_EQ(config.current.printer.load(), !printing);
        EXPECT_EQ(ReadText(values), before);
        Tap(-0.787003f, kBottom, 23.5);
        EXPECT_EQ(CurrentPage.load(), Page::Selection);
        EXPECT_EQ(config.current.printer.load(), printing);
        // About and description, each back to the settings with its OK.
        Book::SwitchPage(Page::Settings);
        for (const auto& [x, information] : {std::pair{0.787003f, Page::About}, {0.901627f, Page::Description}}) {
            Tap(x, kBottom, 24.0);
            EXPECT_EQ(CurrentPage.load(), information);
            Tap(-0.901627f, kBottom, 24.1);
            EXPECT_EQ(CurrentPage.load(), Page::Settings);
        }
    }));
}

} // namespace
} // namespace Zorva
