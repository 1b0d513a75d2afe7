// Book under Xvfb at 1920 x 1080, driven as a child drives it: seconds from start to the first
// frame of the selection page, frames from a press on the picture to the first presented frame
// that shows the new colour (1 is the next frame), and the render thread's processor time per
// frame while the colouring page is shown.
#include "bench/book_bench.h"
#include "tests/app/child_driver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <string>

namespace {

using namespace Zorva::Testing::Driver;
using Zorva::Bench::ReadFigures;

double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BookColouring(benchmark::State& state)
{
    Zorva::Bench::Desk desk;
    const Zorva::Testing::PrivateHome& home = desk.home;
    if (!desk.Ok()) {
        state.SkipWithError("no X server");
        return;
    }
    const Point colours[] = {kBlue, kGreen, kRed, kYellow};
    bool (*const shows[])(const Zorva::Testing::Pixel&) = {IsBlue, IsGreen, IsRed, IsYellow};
    constexpr int kPresses = 12;
    double startSeconds = 0, pressFrames = 0, pressFramesMost = 0, cpuMs = 0, frames = 0;
    int runs = 0;
    for (auto _ : state) {
        const std::filesystem::path stats = home.Temp() / "stats.txt";
        std::filesystem::remove(stats);
        std::filesystem::remove_all(home.Home() / "Documents"); // every run a first start
        const double spawned = SteadyNow();
        Child child("en_GB.UTF-8", home.Temp() / "no-hold", {{"ZORVA_STATS_FILE", stats.string()}});
        if (!Zorva::Testing::WaitFor(Child::OnSelectionPage, 120s, 200ms)) {
            state.SkipWithError("no selection page");
            return;
        }
        child.Click(kOk);
        if (!Zorva::Testing::WaitFor(Child::OnColouringPage, 30s, 100ms)) {
            state.SkipWithError("no colouring page");
            return;
        }
        child.Rest();
        const auto pane = Child::Pane();
        const auto at = pane ? WhiteSquare(*pane, {}) : std::nullopt;
        if (!at) {
            state.SkipWithError("no white region to colour");
            return;
        }
        for (int press = 0; press < kPresses; ++press) {
            child.Click(colours[press % 4]);
            child.Click(at->pane);
            child.Rest();
            if (!PaneShows(*at, shows[press % 4])) {
                state.SkipWithError("a press did not colour");
                return;
            }
        }
        child.Book().Kill(SIGTERM);
        const auto code = child.Book().Wait(60s);
        auto f = ReadFigures(stats);
        if (!code || *code != 0 || f["presses"] < 1 || f["page3_frames"] < 1) {
            state.SkipWithError("Book did not write its figures");
            return;
        }
        startSeconds += f["first_running_presented"] - spawned;
        pressFrames += f["press_frames"] / f["presses"];
        pressFramesMost = std::max(pressFramesMost, f["press_frames_most"]);
        cpuMs += f["page3_cpu_ns"] / 1e6 / f["page3_frames"];
        frames += f["page3_frames"];
        ++runs;
    }
    state.counters["start_to_selection_s"] = startSeconds / runs;
    state.counters["press_to_colour_frames"] = pressFrames / runs;
    state.counters["press_to_colour_frames_most"] = pressFramesMost;
    state.counters["colouring_cpu_ms_per_frame"] = cpuMs / runs;
    state.counters["colouring_frames"] = frames / runs;
}
BENCHMARK(BookColouring)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
