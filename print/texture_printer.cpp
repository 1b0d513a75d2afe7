#include "print/texture_printer.h"

#include "kernel/strings.h"
#include "kernel/text.h"
#include "platform/pdf_page.h"
#include "platform/print_queue.h"
#include "platform/raw_file.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Zorva::Print {
namespace {

using Clock = std::chrono::steady_clock;

// The longest wait for the scheduler's connection in one attempt.
constexpr std::chrono::milliseconds kConnectTimeout{5000};
// How often the test hold looks for its file.
constexpr std::chrono::milliseconds kHoldPoll{50};

std::chrono::milliseconds Left(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

} // namespace

bool IsTransientPrintFailure(HRESULT hr)
{
    return hr == Platform::kErrPrintSchedulerDown;
}

HRESULT AttemptWithRetries(const std::function<HRESULT()>& attempt, Clock::time_point deadline)
{
    HRESULT hr = E_FAIL;
    for (int made = 1;; ++made) {
        hr = attempt();
        if (Succeeded(hr) || !IsTransientPrintFailure(hr) || made == kPrintAttempts || Clock::now() >= deadline ||
            !CPrintTasks::Instance().Wait(kPrintRetryPause))
            return hr;
    }
}

CTexturePrinter::CTexturePrinter(std::u16string picturePath, std::chrono::milliseconds bound)
    : path_(std::move(picturePath)), bound_(bound)
{
}

CTexturePrinter::~CTexturePrinter()
{
    ReturnPointer();
}

void CTexturePrinter::ReturnPointer()
{
    if (std::exchange(pointerReturned_, true))
        return;
    PrintInProgress.exchange(false);
    // Once the program is ending, its window and loop are gone or going.
    if (const CPrintTasks::Activity activity = CPrintTasks::Instance().Enter(); activity)
        if (const auto& hook = GetPrintHooks().desktopPointer)
            hook(false);
}

void CTexturePrinter::HoldForTest()
{
    const char* hold = std::getenv(kPrintHoldVariable);
    if (hold == nullptr || *hold == '\0')
        return;
    while (Platform::IsRegularFile(hold) && CPrintTasks::Instance().Wait(kHoldPoll)) {
    }
}

HRESULT CTexturePrinter::LoadPicture()
{
    if (const int rc = Platform::ReadWholeFile(WideToUtf8(path_), bytes_); rc != 0)
        return FoldSystemError(rc);
    // An empty or damaged file prints nothing; the child hears "no" and goes on colouring.
    if (bytes_.empty() || !Platform::DecodeBitmap(bytes_.data(), bytes_.size(), picture_))
        return E_FAIL;
    return S_OK;
}

void CTexturePrinter::Run()
{
    CPrintTasks& tasks = CPrintTasks::Instance();
    const CPrintTasks::Activity activity = tasks.Enter();
    if (!activity)
        return;
    HoldForTest();
    const Clock::time_point deadline = Clock::now() + bound_;
    HRESULT hr = LoadPicture();
    if (Succeeded(hr))
        hr = AttemptWithRetries([&] { return PrintPicture(deadline); }, deadline);
    if (tasks.Closing())
        return;
    ReturnPointer();
    FinishPrinting(Succeeded(hr) ? PrintOutcome::Printed : PrintOutcome::Failed);
}

HRESULT CTexturePrinter::PrintPicture(Clock::time_point deadline)
{
    jobId_ = 0;
    if (picture_.width == 0)
        return E_FAIL;
    Platform::PrintQueue queue;
    // A scheduler that stops answering holds the print no longer than its bound or the program.
    HRESULT hr = queue.Open(static_cast<int>(std::min(Left(deadline), kConnectTimeout).count()), [deadline] {
        return Clock::now() < deadline && !CPrintTasks::Instance().Closing();
    });
    if (Failed(hr))
        return hr;
    layout_ = LayoutLandscapePaper(queue.Paper().width, queue.Paper().length);
    std::vector<std::uint8_t> pdf;
    hr = Platform::RenderPicturePage(picture_, layout_.pageWidth, layout_.pageHeight,
                                     {layout_.x, layout_.y, layout_.width, layout_.height}, pdf);
    if (Failed(hr))
        return hr;
    hr = queue.Submit(WideToUtf8(SelectText(Texts::TextProductTitle)), pdf, jobId_);
    if (Failed(hr))
        return hr;
    // A real printer takes half a minute for a page: the child waits only until it has begun.
    Clock::time_point watched = std::min(deadline, Clock::now() + kJobWatch);
    bool printing = false;
    Platform::JobProgress progress = Platform::JobProgress::Waiting;
    for (;;) {
        progress = queue.Progress(jobId_);
        if (progress == Platform::JobProgress::Done)
            return S_OK;
        if (progress == Platform::JobProgress::Printing && !std::exchange(printing, true))
            watched = std::min(watched, Clock::now() + kPrintingWatch);
        if (progress == Platform::JobProgress::Failed) {
            queue.Cancel(jobId_);
            return Platform::kErrPrintJobFailed;
        }
        if (Clock::now() >= watched || !CPrintTasks::Instance().Wait(kJobPollInterval))
            break;
    }
    // A job the printer has begun, or one the queue still holds, is printed when the printer gets
    // to it.
    return progress == Platform::JobProgress::Waiting || progress == Platform::JobProgress::Printing
               ? S_OK
               : Platform::kErrPrintJobFailed;
}

} // namespace Zorva::Print
