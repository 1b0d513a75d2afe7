// The music decoder (libsndfile reading from memory) on arbitrary files: a playable format and
// whole 16-bit frames chunk by chunk, or a failure code.
#include "platform/music_decoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<Zorva::Platform::CMusicDecoder> decoder;
    if (Zorva::Failed(Zorva::Platform::CMusicDecoder::Open(std::vector<std::uint8_t>(data, data + size), decoder)))
        return 0;
    const Zorva::Platform::WaveFormat& format = decoder->Format();
    if (format.channels == 0 || format.blockAlign != format.channels * 2)
        std::abort();
    decoder->Duration();
    // A few chunks each way are enough to reach every decoder's paths; a long file is not played
    // through.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::uint8_t> chunk;
        for (int i = 0; i < 8; ++i) {
            if (Zorva::Failed(decoder->ReadChunk(chunk)) || chunk.empty())
                break;
            if (chunk.size() % format.blockAlign != 0)
                std::abort();
        }
        if (Zorva::Failed(decoder->Rewind()))
            break;
    }
    return 0;
}
