// What the controls ask of the audio engine: a jingle, spoken help, words, cutting a queue. The program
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
    std::function<void(const std::vector<std::u16string>&)> say;
    std::function<void(std::size_t group)> resetQueue;
};
SoundHooks& GetSoundHooks();

void PlayJingle(const std::u16string& name);
// One name of the list, drawn uniformly with the kernel's random engine; nothing for an empty list.
void PlayRandomJingle(const std::vector<std::u16string>& names);
// One name of a list that is not empty, drawn the same way.
const std::u16string& PickRandom(const std::vector<std::u16string>& names);
void Describe(const std::u16string& name);
// Words (a colour's name, a praise) one after another, cutting the words still being said but not
// spoken help; silent while the sound setting is off.
void Say(const std::vector<std::u16string>& names);
void ResetQueue(std::size_t group);

} // namespace Zorva::GUI
