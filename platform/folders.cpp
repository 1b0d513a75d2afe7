/*
 * Finds the user's and the system's folders from XDG variables, user-dirs.dirs and the password
 * database, and creates and removes folders. Every folder it returns passes through WithSlash, so
 * names can be appended directly. Removal opens the top folder with O_NOFOLLOW and walks down by
 * descriptor in EmptyFolder, so each name is resolved relative to an open folder and links are
 * unlinked rather than entered. Failures come back as errno values, keeping the first one met
 * while the rest of the work goes on.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace Zorva::Platform {
namespace {

std::string WithSlash(std::string path)
{
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path;
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// One value of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Only "$HOME/..." and
// absolute paths are valid there.
std::string ReadUserDir(const std::string& configFolder, const std::string& home, std::string_view key)
{
    std::ifstream in(configFolder + "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        // Only a line that starts with the key followed directly by '=' matches, so a longer key
        // or a space before '=' does not.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=')
            continue;
        std::string value = line.substr(key.size() + 1);
        // The first matching line decides: a value without surrounding quotes ends the search with
        // an empty result.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return {};
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME"))
            value = home.substr(0, home.size() - 1) + value.substr(5);
        if (value.empty() || value.front() != '/')
            return {};
        // "$HOME/" alone means the user has no documents folder of their own.
        if (WithSlash(value) == home)
            return {};
        return value;
    }
    return {};
}

// Empties the open folder `dir` (taken over and closed), entry by entry relative to it, so a
// name swapped for a link on the way is never followed.
int EmptyFolder(int dir)
{
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        // When fdopendir fails the descriptor is still ours and is closed here; on success,
        // closedir closes it.
        const int rc = errno;
        ::close(dir);
        return rc;
    }
    int first = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            // errno is cleared before readdir so that a null entry with errno still zero means the
            // end of the listing, not a failure.
            if (errno != 0 && first == 0)
                first = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW reports a link as a link, so a link to a folder is unlinked below
        // rather than emptied.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (first == 0 && errno != ENOENT)
                first = errno;
            continue;
        }
        int rc = 0;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the name has become a link since fstatat. The
            // failure is kept, and removing the entry is still tried.
            const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            rc = sub < 0 ? errno : EmptyFolder(sub);
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && rc == 0)
                rc = errno;
        } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
            rc = errno;
        }
        // ENOENT means the entry was already gone, and it is not counted as a failure.
        if (first == 0 && rc != 0 && rc != ENOENT)
            first = rc;
    }
    ::closedir(listing);
    return first;
}

} // namespace

int RemoveFolderTree(const std::string& folder)
{
    std::string path = folder;
    // Trailing slashes are dropped so that O_NOFOLLOW applies to the last name itself; "/" keeps
    // its one slash.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return errno == ENOENT ? 0 : errno;
    const int rc = EmptyFolder(dir);
    // The folder itself is tried even after a failure inside it, but the first error from inside
    // takes precedence over rmdir's.
    if (::rmdir(path.c_str()) != 0 && rc == 0 && errno != ENOENT)
        return errno;
    return rc;
}

std::string HomeFolder()
{
    std::string home = Env("HOME");
    if (home.empty()) {
        // $HOME takes precedence; the password database is asked only when HOME is unset or empty.
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
            home = pw->pw_dir;
    }
    if (home.empty()) {
        errno = ENOENT;
        return {};
    }
    return WithSlash(home);
}

namespace {

// An XDG user folder: its variable when it holds an absolute path, else its line in
// user-dirs.dirs, else the home folder's `fallback`.
std::string UserDirectory(const char* variable, const char* fallback)
{
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    std::string folder = Env(variable);
    // A relative value in the variable is ignored, and user-dirs.dirs is read instead.
    if (folder.empty() || folder.front() != '/')
        folder = ReadUserDir(UserConfigFolder(), home, variable);
    if (folder.empty())
        folder = home + fallback;
    return WithSlash(folder);
}

} // namespace

std::string DocumentsFolder()
{
    return UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
}

std::string PicturesFolder()
{
    return UserDirectory("XDG_PICTURES_DIR", "Pictures");
}

std::string TemporaryFolder()
{
    std::string tmp = Env("TMPDIR");
    if (tmp.empty())
        tmp = "/tmp";
    return WithSlash(tmp);
}

std::string UserConfigFolder()
{
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        config = home + ".config";
    }
    return WithSlash(config);
}

std::string MachineConfigFolder()
{
    std::string dirs = Env("XDG_CONFIG_DIRS");
    // Only the first colon-separated entry counts, so "/a:/b" gives "/a"; an unset variable gives
    // an empty entry and therefore /etc/xdg.
    std::string first = dirs.substr(0, dirs.find(':'));
    if (first.empty() || first.front() != '/')
        first = "/etc/xdg";
    return WithSlash(first);
}

int MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int MakeFolderTree(const std::string& path)
{
    // Each prefix ending before a slash is made in turn. The search starts after the first
    // character, so a leading '/' gives no empty part: "/a/b" tries "/a" and then "/a/b".
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    // EEXIST was accepted along the way, so the final stat decides; a file of that name gives
    // ENOTDIR.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int MakePrivateFolder(const std::string& folder)
{
    // Without a trailing slash, so lstat looks at a link itself rather than its target.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::mkdir(path.c_str(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    // lstat sees a link as a link, so a link, another user's folder, or a folder open to group or
    // others is refused with EEXIST.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return EEXIST;
    return 0;
}

} // namespace Zorva::Platform
