// What the controls ask of the audio engine: a jingle, spoken help, cutting a queue. The program
// plugs the engine in where it is assembled (app/); unplugged, the controls stay silent. Render
// thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Zorva::GUI {

struct SoundHooks {
    std::function<void(const std::u16string&)> playJingle;
    std::function<void(const std::u16string&)> describe;
    std::function<void(std::size_t group)> resetQueue;
};
SoundHooks& GetSoundHooks();

void PlayJingle(const std::u16string& name);
// One name of the list, drawn uniformly with the kernel's random engine; nothing for an empty list.
void PlayRandomJingle(const std::vector<std::u16string>& names);
void Describe(const std::u16string& name);
void ResetQueue(std::size_t group);

} // namespace Zorva::GUI
