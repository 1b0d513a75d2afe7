/*
 * Stores the remembered picture name in the kernel registry value "Art" and resolves it against
 * the content store's picture map, falling back to the map's first entry.
 */
#include "file/current_art.h"

#include "file/content_store.h"
#include "kernel/config.h"

namespace Zorva::Kernel {

namespace {
constexpr std::u16string_view kArtValue = u"Art";
constexpr std::uint32_t kLongestArtValue = 4096; // bytes
} // namespace

std::u16string CPersistentSingleton::CCurrentArtProfile::RememberedName()
{
    std::u16string name;
    const CKernelRegistry key;
    std::uint32_t bytes = 0;
    // A failed size query or a value longer than 4096 bytes leaves the name empty; a failed string
    // read clears whatever was partly read.
    if (key.QuerySize(kArtValue, bytes) && bytes <= kLongestArtValue && !key.QueryString(kArtValue, name))
        name.clear();
    return name;
}

void CPersistentSingleton::CCurrentArtProfile::ReadForCurrent()
{
    const std::u16string name = RememberedName();
    File::PictureEntry* entry = nullptr;
    if (CPersistentSingleton* kernel = SingletonPointer(); kernel != nullptr && kernel->contentStore) {
        File::CContentStore& store = *kernel->contentStore;
        // Both lookups happen under the map's mutex; map entries never move, so the pointer stays
        // valid.
        std::lock_guard lock(store.picturesMutex);
        auto it = store.pictures.find(name);
        if (it == store.pictures.end())
            it = store.pictures.begin();
        if (it != store.pictures.end())
            entry = &*it;
    }
    current = entry;
    atStart = entry;
}

CPersistentSingleton::CCurrentArtProfile::~CCurrentArtProfile()
{
    // Only a picture that was current is written back.
    if (current != nullptr)
        CKernelRegistry().SetString(kArtValue, current->first);
}

} // namespace Zorva::Kernel
