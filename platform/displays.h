// The displays of the desktop and the primary one. SDL 2.26 keeps the display sizes it read when
// it started (moving or resizing a display is not seen), so the list comes from the X server
// itself (XRandR monitors) and is read again whenever the server says the layout changed; SDL's
// list serves where XRandR is missing, and natively on Wayland, where SDL follows the compositor's
// outputs (the first it announced counts as the primary one).
//
// Any thread may read the list; it is read from the server on the main thread (StartVideo and the
// event loop).
#pragma once

#include <optional>
#include <vector>

namespace Zorva::Platform {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    bool Intersects(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// The displays, the primary first (the server's primary output; else the one holding the point
// 0, 0; else the first).
std::vector<Rect> Displays();
std::optional<Rect> PrimaryDisplayBounds();

// Main thread: reads the layout from the server again; true when it differs from the last one.
bool RefreshDisplays();

} // namespace Zorva::Platform
