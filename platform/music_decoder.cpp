/*
 * Decodes a music file held in memory into 16-bit PCM chunks, and encodes 16-bit interleaved
 * frames into Ogg Vorbis, Ogg Opus, FLAC or WAV bytes, both through libsndfile's virtual I/O over
 * a MemoryFile. Open takes the file's bytes, opens a read handle on them and checks the channel
 * count and rate. Duration, Rewind and ReadChunk then all work on that one handle. Source keeps
 * the bytes and the handle together on the heap, so the address libsndfile holds as its user
 * pointer stays put until the destructor closes the handle.
 */
#include "platform/music_decoder.h"

#include "platform/debug_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Zorva::Platform {
namespace {

// Bytes in memory seen as a file: libsndfile's virtual I/O reads, writes and seeks here.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t at = 0;

    static MemoryFile& Of(void* user) { return *static_cast<MemoryFile*>(user); }

    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).bytes.size()); }
    // SEEK_SET keeps base 0. Positions past the end are allowed: Read there returns 0 and Write
    // grows the bytes. Example: 100 bytes with SEEK_END and offset -10 gives 90.
    static sf_count_t Seek(sf_count_t offset, int whence, void* user)
    {
        MemoryFile& f = Of(user);
        sf_count_t base = 0;
        if (whence == SEEK_CUR)
            base = f.at;
        else if (whence == SEEK_END)
            base = static_cast<sf_count_t>(f.bytes.size());
        const sf_count_t target = base + offset;
        if (target < 0)
            return -1;
        f.at = target;
        return f.at;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user)
    {
        MemoryFile& f = Of(user);
        const auto size = static_cast<sf_count_t>(f.bytes.size());
        // The count is clamped to what is left. At 95 of 100 bytes, asking for 10 gives 5; at or
        // past the end it gives 0.
        const sf_count_t n = std::clamp<sf_count_t>(size - f.at, 0, count);
        if (n > 0)
            std::memcpy(out, f.bytes.data() + f.at, static_cast<size_t>(n));
        f.at += n;
        return n;
    }
    static sf_count_t Write(const void* in, sf_count_t count, void* user)
    {
        MemoryFile& f = Of(user);
        // Grows the vector to cover the write, zero-filling any gap left by a seek past the end.
        const auto end = static_cast<size_t>(f.at + count);
        if (end > f.bytes.size())
            f.bytes.resize(end);
        std::memcpy(f.bytes.data() + f.at, in, static_cast<size_t>(count));
        f.at += count;
        return count;
    }
    static sf_count_t Tell(void* user) { return Of(user).at; }

    static SF_VIRTUAL_IO Io() { return SF_VIRTUAL_IO{&Length, &Seek, &Read, &Write, &Tell}; }
};

// Frames per read and per write. For example, a stereo ReadChunk yields at most 16384 × 2 × 2 =
// 65536 bytes.
constexpr sf_count_t kChunkFrames = 16384;

} // namespace

struct CMusicDecoder::Source {
    MemoryFile file;
    SNDFILE* handle = nullptr;
    SF_INFO info{};
};

HRESULT CMusicDecoder::Open(std::vector<std::uint8_t> file, std::unique_ptr<CMusicDecoder>& decoder)
{
    // Reset first, so the caller holds no decoder on any failure. On a rejected format, d's
    // destructor closes the handle that was opened.
    decoder.reset();
    std::unique_ptr<CMusicDecoder> d(new CMusicDecoder());
    d->source_ = std::make_unique<Source>();
    Source& s = *d->source_;
    s.file.bytes = std::move(file);
    SF_VIRTUAL_IO io = MemoryFile::Io();
    s.handle = sf_open_virtual(&io, SFM_READ, &s.info, &s.file);
    if (s.handle == nullptr) {
        DebugOutput(std::string("Music decoder: ") + sf_strerror(nullptr) + "\n");
        return kUnsupportedMusic;
    }
    // Files outside 1–18 channels or 1000–384000 Hz are refused, as is a negative frame count.
    if (s.info.channels < 1 || s.info.channels > 18 || s.info.samplerate < 1000 || s.info.samplerate > 384000 ||
        s.info.frames < 0) {
        DebugOutput("Music decoder: the file's channel count or frame rate cannot be played\n");
        return kUnsupportedMusic;
    }
    d->format_ = WaveFormat::Pcm16(static_cast<std::uint16_t>(s.info.channels), static_cast<std::uint32_t>(s.info.samplerate));
    // A cut stream's length is unknown (libsndfile says SF_COUNT_MAX): nothing is promised then.
    d->frames_ = s.info.frames == SF_COUNT_MAX ? 0 : s.info.frames;
    decoder = std::move(d);
    return S_OK;
}

CMusicDecoder::~CMusicDecoder()
{
    if (source_ && source_->handle != nullptr)
        sf_close(source_->handle);
}

std::int64_t CMusicDecoder::Duration() const
{
    // In two parts, so a length a header claims cannot overflow.
    constexpr std::int64_t kUnits = 10'000'000;
    const std::int64_t rate = format_.samplesPerSec;
    // The result is in 100 ns units. Example: 66150 frames at 44100 Hz gives whole 1, then
    // 10,000,000 + 22050 × 10,000,000 / 44100 = 15,000,000. The remainder is below the rate, so
    // its product cannot overflow.
    const std::int64_t whole = frames_ / rate;
    if (whole >= std::numeric_limits<std::int64_t>::max() / kUnits)
        return std::numeric_limits<std::int64_t>::max();
    return whole * kUnits + frames_ % rate * kUnits / rate;
}

HRESULT CMusicDecoder::Rewind()
{
    // sf_seek returns the new frame offset, which is 0 at the start.
    return sf_seek(source_->handle, 0, SEEK_SET) == 0 ? S_OK : E_FAIL;
}

HRESULT CMusicDecoder::ReadChunk(std::vector<std::uint8_t>& chunk)
{
    const size_t channels = format_.channels;
    // Read normalised to [-1, 1] whatever the source holds (a 16-bit source comes back exactly),
    // then quantised: libsndfile's own float-to-short path would either truncate or rescale to
    // the file's peak.
    std::vector<float> samples(static_cast<size_t>(kChunkFrames) * channels);
    // At the end of the stream got is 0, so the chunk comes back empty with S_OK.
    const sf_count_t got = sf_readf_float(source_->handle, samples.data(), kChunkFrames);
    if (got < 0 || sf_error(source_->handle) != SF_ERR_NO_ERROR) {
        DebugOutput(std::string("Music decoder: ") + sf_strerror(source_->handle) + "\n");
        chunk.clear();
        return E_FAIL;
    }
    const size_t count = static_cast<size_t>(got) * channels;
    chunk.resize(count * sizeof(std::int16_t));
    for (size_t i = 0; i < count; ++i) {
        // Scaled by 32768 and clamped: 1.0 becomes 32768, which clamps to 32767, and -1.0 becomes
        // -32768.
        const long v = std::lrint(static_cast<double>(samples[i]) * 32768.0);
        const auto s16 = static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
        // Stored in the machine's native byte order.
        std::memcpy(chunk.data() + 2 * i, &s16, 2);
    }
    return S_OK;
}

std::vector<std::uint8_t> EncodeMusic(const std::vector<std::int16_t>& frames, int channels, int rate,
                                      MusicContainer container, double quality)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    switch (container) {
    case MusicContainer::OggVorbis:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case MusicContainer::OggOpus:
        info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
        break;
    case MusicContainer::Flac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case MusicContainer::Wav:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    }
    MemoryFile out;
    SF_VIRTUAL_IO io = MemoryFile::Io();
    SNDFILE* handle = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    // An empty vector is the only sign of failure.
    if (handle == nullptr)
        return {};
    if (container == MusicContainer::OggVorbis || container == MusicContainer::OggOpus) {
        // libsndfile takes quality as 0 to 1.
        double q = std::clamp(quality, 0.0, 1.0);
        sf_command(handle, SFC_SET_VBR_ENCODING_QUALITY, &q, sizeof q);
    }
    // In pieces: the Vorbis encoder takes one whole write as one analysis buffer, and a long
    // track in a single write overruns it.
    const auto count = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
    bool ok = true;
    // Frames are interleaved. 100000 stereo samples make 50000 frames, written as 16384, 16384,
    // 16384 and 848.
    for (sf_count_t at = 0; ok && at < count; at += kChunkFrames) {
        const sf_count_t n = std::min(kChunkFrames, count - at);
        ok = sf_writef_short(handle, frames.data() + at * channels, n) == n;
    }
    // Closing flushes the encoder, so a close failure discards the output just like a short write
    // does.
    if (sf_close(handle) != 0 || !ok)
        return {};
    return std::move(out.bytes);
}

} // namespace Zorva::Platform
