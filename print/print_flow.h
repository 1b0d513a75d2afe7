// The print flow's shared state: the printing flag, the way a print ends (picked up on the render
// thread, which leaves the print page), what printing asks of the application, and the tasks'
// lifetime against the program's end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace Zorva::Print {

// Set while a print task is queued or running (the render thread sets it, the task's end clears
// it); the gamepad thread reads it.
extern std::atomic<bool> PrintInProgress;

enum class PrintOutcome : int { None = 0, Printed, Failed };

// Any thread: how the print that is under way ended. A later call replaces an earlier one.
void FinishPrinting(PrintOutcome outcome);
// Render thread: the outcome not yet acted on, cleared by the call.
PrintOutcome TakePrintOutcome();

// What printing asks of the application; empty hooks do nothing.
struct PrintHooks {
    // true: the desktop's cursor is shown and relative motion is off while a print task runs (a
    // printer driver may need the pointer); false: the program takes the pointer back.
    std::function<void(bool toDesktop)> desktopPointer;
};
PrintHooks& GetPrintHooks();

// The print tasks' lifetime against the program's end. A task does its work (reading the picture
// in the temporary folder, talking to the printer, asking for the end of the print page) only
// inside an Activity; Close() wakes every wait of a running task and returns once no Activity is
// left, so the program takes down the temporary folder, the audio engine and the pages only
// after the last task has let go of them. Tasks still queued then are dropped without running.
class CPrintTasks {
public:
    static CPrintTasks& Instance();

    class Activity {
    public:
        Activity() = default;
        explicit Activity(CPrintTasks* owner) : owner_(owner) {}
        Activity(Activity&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
        Activity& operator=(Activity&&) = delete;
        ~Activity();
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        CPrintTasks* owner_ = nullptr;
    };

    // An activity, or an empty one once closing has begun.
    Activity Enter();
    // Waits the given time; false (at once) when closing begins.
    bool Wait(std::chrono::milliseconds time);
    bool Closing();
    // Ends every wait and blocks until no activity is left; later Enter calls fail.
    void Close();
    // Opens again (the next run of a test process).
    void Reopen();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int active_ = 0;     // guarded by mutex_
    bool closing_ = false; // guarded by mutex_
};

// Closes the print tasks when it goes: the application holds one for as long as the program's
// parts that print tasks use are alive.
class CPrintTasksCloser {
public:
    CPrintTasksCloser() { CPrintTasks::Instance().Reopen(); }
    ~CPrintTasksCloser() { CPrintTasks::Instance().Close(); }
    CPrintTasksCloser(const CPrintTasksCloser&) = delete;
    CPrintTasksCloser& operator=(const CPrintTasksCloser&) = delete;
};

// The picture file of a print in the temporary folder.
std::u16string PictureFilePath(const std::u16string& temporaryFolder);

} // namespace Zorva::Print
