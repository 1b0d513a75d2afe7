// The parent's settings: read from the per-user settings key at start, written when confirmed.
#pragma once

#include "kernel/persistent_singleton.h"
#include "platform/hresult.h"
#include "platform/settings_store.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace Zorva::Kernel {

// The settings key, the same below every store.
inline constexpr std::u16string_view kSettingsKeyPath = u"SOFTWARE\\Kavrin-Dremlas Vostrik\\Glimmerpen\\1.0";

// Reached by ApplyChanges when the sound flag changed; the audio engine fills it.
class IMuteSwitch {
public:
    virtual ~IMuteSwitch() = default;
    virtual void PostToggleMute() = 0;
};

// Reached by ApplyChanges when the quality level or V-Sync changed; the renderer fills it.
class IDeviceRebuild {
public:
    virtual ~IDeviceRebuild() = default;
    virtual HRESULT RebuildDevice() = 0;
};

class CPersistentSingleton::CConfig {
public:
    // Written on the render thread (ApplyChanges, the settings page) and at construction; read
    // there and by other threads, so every field is atomic. A copy goes field by field: a reader
    // on another thread sees each field either old or new.
    struct Record {
        std::atomic<bool> audio{true};           // read by the audio engine's threads
        std::atomic<bool> printer{true};         // read by the pages and the print task
        std::atomic<bool> exit{true};            // read by the pages (render thread)
        std::atomic<bool> settings{false};       // read by the pages (render thread)
        std::atomic<bool> vsync{false};          // read by the device (render thread)
        std::atomic<std::uint32_t> quality{1};   // read by the device and the loading workers

        Record() = default;
        Record(const Record& other) { *this = other; }
        Record& operator=(const Record& other);
        bool operator==(const Record& other) const;
    };

    // Reads the current record from the settings key and copies it into the pending one.
    CConfig();

    // Writes a record's values into the settings key in one replacement (any thread, the worker
    // pool's for the settings page). False, with the key as it was, when they could not be written:
    // a full disk, a read-only home.
    static bool Write(const Record& record);
    // Render thread: makes a written record current; the sound follows, and the device is rebuilt
    // when the quality or V-Sync changed (that result is returned, otherwise 0).
    HRESULT Adopt(const Record& written);
    // Writes the pending record and adopts it; a record that could not be written is not adopted,
    // and the write's failure is returned.
    HRESULT ApplyChanges();

    Record current;
    Record pending;

    // Set while the program is assembled and taken down, before and after the other threads run.
    IMuteSwitch* muteSwitch = nullptr;
    IDeviceRebuild* deviceRebuild = nullptr;
};

// One open of the settings key per operation (created when missing).
class CKernelRegistry {
public:
    CKernelRegistry();
    bool QueryDword(std::u16string_view name, std::uint32_t& value) const;
    // The size in bytes of a value's data, counting a string's terminating zero.
    bool QuerySize(std::u16string_view name, std::uint32_t& bytes) const;
    bool QueryString(std::u16string_view name, std::u16string& value) const;
    bool SetDword(std::u16string_view name, std::uint32_t value) const;
    // Several values in one replacement of the settings file: all or none.
    bool SetValues(const Platform::StoredValues& values) const;
    bool SetString(std::u16string_view name, std::u16string_view value) const;

private:
    std::optional<Platform::StoredValue> Query(std::u16string_view name) const;

    bool open_ = false;
};

} // namespace Zorva::Kernel
