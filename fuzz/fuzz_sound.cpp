// The sound payload on arbitrary bytes: a format a voice can play and the samples after it, or
// the "Validation" failure.
#include "audio/permanent_audio.h"
#include "kernel/exceptions.h"
#include "platform/audio_mixer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Zorva::GetReportHooks().showReport = nullptr;
    Zorva::CQuietFailures quiet;
    const std::vector<std::uint8_t> payload(data, data + size);
    Zorva::Platform::WaveFormat format;
    std::vector<std::uint8_t> samples;
    try {
        Zorva::Audio::ReadSoundPayload(payload, format, samples);
    } catch (const Zorva::Exception::FileCorrupt&) {
        return 0;
    }
    if (!Zorva::Platform::CAudioMixer::IsPlayableFormat(format) || format.blockAlign == 0 ||
        samples.size() != size - Zorva::Platform::WaveFormat::kBytes)
        std::abort();
    return 0;
}
