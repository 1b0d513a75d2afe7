// Book's cost on every page, at rest and while the pointer moves, side by side: the whole process's
// processor use (percent of one core) over ten seconds at rest and three seconds of steady motion,
// the frames drawn (whole ones, and the picture drawn alone for the outlines' colour cycle), frames
// per second against the display's refresh rate, and the render thread's processor time per
// frame (and the whole process's, whose rasteriser threads draw). Under Xvfb at 1920 x 1080 (60 Hz), driven with real X input. GLIMMERPEN_BOOK names another
// Book to measure (for a comparison); without the live frame counter, frames show as "-".
#include "bench/book_bench.h"
#include "tests/app/child_driver.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace Zorva::Testing::Driver;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The settings page's buttons, and where the pointer waits on each page (over the wood).
constexpr Point kSetup{1495, 997}, kAbout{204, 997}, kDescription{94, 997}, kInfoOk{1826, 997};
constexpr Point kParking{1880, 700};

double ProcessSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // utime and stime are fields 14 and 15; the command (field 2) has no spaces here.
    for (int i = 1; i <= 13 && stat >> field; ++i) {
    }
    double user = 0, system = 0;
    stat >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Counters {
    double all = 0, alone = 0, cpuNs = 0;
    int resting = 0;
    bool known = false;
};

Counters ReadCounters(const fs::path& file)
{
    Counters c;
    std::ifstream in(file);
    c.known = static_cast<bool>(in >> c.all >> c.alone >> c.cpuNs >> c.resting);
    return c;
}

struct Figures {
    double cpuPercent = 0, seconds = 0;
    Counters from, to;
    double Whole() const { return (to.all - to.alone) - (from.all - from.alone); }
    double Alone() const { return to.alone - from.alone; }
    double MsPerFrame() const
    {
        const double frames = to.all - from.all;
        return frames > 0 ? (to.cpuNs - from.cpuNs) / 1e6 / frames : 0;
    }
    // The whole process's processor time per frame: a software rasteriser draws on threads of
    // its own.
    double ProcessMsPerFrame() const
    {
        const double frames = to.all - from.all;
        return frames > 0 ? cpuPercent / 100 * seconds / frames * 1e3 : 0;
    }
};

Figures Measure(int pid, const fs::path& counters, double seconds, const std::function<void()>& during)
{
    Figures f;
    f.from = ReadCounters(counters);
    const double cpuFrom = ProcessSeconds(pid);
    const auto begin = std::chrono::steady_clock::now();
    if (during)
        while (std::chrono::steady_clock::now() - begin < std::chrono::duration<double>(seconds))
            during();
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    f.cpuPercent = (ProcessSeconds(pid) - cpuFrom) / f.seconds * 100;
    f.to = ReadCounters(counters);
    return f;
}

void PrintRow(const char* page, const char* state, const Figures& f)
{
    if (f.to.known)
        std::printf("%-12s %-7s %8.1f %8.0f %8.0f %9.1f %10.1f %11.0f\n", page, state, f.cpuPercent, f.Whole(),
                    f.Alone(), f.Whole() / f.seconds, f.MsPerFrame(), f.ProcessMsPerFrame());
    else
        std::printf("%-12s %-7s %8.1f %8s %8s %9s %10s %11s\n", page, state, f.cpuPercent, "-", "-", "-", "-", "-");
}

} // namespace

int main()
{
    Zorva::Bench::Desk desk;
    if (!desk.Ok()) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const fs::path counters = desk.home.Temp() / "frames";
    Child child("en_GB.UTF-8", desk.home.Temp() / "no-hold", {{"ZORVA_TEST_FRAMES", counters.string()}});
    if (!Zorva::Testing::WaitFor(Child::OnSelectionPage, 300s, 200ms)) {
        std::fprintf(stderr, "no selection page\n");
        return 1;
    }
    const int pid = child.Book().Pid();
    struct Visit {
        const char* page;
        std::function<void()> reach;
    };
    const Visit visits[] = {
        {"selection", [] {}},
        {"colouring", [&] { child.Click(kOk); }},
        {"settings", [&] {
             child.Click(kToolboxExit);
             std::this_thread::sleep_for(2s);
             Zorva::Testing::XdoTool("key super");
             std::this_thread::sleep_for(1s);
             child.Click(kSetup);
         }},
        {"about", [&] { child.Click(kAbout); }},
        {"description", [&] {
             child.Click(kInfoOk);
             std::this_thread::sleep_for(2s);
             child.Click(kDescription);
         }},
    };
    std::printf("%-12s %-7s %8s %8s %8s %9s %10s %11s\n", "page", "state", "cpu_%", "frames", "alone", "frames/s",
                "render_ms", "process_ms");
    for (const Visit& visit : visits) {
        const Counters before = ReadCounters(counters);
        visit.reach();
        child.MoveTo(kParking);
        // Page changes, wipes and fades come to rest (a build without the counter gets a while).
        std::this_thread::sleep_for(1s);
        if (!Zorva::Testing::WaitFor(
                [&] {
                    const Counters now = ReadCounters(counters);
                    return now.known && now.all > before.all && now.resting != 0;
                },
                30s, 100ms))
            std::this_thread::sleep_for(2s);
        PrintRow(visit.page, "rest", Measure(pid, counters, 10, nullptr));
        int step = 0;
        PrintRow(visit.page, "moving", Measure(pid, counters, 3, [&] {
                     child.MoveTo(++step % 2 != 0 ? Point{kParking.x - 4, kParking.y - 3} : kParking);
                 }));
        std::fflush(stdout);
    }
    std::printf("display refresh: 60 Hz (Xvfb)\n");
    child.Book().Kill(SIGTERM);
    child.Book().Wait(60s);
    return 0;
}
