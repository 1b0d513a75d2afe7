// The print task against a CUPS scheduler of the test's own: one job of one landscape page with
// the picture inside one-inch margins on A4 and Letter paper; every failure a family meets ends
// the print as failed; a stuck queue never holds the print beyond its bound; the program's end
// stops a task that waits. Also the page layout and the retry rule on their own.
#include "kernel/strings.h"
#include "platform/bitmap_file.h"
#include "platform/print_queue.h"
#include "print/page_layout.h"
#include "print/print_flow.h"
#include "print/texture_printer.h"
#include "tests/support/print_scheduler.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace Zorva::Print {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::PrivatePrintScheduler;

TEST(PageLayout, PictureFillsThePrintableAreaAtItsAspect)
{
    const struct {
        const char* paper;
        int width, length; // hundredths of a millimetre, portrait
        float pageWidth, pageHeight, x, y, w, h;
    } cases[] = {
        // Wider than the picture: full height, centred across.
        {"A4", 21000, 29700, 1122.5197f, 793.7008f, 135.7714f, 96.0f, 850.9768f, 601.7008f},
        // Narrower: full width, centred down.
        {"Letter", 21590, 27940, 1056.0f, 816.0f, 96.0f, 102.5455f, 864.0f, 610.9091f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paper);
        const PageLayout l = LayoutLandscapePaper(c.width, c.length);
        EXPECT_NEAR(l.pageWidth, c.pageWidth, 0.001f);
        EXPECT_NEAR(l.pageHeight, c.pageHeight, 0.001f);
        EXPECT_NEAR(l.x, c.x, 0.001f);
        EXPECT_NEAR(l.y, c.y, 0.001f);
        EXPECT_NEAR(l.width, c.w, 0.001f);
        EXPECT_NEAR(l.height, c.h, 0.001f);
    }
    // Paper too small for the margins leaves nothing to print on.
    const PageLayout tiny = LayoutLandscapePaper(4000, 6000);
    EXPECT_EQ(tiny.width, 0.0f);
    EXPECT_EQ(tiny.height, 0.0f);
}

TEST(PrintRetries, OnlyTheSchedulerOutOfReachIsTriedAgain)
{
    const HRESULT down = Platform::kErrPrintSchedulerDown;
    const struct {
        const char* what;
        std::vector<HRESULT> results; // what the attempts give, in turn
        int expectedAttempts;
        HRESULT expected;
    } cases[] = {
        {"printed at once", {S_OK}, 1, S_OK},
        {"printed on the third attempt", {down, down, S_OK}, 3, S_OK},
        {"scheduler never there", {down, down, down, down, down, down, down}, kPrintAttempts, down},
        {"no default printer", {Platform::kErrPrintNoDefault, S_OK}, 1, Platform::kErrPrintNoDefault},
        {"job aborted", {down, Platform::kErrPrintJobFailed, S_OK}, 2, Platform::kErrPrintJobFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int made = 0;
        const HRESULT hr = AttemptWithRetries([&] { return c.results.at(static_cast<size_t>(made++)); },
                                              std::chrono::steady_clock::now() + 1h);
        EXPECT_EQ(hr, c.expected);
        EXPECT_EQ(made, c.expectedAttempts);
    }
    // Past the deadline nothing is tried again.
    int made = 0;
    EXPECT_EQ(AttemptWithRetries([&] { return ++made, down; }, std::chrono::steady_clock::now()), down);
    EXPECT_EQ(made, 1);
}

// A picture of the book as the snapshot saves it: red on the left, blue on the right, a black
// outline down the middle and round the edge.
constexpr std::uint32_t kPictureWidth = 280, kPictureHeight = 198;

void SavePicture(const fs::path& path)
{
    std::vector<std::uint8_t> rgba(static_cast<size_t>(kPictureWidth) * kPictureHeight * 4);
    for (std::uint32_t y = 0; y < kPictureHeight; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            std::uint8_t* p = &rgba[(static_cast<size_t>(y) * kPictureWidth + x) * 4];
            const bool outline = x < 4 || y < 4 || x >= kPictureWidth - 4 || y >= kPictureHeight - 4 ||
                                 (x >= kPictureWidth / 2 - 3 && x < kPictureWidth / 2 + 3);
            const bool left = x < kPictureWidth / 2;
            p[0] = outline ? 0 : left ? 230 : 20;
            p[1] = outline ? 0 : 20;
            p[2] = outline ? 0 : left ? 20 : 230;
            p[3] = 255;
        }
    ASSERT_EQ(Platform::WriteBitmapFile(path.string(), kPictureWidth, kPictureHeight, rgba.data(), kPictureWidth * 4),
              0);
}

class PrintTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPrintTasks::Instance().Reopen();
        TakePrintOutcome();
        GetPrintHooks().desktopPointer = [this](bool toDesktop) { pointerCalls_.push_back(toDesktop); };
        picture_ = home_.Temp() / "art.$$$";
        SavePicture(picture_);
    }
    void TearDown() override { GetPrintHooks().desktopPointer = nullptr; }

    // Runs a task to its end on this thread, as a worker would.
    PrintOutcome RunTask(std::chrono::milliseconds bound = kPrintBound)
    {
        PrintInProgress.store(true);
        auto* task = new CTexturePrinter(Utf8ToWide(picture_.string()), bound);
        task->Run();
        task->Release();
        EXPECT_FALSE(PrintInProgress.load());
        return TakePrintOutcome();
    }

    Testing::PrivateHome home_;
    fs::path picture_;
    std::vector<bool> pointerCalls_;
};

TEST_F(PrintTask, OneLandscapePageWithThePictureInsideTheMargins)
{
    for (const Testing::TestPaper& c : Testing::kTestPapers) {
        SCOPED_TRACE(c.media);
        PrivatePrintScheduler scheduler(c.media);
        ASSERT_TRUE(scheduler.Ok());
        pointerCalls_.clear();
        EXPECT_EQ(RunTask(), PrintOutcome::Printed);
        // The pointer went back to the program once, before the print page is left.
        EXPECT_EQ(pointerCalls_, std::vector<bool>{false});

        // The child may have been let go while the printer was still at it.
        ASSERT_TRUE(Testing::WaitFor([&] { return scheduler.EndedJobs().size() == 1; }, 60s));
        const auto ended = scheduler.EndedJobs();
        EXPECT_EQ(ended[0].title, "Glimmerpen");
        EXPECT_EQ(ended[0].state, 9); // completed

        ASSERT_EQ(Testing::PdfPages(scheduler.OutputPdf()).size(), 1u);
        const auto sheet = Testing::ReadPrintedSheet(scheduler.OutputPdf());
        ASSERT_TRUE(sheet.has_value());
        const Testing::RgbRaster& raster = sheet->page;
        EXPECT_NEAR(raster.width, c.length, 1.0);
        EXPECT_NEAR(raster.height, c.width, 1.0);
        EXPECT_TRUE(sheet->InsideOneInchMargins());
        const auto [x0, y0, x1, y1] = sheet->ink;
        // As large as the margins allow at the picture's aspect (one side reaches them), centred.
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        EXPECT_NEAR(static_cast<double>(w) / h, kPictureAspect, 0.02);
        EXPECT_TRUE(std::abs(x0 - 72) <= 1 || std::abs(y0 - 72) <= 1);
        EXPECT_NEAR(x0 + x1, raster.width - 1, 2);
        EXPECT_NEAR(y0 + y1, raster.height - 1, 2);

        // Red at one end, blue at the other (the sheet may be turned either way), the outline
        // black between them and round the edge.
        const int middle = (y0 + y1) / 2;
        const unsigned char* left = raster.At(x0 + w / 4, middle);
        const unsigned char* right = raster.At(x1 - w / 4, middle);
        auto red = [](const unsigned char* p) { return p[0] > 200 && p[1] < 50 && p[2] < 50; };
        auto blue = [](const unsigned char* p) { return p[2] > 200 && p[0] < 50 && p[1] < 50; };
        auto black = [](const unsigned char* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; };
        EXPECT_TRUE((red(left) && blue(right)) || (blue(left) && red(right)))
            << +left[0] << " " << +left[1] << " " << +left[2] << " / " << +right[0] << " " << +right[1] << " " << +right[2];
        EXPECT_TRUE(black(raster.At((x0 + x1) / 2, middle)));
        EXPECT_TRUE(black(raster.At(x0 + 1, middle)) && black(raster.At(x1 - 1, middle)));
        EXPECT_TRUE(black(raster.At((x0 + x1) / 4, y0 + 1)) && black(raster.At((x0 + x1) / 4, y1 - 1)));
    }
}

TEST_F(PrintTask, EveryFailureEndsThePrintAsFailed)
{
    const struct {
        const char* what;
        std::function<bool(PrivatePrintScheduler&, const fs::path&)> arrange;
        std::chrono::milliseconds bound = kPrintBound;
    } cases[] = {
        {"no scheduler", [](PrivatePrintScheduler& s, const fs::path&) { return s.Stop(); }},
        // Here a short bound stands for the program's: the task gives up once it has passed.
        {"a scheduler that does not answer", [](PrivatePrintScheduler& s, const fs::path&) { return s.Freeze(); }, 2s},
        {"no default printer", [](PrivatePrintScheduler& s, const fs::path&) { return s.RemoveDefault(); }},
        {"printer disabled", [](PrivatePrintScheduler& s, const fs::path&) { return s.Disable(); }},
        {"printer rejecting jobs", [](PrivatePrintScheduler& s, const fs::path&) { return s.Reject(); }},
        {"job aborted by its filter", [](PrivatePrintScheduler& s, const fs::path&) { return s.FailJobs(); }},
        {"picture file gone", [](PrivatePrintScheduler&, const fs::path& p) { return fs::remove(p); }},
        {"picture file empty",
         [](PrivatePrintScheduler&, const fs::path& p) { return std::ofstream(p, std::ios::trunc).good(); }},
        {"picture file damaged",
         [](PrivatePrintScheduler&, const fs::path& p) {
             fs::resize_file(p, fs::file_size(p) / 2);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SavePicture(picture_);
        PrivatePrintScheduler scheduler;
        ASSERT_TRUE(scheduler.Ok());
        ASSERT_TRUE(c.arrange(scheduler, picture_));
        pointerCalls_.clear();
        EXPECT_EQ(RunTask(c.bound), PrintOutcome::Failed);
        EXPECT_EQ(pointerCalls_, std::vector<bool>{false});
        if (std::string(c.what).find("scheduler") == std::string::npos) {
            // Nothing printed, and nothing left waiting to print later.
            for (const auto& job : scheduler.EndedJobs())
                EXPECT_NE(job.state, 9);
            EXPECT_TRUE(scheduler.ActiveJobs().empty());
        }
        EXPECT_TRUE(!fs::exists(scheduler.OutputPdf()) || fs::file_size(scheduler.OutputPdf()) == 0);
    }
}

TEST_F(PrintTask, ASlowOrStuckPrinterKeepsTheJobAndLetsTheChildGo)
{
    const struct {
        const char* what;
        bool (PrivatePrintScheduler::*arrange)();
    } cases[] = {
        {"the job prints, slowly", &PrivatePrintScheduler::StallJobs},
        {"the job waits in the queue", &PrivatePrintScheduler::HoldJobs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivatePrintScheduler scheduler;
        ASSERT_TRUE(scheduler.Ok());
        ASSERT_TRUE((scheduler.*c.arrange)());
        pointerCalls_.clear();
        // With the program's own bound: the child is let go long before it, the job unfinished.
        const auto from = std::chrono::steady_clock::now();
        EXPECT_EQ(RunTask(), PrintOutcome::Printed);
        EXPECT_LT(std::chrono::steady_clock::now() - from, kPrintBound);
        EXPECT_EQ(pointerCalls_, std::vector<bool>{false});
        const auto waiting = scheduler.ActiveJobs();
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0].title, "Glimmerpen");
    }
}

TEST_F(PrintTask, TheProgramsEndStopsAWaitingTask)
{
    PrivatePrintScheduler scheduler;
    ASSERT_TRUE(scheduler.Ok());
    ASSERT_TRUE(scheduler.HoldJobs());
    PrintOutcome outcome = PrintOutcome::Printed;
    std::thread worker([&] { outcome = RunTask(); });
    ASSERT_TRUE(Testing::WaitFor([&] { return !scheduler.ActiveJobs().empty(); }, 30s));
    // Returns only once the task has let go; the print page is not touched any more.
    CPrintTasks::Instance().Close();
    worker.join();
    EXPECT_EQ(outcome, PrintOutcome::None);
    EXPECT_TRUE(pointerCalls_.empty());
    EXPECT_FALSE(CPrintTasks::Instance().Enter());
    CPrintTasks::Instance().Reopen();
}

} // namespace
} // namespace Zorva::Print
