// The profile loader on arbitrary documents: the colours of every picture or a reason, never a
// memory fault; what reads is set into a store whose pictures keep exactly 4096 colours. Half of
// the inputs are taken as whole files on disk (sealed, encrypted) so their checks are reached too.
#include "file/content_store.h"
#include "file/profile.h"
#include "kernel/exceptions.h"

#include <cstdint>
#include <cstdlib>

namespace {

Zorva::File::CContentStore& Store()
{
    static auto* store = [] {
        auto* s = new Zorva::File::CContentStore();
        s->AddPicture(u"cat", Zorva::File::ArtRecord());
        return s;
    }();
    return *store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Zorva::GetReportHooks().showReport = nullptr;
    if (size == 0)
        return 0;
    std::vector<Zorva::File::ArtColours> contents;
    std::string why;
    const bool read = (data[0] & 1) != 0
                          ? Zorva::File::ReadProfileBytes(std::vector<std::uint8_t>(data + 1, data + size), contents, why)
                          : Zorva::File::ReadProfileDocument(std::span<const std::uint8_t>(data + 1, size - 1), contents, why);
    if (!read) {
        if (!contents.empty() || why.empty())
            std::abort();
        return 0;
    }
    Zorva::File::CContentStore& store = Store();
    for (const Zorva::File::ArtColours& colours : contents)
        Zorva::File::ApplyArtColours(colours, store);
    if (store.FindPicture(u"cat")->second.colours.size() != Zorva::File::kRegionCount)
        std::abort();
    return 0;
}
