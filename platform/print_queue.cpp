/*
 * Talks to the CUPS scheduler over one HTTP connection held in State. Open connects, finds the
 * default destination, turns it away when it is stopped or not accepting jobs, and reads its
 * default paper. Submit then creates a job, streams one PDF into it and closes the document.
 * Progress polls the job's state by IPP request, and Cancel withdraws the job. Submit, Progress
 * and Cancel need an earlier Open, and each Open replaces State, which closes the previous
 * connection.
 */
#include "platform/print_queue.h"

#include <cups/cups.h>

#include <cstdlib>
#include <sys/socket.h>

namespace Zorva::Platform {
namespace {

// How often a request that waits asks whether to go on; without anyone to ask, how long it may
// wait at all.
constexpr double kWaitCheckSeconds = 0.5;
constexpr double kRequestTimeoutSeconds = 10.0;

// The IPP printer-state value of a stopped printer.
constexpr int kPrinterStateStopped = 5;

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// Statuses meaning the scheduler itself could not serve the request, as opposed to refusing this
// particular one.
bool SchedulerUnreachable(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

} // namespace

// Owns the CUPS handles; the destructor releases whichever of info, dest and http were obtained.
struct PrintQueue::State {
    http_t* http = nullptr;
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    std::string printerUri;
    std::function<bool()> keepWaiting;

    // Timeout callback for httpSetTimeout: a waiting request goes on while keepWaiting returns
    // true and is abandoned once it returns false.
    static int GoOn(http_t*, void* self) { return static_cast<State*>(self)->keepWaiting() ? 1 : 0; }

    ~State()
    {
        if (info != nullptr)
            cupsFreeDestInfo(info);
        if (dest != nullptr)
            cupsFreeDests(1, dest);
        if (http != nullptr)
            httpClose(http);
    }

    // printer-state of the destination now; 0 when the scheduler does not say.
    int PrinterState()
    {
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
        static const char* const wanted[] = {"printer-state"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
        // cupsDoRequest takes the request and frees it, so only the response is owned here.
        // Statuses above OK_CONFLICTING count as errors.
        const Ipp response(cupsDoRequest(http, request, "/"));
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
            return 0;
        ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
        return state != nullptr ? ippGetInteger(state, 0) : 0;
    }
};

PrintQueue::PrintQueue() = default;
PrintQueue::~PrintQueue() = default;

HRESULT PrintQueue::Open(int timeoutMs, std::function<bool()> keepWaiting)
{
    state_ = std::make_unique<State>();
    State& s = *state_;
    // The server, port and encryption come from the CUPS client settings; timeoutMs bounds only
    // the connect.
    s.http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr);
    if (s.http == nullptr)
        return kErrPrintSchedulerDown;
    s.keepWaiting = std::move(keepWaiting);
    // With a callback, the half-second timeout asks it each time. Without one, a request that
    // stalls for ten seconds fails.
    if (s.keepWaiting)
        httpSetTimeout(s.http, kWaitCheckSeconds, State::GoOn, &s);
    else
        httpSetTimeout(s.http, kRequestTimeoutSeconds, nullptr, nullptr);

    s.dest = cupsGetNamedDest(s.http, nullptr, nullptr);
    if (s.dest == nullptr)
        return SchedulerUnreachable(cupsLastError()) ? kErrPrintSchedulerDown : kErrPrintNoDefault;
    name_ = s.dest->name;
    if (const char* uri = cupsGetOption("printer-uri-supported", s.dest->num_options, s.dest->options))
        s.printerUri = uri;
    else
        s.printerUri = "ipp://localhost/printers/" + name_;
    // State and acceptance are taken from the options the destination came with, with no second
    // request.
    if (const char* state = cupsGetOption("printer-state", s.dest->num_options, s.dest->options);
        state != nullptr && std::atoi(state) == kPrinterStateStopped)
        return kErrPrinterStopped;
    if (const char* accepting = cupsGetOption("printer-is-accepting-jobs", s.dest->num_options, s.dest->options);
        accepting != nullptr && std::string(accepting) == "false")
        return kErrPrinterRejecting;

    // This step and the paper lookup can also return kErrPrintJobRefused. A failing return keeps
    // state_ with whatever handles it obtained.
    s.info = cupsCopyDestInfo(s.http, s.dest);
    if (s.info == nullptr)
        return SchedulerUnreachable(cupsLastError()) ? kErrPrintSchedulerDown : kErrPrintJobRefused;
    // The destination's default paper; without one, what the library takes as its default.
    cups_size_t size{};
    bool found = false;
    if (ipp_attribute_t* media = cupsFindDestDefault(s.http, s.dest, s.info, CUPS_MEDIA); media != nullptr) {
        const char* mediaName = ippGetString(media, 0, nullptr);
        found = mediaName != nullptr &&
                cupsGetDestMediaByName(s.http, s.dest, s.info, mediaName, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0;
    }
    if (!found)
        found = cupsGetDestMediaDefault(s.http, s.dest, s.info, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0;
    // Sizes are in hundredths of a millimetre, so A4 is 21000 x 29700. A size with a zero
    // dimension is refused.
    if (!found || size.width <= 0 || size.length <= 0)
        return kErrPrintJobRefused;
    paper_.width = size.width;
    paper_.length = size.length;
    paper_.name = size.media;
    return S_OK;
}

HRESULT PrintQueue::Submit(const std::string& title, const std::vector<std::uint8_t>& pdf, int& jobId)
{
    jobId = 0;
    if (!state_ || state_->info == nullptr || pdf.empty())
        return kErrPrintJobRefused;
    State& s = *state_;
    const ipp_status_t created = cupsCreateDestJob(s.http, s.dest, s.info, &jobId, title.c_str(), 0, nullptr);
    if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
        jobId = 0;
        if (created == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            return kErrPrinterRejecting;
        return SchedulerUnreachable(created) ? kErrPrintSchedulerDown : kErrPrintJobRefused;
    }
    // The final argument marks this as the job's last document.
    bool sent = cupsStartDestDocument(s.http, s.dest, s.info, jobId, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) ==
                HTTP_STATUS_CONTINUE;
    if (sent)
        sent = cupsWriteRequestData(s.http, reinterpret_cast<const char*>(pdf.data()), pdf.size()) ==
               HTTP_STATUS_CONTINUE;
    // The document's request is finished either way, so the connection stays usable.
    const ipp_status_t finished = cupsFinishDestDocument(s.http, s.dest, s.info);
    // A job that was created but got no complete document is cancelled, so it does not stay
    // queued.
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        Cancel(jobId);
        jobId = 0;
        return kErrPrintJobRefused;
    }
    return S_OK;
}

JobProgress PrintQueue::Progress(int jobId)
{
    if (!state_ || state_->http == nullptr || jobId <= 0)
        return JobProgress::Lost;
    State& s = *state_;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, s.printerUri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
    const Ipp response(cupsDoRequest(s.http, request, "/"));
    if (!response)
        return JobProgress::Lost;
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return SchedulerUnreachable(ippGetStatusCode(response.get())) ? JobProgress::Lost : JobProgress::Failed;
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    if (state == nullptr)
        return JobProgress::Lost;
    switch (static_cast<ipp_jstate_t>(ippGetInteger(state, 0))) {
    case IPP_JSTATE_COMPLETED:
        return JobProgress::Done;
    case IPP_JSTATE_PROCESSING:
        return JobProgress::Printing;
    case IPP_JSTATE_STOPPED:
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        return JobProgress::Failed;
    // Pending and held jobs fall through to here.
    default:
        break;
    }
    // A job waiting for a destination that has been stopped will not be printed.
    return s.PrinterState() == kPrinterStateStopped ? JobProgress::Failed : JobProgress::Waiting;
}

void PrintQueue::Cancel(int jobId)
{
    // Does nothing without an open destination or a positive id; the result of the cancel is not
    // checked.
    if (state_ && state_->http != nullptr && state_->dest != nullptr && jobId > 0)
        cupsCancelDestJob(state_->http, state_->dest, jobId);
}

} // namespace Zorva::Platform
