// The platform mixer on SDL's disk driver: what the device receives for voices, volumes,
// queued buffers, stop, flush and a lost device.
#include "platform/audio_mixer.h"
#include "tests/audio/audio_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace Zorva {
namespace {

using namespace std::chrono_literals;
using Platform::CAudioMixer;
using Platform::CSourceVoice;
using Platform::WaveFormat;
using Testing::kCaptureRate;
using Testing::SineFrames;
using Testing::ToneLevel;

// Collects what the mixer reports: each buffer-end context with the thread it arrived on, and each
// critical error. Callbacks arrive off the test thread, so every write and both accessors take the
// mutex.
class Recorder : public Platform::IVoiceCallback, public Platform::IMixerCallback {
public:
    // The context and the calling thread are appended under one lock, so ends[i] and endThreads[i]
    // always describe the same report.
    void OnBufferEnd(void* context) override
    {
        std::lock_guard lock(mutex);
        ends.push_back(context);
        endThreads.push_back(std::this_thread::get_id());
    }
    void OnCriticalError(HRESULT error) override
    {
        std::lock_guard lock(mutex);
        critical.push_back(error);
    }
    // Returns a copy taken under the lock, so a WaitFor loop polling it sees a consistent snapshot
    // while callbacks keep arriving.
    std::vector<void*> Ends()
    {
        std::lock_guard lock(mutex);
        return ends;
    }
    size_t CriticalCount()
    {
        std::lock_guard lock(mutex);
        return critical.size();
    }

    std::mutex mutex;
    std::vector<void*> ends;
    std::vector<std::thread::id> endThreads;
    std::vector<HRESULT> critical;
};

// Turns a small integer into an opaque buffer context, so tests can tell buffers apart by the
// order their ends are reported; nothing here dereferences it.
void* Tag(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

class MixerTest : public ::testing::Test {
protected:
    // Every test starts with a mixer at the capture rate in stereo. It then waits until
    // kCaptureRate / 10 frames have reached the disk capture, so the device is producing output
    // before any voice plays.
    void SetUp() override
    {
        ASSERT_EQ(CAudioMixer::Create(&recorder, mixer), S_OK);
        ASSERT_EQ(mixer->OutputRate(), kCaptureRate);
        ASSERT_EQ(mixer->OutputChannels(), 2);
        ASSERT_TRUE(capture.WaitFrames(kCaptureRate / 10, 5s));
    }
    // Voices are released before the mixer that created them, and playback ends before the
    // submitted copies, recorder and capture are destroyed.
    void TearDown() override
    {
        voices.clear();
        mixer.reset();
    }

    // The fixture owns each voice. The returned reference stays valid because the vector holds
    // unique_ptrs, so growing it moves pointers, not voices.
    CSourceVoice& Voice(const WaveFormat& format)
    {
        std::unique_ptr<CSourceVoice> v;
        EXPECT_EQ(mixer->CreateSourceVoice(format, &recorder, v), S_OK);
        voices.push_back(std::move(v));
        return *voices.back();
    }
    // The mixer reads a buffer in place until its end is reported: the fixture keeps a copy
    // until the voices and the mixer are gone.
    void Submit(CSourceVoice& voice, const std::vector<std::int16_t>& frames, void* context)
    {
        // A std::list keeps earlier copies in place when a new one is added, so data the mixer may
        // still be reading never moves. The byte size is the sample count times 2, e.g. 22050 mono
        // samples give 44100 bytes.
        const std::vector<std::int16_t>& kept = submitted.emplace_back(frames);
        ASSERT_EQ(voice.SubmitSourceBuffer(reinterpret_cast<const std::uint8_t*>(kept.data()),
                                           static_cast<std::uint32_t>(kept.size() * 2), context),
                  S_OK);
    }
    // Frames from `start` on, once `seconds` of them have arrived.
    std::vector<float> Take(size_t start, double seconds)
    {
        // The frame count is truncated from seconds times the rate. The method waits up to 10 s
        // for the capture to reach start + frames, then returns exactly that range.
        const auto frames = static_cast<size_t>(seconds * kCaptureRate);
        EXPECT_TRUE(capture.WaitFrames(start + frames, 10s));
        return capture.Samples(start, start + frames);
    }

    Testing::PrivateHome home;
    Testing::DiskAudioCapture capture{home.Temp()};
    Recorder recorder;
    std::list<std::vector<std::int16_t>> submitted; // goes after the mixer and its voices
    std::unique_ptr<CAudioMixer> mixer;
    std::vector<std::unique_ptr<CSourceVoice>> voices;
};

// The first window from `from` on whose tone level reaches `level`, or npos.
size_t FirstWindowAbove(const std::vector<double>& track, double level, size_t from = 0)
{
    // std::string::npos serves only as a "not found" sentinel; callers compare against the same
    // constant.
    for (size_t i = from; i < track.size(); ++i)
        if (track[i] >= level)
            return i;
    return std::string::npos;
}

TEST_F(MixerTest, VoicesOfAnyRateAndChannelCountAreConvertedAndMixed)
{
    // Mono at 22050 reaches both speakers; stereo at 44100 keeps its sides apart.
    const auto mono = SineFrames({440.0}, 1.0, 22050, 0.4);
    // One frequency per channel: 1000 Hz on the left and 1500 Hz on the right.
    const auto stereo = SineFrames({1000.0, 1500.0}, 1.0, 44100, 0.3);
    CSourceVoice& a = Voice(WaveFormat::Pcm16(1, 22050));
    CSourceVoice& b = Voice(WaveFormat::Pcm16(2, 44100));
    Submit(a, mono, Tag(1));
    Submit(b, stereo, Tag(2));
    // The start frame is read before either voice starts, so none of their output falls before it.
    const size_t start = capture.Frames();
    a.Start();
    b.Start();
    const auto out = Take(start, 1.6);

    // Where the tones began: the first 10 ms window that holds them.
    const auto track = Testing::ToneTrack(out, 440.0, 480);
    // ToneTrack gives one level per 480-frame window, so window i begins at frame i * 480.
    const size_t begin = FirstWindowAbove(track, 0.2);
    ASSERT_NE(begin, std::string::npos);
    // Measuring starts a quarter second of frames after the onset and lasts half a second, which
    // stays inside the one-second tones.
    const size_t mid = begin * 480 + kCaptureRate / 4;
    const size_t span = kCaptureRate / 2;
    EXPECT_NEAR(ToneLevel(out, mid, span, 440.0, 0), 0.4, 0.02);
    EXPECT_NEAR(ToneLevel(out, mid, span, 440.0, 1), 0.4, 0.02);
    EXPECT_NEAR(ToneLevel(out, mid, span, 1000.0, 0), 0.3, 0.02);
    // Each stereo side must stay below 0.01 on the opposite speaker, which shows the sides are not
    // blended.
    EXPECT_LT(ToneLevel(out, mid, span, 1000.0, 1), 0.01);
    EXPECT_NEAR(ToneLevel(out, mid, span, 1500.0, 1), 0.3, 0.02);
    EXPECT_LT(ToneLevel(out, mid, span, 1500.0, 0), 0.01);

    // One second of each plays, then silence: the rate conversion keeps the length.
    size_t last = begin;
    // last is the final window above 0.2. Counting windows from begin to last, times 480 frames,
    // must give one second for both the 22050 and the 44100 input.
    for (size_t i = begin; i < track.size(); ++i)
        if (track[i] > 0.2)
            last = i;
    EXPECT_NEAR(static_cast<double>(last - begin + 1) * 480.0 / kCaptureRate, 1.0, 0.03);
    // Three windows past the last loud one are skipped to clear the tone's tail before a tenth of
    // a second of the left channel is checked.
    EXPECT_LT(Testing::Rms(out, (last + 3) * 480, kCaptureRate / 10, 0), 1e-4);

    // Both ends were reported, from the mixer's thread.
    ASSERT_TRUE(Testing::WaitFor([&] { return recorder.Ends().size() == 2; }, 2s));
    std::lock_guard lock(recorder.mutex);
    // Only the first report's thread is checked: it must differ from the test thread.
    EXPECT_NE(recorder.endThreads[0], std::this_thread::get_id());
    EXPECT_EQ(a.BuffersQueued() + b.BuffersQueued(), 0u);
}

TEST_F(MixerTest, VoiceAndMasterVolumesScaleTheOutput)
{
    // Four seconds of tone keep the voice playing through all five cases, each of which consumes
    // about 0.4 s of capture.
    const auto tone = SineFrames({600.0}, 4.0, kCaptureRate, 0.5);
    CSourceVoice& v = Voice(WaveFormat::Pcm16(1, kCaptureRate));
    Submit(v, tone, nullptr);
    v.Start();
    struct Case {
        float voice;
        float master;
    };
    // The expected level is 0.5 × voice × master, e.g. 0.5 × 0.5 × 0.5 = 0.125; a voice volume of
    // 0 expects a level below 0.01.
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.5f, 1.0f}, Case{0.5f, 0.5f}, Case{0.125f, 1.0f}, Case{0.0f, 1.0f}}) {
        ASSERT_EQ(v.SetVolume(c.voice), S_OK);
        ASSERT_EQ(mixer->SetMasterVolume(c.master), S_OK);
        EXPECT_EQ(v.GetVolume(), c.voice);
        EXPECT_EQ(mixer->GetMasterVolume(), c.master);
        // Skip the pass that ramps to the new volume.
        const size_t start = capture.Frames() + kCaptureRate / 10;
        const auto out = Take(start, 0.3);
        // Only the first half of the 0.3 s window is measured.
        EXPECT_NEAR(ToneLevel(out, 0, out.size() / 2, 600.0), 0.5 * c.voice * c.master, 0.01)
            << "voice " << c.voice << " master " << c.master;
    }
}

TEST_F(MixerTest, QueuedBuffersJoinWithoutAGap)
{
    // One continuous sine cut into two buffers at a frame boundary plays back as one sine.
    const int rate = 32000;
    const double first = 0.4;
    const auto a = SineFrames({500.0}, first, rate, 0.5);
    // The second buffer's phase starts at frame first * rate = 12800, so its first sample
    // continues the first buffer's sine.
    const auto b = SineFrames({500.0}, 0.4, rate, 0.5, first * rate);
    CSourceVoice& v = Voice(WaveFormat::Pcm16(1, rate));
    Submit(v, a, Tag(1));
    Submit(v, b, Tag(2));
    // Both buffers are still queued because the voice has not started.
    EXPECT_EQ(v.BuffersQueued(), 2u);
    const size_t start = capture.Frames();
    v.Start();
    const auto out = Take(start, 1.2);

    // Two 0.4 s buffers back to back must give one loud run of 0.8 s.
    EXPECT_NEAR(Testing::FirstLoudRun(out, 0.3), 0.8, 0.01) << "the join has a gap";
    // And nothing after the two buffers.
    const auto track = Testing::ToneTrack(out, 500.0, kCaptureRate / 50);
    size_t last = 0;
    for (size_t i = 0; i < track.size(); ++i)
        if (track[i] > 0.3)
            last = i;
    // Two windows past the last loud one, a fifth of a second must be silent.
    EXPECT_LT(Testing::Rms(out, (last + 2) * kCaptureRate / 50, kCaptureRate / 5), 1e-4);

    ASSERT_TRUE(Testing::WaitFor([&] { return recorder.Ends().size() == 2; }, 2s));
    // Ends are reported in submission order.
    EXPECT_EQ(recorder.Ends(), (std::vector<void*>{Tag(1), Tag(2)}));
}

TEST_F(MixerTest, StopPausesStartResumesAndFlushReportsTheDroppedBuffers)
{
    // Each buffer lasts three seconds, so the 700 Hz buffer is still playing at the later flush
    // and the 900 Hz one has not begun.
    const auto tone = SineFrames({700.0}, 3.0, kCaptureRate, 0.5);
    const auto other = SineFrames({900.0}, 3.0, kCaptureRate, 0.5);
    CSourceVoice& v = Voice(WaveFormat::Pcm16(1, kCaptureRate));
    Submit(v, tone, Tag(1));
    Submit(v, other, Tag(2));
    v.Start();
    Take(capture.Frames(), 0.3);

    v.Stop();
    // A twentieth of a second after Stop is skipped before measuring.
    const auto stopped = Take(capture.Frames() + kCaptureRate / 20, 0.3);
    EXPECT_LT(Testing::Rms(stopped, 0, stopped.size() / 2), 1e-4);
    // Stop pauses playback and keeps both buffers queued.
    EXPECT_EQ(v.BuffersQueued(), 2u);

    v.Start();
    const auto resumed = Take(capture.Frames() + kCaptureRate / 20, 0.3);
    // After resuming, the output is still the first buffer's 700 Hz tone.
    EXPECT_NEAR(ToneLevel(resumed, 0, resumed.size() / 2, 700.0), 0.5, 0.02);

    // While playing, a flush keeps the playing buffer and drops the one behind it.
    ASSERT_EQ(v.FlushSourceBuffers(), S_OK);
    EXPECT_EQ(v.BuffersQueued(), 1u);
    ASSERT_TRUE(Testing::WaitFor([&] { return recorder.Ends().size() == 1; }, 2s));
    EXPECT_EQ(recorder.Ends()[0], Tag(2));

    // Stopped, a flush drops everything.
    v.Stop();
    // The stopped flush also drops the partly played first buffer, so its Tag(1) end is reported
    // second.
    ASSERT_EQ(v.FlushSourceBuffers(), S_OK);
    EXPECT_EQ(v.BuffersQueued(), 0u);
    ASSERT_TRUE(Testing::WaitFor([&] { return recorder.Ends().size() == 2; }, 2s));
    EXPECT_EQ(recorder.Ends()[1], Tag(1));
    // With nothing queued, Start produces only silence.
    v.Start();
    const auto after = Take(capture.Frames() + kCaptureRate / 20, 0.3);
    EXPECT_LT(Testing::Rms(after, 0, after.size() / 2), 1e-4);
}

TEST_F(MixerTest, StopEngineSilencesEverythingAndEndsCallbacks)
{
    const auto tone = SineFrames({700.0}, 0.3, kCaptureRate, 0.5);
    CSourceVoice& v = Voice(WaveFormat::Pcm16(1, kCaptureRate));
    Submit(v, tone, Tag(1));
    // The engine is stopped before the voice starts. The later Start then yields no output, and
    // the 0.3 s buffer's end is never reported.
    mixer->StopEngine();
    v.Start();
    const auto out = Take(capture.Frames(), 0.6);
    EXPECT_LT(Testing::Rms(out, 0, out.size() / 2), 1e-4);
    EXPECT_TRUE(recorder.Ends().empty());
}

TEST_F(MixerTest, RefusesFormatsItCannotPlay)
{
    // Each refused format starts from valid 16-bit stereo at 44100 and changes only the fields
    // named.
    auto with = [](auto change) {
        WaveFormat f = WaveFormat::Pcm16(2, 44100);
        change(f);
        return f;
    };
    // The cases are: 8-bit samples, format tag 3 at 32 bits, zero channels, a blockAlign that is
    // not channels × 2, a zero rate, and 19 channels.
    const WaveFormat refused[] = {
        with([](WaveFormat& f) { f.bitsPerSample = 8, f.blockAlign = 2; }),
        with([](WaveFormat& f) { f.formatTag = 3, f.bitsPerSample = 32, f.blockAlign = 8; }),
        with([](WaveFormat& f) { f.channels = 0; }),
        with([](WaveFormat& f) { f.blockAlign = 3; }),
        with([](WaveFormat& f) { f.samplesPerSec = 0; }),
        with([](WaveFormat& f) { f.channels = 19, f.blockAlign = 38; }),
    };
    for (const WaveFormat& f : refused) {
        std::unique_ptr<CSourceVoice> v;
        EXPECT_EQ(mixer->CreateSourceVoice(f, &recorder, v), E_INVALIDARG);
        // On refusal the output pointer stays empty, and the static check agrees with
        // CreateSourceVoice.
        EXPECT_FALSE(v);
        EXPECT_FALSE(CAudioMixer::IsPlayableFormat(f));
    }
    // Six channels fold into stereo: front left to the left only, centre to both.
    const auto six = SineFrames({300.0, 0.0, 800.0, 0.0, 0.0, 0.0}, 1.0, kCaptureRate, 0.4);
    CSourceVoice& v = Voice(WaveFormat::Pcm16(6, kCaptureRate));
    Submit(v, six, nullptr);
    v.Start();
    const auto out = Take(capture.Frames() + kCaptureRate / 5, 0.4);
    EXPECT_NEAR(ToneLevel(out, 0, out.size() / 2, 300.0, 0), 0.4, 0.02);
    EXPECT_LT(ToneLevel(out, 0, out.size() / 2, 300.0, 1), 0.01);
    // The centre channel is scaled by 0.7071 on each side, so 0.4 becomes about 0.283.
    EXPECT_NEAR(ToneLevel(out, 0, out.size() / 2, 800.0, 0), 0.4 * 0.7071, 0.02);
    EXPECT_NEAR(ToneLevel(out, 0, out.size() / 2, 800.0, 1), 0.4 * 0.7071, 0.02);
}

TEST_F(MixerTest, ALostDeviceIsReportedOnceAndANewMixerPlaysAgain)
{
    // Five seconds of tone keep the voice playing through the 300 ms disconnection.
    const auto tone = SineFrames({700.0}, 5.0, kCaptureRate, 0.5);
    CSourceVoice& v = Voice(WaveFormat::Pcm16(1, kCaptureRate));
    Submit(v, tone, nullptr);
    v.Start();
    Take(capture.Frames(), 0.2);
    capture.Disconnect(300ms);
    ASSERT_TRUE(Testing::WaitFor([&] { return recorder.CriticalCount() > 0; }, 3s));
    // A further 200 ms passes after the first report to show that no second report follows.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(recorder.CriticalCount(), 1u);
    EXPECT_EQ(recorder.critical[0], Platform::kAudioDeviceInvalidated);

    // Voices, then the mixer, are released before a new mixer is created with the same recorder.
    voices.clear();
    mixer.reset();
    ASSERT_EQ(CAudioMixer::Create(&recorder, mixer), S_OK);
    CSourceVoice& again = Voice(WaveFormat::Pcm16(1, kCaptureRate));
    Submit(again, tone, nullptr);
    const size_t start = capture.Frames();
    again.Start();
    const auto out = Take(start + kCaptureRate / 5, 0.3);
    EXPECT_NEAR(ToneLevel(out, 0, out.size() / 2, 700.0), 0.5, 0.02);
    // The count is two because the capture has seen two device openings: the one from SetUp's
    // mixer and the one from the new mixer.
    EXPECT_EQ(capture.Connections(), 2);
}

TEST(MixerWithoutDevice, CreateFailsWhenNoDriverIsAvailable)
{
    Testing::PrivateHome home;
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // With SDL_AUDIODRIVER naming a driver that does not exist, Create must fail with ENODEV
    // folded into an HRESULT and leave the pointer empty.
    Recorder recorder;
    std::unique_ptr<CAudioMixer> mixer;
    const HRESULT hr = CAudioMixer::Create(&recorder, mixer);
    EXPECT_TRUE(Failed(hr));
    EXPECT_EQ(hr, FoldSystemError(ENODEV));
    EXPECT_FALSE(mixer);
}

} // namespace
} // namespace Zorva
