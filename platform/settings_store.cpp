/*
 * Keeps each key's values in a text file inside a folder tree under a root, and maps backslash key
 * paths to those folders. KeyComponents checks and splits a path, and KeyFolder or OpenKeyParent
 * turns it into a folder path or an open folder. The value calls read the whole file with
 * ReadValues, change the map and write it back whole through WriteValues. FormatLine and ParseLine
 * percent-encode names and text, so every line is three space-separated tokens. Deletion walks the
 * folders by descriptor without following links.
 */
#include "platform/settings_store.h"

#include "platform/folders.h"
#include "platform/raw_file.h"
#include "platform/utf.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace Zorva::Platform {
namespace {

// The first line of every values file must equal this exactly, and reading stops at the kEnd line.
constexpr std::string_view kHeader = "glimmerpen-settings 1";
constexpr std::string_view kEnd = "end";

using ValueMap = StoredValues;

// The components below "SOFTWARE", or nothing when the path is not a key path of ours.
std::optional<std::vector<std::string>> KeyComponents(std::u16string_view keyPath)
{
    // A path that does not convert to UTF-8 is not a key path.
    const std::optional<std::string> utf8 = EncodeUtf8(keyPath);
    if (!utf8)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(*utf8);
    // getline splits on backslashes. An empty path yields no parts, and a trailing backslash adds
    // no empty part, but a doubled backslash does and is rejected below.
    while (std::getline(in, part, '\\'))
        parts.push_back(part);
    if (parts.empty())
        return std::nullopt;
    std::string first = parts.front();
    // Only ASCII letters are upper-cased, so "software" also matches; the components below keep
    // their case.
    for (char& c : first)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (first != "SOFTWARE")
        return std::nullopt;
    // "SOFTWARE" alone leaves an empty list, which names the root folder itself.
    parts.erase(parts.begin());
    // Each component must be a single folder name: no slash, no NUL, not "." or "..", and never
    // the values file's name, so a sub-key cannot clash with that file.
    for (const std::string& p : parts)
        if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos || p.find('\0') != std::string::npos ||
            p == kValuesFileName)
            return std::nullopt;
    return parts;
}

// Escapes space, control bytes, '%' and every byte from 0x7F up as %XX with upper-case digits, so
// "a b" becomes "a%20b". The result holds no whitespace, which ParseLine's token split needs.
std::string PercentEncode(std::string_view s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c <= 0x20 || c == '%' || c >= 0x7F) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        // A '%' needs two more characters: "%4" or a trailing '%' fails, while "%41" gives "A".
        if (i + 2 >= s.size())
            return std::nullopt;
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        const int hi = digit(s[i + 1]);
        const int lo = digit(s[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // Upper- and lower-case digits are both accepted; "%C3%A9" gives the two bytes C3 A9.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

// Builds the stored form of a String value: each UTF-16 unit as its low byte then its high byte,
// then two zero bytes. "Hi" gives 48 00 69 00 00 00.
std::vector<std::uint8_t> StringData(std::u16string_view text)
{
    std::vector<std::uint8_t> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// Text form of one value; nothing for data that does not fit its type (written as raw bytes).
std::string FormatLine(const std::u16string& name, const StoredValue& value)
{
    const std::string encodedName = PercentEncode(EncodeUtf8(name).value_or(std::string()));
    if (value.type == ValueType::Dword && value.data.size() == 4) {
        // The cast on the top byte keeps the shift by 24 unsigned. The bytes 04 03 02 01 read as
        // 0x01020304, which is written in decimal.
        const std::uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<std::uint32_t>(value.data[3]) << 24);
        return "dword " + encodedName + " " + std::to_string(v);
    }
    // Only an even length ending in a zero unit counts as text, and the loop below stops before
    // that terminator.
    if (value.type == ValueType::String && value.data.size() >= 2 && value.data.size() % 2 == 0 &&
        value.data[value.data.size() - 1] == 0 && value.data[value.data.size() - 2] == 0) {
        std::u16string text;
        for (size_t i = 0; i + 2 < value.data.size(); i += 2)
            text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
        // Text with an embedded zero unit, or text that does not convert to UTF-8, falls through
        // to the raw form, so it reads back byte for byte.
        if (std::optional<std::string> utf8 = EncodeUtf8(text); utf8 && text.find(u'\0') == std::u16string::npos)
            return "string " + encodedName + " " + PercentEncode(*utf8);
    }
    static const char* hex = "0123456789abcdef";
    std::string bytes;
    for (std::uint8_t b : value.data) {
        bytes.push_back(hex[b >> 4]);
        bytes.push_back(hex[b & 15]);
    }
    // The raw form keeps the type number and lower-case hex, with "-" standing for no bytes. A
    // 3-byte Dword becomes "raw4 name 0a0b0c".
    return "raw" + std::to_string(static_cast<std::uint32_t>(value.type)) + " " + encodedName + " " +
           (bytes.empty() ? std::string("-") : bytes);
}

// A line must be exactly three tokens: kind, encoded name and data. A fourth token fails the line,
// and with it the whole file.
bool ParseLine(const std::string& line, ValueMap& values)
{
    std::istringstream in(line);
    std::string kind, name, data, rest;
    if (!(in >> kind >> name >> data) || (in >> rest))
        return false;
    const std::optional<std::string> nameUtf8 = PercentDecode(name);
    if (!nameUtf8)
        return false;
    const std::optional<std::u16string> key = DecodeUtf8(*nameUtf8);
    if (!key)
        return false;
    StoredValue value;
    if (kind == "dword") {
        // At most ten digits keeps stoull in range, and the check below rejects 4294967296 and up.
        if (data.empty() || data.find_first_not_of("0123456789") != std::string::npos || data.size() > 10)
            return false;
        const unsigned long long v = std::stoull(data);
        if (v > 0xFFFFFFFFull)
            return false;
        value.type = ValueType::Dword;
        // Stored little-endian, the same bytes DwordValue gives.
        value.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    } else if (kind == "string") {
        const std::optional<std::string> text = PercentDecode(data);
        if (!text)
            return false;
        const std::optional<std::u16string> wide = DecodeUtf8(*text);
        if (!wide)
            return false;
        value.type = ValueType::String;
        // StringData gives the decoded text its zero terminator back.
        value.data = StringData(*wide);
    } else if (kind.starts_with("raw")) {
        const std::string typeDigits = kind.substr(3);
        // At most nine digits keeps the number below 2^32 for the 32-bit enum. Any number is
        // accepted, not only the named types.
        if (typeDigits.empty() || typeDigits.size() > 9 || typeDigits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value.type = static_cast<ValueType>(std::stoul(typeDigits));
        if (data != "-") {
            // Only lower-case hex in pairs is accepted, as FormatLine writes it.
            if (data.size() % 2 != 0 || data.find_first_not_of("0123456789abcdef") != std::string::npos)
                return false;
            for (size_t i = 0; i < data.size(); i += 2)
                value.data.push_back(static_cast<std::uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
        }
    } else {
        return false;
    }
    // emplace keeps the first line of a duplicated name and ignores the later ones.
    values.emplace(*key, std::move(value));
    return true;
}

// A missing, unreadable or damaged file is a key without values.
ValueMap ReadValues(const std::string& folder)
{
    // The 'e' mode flag is the glibc extension for close-on-exec.
    FILE* f = std::fopen((folder + std::string(kValuesFileName)).c_str(), "re");
    if (f == nullptr)
        return {};
    std::string content;
    char buffer[4096];
    size_t n = 0;
    // Reading stops once at least 1 MiB is held. Text cut off there parses only if its end line
    // came before the cut.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && content.size() < (1u << 20))
        content.append(buffer, n);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    // A read error counts like a damaged file: no values.
    if (readError)
        return {};
    return ParseValuesText(content).value_or(ValueMap{});
}

// Replaced whole (a temporary file in the same folder, flushed, renamed over the old one), so a
// crash or a full disk never leaves a half-written file behind.
bool WriteValues(const std::string& folder, const ValueMap& values)
{
    // The map is sorted by name, so the same values always give the same text.
    const std::string text = FormatValuesText(values);
    // True only when ReplaceFileContents reports 0.
    return ReplaceFileContents(folder + std::string(kValuesFileName), reinterpret_cast<const std::uint8_t*>(text.data()),
                               text.size()) == 0;
}

// Removes everything inside the open folder `dir` without following links, then the folder's
// entry `name` in `parent`.
bool RemoveTreeAt(int parent, const char* name)
{
    // O_NOFOLLOW makes the open fail on a link, so a link or a plain file is unlinked as an entry
    // instead of being entered. An entry that is already gone counts as removed.
    const int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return false;
    }
    bool ok = true;
    // All names are gathered before any removal, so unlinking does not change the folder while
    // readdir is still walking it.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(listing)) {
        const std::string entry = e->d_name;
        if (entry != "." && entry != "..")
            names.push_back(entry);
    }
    for (const std::string& entry : names) {
        struct stat st;
        // An entry that vanished or cannot be inspected is skipped, and it does not make the
        // result false.
        if (::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The removal comes first in each expression, so every entry is tried even after a
        // failure; ok ends false if any removal failed.
        if (S_ISDIR(st.st_mode))
            ok = RemoveTreeAt(dir, entry.c_str()) && ok;
        else
            ok = (::unlinkat(dir, entry.c_str(), 0) == 0 || errno == ENOENT) && ok;
    }
    ::closedir(listing);
    // closedir also closed dir. The folder itself goes last, once it is empty, and ENOENT again
    // counts as done.
    return (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

// Opens the folder that holds the key's own folder, walking from the root without following
// links; -1 when a component is missing or is a link.
int OpenParentOf(const std::string& root, const std::vector<std::string>& parts)
{
    // The root itself is opened following links; only the components below it use O_NOFOLLOW.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each step closes the previous descriptor, so at most one stays open. For parts {A, B, C} the
    // walk opens root, then A, then B, and returns B's descriptor, which the caller must close. A
    // failed open gives -1 and ends the loop.
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

} // namespace

std::optional<ValueMap> ParseValuesText(std::string_view content)
{
    ValueMap values;
    std::istringstream in{std::string(content)};
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        return std::nullopt;
    while (std::getline(in, line)) {
        // Reaching kEnd is the only success; any lines after it are never read.
        if (line == kEnd)
            return values;
        if (!ParseLine(line, values))
            return std::nullopt;
    }
    // Text that runs out before kEnd counts as damaged.
    return std::nullopt;
}

std::string FormatValuesText(const ValueMap& values)
{
    // An empty map still gives the header line and the kEnd line, each ending in a newline.
    std::string text(kHeader);
    text.push_back('\n');
    for (const auto& [name, value] : values)
        text += FormatLine(name, value) + "\n";
    text += std::string(kEnd) + "\n";
    return text;
}

SettingsStore::SettingsStore(std::string rootFolder) : root_(std::move(rootFolder))
{
    // The trailing '/' lets KeyFolder append components directly. An empty root stays empty, and
    // then every key path is rejected.
    if (!root_.empty() && root_.back() != '/')
        root_.push_back('/');
}

SettingsStore SettingsStore::CurrentUser()
{
    return SettingsStore(UserConfigFolder());
}

SettingsStore SettingsStore::LocalMachine()
{
    return SettingsStore(MachineConfigFolder());
}

std::vector<SettingsStore> SettingsStore::AllUsers()
{
    std::vector<SettingsStore> stores;
    std::set<std::string> seen;
    auto add = [&](const std::string& folder) {
        // Empty or relative folders are skipped.
        if (folder.empty() || folder.front() != '/')
            return;
        SettingsStore store(folder);
        // Roots are compared after the trailing slash is added, so "/home/u/.config" and
        // "/home/u/.config/" count once. The running user's store, added first, keeps its place.
        if (seen.insert(store.Root()).second)
            stores.push_back(std::move(store));
    };
    add(UserConfigFolder());
    ::setpwent();
    while (passwd* pw = ::getpwent()) {
        // Accounts without an absolute home are left out; a home of "/" gives "/.config/".
        if (pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
            std::string home = pw->pw_dir;
            if (home.back() != '/')
                home.push_back('/');
            add(home + ".config/");
        }
    }
    ::endpwent();
    return stores;
}

std::string SettingsStore::KeyFolder(std::u16string_view keyPath) const
{
    // With root "/home/u/.config/", "SOFTWARE\Foo\Bar" gives "/home/u/.config/Foo/Bar/", and
    // "SOFTWARE" alone gives the root.
    const auto parts = KeyComponents(keyPath);
    if (!parts || root_.empty())
        return {};
    std::string folder = root_;
    for (const std::string& p : *parts)
        folder += p + "/";
    return folder;
}

bool SettingsStore::CreateKey(std::u16string_view keyPath) const
{
    const std::string folder = KeyFolder(keyPath);
    // True only when MakeFolderTree returns 0 for the key's folder.
    return !folder.empty() && MakeFolderTree(folder) == 0;
}

std::optional<StoredValue> SettingsStore::QueryValue(std::u16string_view keyPath, std::u16string_view name) const
{
    const std::string folder = KeyFolder(keyPath);
    if (folder.empty())
        return std::nullopt;
    // The whole values file is read on every query; a missing or damaged file gives no value.
    ValueMap values = ReadValues(folder);
    auto it = values.find(std::u16string(name));
    if (it == values.end())
        return std::nullopt;
    return std::move(it->second);
}

bool SettingsStore::SetValue(std::u16string_view keyPath, std::u16string_view name, const StoredValue& value) const
{
    return SetValues(keyPath, {{std::u16string(name), value}});
}

bool SettingsStore::SetValues(std::u16string_view keyPath, const StoredValues& changes) const
{
    const std::string folder = KeyFolder(keyPath);
    if (folder.empty())
        return false;
    struct stat st;
    // The key must already exist as a folder (links followed); SetValues never creates it.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Reads, changes and writes back the whole map. Values not named in the changes keep their
    // data, and named ones are replaced. A damaged file reads as empty, so afterwards it holds
    // only the changes.
    ValueMap values = ReadValues(folder);
    for (const auto& [name, value] : changes)
        values[name] = value;
    return WriteValues(folder, values);
}

StoredValue DwordValue(std::uint32_t v)
{
    StoredValue value;
    value.type = ValueType::Dword;
    // Little-endian: 0x01020304 becomes 04 03 02 01.
    value.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                  static_cast<std::uint8_t>(v >> 24)};
    return value;
}

bool SettingsStore::SetDword(std::u16string_view keyPath, std::u16string_view name, std::uint32_t v) const
{
    return SetValue(keyPath, name, DwordValue(v));
}

bool SettingsStore::SetString(std::u16string_view keyPath, std::u16string_view name, std::u16string_view text) const
{
    StoredValue value;
    value.type = ValueType::String;
    // StringData adds the zero terminator that the String type carries.
    value.data = StringData(text);
    return SetValue(keyPath, name, value);
}

int SettingsStore::OpenKeyParent(std::u16string_view keyPath, std::vector<std::string>& parts) const
{
    auto components = KeyComponents(keyPath);
    // An empty component list means "SOFTWARE" itself, so the root never gets a parent opened and
    // cannot be deleted.
    if (!components || components->empty() || root_.empty())
        return -1;
    // parts is filled even when the walk below then fails.
    parts = std::move(*components);
    return OpenParentOf(root_, parts);
}

bool SettingsStore::DeleteKeyTree(std::u16string_view keyPath) const
{
    std::vector<std::string> parts;
    const int parent = OpenKeyParent(keyPath, parts);
    if (parent < 0)
        return false;
    struct stat st;
    bool ok = false;
    // The check does not follow a link. A missing key gives false, while a key that is itself a
    // link is unlinked by RemoveTreeAt, not entered.
    if (::fstatat(parent, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        ok = RemoveTreeAt(parent, parts.back().c_str());
    ::close(parent);
    return ok;
}

bool SettingsStore::DeleteEmptyKey(std::u16string_view keyPath) const
{
    std::vector<std::string> parts;
    const int parent = OpenKeyParent(keyPath, parts);
    if (parent < 0)
        return false;
    // Points into parts, which stays unchanged until the function returns.
    const char* name = parts.back().c_str();
    bool ok = false;
    // A key that is a link, or not a folder, fails here and is not removed.
    const int dir = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        // A values file that holds no value does not count as content.
        bool empty = true;
        bool valuesFile = false;
        // fdopendir takes over the descriptor it is given, and closedir closes it. A duplicate is
        // listed so that dir stays open for the unlinkat below. A failed listing counts as not
        // empty.
        if (DIR* listing = ::fdopendir(::dup(dir))) {
            while (dirent* e = ::readdir(listing)) {
                const std::string entry = e->d_name;
                if (entry == "." || entry == "..")
                    continue;
                if (entry == kValuesFileName)
                    valuesFile = true;
                else
                    empty = false;
            }
            ::closedir(listing);
        } else {
            empty = false;
        }
        // A folder whose only entry is the values file still counts as empty if that file holds no
        // values; a damaged file reads the same way. The file is removed first so the folder can
        // go.
        if (empty && valuesFile) {
            std::string folder = root_;
            for (const std::string& p : parts)
                folder += p + "/";
            if (ReadValues(folder).empty())
                ::unlinkat(dir, std::string(kValuesFileName).c_str(), 0);
            else
                empty = false;
        }
        ::close(dir);
        // rmdir fails if anything is left, so ok is true only when the folder itself was removed.
        ok = empty && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
    }
    ::close(parent);
    return ok;
}

std::vector<std::u16string> SettingsStore::SubKeys(std::u16string_view keyPath) const
{
    std::vector<std::u16string> keys;
    const std::string folder = KeyFolder(keyPath);
    if (folder.empty())
        return keys;
    // A missing key gives an empty list; names come in readdir order, unsorted.
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return keys;
    while (dirent* e = ::readdir(listing)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == ".." || entry == kValuesFileName)
            continue;
        struct stat st;
        // Only real folders count as sub-keys. Links, even links to folders, are skipped, and so
        // are names that are not valid UTF-8.
        if (::fstatat(::dirfd(listing), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            if (std::optional<std::u16string> wide = DecodeUtf8(entry))
                keys.push_back(*wide);
    }
    ::closedir(listing);
    return keys;
}

} // namespace Zorva::Platform
