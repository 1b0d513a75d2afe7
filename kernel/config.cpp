/*
 * Reads and writes the program's flags and quality level under the per-user settings key, and
 * applies confirmed changes. CKernelRegistry attempts to create or open the key once when it is
 * built; each query or set then goes to the current user's store by the fixed key path, and every
 * set fails when that attempt failed. CConfig's constructor loads `current` from the stored
 * values, with fallbacks, and copies it into `pending`. ApplyChanges writes `pending` in one
 * SetValues call, and only after a successful write does Adopt make it current, toggling the sound
 * or rebuilding the device as needed.
 */
#include "kernel/config.h"

#include "kernel/load_stage.h"
#include "platform/settings_store.h"

#include <cerrno>

namespace Zorva {

std::atomic<std::uint32_t> LoadStage{0};

namespace Kernel {

// The result of CreateKey is kept only as the flag `open_`, which every query and set checks
// before touching the store again.
CKernelRegistry::CKernelRegistry() : open_(Platform::SettingsStore::CurrentUser().CreateKey(kSettingsKeyPath)) {}

std::optional<Platform::StoredValue> CKernelRegistry::Query(std::u16string_view name) const
{
    if (!open_)
        return std::nullopt;
    return Platform::SettingsStore::CurrentUser().QueryValue(kSettingsKeyPath, name);
}

bool CKernelRegistry::QueryDword(std::u16string_view name, std::uint32_t& value) const
{
    const auto stored = Query(name);
    // Whatever the stored type, the data is read into a 4-byte buffer; longer data does not fit.
    if (!stored || stored->data.size() > 4)
        return false;
    std::uint32_t v = 0;
    // Bytes are assembled little-endian: data {0x01, 0x02} gives 0x0201, shorter data leaves the
    // high bytes zero, and empty data yields 0 with true.
    for (size_t i = 0; i < stored->data.size(); ++i)
        v |= static_cast<std::uint32_t>(stored->data[i]) << (8 * i);
    value = v;
    return true;
}

bool CKernelRegistry::QuerySize(std::u16string_view name, std::uint32_t& bytes) const
{
    const auto stored = Query(name);
    if (!stored)
        return false;
    // This is the raw byte count, so a stored string's terminator is included.
    bytes = static_cast<std::uint32_t>(stored->data.size());
    return true;
}

bool CKernelRegistry::QueryString(std::u16string_view name, std::u16string& value) const
{
    const auto stored = Query(name);
    if (!stored)
        return false;
    std::u16string text;
    // Each pair of bytes becomes one UTF-16 unit, low byte first, and an odd trailing byte is
    // dropped. The text is then cut at the first zero, so bytes 41 00 00 00 give u"A".
    for (size_t i = 0; i + 1 < stored->data.size(); i += 2)
        text.push_back(static_cast<char16_t>(stored->data[i] | (stored->data[i + 1] << 8)));
    if (const size_t zero = text.find(u'\0'); zero != std::u16string::npos)
        text.resize(zero);
    value = std::move(text);
    return true;
}

bool CKernelRegistry::SetDword(std::u16string_view name, std::uint32_t value) const
{
    return open_ && Platform::SettingsStore::CurrentUser().SetDword(kSettingsKeyPath, name, value);
}

bool CKernelRegistry::SetValues(const Platform::StoredValues& values) const
{
    return open_ && Platform::SettingsStore::CurrentUser().SetValues(kSettingsKeyPath, values);
}

bool CKernelRegistry::SetString(std::u16string_view name, std::u16string_view value) const
{
    return open_ && Platform::SettingsStore::CurrentUser().SetString(kSettingsKeyPath, name, value);
}

CPersistentSingleton::CConfig::Record& CPersistentSingleton::CConfig::Record::operator=(const Record& other)
{
    audio.store(other.audio.load());
    printer.store(other.printer.load());
    exit.store(other.exit.load());
    settings.store(other.settings.load());
    vsync.store(other.vsync.load());
    quality.store(other.quality.load());
    return *this;
}

bool CPersistentSingleton::CConfig::Record::operator==(const Record& other) const
{
    return audio.load() == other.audio.load() && printer.load() == other.printer.load() &&
           exit.load() == other.exit.load() && settings.load() == other.settings.load() &&
           vsync.load() == other.vsync.load() && quality.load() == other.quality.load();
}

CPersistentSingleton::CConfig::CConfig()
{
    const CKernelRegistry key;
    // Any nonzero stored number counts as true; a missing value or one longer than four bytes
    // takes the fallback.
    auto flag = [&key](std::u16string_view name, bool fallback) {
        std::uint32_t v = 0;
        return key.QueryDword(name, v) ? v != 0 : fallback;
    };
    current.audio = flag(u"Audio", true);
    current.printer = flag(u"Printer", true);
    current.exit = flag(u"Exit", true);
    current.settings = flag(u"Settings", false);
    current.vsync = flag(u"VSync", false);
    std::uint32_t quality = 1;
    // Only 0 to 2 are kept; a missing value or a stored 3 both give 1.
    if (!key.QueryDword(u"AAx4", quality) || quality > 2)
        quality = 1;
    current.quality = quality;
    // `pending` starts equal to `current`, so ApplyChanges without edits writes back the values
    // that were read.
    pending = current;
}

bool CPersistentSingleton::CConfig::Write(const Record& record)
{
    using Platform::DwordValue;
    // Flags are stored as 0 or 1 and the quality level as it is, all six values in one
    // replacement.
    return CKernelRegistry().SetValues({
        {u"Audio", DwordValue(record.audio ? 1 : 0)},
        {u"Printer", DwordValue(record.printer ? 1 : 0)},
        {u"Exit", DwordValue(record.exit ? 1 : 0)},
        {u"Settings", DwordValue(record.settings ? 1 : 0)},
        {u"VSync", DwordValue(record.vsync ? 1 : 0)},
        {u"AAx4", DwordValue(record.quality.load())},
    });
}

HRESULT CPersistentSingleton::CConfig::ApplyChanges()
{
    if (!Write(pending))
        return FoldSystemError(errno != 0 ? errno : EIO);
    return Adopt(Record(pending));
}

HRESULT CPersistentSingleton::CConfig::Adopt(const Record& written)
{
    // Both comparisons and the saved sound flag must be taken before `current` is overwritten, or
    // they would always match.
    const bool deviceChange = written.quality != current.quality || written.vsync != current.vsync;
    const bool wasAudio = current.audio;
    current = written;
    // The mute switch toggles rather than sets, so it is posted only when the flag actually
    // flipped, and is skipped while no switch is attached.
    if (wasAudio != current.audio && muteSwitch != nullptr)
        muteSwitch->PostToggleMute();
    if (deviceChange) {
        // The loading stage drops to 2 even when no rebuilder is attached; otherwise the rebuild's
        // result becomes the return value.
        LoadStage.store(2);
        if (deviceRebuild != nullptr)
            return deviceRebuild->RebuildDevice();
    }
    return S_OK;
}

} // namespace Kernel
} // namespace Zorva
