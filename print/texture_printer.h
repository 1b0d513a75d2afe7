// The print task: on a worker of the pool it reads the picture file that the snapshot saved,
// lays it out on one landscape page of the default printer's paper and sends it as one job, then
// watches the job until the printer has begun it (a few seconds at most). It gives the pointer
// back to the program, then hands its end (printed or failed) to the render thread, which leaves
// the print page; a job still waiting stays in the queue for the printer.
#pragma once

#include "kernel/thread.h"
#include "platform/bitmap_file.h"
#include "platform/hresult.h"
#include "print/page_layout.h"
#include "print/print_flow.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Zorva::Print {

// Attempts at most, the pause between them, and how long the whole print may keep the child on
// the print page.
inline constexpr int kPrintAttempts = 5;
inline constexpr std::chrono::milliseconds kPrintRetryPause{250};
inline constexpr std::chrono::milliseconds kPrintBound{30000};
// How often the job's state is asked for while it waits; how long the child waits for a job that
// the scheduler has taken but not yet begun; and how long a job that prints is watched still, so
// that a document its filters cannot convert (they fail at once) is still heard as "no". After
// that the job is the printer's business and the child colours on.
inline constexpr std::chrono::milliseconds kJobPollInterval{100};
inline constexpr std::chrono::milliseconds kJobWatch{5000};
inline constexpr std::chrono::milliseconds kPrintingWatch{2000};

// Test only: while the file this variable names exists, a print task holds before it prints.
inline constexpr const char* kPrintHoldVariable = "ZORVA_TEST_PRINT_HOLD";

class CTexturePrinter : public Thread::ITask {
public:
    // `picturePath`: the saved picture; `bound`: the longest the print may take.
    explicit CTexturePrinter(std::u16string picturePath, std::chrono::milliseconds bound = kPrintBound);
    // A task dropped without running still clears PrintInProgress and gives the pointer back.
    ~CTexturePrinter() override;

    void Run() override;
    bool ReleaseAfterRun() override { return true; }

    // One print of the picture file: S_OK, or the failure. Public for the tests.
    HRESULT PrintPicture(std::chrono::steady_clock::time_point deadline);

    // The page of the last attempt that reached the printer.
    const PageLayout& Layout() const { return layout_; }
    int JobId() const { return jobId_; }

private:
    HRESULT LoadPicture();
    void HoldForTest();
    // Clears PrintInProgress and gives the pointer back to the program, once.
    void ReturnPointer();

    std::u16string path_;
    std::chrono::milliseconds bound_;
    std::vector<std::uint8_t> bytes_;
    Platform::Bitmap picture_;
    PageLayout layout_;
    int jobId_ = 0;
    bool pointerReturned_ = false;
};

// Failures worth another attempt: the scheduler was briefly out of reach.
bool IsTransientPrintFailure(HRESULT hr);

// Makes the attempt until it succeeds or fails for good, at most kPrintAttempts times with
// kPrintRetryPause between them, and none after the deadline or once the print tasks close.
// The last attempt's result.
HRESULT AttemptWithRetries(const std::function<HRESULT()>& attempt, std::chrono::steady_clock::time_point deadline);

} // namespace Zorva::Print
