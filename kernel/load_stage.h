// How far loading has come: 0 nothing loaded ... 14 running (see the resource searcher).
#pragma once

#include <atomic>
#include <cstdint>

namespace Zorva {

extern std::atomic<std::uint32_t> LoadStage;

// From this stage on the world exists and the loading page is drawn.
inline constexpr std::uint32_t kStageWorld = 5;
inline constexpr std::uint32_t kStageRunning = 14;

} // namespace Zorva
