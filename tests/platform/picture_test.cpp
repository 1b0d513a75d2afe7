// The background picture: PNG decoding into pre-multiplied pixels, each failing step named, and
// the linear scaling to a display's size.
#include "platform/picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

namespace Zorva::Platform {
namespace {

// A PNG of the given RGBA pixels (rows top down), written by libpng.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// 2 x 2: opaque red, opaque green / half-transparent white, fully transparent blue.
std::vector<std::uint8_t> SmallPng()
{
    return EncodePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 128, 0, 0, 255, 0});
}

TEST(Picture, DecodesIntoPremultipliedPixels)
{
    const std::vector<std::uint8_t> png = SmallPng();
    Picture picture;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), picture).Ok());
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 2);
    EXPECT_EQ(picture.pixels, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0x80808080u, 0x00000000u}));
}

TEST(Picture, EachFailingStepIsNamedWithItsCode)
{
    const std::vector<std::uint8_t> good = EncodePng(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 200));
    std::vector<std::uint8_t> header = good;
    header.resize(20); // the signature and half of IHDR
    std::vector<std::uint8_t> cut = good;
    cut.resize(good.size() - 30); // IDAT stops short, IEND gone
    std::vector<std::uint8_t> damaged = good;
    // Garbage in the compressed image data, past the zlib header of the first IDAT chunk.
    const std::uint8_t idat[] = {'I', 'D', 'A', 'T'};
    const auto at = std::search(damaged.begin(), damaged.end(), std::begin(idat), std::end(idat));
    ASSERT_NE(at, damaged.end());
    for (auto it = at + 4 + 2; it < damaged.end() - 20; ++it)
        *it ^= 0x5A;
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PictureStep step;
        HRESULT code;
    };
    const Case cases[] = {
        {"no bytes", {}, PictureStep::Input, E_FAIL},
        {"another format", gif, PictureStep::Format, kPictureFormatUnknown},
        {"header cut short", header, PictureStep::Header, kPictureHeaderDamaged},
        {"image data cut short", cut, PictureStep::Pixels, kPictureDamaged},
        {"image data damaged", damaged, PictureStep::Pixels, kPictureDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        picture.width = 7;
        const PictureResult result = DecodePng(c.bytes.data(), c.bytes.size(), picture);
        EXPECT_EQ(result.failed, c.step);
        EXPECT_EQ(result.code, c.code);
        // Nothing half-decoded is left behind.
        EXPECT_EQ(picture.width, 0);
        EXPECT_TRUE(picture.pixels.empty());
    }
}

TEST(Picture, ScalingInterpolatesLinearlyAndKeepsTheEdges)
{
    // Black and white side by side, stretched to four columns: the outer columns keep the
    // colours, the inner ones lie a quarter and three quarters of the way.
    Picture two{2, 1, {0xFF000000u, 0xFFFFFFFFu}};
    const Picture wide = ScalePicture(two, 4, 2);
    ASSERT_EQ(wide.pixels.size(), 8u);
    const std::uint32_t row[4] = {0xFF000000u, 0xFF404040u, 0xFFBFBFBFu, 0xFFFFFFFFu};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(wide.pixels[static_cast<size_t>(y * 4 + x)], row[x]) << x << "," << y;
    // Same size: unchanged. Shrunk to one pixel: the middle of both.
    EXPECT_EQ(ScalePicture(two, 2, 1).pixels, two.pixels);
    EXPECT_EQ(ScalePicture(two, 1, 1).pixels, (std::vector<std::uint32_t>{0xFF808080u}));
    // Nothing to scale: black of the asked size; no size: nothing.
    EXPECT_EQ(ScalePicture(Picture{}, 3, 2).pixels, std::vector<std::uint32_t>(6, 0xFF000000u));
    EXPECT_TRUE(ScalePicture(two, 0, 5).pixels.empty());
}

} // namespace
} // namespace Zorva::Platform
