// The 24-bit bitmap writer checked against ImageMagick's decoder, the reader against damaged
// files, and failed writes leaving no file behind.
#include "platform/bitmap_file.h"
#include "platform/raw_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>

namespace Zorva::Platform {
namespace {
namespace fs = std::filesystem;
using Testing::Capture;

// RGBA rows with a row pitch wider than the row, as a GPU read-back may give them.
struct Rgba {
    std::uint32_t width, height;
    size_t pitch;
    std::vector<std::uint8_t> bytes;
};

Rgba Noise(std::uint32_t width, std::uint32_t height, unsigned seed)
{
    Rgba r{width, height, static_cast<size_t>(width) * 4 + 8, {}};
    r.bytes.resize(r.pitch * height);
    std::mt19937 random(seed);
    for (auto& b : r.bytes)
        b = static_cast<std::uint8_t>(random());
    return r;
}

// The RGB bytes the rows should decode to (top row first).
std::vector<std::uint8_t> ExpectedRgb(const Rgba& r)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < r.height; ++y)
        for (std::uint32_t x = 0; x < r.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.push_back(r.bytes[y * r.pitch + x * 4 + static_cast<size_t>(c)]);
    return out;
}

std::uint32_t Read32(const std::vector<std::uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class BitmapFile : public ::testing::Test {
protected:
    Testing::TempFolder temp_;
};

TEST_F(BitmapFile, ImageMagickReadsWhatWasWritten)
{
    // Odd widths need row padding; 1000 x 800 is a picture's region map.
    const struct {
        std::uint32_t width, height;
    } cases[] = {{1, 1}, {3, 2}, {5, 7}, {64, 3}, {1000, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Rgba source = Noise(c.width, c.height, c.width * 31 + c.height);
        const fs::path file = temp_.Path() / "art.$$$";
        ASSERT_EQ(WriteBitmapFile(file.string(), c.width, c.height, source.bytes.data(), source.pitch), 0);

        const std::string quoted = "'" + file.string() + "'";
        EXPECT_EQ(Capture("/usr/bin/identify -format '%m %w %h %z %[resolution.x] %[resolution.y] %U' BMP:" + quoted),
                  "BMP3 " + std::to_string(c.width) + " " + std::to_string(c.height) + " 8 28.35 28.35 PixelsPerCentimeter");
        const std::string rgb = Capture("/usr/bin/convert BMP:" + quoted + " -depth 8 rgb:-");
        const std::vector<std::uint8_t> expected = ExpectedRgb(source);
        ASSERT_EQ(rgb.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const std::uint8_t*>(rgb.data())));

        // The header: 24 bits, uncompressed, bottom row first, 72 dpi; our reader agrees.
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ReadWholeFile(file.string(), bytes), 0);
        EXPECT_EQ(bytes[28] | bytes[29] << 8, 24);
        EXPECT_EQ(Read32(bytes, 30), 0u);
        EXPECT_EQ(static_cast<std::int32_t>(Read32(bytes, 22)), static_cast<std::int32_t>(c.height));
        EXPECT_EQ(Read32(bytes, 38), 2835u);
        Bitmap decoded;
        ASSERT_TRUE(DecodeBitmap(bytes.data(), bytes.size(), decoded));
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.rgb, expected);
    }
}

TEST_F(BitmapFile, ReaderTakesTopDownFilesAndRefusesDamagedOnes)
{
    const Rgba source = Noise(5, 3, 7);
    const std::vector<std::uint8_t> good = EncodeBitmap(5, 3, source.bytes.data(), source.pitch);
    ASSERT_FALSE(good.empty());

    // The same picture stored top row first: negative height, rows in the other order.
    std::vector<std::uint8_t> topDown = good;
    const std::int32_t negative = -3;
    std::memcpy(topDown.data() + 22, &negative, 4);
    const size_t stride = 16; // 5 pixels of 3 bytes, padded to 4
    for (size_t row = 0; row < 3; ++row)
        std::memcpy(topDown.data() + 54 + row * stride, good.data() + 54 + (2 - row) * stride, stride);
    Bitmap decoded;
    ASSERT_TRUE(DecodeBitmap(topDown.data(), topDown.size(), decoded));
    EXPECT_EQ(decoded.rgb, ExpectedRgb(source));

    auto with = [&](size_t at, std::uint32_t value, int bytes) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < bytes; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } damaged[] = {
        {"empty", {}},
        {"not a bitmap", with(0, 'P' | 'K' << 8, 2)},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 54)},
        {"32 bits a pixel", with(28, 32, 2)},
        {"compressed", with(30, 1, 4)},
        {"zero width", with(18, 0, 4)},
        {"width beyond the limit", with(18, kBitmapMaxSide + 1, 4)},
        {"height in the gigapixels", with(22, 0x7FFFFFFF, 4)},
        {"pixels after the end", with(10, 0xFFFFFFF0u, 4)},
        {"pixels inside the header", with(10, 20, 4)},
        {"short info header", with(14, 12, 4)},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        Bitmap out;
        out.width = 9;
        EXPECT_FALSE(DecodeBitmap(d.bytes.data(), d.bytes.size(), out));
        EXPECT_EQ(out.width, 0u);
        EXPECT_TRUE(out.rgb.empty());
    }
}

TEST_F(BitmapFile, FailedWritesLeaveNoFile)
{
    const Rgba source = Noise(300, 200, 3);
    // A disk that is full: the file's name leads to a device that refuses every byte.
    const fs::path full = temp_.Path() / "full.bmp";
    fs::create_symlink("/dev/full", full);
    EXPECT_EQ(WriteBitmapFile(full.string(), 300, 200, source.bytes.data(), source.pitch), ENOSPC);
    EXPECT_FALSE(fs::exists(fs::symlink_status(full)));

    // A folder that is not there, or a file where the folder should be.
    EXPECT_EQ(WriteBitmapFile((temp_.Path() / "gone/art.$$$").string(), 300, 200, source.bytes.data(), source.pitch),
              ENOENT);
    const fs::path notFolder = temp_.Path() / "file";
    std::ofstream(notFolder) << "x";
    EXPECT_EQ(WriteBitmapFile((notFolder / "art.$$$").string(), 300, 200, source.bytes.data(), source.pitch), ENOTDIR);

    // A picture without pixels is refused, and an earlier file of the name goes with it.
    const fs::path earlier = temp_.Path() / "earlier.bmp";
    ASSERT_EQ(WriteBitmapFile(earlier.string(), 300, 200, source.bytes.data(), source.pitch), 0);
    EXPECT_EQ(WriteBitmapFile(earlier.string(), 0, 200, source.bytes.data(), source.pitch), EINVAL);
    EXPECT_FALSE(fs::exists(earlier));
}

} // namespace
} // namespace Zorva::Platform
