#include "file/read_ahead.h"

#include "file/file_holder.h"
#include "kernel/exceptions.h"

namespace Zorva::File {

ReadResult ReadResourceFile(const std::u16string& path, std::uint64_t fileSize)
{
    ReadResult r;
    r.error = ReadContainerImage(path, fileSize, r.raw);
    if (r.error)
        return r;
    // A picture's region map is unpacked only when the picture is about to be shown, a music
    // track only when it is first played: most of a start's payload is region maps that nobody
    // looks at yet, and of the tracks one plays.
    if (const std::u16string extension = ExtensionOf(path); extension == u".zorva-art" || extension == u".zorva-strm")
        return r;
    DecompressContainer(r.raw, r.payload);
    r.raw = {};
    return r;
}

void CReadAhead::Start(std::vector<File> files, int chains, std::function<void(std::function<void()>)> post)
{
    {
        std::lock_guard lock(mutex_);
        for (File& f : files) {
            if (entries_.try_emplace(f.path, Entry{f.size, State::Waiting, {}}).second)
                order_.push_back(std::move(f.path));
        }
    }
    post_ = std::move(post);
    for (int chain = 0; chain < chains; ++chain)
        post_([this] { Step(); });
}

void CReadAhead::Step()
{
    // A chain ends when nothing waits any more, a failure was reported or a quit requested.
    if (!KeepWorking())
        return;
    std::u16string path;
    std::uint64_t size = 0;
    {
        std::lock_guard lock(mutex_);
        while (next_ < order_.size() && !cleared_) {
            const auto it = entries_.find(order_[next_++]);
            if (it != entries_.end() && it->second.state == State::Waiting) {
                it->second.state = State::Reading;
                path = it->first;
                size = it->second.size;
                break;
            }
        }
        if (path.empty())
            return;
    }
    ReadResult result = ReadResourceFile(path, size);
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(path);
        if (cleared_) {
            entries_.erase(it);
        } else {
            it->second.result = std::move(result);
            it->second.state = State::Read;
        }
    }
    read_.notify_all();
    post_([this] { Step(); });
}

ReadResult CReadAhead::Take(const std::u16string& path, std::uint64_t fileSize)
{
    {
        std::unique_lock lock(mutex_);
        const auto it = entries_.find(path);
        if (it != entries_.end() && it->second.size == fileSize) {
            Entry& entry = it->second;
            if (entry.state == State::Waiting) {
                entries_.erase(it); // not reached yet: the holder reads it itself
            } else {
                // A worker is reading it now and will be done soon.
                read_.wait(lock, [&] { return entry.state == State::Read; });
                ReadResult result = std::move(entry.result);
                entries_.erase(it);
                return result;
            }
        }
    }
    return ReadResourceFile(path, fileSize);
}

void CReadAhead::Clear()
{
    std::lock_guard lock(mutex_);
    cleared_ = true;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.state == State::Reading) {
            ++it;
            continue;
        }
        it = entries_.erase(it);
    }
}

} // namespace Zorva::File
