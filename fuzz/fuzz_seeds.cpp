// Seed corpora from the built resources: every resource file of Res/ is opened as the program
// opens it and its payload goes to the corpus of the reader that takes it (textures and picture
// region maps to dds, meshes, sounds, music; the databases to profile, as documents), and a
// profile of the first pictures is written whole and as a file on disk.
//   fuzz_seeds RES_FOLDER CORPUS_FOLDER
#include "file/container.h"
#include "kernel/strings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::uint8_t prefix = 0, bool prefixed = false)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    if (prefixed)
        out.put(static_cast<char>(prefix));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds RES_FOLDER CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path res = argv[1], corpus = argv[2];
    const std::map<std::string, std::string> targets{{".zorva-tex", "dds"},  {".zorva-art", "dds"},
                                                     {".zorva-msh", "mesh"}, {".zorva-snd", "sound"},
                                                     {".zorva-strm", "music"}, {".zorva-db", "profile"}};
    std::map<std::string, int> counts;
    int pictures = 0;
    std::string profile = "<?xml version=\"1.0\"?><Zorva version=\"1.0\">";
    for (const auto& entry : fs::recursive_directory_iterator(res)) {
        if (!entry.is_regular_file())
            continue;
        const auto target = targets.find(entry.path().extension().string());
        if (target == targets.end())
            continue;
        const std::u16string path = Zorva::Utf8ToWide(entry.path().string());
        std::vector<std::uint8_t> raw, payload;
        if (Zorva::File::ReadContainerImage(path, entry.file_size(), raw) || !Zorva::File::UnpackContainerExactly(raw, payload))
            continue;
        // The big ones teach nothing the small ones do not; the fuzzer cuts inputs anyway.
        if (payload.size() > (1u << 20) && counts[target->second] > 0)
            continue;
        const std::string name = entry.path().stem().string();
        const bool document = target->second == "profile";
        Write(corpus / target->second / name, payload, 0, document);
        ++counts[target->second];
        if (entry.path().extension() == ".zorva-art" && pictures++ < 3)
            profile += "<Art name=\"" + name + "\"><Col name=\"x1\" r=\"1.000000\" g=\"0.501961\" b=\"0.000000\"/>"
                       "<Col name=\"x4095\" r=\"0.000000\" g=\"0.000000\" b=\"1.000000\"/><Col name=\"y12\" r=\"0.5\" "
                       "g=\"0.25\" b=\"0.125\"/></Art>";
    }
    profile += "<Art name=\"cat\"><Col name=\"x7\" r=\"0.2\" g=\"0.4\" b=\"0.6\"/></Art></Zorva>";
    const std::vector<std::uint8_t> text(profile.begin(), profile.end());
    Write(corpus / "profile" / "profile-document", text, 0, true);
    std::vector<std::uint8_t> sealed;
    if (Zorva::File::BuildContainer(text.data(), text.size(), u"profile.zorva-db", sealed))
        Write(corpus / "profile" / "profile-file", sealed, 1, true);
    for (const auto& [target, count] : counts)
        std::printf("%s: %d seeds\n", target.c_str(), count);
    return 0;
}
