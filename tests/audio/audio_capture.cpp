/*
 * Captures what SDL's disk audio driver plays, measures tones in it, and builds test sounds. The
 * constructor makes a FIFO, points SDL's environment variables at it and starts Reader. Reader
 * opens the FIFO once per writer and appends whole stereo float frames to samples_ under mutex_.
 * Frames, Samples, WaitFrames, Record and WaitForTone read that buffer from other threads, polling
 * every few milliseconds. The free functions analyse interleaved stereo: Hann-windowed
 * single-frequency amplitude, RMS and loud runs. SoundFinder unpacks a sound file, brings it to
 * 8000 samples a second and finds it in a capture by normalised correlation.
 */
#include "tests/audio/audio_capture.h"

#include "file/container.h"
#include "kernel/strings.h"
#include "platform/wave_format.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Zorva::Testing {

DiskAudioCapture::DiskAudioCapture(const std::filesystem::path& folder) : path_(folder / "audio-out.fifo")
{
    // The device writes into our own process: a write after the reader is gone must fail, not kill.
    ::signal(SIGPIPE, SIG_IGN);
    // mkfifo fails if anything is already at the path, so a FIFO left over from an earlier run is
    // removed first.
    std::filesystem::remove(path_);
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");
    // The thread starts last, once path_ is a FIFO; it runs until the destructor sets stop_.
    reader_ = std::thread([this] { Reader(); });
}

DiskAudioCapture::~DiskAudioCapture()
{
    stop_.store(true);
    // A reader waiting in open() for a writer is woken by a writer that comes and goes at once.
    while (!done_.load()) {
        // With O_NONBLOCK this open fails at once when no reader has the FIFO open. When it
        // succeeds, the reader's blocking open returns and the immediate close gives its read an
        // end of file. One poke can come before the reader reaches open, so the loop repeats until
        // done_ is set.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader_.join();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(path_, ec);
}

void DiskAudioCapture::Reader()
{
    std::vector<char> buffer(1 << 16);
    std::vector<char> partial;
    // One stereo frame is two floats, 8 bytes.
    constexpr size_t kFrameBytes = 2 * sizeof(float);
    while (!stop_.load()) {
        // A blocking read-only open of a FIFO waits until some writer opens it.
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // A connection is counted only when data arrives, so writers that open and close without
        // writing, like the destructor's pokes, are not counted.
        bool connected = false;
        partial.clear();
        while (!stop_.load() && !unplug_.load()) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means every writer has closed; any other error also ends this connection and
            // leads back to open.
            if (n <= 0)
                break;
            if (!connected) {
                connected = true;
                connections_.fetch_add(1);
            }
            partial.insert(partial.end(), buffer.begin(), buffer.begin() + n);
            // Only whole frames are kept; the rest waits for the next read. For example, 3
            // leftover bytes plus 21 read make 24 bytes: 3 frames are kept and nothing remains.
            // With 3 plus 13, 16 bytes make 2 frames.
            const size_t whole = partial.size() / kFrameBytes * kFrameBytes;
            std::vector<float> frames(whole / sizeof(float));
            std::memcpy(frames.data(), partial.data(), whole);
            partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(whole));
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), frames.begin(), frames.end());
        }
        ::close(fd);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Closing the read end while unplugged makes the device's next write fail with EPIPE
        // rather than a signal. The reader then waits pauseMs_ before clearing the flag and
        // opening again.
        if (unplug_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_.load()));
            unplug_.store(false);
        }
    }
    done_.store(true);
}

size_t DiskAudioCapture::Frames() const
{
    std::lock_guard lock(mutex_);
    return samples_.size() / 2;
}

std::vector<float> DiskAudioCapture::Samples(size_t from, size_t to) const
{
    std::lock_guard lock(mutex_);
    // to is clamped to the frames received, and an empty or inverted range gives an empty vector.
    to = std::min(to, samples_.size() / 2);
    if (from >= to)
        return {};
    return std::vector<float>(samples_.begin() + static_cast<std::ptrdiff_t>(2 * from),
                              samples_.begin() + static_cast<std::ptrdiff_t>(2 * to));
}

bool DiskAudioCapture::WaitFrames(size_t frames, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Frames() < frames) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

size_t DiskAudioCapture::Record(double seconds) const
{
    const size_t start = Frames();
    // The timeout is three times the span plus 5 s; 2 s gives 11000 ms. Whether the wait succeeded
    // is not reported: the start is returned either way.
    const auto frames = static_cast<size_t>(seconds * kCaptureRate);
    WaitFrames(start + frames, std::chrono::milliseconds(static_cast<int>(seconds * 3000) + 5000));
    return start;
}

std::optional<size_t> DiskAudioCapture::WaitForTone(double hz, double level, size_t from,
                                                    std::chrono::milliseconds timeout) const
{
    // 960 frames, that is 20 ms, tried at steps of half a window (480 frames).
    constexpr size_t kWindow = kCaptureRate / 50;
    const auto end = std::chrono::steady_clock::now() + timeout;
    size_t at = from;
    for (;;) {
        const size_t frames = Frames();
        if (at + kWindow <= frames) {
            const std::vector<float> s = Samples(at, frames);
            for (size_t w = 0; w + kWindow <= s.size() / 2; w += kWindow / 2)
                if (ToneLevel(s, w, kWindow, hz) >= level)
                    return at + w;
            // The next pass starts one window before the current end, so a tone crossing the end
            // of this pass is still seen whole. The check above guarantees that frames is at least
            // kWindow.
            at = frames - kWindow;
        }
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DiskAudioCapture::Disconnect(std::chrono::milliseconds pause)
{
    pauseMs_.store(static_cast<int>(pause.count()));
    unplug_.store(true);
}

// Computes one DFT bin at hz over the Hann-windowed samples. Dividing by the sum of the window
// weights and doubling turns the bin into a sine's amplitude: a 0.5 sine at exactly hz gives about
// 0.5. Fewer than two frames return 0, because the window divides by count - 1.
double ToneLevel(const std::vector<float>& stereo, size_t from, size_t count, double hz, int channel)
{
    const size_t frames = stereo.size() / 2;
    if (from >= frames)
        return 0.0;
    count = std::min(count, frames - from);
    if (count < 2)
        return 0.0;
    double re = 0.0;
    double im = 0.0;
    double weight = 0.0;
    // The phase step in radians per frame; for 1000 Hz it is 2π/48.
    const double w = 2.0 * M_PI * hz / kCaptureRate;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1));
        const double x = stereo[2 * (from + i) + static_cast<size_t>(channel)] * hann;
        re += x * std::cos(w * static_cast<double>(i));
        im -= x * std::sin(w * static_cast<double>(i));
        weight += hann;
    }
    return 2.0 * std::sqrt(re * re + im * im) / weight;
}

// The count is clipped to the frames that exist, and an empty range gives 0.
double Rms(const std::vector<float>& stereo, size_t from, size_t count, int channel)
{
    const size_t frames = stereo.size() / 2;
    if (from >= frames)
        return 0.0;
    count = std::min(count, frames - from);
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double x = stereo[2 * (from + i) + static_cast<size_t>(channel)];
        sum += x * x;
    }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

double FirstLoudRun(const std::vector<float>& stereo, double level)
{
    // 120 frames, which is 2.5 ms. Quiet windows are skipped first, then consecutive loud windows
    // are counted until one falls below level.
    const size_t window = kCaptureRate / 400;
    const size_t frames = stereo.size() / 2;
    size_t at = 0;
    while (at + window <= frames && Rms(stereo, at, window) < level)
        at += window;
    size_t run = 0;
    while (at + window <= frames && Rms(stereo, at, window) >= level) {
        at += window;
        run += window;
    }
    return static_cast<double>(run) / kCaptureRate;
}

std::vector<double> ToneTrack(const std::vector<float>& stereo, double hz, size_t window, int channel)
{
    std::vector<double> levels;
    // A trailing partial window is dropped.
    for (size_t from = 0; from + window <= stereo.size() / 2; from += window)
        levels.push_back(ToneLevel(stereo, from, window, hz, channel));
    return levels;
}

// phaseFrames shifts the start of every sine, so a second call can continue the first without a
// phase jump. Samples are scaled by 32767 and rounded; a frequency of zero or less writes zeros.
std::vector<std::int16_t> SineFrames(const std::vector<double>& hzPerChannel, double seconds, int rate,
                                     double amplitude, double phaseFrames)
{
    const auto frames = static_cast<size_t>(std::llround(seconds * rate));
    const size_t channels = hzPerChannel.size();
    std::vector<std::int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c) {
            const double hz = hzPerChannel[c];
            const double t = (static_cast<double>(i) + phaseFrames) / rate;
            const double v = hz > 0.0 ? amplitude * std::sin(2.0 * M_PI * hz * t) : 0.0;
            out[i * channels + c] = static_cast<std::int16_t>(std::lround(v * 32767.0));
        }
    return out;
}

std::vector<std::uint8_t> SoundPayload(const std::vector<std::int16_t>& frames, int channels, int rate)
{
    // The samples are copied as raw int16 bytes after the format record.
    const auto format = Platform::WaveFormat::Pcm16(static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate));
    const auto header = format.Bytes();
    const size_t bytes = frames.size() * sizeof(std::int16_t);
    std::vector<std::uint8_t> payload(header.size() + bytes);
    std::memcpy(payload.data(), header.data(), header.size());
    if (bytes > 0)
        std::memcpy(payload.data() + header.size(), frames.data(), bytes);
    return payload;
}

namespace {

// 8000 samples a second from the device's 48000: every six samples averaged.
std::vector<float> ReduceForSearch(const std::vector<float>& samples)
{
    // A tail of fewer than six samples is dropped.
    std::vector<float> out(samples.size() / 6);
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (size_t k = 0; k < 6; ++k)
            sum += samples[6 * i + k];
        out[i] = sum / 6;
    }
    return out;
}

} // namespace

SoundFinder::SoundFinder(const std::filesystem::path& file, double seconds)
{
    std::vector<std::uint8_t> raw;
    // A missing file or a nonzero result from ReadContainerImage leaves payload_ and reference_
    // empty, so Best returns 0.
    if (!std::filesystem::exists(file) ||
        File::ReadContainerImage(Utf8ToWide(file.string()), std::filesystem::file_size(file), raw))
        return;
    File::DecompressContainer(raw, payload_);
    if (payload_.size() < Platform::WaveFormat::kBytes)
        return;
    const Platform::WaveFormat format = Platform::WaveFormat::Read(payload_.data());
    const size_t channels = format.channels, rate = format.samplesPerSec;
    if (channels == 0 || rate == 0)
        return;
    // Samples are taken as 16-bit; only the first channel of each frame is read, at a stride of 2
    // * channels bytes.
    size_t frames = (payload_.size() - Platform::WaveFormat::kBytes) / (2 * channels);
    if (seconds > 0)
        frames = std::min(frames, static_cast<size_t>(seconds * static_cast<double>(rate)));
    if (frames < 2)
        return;
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        std::int16_t s = 0;
        std::memcpy(&s, payload_.data() + Platform::WaveFormat::kBytes + i * 2 * channels, 2);
        mono[i] = s / 32768.0f;
    }
    // At the device's rate, then reduced for the search.
    std::vector<float> atDevice(frames * kCaptureRate / rate);
    for (size_t i = 0; i < atDevice.size(); ++i) {
        const double at = static_cast<double>(i) * static_cast<double>(rate) / kCaptureRate;
        const size_t j = std::min(static_cast<size_t>(at), frames - 2);
        const double f = at - static_cast<double>(j);
        atDevice[i] = static_cast<float>(mono[j] * (1 - f) + mono[j + 1] * f);
    }
    reference_ = ReduceForSearch(atDevice);
}

// Slides the reference over the reduced left channel and keeps the highest dot product divided by
// both energies' root. Best starts at 0, so anticorrelation never counts. A capture shorter than
// the reference gives 0.
double SoundFinder::Best(const std::vector<float>& stereo) const
{
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    const std::vector<float> x = ReduceForSearch(left);
    const size_t n = reference_.size();
    if (n == 0 || x.size() < n)
        return 0;
    double refEnergy = 0;
    for (float r : reference_)
        refEnergy += static_cast<double>(r) * r;
    double windowEnergy = 0;
    for (size_t i = 0; i < n; ++i)
        windowEnergy += static_cast<double>(x[i]) * x[i];
    double best = 0;
    for (size_t lag = 0; lag + n <= x.size(); ++lag) {
        // The window energy is updated by adding the sample that enters and subtracting the one
        // that leaves, instead of being summed again.
        if (lag > 0)
            windowEnergy += static_cast<double>(x[lag + n - 1]) * x[lag + n - 1] -
                            static_cast<double>(x[lag - 1]) * x[lag - 1];
        // Near-silent stretches are skipped, so the division never approaches zero.
        if (windowEnergy < 1e-6)
            continue;
        double dot = 0;
        for (size_t i = 0; i < n; ++i)
            dot += static_cast<double>(x[lag + i]) * reference_[i];
        best = std::max(best, dot / std::sqrt(refEnergy * windowEnergy));
    }
    return best;
}

} // namespace Zorva::Testing
