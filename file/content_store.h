// The pictures and byte blobs loaded from the resources, keyed by resource name. Each map has its
// own mutex, taken by every insertion and by readers outside the loading stages. Pictures iterate
// in the alphabetical order of their names, so the selection page is the same on every run.
#pragma once

#include "file/art_record.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zorva::File {

class CContentStore {
public:
    CContentStore() = default;
    CContentStore(const CContentStore&) = delete;
    CContentStore& operator=(const CContentStore&) = delete;
    // Writes the profile of coloured pictures, once the profile stage was passed in this run.
    ~CContentStore();

    // The first entry of a name stays; false when the name was taken already.
    bool AddPicture(const std::u16string& name, ArtRecord&& record);
    // A picture file as it loads. Only a picture that may become the current one (the remembered
    // one, else the first) is unpacked: while a device takes textures its texture is made at once,
    // on the loading worker, and it keeps its pixels. Every other picture keeps only its packed
    // image until it is shown. Raises Driver3DFailed "Create Art" when the texture cannot be made.
    // `pixels` is the region map when the caller unpacked it already, else empty.
    bool AddLoadedPicture(const std::u16string& name, std::vector<std::uint8_t>&& packed,
                          std::vector<std::uint8_t>&& pixels = {});
    bool AddBlob(const std::u16string& name, std::vector<std::uint8_t>&& bytes);
    // A stage has listed picture files of these resource names: until they arrive they count for
    // which picture comes first, so that only the picture shown first is unpacked, whatever order
    // the files load in.
    void ExpectPictures(const std::vector<std::u16string>& names);
    // Null when missing. Entries never move or go while the store lives.
    PictureEntry* FindPicture(const std::u16string& name);
    const std::vector<std::uint8_t>* FindBlob(const std::u16string& name);

    // The picture-to-texture step of the merge (stage 9), and again for a new device: the current
    // and the start picture have their pixels and textures; every other picture gives its pixels
    // back and gets its texture when it is shown (Book::ShowPicture).
    void CreateArtTextures();

    // Set once loading has read the saved profile (or found none): only then may the save at the
    // end replace the file.
    void MarkProfileStagePassed() { profileStagePassed_.store(true); }
    bool ProfileStagePassed() const { return profileStagePassed_.load(); }

    std::map<std::u16string, ArtRecord> pictures;
    std::mutex picturesMutex;
    std::unordered_map<std::u16string, std::vector<std::uint8_t>> blobs;
    std::mutex blobsMutex;

private:
    // Whether a picture may be the current one once all have loaded: the remembered one, else the
    // first of the map, pictures listed but not loaded yet included. Under picturesMutex.
    bool MayBecomeCurrent(std::map<std::u16string, ArtRecord>::iterator it);

    std::atomic<bool> profileStagePassed_{false};
    std::optional<std::u16string> remembered_; // read once, under picturesMutex
    std::set<std::u16string> expected_;        // under picturesMutex
};

} // namespace Zorva::File
