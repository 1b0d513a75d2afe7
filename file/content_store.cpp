#include "file/content_store.h"

#include "file/container.h"
#include "file/current_art.h"
#include "file/kind_hooks.h"
#include "file/profile.h"
#include "kernel/exceptions.h"
#include "kernel/persistent_singleton.h"

namespace Zorva::File {

ArtRecord::ArtRecord() : colours(kRegionCount, GUI::CColorIdxGeneric(1.0f, 1.0f, 1.0f, 1.0f))
{
    colours[0].Assign(0.0f, 0.0f, 0.0f, 1.0f);
}

CContentStore::~CContentStore()
{
    if (ProfileStagePassed())
        SaveProfile(*this);
}

bool CContentStore::AddPicture(const std::u16string& name, ArtRecord&& record)
{
    std::lock_guard lock(picturesMutex);
    return pictures.try_emplace(name, std::move(record)).second;
}

bool CContentStore::AddBlob(const std::u16string& name, std::vector<std::uint8_t>&& bytes)
{
    std::lock_guard lock(blobsMutex);
    return blobs.try_emplace(name, std::move(bytes)).second;
}

PictureEntry* CContentStore::FindPicture(const std::u16string& name)
{
    std::lock_guard lock(picturesMutex);
    const auto it = pictures.find(name);
    return it != pictures.end() ? &*it : nullptr;
}

const std::vector<std::uint8_t>* CContentStore::FindBlob(const std::u16string& name)
{
    std::lock_guard lock(blobsMutex);
    const auto it = blobs.find(name);
    return it != blobs.end() ? &it->second : nullptr;
}

bool CContentStore::MayBecomeCurrent(std::map<std::u16string, ArtRecord>::iterator it)
{
    if (!remembered_)
        remembered_ = Kernel::CPersistentSingleton::CCurrentArtProfile::RememberedName();
    if (it->first == *remembered_)
        return true;
    return pictures.find(*remembered_) == pictures.end() && it == pictures.begin();
}

bool CContentStore::AddLoadedPicture(const std::u16string& name, std::vector<std::uint8_t>&& packed,
                                     std::vector<std::uint8_t>&& unpacked)
{
    const KindHooks& hooks = GetKindHooks();
    const std::uint64_t device = hooks.textureDevice && hooks.createArtTexture ? hooks.textureDevice() : 0;
    std::vector<std::uint8_t> pixels = std::move(unpacked);
    if (device != 0 && pixels.empty())
        DecompressContainer(packed, pixels);
    if (device == 0)
        std::vector<std::uint8_t>().swap(pixels);
    std::map<std::u16string, ArtRecord>::iterator it;
    bool candidate = false;
    {
        std::lock_guard lock(picturesMutex);
        bool inserted = false;
        std::tie(it, inserted) = pictures.try_emplace(name);
        if (!inserted)
            return false;
        it->second.packed = std::move(packed);
        candidate = device != 0 && MayBecomeCurrent(it);
    }
    if (device == 0)
        return true;
    std::vector<std::uint8_t> kept = candidate ? pixels : std::vector<std::uint8_t>{};
    const HRESULT hr = hooks.createArtTexture(name, std::move(pixels));
    if (Failed(hr))
        throw Exception::Driver3DFailed(hr, u"Create Art");
    std::lock_guard lock(picturesMutex);
    it->second.textureDevice = device;
    // Pictures that can no longer become current give their pixels back as the others arrive.
    for (auto other = pictures.begin(); other != pictures.end(); ++other)
        if (other != it && !other->second.pixels.empty() && !MayBecomeCurrent(other))
            std::vector<std::uint8_t>().swap(other->second.pixels);
    if (!kept.empty() && MayBecomeCurrent(it))
        it->second.pixels = std::move(kept);
    return true;
}

void CContentStore::CreateArtTextures()
{
    const PictureEntry* current = nullptr;
    const PictureEntry* atStart = nullptr;
    if (Kernel::CPersistentSingleton* kernel = Kernel::SingletonPointer(); kernel != nullptr && kernel->currentArt) {
        current = kernel->currentArt->current;
        atStart = kernel->currentArt->atStart;
    }
    const KindHooks& hooks = GetKindHooks();
    const std::uint64_t device = hooks.textureDevice ? hooks.textureDevice() : 0;
    for (PictureEntry& entry : pictures) {
        ArtRecord& record = entry.second;
        // The two current pictures keep their pixels for hit-testing; the rest get them back on
        // demand.
        const bool keep = &entry == current || &entry == atStart;
        const bool made = device != 0 && record.textureDevice == device;
        if (record.pixels.empty() && (keep || !made))
            DecompressContainer(record.packed, record.pixels);
        if (!made && hooks.createArtTexture) {
            const HRESULT hr =
                hooks.createArtTexture(entry.first, keep ? std::vector<std::uint8_t>(record.pixels) : std::move(record.pixels));
            if (Failed(hr))
                throw Exception::Driver3DFailed(hr, u"Create Art");
            record.textureDevice = device;
        }
        if (!keep)
            std::vector<std::uint8_t>().swap(record.pixels);
    }
}

} // namespace Zorva::File
