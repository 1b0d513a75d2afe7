// What the other displays and the game controller cost: decoding the shipped background picture,
// scaling it to a display's size (each cover's thread does this once), and one poll of the
// controller loop with no controller connected (125 of them a second while the book runs).
//
//   covers_bench [--benchmark_filter=...]
#include "app/gamepad.h"
#include "file/container.h"
#include "kernel/strings.h"
#include "platform/game_controllers.h"
#include "platform/picture.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {
namespace fs = std::filesystem;
using namespace Zorva;

std::vector<std::uint8_t> BackgroundPng()
{
    const fs::path blob = fs::path(ZORVA_STAGE_DIR) / "Res/Boot/background.zorva-blob";
    std::vector<std::uint8_t> raw, png;
    if (!fs::exists(blob) || File::ReadContainerImage(Utf8ToWide(blob.string()), fs::file_size(blob), raw))
        return png;
    File::DecompressContainer(raw, png);
    return png;
}

void DecodeBackground(benchmark::State& state)
{
    const std::vector<std::uint8_t> png = BackgroundPng();
    if (png.empty()) {
        state.SkipWithError("no staged background");
        return;
    }
    for (auto _ : state) {
        Platform::Picture picture;
        benchmark::DoNotOptimize(Platform::DecodePng(png.data(), png.size(), picture));
    }
}
BENCHMARK(DecodeBackground)->Unit(benchmark::kMillisecond);

void ScaleToDisplay(benchmark::State& state)
{
    const std::vector<std::uint8_t> png = BackgroundPng();
    Platform::Picture picture;
    if (png.empty() || !Platform::DecodePng(png.data(), png.size(), picture).Ok()) {
        state.SkipWithError("no staged background");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(Platform::ScalePicture(picture, w, h));
}
BENCHMARK(ScaleToDisplay)->Args({1280, 1024})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void IdleControllerPoll(benchmark::State& state)
{
    Platform::StartGameControllers();
    GUI::CXBOXThread pad(nullptr);
    for (auto _ : state)
        pad.Poll();
}
BENCHMARK(IdleControllerPoll)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
