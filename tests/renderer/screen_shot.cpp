/*
 * Reads the X screen into RGB bytes, either in this process or from a PNG through external image
 * tools, and classifies pixels of the book's pages. TakeScreenShot keeps the pixels in memory and
 * also writes them as a PNG. The loading checks count coloured pixels in fixed regions of a shot
 * taken from the screen's top left corner.
 */
#include "tests/renderer/screen_shot.h"

#include <cstdio>
#include <string>

namespace Zorva::Testing {

std::optional<ScreenShot> TakeScreenShot(const std::filesystem::path& png)
{
    ScreenShot shot;
    if (!ScreenSize(shot.width, shot.height) || !GrabRootPixels(0, 0, shot.width, shot.height, shot.rgb) ||
        !WritePng(png, shot.width, shot.height, shot.rgb))
        return std::nullopt;
    return shot;
}

std::optional<ScreenShot> ReadScreenShot(const std::filesystem::path& png)
{
    ScreenShot shot;
    // identify prints "width height", and both numbers must parse.
    const std::string size = Capture("/usr/bin/identify -format '%w %h' " + png.string() + " 2>/dev/null");
    if (std::sscanf(size.c_str(), "%d %d", &shot.width, &shot.height) != 2)
        return std::nullopt;
    const std::string raw = Capture("/usr/bin/convert " + png.string() + " -depth 8 rgb:- 2>/dev/null");
    // The raw 8-bit output must be exactly width × height × 3 bytes, for example 6220800 for
    // 1920x1080.
    if (raw.size() != static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height) * 3)
        return std::nullopt;
    shot.rgb.assign(raw.begin(), raw.end());
    return shot;
}

std::optional<ScreenShot> GrabScreen(int x, int y, int w, int h)
{
    ScreenShot shot;
    shot.width = w;
    shot.height = h;
    if (!GrabRootPixels(x, y, w, h, shot.rgb))
        return std::nullopt;
    return shot;
}

bool Woody(const Pixel& p)
{
    return p.r > 90 && p.r > p.g && p.g > p.b;
}

bool LoadingMessageRed(const Pixel& p)
{
    return p.r > 120 && p.g < 60 && p.b < 70;
}

int LoadingMessagePixels(const ScreenShot& shot)
{
    int n = 0;
    // Scans a 400x140 region whose top left corner is (20, 120).
    for (int y = 120; y < 260; ++y)
        for (int x = 20; x < 420; ++x)
            n += LoadingMessageRed(shot.At(x, y)) ? 1 : 0;
    return n;
}

bool LoadingHasEnded(const ScreenShot& shot)
{
    // A radius of 10 around (200, 800) covers 21x21 = 441 pixels, so more than 400 means nearly
    // the whole square is wood.
    return LoadingMessagePixels(shot) == 0 && shot.Count(200, 800, 10, Woody) > 400;
}

} // namespace Zorva::Testing
