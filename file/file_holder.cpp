/*
 * Derives names from a resource file's path and hands out its payload for XML reading. The name
 * helpers look only at the part after the last slash, so dots in folder names are ignored.
 */
#include "file/file_holder.h"

#include "kernel/exceptions.h"
#include "kernel/strings.h"

#include <climits>

namespace Zorva::File {
namespace {

std::u16string_view LastElement(std::u16string_view path)
{
    // Only '/' counts as a separator, so a path without one is taken whole.
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::u16string ResourceNameOf(std::u16string_view path)
{
    std::u16string_view name = LastElement(path);
    // Only the last dot is cut: "Tiles.Big.zorva-tex" gives "tiles.big".
    if (const size_t dot = name.find_last_of(u'.'); dot != std::u16string_view::npos)
        name = name.substr(0, dot);
    return ToLower(name);
}

std::u16string ExtensionOf(std::u16string_view path)
{
    const std::u16string_view name = LastElement(path);
    const size_t dot = name.find_last_of(u'.');
    // The extension keeps its dot, and a name ending in a dot gives ".".
    return dot == std::u16string_view::npos ? std::u16string() : ToLower(name.substr(dot));
}

std::u16string CFileHolderGeneric::GetResourceName() const
{
    return ResourceNameOf(path_);
}

std::u16string CFileHolderGeneric::GetExtension() const
{
    return ExtensionOf(path_);
}

std::span<const std::uint8_t> CFileHolderGeneric::GetPayloadStream() const
{
    // The XML reader counts its input in int.
    if (payload_.size() > static_cast<std::size_t>(INT_MAX))
        throw Exception::InvalidClass(E_FAIL, u"SH");
    // The span views the payload in place and is valid only while the payload stays unchanged.
    return std::span<const std::uint8_t>(payload_.data(), payload_.size());
}

} // namespace Zorva::File
