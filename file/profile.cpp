#include "file/profile.h"

#include "file/container.h"
#include "file/content_store.h"
#include "file/xml.h"
#include "kernel/exceptions.h"
#include "kernel/folders.h"
#include "kernel/persistent_singleton.h"
#include "kernel/strings.h"
#include "kernel/thread.h"
#include "platform/debug_output.h"
#include "platform/raw_file.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace Zorva::File {
namespace {

// Saves may come from the worker pool and from the end of the run: one writes at a time, and
// none writes a snapshot older than the last one written.
std::mutex g_savingMutex;
std::uint64_t g_writtenSequence = 0; // under g_savingMutex
std::atomic<std::uint64_t> g_nextSequence{0};
// The snapshot waiting for a worker: the latest queued.
std::mutex g_queuedMutex;
std::optional<ProfileSnapshot> g_queued; // under g_queuedMutex

// A file beside `path` in the same folder.
std::string Sibling(const std::string& path, std::u16string_view name)
{
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + WideToUtf8(name);
}

// Moves a generation that does not read out of the way, under a name with the time and, when
// taken, a number. The bytes stay on disk for whoever wants to look at them.
void MoveAside(const std::string& path, const std::string& why)
{
    const std::string base = Sibling(path, kDamagedProfilePrefix) + LocalTimeStamp();
    int rc = EEXIST;
    std::string aside;
    for (int n = 1; n <= 1000 && rc == EEXIST; ++n) {
        aside = n == 1 ? base : base + "-" + std::to_string(n);
        rc = Platform::MoveFileAside(path, aside);
    }
    Platform::DebugOutput("The profile " + path + " cannot be read (" + why + "); " +
                          (rc == 0 ? "it is kept as " + aside : "it stays where it is (" + std::to_string(rc) + ")") +
                          "\n");
}

// Runs a read of a profile: whatever it raises is the profile's damage, told in `why`, and leaves
// no colours behind. The XML reader's failures report themselves; here they stay quiet.
template <class Read>
bool ReadingProfile(std::vector<ArtColours>& contents, std::string& why, Read&& read)
{
    contents.clear();
    CQuietFailures quiet;
    try {
        if (read())
            return true;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (const Exception::CGenericZorvaException&) {
        why = "the document is damaged";
    } catch (...) {
        why = "unknown failure";
    }
    contents.clear();
    return false;
}

enum class Generation { Good, Missing, Damaged };

// The generation at `path`: its bytes and colours when it reads, else why not.
Generation ReadGeneration(const std::string& path, std::vector<std::uint8_t>& bytes, std::vector<ArtColours>& contents,
                          std::string& why)
{
    if (const int rc = Platform::ReadWholeFile(path, bytes); rc != 0) {
        if (rc == ENOENT)
            return Generation::Missing;
        why = "unreadable, error " + std::to_string(rc);
        return Generation::Damaged;
    }
    return ReadProfileBytes(bytes, contents, why) ? Generation::Good : Generation::Damaged;
}

} // namespace

std::u16string ProfilePath()
{
    return GetUserVersionFolder() + std::u16string(kProfileName);
}

ProfileSnapshot TakeProfileSnapshot(CContentStore& store, const PictureEntry* owner,
                                    const std::vector<GUI::CColorIdxGeneric>* page)
{
    ProfileSnapshot snapshot;
    snapshot.sequence = g_nextSequence.fetch_add(1) + 1;
    std::lock_guard lock(store.picturesMutex);
    for (const PictureEntry& entry : store.pictures) {
        const std::vector<GUI::CColorIdxGeneric>& colours =
            page != nullptr && &entry == owner ? *page : entry.second.colours;
        ArtColours art;
        for (std::size_t i = 1; i < colours.size() && i < kRegionCount; ++i)
            if (!colours[i].IsOpaqueWhite())
                art.regions.push_back({i, colours[i].r, colours[i].g, colours[i].b});
        if (!art.regions.empty()) {
            art.picture = entry.first;
            snapshot.pictures.push_back(std::move(art));
        }
    }
    return snapshot;
}

std::u16string ProfileDocument(const ProfileSnapshot& snapshot)
{
    CXMLManager document;
    for (const ArtColours& picture : snapshot.pictures) {
        XmlElement& art = document.root.children.emplace_back();
        art.tag = u"Art";
        art.AddAttribute(u"name", picture.picture);
        for (const ArtColours::Region& region : picture.regions) {
            XmlElement& col = art.children.emplace_back();
            col.tag = u"Col";
            col.AddAttribute(u"name", u"x" + Utf8ToWide(std::to_string(region.index)));
            col.AddFloatAttribute(u"r", region.r);
            col.AddFloatAttribute(u"g", region.g);
            col.AddFloatAttribute(u"b", region.b);
        }
    }
    return document.DocumentText();
}

std::u16string BuildProfileDocument(CContentStore& store)
{
    return ProfileDocument(TakeProfileSnapshot(store));
}

bool WriteProfileSnapshot(const ProfileSnapshot& snapshot)
{
    // Runs on pool workers and while the kernel object goes: nothing may escape, and a failed save
    // leaves the old profile in place.
    try {
        std::lock_guard lock(g_savingMutex);
        if (snapshot.sequence <= g_writtenSequence)
            return true;
        const std::string text = WideToUtf8(ProfileDocument(snapshot));
        const std::u16string path = ProfilePath();
        std::vector<std::uint8_t> container;
        if (!BuildContainer(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), path, container))
            return false;
        const std::string current = WideToUtf8(path);
        // The generation on disk becomes the previous one, when it reads; one that does not is
        // kept aside rather than overwritten.
        std::vector<std::uint8_t> bytes;
        std::vector<ArtColours> contents;
        std::string why;
        const Generation onDisk = ReadGeneration(current, bytes, contents, why);
        if (onDisk == Generation::Good)
            Platform::ReplaceFileContents(Sibling(current, kPreviousProfileName), bytes.data(), bytes.size());
        else if (onDisk == Generation::Damaged)
            MoveAside(current, why);
        if (Platform::ReplaceFileContents(current, container.data(), container.size()) != 0)
            return false;
        g_writtenSequence = snapshot.sequence;
        return true;
    } catch (const std::bad_cast&) {
        return false;
    } catch (const Exception::CGenericZorvaException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveProfile(CContentStore& store)
{
    return WriteProfileSnapshot(TakeProfileSnapshot(store));
}

bool SaveProfileInBackground(ProfileSnapshot snapshot)
{
    // Writes whatever snapshot is latest when it runs; a task that finds none has been overtaken.
    class CTaskSaveProfile : public Thread::ITask {
    public:
        void Run() override
        {
            std::optional<ProfileSnapshot> latest;
            {
                std::lock_guard lock(g_queuedMutex);
                latest.swap(g_queued);
            }
            // Two workers may each hold one: the later one wins, whichever writes first.
            if (latest)
                WriteProfileSnapshot(*latest);
        }
        bool ReleaseAfterRun() override { return true; }
    };
    Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer();
    if (kernel == nullptr || !kernel->pool)
        return false;
    {
        std::lock_guard lock(g_queuedMutex);
        if (!g_queued || g_queued->sequence < snapshot.sequence)
            g_queued = std::move(snapshot);
    }
    kernel->pool->Post(new CTaskSaveProfile);
    return true;
}

void ReadArtRegions(const XmlElement& element, const std::function<void(const ArtColours::Region&)>& region)
{
    for (const XmlElement& col : element.children) {
        const std::u16string& name = col.Attribute(u"name");
        if (name.empty())
            throw std::out_of_range("invalid string position");
        // Whatever the first character; no digits is region 0.
        const std::uint64_t index = ParseUnsigned64(name.substr(1));
        const float r = ParseFloat(col.Attribute(u"r"));
        const float g = ParseFloat(col.Attribute(u"g"));
        const float b = ParseFloat(col.Attribute(u"b"));
        region({index, r, g, b});
    }
}

void ApplyArtColours(const ArtColours& colours, CContentStore& store)
{
    // The profile loads alone, after every picture is in; entries never move.
    PictureEntry* picture = store.FindPicture(colours.picture);
    if (picture == nullptr)
        return;
    std::vector<GUI::CColorIdxGeneric>& table = picture->second.colours;
    for (const ArtColours::Region& region : colours.regions)
        if (region.index < table.size())
            table[region.index].Assign(region.r, region.g, region.b, 1.0f);
}

bool ReadProfileDocument(std::span<const std::uint8_t> document, std::vector<ArtColours>& contents, std::string& why)
{
    return ReadingProfile(contents, why, [&] {
        CXMLManager reader(document, {{u"Art", [&contents](XmlElement& art) {
                                           ArtColours& colours = contents.emplace_back();
                                           colours.picture = art.Attribute(u"name");
                                           ReadArtRegions(art, [&colours](const ArtColours::Region& r) {
                                               colours.regions.push_back(r);
                                           });
                                       }}});
        return true;
    });
}

bool ReadProfileBytes(std::vector<std::uint8_t> bytes, std::vector<ArtColours>& contents, std::string& why)
{
    return ReadingProfile(contents, why, [&] {
        if (const ContainerError error = OpenContainerImage(bytes, NameKeyBytes(kProfileName))) {
            why = WideToUtf8(error.operation);
            return false;
        }
        std::vector<std::uint8_t> document;
        if (!UnpackContainerExactly(bytes, document)) {
            why = "the packed document is damaged";
            return false;
        }
        return ReadProfileDocument(document, contents, why);
    });
}

void LoadProfileGenerations(const std::u16string& path, CContentStore& store)
{
    std::string current;
    try {
        current = WideToUtf8(path);
    } catch (const std::bad_cast&) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    std::vector<ArtColours> contents;
    std::string why;
    if (const Generation newest = ReadGeneration(current, bytes, contents, why); newest != Generation::Good) {
        if (newest == Generation::Damaged)
            MoveAside(current, why);
        const std::string previous = Sibling(current, kPreviousProfileName);
        const Generation older = ReadGeneration(previous, bytes, contents, why);
        if (older != Generation::Good) {
            if (older == Generation::Damaged)
                MoveAside(previous, why);
            Platform::DebugOutput("No profile reads: the pictures start white\n");
            return;
        }
        Platform::DebugOutput("The previous profile " + previous + " is loaded in its place\n");
        // Back in its place, so a run that ends before its own save still starts from it.
        Platform::ReplaceFileContents(current, bytes.data(), bytes.size());
    }
    for (const ArtColours& colours : contents)
        ApplyArtColours(colours, store);
}

bool PrepareProfileGenerations()
{
    try {
        const std::string current = WideToUtf8(ProfilePath());
        if (Platform::IsRegularFile(current))
            return true;
        const std::string previous = Sibling(current, kPreviousProfileName);
        std::vector<std::uint8_t> bytes;
        if (!Platform::IsRegularFile(previous) || Platform::ReadWholeFile(previous, bytes) != 0)
            return false;
        // Whether it reads is the profile stage's to find out, as for the newest generation.
        Platform::DebugOutput("The profile is missing; the previous one " + previous + " takes its place\n");
        return Platform::ReplaceFileContents(current, bytes.data(), bytes.size()) == 0;
    } catch (const std::bad_cast&) {
        return false;
    }
}

} // namespace Zorva::File
