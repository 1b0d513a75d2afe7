/*
 * Holds the print flow's process-wide state. The latest outcome sits in an atomic and passes from
 * any thread to the render thread. CPrintTasks counts live Activity objects and holds a closing
 * flag, both under one mutex and condition variable.
 */
#include "print/print_flow.h"

#include "renderer/render_thread.h"

namespace Zorva::Print {
namespace {

std::atomic<int> g_outcome{static_cast<int>(PrintOutcome::None)};
PrintHooks g_hooks;

} // namespace

std::atomic<bool> PrintInProgress{false};

void FinishPrinting(PrintOutcome outcome)
{
    g_outcome.exchange(static_cast<int>(outcome));
    // The print page lets the child go in the next frame.
    Renderer::RequestFrame();
}

PrintOutcome TakePrintOutcome()
{
    // Reads and resets in one step, so each outcome is taken once.
    return static_cast<PrintOutcome>(g_outcome.exchange(static_cast<int>(PrintOutcome::None)));
}

PrintHooks& GetPrintHooks()
{
    return g_hooks;
}

CPrintTasks& CPrintTasks::Instance()
{
    static CPrintTasks tasks;
    return tasks;
}

CPrintTasks::Activity::~Activity()
{
    if (owner_ == nullptr)
        return;
    {
        std::lock_guard lock(owner_->mutex_);
        --owner_->active_;
    }
    // Notifies after unlocking, so Close can see active_ reach 0.
    owner_->changed_.notify_all();
}

CPrintTasks::Activity CPrintTasks::Enter()
{
    std::lock_guard lock(mutex_);
    // Once closing has begun, Enter returns an empty Activity, which tests false.
    if (closing_)
        return Activity();
    ++active_;
    return Activity(this);
}

bool CPrintTasks::Wait(std::chrono::milliseconds time)
{
    std::unique_lock lock(mutex_);
    // wait_for returns true once closing_ is set, so Wait returns false then, and true after the
    // full time.
    return !changed_.wait_for(lock, time, [this] { return closing_; });
}

bool CPrintTasks::Closing()
{
    std::lock_guard lock(mutex_);
    return closing_;
}

void CPrintTasks::Close()
{
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    // Every Wait is woken first, then the call blocks until each Activity is destroyed.
    changed_.wait(lock, [this] { return active_ == 0; });
}

void CPrintTasks::Reopen()
{
    std::lock_guard lock(mutex_);
    closing_ = false;
}

std::u16string PictureFilePath(const std::u16string& temporaryFolder)
{
    return temporaryFolder + u"art.$$$";
}

} // namespace Zorva::Print
