// The content builder itself: how it turns drawings into region maps and filters mip levels, that
// it refuses bad sources, that it writes its contact sheet, and that two builds agree byte for byte.
#include "tests/content/res_reader.h"
#include "tests/support/test_support.h"
#include "tools/content-builder/image.h"
#include "tools/content-builder/region_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using Zorva::Testing::PrivateHome;
using Zorva::Testing::Process;
using Zorva::Testing::TempFolder;
namespace T = Zorva::Tools;

// The content tree in the source folder, which the contact-sheet and identical-bytes builds read
// as their source.
const std::filesystem::path kContent = std::filesystem::path(ZORVA_SOURCE_DIR) / "content";

// Runs the builder executable with the given arguments and waits for it, for at most the timeout;
// each caller asserts that the result has a value before it reads the exit code.
std::optional<int> RunBuilder(const std::vector<std::string>& args, std::chrono::seconds timeout) {
    Process builder(CONTENT_BUILDER, args);
    return builder.Wait(timeout);
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty result instead of
// an error, so a missing output shows up as a failed comparison.
ResCheck::Bytes ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return ResCheck::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives a log as text, to be streamed into failure messages.
std::string TextOf(const std::filesystem::path& file) {
    const ResCheck::Bytes bytes = ReadAll(file);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ContentBuilder, RegionMapLabelsEnclosedAreasAndMergesSpecks) {
    PrivateHome home;
    // A square and a circle inside it, and a tiny closed loop that only anti-aliasing could fill.
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='280' height='198' viewBox='0 0 280 198'>"
        "<rect width='280' height='198' fill='#fff'/>"
        "<g fill='none' stroke='#000' stroke-width='7'>"
        "<rect x='40' y='30' width='140' height='140'/><circle cx='110' cy='100' r='35'/>"
        "<circle cx='230' cy='60' r='5' stroke-width='6'/></g></svg>";
    // The drawing is rendered one pixel per viewBox unit, so the coordinates below are the SVG's
    // own.
    const T::RegionMap map = T::BuildRegionMap(T::RenderSvgText(svg, 280, 198, "test"));
    EXPECT_EQ(map.regions, 3) << "outside, ring between square and circle, inside the circle";
    EXPECT_GE(map.specks, 1);
    // Texels are row-major 16-bit values. The bits above the lowest four hold the region number,
    // and the lowest four hold the line coverage, from 0 to 15.
    auto at = [&](int x, int y) { return map.texels[static_cast<std::size_t>(y) * map.width + x]; };
    const int outside = at(5, 5) >> 4, ring = at(50, 40) >> 4, inner = at(110, 100) >> 4;
    EXPECT_EQ(outside, 1) << "regions are numbered in scan order";
    EXPECT_NE(ring, outside);
    EXPECT_NE(inner, ring);
    EXPECT_NE(inner, 0);
    // The small circle at (230, 60) has radius 5 and a stroke 6 wide, so its inside is too small
    // to keep. Its texels take region 0, the outline's region.
    EXPECT_EQ(at(230, 60) >> 4, 0) << "the speck joins the outline";
    // The square's left edge is at x = 40 and its stroke is 7 wide, so the stroke covers about x =
    // 36.5 to 43.5 and x = 40 is its middle.
    EXPECT_EQ(at(40, 100), 15) << "the middle of a line is region 0 with full coverage";
    EXPECT_EQ(at(5, 5) & 15, 0) << "paper far from any line has no coverage";
    // Across a line's edge the coverage climbs through intermediate values.
    bool partial = false;
    // Walking right from x = 28 to 39 at y = 100 enters the stroke's outer edge near x = 36.5, so
    // at least one texel should have a coverage strictly between 0 and 15.
    for (int x = 28; x < 40; ++x)
        partial = partial || ((at(x, 100) & 15) > 0 && (at(x, 100) & 15) < 15);
    EXPECT_TRUE(partial);
}

TEST(ContentBuilder, MipLevelsAverageInLinearLightAndIgnoreTransparentColour) {
    PrivateHome home;
    T::Rgba8Image grey;
    grey.width = grey.height = 2;
    // A 2 x 2 opaque checkerboard: black, white on the first row and white, black on the second.
    grey.pixels = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    const auto chain = T::BuildMipChain(grey, true);
    // A 2 x 2 base level halves once to 1 x 1, so the chain has two levels.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].pixels[0], 188) << "half black, half white is 50 % light, sRGB 188 (not 128)";
    EXPECT_EQ(chain[1].pixels[3], 255);

    T::Rgba8Image edge;
    edge.width = edge.height = 2;
    // One opaque red texel and three fully transparent black ones.
    edge.pixels = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto edgeChain = T::BuildMipChain(edge, true);
    // Averaging the three transparent blacks into the colour would give a quarter of 255, which is
    // 64. Weighting the colour by coverage keeps the red at 255.
    EXPECT_EQ(edgeChain[1].pixels[0], 255) << "transparent texels lend no black";
    EXPECT_EQ(edgeChain[1].pixels[1], 0);
    // Alpha is (255 + 0 + 0 + 0) / 4 = 63.75, which rounds to 64.
    EXPECT_EQ(edgeChain[1].pixels[3], 64) << "alpha is averaged, not premultiplied into the colour";

    T::Rgba8Image odd;
    odd.width = 3;
    odd.height = 1;
    odd.pixels.assign(3 * 4, 255);
    const auto oddChain = T::BuildMipChain(odd, false);
    // The width 3 halves by integer shift to 1, so a 3 x 1 base reaches 1 x 1 in one step.
    ASSERT_EQ(oddChain.size(), 2u) << "3 x 1 goes to 1 x 1";
    EXPECT_EQ(oddChain[1].width, 1);
}

TEST(ContentBuilder, ABrokenDrawingFailsTheBuildNamingTheFile) {
    PrivateHome home;
    TempFolder source, out;
    std::filesystem::create_directories(source.Path() / "art");
    // The drawing is cut off inside an element, so it cannot be parsed.
    std::ofstream(source.Path() / "art" / "broken.svg") << "<svg xmlns='http://www.w3.org/2000/svg'><rect";
    const std::filesystem::path log = home.Temp() / "builder.log";
    // The builder runs through a shell so that its standard error can be sent to a log file and
    // searched for the file's name.
    Process builder("/bin/sh", {"-c", std::string(CONTENT_BUILDER) + " --source '" + source.Path().string() +
                                          "' --out '" + out.Path().string() + "' --only pictures 2>'" +
                                          log.string() + "'"});
    const auto rc = builder.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 1);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("broken.svg"), std::string::npos) << text;
    // The picture failed, so the output folder must hold no resources at all.
    EXPECT_TRUE(ResCheck::ListResources(out.Path()).empty()) << "nothing is written for a failed picture";
}

TEST(ContentBuilder, PreviewWritesAContactSheet) {
    PrivateHome home;
    TempFolder preview;
    const auto rc = RunBuilder({"--source", kContent.string(), "--preview", preview.Path().string()},
                               std::chrono::seconds(300));
    ASSERT_TRUE(rc.has_value());
    ASSERT_EQ(*rc, 0);
    const auto png = ReadAll(preview.Path() / "contact-sheet.png");
    ASSERT_GT(png.size(), 100000u) << "a sheet with pictures, icons and the font";
    // Reads a big-endian 32-bit value. In a PNG the header chunk's width is at byte 16 and its
    // height at byte 20.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    };
    EXPECT_EQ(be32(16), 1840u);
    EXPECT_GT(be32(20), 1500u);
}

// The spoken clips come from the committed content alone: with every speech engine on the path a
// tripwire, the committed tree builds its speech for every language; and a text changed since its
// clip was rendered stops the build, naming the clip and how to render it again.
TEST(ContentBuilder, AFreshCloneBuildsItsSpeechWithoutASpeechEngine) {
    PrivateHome home;
    const std::string source = ZORVA_SOURCE_DIR;
    // The test is skipped when the source folder has no commit that git can resolve.
    if (Zorva::Testing::RunProgram("/bin/sh", {"-c", "git -C '" + source + "' rev-parse --verify -q HEAD >/dev/null"}) != 0)
        GTEST_SKIP() << "the sources are not a git checkout";
    TempFolder clone, out, tripwires;
    // Only the committed content folder of HEAD is extracted, so files that are not committed
    // cannot help the build.
    ASSERT_EQ(Zorva::Testing::RunProgram("/bin/sh", {"-c", "git -C '" + source + "' archive HEAD content | tar -x -C '" +
                                                               clone.Path().string() + "'"}),
              0);
    const std::filesystem::path called = home.Temp() / "speech-engine-called";
    // Each listed program name becomes a script that appends its own path to the marker file and
    // exits with status 1. Running any of them leaves a trace the test can see.
    for (const char* engine : {"espeak-ng", "espeak", "RHVoice-test", "festival", "text2wave", "flite", "pico2wave",
                               "spd-say", "sox", "opusenc"}) {
        const std::filesystem::path tripwire = tripwires.Path() / engine;
        std::ofstream(tripwire) << "#!/bin/sh\necho \"$0\" >> '" << called.string() << "'\nexit 1\n";
        // Owner read, write and execute permissions, so the shell can run the script.
        std::filesystem::permissions(tripwire, std::filesystem::perms::owner_all);
    }
    const std::filesystem::path log = home.Temp() / "builder.log";
    // PATH holds only the tripwire folder, so the builder's only way to find any of these programs
    // is a tripwire. The lambda is reused for the stale-text build below, which writes to the same
    // log.
    const auto build = [&] {
        Process builder("/bin/sh", {"-c", "PATH='" + tripwires.Path().string() + "' exec '" + CONTENT_BUILDER +
                                              "' --source '" + (clone.Path() / "content").string() + "' --out '" +
                                              out.Path().string() + "' --only speech 2>'" + log.string() + "'"});
        return builder.Wait(std::chrono::seconds(120));
    };
    const auto rc = build();
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 0) << TextOf(log);
    EXPECT_FALSE(std::filesystem::exists(called)) << "a speech engine ran: " << TextOf(called);
    // For each language, the number of text files in the source must equal the number of clips
    // built, and there must be at least 34 of them.
    for (const char* language : {"pl", "ru", "en-GB", "en"}) {
        std::size_t texts = 0, sounds = 0;
        for (const auto& e : std::filesystem::directory_iterator(clone.Path() / "content/speech" / language))
            texts += e.path().extension() == ".txt" ? 1 : 0;
        for (const auto& e : std::filesystem::directory_iterator(out.Path() / "Stream" / language))
            sounds += e.path().extension() == ".zorva-snd" ? 1 : 0;
        EXPECT_EQ(sounds, texts) << language;
        EXPECT_GE(sounds, 34u) << language;
    }
    // ldd lists the shared libraries the builder links. The grep counts the lines that match
    // engine names, and that count must be 0.
    EXPECT_EQ(Zorva::Testing::Capture("ldd '" + std::string(CONTENT_BUILDER) + "' | grep -i -c -E 'espeak|rhvoice|flite|pico'"),
              "0\n")
        << "the builder links a speech engine";

    // Appending a line makes the committed clip stale for this text. The build must then stop with
    // status 1 and name both the text and the command that renders it again.
    std::ofstream(clone.Path() / "content/speech/pl/praise_1.txt", std::ios::app) << "Jeszcze raz!\n";
    const auto stale = build();
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(*stale, 1);
    const std::string message = TextOf(log);
    EXPECT_NE(message.find("pl/praise_1.txt"), std::string::npos) << message;
    EXPECT_NE(message.find("tools/speech/render.sh pl praise_1"), std::string::npos) << message;
}

// A second build, on other threads' timing (one job instead of the build's two), gives the very
// bytes the build staged. (A developer's staged tree may keep files that sources no longer make;
// only the files of this build are compared.)
TEST(ContentBuilder, TwoBuildsGiveIdenticalBytes) {
    PrivateHome home;
    TempFolder again;
    // One job, so worker timing differs from the staged build. The long timeout covers a full
    // build of all content.
    const auto rc = RunBuilder({"--source", kContent.string(), "--out", again.Path().string(), "--jobs", "1"},
                               std::chrono::seconds(800));
    ASSERT_TRUE(rc.has_value());
    ASSERT_EQ(*rc, 0);
    const std::filesystem::path staged = std::filesystem::path(ZORVA_STAGE_DIR) / "Res";
    const auto files = ResCheck::ListResources(again.Path());
    ASSERT_FALSE(files.empty());
    // Each file this build makes must be in the staged tree and match it byte for byte. Extra
    // staged files are not checked.
    for (const auto& rel : files) {
        ASSERT_TRUE(std::filesystem::exists(staged / rel)) << rel << " was not staged";
        EXPECT_TRUE(ReadAll(again.Path() / rel) == ReadAll(staged / rel)) << rel << " differs between two builds";
    }
}

} // namespace
