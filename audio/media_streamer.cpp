#include "audio/media_streamer.h"

#include "kernel/exceptions.h"

#include <algorithm>
#include <limits>

namespace Zorva::Audio {
CMediaStreamer::CMediaStreamer(std::vector<std::uint8_t> file)
{
    Open(std::move(file));
}

CMediaStreamer::CMediaStreamer(Unpack unpack) : unpack_(std::move(unpack)) {}

void CMediaStreamer::CheckBeginning(std::vector<std::uint8_t> beginning)
{
    // A file cut short reads as a stream of unknown length, up to where it was cut.
    CMediaStreamer streamer(std::move(beginning));
    streamer.ReadChunk();
}

void CMediaStreamer::Open(std::vector<std::uint8_t> file)
{
    if (const HRESULT hr = Platform::CMusicDecoder::Open(std::move(file), reader_); Failed(hr))
        throw Exception::AudioFailed(hr, u"Audio reader");
    format_ = reader_->Format();
    expectedSize_ = ExpectedSizeFor(format_.avgBytesPerSec, reader_->Duration());
}

Platform::CMusicDecoder& CMediaStreamer::Reader()
{
    if (!reader_) {
        // The packed bytes go with the unpacker, whether the file opens or not.
        const Unpack unpack = std::move(unpack_);
        unpack_ = nullptr;
        Open(unpack ? unpack() : std::vector<std::uint8_t>{});
    }
    return *reader_;
}

const Platform::WaveFormat& CMediaStreamer::Format()
{
    Reader();
    return format_;
}

std::uint32_t CMediaStreamer::ExpectedSizeFor(std::uint32_t avgBytesPerSec, std::int64_t duration100ns)
{
    const double bytes = static_cast<double>(avgBytesPerSec) * static_cast<double>(duration100ns) * 0.0000001;
    return static_cast<std::uint32_t>(std::clamp(bytes, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

void CMediaStreamer::Restart()
{
    if (const HRESULT hr = Reader().Rewind(); Failed(hr))
        throw Exception::AudioFailed(hr, u"Restart Stream");
}

std::vector<std::uint8_t> CMediaStreamer::ReadChunk()
{
    std::vector<std::uint8_t> chunk;
    if (const HRESULT hr = Reader().ReadChunk(chunk); Failed(hr))
        throw Exception::AudioFailed(hr, u"Convert Audio Buffer");
    if (chunk.empty())
        Restart();
    return chunk;
}

std::vector<std::uint8_t> CMediaStreamer::ReadPiece(double seconds)
{
    Reader();
    const auto wanted = static_cast<std::size_t>(std::max(1.0, seconds * format_.avgBytesPerSec));
    std::vector<std::uint8_t> pcm;
    pcm.reserve(wanted);
    bool rewound = false;
    while (pcm.size() < wanted) {
        const std::vector<std::uint8_t> chunk = ReadChunk();
        if (chunk.empty()) {
            // The end of the track: the piece ends with it, unless it ended exactly where the
            // last piece did.
            if (!pcm.empty() || rewound)
                break;
            rewound = true;
            continue;
        }
        pcm.insert(pcm.end(), chunk.begin(), chunk.end());
    }
    return pcm;
}

} // namespace Zorva::Audio
