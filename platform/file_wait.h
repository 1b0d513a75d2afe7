// Blocking until a file appears, without polling: the folder is watched with inotify, and the wait
// can be ended from another thread. Used by test-only holds, which the program reads only when
// their environment variable is set.
#pragma once

#include <string>

namespace Zorva::Platform {

class FileWait {
public:
    FileWait();
    ~FileWait();
    FileWait(const FileWait&) = delete;
    FileWait& operator=(const FileWait&) = delete;

    // Blocks until `path` exists or Cancel was called (before or during the wait). True when the
    // file is there; false when cancelled or when its folder cannot be watched.
    bool WaitUntilExists(const std::string& path);
    // Ends the wait in progress and every later one. Any thread.
    void Cancel();

private:
    int cancel_ = -1; // an eventfd, readable once cancelled
};

// Creates an empty file (or leaves an existing one); 0 or an errno value.
int TouchFile(const std::string& path);

} // namespace Zorva::Platform
