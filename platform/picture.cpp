/*
 * Decodes a PNG from memory into a Picture of pre-multiplied 0xAARRGGBB words with libpng's
 * simplified reader, and resamples a Picture bilinearly to another size. DecodePng checks the
 * signature, the header and the pixel count before it allocates, so each failure reports the step
 * it stopped at. ScalePicture computes the source indices and weights of each axis once with
 * AxisSamples, then blends the pixels with Mix two channels at a time.
 */
#include "platform/picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Zorva::Platform {
namespace {

// More than this many pixels (256 MB) is not a background picture.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// The simplified reader's state, freed however decoding ends.
class PngImage {
public:
    // The reader accepts the structure only when it is zeroed and carries its version.
    PngImage()
    {
        std::memset(&image_, 0, sizeof image_);
        image_.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image_); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    png_image* operator->() { return &image_; }
    png_image* get() { return &image_; }

private:
    png_image image_;
};

// Scales each colour channel by alpha with rounding; opaque pixels pass through unchanged.
// Half-transparent red 0x80FF0000 becomes 0x80800000, since (255*128+127)/255 = 128.
std::uint32_t Premultiply(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((argb >> 16) & 0xFF) << 16) | (channel((argb >> 8) & 0xFF) << 8) |
           channel(argb & 0xFF);
}

// Source positions and weights of one axis: destination i samples between index[i] and index[i]+1
// (clamped) with the weight of the second in 0..256.
void AxisSamples(int from, int to, std::vector<int>& index, std::vector<int>& weight)
{
    index.resize(static_cast<size_t>(to));
    weight.resize(static_cast<size_t>(to));
    const double ratio = static_cast<double>(from) / static_cast<double>(to);
    for (int i = 0; i < to; ++i) {
        // Pixel centres are matched. Scaling 4 to 8, i=1 gives s=0.25 (index 0, weight 64), and
        // i=7 gives 3.25, which is clamped to 3 (index 3, weight 0).
        const double s = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
        const int base = static_cast<int>(std::floor(s));
        index[static_cast<size_t>(i)] = base;
        weight[static_cast<size_t>(i)] = static_cast<int>(std::lround((s - base) * 256.0));
    }
}

// Blends p toward q by w/256 in every channel: w=0 gives p and w=256 gives q.
std::uint32_t Mix(std::uint32_t p, std::uint32_t q, int w)
{
    // Two channels at a time: 0x00AA00GG and 0x00RR00BB, each 8 bits times up to 256.
    const std::uint32_t lo = ((p & 0x00FF00FFu) * static_cast<std::uint32_t>(256 - w) +
                              (q & 0x00FF00FFu) * static_cast<std::uint32_t>(w) + 0x00800080u) >> 8;
    // Each 16-bit lane peaks at 255*256+128 = 65408, so no lane carries into the next one.
    const std::uint32_t hi = (((p >> 8) & 0x00FF00FFu) * static_cast<std::uint32_t>(256 - w) +
                              ((q >> 8) & 0x00FF00FFu) * static_cast<std::uint32_t>(w) + 0x00800080u) >> 8;
    return (lo & 0x00FF00FFu) | ((hi & 0x00FF00FFu) << 8);
}

} // namespace

PictureResult DecodePng(const std::uint8_t* data, std::size_t size, Picture& out)
{
    out = Picture{};
    if (data == nullptr || size == 0)
        return {PictureStep::Input, E_FAIL};
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return {PictureStep::Format, kPictureFormatUnknown};
    PngImage image;
    if (png_image_begin_read_from_memory(image.get(), data, size) == 0)
        return {PictureStep::Header, kPictureHeaderDamaged};
    // The 64-bit product keeps width*height from overflowing. The cap of 2^26 pixels at 4 bytes
    // each is 256 MB.
    const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
    if (pixels == 0 || pixels > kMaxPixels)
        return {PictureStep::Size, E_OUTOFMEMORY};
    image->format = PNG_FORMAT_BGRA;
    Picture picture;
    try {
        // A failed allocation below the cap is still reported as the Size step instead of escaping
        // as an exception.
        picture.pixels.resize(static_cast<size_t>(pixels));
    } catch (const std::bad_alloc&) {
        return {PictureStep::Size, E_OUTOFMEMORY};
    }
    // BGRA bytes in memory are 0xAARRGGBB words on this (little-endian) machine.
    if (png_image_finish_read(image.get(), nullptr, picture.pixels.data(),
                              static_cast<png_int_32>(image->width * 4), nullptr) == 0)
        return {PictureStep::Pixels, kPictureDamaged};
    for (std::uint32_t& p : picture.pixels)
        p = Premultiply(p);
    picture.width = static_cast<int>(image->width);
    picture.height = static_cast<int>(image->height);
    // `out` is assigned only on success; every earlier return leaves the empty Picture set at the
    // top.
    out = std::move(picture);
    return {};
}

Picture ScalePicture(const Picture& source, int width, int height)
{
    Picture out;
    if (width <= 0 || height <= 0)
        return out;
    out.width = width;
    out.height = height;
    // Filled with opaque black first, so an empty source still yields a full-size black picture.
    out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
    if (source.width <= 0 || source.height <= 0 || source.pixels.empty())
        return out;
    std::vector<int> xi, xw, yi, yw;
    AxisSamples(source.width, width, xi, xw);
    AxisSamples(source.height, height, yi, yw);
    const auto row = [&](int y) { return source.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(source.width); };
    for (int y = 0; y < height; ++y) {
        const int y0 = yi[static_cast<size_t>(y)];
        const std::uint32_t* top = row(y0);
        // The next row and column are clamped to the last ones, so the bottom and right edges
        // blend with themselves and never read past the buffer.
        const std::uint32_t* bottom = row(std::min(y0 + 1, source.height - 1));
        const int wy = yw[static_cast<size_t>(y)];
        std::uint32_t* dest = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const int x0 = xi[static_cast<size_t>(x)];
            const int x1 = std::min(x0 + 1, source.width - 1);
            const int wx = xw[static_cast<size_t>(x)];
            // Blends horizontally on both rows first, then once vertically between the two
            // results.
            dest[x] = Mix(Mix(top[x0], top[x1], wx), Mix(bottom[x0], bottom[x1], wx), wy);
        }
    }
    return out;
}

} // namespace Zorva::Platform
