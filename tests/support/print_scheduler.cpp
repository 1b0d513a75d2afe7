/*
 * Runs a CUPS scheduler as a child process, configured entirely inside a temporary folder, with a
 * PDF printer whose jobs are written to a file there. The constructor writes the two configuration
 * files, swaps the CUPS environment variables, starts cupsd, then adds the printer and makes it
 * the default. The destructor undoes this in reverse: it stops the process, restores the variables
 * and removes the folder. The printer is changed through lpadmin and the related command-line
 * tools, which find this scheduler through those variables. The free functions read the resulting
 * PDF with pdfinfo and pdftoppm and measure where its ink lies.
 */
#include "tests/support/print_scheduler.h"

#include "tests/support/test_support.h"

#include <cups/cups.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Zorva::Testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The generic PDF printer description; UseFilter copies it with the filter line replaced.
const char* const kPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Output is discarded, and the result is true only when the shell command exits with status 0.
bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Wraps the text in single quotes and writes each embedded quote as '\''; for example, it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Lists this printer's jobs of every user on the default connection, which follows CUPS_SERVER. A
// missing title becomes empty, and the library's array is freed after copying.
std::vector<PrivatePrintScheduler::Job> ListJobs(int which)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, PrivatePrintScheduler::kPrinter, 0, which);
    std::vector<PrivatePrintScheduler::Job> out;
    for (int i = 0; i < count; ++i)
        out.push_back({jobs[i].id, jobs[i].title != nullptr ? jobs[i].title : "", static_cast<int>(jobs[i].state)});
    cupsFreeJobs(count, jobs);
    return out;
}

} // namespace

// If mkdtemp fails, folder_ stays empty and ok_ stays false.
PrivatePrintScheduler::PrivatePrintScheduler(const std::string& media) : media_(media)
{
    // The filters run as the lp user: the folder must be reachable from the root.
    std::string pattern = "/tmp/glimmerpen-cups-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    // These folders belong to the scheduler alone and keep mkdtemp's owner-only mode.
    for (const char* sub : {"spool", "cache", "state", "log", "ppd"})
        fs::create_directories(folder_ / sub);
    // Sticky and writable by everyone, so filters running as lp can write temporary files and the
    // output PDF.
    for (const char* sub : {"tmp", "out"}) {
        fs::create_directories(folder_ / sub);
        ::chmod((folder_ / sub).c_str(), 01777);
    }
    const std::string root = folder_.string();
    WriteText(folder_ / "cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                                               "/tmp\nCacheDir " + root + "/cache\nStateDir " + root +
                                               "/state\nAccessLog " + root + "/log/access_log\nErrorLog " + root +
                                               "/log/error_log\nPageLog " + root + "/log/page_log\nPrintcap " + root +
                                               "/printcap\nFileDevice Yes\n");
    // Listens only on a socket in the folder and allows every request from every client.
    WriteText(folder_ / "cupsd.conf", "Listen " + root + "/cups.sock\nLogLevel info\nBrowsing No\n"
                                      "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                      "  </Limit>\n</Policy>\n");
    // Old values are saved before they are overwritten; nullopt records a variable that was unset,
    // and the destructor restores both kinds.
    for (const char* name : {"CUPS_SERVER", "CUPS_SERVERROOT", "LPDEST", "PRINTER"}) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("CUPS_SERVER", (root + "/cups.sock").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", root.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    // The library keeps the server it found first (per thread): this thread looks again.
    cupsSetServer(nullptr);
    // ok_ stays false when the scheduler never answers.
    if (!Start())
        return;
    // Adds the printer enabled, writing to OutputPdf with the chosen default paper, then makes it
    // the default destination.
    ok_ = Admin({"-p", kPrinter, "-E", "-v", "file://" + OutputPdf().string(), "-P", kPpd, "-o",
                 "media-default=" + media_}) &&
          Run(std::string("lpadmin -d ") + kPrinter);
}

// Stops the scheduler before the variables that pointed at it are restored and its folder is
// removed.
PrivatePrintScheduler::~PrivatePrintScheduler()
{
    Stop();
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    cupsSetServer(nullptr);
    std::error_code ec;
    if (!folder_.empty())
        fs::remove_all(folder_, ec);
}

// Does nothing when a process is already recorded. The child runs cupsd in the foreground with
// both files and exits with 127 if exec fails; the parent waits up to 20 s for lpstat to report it
// running.
bool PrivatePrintScheduler::Start()
{
    if (pid_ > 0)
        return true;
    const std::string conf = (folder_ / "cupsd.conf").string(), files = (folder_ / "cups-files.conf").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Only a failed fork returns here; pid_ stays -1.
    if (pid < 0)
        return false;
    pid_ = pid;
    // lpstat -r answers 0 even without a scheduler: its text tells.
    return WaitFor([] { return Capture("LC_ALL=C lpstat -r 2>&1").find("is running") != std::string::npos; }, 20s);
}

// Suspends the recorded process; false when none is recorded or the signal fails.
bool PrivatePrintScheduler::Freeze()
{
    return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0;
}

// SIGCONT comes first, so a frozen scheduler can act on SIGTERM. The call then waits for the exit
// and returns true on both paths.
bool PrivatePrintScheduler::Stop()
{
    if (pid_ <= 0)
        return true;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return true;
}

// Each argument is quoted, so paths and values with spaces stay single arguments.
bool PrivatePrintScheduler::Admin(const std::vector<std::string>& lpadminArgs)
{
    std::string command = "lpadmin";
    for (const std::string& a : lpadminArgs)
        command += " " + Quote(a);
    return Run(command);
}

bool PrivatePrintScheduler::Disable()
{
    return Run(std::string("cupsdisable ") + kPrinter);
}

bool PrivatePrintScheduler::Enable()
{
    return Run(std::string("cupsenable ") + kPrinter);
}

bool PrivatePrintScheduler::Reject()
{
    return Run(std::string("cupsreject ") + kPrinter);
}

bool PrivatePrintScheduler::RemoveDefault()
{
    // The default is the scheduler's: a second printer takes the role and is then removed.
    return Admin({"-p", "Other", "-E", "-v", "file:///dev/null", "-P", kPpd}) && Run("lpadmin -d Other") &&
           Run("lpadmin -x Other");
}

// Every new job on the printer is held indefinitely by default.
bool PrivatePrintScheduler::HoldJobs()
{
    return Admin({"-p", kPrinter, "-o", "job-hold-until-default=indefinite"});
}

// Writes the script as an executable file and copies the PDF printer description, replacing each
// *cupsFilter: line with one that sends application/vnd.cups-pdf to the script at cost 0. The
// printer then uses that copy and aborts a job when the filter fails.
bool PrivatePrintScheduler::UseFilter(const std::string& name, const std::string& script)
{
    const fs::path filter = folder_ / name;
    WriteText(filter, script);
    ::chmod(filter.c_str(), 0755);
    std::ifstream in(kPpd);
    std::stringstream ppd;
    for (std::string line; std::getline(in, line);)
        ppd << (line.starts_with("*cupsFilter:") ? "*cupsFilter: \"application/vnd.cups-pdf 0 " + filter.string() + "\""
                                                 : line)
            << "\n";
    const fs::path description = folder_ / (name + ".ppd");
    WriteText(description, ppd.str());
    return Admin({"-p", kPrinter, "-P", description.string(), "-o", "printer-error-policy=abort-job"});
}

bool PrivatePrintScheduler::FailJobs()
{
    // The script prints a CUPS ERROR line to stderr and exits with 1.
    return UseFilter("refuse", "#!/bin/sh\necho 'ERROR: paper jam' >&2\nexit 1\n");
}

bool PrivatePrintScheduler::StallJobs()
{
    // The script reads all its input and then sleeps 600 s, so the job stays in processing.
    return UseFilter("stall", "#!/bin/sh\ncat >/dev/null\nexec sleep 600\n");
}

std::vector<PrivatePrintScheduler::Job> PrivatePrintScheduler::EndedJobs() const
{
    return ListJobs(CUPS_WHICHJOBS_COMPLETED);
}

std::vector<PrivatePrintScheduler::Job> PrivatePrintScheduler::ActiveJobs() const
{
    return ListJobs(CUPS_WHICHJOBS_ACTIVE);
}

// Asks pdfinfo for pages 1 to 1000 and reads the size and rotation lines. Page numbers decide the
// vector's length, so a page without lines keeps zeros.
std::vector<PdfPage> PdfPages(const fs::path& pdf)
{
    std::vector<PdfPage> pages;
    std::istringstream in(Capture("LC_ALL=C pdfinfo -f 1 -l 1000 " + Quote(pdf.string()) + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        // "Page    1 size: 841.89 x 595.276 pts (A4)" and "Page    1 rot:  0"
        if (!line.starts_with("Page "))
            continue;
        // Parses the text after "Page ". For example, "   1 size: 841.89 x 595.276 pts" gives
        // number 1, what "size:", width 841.89, the "x" word, then height 595.276.
        std::istringstream words(line.substr(5));
        size_t number = 0;
        std::string what;
        words >> number >> what;
        // Lines whose next word is not a page number leave number at 0 and are skipped.
        if (number == 0)
            continue;
        if (pages.size() < number)
            pages.resize(number);
        if (what == "size:") {
            std::string x;
            words >> pages[number - 1].width >> x >> pages[number - 1].height;
        } else if (what == "rot:") {
            words >> pages[number - 1].rotation;
        }
    }
    return pages;
}

// Renders only the first page into one file, prefix.ppm, then parses the binary PPM header and
// pixels.
std::optional<RgbRaster> RenderPdfPage(const fs::path& pdf, int dpi)
{
    TempFolder temp;
    const fs::path prefix = temp.Path() / "page";
    if (!Run("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + Quote(pdf.string()) + " " +
             Quote(prefix.string())))
        return std::nullopt;
    std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    RgbRaster r;
    in >> magic >> r.width >> r.height >> maxValue;
    // Skips the single whitespace byte between the header's maximum value and the binary data.
    in.get();
    // Only binary 8-bit RGB (P6, maximum 255) with a positive size is accepted.
    if (magic != "P6" || maxValue != 255 || r.width <= 0 || r.height <= 0)
        return std::nullopt;
    r.rgb.resize(static_cast<size_t>(r.width) * r.height * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    // A short read of the pixel data gives nullopt.
    if (!in)
        return std::nullopt;
    return r;
}

// Landscape and square rasters come back unchanged.
RgbRaster LandscapeView(const RgbRaster& raster)
{
    if (raster.width >= raster.height)
        return raster;
    RgbRaster out;
    out.width = raster.height;
    out.height = raster.width;
    out.rgb.resize(raster.rgb.size());
    // Clockwise: the source's bottom-left corner becomes the top-left.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::copy_n(raster.At(y, raster.height - 1 - x), 3, out.rgb.data() + (static_cast<size_t>(y) * out.width + x) * 3);
    return out;
}

// The box starts inverted, with minimums at the size and maximums at -1, and near-white pixels
// (over 245 in every channel) are skipped. If no pixel counts, box[2] stays -1.
std::optional<std::array<int, 4>> InkBounds(const RgbRaster& raster)
{
    std::array<int, 4> box{raster.width, raster.height, -1, -1};
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const unsigned char* p = raster.At(x, y);
            if (p[0] > 245 && p[1] > 245 && p[2] > 245)
                continue;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    if (box[2] < 0)
        return std::nullopt;
    return box;
}

std::optional<PrintedSheet> ReadPrintedSheet(const std::filesystem::path& pdf)
{
    // At 72 dpi one pixel is one point, so the margin check can compare with 72.
    const auto raster = RenderPdfPage(pdf, 72);
    if (!raster)
        return std::nullopt;
    PrintedSheet sheet{LandscapeView(*raster)};
    const auto ink = InkBounds(sheet.page);
    if (!ink)
        return std::nullopt;
    sheet.ink = *ink;
    return sheet;
}

} // namespace Zorva::Testing
