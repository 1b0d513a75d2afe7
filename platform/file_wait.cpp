/*
 * Waits for a file by watching its folder with inotify and looking again after each burst of
 * folder events. An eventfd shared with Cancel ends the wait from any thread. Nothing ever reads
 * that eventfd, so once it is cancelled every wait returns false at once.
 */
#include "platform/file_wait.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace Zorva::Platform {
namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool Cancelled(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A zero timeout only looks; the fd is readable once Cancel has written to it.
    return ::poll(&p, 1, 0) > 0;
}

} // namespace

FileWait::FileWait() : cancel_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FileWait::~FileWait()
{
    if (cancel_ >= 0)
        ::close(cancel_);
}

void FileWait::Cancel()
{
    const std::uint64_t one = 1;
    // The counter stays above zero, so every later wait ends at once as well.
    if (cancel_ >= 0)
        while (::write(cancel_, &one, sizeof one) < 0 && errno == EINTR) {
        }
}

bool FileWait::WaitUntilExists(const std::string& path)
{
    if (cancel_ < 0)
        return false;
    const size_t slash = path.rfind('/');
    // The folder is what comes before the last slash: "a/b" watches "a", "/b" watches "/", and a
    // bare name watches ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    bool found = false;
    // The watch is in place before the first look, so an appearance between the two is not missed.
    if (::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) >= 0) {
        for (;;) {
            if (Cancelled(cancel_))
                break;
            if ((found = Exists(path)))
                break;
            pollfd fds[2] = {{watch, POLLIN, 0}, {cancel_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            alignas(inotify_event) char events[4096];
            // The events are drained unread and the path itself is checked again, since a new name
            // in the folder need not be the awaited one.
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
    ::close(watch);
    return found;
}

int TouchFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace Zorva::Platform
