// Book under Xvfb at 1920 x 1080, a first start in British English at the default quality: seconds
// from the start to the first frame of the selection page, side by side with the decompression
// limit of that start (the libbz2 processor time of exactly the payloads it unpacks, divided by the
// cores) and the limit it had while every file was unpacked at the start; the resident size on the
// selection page with every picture, frames per second of the loading page and the render thread's
// processor time per frame.
//
// Each run prints its own line; the counters are the medians of the runs.
#include "bench/book_bench.h"
#include "file/container.h"
#include "file/file_holder.h"
#include "file/searcher.h"
#include "kernel/text.h"
#include "tests/app/child_driver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Zorva::Bench::ReadFigures;
using Zorva::Testing::Process;
namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultQuality = 1;
constexpr int kPictures = 21;

double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What a first start decompresses: every container of the folders its stages list (no profile yet)
// but the pictures and the music, of which only the first picture (the one a first start shows) and
// one track (the first to load, which starts playing) are unpacked; the others are read and checked
// but stay packed until they are shown or played. Beside it, the same for every file unpacked, as
// earlier starts did.
struct Decompression {
    double cpuSeconds = 0; // libbz2 processor time, the start's payloads one after another
    double payloadMegabytes = 0;
    int files = 0;
    int pictures = 0;         // listed
    int picturesUnpacked = 0; // of those, unpacked by the start
    int tracks = 0;           // music tracks listed; one of them is unpacked by the start
    double allFilesCpuSeconds = 0; // with every file unpacked
};

Decompression MeasureDecompression(const fs::path& resources)
{
    std::vector<std::u16string> folders;
    const std::u16string root = resources.u16string() + u"/";
    for (const std::uint32_t stage : {0u, 3u, 6u}) {
        const auto plan = Zorva::File::PlanStage(stage, root, u"", kDefaultQuality, Zorva::LangBritish, true);
        folders.insert(folders.end(), plan.folders.begin(), plan.folders.end());
    }
    struct Image {
        std::vector<std::uint8_t> raw;
        std::u16string picture; // a picture's resource name; empty for every other kind
        bool track = false;     // music: one track, the first to load, is unpacked to play
        bool unpackedAtStart = true;
    };
    std::vector<Image> images;
    Decompression d;
    for (const std::u16string& folder : folders) {
        for (const auto& entry : fs::directory_iterator(fs::path(folder))) {
            if (!entry.is_regular_file() || entry.path().filename().string().find(".zorva-") == std::string::npos)
                continue;
            const std::u16string path = entry.path().u16string();
            Image image;
            if (Zorva::File::ReadContainerImage(path, entry.file_size(), image.raw))
                continue;
            const std::u16string extension = Zorva::File::ExtensionOf(path);
            if (extension == u".zorva-art") {
                image.picture = Zorva::File::ResourceNameOf(path);
                image.unpackedAtStart = false;
                ++d.pictures;
            } else if (extension == u".zorva-strm") {
                image.track = true;
                image.unpackedAtStart = false;
                ++d.tracks;
            }
            images.push_back(std::move(image));
        }
    }
    // The first picture in the order of the selection page (its resource names, alphabetically).
    const auto first = std::min_element(images.begin(), images.end(), [](const Image& a, const Image& b) {
        return !a.picture.empty() && (b.picture.empty() || a.picture < b.picture);
    });
    if (first != images.end() && !first->picture.empty()) {
        first->unpackedAtStart = true;
        d.picturesUnpacked = 1;
    }
    // The best of three passes: the work itself, with as little of the neighbours' load as may be.
    d.cpuSeconds = d.allFilesCpuSeconds = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
        double cpu = 0, all = 0, bytes = 0, trackCpu = 0, trackBytes = 0;
        int files = 0;
        for (const Image& image : images) {
            std::vector<std::uint8_t> payload;
            const double before = ThreadSeconds();
            Zorva::File::DecompressContainer(image.raw, payload);
            const double spent = ThreadSeconds() - before;
            all += spent;
            if (image.track) {
                trackCpu += spent;
                trackBytes += static_cast<double>(payload.size());
            }
            if (!image.unpackedAtStart)
                continue;
            cpu += spent;
            bytes += static_cast<double>(payload.size());
            ++files;
        }
        // Which track loads first varies: the average track.
        if (d.tracks > 0) {
            cpu += trackCpu / d.tracks;
            bytes += trackBytes / d.tracks;
            ++files;
        }
        d.cpuSeconds = std::min(d.cpuSeconds, cpu);
        d.allFilesCpuSeconds = std::min(d.allFilesCpuSeconds, all);
        d.payloadMegabytes = bytes / 1e6;
        d.files = files;
    }
    return d;
}

// "VmRSS:" or "VmHWM:" of a process, in megabytes.
double StatusMegabytes(int pid, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return 0;
}

void BookLoading(benchmark::State& state)
{
    Zorva::Bench::Desk desk;
    const Zorva::Testing::PrivateHome& home = desk.home;
    if (!desk.Ok()) {
        state.SkipWithError("no X server");
        return;
    }
    const fs::path resources = fs::path(Zorva::Testing::BookPath()).parent_path().parent_path() / "Res";
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const Decompression d = MeasureDecompression(resources);
    const double limit = d.cpuSeconds / cores;
    const double allFilesLimit = d.allFilesCpuSeconds / cores;
    std::printf("a first start decompresses %d files (%d of %d pictures), %.1f MB of payload: %.3f s of libbz2 time, "
                "%.3f s over %u cores; with every file unpacked %.3f s, %.3f s over %u cores\n",
                d.files, d.picturesUnpacked, d.pictures, d.payloadMegabytes, d.cpuSeconds, limit, cores,
                d.allFilesCpuSeconds, allFilesLimit, cores);
    if (d.pictures != kPictures)
        std::printf("note: %d pictures, not %d\n", d.pictures, kPictures);

    std::vector<double> starts, rss, peaks, loads, loadingFps, cpuMs, processor;
    ::setenv("LANG", "en_GB.UTF-8", 1);
    for (auto _ : state) {
        const fs::path stats = home.Temp() / "stats.txt";
        fs::remove(stats);
        fs::remove_all(home.Home() / "Documents"); // every run a first start
        const double spawned = SteadyNow();
        Process book(Zorva::Testing::BookPath(), {},
                     {{"ZORVA_STATS_FILE", stats.string()}, {"SDL_AUDIODRIVER", "dummy"}});
        // Loading is left alone (nothing looks at the screen meanwhile); then the page must be the
        // selection page, and its resident size is read once it has settled.
        std::this_thread::sleep_for(8s);
        if (!Zorva::Testing::WaitFor(Zorva::Testing::Driver::Child::OnSelectionPage, 60s, 500ms)) {
            state.SkipWithError("no selection page");
            return;
        }
        std::this_thread::sleep_for(1s);
        const double residentMb = StatusMegabytes(book.Pid(), "VmRSS:");
        const double peakMb = StatusMegabytes(book.Pid(), "VmHWM:");
        book.Kill(SIGTERM);
        const auto code = book.Wait(30s);
        auto f = ReadFigures(stats);
        if (!code || *code != 0 || f["running_at"] <= 0 || f["first_running_presented"] <= 0) {
            state.SkipWithError("Book did not finish loading");
            return;
        }
        const double start = f["first_running_presented"] - spawned;
        const double loadingSpan = f["loading_until"] - f["loading_from"];
        starts.push_back(start);
        rss.push_back(residentMb);
        peaks.push_back(peakMb);
        loads.push_back(f["running_at"]);
        loadingFps.push_back(loadingSpan > 0 ? (f["loading_frames"] - 1) / loadingSpan : 0);
        cpuMs.push_back(f["cpu_ns"] / 1e6 / std::max(1.0, f["frames"]));
        processor.push_back(f["processor_at_running"]);
        std::printf("run %zu: start to selection page %.3f s (%.2f x the decompression limit %.3f s; %.2f x the "
                    "limit with every file unpacked), resident %.1f MB, peak %.1f MB, processor %.2f s by then\n",
                    starts.size(), start, start / limit, limit, start / allFilesLimit, residentMb, peakMb,
                    f["processor_at_running"]);
        // Where the start went: the device, then the frame step's first sight of each stage.
        std::printf("       device %.3f", f["device_ready"] - spawned);
        for (int stage = 0; stage < 14; ++stage) {
            const std::string key = "stage" + std::to_string(stage);
            if (f[key + "_seen"] > 0)
                std::printf(" | %d at %.3f (step %.3f)", stage, f[key + "_seen"] - spawned, f[key + "_step_s"]);
        }
        std::printf(" | running %.3f | %.0f loading frames\n", start, f["loading_frames"]);
        std::fflush(stdout);
    }
    state.counters["start_to_selection_s"] = Median(starts);
    state.counters["decompress_limit_s"] = limit;
    state.counters["all_files_limit_s"] = allFilesLimit;
    state.counters["start_over_all_files_limit"] = Median(starts) / allFilesLimit;
    state.counters["start_over_limit"] = Median(starts) / limit;
    state.counters["selection_rss_mb"] = Median(rss);
    state.counters["peak_rss_mb"] = Median(peaks);
    state.counters["load_s"] = Median(loads);
    state.counters["book_processor_s"] = Median(processor);
    state.counters["loading_fps"] = Median(loadingFps);
    state.counters["render_cpu_ms_per_frame"] = Median(cpuMs);
}
BENCHMARK(BookLoading)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
