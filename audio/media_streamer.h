// One music file, kept as it loaded until its track is first chosen; then decoded piece by piece
// into 16-bit PCM on the stream thread while it plays, round and round.
#pragma once

#include "platform/music_decoder.h"
#include "platform/wave_format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Zorva::Audio {

class CMediaStreamer {
public:
    // Gives the file's bytes when they are first needed.
    using Unpack = std::function<std::vector<std::uint8_t>()>;

    // Takes the file's bytes; a file the decoder cannot read raises AudioFailed.
    explicit CMediaStreamer(std::vector<std::uint8_t> file);
    // Takes a file still packed: it is unpacked and opened when the track is first read, and a
    // file the decoder cannot read raises AudioFailed then.
    explicit CMediaStreamer(Unpack unpack);

    // Opens the beginning of a file (its headers and first sound, a file's first kCheckBytes) and
    // decodes its first chunk: a file the decoder cannot read raises AudioFailed while it loads,
    // not when its track is first chosen in the middle of a child's colouring.
    static constexpr std::size_t kCheckBytes = 64 * 1024;
    static void CheckBeginning(std::vector<std::uint8_t> beginning);

    const Platform::WaveFormat& Format();
    // The decoded size in bytes, from the duration: a capacity hint.
    std::uint32_t ExpectedSize() const { return expectedSize_; }
    static std::uint32_t ExpectedSizeFor(std::uint32_t avgBytesPerSec, std::int64_t duration100ns);

    // Back to the start.
    void Restart();
    // The next chunk; empty at the end, and then the reader is rewound.
    std::vector<std::uint8_t> ReadChunk();
    // The next `seconds` of the track, or less where the track ends (the next piece then starts
    // from its beginning); empty only for a track without a single frame.
    std::vector<std::uint8_t> ReadPiece(double seconds);

private:
    void Open(std::vector<std::uint8_t> file);
    Platform::CMusicDecoder& Reader();

    Unpack unpack_;
    std::unique_ptr<Platform::CMusicDecoder> reader_;
    Platform::WaveFormat format_;
    std::uint32_t expectedSize_ = 0;
};

} // namespace Zorva::Audio
