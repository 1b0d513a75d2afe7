// The default printer through a CUPS scheduler of the test's own: its paper, the refusals a family
// meets, one job followed to its end, and the PDF page with the picture placed on it.
#include "platform/pdf_page.h"
#include "platform/print_queue.h"
#include "tests/support/print_scheduler.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace Zorva::Platform {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::PrivatePrintScheduler;

// Every Open call in this file is given this bound.
constexpr int kTimeoutMs = 5000;

// Four quarters: red, green (top); blue, yellow (bottom).
Bitmap Quarters(std::uint32_t width, std::uint32_t height)
{
    // Pixels are appended row by row from the top, three bytes each, so rgb ends up width * height
    // * 3 bytes long.
    Bitmap b{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Integer halving puts the extra row or column of an odd size on the bottom or right:
            // for 140 x 99, rows 49 to 98 are the bottom quarters.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            // Red is set top left and bottom right, green on both right quarters, blue only bottom
            // left, so bottom right comes out yellow.
            const std::uint8_t r = (!right && !bottom) || (right && bottom) ? 255 : 0;
            const std::uint8_t g = (right && !bottom) || (right && bottom) ? 255 : 0;
            const std::uint8_t bl = !right && bottom ? 255 : 0;
            b.rgb.insert(b.rgb.end(), {r, g, bl});
        }
    return b;
}

std::vector<std::uint8_t> SmallPdf()
{
    std::vector<std::uint8_t> pdf;
    // A failed render is recorded as a test failure, but the caller still gets whatever pdf holds.
    EXPECT_EQ(RenderPicturePage(Quarters(20, 14), 400, 300, {96, 96, 208, 108}, pdf), S_OK);
    return pdf;
}

// Done, failed or lost: no longer waiting or printing.
bool Ended(JobProgress progress)
{
    // Any value other than these two counts as ended; the tests below expect Done, Failed or Lost.
    return progress != JobProgress::Waiting && progress != JobProgress::Printing;
}

TEST(PrintQueue, OpensTheDefaultPrinterWithItsPaper)
{
    const struct {
        const char* media;
        int width, length;
    } cases[] = {{"iso_a4_210x297mm", 21000, 29700}, {"na_letter_8.5x11in", 21590, 27940}};
    // Declared before the loop, so the home outlives every scheduler made inside it.
    Testing::PrivateHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        // Each media case gets a fresh scheduler, which is destroyed at the end of its iteration.
        PrivatePrintScheduler scheduler(c.media);
        ASSERT_TRUE(scheduler.Ok());
        PrintQueue queue;
        ASSERT_EQ(queue.Open(kTimeoutMs), S_OK);
        EXPECT_EQ(queue.Name(), PrivatePrintScheduler::kPrinter);
        // The printer's description counts in points: A4 comes out a few hundredths off.
        EXPECT_NEAR(queue.Paper().width, c.width, 15);
        EXPECT_NEAR(queue.Paper().length, c.length, 15);
    }
}

TEST(PrintQueue, RefusesWhatCannotPrint)
{
    const struct {
        const char* what;
        std::function<bool(PrivatePrintScheduler&)> arrange;
        HRESULT expected;
    } cases[] = {
        {"scheduler stopped", [](PrivatePrintScheduler& s) { return s.Stop(); }, kErrPrintSchedulerDown},
        {"no default destination", [](PrivatePrintScheduler& s) { return s.RemoveDefault(); }, kErrPrintNoDefault},
        {"printer disabled", [](PrivatePrintScheduler& s) { return s.Disable(); }, kErrPrinterStopped},
        {"printer rejecting jobs", [](PrivatePrintScheduler& s) { return s.Reject(); }, kErrPrinterRejecting},
    };
    Testing::PrivateHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivatePrintScheduler scheduler;
        ASSERT_TRUE(scheduler.Ok());
        // Each arrange step reports whether the scheduler took the change; a case is only
        // meaningful if it did.
        ASSERT_TRUE(c.arrange(scheduler));
        PrintQueue queue;
        EXPECT_EQ(queue.Open(kTimeoutMs), c.expected);
        int job = 0;
        // Submit is tried even after Open has failed; it must fail too and leave the job number at
        // zero.
        EXPECT_NE(queue.Submit("Glimmerpen", SmallPdf(), job), S_OK);
        EXPECT_EQ(job, 0);
        // The job lists are checked only when the scheduler was not stopped by the case.
        if (c.expected != kErrPrintSchedulerDown) {
            EXPECT_TRUE(scheduler.EndedJobs().empty());
            EXPECT_TRUE(scheduler.ActiveJobs().empty());
        }
    }
}

TEST(PrintQueue, FollowsOneJobToItsEnd)
{
    Testing::PrivateHome home;
    PrivatePrintScheduler scheduler;
    ASSERT_TRUE(scheduler.Ok());
    PrintQueue queue;
    ASSERT_EQ(queue.Open(kTimeoutMs), S_OK);
    int job = 0;
    ASSERT_EQ(queue.Submit("Glimmerpen", SmallPdf(), job), S_OK);
    EXPECT_GT(job, 0);
    JobProgress progress = JobProgress::Waiting;
    // The last polled state stays in progress, so the check below sees it even when the wait times
    // out.
    EXPECT_TRUE(Testing::WaitFor([&] { return Ended(progress = queue.Progress(job)); }, 30s));
    EXPECT_EQ(progress, JobProgress::Done);
    const auto ended = scheduler.EndedJobs();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].id, job);
    EXPECT_EQ(ended[0].title, "Glimmerpen");
    // The scheduler's virtual printer writes the job to a PDF, which must hold exactly the one
    // page.
    EXPECT_EQ(Testing::PdfPages(scheduler.OutputPdf()).size(), 1u);
}

TEST(PrintQueue, JobsThatDoNotPrintAreSeenAsFailed)
{
    using Arrange = std::function<bool(PrivatePrintScheduler&)>;
    const struct {
        const char* what;
        Arrange before;                                                    // the queue, before the job
        std::function<void(PrivatePrintScheduler&, PrintQueue&, int)> after; // what happens to the job
        JobProgress expected;
    } cases[] = {
        {"a filter aborts the job", [](PrivatePrintScheduler& s) { return s.FailJobs(); },
         [](PrivatePrintScheduler&, PrintQueue&, int) {}, JobProgress::Failed},
        {"a held job is withdrawn", [](PrivatePrintScheduler& s) { return s.HoldJobs(); },
         [](PrivatePrintScheduler& s, PrintQueue& q, int job) {
             // A held job stays Waiting and stays in the active list until it is withdrawn.
             EXPECT_EQ(q.Progress(job), JobProgress::Waiting);
             EXPECT_EQ(s.ActiveJobs().size(), 1u);
             q.Cancel(job);
         },
         JobProgress::Failed},
        {"the printer is disabled while the job waits", [](PrivatePrintScheduler& s) { return s.HoldJobs(); },
         [](PrivatePrintScheduler& s, PrintQueue&, int) { EXPECT_TRUE(s.Disable()); }, JobProgress::Failed},
        {"the scheduler goes away", [](PrivatePrintScheduler& s) { return s.HoldJobs(); },
         [](PrivatePrintScheduler& s, PrintQueue&, int) { EXPECT_TRUE(s.Stop()); }, JobProgress::Lost},
    };
    Testing::PrivateHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivatePrintScheduler scheduler;
        ASSERT_TRUE(scheduler.Ok());
        ASSERT_TRUE(c.before(scheduler));
        PrintQueue queue;
        ASSERT_EQ(queue.Open(kTimeoutMs), S_OK);
        int job = 0;
        ASSERT_EQ(queue.Submit("Glimmerpen", SmallPdf(), job), S_OK);
        c.after(scheduler, queue, job);
        JobProgress progress = JobProgress::Waiting;
        EXPECT_TRUE(Testing::WaitFor([&] { return Ended(progress = queue.Progress(job)); }, 30s));
        EXPECT_EQ(progress, c.expected);
    }
}

TEST(PdfPage, PicturePlacedInItsRectangleOnALandscapePage)
{
    // A4 in landscape, in device-independent pixels, and a rectangle inside the margins.
    const double pageWidth = 1122.5197, pageHeight = 793.7008;
    // The rectangle's left edge is 135.77 and its right edge is 986.75, leaving 135.77 on each
    // side, so it is centred across the page. Top and bottom both sit 96 (one inch) from the
    // edges. Its sides, 850.98 / 601.70 = 1.414, match the 140 x 99 picture.
    const PageRect at{135.7714, 96, 850.9768, 601.7008};
    std::vector<std::uint8_t> pdf;
    ASSERT_EQ(RenderPicturePage(Quarters(140, 99), pageWidth, pageHeight, at, pdf), S_OK);
    Testing::TempFolder temp;
    const fs::path file = temp.Path() / "page.pdf";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));

    const auto pages = Testing::PdfPages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, 841.89, 0.05);
    EXPECT_NEAR(pages[0].height, 595.28, 0.05);
    EXPECT_EQ(pages[0].rotation, 0);

    // At 96 dots per inch a pixel of the raster is a device-independent pixel.
    const auto raster = Testing::RenderPdfPage(file, 96);
    ASSERT_TRUE(raster.has_value());
    const auto ink = Testing::InkBounds(*raster);
    ASSERT_TRUE(ink.has_value());
    // InkBounds gives the last inked column and row themselves, hence the + 1 when comparing them
    // with the rectangle's far edges.
    EXPECT_NEAR((*ink)[0], at.x, 1.5);
    EXPECT_NEAR((*ink)[1], at.y, 1.5);
    EXPECT_NEAR((*ink)[2] + 1, at.x + at.width, 1.5);
    EXPECT_NEAR((*ink)[3] + 1, at.y + at.height, 1.5);
    const struct {
        double u, v;
        int r, g, b;
    } quarters[] = {{0.25, 0.25, 255, 0, 0}, {0.75, 0.25, 0, 255, 0}, {0.25, 0.75, 0, 0, 255}, {0.75, 0.75, 255, 255, 0}};
    for (const auto& q : quarters) {
        // The samples fall in the middle of each quarter: u = 0.25 gives x = 135.77 + 212.74 = 348
        // after truncation.
        const unsigned char* p = raster->At(static_cast<int>(at.x + q.u * at.width), static_cast<int>(at.y + q.v * at.height));
        EXPECT_NEAR(p[0], q.r, 8);
        EXPECT_NEAR(p[1], q.g, 8);
        EXPECT_NEAR(p[2], q.b, 8);
    }

    // An empty bitmap is refused, and pdf, which still held the page rendered above, comes back
    // empty.
    EXPECT_EQ(RenderPicturePage(Bitmap{}, pageWidth, pageHeight, at, pdf), E_INVALIDARG);
    EXPECT_TRUE(pdf.empty());
    // A rectangle with zero width is refused as well.
    EXPECT_EQ(RenderPicturePage(Quarters(4, 4), pageWidth, pageHeight, {0, 0, 0, 10}, pdf), E_INVALIDARG);
}

} // namespace
} // namespace Zorva::Platform
