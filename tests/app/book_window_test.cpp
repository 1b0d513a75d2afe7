// Book as a child sees it under Xvfb: the loading page (wood over the whole screen, the metallic
// "Wait" box in the user's language, the spinning ring at the pointer), the window's class and
// icon, closing (Alt+F4, a window manager's close) refused while loading and
// honoured after, the end by a termination signal, a damaged texture and missing
// graphics reported in the user's language.
#include "file/container.h"
#include "file/profile.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "tests/app/ring.h"
#include "tests/renderer/screen_shot.h"
#include "tests/support/bell_watch.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Zorva {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::Pixel;
using Testing::Process;
using Testing::RingNear;
using Testing::RingRed;
using Testing::ScreenShot;
using Testing::Woody;

bool TitleBlue(const Pixel& p)
{
    return p.b > 150 && p.r < 90 && p.g < 90;
}

// The rightmost column of the message's red text, or -1.
int MessageRight(const ScreenShot& shot)
{
    int right = -1;
    for (int y = 120; y < 220; ++y)
        for (int x = 20; x < 900; ++x)
            if (Testing::LoadingMessageRed(shot.At(x, y)))
                right = std::max(right, x);
    return right;
}

bool ShowsLoadingPage(const ScreenShot& shot)
{
    return Testing::LoadingMessagePixels(shot) > 80 && shot.Count(300, 40, 260, TitleBlue) > 80;
}

// A program root of its own: Book and the staged resources, which a test may damage.
class PrivateRoot : public Testing::StagedCopy {
public:
    static bool Unpack(const fs::path& path, std::vector<std::uint8_t>& payload)
    {
        std::vector<std::uint8_t> raw;
        if (File::ReadContainerImage(Utf8ToWide(path.string()), fs::file_size(path), raw))
            return false;
        File::DecompressContainer(raw, payload);
        return true;
    }
    static void Pack(const std::vector<std::uint8_t>& payload, const fs::path& path)
    {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(File::BuildContainer(payload.data(), payload.size(), Utf8ToWide(path.string()), bytes));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
};

class BookWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display_.Ok()); }

    // Book in the language, its loading held before the hold's stages when one is given.
    std::unique_ptr<Process> Start(const std::string& lang, const Testing::LoadingHold* hold = nullptr)
    {
        ::setenv("LANG", lang.c_str(), 1);
        std::map<std::string, std::string> env{{"SDL_AUDIODRIVER", "dummy"}};
        if (hold != nullptr)
            env.insert(hold->Environment());
        return std::make_unique<Process>(root_.Book(), std::vector<std::string>{}, env);
    }
    // Waits until a screenshot shows the loading page.
    std::optional<ScreenShot> LoadingPage(const std::string& name)
    {
        std::optional<ScreenShot> shot;
        const bool seen = Testing::WaitFor(
            [&] {
                shot = Testing::TakeScreenShot(home_.Temp() / (name + ".png"));
                return shot && ShowsLoadingPage(*shot);
            },
            300s, 100ms);
        if (!seen)
            return std::nullopt;
        // Kept for a person to look at.
        fs::copy_file(home_.Temp() / (name + ".png"), fs::path(ZORVA_BINARY_DIR) / ("book-" + name + ".png"),
                      fs::copy_options::overwrite_existing);
        return shot;
    }
    bool LoadingEnds(const std::string& name)
    {
        return Testing::WaitFor(
            [&] {
                auto shot = Testing::TakeScreenShot(home_.Temp() / (name + ".png"));
                return shot && Testing::LoadingHasEnded(*shot);
            },
            600s, 300ms);
    }

    // What a run left in the system's temporary folder (TMPDIR): nothing of the program's own.
    std::vector<std::string> LeftInTemp() const
    {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(home_.Temp()))
            if (e.path().filename().string().rfind("ZorvanBook", 0) == 0)
                left.push_back(e.path().filename().string());
        return left;
    }

    Testing::PrivateHome home_;
    Testing::PrivateDisplay display_;
    PrivateRoot root_;
};

TEST_F(BookWindow, LoadingPageShowsWoodTheWaitBoxAndTheRingInTheUsersLanguage)
{
    std::map<std::string, int> widths;
    for (const std::string lang : {"en_GB.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(lang);
        const Testing::LoadingHold hold({6});
        auto book = Start(lang, &hold);
        ASSERT_TRUE(hold.WaitHeld(6));
        const auto shot = LoadingPage("loading-" + lang.substr(0, 5));
        ASSERT_TRUE(shot.has_value());
        // Wood from corner to corner, around the frame as well as inside it.
        for (auto [x, y] : {std::pair{2, 2}, {1917, 2}, {2, 1077}, {1917, 1077}, {500, 700}, {1500, 300}})
            EXPECT_TRUE(Woody(shot->At(x, y))) << x << "," << y;
        // The polished frame runs along every edge.
        for (auto [x, y] : {std::pair{960, 1060}, {960, 18}, {18, 540}, {1901, 540}})
            EXPECT_GT(shot->Count(x, y, 12, [](const Pixel& p) { return p.b > p.r + 15 && p.b > p.g + 15; }), 40)
                << x << "," << y;
        // The ring spins at the pointer, which starts in the middle.
        EXPECT_GT(shot->Count(960, 540, 40, RingRed), 60);
        widths[lang] = MessageRight(*shot);
        // Once loaded the box gives way; a termination signal then ends the program cleanly.
        hold.Release(6);
        EXPECT_TRUE(LoadingEnds("loaded-" + lang.substr(0, 5)));
        book->Kill(SIGTERM);
        EXPECT_EQ(book->Wait(60s), 0);
    }
    // "Wait", "Czekaj", "Загрузка": the message is the language's own.
    EXPECT_LT(widths["en_GB.UTF-8"], widths["pl_PL.UTF-8"]);
    EXPECT_LT(widths["pl_PL.UTF-8"], widths["ru_RU.UTF-8"]);
}

bool StillLoading()
{
    const auto shot = Testing::GrabScreen(20, 120, 200, 80);
    return shot && shot->Count(100, 40, 100, Testing::LoadingMessageRed) > 40;
}

TEST_F(BookWindow, RelativeMotionMovesTheRingWithinTheLimits)
{
    // Loading is held, so the loading page lasts through the motions.
    const Testing::LoadingHold hold({6});
    auto book = Start("en_GB.UTF-8", &hold);
    ASSERT_TRUE(hold.WaitHeld(6));
    ASSERT_TRUE(Testing::WaitFor([] { return StillLoading() && RingNear(960, 540).has_value(); }, 120s, 50ms));
    Testing::XdoTool("mousemove_relative -- -300 -200");
    std::optional<std::pair<int, int>> moved;
    EXPECT_TRUE(Testing::WaitFor([&] { return (moved = RingNear(660, 340)).has_value(); }, 60s, 50ms));
    // Pushed far past the corner, the ring stops at the confinement limit (1888, 1048).
    Testing::XdoTool("mousemove_relative -- 5000 5000");
    std::optional<std::pair<int, int>> corner;
    EXPECT_TRUE(Testing::WaitFor([&] { return (corner = RingNear(1888, 1048)).has_value(); }, 60s, 50ms));
    EXPECT_TRUE(StillLoading());
    ASSERT_TRUE(moved && corner);
    EXPECT_NEAR(moved->first, 660, 30);
    EXPECT_NEAR(moved->second, 340, 30);
    EXPECT_NEAR(corner->first, 1888, 30);
    EXPECT_NEAR(corner->second, 1048, 30);
    book->Kill(SIGTERM);
    EXPECT_EQ(book->Wait(120s), 0);
}

TEST_F(BookWindow, ATerminationSignalAtAnyMomentEndsCleanly)
{
    // A system shutdown must always end the book the normal way: while it starts (held before
    // the first stage, as the window is made), while later stages are held, and once it runs.
    // (A signal before the program's first line would meet the system's default.)
    for (const int stage : {0, 3, 6}) {
        const Testing::LoadingHold hold({stage});
        auto book = Start("en_GB.UTF-8", &hold);
        ASSERT_TRUE(hold.WaitHeld(stage));
        book->Kill(SIGTERM);
        EXPECT_EQ(book->Wait(120s), 0) << "signal while held before stage " << stage;
        EXPECT_EQ(LeftInTemp(), std::vector<std::string>{}) << "held before stage " << stage;
    }
    auto book = Start("en_GB.UTF-8");
    ASSERT_TRUE(LoadingEnds("signal-running"));
    book->Kill(SIGTERM);
    EXPECT_EQ(book->Wait(120s), 0) << "signal while running";
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

TEST_F(BookWindow, ClosingIsRefusedWithABeepWhileLoadingAndHonouredAfter)
{
    Testing::BellWatcher bells;
    ASSERT_TRUE(bells.Ok());
    const Testing::LoadingHold hold({6});
    auto book = Start("en_GB.UTF-8", &hold);
    ASSERT_TRUE(hold.WaitHeld(6));
    ASSERT_TRUE(LoadingPage("close-loading").has_value());
    const std::optional<std::string> window = Testing::FindWindowId("Glimmerpen");
    ASSERT_TRUE(window.has_value());
    // Docks and task switchers know the window by its class and show its icon.
    const std::string properties = Testing::Capture("xprop -id " + *window + " WM_CLASS _NET_WM_ICON | head -c 300");
    EXPECT_NE(properties.find("WM_CLASS(STRING) = \"glimmerpen\", \"glimmerpen\""), std::string::npos) << properties;
    EXPECT_NE(properties.find("Icon (64 x 64)"), std::string::npos) << properties;
    // Our own Alt+F4 and a window manager's close (its close button, its Alt+F4) are both refused.
    int before = bells.Count();
    Testing::XdoTool("key alt+F4");
    EXPECT_TRUE(Testing::WaitFor([&] { return bells.Count() > before; }, 60s));
    before = bells.Count();
    Testing::RequestWindowClose(*window);
    EXPECT_TRUE(Testing::WaitFor([&] { return bells.Count() > before; }, 60s));
    ASSERT_FALSE(book->Wait(2s).has_value()) << "the book closed while loading";
    hold.Release(6);
    ASSERT_TRUE(LoadingEnds("close-loaded"));
    EXPECT_TRUE(book->Running());
    // Its own folder in the system's temporary folder, for the pictures it prints...
    EXPECT_EQ(LeftInTemp().size(), 1u);
    Testing::RequestWindowClose(*window);
    EXPECT_EQ(book->Wait(120s), 0);
    // ...goes with it.
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

// A profile sealed as the program writes one: the document under the profile's own name.
std::vector<std::uint8_t> SealedProfile(const std::string& xml)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(File::BuildContainer(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), File::kProfileName, bytes));
    return bytes;
}

TEST_F(BookWindow, ADamagedProfileGivesWayToThePreviousOneWithoutAReport)
{
    // The previous save coloured region 3 of the cat; the last one, region 4, got damaged on disk.
    const fs::path folder = home_.Home() / "Documents/Glimmerpen/1.0";
    fs::create_directories(folder);
    const auto previous = SealedProfile("<?xml version=\"1.0\"?><Zorva version=\"1.0\"><Art name=\"cat\">"
                                        "<Col name=\"x3\" r=\"1.000000\" g=\"0.000000\" b=\"0.000000\"/></Art></Zorva>");
    auto damaged = SealedProfile("<?xml version=\"1.0\"?><Zorva version=\"1.0\"><Art name=\"cat\">"
                                 "<Col name=\"x4\" r=\"0.000000\" g=\"0.000000\" b=\"1.000000\"/></Art></Zorva>");
    damaged[damaged.size() / 2] ^= 0x01;
    std::ofstream(folder / "profile.previous", std::ios::binary)
        .write(reinterpret_cast<const char*>(previous.data()), static_cast<std::streamsize>(previous.size()));
    std::ofstream(folder / "profile.zorva-db", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));

    auto book = Start("en_GB.UTF-8");
    ASSERT_TRUE(LoadingEnds("profile-loaded"));
    EXPECT_FALSE(Testing::FindWindowId(WideToUtf8(SelectText(Texts::MsgUnexpectedError, LangBritish))).has_value());
    EXPECT_TRUE(book->Running());
    book->Kill(SIGTERM);
    EXPECT_EQ(book->Wait(120s), 0);

    // The damaged bytes are kept aside; the profile the run saved holds the previous colours.
    std::vector<std::vector<std::uint8_t>> aside;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("profile.damaged-", 0) == 0) {
            std::ifstream in(e.path(), std::ios::binary);
            aside.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    EXPECT_EQ(aside, std::vector<std::vector<std::uint8_t>>{damaged});
    std::vector<std::uint8_t> raw;
    ASSERT_FALSE(File::ReadContainerImage(Utf8ToWide((folder / "profile.zorva-db").string()),
                                          fs::file_size(folder / "profile.zorva-db"), raw));
    std::vector<std::uint8_t> document;
    File::DecompressContainer(raw, document);
    const std::string text(document.begin(), document.end());
    EXPECT_NE(text.find("name=\"x3\""), std::string::npos) << text;
    EXPECT_EQ(text.find("name=\"x4\""), std::string::npos) << text;
}

TEST_F(BookWindow, ADamagedTextureIsReportedInTheUsersLanguage)
{
    // A wood texture whose container is sound but whose picture data stops short.
    for (const char* level : {"Lvl9", "LvlMedium", "Lvl10"}) {
        const fs::path wood = root_.Res() / "Boot2" / level / "wood.zorva-tex";
        std::vector<std::uint8_t> payload;
        ASSERT_TRUE(PrivateRoot::Unpack(wood, payload));
        payload.resize(payload.size() / 2);
        PrivateRoot::Pack(payload, wood);
    }
    auto book = Start("pl_PL.UTF-8");
    EXPECT_EQ(book->Wait(120s), 1);
    // The second copy shows the report with the Polish caption; a key closes it.
    std::optional<std::string> id;
    ASSERT_TRUE(Testing::WaitFor([&] { return (id = Testing::FindWindowId("Wystąpił nieprzewidziany błąd")).has_value(); },
                                 30s));
    EXPECT_TRUE(Testing::WaitFor(
        [&] {
            Testing::XdoTool("key --window " + *id + " Return");
            return !Testing::FindWindowId("Wystąpił nieprzewidziany błąd").has_value();
        },
        20s, 300ms));
}

TEST_F(BookWindow, WithoutTheGraphicsItNeedsTheReportSaysSo)
{
    // A driver that offers no OpenGL 4.5: the device cannot be made.
    ::setenv("LANG", "ru_RU.UTF-8", 1);
    Process book(root_.Book(), {}, {{"SDL_AUDIODRIVER", "dummy"}, {"MESA_GL_VERSION_OVERRIDE", "3.3"}});
    EXPECT_EQ(book.Wait(120s), 1);
    std::optional<std::string> id;
    const std::string caption = "Непредвиденная ошибка";
    ASSERT_TRUE(Testing::WaitFor([&] { return (id = Testing::FindWindowId(caption)).has_value(); }, 30s));
    Testing::XdoTool("key --window " + *id + " Return");
}

} // namespace
} // namespace Zorva
