/*
 * Keeps the picture and blob maps behind their mutexes and decides which pictures are unpacked and
 * given textures. While files still load, AddLoadedPicture asks MayBecomeCurrent whether a picture
 * could end up shown first, judging by the remembered name and by names listed but not yet loaded.
 * Later, CreateArtTextures uses the current and start entries of the current-art profile and
 * strips pixels from every other picture. The profile is saved from the destructor.
 */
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
    // A run that stopped before the profile stage does not overwrite the saved file.
    if (ProfileStagePassed())
        SaveProfile(*this);
}

bool CContentStore::AddPicture(const std::u16string& name, ArtRecord&& record)
{
    std::lock_guard lock(picturesMutex);
    // try_emplace leaves the caller's record unmoved when the name is taken.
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
    // Map nodes never move, so the pointer stays valid after the lock is released.
    return it != pictures.end() ? &*it : nullptr;
}

const std::vector<std::uint8_t>* CContentStore::FindBlob(const std::u16string& name)
{
    std::lock_guard lock(blobsMutex);
    const auto it = blobs.find(name);
    // Element references of an unordered_map survive rehashing, so later insertions leave this
    // pointer valid.
    return it != blobs.end() ? &it->second : nullptr;
}

void CContentStore::ExpectPictures(const std::vector<std::u16string>& names)
{
    std::lock_guard lock(picturesMutex);
    expected_.insert(names.begin(), names.end());
}

bool CContentStore::MayBecomeCurrent(std::map<std::u16string, ArtRecord>::iterator it)
{
    // Read once and kept; a missing setting gives an empty name.
    if (!remembered_)
        remembered_ = Kernel::CPersistentSingleton::CCurrentArtProfile::RememberedName();
    if (it->first == *remembered_)
        return true;
    // Example: remembered "b" with only "a" and "c" loaded, and "b" expected: neither may be
    // current. With no remembered name, "c" loaded first and "a" expected, "c" is refused; "a"
    // passes once it arrives. Expected names are never removed, so loaded names still count.
    if (pictures.find(*remembered_) != pictures.end() || expected_.count(*remembered_) != 0)
        return false;
    return it == pictures.begin() && (expected_.empty() || it->first <= *expected_.begin());
}

bool CContentStore::AddLoadedPicture(const std::u16string& name, std::vector<std::uint8_t>&& packed,
                                     std::vector<std::uint8_t>&& unpacked)
{
    const KindHooks& hooks = GetKindHooks();
    // With either hook missing, no picture is unpacked here.
    const std::uint64_t device = hooks.textureDevice && hooks.createArtTexture ? hooks.textureDevice() : 0;
    std::map<std::u16string, ArtRecord>::iterator it;
    {
        std::lock_guard lock(picturesMutex);
        bool inserted = false;
        std::tie(it, inserted) = pictures.try_emplace(name);
        if (!inserted)
            return false;
        it->second.packed = std::move(packed);
        // Only a picture that may be shown first is unpacked now; the others wait until the
        // selection reaches them.
        if (device == 0 || !MayBecomeCurrent(it))
            return true;
    }
    // The packed image never changes once stored, so it is read without the lock.
    std::vector<std::uint8_t> pixels = std::move(unpacked);
    // An empty map means the caller did not unpack, so the packed image is decompressed here.
    if (pixels.empty())
        DecompressContainer(it->second.packed, pixels);
    // The hook gets a copy, so the pixels can still be kept for hit-testing. The texture is made
    // outside the lock so other loaders are not held up.
    const HRESULT hr = hooks.createArtTexture(name, std::vector<std::uint8_t>(pixels));
    if (Failed(hr))
        throw Exception::Driver3DFailed(hr, u"Create Art");
    // Other pictures may have arrived while unlocked, so eligibility is judged again. Example: "b"
    // unpacked, then "a" became the first; "b" now gives its pixels back.
    std::lock_guard lock(picturesMutex);
    it->second.textureDevice = device;
    // Pictures that can no longer become current give their pixels back as the others arrive.
    for (auto other = pictures.begin(); other != pictures.end(); ++other)
        if (other != it && !other->second.pixels.empty() && !MayBecomeCurrent(other))
            std::vector<std::uint8_t>().swap(other->second.pixels);
    if (MayBecomeCurrent(it))
        it->second.pixels = std::move(pixels);
    return true;
}

void CContentStore::CreateArtTextures()
{
    // With no kernel or no profile both stay null, and every picture drops its pixels.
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
        // The two current pictures keep their pixels for hit-testing and have their textures; the
        // rest get both when the selection shows them.
        if (&entry != current && &entry != atStart) {
            std::vector<std::uint8_t>().swap(record.pixels);
            continue;
        }
        if (record.pixels.empty())
            DecompressContainer(record.packed, record.pixels);
        // A texture made for another device counts as missing. Example: made on device 5, now on
        // device 7, so it is made again.
        const bool made = device != 0 && record.textureDevice == device;
        if (!made && hooks.createArtTexture) {
            const HRESULT hr = hooks.createArtTexture(entry.first, std::vector<std::uint8_t>(record.pixels));
            if (Failed(hr))
                throw Exception::Driver3DFailed(hr, u"Create Art");
            record.textureDevice = device;
        }
    }
}

} // namespace Zorva::File
