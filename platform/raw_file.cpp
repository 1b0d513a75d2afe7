/*
 * Whole-file helpers over POSIX calls; each returns 0 or an errno value. The reads loop over short
 * reads and EINTR. ReplaceFileContents writes a hidden temporary file beside the target, syncs it,
 * renames it over the target and syncs the folder. MoveFileAside moves a file without overwriting
 * the target, and ListFolder reports each entry with its kind and size.
 */
#include "platform/raw_file.h"

#include "platform/descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zorva::Platform {
namespace {

// Retries after EINTR and advances past partial writes. A write of zero bytes is reported as EIO,
// so the loop cannot spin.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// 'a/b' gives 'a', '/b' gives '/', and a bare name gives '.'.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// Reads exactly `size` bytes from the start of the file. A shorter file ends with EIO, with part
// of it already in `out`.
int ReadFileBytes(const std::string& path, std::uint8_t* out, std::size_t size)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.get(), out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out)
{
    out.clear();
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // Sized from fstat but read until end of file, so a file that grew or reports size 0 is still
    // read whole; with st_size 0, the first pass grows the buffer to 4096.
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == out.size())
            out.resize(out.size() + 4096);
        const ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int rc = errno;
            out.clear();
            return rc;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return 0;
}

int WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return errno;
    int rc = WriteAll(fd.get(), data, size);
    // A close error is reported only when the writes succeeded. On any error the partial file is
    // removed.
    if (const int closed = fd.Close(); rc == 0)
        rc = closed;
    if (rc != 0)
        ::unlink(path.c_str());
    return rc;
}

int ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const std::string folder = FolderOf(path);
    // The temporary name shares nothing with the target's, so a leftover of a crash is never
    // taken for the file itself (nor for anything a listing by pattern would pick up).
    const size_t slash = path.rfind('/');
    // Placed in the target's folder so the rename stays on one file system: 'dir/app.cfg' gets
    // 'dir/.saving-' plus six unique characters.
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".saving-XXXXXX";
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    int rc = WriteAll(fd.get(), data, size);
    // The contents are synced before the rename, so the name never points at data that has not
    // reached the disk.
    if (rc == 0 && ::fsync(fd.get()) != 0)
        rc = errno;
    if (const int closed = fd.Close(); rc == 0)
        rc = closed;
    if (rc == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        rc = errno;
    if (rc != 0) {
        ::unlink(temp.c_str());
        return rc;
    }
    // The rename itself must reach the disk, or a crash can bring back the old name's contents.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: when the folder cannot be opened or synced, the call still returns success.
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return 0;
}

int RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int MoveFileAside(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without the flag: a new link never replaces either.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno;
        // When the unlink fails after the link, the file is left under both names and the error is
        // returned.
        if (::unlink(from.c_str()) != 0)
            return errno;
    }
    Descriptor dir(::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, int& readError)
{
    entries.clear();
    readError = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return errno;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (;;) {
        // errno is cleared so a null from readdir can be told apart: it stays 0 at the end of the
        // listing and is set on a read error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            readError = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry e;
        e.name = name;
        struct stat st {};
        // stat follows links. When it fails, the entry keeps size 0 and d_type alone decides
        // whether it is a folder.
        if (::stat((prefix + name).c_str(), &st) == 0) {
            e.isFolder = S_ISDIR(st.st_mode);
            e.size = static_cast<std::uint64_t>(st.st_size);
        } else if (entry->d_type == DT_DIR) {
            e.isFolder = true;
        }
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    // Returns 0 once the folder has opened, even when reading stopped early. The read error is
    // then in readError, with the entries read so far kept.
    return 0;
}

} // namespace Zorva::Platform
