// 24-bit Windows bitmaps: how the renderer hands the coloured picture to the print task. Written
// bottom row first, blue-green-red, at 72 dpi; read back in either row order. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zorva::Platform {

struct Bitmap {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // top row first, red-green-blue, 3 bytes a pixel, no padding
};

// 72 dots per inch, as the format counts them.
inline constexpr std::int32_t kBitmapPixelsPerMetre = 2835;
// Larger pictures are refused on both sides: a damaged size field must not ask for gigabytes.
inline constexpr std::uint32_t kBitmapMaxSide = 32768;

// The file's bytes for a picture given as rows of RGBA (top row first, `rowPitch` bytes apart);
// alpha is dropped. Empty when a side is 0 or above kBitmapMaxSide.
std::vector<std::uint8_t> EncodeBitmap(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                       std::size_t rowPitch);

// Uncompressed 24-bit bitmaps only; false (and `out` empty) for anything else or a damaged file.
bool DecodeBitmap(const std::uint8_t* data, std::size_t size, Bitmap& out);

// Encodes and writes the file. Returns 0 or an errno value; on failure no file is left behind.
int WriteBitmapFile(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                    std::size_t rowPitch);

} // namespace Zorva::Platform
