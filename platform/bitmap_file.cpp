/*
 * Converts between pictures in memory and uncompressed 24-bit BMP bytes. EncodeBitmap writes the
 * 14-byte file header and the 40-byte info header, then the rows bottom first as blue-green-red,
 * each padded to a multiple of 4 bytes. DecodeBitmap checks the headers, the sizes and the data
 * offset before copying anything, then returns top-first red-green-blue rows with no padding.
 * WriteBitmapFile encodes the picture and writes it, deleting the path when the size is refused.
 */
#include "platform/bitmap_file.h"

#include "platform/raw_file.h"

#include <cerrno>

namespace Zorva::Platform {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint16_t kBitsPerPixel = 24;
constexpr std::uint32_t kUncompressed = 0;

// The format stores multi-byte fields least significant byte first.
void Put16(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get16(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}
std::uint32_t Get32(const std::uint8_t* at)
{
    return Get16(at) | Get16(at + 2) << 16;
}

// Rows are padded to whole 32-bit words.
std::uint64_t RowStride(std::uint32_t width)
{
    // Example: a width of 5 needs 15 bytes, and (15 + 3) & ~3 rounds that up to 16. The 64-bit
    // arithmetic keeps width * 3 from overflowing.
    return (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
}

} // namespace

std::vector<std::uint8_t> EncodeBitmap(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                       std::size_t rowPitch)
{
    if (width == 0 || height == 0 || width > kBitmapMaxSide || height > kBitmapMaxSide)
        return {};
    const std::size_t stride = static_cast<std::size_t>(RowStride(width));
    // At the largest allowed picture, 98304 * 32768 = 3,221,225,472 bytes. Even with the 54 header
    // bytes added, that still fits the 32-bit size fields.
    const std::size_t pixels = stride * height;
    const std::size_t offset = kFileHeaderSize + kInfoHeaderSize;
    // Zero-filled so that the padding bytes at the end of each row are zero.
    std::vector<std::uint8_t> out(offset + pixels, 0);
    std::uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<std::uint32_t>(out.size()));
    Put32(h + 10, static_cast<std::uint32_t>(offset));
    std::uint8_t* info = h + kFileHeaderSize;
    Put32(info, kInfoHeaderSize);
    Put32(info + 4, width);
    Put32(info + 8, height); // positive: bottom row first
    Put16(info + 12, 1);
    Put16(info + 14, kBitsPerPixel);
    Put32(info + 16, kUncompressed);
    Put32(info + 20, static_cast<std::uint32_t>(pixels));
    Put32(info + 24, kBitmapPixelsPerMetre);
    Put32(info + 28, kBitmapPixelsPerMetre);
    for (std::uint32_t row = 0; row < height; ++row) {
        // The file holds the bottom row first, so file row 0 is read from the last source row.
        // `rowPitch` must cover at least width * 4 bytes.
        const std::uint8_t* from = rgba + static_cast<std::size_t>(height - 1 - row) * rowPitch;
        std::uint8_t* to = out.data() + offset + static_cast<std::size_t>(row) * stride;
        for (std::uint32_t x = 0; x < width; ++x, from += 4, to += 3) {
            // RGBA becomes BGR. The alpha byte, from[3], is skipped because `from` advances by 4.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return out;
}

bool DecodeBitmap(const std::uint8_t* data, std::size_t size, Bitmap& out)
{
    // Cleared first so that every false return leaves `out` empty.
    out = Bitmap{};
    // Every header field read below lies inside these first 54 bytes.
    if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t offset = Get32(data + 10);
    const std::uint8_t* info = data + kFileHeaderSize;
    const std::uint32_t infoSize = Get32(info);
    const auto width = static_cast<std::int32_t>(Get32(info + 4));
    const auto height = static_cast<std::int32_t>(Get32(info + 8));
    // Larger info headers are accepted; the pixel data is found through `offset`, not through the
    // header size.
    if (infoSize < kInfoHeaderSize || Get16(info + 12) != 1 || Get16(info + 14) != kBitsPerPixel ||
        Get32(info + 16) != kUncompressed)
        return false;
    // A negative height means the top row comes first.
    const bool topFirst = height < 0;
    // The negation is done in 64 bits so that the most negative 32-bit height cannot overflow.
    const std::int64_t rows = topFirst ? -static_cast<std::int64_t>(height) : height;
    if (width <= 0 || rows <= 0 || width > static_cast<std::int64_t>(kBitmapMaxSide) ||
        rows > static_cast<std::int64_t>(kBitmapMaxSide))
        return false;
    const std::uint64_t stride = RowStride(static_cast<std::uint32_t>(width));
    // `offset` is checked against `size` first, so size - offset cannot wrap. Example: width 5
    // with 2 rows at offset 54 needs a file of at least 54 + 2 * 16 = 86 bytes.
    if (offset < kFileHeaderSize + infoSize || offset > size ||
        stride * static_cast<std::uint64_t>(rows) > size - offset)
        return false;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(rows);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (std::uint32_t row = 0; row < out.height; ++row) {
        // For a bottom-first file, output row 0 comes from the last stored row.
        const std::uint32_t stored = topFirst ? row : out.height - 1 - row;
        const std::uint8_t* from = data + offset + static_cast<std::size_t>(stride) * stored;
        std::uint8_t* to = out.rgb.data() + static_cast<std::size_t>(row) * out.width * 3;
        for (std::uint32_t x = 0; x < out.width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return true;
}

int WriteBitmapFile(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                    std::size_t rowPitch)
{
    const std::vector<std::uint8_t> bytes = EncodeBitmap(width, height, rgba, rowPitch);
    if (bytes.empty()) {
        // A refused picture leaves no older file behind at `path`.
        RemoveFile(path);
        return EINVAL;
    }
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace Zorva::Platform
