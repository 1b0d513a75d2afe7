// A screenshot of the whole X screen kept as RGB bytes, for checking many pixels at once.
#pragma once

#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace Zorva::Testing {

struct ScreenShot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Pixel At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Counts the pixels of a square around (x, y) that satisfy the predicate.
    template <class F>
    int Count(int x, int y, int radius, F&& predicate) const
    {
        int n = 0;
        for (int yy = std::max(0, y - radius); yy <= std::min(height - 1, y + radius); ++yy)
            for (int xx = std::max(0, x - radius); xx <= std::min(width - 1, x + radius); ++xx)
                n += predicate(At(xx, yy)) ? 1 : 0;
        return n;
    }
    // A part of the shot: w x h pixels from (x, y), which must lie inside it.
    ScreenShot Crop(int x, int y, int w, int h) const
    {
        ScreenShot part;
        part.width = w;
        part.height = h;
        for (int yy = y; yy < y + h; ++yy) {
            const auto row = rgb.begin() + (static_cast<long>(yy) * width + x) * 3;
            part.rgb.insert(part.rgb.end(), row, row + static_cast<long>(w) * 3);
        }
        return part;
    }
};

// Saves the screen as `png` (kept for a person to look at) and reads it back.
std::optional<ScreenShot> TakeScreenShot(const std::filesystem::path& png);
// Reads a picture file.
std::optional<ScreenShot> ReadScreenShot(const std::filesystem::path& png);
// A part of the screen, read quickly (no file): w x h pixels from (x, y).
std::optional<ScreenShot> GrabScreen(int x, int y, int w, int h);

// Book's pages as a test recognises them, on a shot from the screen's top left corner.
bool Woody(const Pixel& p);            // the desk's wood where it is lit
bool LoadingMessageRed(const Pixel& p); // the loading page's red message, and the red rules
// Red pixels where the loading message's first word stands, below the red rule under the title
// (every page has the rule; only the loading page has a red message).
int LoadingMessagePixels(const ScreenShot& shot);
// Loading has given way to the selection page: no loading message, and wood left of the picture.
// The shot must reach (420, 811).
bool LoadingHasEnded(const ScreenShot& shot);

} // namespace Zorva::Testing
