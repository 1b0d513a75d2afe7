// Book itself on the audio device: without any output the start-up retries on its schedule, then
// gives up with the sound-card report and exit code 1; the music plays once loaded and not with the
// sound off; a touched colour says its name in the child's language.
#include "kernel/strings.h"
#include "kernel/text.h"
#include "kernel/config.h"
#include "platform/settings_store.h"
#include "tests/app/child_driver.h"
#include "tests/audio/audio_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace Zorva {
namespace {

TEST(BookWithoutSound, StartUpGivesUpAfterTheRetryScheduleWithTheSoundCardReport)
{
    Testing::PrivateHome home;
    const auto begin = std::chrono::steady_clock::now();
    // No display: the report's message box cannot show, so its copy ends at once too.
    const std::string out = Testing::Capture("SDL_AUDIODRIVER=no-such-driver DISPLAY= LC_ALL=en_GB.UTF-8 timeout -s KILL 60 '" +
                                             Testing::BookPath() + "' 2>&1; echo \"exit=$?\"");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    const std::string report = "Exception has been created\n" +
                               WideToUtf8(SelectText(Texts::MsgSoundCardUpdateDriver, LangBritish)) + "\nInternalStart\n";
    EXPECT_NE(out.find(report), std::string::npos) << out;
    // Fourteen attempts, each telling why, with waits of 1, 2, 4 ... 8192 ms: 16.383 s of waiting.
    size_t attempts = 0;
    for (size_t at = out.find("Audio device: "); at != std::string::npos; at = out.find("Audio device: ", at + 1))
        ++attempts;
    EXPECT_EQ(attempts, 14u);
    EXPECT_GE(seconds, 16.3);
    EXPECT_LT(seconds, 30.0);
}

// Book on the disk driver under a private display, until it ends at a termination signal: the
// device's output in windows of 50 ms, as levels, over `seconds` from the device's opening or,
// with `fromFirstSound`, from the first sound (however long loading takes).
std::vector<double> RunBookAndListen(Testing::DiskAudioCapture& capture, double seconds, bool fromFirstSound = false)
{
    Testing::Process book(Testing::BookPath(), {});
    EXPECT_TRUE(capture.WaitFrames(Testing::kCaptureRate / 10, std::chrono::seconds(30))) << "Book opened no audio device";
    size_t start = capture.Frames();
    const size_t window = Testing::kCaptureRate / 20;
    while (fromFirstSound && capture.WaitFrames(start + window, std::chrono::seconds(180)) &&
           Testing::Rms(capture.Samples(start, start + window), 0, window) <= 0.01)
        start += window;
    capture.WaitFrames(start + static_cast<size_t>(seconds * Testing::kCaptureRate), std::chrono::seconds(120));
    const std::vector<float> out = capture.Samples(start, capture.Frames());
    // A termination signal ends the program the normal way.
    book.Kill(SIGTERM);
    EXPECT_EQ(book.Wait(std::chrono::seconds(30)), 0);
    std::vector<double> levels;
    for (size_t at = 0; at + Testing::kCaptureRate / 20 <= out.size() / 2; at += Testing::kCaptureRate / 20)
        levels.push_back(Testing::Rms(out, at, Testing::kCaptureRate / 20));
    return levels;
}

TEST(BookSound, TheMusicPlaysOnceLoadedAndNotWithTheSoundOff)
{
    Testing::PrivateHome home;
    Testing::PrivateDisplay display;
    ASSERT_TRUE(display.Ok());
    Testing::DiskAudioCapture capture(home.Temp());
    // The music starts when the content has loaded and plays on.
    const auto on = RunBookAndListen(capture, 12.5, true);
    size_t sounding = 0;
    for (size_t i = 0; i < on.size(); ++i)
        sounding += on[i] > 0.01 ? 1 : 0;
    EXPECT_GT(sounding, on.size() * 8 / 10) << "the music does not play on once it started";

    // The parent switched the sound off: nothing at all is heard.
    const auto store = Platform::SettingsStore::CurrentUser();
    ASSERT_TRUE(store.CreateKey(Kernel::kSettingsKeyPath));
    ASSERT_TRUE(store.SetDword(Kernel::kSettingsKeyPath, u"Audio", 0));
    const auto off = RunBookAndListen(capture, 25.0);
    for (size_t i = 0; i < off.size(); ++i)
        ASSERT_LT(off[i], 1e-4) << "sound at " << i * 0.05 << " s with the sound off";
}

// A child who cannot read touches colours and hears what each is called, over the music and the
// colour's own jingle, in the child's language.
TEST(BookSound, ATouchedColourSaysItsNameInTheChildsLanguage)
{
    using namespace Testing::Driver;
    Testing::PrivateHome home;
    Testing::PrivateDisplay display;
    ASSERT_TRUE(display.Ok());
    Testing::DiskAudioCapture capture(home.Temp());
    const std::filesystem::path stream = std::filesystem::path(ZORVA_STAGE_DIR) / "Res/Stream/ru";
    const Testing::SoundFinder red(stream / "colour_red.zorva-snd"), blue(stream / "colour_blue.zorva-snd");
    ASSERT_FALSE(red.Payload().empty());
    ASSERT_FALSE(blue.Payload().empty());
    Child child("ru_RU.UTF-8", home.Temp(),
                {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.Path().string()}});
    ASSERT_TRUE(Testing::WaitFor(Child::OnSelectionPage, 600s, 300ms)) << "no selection page";
    child.Click(kOk);
    ASSERT_TRUE(Testing::WaitFor(Child::OnColouringPage, 120s, 100ms)) << "no colouring page";
    // What the device plays from the press on, until the name is found in it (a loaded machine
    // may take a while to take the press) or ten seconds have played.
    const auto listen = [&](Point colour, const Testing::SoundFinder& name, std::vector<float>& heard) {
        const size_t from = capture.Frames();
        child.Click(colour);
        double best = 0;
        for (size_t until = from + Testing::kCaptureRate; until <= from + 10 * Testing::kCaptureRate && best <= 0.8;
             until += Testing::kCaptureRate) {
            capture.WaitFrames(until + Testing::kCaptureRate, 30s);
            heard = capture.Samples(from, capture.Frames());
            best = name.Best(heard);
        }
        return best;
    };
    std::vector<float> afterRed, afterBlue;
    const double redHeard = listen(kRed, red, afterRed), blueHeard = listen(kBlue, blue, afterBlue);
    std::printf("correlation with \"red\" after red %.3f, after blue %.3f; with \"blue\" after blue %.3f\n", redHeard,
                red.Best(afterBlue), blueHeard);
    EXPECT_GT(redHeard, 0.8);
    EXPECT_GT(blueHeard, 0.8);
    EXPECT_LT(red.Best(afterBlue), 0.5);
    child.Book().Kill(SIGTERM);
    EXPECT_EQ(child.Book().Wait(30s), 0);
}

} // namespace
} // namespace Zorva
