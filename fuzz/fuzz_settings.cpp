// The settings store's values file on arbitrary text: values or nothing, and whatever reads is
// written again and reads back the same.
#include "platform/settings_store.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Zorva::Platform::StoredValues> values = Zorva::Platform::ParseValuesText(text);
    if (!values)
        return 0;
    const std::optional<Zorva::Platform::StoredValues> again =
        Zorva::Platform::ParseValuesText(Zorva::Platform::FormatValuesText(*values));
    if (!again || again->size() != values->size())
        std::abort();
    for (auto a = values->begin(), b = again->begin(); a != values->end(); ++a, ++b)
        if (a->first != b->first || a->second.type != b->second.type || a->second.data != b->second.data)
            std::abort();
    return 0;
}
