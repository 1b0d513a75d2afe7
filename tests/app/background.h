// The calm background picture that covers the displays the book does not use, as the staged
// resources hold it, and how far a grab of a covered area is from it.
#pragma once

#include "file/container.h"
#include "kernel/strings.h"
#include "platform/displays.h"
#include "platform/picture.h"
#include "tests/renderer/screen_shot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace Zorva::Testing {

inline Platform::Picture ShippedBackground()
{
    const std::filesystem::path blob = std::filesystem::path(ZORVA_STAGE_DIR) / "Res/Boot/background.zorva-blob";
    std::vector<std::uint8_t> raw, png;
    Platform::Picture picture;
    if (File::ReadContainerImage(Utf8ToWide(blob.string()), std::filesystem::file_size(blob), raw))
        return picture;
    File::DecompressContainer(raw, png);
    EXPECT_TRUE(Platform::DecodePng(png.data(), png.size(), picture).Ok());
    return picture;
}

// Pixels of a grab of the area `at` that differ from the picture stretched over it, on a grid that
// includes the area's edges.
inline int Mismatches(const ScreenShot& shot, const Platform::Rect& at, const Platform::Picture& background)
{
    const Platform::Picture expected = Platform::ScalePicture(background, at.w, at.h);
    if (shot.width != at.w || shot.height != at.h)
        return at.w * at.h;
    int wrong = 0;
    auto check = [&](int x, int y) {
        const std::uint32_t p = expected.pixels[static_cast<size_t>(y) * static_cast<size_t>(at.w) + static_cast<size_t>(x)];
        const Pixel s = shot.At(x, y);
        const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                  b = static_cast<int>(p & 0xFF);
        wrong += std::abs(s.r - r) > 3 || std::abs(s.g - g) > 3 || std::abs(s.b - b) > 3 ? 1 : 0;
    };
    for (int y = 0; y < at.h; y += 23)
        for (int x = 0; x < at.w; x += 23)
            check(x, y);
    for (int i = 0; i < std::max(at.w, at.h); i += 7) {
        check(std::min(i, at.w - 1), 0);
        check(std::min(i, at.w - 1), at.h - 1);
        check(0, std::min(i, at.h - 1));
        check(at.w - 1, std::min(i, at.h - 1));
    }
    return wrong;
}

} // namespace Zorva::Testing
