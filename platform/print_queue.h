// The default printer through the CUPS scheduler: its paper and state, one job with one PDF
// document, and the job's progress. A queue object belongs to the thread that made it (the print
// task's worker); nothing here shows a dialog.
#pragma once

#include "platform/hresult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zorva::Platform {

// Results of the print queue.
inline constexpr HRESULT kErrPrintSchedulerDown = MakeCode(0x80040A01u);   // no scheduler answered
inline constexpr HRESULT kErrPrintNoDefault = MakeCode(0x80040A02u);       // no default destination
inline constexpr HRESULT kErrPrinterStopped = MakeCode(0x80040A03u);       // the destination is disabled
inline constexpr HRESULT kErrPrinterRejecting = MakeCode(0x80040A04u);     // it does not accept jobs
inline constexpr HRESULT kErrPrintJobRefused = MakeCode(0x80040A05u);      // the job could not be sent
inline constexpr HRESULT kErrPrintJobFailed = MakeCode(0x80040A06u);       // the job was aborted or cancelled

// Paper in hundredths of a millimetre, portrait: width across, length down.
struct PaperSize {
    int width = 0, length = 0;
    std::string name;
};

enum class JobProgress {
    Waiting,  // pending or held
    Printing, // processing: the printer has it
    Done,     // completed: everything reached the printer
    Failed,   // aborted, cancelled or stopped, or the destination stopped while it waited
    Lost,     // the scheduler did not answer
};

class PrintQueue {
public:
    PrintQueue();
    ~PrintQueue();
    PrintQueue(const PrintQueue&) = delete;
    PrintQueue& operator=(const PrintQueue&) = delete;

    // Connects to the scheduler, waiting at most `timeoutMs`, and looks up the default
    // destination, its state and its default paper. Returns S_OK, kErrPrintSchedulerDown,
    // kErrPrintNoDefault, kErrPrinterStopped or kErrPrinterRejecting. While any later request
    // waits for the scheduler, `keepWaiting` is asked every half second; false abandons it.
    HRESULT Open(int timeoutMs, std::function<bool()> keepWaiting = {});
    const PaperSize& Paper() const { return paper_; }
    const std::string& Name() const { return name_; }

    // Sends one job of one PDF document under the title; S_OK with the job's number, or
    // kErrPrintJobRefused, kErrPrinterRejecting or kErrPrintSchedulerDown.
    HRESULT Submit(const std::string& title, const std::vector<std::uint8_t>& pdf, int& jobId);
    // Asks the scheduler how the job is doing.
    JobProgress Progress(int jobId);
    // Withdraws a job that will not be printed after all.
    void Cancel(int jobId);

private:
    struct State;
    std::unique_ptr<State> state_;
    PaperSize paper_;
    std::string name_;
};

} // namespace Zorva::Platform
