// Finding and loading the resources by stage: the searcher lists the folders of one stage and
// queues one holder per *.zorva-* file; each holder reads its container on a worker and hands the
// payload to the handler of its kind. The stage completes when the listing and every holder of it
// are done.
#pragma once

#include "file/file_holder.h"
#include "file/kind_hooks.h"
#include "file/read_ahead.h"
#include "file/stage_hold.h"
#include "kernel/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zorva::File {

// The folders a stage lists and the stage it moves to while they load. `firstContentPass` is true
// until the Stream and Art folders were listed once in this run.
struct StagePlan {
    std::vector<std::u16string> folders;
    std::uint32_t loadingStage = 0; // unchanged for a stage without folders
};
StagePlan PlanStage(std::uint32_t stage, const std::u16string& resourceRoot, const std::u16string& userFolder,
                    std::uint32_t quality, std::uint16_t language, bool firstContentPass);

// The stage a completed one moves to: 1 -> 2, 4 -> 5, 7 -> 8, anything else -> 13.
std::uint32_t CompletedStage(std::uint32_t stage);

class CFileSearcher : public Thread::ITask {
public:
    // Empty folders mean the program's own: the resource root and the user version folder.
    explicit CFileSearcher(std::u16string resourceRoot = {}, std::u16string userFolder = {});
    // Releases a test hold, then waits until nothing of it is queued or loading.
    ~CFileSearcher() override;

    void Run() override;
    bool ReleaseAfterRun() override;

    // Queues the searcher on the kernel's pool. Always post it through here.
    void Post();
    // Waits until no stage is loading (or a failure was reported or a quit requested), sets
    // LoadStage and queues the searcher.
    void StartStage(std::uint32_t stage);
    // The wait of StartStage alone.
    void WaitUntilDone();
    // Waits up to `seconds` until LoadStage is no longer `stage` (or a failure was reported or a
    // quit requested); returns at once at a stage that only the frame step moves on.
    void AwaitStageChange(std::uint32_t stage, double seconds);
    bool Done() const { return done_.load(); }
    // Ends a test hold (see stage_hold.h): the closing path calls it before it waits for loading.
    void ReleaseHolds() { hold_.Release(); }

    // The kind handler of an extension, null when there is none.
    const KindHandler* FindHandler(const std::u16string& extension) const;

    // Each holder of a stage holds one reference; giving the last one back completes the stage.
    // The hand-back is one step under the lock the destructor waits on, so the searcher is never
    // touched after the last one.
    void TakeReference();
    void GiveBackReference();

    // Counts tasks that use the searcher's world without holding a reference (the merge task).
    void TaskStarted();
    void TaskEnded();

    // The later stages' files, read while the first stages load (see read_ahead.h).
    CReadAhead& ReadAhead() { return readAhead_; }

private:
    std::u16string resourceRoot_;
    std::u16string userFolder_;
    std::unordered_map<std::u16string, KindHandler> handlers_;
    CStageHold hold_;
    CReadAhead readAhead_;
    // Guards the fields below and the holders' share of the reference count.
    std::mutex mutex_;
    // Signalled when a stage completes, a post ends or a holder goes: the frame step waits for
    // `done`, the destructor for the last holder and post.
    std::condition_variable changed_;
    // Written under the lock by whoever starts or completes a stage; read by any thread.
    std::atomic<bool> done_{true};
    // A stage whose listing failed never completes. Worker threads, under the lock.
    bool stageFailed_ = false;
    // Posts not yet run and merge tasks still alive. Any thread, under the lock.
    int outstanding_ = 0;
};

// One file being loaded: read, decrypted, validated and decompressed by Run on a worker, then
// handed to its kind's handler. The profile goes its own way: see profile.h.
class CZorvaFileHolder : public Thread::ITask, public CFileHolderGeneric {
public:
    CZorvaFileHolder(CFileSearcher* owner, std::u16string path, std::uint32_t fileSize);
    ~CZorvaFileHolder() override;
    void Run() override;
    bool ReleaseAfterRun() override { return true; }

private:
    CFileSearcher* owner_;
};

} // namespace Zorva::File
