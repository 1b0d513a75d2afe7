/*
 * Holds one mixer and one voice manager per group, stamped with the generation it was made for.
 * Initialise creates the managers only after the mixer opens. The destructor stops the mixer
 * first, then bumps the stream generation and asks for master volume 1, then frees the voices
 * before the mixer they belong to.
 */
#include "audio/sound_ceo.h"

#include "audio/permanent_audio.h"
#include "audio/voice_manager.h"
#include "kernel/exceptions.h"

namespace Zorva::Audio {

CSoundCEO::CSoundCEO(CPermanentAudio* owner_, std::uint64_t generation_) : owner(owner_), generation(generation_) {}

HRESULT CSoundCEO::Initialise()
{
    if (const HRESULT hr = Platform::CAudioMixer::Create(this, engine); Failed(hr))
        return hr;
    for (size_t group = 0; group < kGroupCount; ++group)
        voiceManagers.push_back(std::make_unique<CVoiceManager>(engine.get(), owner, group, generation));
    return S_OK;
}

CSoundCEO::~CSoundCEO()
{
    // No mixer means Initialise failed before any manager existed, so there is nothing to tear
    // down.
    if (!engine)
        return;
    StopEngine();
    // The track is not carried over to another mixer: pieces still being decoded are dropped.
    owner->streamGeneration_.fetch_add(1);
    owner->SetMasterVolume(1.0f);
    voiceManagers.clear();
    engine.reset();
}

void CSoundCEO::StopEngine()
{
    if (engine)
        engine->StopEngine();
}

void CSoundCEO::OnCriticalError(HRESULT)
{
    // The restart carries this mixer's generation, so an error from a mixer already replaced asks
    // for nothing.
    OuterFrame([this] { owner->PostRestart(generation); });
}

} // namespace Zorva::Audio
