// Spoken clips: content/speech/<language>/<name>.opus, rendered from the <name>.txt beside it by
// tools/speech/render.sh and committed, to Stream/<language>/. No speech engine runs here: the
// clips are decoded, trimmed and brought to one loudness. Every language folder must hold the same
// names, since the program asks for them by name whatever the language, and a clip must still say
// what its text says.
#include "tools/content-builder/generators.h"

#include "tools/content-builder/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace Zorva::Tools {
namespace {

constexpr double kTargetLoudness = -22.0; // LUFS: every clip reaches it within the peak limit
constexpr int kSampleRate = 24000;        // every clip: mono at this rate, one format for the voice groups
const char* const kClipExtension = ".opus";

// A word follows the touch's jingle by a moment, so the jingle's strike is past (and the jingle
// turned down) when the voice begins; a little air after it.
constexpr double kLeadSeconds = 0.12, kTailSeconds = 0.15;

// The text as the renderer speaks it: its lines without surrounding blanks, empty lines dropped.
std::string SpokenText(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        if (!out.empty())
            out += '\n';
        out += line.substr(first, last - first + 1);
    }
    return out;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw BuildError("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Cuts the clip's silent ends down to short, even ones.
void TrimSilence(Pcm& pcm) {
    const float threshold = 0.003f;
    std::size_t first = 0, last = pcm.samples.size();
    while (first < last && std::fabs(pcm.samples[first]) < threshold)
        ++first;
    while (last > first && std::fabs(pcm.samples[last - 1]) < threshold)
        --last;
    std::vector<float> out(static_cast<std::size_t>(kLeadSeconds * pcm.sampleRate), 0.0f);
    out.insert(out.end(), pcm.samples.begin() + static_cast<std::ptrdiff_t>(first),
               pcm.samples.begin() + static_cast<std::ptrdiff_t>(last));
    out.insert(out.end(), static_cast<std::size_t>(kTailSeconds * pcm.sampleRate), 0.0f);
    pcm.samples = std::move(out);
}

std::set<std::string> NamesIn(const std::filesystem::path& folder, const std::string& extension) {
    std::set<std::string> names;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == extension)
                names.insert(entry.path().stem().string());
    return names;
}

Pcm ReadClip(const std::filesystem::path& text, const std::string& language, const std::string& name) {
    const auto clip = std::filesystem::path(text).replace_extension(kClipExtension);
    const std::string again = " (tools/speech/render.sh " + language + " " + name + ")";
    if (!std::filesystem::exists(clip))
        throw BuildError(clip.string() + " is missing: render it" + again);
    std::string says;
    Pcm pcm = ReadAudioFile(clip, &says);
    if (SpokenText(says) != SpokenText(ReadText(text)))
        throw BuildError(text.string() + " changed since its clip was rendered: render it again" + again);
    if (pcm.channels != 1 || pcm.sampleRate != kSampleRate)
        throw BuildError(clip.string() + " is not mono at " + std::to_string(kSampleRate) + " Hz" + again);
    return pcm;
}

} // namespace

void GenerateSpeech(BuildContext& ctx) {
    const std::filesystem::path root = ctx.Source("speech");
    const std::set<std::string> names = NamesIn(root / Folder::Languages[0], ".txt");
    if (names.empty())
        throw BuildError((root / Folder::Languages[0]).string() + " holds no spoken texts");
    std::uint32_t seed = 100;
    for (const std::string& language : Folder::Languages) {
        const std::filesystem::path folder = root / language;
        if (NamesIn(folder, ".txt") != names)
            throw BuildError(folder.string() + " does not hold the same texts as " +
                             (root / Folder::Languages[0]).string());
        for (const std::string& stray : NamesIn(folder, kClipExtension))
            if (names.count(stray) == 0)
                throw BuildError((folder / (stray + kClipExtension)).string() + " has no text beside it");
        for (const std::string& name : names) {
            Pcm pcm = ReadClip(folder / (name + ".txt"), language, name);
            TrimSilence(pcm);
            FadeEdges(pcm, 0.005, 0.05);
            const double loudness = NormaliseTo(pcm, kTargetLoudness, -1.0, false);
            std::printf("speech %-5s %-26s %5.2f s, %.1f LUFS, loudest 400 ms %.1f LUFS\n", language.c_str(),
                        name.c_str(), pcm.Seconds(), loudness, MaxMomentaryLoudness(pcm));
            ctx.Write(Folder::Stream + "/" + language, name + ".zorva-snd", EncodeSoundPayload(pcm, seed++));
        }
    }
}

} // namespace Zorva::Tools
