// The spoken clips as the build stages them: every name the book asks to be said is in every
// language folder, and the clips unpack and play through the engine on SDL's disk driver, found in
// what the device received.
#include "book/canvas.h"
#include "book/palette.h"
#include "kernel/strings.h"
#include "tests/audio/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace Zorva {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

const fs::path kStream = fs::path(ZORVA_STAGE_DIR) / "Res/Stream";
const char* const kLanguages[] = {"pl", "ru", "en-GB", "en"};

// Everything the pages ask to be said: the help of the selection and colouring pages, the colour
// names and the praises.
std::set<std::string> SpokenNames()
{
    std::set<std::string> names = {"help_menu", "help_art", "help_art_print"};
    for (const std::u16string_view name : GUI::kColourNames)
        names.insert(WideToUtf8(std::u16string(name)));
    for (const std::u16string& name : GUI::kPraises)
        names.insert(WideToUtf8(name));
    return names;
}

TEST(SpokenClips, EveryLanguageFolderHoldsEveryNameThePagesSayAndNothingElse)
{
    const std::set<std::string> names = SpokenNames();
    EXPECT_EQ(names.size(), 3u + 28u + GUI::kPraises.size()) << "two colours share a name";
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        std::set<std::string> staged;
        for (const auto& entry : fs::directory_iterator(kStream / language))
            staged.insert(entry.path().stem().string());
        EXPECT_EQ(staged, names);
    }
    EXPECT_TRUE(fs::exists(kStream / (WideToUtf8(std::u16string(GUI::kCheer)) + ".zorva-snd")));
}

// Each language's clip is handed to the engine under a name of its own, as the loader hands a file
// to the sound kind.
void LoadClip(const SoundFinder& clip, const std::string& name)
{
    TestFile file(Utf8ToWide("/res/Stream/" + name + ".zorva-snd"), clip.Payload());
    File::GetKindHooks().sound(file);
}

TEST_F(EngineTest, TheClipsOfEveryLanguagePlayAsRendered)
{
    SetSound(true);
    const SoundFinder* previous = nullptr;
    std::vector<std::unique_ptr<SoundFinder>> words;
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        // Resource names are lower case.
        std::string l = language;
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
        words.push_back(std::make_unique<SoundFinder>(kStream / language / "colour_dark_green.zorva-snd"));
        const SoundFinder& word = *words.back();
        // Only the help's first seconds: help is long, and a page switch cuts it anyway.
        const SoundFinder help(kStream / language / "help_menu.zorva-snd", 2.5);
        ASSERT_FALSE(word.Payload().empty());
        ASSERT_FALSE(help.Payload().empty());
        LoadClip(word, "colour_dark_green_" + l);
        LoadClip(help, "help_menu_" + l);

        size_t start = capture.Frames();
        audio().Say({Utf8ToWide("colour_dark_green_" + l)});
        const std::vector<float> said = Take(start, 1.8);
        const double heard = word.Best(said);
        std::printf("%s: correlation with its colour name %.3f", language, heard);
        EXPECT_GT(heard, 0.9);
        // A clip of another language is not what played.
        if (previous != nullptr) {
            const double other = previous->Best(said);
            std::printf(", with the last language's %.3f", other);
            EXPECT_LT(other, 0.6);
        }
        previous = &word;

        start = capture.Frames();
        audio().Describe(Utf8ToWide("help_menu_" + l));
        const double spoken = help.Best(Take(start, 3.0));
        std::printf(", help %.3f\n", spoken);
        EXPECT_GT(spoken, 0.9);
        audio().ResetQueue(Audio::kHelpGroup);
    }
}

} // namespace
} // namespace Zorva
