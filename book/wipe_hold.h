// A test-only hold on the selection page's wipe, so a desktop test can look at a wipe half way
// instead of racing it. With ZORVA_TEST_WIPE_HOLD=<folder> set, the first wipe stops half way,
// creates "wipe-held" in the folder once the half-way frame has been presented (a later frame
// began, so no earlier frame can still be on its way to the screen) and goes on once "wipe-go"
// appears there. Without the variable nothing is read, created or waited for.
#pragma once

#include "kernel/thread.h"
#include "platform/file_wait.h"

#include <atomic>
#include <string>

namespace Zorva::GUI {

class CWipeHold : private Thread::CThread {
public:
    CWipeHold();
    ~CWipeHold() override;
    // Render thread, every frame of a wipe: true while the wipe must stand half way, given how far
    // it has run.
    bool Holds(double elapsed, double duration);

private:
    // Waits for "wipe-go".
    void Run() override;

    std::string folder_;
    Platform::FileWait wait_;
    std::atomic<bool> go_{false}; // written by the watcher, read by the render thread
    int heldFrames_ = 0; // render thread only
    bool released_ = false; // render thread only
};

} // namespace Zorva::GUI
