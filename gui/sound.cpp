#include "gui/sound.h"

#include "kernel/persistent_singleton.h"

#include <random>

namespace Zorva::GUI {

SoundHooks& GetSoundHooks()
{
    static SoundHooks hooks;
    return hooks;
}

void PlayJingle(const std::u16string& name)
{
    if (GetSoundHooks().playJingle)
        GetSoundHooks().playJingle(name);
}

void PlayRandomJingle(const std::vector<std::u16string>& names)
{
    if (names.empty())
        return;
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    static std::mt19937 fallback;
    PlayJingle(names[pick(kernel != nullptr ? kernel->random : fallback)]);
}

void Describe(const std::u16string& name)
{
    if (GetSoundHooks().describe)
        GetSoundHooks().describe(name);
}

void ResetQueue(std::size_t group)
{
    if (GetSoundHooks().resetQueue)
        GetSoundHooks().resetQueue(group);
}

} // namespace Zorva::GUI
