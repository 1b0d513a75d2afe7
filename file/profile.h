// The profile of coloured pictures: profile.zorva-db in the user version folder, a container whose
// payload is the XML document of every picture's non-white regions.
//
// Two generations are kept: each save first keeps the profile on disk, when it reads, as
// profile.previous, then replaces the profile, both crash-safely. A profile that does not read is
// moved aside as profile.damaged-<time> (never deleted, and under a name no loading stage lists),
// and the previous generation is loaded and put back in its place; only when no generation reads
// do the pictures start white. Such damage goes to the debug output, never to the child's screen.
#pragma once

#include "file/art_record.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Zorva::File {

class CContentStore;
struct XmlElement;

inline constexpr std::u16string_view kProfileName = u"profile.zorva-db";
inline constexpr std::u16string_view kPreviousProfileName = u"profile.previous";
inline constexpr std::u16string_view kDamagedProfilePrefix = u"profile.damaged-";

// The profile's path in the user version folder.
std::u16string ProfilePath();

// <?xml version="1.0"?><Zorva version="1.0"><Art name=".."><Col name="x17" r=".." g=".." b=".."/>...
// One Art for each picture with a region (1 to 4095) that is not exactly opaque white.
std::u16string BuildProfileDocument(CContentStore& store);

// Keeps the profile on disk as the previous generation (when it reads), then writes the document
// over the profile, replacing it only once the new one is safely on disk. For the end of the run:
// it writes on the calling thread.
bool SaveProfile(CContentStore& store);

// The colours an Art element gives its picture, read whole before any is set.
struct ArtColours {
    struct Region {
        std::uint64_t index;
        float r, g, b;
    };
    std::u16string picture;
    std::vector<Region> regions;
};

// What a save writes: the non-white regions of every picture, copied where the colours live, so
// the writing can happen on another thread. Snapshots are numbered in the order they are taken;
// a snapshot never replaces a later one on disk.
struct ProfileSnapshot {
    std::uint64_t sequence = 0;
    std::vector<ArtColours> pictures;
};

// The colours of every picture in the store; when `page` is given, its colours (4096, region 0
// left out) stand in for those of the picture `owner`. Called on the thread that changes the
// colours (the render thread while it runs).
ProfileSnapshot TakeProfileSnapshot(CContentStore& store, const PictureEntry* owner = nullptr,
                                    const std::vector<GUI::CColorIdxGeneric>* page = nullptr);
std::u16string ProfileDocument(const ProfileSnapshot& snapshot);
// Writes the snapshot as the profile (generations as for SaveProfile) unless a later one has been
// written already; saves from several threads take turns. False when the write failed.
bool WriteProfileSnapshot(const ProfileSnapshot& snapshot);
// Queues the snapshot for a worker of the kernel's pool and returns at once: the latest snapshot
// queued is the one written; one that a later snapshot overtakes is dropped. False when there is
// no pool to write it.
bool SaveProfileInBackground(ProfileSnapshot snapshot);

// Reads an Art element's regions in order, handing each on as it is read: a child without a name
// raises std::out_of_range, a colour that is not a number std::invalid_argument or
// std::out_of_range (the regions before it were handed on).
void ReadArtRegions(const XmlElement& element, const std::function<void(const ArtColours::Region&)>& region);
// Sets the colours of a picture in the store, when it has that picture; regions outside the
// colour table are left out.
void ApplyArtColours(const ArtColours& colours, CContentStore& store);

// The profile's XML document (the container's payload): its pictures' colours, or false with the
// reason. Nothing is reported.
bool ReadProfileDocument(std::span<const std::uint8_t> document, std::vector<ArtColours>& contents, std::string& why);
// A profile's file bytes as they are on disk (encrypted under the profile's name key): its
// pictures' colours, or false with the reason when anything about it is damaged. Nothing is
// reported.
bool ReadProfileBytes(std::vector<std::uint8_t> bytes, std::vector<ArtColours>& contents, std::string& why);

// The profile stage's load of `path` (profile.zorva-db in the folder it lists): the newest
// generation that reads is set into the store; see the top of this file. Raises nothing.
void LoadProfileGenerations(const std::u16string& path, CContentStore& store);

// Before the profile stage: true when there is a profile to load. When the newest generation is
// missing and the previous one is there, the previous one is put back first.
bool PrepareProfileGenerations();

} // namespace Zorva::File
