/*
 * Shared page flags: both pages start as None, with presses not taken.
 */
#include "gui/page.h"

namespace Zorva {

std::atomic<Page> CurrentPage{Page::None};
std::atomic<Page> PreviousPage{Page::None};
std::atomic<std::int32_t> PointerEnabled{0};

} // namespace Zorva
