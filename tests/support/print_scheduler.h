// A CUPS scheduler of the test's own: a folder the filters (run as the lp user) can reach, a
// scheduler listening on a socket in it, and a virtual PDF printer "TestPDF" as the default
// destination, whose jobs land as a PDF file. CUPS_SERVER and CUPS_SERVERROOT point at it while
// the object lives (LPDEST and PRINTER are unset), so clients started by the test use it too.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Zorva::Testing {

class PrivatePrintScheduler {
public:
    // `media`: the printer's default paper (a PWG name such as "iso_a4_210x297mm").
    explicit PrivatePrintScheduler(const std::string& media = "iso_a4_210x297mm");
    ~PrivatePrintScheduler();
    PrivatePrintScheduler(const PrivatePrintScheduler&) = delete;
    PrivatePrintScheduler& operator=(const PrivatePrintScheduler&) = delete;

    bool Ok() const { return ok_; }
    static constexpr const char* kPrinter = "TestPDF";

    // Starts or stops the scheduler; true once it answers (or has ended).
    bool Start();
    bool Stop();
    // The scheduler stops answering (its process is suspended) but still takes connections.
    bool Freeze();

    // Administration of the printer with lpadmin, cupsenable, cupsdisable, cupsaccept, cupsreject;
    // true when the tool succeeded.
    bool Admin(const std::vector<std::string>& lpadminArgs);
    bool Disable();
    bool Enable();
    bool Reject();
    // No default destination any more (the printer stays).
    bool RemoveDefault();
    // Jobs wait in the queue until released.
    bool HoldJobs();
    // Every job fails in a filter after conversion (the printer aborts the job).
    bool FailJobs();
    // Every job stays processing: its last filter never ends (a slow printer, or one out of paper).
    bool StallJobs();

    // Where the printer's jobs land: each job replaces the file.
    std::filesystem::path OutputPdf() const { return folder_ / "out/job.pdf"; }
    struct Job {
        int id = 0;
        std::string title;
        int state = 0; // IPP job state: 3 pending ... 9 completed
    };
    // The printer's jobs that have ended (completed, cancelled, aborted) or not yet.
    std::vector<Job> EndedJobs() const;
    std::vector<Job> ActiveJobs() const;
    const std::filesystem::path& Folder() const { return folder_; }

private:
    // The printer's last filter becomes the script (abort-job on failure).
    bool UseFilter(const std::string& name, const std::string& script);

    std::filesystem::path folder_;
    std::string media_;
    int pid_ = -1;
    bool ok_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The papers printing is checked on: the printer's name for each and its portrait size in points.
struct TestPaper {
    const char* media;
    int width, length;
};
inline constexpr TestPaper kTestPapers[] = {{"iso_a4_210x297mm", 595, 842}, {"na_letter_8.5x11in", 612, 792}};

// Pages of a PDF file as pdfinfo reports them (points).
struct PdfPage {
    double width = 0, height = 0;
    int rotation = 0;
};
std::vector<PdfPage> PdfPages(const std::filesystem::path& pdf);

// A page of a PDF rendered with pdftoppm at the given dots per inch, as an RGB image.
struct RgbRaster {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};
std::optional<RgbRaster> RenderPdfPage(const std::filesystem::path& pdf, int dpi);
// The sheet as it is read in landscape: a portrait raster turned a quarter clockwise. A printer
// feeds portrait paper, so the scheduler turns a landscape page onto it.
RgbRaster LandscapeView(const RgbRaster& raster);
// The smallest rectangle holding every pixel that is not white (x0, y0, x1, y1, inclusive), or
// nothing for a blank page.
std::optional<std::array<int, 4>> InkBounds(const RgbRaster& raster);
// The one printed sheet read in landscape at 72 dots per inch, so a pixel is a point, with the
// rectangle of its ink; nothing when it cannot be rendered or is blank.
struct PrintedSheet {
    RgbRaster page;
    std::array<int, 4> ink{};
    // The ink keeps an inch from every edge.
    bool InsideOneInchMargins() const
    {
        return ink[0] >= 71 && ink[1] >= 71 && ink[2] <= page.width - 72 && ink[3] <= page.height - 72;
    }
};
std::optional<PrintedSheet> ReadPrintedSheet(const std::filesystem::path& pdf);

} // namespace Zorva::Testing
