/*
 * Each wrapper calls its hook only if one is set, so unplugged calls do nothing. Random picks use
 * the kernel singleton's engine when it exists.
 */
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

const std::u16string& PickRandom(const std::vector<std::u16string>& names)
{
    // Both bounds are inclusive: indices 0 through size - 1.
    std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    // Used only while no kernel singleton exists; it is default-seeded, so it draws the same
    // sequence in every run.
    static std::mt19937 fallback;
    return names[pick(kernel != nullptr ? kernel->random : fallback)];
}

void PlayRandomJingle(const std::vector<std::u16string>& names)
{
    // An empty list plays nothing and never reaches PickRandom.
    if (!names.empty())
        PlayJingle(PickRandom(names));
}

void Describe(const std::u16string& name)
{
    if (GetSoundHooks().describe)
        GetSoundHooks().describe(name);
}

void Say(const std::vector<std::u16string>& names)
{
    if (GetSoundHooks().say)
        GetSoundHooks().say(names);
}

void ResetQueue(std::size_t group)
{
    if (GetSoundHooks().resetQueue)
        GetSoundHooks().resetQueue(group);
}

} // namespace Zorva::GUI
