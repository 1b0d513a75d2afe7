// The busy pointer as the screen shows it: the red of the spinning ring, and where it is.
#pragma once

#include "tests/renderer/screen_shot.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace Zorva::Testing {

inline bool RingRed(const Pixel& p)
{
    return p.r > 2 * p.g + 20 && p.r > 2 * p.b + 20;
}

// Where the ring's red is centred on a shot of the screen's part from (left, top), or nothing.
inline std::optional<std::pair<int, int>> RingIn(const ScreenShot& shot, int left, int top)
{
    long sx = 0, sy = 0, n = 0;
    for (int yy = 0; yy < shot.height; ++yy)
        for (int xx = 0; xx < shot.width; ++xx)
            if (RingRed(shot.At(xx, yy))) {
                sx += xx;
                sy += yy;
                ++n;
            }
    if (n < 60)
        return std::nullopt;
    return std::pair{left + static_cast<int>(sx / n), top + static_cast<int>(sy / n)};
}

// The square of 160 pixels around (x, y) on a 1920 x 1080 screen, from its top-left corner.
struct RingSquare {
    int left, top, width, height;
};
inline RingSquare RingSquareAround(int x, int y)
{
    const int half = 80;
    const int left = std::max(0, x - half), top = std::max(0, y - half);
    return {left, top, std::min(1920, x + half) - left, std::min(1080, y + half) - top};
}

// Where the ring's red is centred inside a square of 160 pixels around (x, y) on a 1920 x 1080
// screen, or nothing.
inline std::optional<std::pair<int, int>> RingNear(int x, int y)
{
    const RingSquare square = RingSquareAround(x, y);
    const auto shot = GrabScreen(square.left, square.top, square.width, square.height);
    if (!shot)
        return std::nullopt;
    return RingIn(*shot, square.left, square.top);
}

} // namespace Zorva::Testing
