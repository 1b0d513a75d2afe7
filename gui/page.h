// The pages of the book and the flags every control asks: which page is shown and takes input,
// which one was before it, and whether pointer presses are taken at all. The page set (book/)
// switches pages; controls only read these.
#pragma once

#include <atomic>
#include <cstdint>

namespace Zorva {

// Page numbers; a control takes input only on its own page.
enum class Page : std::uint64_t {
    None = 0,
    Selection = 1,
    Printing = 2,
    Colouring = 3,
    Settings = 4,
    About = 5,
    Description = 6,
};
inline constexpr std::size_t kPageCount = 7;

// Written by the page switch on the render thread (and by the print task when it ends); read by
// every thread.
extern std::atomic<Page> CurrentPage;
extern std::atomic<Page> PreviousPage;
// 1 while presses are taken and the crayon shows, 0 while the busy ring shows. Written by the
// render thread, read by the input side on the main thread and the gamepad thread.
extern std::atomic<std::int32_t> PointerEnabled;

} // namespace Zorva
