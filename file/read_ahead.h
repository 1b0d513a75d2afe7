// Reading ahead of the stages: while the first stages load and the device and the world are made,
// the files of the later stages are already read, decrypted and unpacked on idle workers. Nothing
// is handed to a kind handler early: each file still goes to its handler when its own stage lists
// it, in the stage order, and a file that fails to read fails then.
#pragma once

#include "file/container.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

namespace Zorva::File {

// What a read gives a holder: the decrypted file (for a picture), the unpacked payload (for every
// other kind), or the error of the read.
struct ReadResult {
    ContainerError error;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> payload;
};

// Reads a file the way its holder does: pictures and music keep their decrypted file, still packed;
// every other kind only its payload.
ReadResult ReadResourceFile(const std::u16string& path, std::uint64_t fileSize);

class CReadAhead {
public:
    struct File {
        std::u16string path;
        std::uint64_t size = 0;
    };
    // Posts one task per chain; each reads the next file nobody has taken and posts itself again,
    // so the stages' own holders never queue behind more than `chains` read-ahead tasks.
    // `post` queues a task that runs the given work once on a worker.
    void Start(std::vector<File> files, int chains, std::function<void(std::function<void()>)> post);
    // The holder's read: the result read ahead (waiting while a worker is reading it), or a read of
    // its own when the file was not read ahead or not reached yet.
    ReadResult Take(const std::u16string& path, std::uint64_t fileSize);
    // Drops whatever no stage took (a file that went before its stage listed it).
    void Clear();

private:
    enum class State { Waiting, Reading, Read };
    struct Entry {
        std::uint64_t size = 0;
        State state = State::Waiting;
        ReadResult result;
    };
    // One step of a chain: reads the next waiting file and, when there was one, queues the next step.
    void Step();

    std::function<void(std::function<void()>)> post_; // set by Start before any step runs

    std::mutex mutex_;
    std::condition_variable read_;
    // Everything below under mutex_.
    std::map<std::u16string, Entry> entries_;
    std::vector<std::u16string> order_;
    std::size_t next_ = 0;
    bool cleared_ = false;
};

} // namespace Zorva::File
