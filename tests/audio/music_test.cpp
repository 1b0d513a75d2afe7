// Streamed music on SDL's disk driver: a track repeats without end, the change cue fades it out
// and starts the next, and music that arrives after the sound went on still starts.
#include "tests/audio/engine_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace Zorva {
namespace {

using namespace Testing;

constexpr double kLevel = 0.4;

class MusicTest : public EngineTest {
protected:
    // The tone of each track.
    std::map<std::u16string, double> tones = {{u"tune_a", 300.0}, {u"tune_b", 500.0}, {u"tune_c", 700.0}};

    void LoadTracks(double seconds)
    {
        for (const auto& [name, hz] : tones)
            LoadTrack(name, SineFrames({hz, hz}, seconds, 44100, kLevel), 2, 44100);
    }
    // The track that plays now: the loudest tone of the last 200 ms.
    std::u16string Playing()
    {
        const size_t end = capture.Frames();
        const auto s = capture.Samples(end - kCaptureRate / 5, end);
        std::u16string best;
        double level = 0.1;
        for (const auto& [name, hz] : tones)
            if (const double l = ToneLevel(s, 0, s.size() / 2, hz); l > level) {
                level = l;
                best = name;
            }
        return best;
    }
};

TEST_F(MusicTest, ATrackRepeatsWithoutEndAndTheCueFadesItAndChangesIt)
{
    LoadTracks(1.2);
    kernel.changeCue.Emplace();
    StartFrames();
    SetSound(true);
    ASSERT_TRUE(WaitFor([&] { return !Playing().empty(); }, 5s)) << "no music started";
    const std::u16string first = Playing();
    const double hz = tones[first];

    // Four seconds hold more than three plays of the 1.2 s track, with at most a short gap
    // between one play and the next.
    const auto repeated = Take(capture.Frames(), 4.0);
    const auto track = Track(repeated, hz);
    EXPECT_GE(CountAbove(track, kLevel - 0.04), track.size() * 9 / 10);
    for (const auto& [name, other] : tones)
        if (name != first) {
            // Only the clicks where a play starts or stops spread a little into other tones.
            EXPECT_LT(Peak(Track(repeated, other)), 0.08);
        }

    // A seed whose next pick is another track, so the change can be heard.
    std::u16string next;
    for (unsigned seed = 1; next.empty() || next == first; ++seed) {
        std::mt19937 probe(seed);
        next = *kernel.musicStreams->PickRandom(probe);
        if (next != first)
            kernel.random.seed(seed);
    }
    const size_t start = capture.Frames();
    // Where the captured sound stood when the cue started: under load the next frame may come
    // well after `start`, and the fade is timed from the cue.
    std::atomic<size_t> cued{0};
    frames->OnNextFrame([this, &cued] {
        cued.store(capture.Frames());
        kernel.changeCue->Start();
    });
    double pace = 1.0;
    const auto out = Take(start, 2.5, &pace);
    // (Far slower, the device would be starved and the sound full of gaps.)
    ASSERT_GT(pace, 0.5);
    ASSERT_GE(cued.load(), start);
    const double cueTime = static_cast<double>(cued.load() - start) / kCaptureRate / pace;

    // The fade follows 1 - t / 0.75 in steps of 0.075 from the cue, a few frames late at most
    // (and the clock of the captured sound is only close to the real one); windows of a gap
    // between two plays are skipped. The mixed sound reaches the device some time after the cue,
    // longer on a loaded machine: the fade is checked after the smallest delay (up to a second)
    // with which it fits, so its shape and length are what is tested, not the scheduler.
    const auto fading = Track(out, hz);
    const auto seconds = [&](size_t window) { return static_cast<double>(window * kWindow) / kCaptureRate / pace - cueTime; };
    const auto fits = [&](double delay, bool report) {
        size_t gaps = 0;
        bool ok = true;
        for (size_t i = 0; i < fading.size() && seconds(i) - delay < 0.85; ++i) {
            const double t = seconds(i) - delay;
            const double late = std::clamp(1.0 - (t - 0.1) / 0.75, 0.0, 1.0);
            const double early = std::clamp(1.0 - (t + 0.06) / 0.75, 0.0, 1.0);
            if (fading[i] < 0.3 * kLevel * early) {
                ++gaps;
                continue;
            }
            const bool below = fading[i] <= kLevel * late + 0.035;
            const bool above = fading[i] >= kLevel * (early - 0.075) - 0.035;
            if (report) {
                EXPECT_TRUE(below) << fading[i] << " in window " << i << " at " << t << " s";
                EXPECT_TRUE(above) << fading[i] << " in window " << i << " at " << t << " s";
            }
            ok = ok && below && above;
        }
        if (report) {
            EXPECT_LE(gaps, 5u);
        }
        return ok && gaps <= 5;
    };
    double delay = 0;
    while (delay < 1.0 && !fits(delay, false))
        delay += 0.01;
    fits(delay, true);
    std::printf("the fade reached the device %.2f s after the cue\n", delay);
    size_t faded = 0;
    while (faded < fading.size() && seconds(faded) - delay < 0.85)
        ++faded;
    EXPECT_LT(Peak(fading, faded), 0.08) << "the old track came back";
    // Then the picked track at full volume.
    const auto change = Track(out, tones[next]);
    const size_t on = FirstAbove(change, kLevel - 0.04);
    ASSERT_LT(on, change.size()) << "the next track did not start";
    EXPECT_GE(seconds(on) - delay, 0.72)
        << "the next track came before the fade ended";
    EXPECT_GE(CountAbove(std::vector<double>(change.begin() + static_cast<std::ptrdiff_t>(on), change.end()), kLevel - 0.04),
              (change.size() - on) * 9 / 10);
}

TEST_F(MusicTest, MusicThatLoadsAfterTheSoundWentOnStarts)
{
    SetSound(true);
    std::this_thread::sleep_for(200ms);
    LoadTrack(u"tune_a", SineFrames({300.0, 300.0}, 2.0, 44100, kLevel), 2, 44100);
    EXPECT_TRUE(capture.WaitForTone(300.0, kLevel - 0.04, capture.Frames(), 5s));
}

TEST_F(MusicTest, AnUnknownTrackIsSilentUntilTheNextChangeAndTheSameTrackStartsOver)
{
    // 0.6 s at 700 Hz, then 3 s at 900 Hz.
    auto song = SineFrames({700.0, 700.0}, 0.6, 44100, kLevel);
    const auto tail = SineFrames({900.0, 900.0}, 3.0, 44100, kLevel);
    song.insert(song.end(), tail.begin(), tail.end());
    LoadTrack(u"song", song, 2, 44100);
    SetSound(true);
    ASSERT_TRUE(capture.WaitForTone(700.0, kLevel - 0.04, capture.Frames(), 5s));

    audio().SetStream(u"no_such_track");
    ASSERT_TRUE(WaitFor(
        [&] {
            const size_t end = capture.Frames();
            return Rms(capture.Samples(end - kWindow, end), 0, kWindow) < 1e-4;
        },
        3s));
    const auto silent = Take(capture.Frames(), 1.0);
    EXPECT_LT(Rms(silent, 0, silent.size() / 2), 1e-4);

    audio().SetStream(u"song");
    const auto again = capture.WaitForTone(900.0, kLevel - 0.04, capture.Frames(), 5s);
    ASSERT_TRUE(again);
    // Choosing the playing track plays it again from its start, long before the 900 Hz part would
    // have ended (over 2.5 s of sound after the 900 Hz was heard; a loaded machine may take a
    // good part of a second to restart it).
    const size_t asked = capture.Frames();
    audio().SetStream(u"song");
    const auto restarted = capture.WaitForTone(700.0, kLevel - 0.04, asked, 5s);
    ASSERT_TRUE(restarted);
    EXPECT_LT(static_cast<double>(*restarted - asked) / kCaptureRate, 1.5);
}

} // namespace
} // namespace Zorva
